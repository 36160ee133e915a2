// libFuzzer target: font descriptor text run through the bitmap font's
// command interpreter (every layer command, with a stand-in image for any
// file name), then measured and laid out by an image font.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/font_data.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/image_font.h"
#include "platform/kd_platform.h"

namespace {

class FuzzFontData : public Stage::FontData {
 protected:
  void ReportError(const std::string&) override {}
  Stage::Image* LookUpImage(const std::string&) override {
    static Stage::Image page = [] {
      Stage::Image image;
      image.width = 64;
      image.height = 32;
      return image;
    }();
    return &page;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* fontData = new FuzzFontData();
  fontData->LoadDescriptorText(std::string(reinterpret_cast<const char*>(data), size));
  fontData->initialized = true;  // lay out whatever the commands built
  Stage::ImageFont font(fontData);
  const std::string text = "Hello, fuzz \x01\xFF";
  (void)font.StringWidth(text);
  font.SetScale(1.5f);
  font.AddTag("bold");
  Stage::Graphics g;
  int width = 0;
  // Layers carry the stand-in image at scale 1 only; this scale draws nothing.
  font.DrawStringEx(&g, 0.0f, 0.0f, text, Color(), {}, nullptr, &width);
  return 0;
}
