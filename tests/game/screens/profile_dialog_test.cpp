// The profile dialog over a real profile store in a temporary "data/"
// folder, with a fake owner and a fixed-width font: a first player typed in
// and confirmed with Return, the list and its buttons, choosing and deleting
// players, and the name-entry checks.
#include "game/screens/profile_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/font.h"
#include "framework/widget_manager.h"
#include "game/app/data_file.h"
#include "game/app/profile_access.h"
#include "game/app/profile_file.h"
#include "game/app/profile_store.h"
#include "tests/platform/file_test_support.h"

namespace {

constexpr int kReturnKey = 13;

// 10 pixels a printable character unless set otherwise; control characters 0.
class FixedFont : public Stage::Font {
 public:
  int StringWidth(const std::string& text) override {
    int width = 0;
    for (char c : text) {
      auto it = widths.find(c);
      width += it != widths.end() ? it->second : (static_cast<unsigned char>(c) >= 32 ? 10 : 0);
    }
    return width;
  }
  Font* Duplicate() override { return new FixedFont(*this); }
  std::map<char, int> widths;
};

class FakeOwner : public ProfileDialogOwner {
 public:
  void OnProfileClosed() override { ++closed; }
  void ProfileButtonPress(int id) override { presses.push_back(id); }
  void ProfilePointerMoved(int x, int y) override { moves.push_back(x * 1000 + y); }
  void SyncProfileWithGameStructure() override { ++synced; }
  void ProfileSwitched() override { ++switched; }

  int closed = 0;
  int synced = 0;
  int switched = 0;
  std::vector<int> presses;
  std::vector<int> moves;
};

class ProfileDialogTest : public testsupport::MountedFolders {
 protected:
  void SetUp() override {
    MountedFolders::SetUp();
    mountApp();
    ProfileStore::Create("profiles.dat");
  }
  void TearDown() override {
    manager.RemoveAllWidgets(false, false);
    ProfileStore::Destroy();
    MountedFolders::TearDown();
  }

