// The image decoders: PNG, JPEG, TGA and PVR fixtures against the pixels they
// were made from (JPEG against the system's reference decoder), and damaged
// files that must fail cleanly.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kd_image.h"
#include "platform/kd_image_decoder.h"
#include "tests/platform/file_test_support.h"
#include "tests/support/vector_levels.h"

namespace {

using testsupport::mediaFixtures;
using testsupport::readHostFile;

// Reads by way of `readHostFile`, which reports no failure: a name that isn't there comes back as
// an empty string.
std::string fixture(const std::string& name) {
  return readHostFile(mediaFixtures() / "images" / name);
}

// Keeps a decoded image together with the file bytes it may point into. The constructor body runs
// once `bytes` is filled, so the decoder gets the string's final address. A refused file leaves
// `image` null, which the tests check for themselves.
struct Decoded {
  KDImageATX image = nullptr;
  std::string bytes;  // kept alive: the image may point into it
  explicit Decoded(const std::string& name) : bytes(fixture(name)) {
    image = imageDecodeBuffer(bytes.data(), bytes.size());
  }
  // Runs for a null image too, as in the refusal tests. Members are destroyed after this body, so
  // `bytes` still exists while the image is freed.
  ~Decoded() { kdFreeImageATX(image); }
  KDint attribute(KDint a) const { return kdGetImageIntATX(image, a); }
  // The length comes from the image's data size, since pixel bytes can be zero and a C string
  // would stop at the first one.
  std::string pixels() const {
    return std::string(static_cast<const char*>(kdGetImagePointerATX(image, KD_IMAGE_POINTER_PIXELS_ATX)),
                       static_cast<KDsize>(attribute(KD_IMAGE_DATASIZE_ATX)));
  }
};

// `format` is the raw number the decoder reports. It doesn't give the depth by itself: `rgb8.png`
// and `rgb16.png` both expect 128, with 24 and 48 bits per pixel.
struct ImageCase {
  const char* file;
  KDint format, width, height, bitsPerPixel, alpha;
};

class ExactImage : public ::testing::TestWithParam<ImageCase> {};

// Rows must be packed with no padding: 37 pixels of 24 bits give a stride of 111 bytes, and 13
// pixels give 39, neither rounded up to a multiple of four.
TEST_P(ExactImage, DecodesToTheSourcePixels) {
  const ImageCase& c = GetParam();
  Decoded d(c.file);
  ASSERT_NE(d.image, nullptr) << kdGetError();
  EXPECT_EQ(d.attribute(KD_IMAGE_FORMAT_ATX), c.format);
  EXPECT_EQ(d.attribute(KD_IMAGE_WIDTH_ATX), c.width);
  EXPECT_EQ(d.attribute(KD_IMAGE_HEIGHT_ATX), c.height);
  EXPECT_EQ(d.attribute(KD_IMAGE_BITSPERPIXEL_ATX), c.bitsPerPixel);
  EXPECT_EQ(d.attribute(KD_IMAGE_STRIDE_ATX), c.width * c.bitsPerPixel / 8);
  EXPECT_EQ(d.attribute(KD_IMAGE_LEVELS_ATX), 1);
  EXPECT_EQ(d.attribute(KD_IMAGE_ALPHA_ATX), c.alpha);
  // The expected pixels lie beside the image under the same stem: `tl24_id_cmap.tga` is compared
  // with `tl24_id_cmap.raw`. A new case needs both files.
  std::string raw = std::string(c.file).substr(0, std::string(c.file).rfind('.')) + ".raw";
  EXPECT_EQ(d.pixels(), fixture(raw));
}

INSTANTIATE_TEST_SUITE_P(
    PngTgaPvr, ExactImage,
    ::testing::Values(ImageCase{"gray8.png", 134, 37, 23, 8, 0}, ImageCase{"rgb8.png", 128, 37, 23, 24, 0},
                      ImageCase{"graya8.png", 135, 37, 23, 16, 1}, ImageCase{"rgba8.png", 121, 37, 23, 32, 1},
                      ImageCase{"rgb16.png", 128, 37, 23, 48, 0}, ImageCase{"gray16.png", 134, 37, 23, 16, 0},
                      ImageCase{"bl24.tga", 128, 13, 7, 24, 0},
                      ImageCase{"tl24_id_cmap.tga", 128, 13, 7, 24, 0},
                      ImageCase{"bl32.tga", 121, 13, 7, 32, 1}, ImageCase{"tl16.tga", 130, 13, 7, 16, 0},
                      ImageCase{"rgba4x4.pvr", 121, 4, 4, 32, 1}));

// The system's reference decoder, for comparing our JPEG output.
std::vector<KDuint8> referenceJpeg(const std::string& bytes, int& width, int& height, int& components) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  // The error manager has to be in place before the decompressor is created, because creation can
  // already report errors. The standard handler ends the process on a fatal error, so only files
  // that libjpeg accepts may come here.
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  // The memory source reads straight from `bytes` without a copy, so the string must stay
  // unchanged until decompression has finished.
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  // Has to stand between the header, whose reading resets the parameters to their defaults, and
  // the start of decompression, which fixes them.
  info.do_fancy_upsampling = FALSE;  // chroma by replication, as ours
  jpeg_start_decompress(&info);
  // The output size and component count are final only once decompression has started.
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  components = info.output_components;
  std::vector<KDuint8> pixels(static_cast<size_t>(width * height * components));
  // `jpeg_read_scanlines` advances `output_scanline`, which both ends the loop and places the next
  // row. With 10 pixels of 3 components, row 2 starts at byte 60.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + info.output_scanline * static_cast<size_t>(width * components);
    jpeg_read_scanlines(&info, &row, 1);
  }
  // Finishing is an error unless all scanlines have been read, so it must follow the loop.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

