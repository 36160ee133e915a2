// What the game's entry hands the application from the gameplay library,
// which the application's own library cannot reach: the location file reader
// and the factory of the played location's board.
#pragma once

class GameApp;

void InstallGameplay(GameApp& app);
