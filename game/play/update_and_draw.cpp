/*
 * Runs a list of effects, dropping each one whose Update returns false.
 */
#include "game/play/update_and_draw.h"

#include "framework/graphics.h"

void UpdateAndDrawManager::Update(float seconds) {
  // List iterators survive appending, so an item may add others from inside its own Update without
  // breaking this walk.
  for (auto it = items_.begin(); it != items_.end();) {
    // Held for the call: the item may outlive its own unlinking.
    const boost::intrusive_ptr<UpdateAndDraw> item = *it;
    if (item->Update(seconds)) {
      ++it;
    } else {
      it = items_.erase(it);
    }
  }
}

void UpdateAndDrawManager::Draw(Stage::Graphics* g) {
  if (!g) return;
  g->PushState();
  DrawItems(g);
  g->PopState();
}

void UpdateAndDrawManager::DrawItems(Stage::Graphics* g) {
  for (const boost::intrusive_ptr<UpdateAndDraw>& item : items_) item->Draw(g);
}

void UpdateAndDrawManager::Add(UpdateAndDraw* item) {
  if (item) items_.emplace_back(item);
}
