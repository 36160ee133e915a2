// Decode time of a 1024x768 PNG and baseline JPEG: our decoders beside the
// system's libpng and libjpeg-turbo, on the same bytes in the same run.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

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

const std::vector<unsigned char>& pngBytes() {
  static std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> rgb = picture();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return bytes;
}

const std::vector<unsigned char>& jpegBytes() {
  static std::vector<unsigned char> bytes = [] {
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
  }();
  return bytes;
}

void decodeOurs(benchmark::State& state, const std::vector<unsigned char>& bytes) {
  for (auto _ : state) {
    KDImageATX image = imageDecodeBuffer(bytes.data(), bytes.size());
    if (!image) {
      state.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(kdGetImagePointerATX(image, KD_IMAGE_POINTER_PIXELS_ATX));
    kdFreeImageATX(image);
  }
}

void BM_PngOurs(benchmark::State& state) {
  decodeOurs(state, pngBytes());
}
void BM_JpegOurs(benchmark::State& state) {
  decodeOurs(state, jpegBytes());
}

void BM_PngLibpng(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = pngBytes();
  std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    image.format = PNG_FORMAT_RGB;
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}

void BM_JpegLibjpegTurbo(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = jpegBytes();
  std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 3);
  for (auto _ : state) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = pixels.data() + size_t(info.output_scanline) * kWidth * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.data());
  }
}

}  // namespace

BENCHMARK(BM_PngOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpegTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
