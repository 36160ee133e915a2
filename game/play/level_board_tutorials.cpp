// The level board's side of its tutorial dialogs: its objects by name and
// the location's dialog manager, as the tutorials ask for them.
#include "engine/vfs/paths.h"
#include "game/app/profile_access.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"

namespace {

// Answers the tutorials' questions from the level and its location. The functions below build one
// on the stack for each call, which is enough because LevelTutorials uses its host only during the
// call.
class LevelTutorialHost : public TutorialHost {
 public:
  LevelTutorialHost(Level_Board& level, LocationBoard* location) : level_(level), location_(location) {}

  std::vector<GameObjectNormal*> ObjectsNamed(const std::string& name) const override {
    const std::string qualified = level_.QualifiedName(name);
    std::vector<GameObjectNormal*> found;
    // Either form of the name counts, so several objects can match. An empty list means none does,
    // which Reset takes as already found.
    for (const auto& object : level_.GetNormalObjects()) {
      if (object->GetName() == qualified || object->GetName() == name) found.push_back(object.get());
    }
    return found;
  }
  // The dialog is looked for by its path as given and as the file layer resolves it.
  bool IsDialogPending(const std::string& path) const override { return Active(path, true); }
  bool IsDialogInBackground(const std::string& path) const override {
    // Active when background dialogs count, but not when they are ignored: it is there only in the
    // background.
    return Active(path, false) && !Active(path, true);
  }
  void StepDialog() override {
    if (Manager() != nullptr) Manager()->Skip(false);
  }
  void StartTutorialDialog(const std::string& path, bool dontSkip) override {
    if (location_ != nullptr) location_->StartDialog(path, dontSkip);
  }
  void SetBoardTime(uint32_t ms) override { level_.boardTime = ms; }

 private:
  // Null without a location; then no dialog counts as active and StepDialog does nothing.
  GameDialog::DialogManager* Manager() const { return location_ ? location_->GetDialogManager() : nullptr; }
  bool Active(const std::string& path, bool ignoreBackground) const {
    const GameDialog::DialogManager* manager = Manager();
    if (manager == nullptr) return false;
    return manager->IsDialogActive(path, ignoreBackground) ||
           manager->IsDialogActive(VFS::ResolvePath(path, ""), ignoreBackground);
  }

  Level_Board& level_;
  LocationBoard* location_;
};

}  // namespace

void Level_Board::ResetTutorials() {
  LevelTutorialHost host(*this, owner_);
  tutorials_.Reset(host);
}

void Level_Board::UpdateTutorials(float seconds) {
  // Outside normal mode, or with tutorialAnswer other than 0, the group's delay stops counting
  // too.
  if (!mode_ || mode_->kind != BoardFX::kNormal || CurrentProfile().progress.tutorialAnswer != 0) return;
  LevelTutorialHost host(*this, owner_);
  tutorials_.Update(host, seconds);
}

void Level_Board::ObjectTapped(GameObjectNormal* object) {
  // The tap has to arrive while the object is still active; once its state has changed it is
  // ignored.
  if (object == nullptr || object->GetState() != GameObjectNormal::kActive) return;
  LevelTutorialHost host(*this, owner_);
  tutorials_.OnObjectTapped(host, object->GetName());
}
