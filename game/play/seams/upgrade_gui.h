// Stands in for the diamonds and skins panel until its issue lands (then
// this header goes): a widget that loads no skins and saves nothing.
#pragma once

#include "framework/gc_refable.h"
#include "framework/widget.h"

class CUpgradeGUI : public Stage::Widget, public GCRefable {
 public:
  void LoadSkins() {}
  void SaveToProfile() {}
};
