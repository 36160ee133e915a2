/*
 * Posts the story and the session's keys to the feed page; the setters must have run before
 * load(), which reads their values once.
 */
#include "social/sn_stream_dialog.h"

#include "social/sn_session.h"

namespace social {

void SNStreamDialog::load() {
  // The API key comes from the session, so without one no page is loaded.
  if (!session()) return;
  loadURL(webURL() + "/connect/prompt_feed.php", "POST", {{"display", "touch"}},
          {{"api_key", session()->apiKey()},
           {"session_key", session()->sessionKey().value_or("")},
           {"preview", "1"},
           {"callback", "snconnect:success"},
           {"cancel", "snconnect:cancel"},
           {"attachment", attachment_},
           {"action_links", actionLinks_},
           {"target_id", targetId_},
           {"user_message_prompt", userMessagePrompt_}});
}

}  // namespace social
