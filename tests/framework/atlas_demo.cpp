// Renders one frame from the atlas in an application folder to a PNG: an
// image made of includes, a mirrored image, a nine-slice box and a clipped
// line. Usage: atlas_demo APP_FOLDER OUT.png
#include <cstdio>

#include "framework/graphics.h"
#include "framework/tiles_atlas.h"
#include "platform/kd_file.h"
#include "tests/framework/gl_test_support.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: atlas_demo APP_FOLDER OUT.png\n");
    return 2;
  }
  if (!mountAdd(fileMountInit, argv[1])) {
    std::fprintf(stderr, "atlas_demo: cannot mount %s\n", argv[1]);
    return 1;
  }
  int result = 0;
  {
    gltest::Frame frame(480, 320, 480, 320);
    if (!frame.ok() || !Stage::LoadTileAtlas()) {
      std::fprintf(stderr, "atlas_demo: no display or no atlas\n");
      result = 1;
    } else {
      Stage::Graphics g;
      g.SetColor(Color(64, 64, 64, 255));
      g.FillRect(0, 0, 480, 320);
      Stage::Image* combo = Stage::FindTile("res/combo.png");
      Stage::Image* mirrored = Stage::FindTile("res/mirrored.png");
      Stage::Image* box = Stage::FindTile("res/box.png");
      g.DrawImage(combo, 20, 20);
      g.DrawImage(mirrored, 60, 20);
      g.DrawImageBoxFull(Stage::TRect<int>(100, 20, 60, 40), box);
      g.PushState();
      g.SetClipRect(20, 80, 50, 20);
      g.SetColor(Color(255, 255, 255, 255));
      g.DrawLine(0, 90, 200, 90);
      g.PopState();
      frame.WritePng(frame.ReadWindow(), argv[2]);
      for (Stage::Image* image : {combo, mirrored, box}) {
        if (image) Stage::Image::Release(image);
      }
      Stage::FreeTileAtlas();
    }
  }
  mountRemoveAll();
  return result;
}
