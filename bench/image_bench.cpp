// Decode time of 1024x768 PNGs (RGB and RGBA) and baseline JPEGs (chroma
// halved both ways, full chroma, grey): our decoders beside the system's
// libpng and libjpeg-turbo, on the same bytes in the same run; the "ratio"
// counter is ours over theirs. Capped below AVX2 (AL_VECTOR_LEVEL), the JPEG
// peer runs its SSE2 code. The JPEG peer enlarges chroma by replication,
// as ours does, and hands out as many rows per call as it offers. Like ours,
// each peer decode allocates its pixels and frees them when done, inside the
// timing.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/path_label.h"
#include "bench/peer_ratio.h"
#include "platform/kd_image.h"
#include "platform/kd_image_decoder.h"
#include "platform/kd_platform.h"

KDint kdMain(KDint, char**) {
  return 0;
}

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A smooth picture with noise, so both formats compress it as a photo.
std::vector<unsigned char> picture() {
  std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
  std::mt19937 random(7);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(size_t(y) * kWidth + x) * 3 + c] =
            static_cast<unsigned char>((x * (c + 1) + y * (3 - c)) / 8 % 256 + random() % 9);
  return rgb;
}

// The picture with an alpha channel that fades across it, as UI art has.
std::vector<unsigned char> pictureWithAlpha() {
  std::vector<unsigned char> rgb = picture();
  std::vector<unsigned char> rgba(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = rgb[3 * i + c];
    rgba[4 * i + 3] = static_cast<unsigned char>(i % kWidth / 4);
  }
  return rgba;
}

std::vector<unsigned char> encodePng(const std::vector<unsigned char>& pixels, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = format;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<unsigned char> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

const std::vector<unsigned char>& pngBytes(bool alpha) {
  static std::vector<unsigned char> rgb = encodePng(picture(), PNG_FORMAT_RGB);
  static std::vector<unsigned char> rgba = encodePng(pictureWithAlpha(), PNG_FORMAT_RGBA);
  return alpha ? rgba : rgb;
}

enum class JpegLayout { kHalvedChroma, kFullChroma, kGrey };

std::vector<unsigned char> encodeJpeg(JpegLayout layout) {
  std::vector<unsigned char> rgb = picture();
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (layout == JpegLayout::kFullChroma)
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
  if (layout == JpegLayout::kGrey) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rgb.data() + size_t(info.next_scanline) * kWidth * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<unsigned char> result(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return result;
}

const std::vector<unsigned char>& jpegBytes(JpegLayout layout) {
  static const std::vector<unsigned char> bytes[] = {encodeJpeg(JpegLayout::kHalvedChroma),
                                                     encodeJpeg(JpegLayout::kFullChroma),
                                                     encodeJpeg(JpegLayout::kGrey)};
  return bytes[static_cast<int>(layout)];
}

// The JPEG peer picks its own vector code (SSE2 or AVX2) at its first use: below AVX2 it runs
// the SSE2 code, as it would on a processor of that level.
void capPeerAtOurLevel() {
  static const bool capped = [] {
    if (standin::vectorLevel() < standin::VectorLevel::kAvx2) setenv("JSIMD_FORCESSE2", "1", 1);
    return true;
  }();
  (void)capped;
}

void decodeOurs(const std::vector<unsigned char>& bytes) {
  KDImageATX image = imageDecodeBuffer(bytes.data(), bytes.size());
  if (!image) std::abort();
  benchmark::DoNotOptimize(kdGetImagePointerATX(image, KD_IMAGE_POINTER_PIXELS_ATX));
  kdFreeImageATX(image);
}

void decodeLibpng(const std::vector<unsigned char>& bytes, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
  image.format = format;
  auto* pixels = static_cast<unsigned char*>(std::malloc(PNG_IMAGE_SIZE(image)));
  if (!pixels) std::abort();
  png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
  benchmark::DoNotOptimize(pixels);
  std::free(pixels);
}

void decodeLibjpegTurbo(const std::vector<unsigned char>& bytes) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  const size_t stride = size_t(info.output_width) * size_t(info.output_components);
  auto* pixels = static_cast<unsigned char*>(std::malloc(stride * info.output_height));
  if (!pixels) std::abort();
  std::vector<JSAMPROW> rows(info.output_height);
  for (JDIMENSION y = 0; y < info.output_height; ++y) rows[y] = pixels + y * stride;
  while (info.output_scanline < info.output_height)
    jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  benchmark::DoNotOptimize(pixels);
  std::free(pixels);
}

// Argument: 0 for the RGB picture, 1 for the RGBA one.
void BM_PngBesideLibpng(benchmark::State& state) {
  const bool alpha = state.range(0) != 0;
  const std::vector<unsigned char>& bytes = pngBytes(alpha);
  benchpeer::runBesidePeer(
      state, [&] { decodeOurs(bytes); }, [&] { decodeLibpng(bytes, alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB); });
  state.SetLabel(benchpeer::pathLabel(alpha ? "rgba" : "rgb"));
}

// Argument: the JpegLayout.
void BM_JpegBesideLibjpegTurbo(benchmark::State& state) {
  capPeerAtOurLevel();
  const auto layout = static_cast<JpegLayout>(state.range(0));
  const std::vector<unsigned char>& bytes = jpegBytes(layout);
  benchpeer::runBesidePeer(state, [&] { decodeOurs(bytes); }, [&] { decodeLibjpegTurbo(bytes); });
  const char* labels[] = {"4:2:0", "4:4:4", "grey"};
  state.SetLabel(benchpeer::pathLabel(labels[state.range(0)]));
}

}  // namespace

BENCHMARK(BM_PngBesideLibpng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBesideLibjpegTurbo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
