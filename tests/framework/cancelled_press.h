// The first finger's touch as the platform hands it to the application
// (through its event callback): down, up, or cancelled, as when a view comes
// over the game while the finger is held. And the check each widget that
// acts on a release wherever it comes makes of itself: a press held on it
// and cancelled does nothing, a tap at the same point acts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/app_base.h"
#include "framework/widget_manager.h"
#include "platform/kd_event.h"

namespace cancelledpress {

inline void FirstFinger(Stage::AppBase* app, KDint32 select, int x, int y) {
  KDEvent event{};
  event.type = KD_EVENT_INPUT_POINTER;
  event.userptr = app;
  event.data.inputpointer.index = KD_INPUT_POINTER_SELECT;
  event.data.inputpointer.select = select;
  event.data.inputpointer.x = x;
  event.data.inputpointer.y = y;
  Stage::AppBase::EventCallback(&event);
}

inline void Press(Stage::AppBase* app, int x, int y) {
  FirstFinger(app, 1, x, y);
}
inline void Release(Stage::AppBase* app, int x, int y) {
  FirstFinger(app, 0, x, y);
}
inline void CancelTouch(Stage::AppBase* app, int x, int y) {
  FirstFinger(app, KD_POINTER_SELECT_CANCELLED, x, y);
}

// A press at (x, y) on the screen that `holder` takes, its touch cancelled:
// what `shown` tells of the widget is as it was, and no press is left held.
// Then a tap there (a press and its release): `shown` tells of it acting.
inline void ExpectCancelledPressIsNoTap(Stage::AppBase* app, const Stage::Widget* holder, int x, int y,
                                        const std::function<std::string()>& shown) {
  Stage::WidgetManager* pointer = app->GetWidgetManager();
  const std::string before = shown();
  Press(app, x, y);
  ASSERT_EQ(pointer->GetLastDownWidget(), holder) << "the press did not go to the widget";
  CancelTouch(app, x, y);
  EXPECT_EQ(shown(), before) << "the cancelled press acted";
  EXPECT_EQ(pointer->GetLastDownWidget(), nullptr) << "the cancelled press is still held";
  EXPECT_EQ(pointer->GetDownButtons(), 0);
  Press(app, x, y);
  ASSERT_EQ(pointer->GetLastDownWidget(), holder) << "the tap's press did not go to the widget";
  Release(app, x, y);
  EXPECT_NE(shown(), before) << "a tap there did nothing either";
}

}  // namespace cancelledpress
