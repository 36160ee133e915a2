/*
 * Registers two entry points with the application: a reader that passes its arguments on to
 * LoadLocationXml, and Game_Board::Create as board factory.
 */
#include "game/play/gameplay_setup.h"

#include "game/app/game_app.h"
#include "game/app/game_structure.h"
#include "game/play/game_board.h"
#include "game/play/location_file.h"

void InstallGameplay(GameApp& app) {
  app.GetGameStructure()->SetLocationReader(
      [](LocationInfo& info, const std::string& directory, const std::string& path) {
        return LoadLocationXml(info, directory, path);
      });
  app.SetGameBoardFactory(&Game_Board::Create);
}