class JpegImage : public ::testing::TestWithParam<const char*> {};

TEST_P(JpegImage, MatchesTheReferenceDecoder) {
  Decoded d(GetParam());
  ASSERT_NE(d.image, nullptr) << kdGetError();
  int width, height, components;
  std::vector<KDuint8> expected = referenceJpeg(d.bytes, width, height, components);
  EXPECT_EQ(d.attribute(KD_IMAGE_WIDTH_ATX), width);
  EXPECT_EQ(d.attribute(KD_IMAGE_HEIGHT_ATX), height);
  // The same format numbers as `gray8.png` (134) and `rgb8.png` (128) in the exact cases.
  EXPECT_EQ(d.attribute(KD_IMAGE_FORMAT_ATX), components == 1 ? 134 : 128);
  EXPECT_EQ(d.attribute(KD_IMAGE_STRIDE_ATX), width * components);
  EXPECT_EQ(d.attribute(KD_IMAGE_ALPHA_ATX), 0);
  std::string pixels = d.pixels();
  // The loop below indexes both buffers by the size of one, so a mismatch has to stop the test
  // here.
  ASSERT_EQ(pixels.size(), expected.size());
  // The inverse transforms round differently: close, not equal.
  double total = 0;
  int worst = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    // The cast matters where `char` is signed: a pixel of 200 would read as -56 and differ from an
    // equal reference by 256.
    int diff = std::abs(static_cast<KDuint8>(pixels[i]) - expected[i]);
    total += diff;
    worst = std::max(worst, diff);
  }
  // The mean catches a small drift over the whole image, the maximum a single bad sample. Over
  // 1000 samples a total of 90 passes at 0.09, but one sample that is off by 5 fails whatever the
  // mean.
  EXPECT_LT(total / static_cast<double>(expected.size()), 0.1);
  EXPECT_LE(worst, 4);
}

