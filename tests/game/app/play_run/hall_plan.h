// The Hall's plan: the table of taps the walks (AL_PLAY_HALL=walk, find,
// achieve and review) play the Hall by (run_walk.cpp).
#pragma once

namespace playrun {

// A step of the Hall's plan.
struct PlannedTap {
  const char* name;
  int wait;
  // The pointer rests on the object until its label shows (which is looked
  // at) before it is let go.
  bool label = false;
};

// The Hall's objects in the order a player takes them, and how many frames
// to wait after each tap (the view moves to and from the open drawer). A
// name of a belt-pack item taps that item in the belt pack, which the
// pointer then holds for the next tap.
// "review" answers the review window Later once it shows; "beside" taps
// the level beside the open close-up, which closes it.
// "Box" opens the box's close-up, which is solved before the plan goes on.
// The candle, long left lying, has been lit by the board by the time it is
// taken. "goal" opens the goal window from the in-game menu: with the
// lantern lit the book and the cup are still to be found. Labels and this
// goal are looked at in the walk with the desktop's mouse.
inline constexpr PlannedTap kHallPlan[] = {
    {"Feather", 10},      {"Diamond", 10},      {"Cabinet", 90, true}, {"Letter", 10},  {"review", 20},
    {"beside", 40},       {"Drawer", 90},       {"Coin", 90},          {"Lantern", 10, true},
    {"LanternGlass", 10}, {"Lantern", 10},      {"LanternHandle", 10}, {"Lantern", 10}, {"Scroll", 10},
    {"Keeper", 10},       {"Key", 10},          {"OBJ_key", 20},       {"Padlock", 30}, {"Box", 30},
    {"OBJ_oil", 20},      {"DarkLantern", 10},  {"Candle", 10},        {"goal", 10},    {"Book", 10},
    {"Cup", 10}};

}  // namespace playrun
