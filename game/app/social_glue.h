// The game's way to the social network: six plain calls over the network's
// client and one controller that is the delegate of the session, its
// requests and its dialogs. The log-in and feed dialogs are modal: the call
// returns once the dialog has closed. Trace lines leave out the
// application's key and secret and the player's name.
#pragma once

#include <string>

namespace social {
class SNSession;
class SNLoginButton;
}  // namespace social

// Creates the controller with its session on the application's key and
// secret, and resumes a saved log-in; nothing when one exists.
void socialInit(const std::string& key, const std::string& secret);
void socialDone();
// The log-in button centred on (x, y + 0.5) points over the game's view.
void socialShowButton(int x, int y);
void socialHideButton();
// Shows the log-in dialog and waits until it closes (or a quit).
void socialLogin();
// Shows the feed dialog with the prompt and the attachment (each only when
// given) and waits; true when the story was published.
bool socialPublishFeed(const char* prompt, const char* attachment);
// A controller exists and its session is connected.
bool IsLoggedIn();

// The controller's session and the shown button, for tests; null without.
social::SNSession* SocialSession();
social::SNLoginButton* SocialLoginButton();
