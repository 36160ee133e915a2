// Resource records and variants, PVR headers and their pixel files, texture
// uploads and render targets.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <cstring>

#include "framework/content_errors.h"
#include "framework/image_io.h"
#include "framework/render_texture.h"
#include "framework/resman.h"
#include "framework/texture.h"
#include "tests/framework/atlas_test_support.h"

namespace {

using atlastest::PvrFile;
using atlastest::TempFolder;

// A resource that records its loads and unloads in one shared journal.
class Recorded : public resman::IResource {
 public:
  // The journal is borrowed, not owned, so it must outlive the resource. Several resources can
  // share one journal, which is how a test sees the order of events across them.
  Recorded(std::string name, uint32_t size, std::vector<std::string>* journal)
      : name_(std::move(name)), size_(size), journal_(journal) {}
  // Writes an entry on each call, even if the resource is already loaded, so a needless second
  // load would show up as a second line in the journal.
  bool Load() override {
    journal_->push_back("load " + name_);
    resman::MarkLoaded(this);
    return true;
  }
  bool Unload() override {
    journal_->push_back("unload " + name_);
    resman::MarkUnloaded(this);
    return true;
  }
  // SwitchVariant is expected to order its loads by this number, so the sizes given in the tests
  // decide the expected journal.
  uint32_t GetSize() override { return size_; }

