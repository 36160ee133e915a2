// Stand-in for the main menu until it is built: a screen that names itself;
// a tap leaves it and plays on (the next scene not yet completed).
#pragma once

#include "framework/widget.h"

class MainScreen : public Stage::Widget {
 public:
  MainScreen();

  void Draw(Stage::Graphics* g) override;
  void MouseUp(int x, int y) override;
};
