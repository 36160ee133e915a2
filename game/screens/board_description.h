// The description of a painted, non-interactive board ("board.xml" of a
// content directory): its animated sprites and its placed particle systems,
// in file order and already scaled to the logical screen. The main screen
// reads its background with it; cut-scene scenes fill the same lists from
// their own files.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <list>
#include <string>
#include <vector>

#include "game/app/anima_info.h"

struct XMLElement;

namespace Orix {
class SGxVecGroup;
class SGxPSys;
struct particle_system_definition;
}  // namespace Orix

// One placed particle system of a board.
struct BoardPart {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  float z = 0.0f;
  std::string id;  // a "PS_" resource id
  bool switchable = false;
  float speed[2] = {0.0f, 0.0f};
  float tiledist[2] = {0.0f, 0.0f};
};

class MEBoardInfo {
 public:
  MEBoardInfo() = default;
  virtual ~MEBoardInfo() = default;

  // Reads "board.xml" of the directory after Clear(). A missing file is an
  // empty board (true); a broken file keeps what was read before the fault
  // (true); false only when an Anima is rejected (the records before it stay).
  virtual bool Read(const std::string& directory);
  virtual void Clear();

  // Fills one part from the attributes of a PSystem element and scales it
  // from the 1024 x 768 board to the logical screen. Always true.
  static bool ReadPart(const XMLElement& element, BoardPart& part);

  const std::list<boost::intrusive_ptr<AnimaInfo>>& GetAnimas() const { return animas; }
  const std::vector<BoardPart>& GetParts() const { return parts; }
  const std::string& GetDirectory() const { return directory; }

 protected:
  std::list<boost::intrusive_ptr<AnimaInfo>> animas;
  std::vector<BoardPart> parts;
  std::string directory;  // ends in "/" once a file was opened
};

// The part's particle system placed in the group: a copy of the definition
// with the part's emitter size, at the part's place and depth, drifting with
// the part's speed. Null without a definition.
Orix::SGxPSys* PlaceBoardPart(Orix::SGxVecGroup& group, const Orix::particle_system_definition* source,
                              const BoardPart& part);