  Profile& Open(const std::vector<std::string>& names = {}, const std::string& current = "") {
    for (const std::string& name : names) ProfileStore::Instance()->CreateProfile(name, name == current);
    dialog = std::make_unique<Profile>(&owner);
    dialog->GetNameField()->SetFont(&font);
    manager.AddWidget(dialog.get());
    return *dialog;
  }
  void Close() { manager.RemoveWidget(dialog.get()); }
  void Type(const std::string& text) {
    for (char c : text) dialog->GetNameField()->KeyChar(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  bool Disabled(int id) { return dialog->GetButton(id)->IsDisabled(); }
  std::vector<std::string> Lines() { return dialog->GetList()->lines; }

  Stage::WidgetManager manager{nullptr};
  FakeOwner owner;
  FixedFont font;
  std::unique_ptr<Profile> dialog;
};

TEST_F(ProfileDialogTest, FirstPlayerIsTypedAndConfirmedWithReturn) {
  Profile& profile = Open();
  EXPECT_EQ(profile.GetPage(), Profile::kPageList);
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(Disabled(Profile::kButtonListOk));
  EXPECT_TRUE(Disabled(Profile::kButtonDeletePlayer));
  EXPECT_FALSE(Disabled(Profile::kButtonNewPlayer));

  profile.BeginNewPlayer();  // the main screen's way in when no profile exists
  EXPECT_EQ(profile.GetPage(), Profile::kPageNewPlayer);
  EXPECT_TRUE(profile.HasWidget(profile.GetNameField()));
  EXPECT_TRUE(profile.GetNameField()->HasFocus());
  EXPECT_TRUE(Disabled(Profile::kButtonNameOk));
  profile.GetNameField()->KeyDown(kReturnKey);  // nothing typed: nothing happens
  EXPECT_EQ(owner.closed, 0);

  Type("Ann");
  EXPECT_FALSE(Disabled(Profile::kButtonNameOk));
  profile.GetNameField()->KeyDown(kReturnKey);
  profile.GetNameField()->KeyDown(kReturnKey);  // a second Return while closing
  EXPECT_EQ(owner.closed, 1);
  EXPECT_EQ(owner.synced, 1);
  EXPECT_EQ(CurrentProfileName(), "Ann");
  EXPECT_EQ(GetProfileNames(), std::vector<std::string>{"Ann"});

  Close();  // the owner takes it out: "Ann" stays current
  EXPECT_EQ(CurrentProfileName(), "Ann");
  EXPECT_EQ(GetProfileNames().size(), 1u);
  EXPECT_TRUE(profile.GetChildren().empty());

  // The file holds the new player.
  ProfileStore::Create("profiles.dat");
  EXPECT_EQ(GetProfileNames(), std::vector<std::string>{"Ann"});
}

// The developer's profile ("\\KESTREL"), which the store never makes, comes
// only from a profiles file: it is never listed, nor counted for the list's
// four, nor selected while it is the current one.
TEST_F(ProfileDialogTest, ListIsSortedWithoutTheDeveloperAndFullAtFour) {
  const std::string developer = ProfileStore::kDeveloperName;
  const struct {
    std::vector<std::string> names;
    std::string current;
    bool saved;  // written into the profiles file, not made by the store
    std::vector<std::string> listed;
    bool newPlayerDisabled;
  } cases[] = {
      {{"Cy", "ann", "Bob"}, "Bob", false, {"Bob", "Cy", "ann"}, false},
      {{"Cy", "ann", "Bob", "k3vdrm"}, "Bob", false, {"Bob", "Cy", "ann", "k3vdrm"}, true},
      {{"Cy", developer, "ann", "Bob"}, "Bob", true, {"Bob", "Cy", "ann"}, false},
      {{"Cy", "ann", developer, "Bob", "Dee"}, "Bob", true, {"Bob", "Cy", "Dee", "ann"}, true},
      {{"Cy", developer, "ann"}, developer, true, {"Cy", "ann"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.size());
    if (c.saved) {
      std::vector<PlayerProfile> players;
      for (const std::string& name : c.names) players.emplace_back(name);
      const auto current = std::find(c.names.begin(), c.names.end(), c.current) - c.names.begin();
      ASSERT_TRUE(WriteDataFile(std::string(ProfileStore::kDataFolder) + "profiles.dat",
                                EncodeProfileFile(static_cast<uint32_t>(current), players, 1)));
      ProfileStore::Create("profiles.dat");
      ASSERT_EQ(GetProfileNames(), c.names);
      ASSERT_EQ(CurrentProfileName(), c.current);
      Open();
    } else {
      ProfileStore::Create("profiles.dat");
      Open(c.names, c.current);
    }
    EXPECT_EQ(Lines(), c.listed);  // byte order: upper case first
    EXPECT_EQ(Disabled(Profile::kButtonNewPlayer), c.newPlayerDisabled);
    const bool listed = c.current != developer;
    EXPECT_EQ(dialog->GetSelectedName(), listed ? c.current : "");
    EXPECT_EQ(dialog->GetList()->selectIdx, listed ? dialog->GetList()->GetLineIdx(c.current) : -1);
    EXPECT_EQ(Disabled(Profile::kButtonListOk), !listed);
    EXPECT_EQ(Disabled(Profile::kButtonDeletePlayer), !listed);
    Close();
  }
}

TEST_F(ProfileDialogTest, ChoosingALineAndOkMakesThatPlayerCurrent) {
  Profile& profile = Open({"Ann", "Bob"}, "Ann");
  EXPECT_EQ(profile.GetNameAtOpening(), "Ann");
  profile.ListClicked(Profile::kListId, profile.GetList()->GetLineIdx("Bob"), 1);
  EXPECT_EQ(profile.GetSelectedName(), "Bob");
  profile.ButtonDepress(Profile::kButtonListOk);
  EXPECT_EQ(owner.closed, 1);
  EXPECT_EQ(CurrentProfileName(), "Ann");  // only leaving switches
  Close();
  EXPECT_EQ(CurrentProfileName(), "Bob");
  EXPECT_EQ(owner.switched, 1);
  ProfileStore::Create("profiles.dat");  // and the file says so
  EXPECT_EQ(CurrentProfileName(), "Bob");
}

TEST_F(ProfileDialogTest, LeavingWithTheSamePlayerSwitchesNothing) {
  Profile& profile = Open({"Ann"}, "Ann");
  profile.ButtonDepress(Profile::kButtonListOk);
  Close();
  EXPECT_EQ(owner.switched, 0);
  EXPECT_EQ(CurrentProfileName(), "Ann");
}

TEST_F(ProfileDialogTest, DeletingTheCurrentPlayerOnceEvenOnADoubleTap) {
  Profile& profile = Open({"Ann", "Bob", "Cy"}, "Bob");
  profile.ButtonDepress(Profile::kButtonDeletePlayer);
  EXPECT_EQ(profile.GetPage(), Profile::kPageDelete);
  EXPECT_TRUE(profile.HasWidget(profile.GetButton(Profile::kButtonDeleteOk)));
  EXPECT_FALSE(profile.HasWidget(profile.GetList()));
  profile.ButtonDepress(Profile::kButtonDeleteOk);
  profile.ButtonDepress(Profile::kButtonDeleteOk);
  EXPECT_EQ(GetProfileNames(), (std::vector<std::string>{"Ann", "Cy"}));
  EXPECT_EQ(profile.GetPage(), Profile::kPageList);
  EXPECT_EQ(profile.GetNameAtOpening(), "");
  // The list selects the store's current player again.
  EXPECT_EQ(profile.GetSelectedName(), CurrentProfileName());
  EXPECT_FALSE(Disabled(Profile::kButtonListOk));
  ProfileStore::Create("profiles.dat");
  EXPECT_EQ(GetProfileNames(), (std::vector<std::string>{"Ann", "Cy"}));
}

TEST_F(ProfileDialogTest, CancelReturnsToTheListFromEitherPage) {
  Profile& profile = Open({"Ann"}, "Ann");
  for (int page : {Profile::kButtonNewPlayer, Profile::kButtonDeletePlayer}) {
    profile.ButtonDepress(page);
    profile.ButtonDepress(page == Profile::kButtonNewPlayer ? Profile::kButtonNameCancel
                                                            : Profile::kButtonDeleteCancel);
    EXPECT_EQ(profile.GetPage(), Profile::kPageList);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Ann"});
  }
  EXPECT_EQ(GetProfileNames(), std::vector<std::string>{"Ann"});
}

TEST_F(ProfileDialogTest, DeletingTheLastPlayerLeavesOnlyNewPlayer) {
  Profile& profile = Open({"Ann"}, "Ann");
  profile.ButtonDepress(Profile::kButtonDeletePlayer);
  profile.ButtonDepress(Profile::kButtonDeleteOk);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(profile.GetSelectedName(), "");
  EXPECT_TRUE(Disabled(Profile::kButtonListOk));
  EXPECT_TRUE(Disabled(Profile::kButtonDeletePlayer));
  // A line clicked while nothing matches the current player changes no button.
  profile.ListClicked(Profile::kListId, 0, 1);
  EXPECT_TRUE(Disabled(Profile::kButtonListOk));
  Close();  // the default record stays current; it is never created
  EXPECT_TRUE(GetProfileNames().empty());
}

TEST_F(ProfileDialogTest, NameEntryRefusesWhatANameCannotHold) {
  Profile& profile = Open();
  profile.BeginNewPlayer();
  const struct {
    const char* typed;
    const char* kept;
    bool okEnabled;
  } cases[] = {
      {"   ", " ", false},              // blank names cannot be confirmed, no double spaces
      {"A B", "A B", true},             // inner single spaces are fine
      {"A  B", "A B", true},            // a second space in a row is dropped
      {"ABCDEFGHIJ", "ABCDEFG", true},  // seven characters at most
      {"\x01", "", false},              // a character the font cannot draw
      {"\\KESTREL", "\\KESTRE", true},  // the developer name cannot be typed whole
  };
  for (const auto& c : cases) {
    profile.GetNameField()->SetText("");
    Type(c.typed);
    EXPECT_EQ(profile.GetNameField()->GetText(), c.kept) << c.typed;
    EXPECT_EQ(!Disabled(Profile::kButtonNameOk), c.okEnabled) << c.typed;
  }
}

TEST_F(ProfileDialogTest, NameMustMeasureLessThan290Pixels) {
  Profile& profile = Open();
  profile.BeginNewPlayer();
  FixedFont* fieldFont = static_cast<FixedFont*>(profile.GetNameField()->GetFont());
  fieldFont->widths = {{'W', 144}, {'X', 145}};
  const struct {
    const char* text;
    char c;
    bool allowed;
  } cases[] = {{"W", 'X', true}, {"X", 'X', false}, {"", 'X', true}};
  for (const auto& c : cases) {
    profile.GetNameField()->SetText(c.text);
    EXPECT_EQ(profile.AllowChar(Profile::kNameFieldId, c.c), c.allowed) << c.text << c.c;
  }
}

TEST_F(ProfileDialogTest, TheCheatNameIsAnOrdinaryName) {
  Profile& profile = Open();
  profile.BeginNewPlayer();
  Type(kCheatProfileName);
  profile.ButtonDepress(Profile::kButtonNameOk);
  Close();
  EXPECT_EQ(CurrentProfileName(), kCheatProfileName);
  EXPECT_FALSE(IsCheatProfile());  // developer mode is off
}

TEST_F(ProfileDialogTest, PressesAndPointerGoToTheOwner) {
  Profile& profile = Open();
  profile.ButtonPress(Profile::kButtonNewPlayer);
  profile.MouseMove(10, 20);
  profile.MouseDrag(30, 40);
  EXPECT_EQ(owner.presses, std::vector<int>{Profile::kButtonNewPlayer});
  EXPECT_EQ(owner.moves, (std::vector<int>{10020, 30040}));
}

}  // namespace
