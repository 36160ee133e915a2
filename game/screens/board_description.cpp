/*
 * Reads a directory's board.xml into a list of sprite descriptions and a list of particle parts,
 * and turns a part into a node of a group. The reading empties the old lists first, then walks the
 * parser item by item and appends what it finds inside the Board element in file order. Parts are
 * scaled to the screen as they are read, and PlaceBoardPart passes their numbers on unchanged, so
 * a part must have been scaled before it is placed.
 */
#include "game/screens/board_description.h"

#include <cstdint>

#include "engine/sgx/sgx_psys.h"
#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/content_errors.h"
#include "game/app/content_items.h"
#include "game/app/screen_size.h"

namespace {

// Board units to screen units, truncated toward 0; 64 bits so that no value a
// file can hold overflows on the way.
int ScaleToScreen(int value, int screen, int board) {
  // The product comes before the division, or small values would vanish: 5 on a 1536 wide screen
  // and a 1024 wide board is 7680 / 1024 = 7, and -5 gives -7.
  return static_cast<int>(static_cast<int64_t>(value) * screen / board);
}

std::string BoardFileName(const std::string& directory) {
  // An empty directory gives plain "board.xml", a relative path; adding the slash would point at
  // the file system's root.
  if (directory.empty() || directory.back() == '/' || directory.back() == '\\')
    return directory + "board.xml";
  return directory + "/board.xml";
}

}  // namespace

void MEBoardInfo::Clear() {
  directory.clear();
  animas.clear();
  parts.clear();
}

bool MEBoardInfo::Read(const std::string& dir) {
  Clear();
  XMLParser parser;
  if (!parser.OpenFile(BoardFileName(dir))) {
    ReportContentError("%s: cannot be opened; the board is bare", BoardFileName(dir).c_str());
    return true;
  }
  directory = (dir.empty() || dir.back() != '/') ? dir + "/" : dir;

  XMLElement item;
  bool boardRead = false;
  while (NextContentItem(parser, item)) {
    // Board itself is met with an empty section, its children with the section "Board". The flag
    // serves the message after the loop alone.
    if (item.kind == XMLElement::kStart && item.section.empty() && item.value == "Board") boardRead = true;
    if (item.kind != XMLElement::kStart || item.section != "Board") continue;
    if (item.value == "Anima") {
      boost::intrusive_ptr<AnimaInfo> anima(new AnimaInfo);
      // An empty base: the sprite takes "path" as written.
      if (!anima->Read(item, true, std::string())) return false;
      anima->file = BoardFileName(dir);
      animas.push_back(anima);
    } else if (item.value == "PSystem") {
      BoardPart part;
      ReadPart(item, part);
      parts.push_back(part);
    }
  }
  // A fault is asked for first, so a file that breaks before its Board element gets one message,
  // not two.
  if (const std::string fault = ParseFault(parser); !fault.empty()) {
    ReportContentError("%s: %s; what follows it is left out", BoardFileName(dir).c_str(), fault.c_str());
  } else if (!boardRead) {
    ReportContentError("%s: holds no Board element; the board is bare", BoardFileName(dir).c_str());
  }
  return true;
}

bool MEBoardInfo::ReadPart(const XMLElement& element, BoardPart& part) {
  part.id = AttrText(element, "id");
  // Starts from the part's own values, zeros in a fresh part, because the scaling below runs on
  // all four numbers whether or not the attribute supplied them.
  int rect[4] = {part.x, part.y, part.width, part.height};
  ParseIntList(AttrText(element, "rect"), rect, 4);
  ParseFloat(AttrText(element, "z"), &part.z);
  part.switchable = HasAttr(element, "switchable");
  ParseFloatList(AttrText(element, "speed"), part.speed, 2);
  ParseFloatList(AttrText(element, "tiledist"), part.tiledist, 2);

  const int width = ScreenSize::width;
  const int height = ScreenSize::height;
  // Horizontal values follow the screen width and vertical ones its height: on 2048 x 1536 the
  // rect 10, 20, 100, 50 becomes 20, 40, 200, 100.
  part.x = ScaleToScreen(rect[0], width, ScreenSize::kDesignWidth);
  part.width = ScaleToScreen(rect[2], width, ScreenSize::kDesignWidth);
  part.y = ScaleToScreen(rect[1], height, ScreenSize::kDesignHeight);
  part.height = ScaleToScreen(rect[3], height, ScreenSize::kDesignHeight);
  // Speeds and tile distances follow the screen width over 768, not 1024.
  const float factor = static_cast<float>(width) / 768.0f;
  // The vertical component takes the width factor too: at width 1536 a speed of 10, -5 becomes 20,
  // -10.
  for (float* pair : {part.speed, part.tiledist}) {
    pair[0] *= factor;
    pair[1] *= factor;
  }
  return true;
}

Orix::SGxPSys* PlaceBoardPart(Orix::SGxVecGroup& group, const Orix::particle_system_definition* source,
                              const BoardPart& part) {
  Orix::SGxPSys* node =
      Orix::SGxPSys::Create(group, source, Vector2(static_cast<float>(part.x), static_cast<float>(part.y)),
                            part.z, Vector2(0.0f, 0.0f));
  if (node == nullptr) return nullptr;
  node->SetEmitterSize(static_cast<float>(part.width), static_cast<float>(part.height));
  // The part's id, switchable and tiledist are not applied here; a caller that needs them must
  // read them from the part.
  node->velocity = Vector2(part.speed[0], part.speed[1]);
  return node;
}