 private:
  std::string name_;
  uint32_t size_;
  std::vector<std::string>* journal_;
};

TEST(Resman, VariantIdsAndRecords) {
  // One id comes from a literal and the other from a string put together at run time, so equality
  // has to rest on the text and not on the address.
  EXPECT_EQ(resman::GetVariantId("hd"), resman::GetVariantId(std::string("h") + "d"));
  EXPECT_NE(resman::GetVariantId("hd"), resman::GetVariantId("sd"));
  std::vector<std::string> journal;
  Recorded r("r", 1, &journal);
  resman::Register(&r, "test", "records/r");
  ASSERT_NE(r.record, nullptr);
  EXPECT_EQ(resman::GetRecord(nullptr, "test", "records/r"), r.record);
  EXPECT_EQ(r.record->resource, &r);
  EXPECT_TRUE(resman::EnsureLoaded(&r));
  // The second call must succeed without reaching Load, which the single journal entry below
  // confirms.
  EXPECT_TRUE(resman::EnsureLoaded(&r));
  EXPECT_EQ(journal, (std::vector<std::string>{"load r"})) << "loaded once";
  // Unregister clears r.record, so the pointer is kept here to look at the record afterwards. The
  // record itself stays valid; it merely loses its resource and its loaded mark.
  resman::Record* record = r.record;
  resman::Unregister(&r);
  EXPECT_EQ(r.record, nullptr);
  EXPECT_EQ(record->resource, nullptr);
  EXPECT_EQ(record->loaded, 0);
  // Long names are kept whole: no two records share a cut-off key.
  const std::string longA(300, 'a'), longB = std::string(300, 'a') + "b";
  // The two names agree in their first 300 characters and differ only by the final b, so a key cut
  // at 300 or fewer would make them one record.
  EXPECT_NE(resman::GetRecord(nullptr, "t", longA.c_str()), resman::GetRecord(nullptr, "t", longB.c_str()));
}

TEST(Resman, SwitchLoadsMembersLargestFirstAndUnloadsTheRest) {
  std::vector<std::string> journal;
  // Declared and registered smallest first, so the expected order, 30 before 10, cannot come from
  // the order of registration.
  Recorded small("small", 10, &journal), large("large", 30, &journal), other("other", 50, &journal);
  resman::Register(&small, "test", "switch/small");
  resman::Register(&large, "test", "switch/large");
  resman::Register(&other, "test", "switch/other");
  const resman::VariantId hd = resman::GetVariantId("switch-hd");
  resman::AddToVariant(&small, hd);
  resman::AddToVariant(&large, hd);
  // Loaded by hand and left out of the variant, so that the switch has something to unload. The
  // journal is then cleared to drop this load.
  other.Load();
  journal.clear();
  testing::internal::CaptureStderr();
  resman::SwitchVariant("switch-hd");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[resman] switch: switch-hd\n");
  // Unloading comes before loading, so resources outside the variant give up their memory before
  // the new members take theirs.
  EXPECT_EQ(journal, (std::vector<std::string>{"unload other", "load large", "load small"}));
  EXPECT_EQ(resman::GetCurrentVariant(), hd);
  // Switching to the current variant says nothing and changes nothing, not
  // even a member unloaded since.
  small.Unload();
  journal.clear();
  testing::internal::CaptureStderr();
  resman::SwitchVariant("switch-hd");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(journal.empty());
  // Puts back the member unloaded above, so that the return to the default has both members to
  // unload.
  small.Load();
  journal.clear();
  resman::SwitchToDefault();
  // The larger one goes first here too, although small was registered and added to the variant
  // before it.
  EXPECT_EQ(journal, (std::vector<std::string>{"unload large", "unload small"}));
  // The resources are locals. Unregistering them clears the records' pointers, which would
  // otherwise dangle once the test returns.
  for (Recorded* r : {&small, &large, &other}) resman::Unregister(r);
}

// Positive codes such as 8888 and 565 spell out the bits of the channels. The negative ones stand
// for compressed pixels, with the bits a pixel as their size: -2 is two bits, -4 is four.
TEST(ImageIOFiles, PixelTypesMapToFormatCodes) {
  EXPECT_EQ(ImageIO::PvrFormat(18), 8888);
  EXPECT_EQ(ImageIO::PvrFormat(24), -2);
  EXPECT_EQ(ImageIO::PvrFormat(25), -4);
  EXPECT_EQ(ImageIO::PvrFormat(19), 565);
  EXPECT_EQ(ImageIO::PvrFormat(156), 1);
  EXPECT_EQ(ImageIO::PspvrFormat(16), 14444);
  // The .pspvr table gives 18888 for type 99, and the next test gets the same code for type 24.
  EXPECT_EQ(ImageIO::PspvrFormat(99), 18888);
}

TEST(ImageIOFiles, ExtensionPicksTheTable) {
  // The last argument is the alpha mask. Zero makes HasAlpha false below, and 16 is the announced
  // pixel byte count that GetSize returns.
  const std::vector<uint8_t> header = PvrFile(8, 4, 24, 16, 0);
  struct Case {
    const char* path;
    bool made;
    int32_t format;
  };
  // The extension is matched without regard to case. The same header gives -2 or 18888 depending
  // on the extension alone, and the path whose folder name has a dot is expected to give no image.
  const Case cases[] = {
      {"res/x.PVR", true, -2},        {"res/x.pspvr", true, 18888},  {"res/x.png", false, 0},
      {"res/dir.hd/x.pvr", false, 0}, {"res/noextension", false, 0},
  };
  for (const Case& c : cases) {
    // With a header passed in, the image is made from those bytes, so no file has to exist at
    // these paths.
    std::unique_ptr<ImageIO::Image> image = ImageIO::LoadImage(c.path, header.data());
    ASSERT_EQ(image != nullptr, c.made) << c.path;
    if (!image) continue;
    EXPECT_EQ(image->GetWidth(), 8u);
    EXPECT_EQ(image->GetHeight(), 4u);
    EXPECT_EQ(image->GetBitsData()->GetFormat(), c.format) << c.path;
    EXPECT_EQ(image->GetBitsData()->GetSize(), 16u);
    EXPECT_FALSE(image->GetBitsData()->HasAlpha()) << "no alpha mask";
  }
}

// Every field of a page file's header set in range but wrong, and pixel
// bytes other than those announced: the file's pixels are refused, naming
// why; fields that leave the layout as it is (no colour masks, no alpha
// mask, flags that only say what the pixels are for) are taken.
TEST(ImageIOFiles, AHeaderThatDoesNotDescribeItsFilesPixelsIsRefused) {
  // 4 x 4 pixels of 4 bytes make 64, and with the 52-byte header the intact file is 116 bytes
  // long. The 565 file has 2 bytes a pixel: 32 + 52 = 84.
  const std::vector<uint8_t> rgba = PvrFile(4, 4, 18, 64);
  const std::vector<uint8_t> rgb565 = PvrFile(4, 4, 19, 32);
  // A case changes header words and expects the first fault found. Pixel type 4444 on the 8888
  // file also has wrong masks and bits a pixel, yet the size is what gets reported. The 565 file
  // keeps the size right for 4444, so there the masks are what gives it away.
  struct Case {
    const char* what;
    const std::vector<uint8_t>* file;
    // Word n starts at byte 4n: 0 header length, 1 height, 2 width, 3 mipmap count, 4 pixel type
    // in the low byte with flags above it, 5 pixel bytes, 6 bits a pixel, 7 to 10 colour masks, 11
    // tag, 12 surface count.
    std::vector<std::pair<int, uint32_t>> words;  // header words set
    // Passed as a number, apart from the real vector: 120 stands for 120 - 52 = 68 pixel bytes
    // present.
    size_t bytes;                                  // the file's length
    // An empty string means that the header is accepted.
    std::string fault;
  } cases[] = {
      {"intact", &rgba, {}, 116, ""},
      {"header length", &rgba, {{0, 44}}, 116, "has a header of 44 bytes, not 52"},
      {"height", &rgba, {{1, 2}}, 116, "has a header of size 4x2, which needs 32 pixel bytes, 64 announced"},
      {"width", &rgba, {{2, 8}}, 116, "has a header of size 8x4, which needs 128 pixel bytes, 64 announced"},
      {"size and pixel bytes together", &rgba, {{1, 2}, {2, 2}, {5, 16}}, 116,
       "16 pixel bytes announced, 64 present"},
      {"mipmap count without the flag", &rgba, {{3, 2}}, 116, "announces 2 mipmap levels without the mipmap flag"},
      {"pixel type 4444", &rgba, {{4, 16}}, 116,
       "has a header of size 4x4, which needs 32 pixel bytes, 64 announced"},
      {"565 pixels said to be 4444", &rgb565, {{4, 16}}, 84,
       "has the colour masks 0xF800, 0x7E0, 0x1F, 0x0, not those of pixel type 16"},
      {"a pixel type no texture is made of", &rgba, {{4, 21}}, 116,
       "has pixel type 21, of which no texture is made"},
      {"twiddled", &rgba, {{4, 0x212}}, 116, "has the flags 0x212, of pixels laid out otherwise than in rows"},
      {"flipped", &rgba, {{4, 0x10012}}, 116,
       "has the flags 0x10012, of pixels laid out otherwise than in rows"},
      {"pixel bytes", &rgba, {{5, 32}}, 116, "has a header of size 4x4, which needs 64 pixel bytes, 32 announced"},
      {"bits a pixel", &rgba, {{6, 16}}, 116, "has 16 bits a pixel, pixel type 18 takes 32"},
      {"red mask", &rgba, {{7, 0xFF00}}, 116,
       "has the colour masks 0xFF00, 0xFF00, 0xFF0000, 0xFF000000, not those of pixel type 18"},
      {"alpha mask", &rgba, {{10, 0x0F}}, 116,
       "has the colour masks 0xFF, 0xFF00, 0xFF0000, 0xF, not those of pixel type 18"},
      {"tag", &rgba, {{11, 0x21505350}}, 116, "is tagged 0x21505350, not \"PVR!\" (0x21525650)"},
      {"surface count", &rgba, {{12, 2}}, 116, "holds 2 surfaces, not one"},
      {"more pixel bytes than announced", &rgba, {}, 120, "64 pixel bytes announced, 68 present"},
      {"fewer pixel bytes than announced", &rgba, {}, 100, "64 pixel bytes announced, 48 present"},
      {"no colour masks", &rgba, {{7, 0}, {8, 0}, {9, 0}}, 116, ""},
      {"no alpha mask", &rgba, {{10, 0}}, 116, ""},
      {"flags of alpha, tiling and a normal map", &rgba, {{4, 0x8C12}}, 116, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copying just the header is enough, because the check takes the parsed header and a file
    // length and never sees the pixels.
    std::vector<uint8_t> header(c.file->begin(), c.file->begin() + 52);
    for (const auto& [word, value] : c.words) {
      // Stores the word lowest byte first. For {4, 0x212}, byte 16 becomes 0x12, which is pixel
      // type 18, and byte 17 becomes 0x02, which is the flag.
      for (int b = 0; b < 4; ++b) header[4 * word + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    EXPECT_EQ(ImageIO::PvrFileFault("res/p.pvr", ImageIO::ParsePvrHeader(header.data()), c.bytes), c.fault);
  }
}

// The suffix goes before the extension of the last path part, so the dot in the folder a.b does
// not count. Without an extension it goes at the end, and a null format leaves the name as it is.
TEST(ImageIOFiles, VariantFileNames) {
  EXPECT_EQ(ImageIO::VariantFileName("res/a.b/c.pvr", "pvrtc"), "res/a.b/c~pvrtc.pvr");
  EXPECT_EQ(ImageIO::VariantFileName("res/p.pvr", "s3tc"), "res/p~s3tc.pvr");
  EXPECT_EQ(ImageIO::VariantFileName("res/a.b/noext", "atc"), "res/a.b/noext~atc");
  EXPECT_EQ(ImageIO::VariantFileName("res/x y", "atc"), "res/x y~atc");
  EXPECT_EQ(ImageIO::VariantFileName("res/p.pvr", nullptr), "res/p.pvr");
}

// Mounts a temporary folder as the app's files, so that paths such as res/p.pvr resolve inside it.
// TearDown unmounts while folder_ still exists, since fixture members are destroyed after it.
class PixelFiles : public ::testing::Test {
 protected:
  void SetUp() override { atlastest::MountApp(folder_.path()); }
  void TearDown() override { atlastest::UnmountAll(); }
  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    atlastest::WriteFile(folder_.path() / name, bytes);
  }
  TempFolder folder_;
};

TEST_F(PixelFiles, CompressedVariantIsTriedFirstOnlyWhenSupported) {
  Write("res/p.pvr", PvrFile(2, 2, 18, 16));
  // Size and format differ from the plain file, 32 bytes of type 25 against 16 bytes of type 18,
  // so the checks below can tell which file was read.
  Write("res/p~pvrtc.pvr", PvrFile(8, 8, 25, 32));
  std::unique_ptr<ImageIO::Image> image = ImageIO::LoadImage("res/p.pvr", nullptr);
  ASSERT_NE(image, nullptr);
  std::shared_ptr<ImageIO::BitsData> bits = image->GetBitsData();
  // The list of supported formats ends with a null pointer, so a list holding just the null means
  // that none is supported.
  const char* const pvrtc[] = {"pvrtc", nullptr};
  ASSERT_TRUE(bits->LoadWithFormats(pvrtc));
  EXPECT_EQ(bits->GetLoadedFrom(), "res/p~pvrtc.pvr");
  EXPECT_EQ(bits->GetFormat(), -4);
  EXPECT_EQ(bits->GetSize(), 32u);
  EXPECT_TRUE(bits->record->loaded);
  EXPECT_TRUE(bits->Unload());
  // A second Unload finds nothing loaded and reports false.
  EXPECT_FALSE(bits->Unload());
  EXPECT_FALSE(bits->record->loaded);
  const char* const none[] = {nullptr};
  ASSERT_TRUE(bits->LoadWithFormats(none));
  EXPECT_EQ(bits->GetLoadedFrom(), "res/p.pvr");
  EXPECT_EQ(bits->GetFormat(), 8888);
  // Looks at a real pixel byte, to show that the plain file's contents were read and not merely
  // its name and format.
  EXPECT_EQ(bits->GetData()[0], 0x7F);
  bits->Unload();
  // The format is still supported, but its file is gone, so the next load has to go on to the
  // plain file.
  std::filesystem::remove(folder_.path() / "res/p~pvrtc.pvr");
  ASSERT_TRUE(bits->LoadWithFormats(pvrtc));
  EXPECT_EQ(bits->GetLoadedFrom(), "res/p.pvr") << "falls back to the plain file";
}

TEST_F(PixelFiles, BrokenFilesFailTheirLoad) {
  Write("res/short.pvr", std::vector<uint8_t>(30));
  // The last argument is the number of pixel bytes really written: the header announces 64 and 10
  // follow.
  Write("res/lying.pvr", PvrFile(4, 4, 18, 64, 0xFF000000, ImageIO::kPvrTag, 10));
  EXPECT_EQ(ImageIO::LoadImage("res/short.pvr", nullptr), nullptr) << "no whole header";
  EXPECT_EQ(ImageIO::LoadImage("res/missing.pvr", nullptr), nullptr);
  std::unique_ptr<ImageIO::Image> lying = ImageIO::LoadImage("res/lying.pvr", nullptr);
  ASSERT_NE(lying, nullptr) << "the header alone is fine";
  const char* const none[] = {nullptr};
  EXPECT_FALSE(lying->GetBitsData()->LoadWithFormats(none)) << "64 pixel bytes announced, 10 present";
  EXPECT_EQ(lying->GetBitsData()->GetPixels(), nullptr);
}

// A page that cannot be used is told once, as a fault of the content, and
// not read again: a texture asks for it on every draw. The file's own header
// is checked against its pixels, whatever header the image was made from.
TEST_F(PixelFiles, AFailedLoadIsToldOnceAndNotTriedAgain) {
  const char* const none[] = {nullptr};
  const std::vector<uint8_t> good = PvrFile(4, 4, 18, 64);
  // 60 bytes are the 52 of the header and 8 pixel bytes, hence "8 present" in the message.
  const std::vector<uint8_t> cut(good.begin(), good.begin() + 60);
  // The header contradicts itself: 2 x 2 pixels of 4 bytes need 16, while 64 are announced and
  // written.
  const std::vector<uint8_t> shrunk = PvrFile(2, 2, 18, 64);
  const std::vector<uint8_t> longer = PvrFile(4, 4, 18, 64, 0xFF000000, ImageIO::kPvrTag, 68);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;  // none: no file
    std::string told;
  } cases[] = {
      {"res/longer.pvr", &longer,
       "res/longer.pvr: 64 pixel bytes announced, 68 present; the pictures on it are blank"},
      {"res/gone.pvr", nullptr, "res/gone.pvr: cannot be opened; the pictures on it are blank"},
      {"res/cut.pvr", &cut, "res/cut.pvr: 64 pixel bytes announced, 8 present; the pictures on it are blank"},
      {"res/shrunk.pvr", &shrunk,
       "res/shrunk.pvr: has a header of size 2x2, which needs 16 pixel bytes, 64 announced; the pictures on it "
       "are blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes) Write(c.name, *c.bytes);
    // The intact header makes an image even where no file exists, so the fault can first appear
    // when the pixels are loaded.
    std::unique_ptr<ImageIO::Image> image = ImageIO::LoadImage(c.name, good.data());
    ASSERT_NE(image, nullptr);
    std::shared_ptr<ImageIO::BitsData> bits = image->GetBitsData();
    // The count carries on from earlier cases and tests, so the checks compare it with its value
    // here.
    const int before = ContentErrorCount();
    EXPECT_FALSE(bits->LoadWithFormats(none));
    EXPECT_EQ(ContentErrorCount(), before + 1);
    EXPECT_EQ(LastContentError(), c.told);
    // The file is now a good one, so a second read would succeed. A failure shows that the first
    // result was remembered.
    Write(c.name, good);
    EXPECT_FALSE(bits->LoadWithFormats(none)) << "not read again";
    EXPECT_EQ(ContentErrorCount(), before + 1) << "told once";
    EXPECT_TRUE(bits->HasFailed());
  }
}

TEST(MemoryImages, CheckTheirSizeAndUploadAgain) {
  // Uploads need a live GL context, which this frame provides.
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  const std::vector<uint8_t> file = PvrFile(2, 2, 18, 16);
  EXPECT_EQ(ImageIO::CreateImageFromMemory(nullptr, 0), nullptr);
  // One byte short of the 52-byte header.
  EXPECT_EQ(ImageIO::CreateImageFromMemory(file.data(), 51), nullptr);
  EXPECT_EQ(ImageIO::CreateImageFromMemory(file.data(), 60), nullptr) << "pixels past the given size";
  // 1 x 2 pixels need 8 bytes, but the header announces 16.
  const std::vector<uint8_t> shrunk = PvrFile(1, 2, 18, 16);
  EXPECT_EQ(ImageIO::CreateImageFromMemory(shrunk.data(), shrunk.size()), nullptr) << "pixels for another size";
  std::unique_ptr<ImageIO::Image> image = ImageIO::CreateImageFromMemory(file.data(), file.size());
  ASSERT_NE(image, nullptr);
  std::shared_ptr<ImageIO::BitsData> bits = image->GetBitsData();
  EXPECT_EQ(bits->record, nullptr) << "unnamed: not registered";
  EXPECT_TRUE(bits->Load());
  // The pixels are not copied: the pointer leads into the caller's buffer just past the header, so
  // that buffer must outlive the bits.
  EXPECT_EQ(bits->GetPixels(), file.data() + 52);
  Stage::Texture texture;
  texture.SetPixelSource(bits, 2, 2);
  const uint32_t before = Stage::GetTextureMemoryTotal();
  EXPECT_TRUE(texture.Load());
  EXPECT_NE(texture.glName, 0u);
  // 2 x 2 pixels of 4 bytes add 16 to the running total, and Unload must take off the same amount.
  EXPECT_EQ(Stage::GetTextureMemoryTotal(), before + 16);
  EXPECT_EQ(bits->GetPixels(), nullptr) << "dropped after the upload";
  EXPECT_TRUE(texture.Load()) << "already uploaded";
  EXPECT_TRUE(texture.Unload());
  EXPECT_EQ(Stage::GetTextureMemoryTotal(), before);
  // A lost context or a variant switch: the memory pixels upload again.
  EXPECT_TRUE(texture.Load());
  EXPECT_NE(texture.glName, 0u);
  // Reset must give the bytes back to the total just as Unload does, or the count would drift
  // after a lost context.
  texture.Reset();
  EXPECT_EQ(Stage::GetTextureMemoryTotal(), before);
}

TEST(Textures, LoadUnloadAndReferenceCounts) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  Stage::Texture empty;
  EXPECT_FALSE(empty.Unload()) << "never uploaded";
  EXPECT_FALSE(empty.Load()) << "nothing to upload";
  EXPECT_EQ(empty.GetSize(), 0u);
  const std::vector<uint8_t> file = PvrFile(2, 2, 18, 16);
  std::unique_ptr<ImageIO::Image> image = ImageIO::CreateImageFromMemory(file.data(), file.size());
  Stage::Texture page;
  page.SetPixelSource(image->GetBitsData(), 2, 2);
  // Two references, so that the first Release shows the texture kept and the second shows it
  // unloaded.
  page.AddRef();
  page.AddRef();
  ASSERT_TRUE(page.Load());
  page.Release();
  EXPECT_NE(page.glName, 0u) << "2 to 1 keeps the texture";
  page.Release();
  EXPECT_EQ(page.glName, 0u) << "1 to 0 unloads";
  // Too few pixel bytes for the size: nothing is uploaded, nothing overruns.
  Stage::Texture big;
  // 64 x 64 pixels would need 16384 bytes and the source has 16. GetSize goes by what is there,
  // not by the size asked for.
  big.SetPixelSource(image->GetBitsData(), 64, 64);
  EXPECT_TRUE(big.Load()) << "the texture has its GL name";
  EXPECT_EQ(big.GetSize(), 16u);
}

TEST(Textures, CompressedUploadSizes) {
  // 32 x 32 pixels at 4 bits are 4096 bits, or 512 bytes; at 2 bits, half of that.
  EXPECT_EQ(Stage::UploadSize(-4, 32, 32), 512u);
  EXPECT_EQ(Stage::UploadSize(-2, 32, 32), 256u);
  EXPECT_EQ(Stage::UploadSize(8888, 3, 5), 60u);
  // Rows are packed without padding: 3 x 5 x 2 = 30, where rows padded to four bytes would give
  // 40.
  EXPECT_EQ(Stage::UploadSize(565, 3, 5), 30u);
  EXPECT_EQ(Stage::UploadSize(555, 3, 5), 0u) << "not uploadable";
}

TEST(RenderTargets, PowerOfTwoTextureAndFramebuffer) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(Stage::NextPowerOfTwo(100), 128);
  EXPECT_EQ(Stage::NextPowerOfTwo(64), 64);
  // Zero still gives a usable size of 1.
  EXPECT_EQ(Stage::NextPowerOfTwo(0), 1);
  Stage::RenderTexture target;
  target.Create(100, 60);
  Stage::CRenderTargetTexture* texture = target.GetTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 128);
  EXPECT_EQ(texture->height, 64);
  // The inverses go by the rounded-up size, 128 x 64, and not by the 100 x 60 asked for, since
  // texture coordinates span the whole texture.
  EXPECT_FLOAT_EQ(texture->invWidth, 1.0f / 128);
  EXPECT_FLOAT_EQ(texture->invHeight, 1.0f / 64);
  EXPECT_NE(target.GetFramebuffer(), 0u);
  EXPECT_EQ(texture->framebuffer, target.GetFramebuffer());
  // Draw a green square into the texture, then the texture onto the window.
  GLint window = 0;
  // The window's framebuffer is asked for rather than taken to be 0, so that End can be checked
  // against what was really bound.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &window);
  target.Begin();
  frame.renderer->FillRect(Stage::TRect<int>(0, 0, 100, 60), Color(0, 255, 0, 255), 0);
  target.End();
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  EXPECT_EQ(bound, window) << "drawing goes to the window again";
  // Covers the window in grey, so that green found below can have come only from the textured
  // quad.
  frame.renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(64, 64, 64, 255), 0);
  frame.renderer->BeginDraw();
  frame.renderer->DrawTexturedQuad(texture, 10, 10, 0, 0, 50, 30, 0xFFFFFFFF);
  const auto pixels = frame.ReadWindow();
  // The quad covers 10 to 60 across and 10 to 40 down, so (20, 20) lies well inside it, away from
  // blended edges.
  EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, 20, 20), atlastest::kGreen, atlastest::kTolerance))
      << gltest::Describe(frame.Pixel(pixels, 20, 20));
  target.Destroy();
  EXPECT_EQ(target.GetTexture(), nullptr);
}

}  // namespace
