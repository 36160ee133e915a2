// Web windows: a real web page laid over the game's view, with a navigation
// callback through which the owner can refuse or catch page requests, and a
// script entry point.
//
// Use (all calls on the game's side):
//   KDWebWindow* web = webWindowCreate(kdwindow);         // over the window's view
//   webWindowSetCallback(web, onNavigate, me);            // optional
//   KDint32 rect[2] = {x, y}; webWindowSetPropertyiv(web, KD_WEBWINDOWPROPERTY_POSITION, rect);
//   webWindowRealize(web, nullptr);                       // shows it
//   webWindowLoadURL(web, "res/promo/index.html");        // a platform path or a URL
//   ... kdPumpEvents() lets the page load; the callback and the load state
//   change on the host's turns ...
//   const KDchar* answer = webWindowEvalScript(web, "document.title");
//   webWindowDestroy(web);
//
// While a web window exists the host hands control to the game only every
// 5th idle turn of its run loop, every 20th while a page loads, so the page
// stays responsive. The page's pixels are drawn over the game's frame at each
// buffer swap; touches inside its rectangle go to the page.
//
// The web windows that exist at the same time are one opening to the player
// (the panel's): whatever their pages do, together they bring no more than
// the web view's bounds allow one opening (standin/web_view.h). Once the
// last of them is destroyed, the next window starts a new opening.
//
// As the program goes to the background every web window's page ends at
// once (its last picture stays, cut, and nothing loads in it any more): no
// page runs there. The window stays until its owner destroys it.
#pragma once

#include "platform/kd_base.h"

struct KDWindow;
struct KDWebWindow;

// Called before each navigation of the page with its URL in UTF-8: 0 lets the
// page load it, non-zero refuses it.
typedef KDint (*KDWebWindowCallback)(KDWebWindow* web, const KDchar* url, void* userptr);

enum : KDint {
  KD_WEBWINDOWPROPERTY_SIZE = 66,        // iv: width, height in pixels
  KD_WEBWINDOWPROPERTY_POSITION = 100,   // iv: x, y in pixels
  KD_WEBWINDOWPROPERTY_SCALE = 102,      // iv: pixels per point (truncated)
  KD_WEBWINDOWPROPERTY_CANGOBACK = 201,  // bv
  KD_WEBWINDOWPROPERTY_CANGOFORWARD = 202,
  KD_WEBWINDOWPROPERTY_SCROLLING = 203,  // bv, set only
  KD_WEBWINDOWPROPERTY_LOADING = 204,    // iv and bv
  KD_WEBWINDOWPROPERTY_URL = 205,        // cv: the current request's URL
  KD_WEBWINDOWPROPERTY_TITLE = 207,      // cv: the last loaded page's title
  KD_WEBWINDOWPROPERTY_INDICATOR = 208,  // bv: an activity indicator shows while loading
  // cv: the address of the page shown (whose load committed), not of one
  // still loading in its place: what a page that navigates really is.
  KD_WEBWINDOWPROPERTY_PAGEURL = 209,
  // iv, inside the navigation callback: the number of the player's touch
  // (touches on pages are numbered from 1) that started the navigation, 0
  // when none did (a timer, a script of its own, a load by the owner).
  KD_WEBWINDOWPROPERTY_NAVIGATIONTOUCH = 210,
  // bv, set only: true keeps every frame but those of local files out of
  // pages of local files (pages of web addresses are left as they are), for
  // the window's life. Setting it fails (-1) when the web engine cannot, and
  // for false.
  KD_WEBWINDOWPROPERTY_LOCALFRAMES = 211,
  // bv, get only: the window's page was cut, past what its opening may
  // bring, send or spend loading (standin/web_view.h), or as its web
  // process ended: it shows what it showed last and nothing in it takes a
  // touch, until a page loads in its place (while the opening lasts, none
  // does unless its process alone ended).
  KD_WEBWINDOWPROPERTY_CUT = 212,
  // bv, set only: false lets every touch through the window to what lies
  // under it (the page takes none); true, as a window starts, takes them.
  KD_WEBWINDOWPROPERTY_TOUCHES = 213,
};

// A web window over the window's view (the key window's when null), sized to
// it, not yet shown. Null when the web engine cannot start.
KDWebWindow* webWindowCreate(KDWindow* window);
// Takes back what the window added to the yield interval. Always 0.
KDint webWindowDestroy(KDWebWindow* web);
// Ends the window's page at once: no script of it runs any more, nothing of
// it loads, its callback is asked nothing more and its web process ends. The
// window goes on showing the page's last picture, cut, and takes no touch;
// it loads nothing more until it is destroyed. Once every window's page has
// ended, their opening's context and network side go too.
void webWindowEndPage(KDWebWindow* web);
// Adds the page to the screen; stores the window field (null) in `out`.
KDint webWindowRealize(KDWebWindow* web, KDWindow** out);
// A string with "://" that does not begin with "file://" is a URL as given;
// anything else is a platform path ("res/...", "data/...") opened as a file.
void webWindowLoadURL(KDWebWindow* web, const KDchar* url);
// Runs the script in the page and returns its value as UTF-8 text ("" when it
// has none); the text stays valid until the next call or destruction.
const KDchar* webWindowEvalScript(KDWebWindow* web, const KDchar* script);
void webWindowGoBack(KDWebWindow* web);
void webWindowSetCallback(KDWebWindow* web, KDWebWindowCallback callback, void* userptr);

// Each returns 0, or -1 for a name it does not know.
KDint webWindowGetPropertyiv(KDWebWindow* web, KDint name, KDint32* pair);
KDint webWindowGetPropertybv(KDWebWindow* web, KDint name, KDboolean* out);
// With *size 0 only reports the size needed (UTF-8 bytes + 1); otherwise
// copies into buffer, "" when there is nothing or it does not fit in *size
// bytes (then the KD error is 17).
KDint webWindowGetPropertycv(KDWebWindow* web, KDint name, KDchar* buffer, KDsize* size);
KDint webWindowSetPropertyiv(KDWebWindow* web, KDint name, const KDint32* pair);
KDint webWindowSetPropertybv(KDWebWindow* web, KDint name, KDboolean value);

// How much a web window adds to the host's yield interval while it exists,
// and how much more while a page loads.
constexpr KDint kWebWindowYieldTurns = 5;
constexpr KDint kWebWindowLoadingYieldTurns = 15;
