/*
 * Paints a widget's whole area in one colour, then writes a caption over it in the menu font.
 */
#include "game/app/seams/seam_caption.h"

#include "engine/resource_manager.h"
#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/widget.h"
#include "game/app/game_app.h"

void DrawSeamCaption(const Stage::Widget& widget, Stage::Graphics* g, const Color& fill, const Color& ink,
                     const std::string& caption) {
  g->SetColor(fill);
  g->FillRect(0, 0, widget.GetWidth(), widget.GetHeight());
  ResourceManager* resources = GameApp::Get() ? GameApp::Get()->GetResourceManager() : nullptr;
  Stage::Font* font = resources ? resources->GetFont("FONT_MENU_BUTTON") : nullptr;
  // Without an application, a resource manager or the font, only the fill is drawn.
  if (!font) return;
  g->SetFont(font);
  g->SetColor(ink);
  // Half the leftover width goes on the left: a caption 200 wide in 1024 starts at 412.
  g->DrawString(caption, (widget.GetWidth() - font->StringWidth(caption)) / 2, widget.GetHeight() / 2);
}
