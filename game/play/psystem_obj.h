// A named particle system of a level, switched on and off by the level's
// links: a fire that starts when a valve is found, sparks that stop when a
// lamp is taken. Unnamed particle systems are placed by the level board
// directly and are not objects.
//
// State 1 is off (the start), 0 on. A link from a hidden object makes the
// system wait for its sources; once all are finished and the largest link
// delay is over, the state toggles ("invertlink" starts it on, so it then
// goes off). A one-shot system is switched once, and is only switched on when
// its definition emits endlessly (an emit time not above 0). A restored level
// switches at once what its finished sources switched before.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "engine/sgx/sgx_psys.h"
#include "game/play/game_linkable.h"

struct PSystemPlacement;
class BoardAnima;
class ObjectBoard;

class PSystemObj : public Sow::GameLinkable {
 public:
  enum State : int { kOn = 0, kOff = 1 };

  // info is the level's placement; it must outlive the object.
  explicit PSystemObj(PSystemPlacement* info);
  ~PSystemObj() override;
  PSystemObj(const PSystemObj&) = delete;
  PSystemObj& operator=(const PSystemObj&) = delete;

  void LinkTo(const ObjectLink& link, Sow::GameLinkable* target) override;
  void AcceptLinkFromObject(const ObjectLink& link, GameObjectNormal* source) override;

  // Creates the system (once) in the board's scene, or in the container, at
  // the placement; a stopped or emptied system emits again.
  void Start(ObjectBoard* board);
  // The system stops emitting; its particles live out.
  void Stop();
  // The link check, then the system runs while on and stops while off.
  void Update(ObjectBoard* board, float dt);
  // After the level's finished objects came back from the profile: a system
  // no link switches is on; one whose sources are all finished already is
  // marked so, and switches at its next link check without waiting for the
  // link delay again (the player saw that delay before leaving).
  void SettleRestoredLinks();

  int state = kOff;
  bool inverted = false;
  bool oneShot = false;
  std::vector<GameObjectNormal*> waitList;
  float linkDelay = 0.0f;
  bool allFinished = false;  // the sources were finished when the level was restored
  PSystemPlacement* info;
  boost::intrusive_ptr<Orix::SGxPSys> system;
  BoardAnima* container = nullptr;  // not owned

 private:
  void CheckLinks(float dt);
  bool SourcesFinished() const;
};