// The transform and the colour conversion run at each vector level: every level decodes to the
// baseline's very pixels.
TEST_P(JpegImage, EveryVectorLevelDecodesAsTheBaselineDoes) {
  // Filled when the baseline level is visited, so that level has to come first: one visited
  // earlier would be compared with an empty string.
  std::string baseline;
  al_test::forEachVectorLevel([&](standin::VectorLevel level) {
    Decoded d(GetParam());
    // Inside the lambda a failed assertion leaves only this level's call, not the test.
    ASSERT_NE(d.image, nullptr) << kdGetError();
    if (level == standin::VectorLevel::kBaseline) baseline = d.pixels();
    EXPECT_TRUE(d.pixels() == baseline);
  });
}

// Each name runs through both `JpegImage` tests, so a file added here must also be one the
// reference decoder accepts.
INSTANTIATE_TEST_SUITE_P(Baseline, JpegImage,
                         ::testing::Values("baseline420.jpg", "baseline422.jpg", "baseline444.jpg",
                                           "gray.jpg", "big.jpg", "restart420.jpg", "restart_gray.jpg",
                                           "scans444.jpg", "rgb_ids.jpg", "rgb_adobe.jpg",
                                           "sampling411.jpg"));

// `before` is a copy taken ahead of the second decode, so pixels kept in storage shared between
// decodes would show up as a difference.
TEST(ImageDecoder, TwoJpegsStayAliveTogether) {
  Decoded first("baseline420.jpg");
  std::string before = first.pixels();
  Decoded second("baseline444.jpg");
  ASSERT_NE(first.image, nullptr);
  ASSERT_NE(second.image, nullptr);
  EXPECT_EQ(first.pixels(), before);
}

struct RefusalCase {
  const char* file;
  KDint error;
};

class RefusedImage : public ::testing::TestWithParam<RefusalCase> {};

// The error is cleared first so that a code left by an earlier call can't pass for this one's.
TEST_P(RefusedImage, FailsWithTheFormatsError) {
  kdSetError(0);
  Decoded d(GetParam().file);
  EXPECT_EQ(d.image, nullptr);
  EXPECT_EQ(kdGetError(), GetParam().error);
}

// These are the codes of decoding from a buffer. The file and stream entries turn them into
// `KD_EIO`, as the last test checks for four files, so a changed code here need not change there.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedImage,
    ::testing::Values(RefusalCase{"palette.png", KD_EILSEQ}, RefusalCase{"interlaced.png", KD_EILSEQ},
                      RefusalCase{"rle.tga", KD_EILSEQ}, RefusalCase{"right_to_left.tga", KD_EILSEQ},
                      RefusalCase{"progressive.jpg", KD_EINVAL}, RefusalCase{"short.pvr", KD_EIO},
                      RefusalCase{"other_size.pvr", KD_EILSEQ},
                      RefusalCase{"restart_wrong_order.jpg", KD_EIO}, RefusalCase{"luma_twice.jpg", KD_EIO},
                      RefusalCase{"luma_twice_split.jpg", KD_EIO},
                      RefusalCase{"sampling31.jpg", KD_EOVERFLOW}, RefusalCase{"gray8.raw", KD_EILSEQ}));

// Level offsets add up the sizes of the levels before them. At 4 bits per pixel, 16 by 16 pixels
// take 128 bytes and 8 by 8 take 32, so level 2 starts at 160, counted from the pixels and not
// from the file.
TEST(ImageDecoder, PvrHeaderFieldsAndLevels) {
  Decoded d("pvrtc4_mips.pvr");
  ASSERT_NE(d.image, nullptr);
  EXPECT_EQ(d.attribute(KD_IMAGE_FORMAT_ATX), 127);
  EXPECT_EQ(d.attribute(KD_IMAGE_LEVELS_ATX), 5);
  EXPECT_EQ(kdGetImageLevelIntATX(d.image, KD_IMAGE_WIDTH_ATX, 1), 8);
  EXPECT_EQ(kdGetImageLevelIntATX(d.image, KD_IMAGE_LEVEL_OFFSET_ATX, 0), 0);
  EXPECT_EQ(kdGetImageLevelIntATX(d.image, KD_IMAGE_LEVEL_OFFSET_ATX, 2), 128 + 32);
  // The pixels are the file's own bytes after the 52-byte header.
  EXPECT_EQ(kdGetImagePointerATX(d.image, KD_IMAGE_POINTER_PIXELS_ATX), d.bytes.data() + 52);
  EXPECT_EQ(kdGetImagePointerATX(d.image, KD_IMAGE_POINTER_BUFFER_ATX), d.bytes.data());
  // Zero is also a valid attribute value, as for alpha, so only the error code tells an unknown
  // attribute apart.
  kdSetError(0);
  EXPECT_EQ(kdGetImageIntATX(d.image, 999), 0);
  EXPECT_EQ(kdGetError(), KD_EINVAL);
  EXPECT_EQ(kdGetImagePointerATX(d.image, 999), nullptr);
  Decoded psp("psp.pvr");
  ASSERT_NE(psp.image, nullptr);
  EXPECT_EQ(psp.attribute(KD_IMAGE_FORMAT_ATX), 206);
}

