// The link interface between the objects of a level: while the level is
// built, each link entry of its description ("GameObjects/Link" and
// "PS_Link", an ObjectLink with the flags "invertlink" and "visible" and a
// delay) is applied by calling the source's LinkTo with the target. LinkTo
// calls the target's accept operation for the source's own kind (double
// dispatch); the accept operations do nothing unless the target's class
// overrides them:
//   hidden objects (GameObjectNormal) accept links from hidden objects;
//   particle-system objects (PSystemObj) accept links from hidden objects;
//   puzzle objects (GameObjectPuzzle) accept nothing;
//   scene animas (Sow::GameAnima) accept links from hidden objects, puzzle
//   objects and other animas.
#pragma once

struct ObjectLink;
class GameObjectNormal;
class GameObjectPuzzle;
class PSystemObj;

namespace Sow {

class GameAnima;

class GameLinkable {
 public:
  virtual ~GameLinkable() = default;

  virtual void LinkTo(const ObjectLink& link, GameLinkable* target) = 0;
  virtual void AcceptLinkFromObject(const ObjectLink& /*link*/, GameObjectNormal* /*source*/) {}
  virtual void AcceptLinkFromPuzzle(const ObjectLink& /*link*/, GameObjectPuzzle* /*source*/) {}
  virtual void AcceptLinkFromPSystem(const ObjectLink& /*link*/, PSystemObj* /*source*/) {}
  virtual void AcceptLinkFromAnima(const ObjectLink& /*link*/, GameAnima* /*source*/) {}
};

}  // namespace Sow
