// What the tests that open the demo location on changed copies of its files
// share: the copies, written into the application folder, are found before
// the content's own; a saved player; the game's own location reader and its
// ambient tracks; the loading progress a board is built with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ambient_sound.h"
#include "engine/loading_progress.h"
#include "game/app/game_context.h"
#include "game/app/game_structure.h"
#include "game/play/location_file.h"
#include "tests/game/screens/menu_test_support.h"

namespace demotest {

class DemoCopyTest : public menutest::ContentTestBase {
 protected:
  void SetUp() override {
    overlayContent = true;
    ContentTestBase::SetUp();
    menutest::MakeStoreWithPlayer();
    // As the game's start makes it: levels load their ambient tracks.
    app->GetContext()->ambientSounds = std::make_shared<Orix::AmbientSoundManager>(app->GetSoundManager());
    app->GetGameStructure()->SetLocationReader(
        [](LocationInfo& info, const std::string& directory, const std::string& path) {
          return LoadLocationXml(info, directory, path);
        });
    progress.Attach(&stop, 0, 0);
  }

  uint8_t stop = 0;
  Orix::LoadingProgress progress;
};

}  // namespace demotest