TEST(ImageDecoder, LevelAttributesShiftWithTheLevel) {
  std::string bytes = fixture("pvrtc4_mips.pvr");
  // Rewrite the size to 256 wide to check the halving.
  bytes[8] = 0;
  // The width is stored low byte first from offset 8: 0 + 1 * 256 = 256, which level 1 halves to
  // 128. The height starts at offset 4.
  bytes[9] = 1;
  bytes[4] = 1;  // 1 row high keeps the data large enough
  KDImageATX image = imageDecodeBuffer(bytes.data(), bytes.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(kdGetImageLevelIntATX(image, KD_IMAGE_WIDTH_ATX, 1), 128);
  kdFreeImageATX(image);
}

// Every prefix of every fixture must fail or decode without reading past the
// end (the sanitizers watch); none may crash.
TEST(ImageDecoder, TruncatedFilesFailCleanly) {
  for (const char* name : {"rgb8.png", "rgb16.png", "baseline420.jpg", "restart420.jpg", "scans444.jpg",
                           "bl24.tga", "tl24_id_cmap.tga", "rgba4x4.pvr", "pvrtc4_mips.pvr"}) {
    std::string whole = fixture(name);
    // Lengths 0 to 64 are tried one by one, then in steps of 7: 71, 78 and so on. The full length
    // is left out.
    for (size_t length = 0; length < whole.size(); length += (length < 64 ? 1 : 7)) {
      // An exact-size copy makes the allocation end at the cut, so the sanitizers see a read
      // beyond it; within `whole` it would land on valid bytes. At length 0 the data pointer may
      // be null.
      std::vector<char> copy(whole.begin(), whole.begin() + static_cast<long>(length));
      kdSetError(0);
      KDImageATX image = imageDecodeBuffer(copy.data(), copy.size());
      if (image) {
        kdFreeImageATX(image);
        continue;
      }
      KDint error = kdGetError();
      // The error was reset to 0, which isn't accepted here, so a decoder that fails without
      // setting a code fails the test.
      EXPECT_TRUE(error == KD_EILSEQ || error == KD_EIO || error == KD_EINVAL)
          << name << " " << length << " " << error;
    }
  }
}

// Coded data cut short must fail, not decode the missing blocks as zeros;
// the cut lands either in the byte-by-byte tail or in the middle of the scan.
TEST(ImageDecoder, AJpegCutInsideItsScanFails) {
  for (const char* name : {"baseline420.jpg", "big.jpg", "restart420.jpg"}) {
    const std::string whole = fixture(name);
    // Counted from the end: a file of 1000 bytes is tried with its first 936 and its first 500.
    for (size_t cut : {size_t{64}, whole.size() / 2}) {
      const std::string part = whole.substr(0, whole.size() - cut);
      kdSetError(0);
      KDImageATX image = imageDecodeBuffer(part.data(), part.size());
      EXPECT_EQ(image, nullptr) << name << " less " << cut;
      EXPECT_EQ(kdGetError(), KD_EIO) << name << " less " << cut;
      if (image) kdFreeImageATX(image);
    }
  }
}

// The coded data is read ahead in words where no marker is near; what
// follows the last scan (fill bytes before the end marker, bytes after it)
// must not change a single pixel.
TEST(ImageDecoder, AJpegDecodesAlikeWhateverFollowsItsLastScan) {
  for (const char* name : {"baseline420.jpg", "restart_gray.jpg", "scans444.jpg", "big.jpg"}) {
    const std::string whole = fixture(name);
    ASSERT_GE(whole.size(), 2u);
    // Takes the last two bytes to be the end marker, so a fixture used here must have nothing
    // after it. The size check above keeps the subtraction from wrapping.
    const std::string body = whole.substr(0, whole.size() - 2), end = whole.substr(whole.size() - 2);
    Decoded plain(name);
    ASSERT_NE(plain.image, nullptr) << name;
    for (const std::string& variant : {body + std::string(5, '\xFF') + end, whole + std::string(16, '\0'),
                                       whole + std::string(3, '\xFF')}) {
      std::vector<char> copy(variant.begin(), variant.end());
      KDImageATX image = imageDecodeBuffer(copy.data(), copy.size());
      ASSERT_NE(image, nullptr) << name << " " << variant.size();
      const std::string pixels(static_cast<const char*>(kdGetImagePointerATX(image, KD_IMAGE_POINTER_PIXELS_ATX)),
                               static_cast<KDsize>(kdGetImageIntATX(image, KD_IMAGE_DATASIZE_ATX)));
      EXPECT_EQ(pixels, plain.pixels()) << name << " " << variant.size();
      kdFreeImageATX(image);
    }
  }
}

class ImageThroughMounts : public testsupport::MountedFolders {};

TEST_F(ImageThroughMounts, OpensThroughTheMountList) {
  // The copy goes into the application folder, the root of the mount, so the image opens by its
  // bare name.
  std::filesystem::copy_file(mediaFixtures() / "images/rgb8.png", app / "a.png");
  mountApp();
  KDImageATX image = kdGetImageATX("a.png", 0, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(kdGetImageIntATX(image, KD_IMAGE_WIDTH_ATX), 37);
  EXPECT_NE(kdGetImagePointerATX(image, KD_IMAGE_POINTER_BUFFER_ATX), nullptr);
  kdFreeImageATX(image);
  kdSetError(0);
  EXPECT_EQ(kdGetImageATX("missing.png", 0, 0), nullptr);
  // A missing file gives the general input error here too, not `KD_ENOENT`.
  EXPECT_EQ(kdGetError(), KD_EIO);
}

// Whatever the decoder's own reason (unknown data, an unsupported JPEG kind, a
// plane that cannot be enlarged), a file that gives no image is an input
// failure to the caller of the file and stream entries.
TEST_F(ImageThroughMounts, AFileThatGivesNoImageFailsWithAnInputError) {
  const char* const names[] = {"palette.png", "gray8.raw", "progressive.jpg", "sampling31.jpg"};
  for (const char* name : names) std::filesystem::copy_file(mediaFixtures() / "images" / name, app / name);
  mountApp();
  for (const char* name : names) {
    kdSetError(0);
    EXPECT_EQ(kdGetImageATX(name, 0, 0), nullptr) << name;
    EXPECT_EQ(kdGetError(), KD_EIO) << name;
    KDFile* file = kdFopen(name, "rb");
    ASSERT_NE(file, nullptr) << name;
    // Needed because the call by name has just left `KD_EIO`, the very code expected from the
    // stream call.
    kdSetError(0);
    EXPECT_EQ(kdGetImageFromStreamATX(file, 0, 0), nullptr) << name;
    EXPECT_EQ(kdGetError(), KD_EIO) << name;
    // A failed decode leaves the stream open and owned by the caller, who still has to close it.
    EXPECT_EQ(kdFclose(file), 0) << name;
  }
}

}  // namespace
