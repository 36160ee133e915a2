// GUI files: reading prototype trees (shared bodies, property parents,
// missing and mutual references), building widgets from them, commands sent
// by clicks, and drawing the built tree.
#include "engine/gui_proto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_cpu.h"
#include "engine/gui_widgets.h"
#include "framework/font.h"
#include "framework/frame_capture.h"
#include "framework/graphics.h"
#include "framework/widget_manager.h"
#include "platform/kd.h"
#include "tests/engine/resource_test_support.h"
#include "tests/framework/stock_widget_support.h"

namespace {

using Orix::Gui::Proto;
using Orix::Gui::ProtoPtr;

// A level list in the shape of the game's: buttons sharing one prototype by
// id, property sets inheriting from a set of the file, a parent that names
// nothing, prototypes and property sets naming each other, and children that
// cannot be resolved.
constexpr char kListLevs[] = R"xml(<Gui.Widget>
  <Resources>
    <Gui.Props id="BaseProps">
      <Color prop.id="background" val="0,0,128"/>
      <Text prop.id="text">base text</Text>
      <Command prop.id="onclick.command" val="cm:level.go"/>
    </Gui.Props>
    <Gui.Props id="LoopA" parent.id="LoopB"><Color prop.id="frame">255,255,0</Color></Gui.Props>
    <Gui.Props id="LoopB" parent.id="LoopA"><Text prop.id="text" val="loop text"/></Gui.Props>
    <Gui.Widget id="LevelButton" finger="1" disable="0">
      <ClassId>button</ClassId><Size>(60, 30)</Size><Props parent.id="BaseProps"/>
    </Gui.Widget>
    <Gui.Widget id="PingA"><ClassId>Group</ClassId><Size>(10, 10)</Size><Props/>
      <Children><Child id="PingB"/></Children></Gui.Widget>
    <Gui.Widget id="PingB"><ClassId>Group</ClassId><Size>(10, 10)</Size><Props/>
      <Children><Child id="PingA"/></Children></Gui.Widget>
  </Resources>
  <Gui.Widget id="Root">
    <ClassId>Widget</ClassId><Size>(480, 320)</Size>
    <Props parent.id="NoSuchProps">
      <Color prop.id="Background">40,40,40</Color>
      <Color prop.id="frame" val="255,0,0"/>
      <Color prop.id="plain"/>
    </Props>
    <Children>
      <Child id="LevelButton" idx="3" pos="(20, 20, 0)"/>
      <Child id="LevelButton" idx="4" pos="(100, 20, 0)" finger="0"/>
      <Child idx="7" pos="(20, 80, 0)">
        <ClassId>List</ClassId><Size>(200, 100)</Size>
        <Props parent.id="LoopA">
          <Color prop.id="background">0,96,0</Color>
          <Command prop.id="onclick.command">cm:level.pick</Command>
          <Text prop.id="frame" val="a text, no colour"/>
        </Props>
      </Child>
      <Child id="PingA" pos="(300, 200, 0)"/>
      <Child/>
      <Child id="Nowhere"/>
      <Child><ClassId>Gadget</ClassId><Size>(5, 5)</Size><Props/></Child>
    </Children>
  </Gui.Widget>
</Gui.Widget>
)xml";

class App : public restest::TestApp {
 public:
  App() { SetLogicalSize(480, 320); }
};

class GuiFile : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<App>();
    restest::InstallAtlas({"images/unused"});
    manager_ = std::make_unique<ResourceManager>(app_.get());
    folder_.Write("res/gui/listlevs.xml", kListLevs);
  }
  void TearDown() override {
    manager_.reset();
    app_.reset();
  }

  ProtoPtr Load(const std::string& path) {
    SharedRes<Proto> record;
    record.path = path;
    EXPECT_TRUE(record.Load(*manager_)) << manager_->GetErrorText();
    return record.value;
  }

  restest::MountedFolder folder_;
  std::unique_ptr<App> app_;
  std::unique_ptr<ResourceManager> manager_;
};

TEST_F(GuiFile, TreeSharesBodiesAndInheritsFlagsAndProperties) {
  ProtoPtr root = Load("res/gui/listlevs");
  ASSERT_TRUE(root && root->data);
  EXPECT_EQ(root->data->ClassId, "Widget");
  EXPECT_EQ(root->data->Size.x, 480.0f);
  const auto& children = root->data->Children;
  ASSERT_EQ(children.size(), 7u);

  // Both buttons share the prototype's body but keep their own index and place.
  ASSERT_TRUE(children[0]->data && children[1]->data);
  EXPECT_EQ(children[0]->data, children[1]->data);
  EXPECT_EQ(children[0]->idx, 3);
  EXPECT_EQ(children[1]->pos.x, 100.0f);
  EXPECT_EQ(children[0]->finger, Proto::kTrue);
  EXPECT_EQ(children[1]->finger, Proto::kFalse);
  EXPECT_EQ(children[0]->disable, Proto::kFalse);
  EXPECT_EQ(children[0]->visible, Proto::kUnset);
  // Properties come through the parent set of the file.
  const std::string* command = children[0]->data->props.FindString("onclick.command");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(*command, "cm:level.go");

  // A parent that names nothing: the set's own values still apply; names ignore case.
  const Orix::Gui::Props& rootProps = root->data->props;
  EXPECT_EQ(rootProps.parent, nullptr);
  ASSERT_NE(rootProps.FindColor("background"), nullptr);
  EXPECT_EQ(rootProps.FindColor("background")->g, 40);
  const Color* plain = rootProps.FindColor("PLAIN");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ((std::vector<int>{plain->r, plain->g, plain->b, plain->a}),
            (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(rootProps.FindString("background"), nullptr);  // a colour is no string

  // Sets naming each other: lookups end, and values of both are found.
  const Orix::Gui::Props& listProps = children[2]->data->props;
  ASSERT_NE(listProps.FindString("text"), nullptr);
  EXPECT_EQ(*listProps.FindString("text"), "loop text");
  // The set's own "frame" is a text: the colour lookup goes on to the parent.
  ASSERT_NE(listProps.FindColor("frame"), nullptr);
  EXPECT_EQ(listProps.FindColor("frame")->b, 0);
  ASSERT_NE(listProps.FindString("frame"), nullptr);
  EXPECT_EQ(*listProps.FindString("frame"), "a text, no colour");
  EXPECT_EQ(listProps.FindString("missing"), nullptr);

  // Prototypes naming each other resolve once each.
  ASSERT_TRUE(children[3]->data);
  ASSERT_EQ(children[3]->data->Children.size(), 1u);
  EXPECT_TRUE(children[3]->data->Children[0]->data);
  // A child with nothing to stand for, and one naming nothing, stay without a body.
  EXPECT_FALSE(children[4]->data);
  EXPECT_FALSE(children[5]->data);
  EXPECT_FALSE(manager_->HadError());
}

TEST_F(GuiFile, FileNamesAndFailures) {
  folder_.Write("res/gui/Upper.XML", kListLevs);
  EXPECT_TRUE(Load("res/gui/Upper.XML"));

  folder_.Write("res/gui/bad_root.xml", "<Gui.Widget><Resources/><Other/></Gui.Widget>");
  folder_.Write("res/gui/bad_section.xml", "<Gui.Widget><Resources><Nonsense/></Resources></Gui.Widget>");
  struct Case {
    const char* path;
    const char* error;
  };
  const Case cases[] = {{"res/gui/missing", "Gui Resource loading failedres/gui/missing.xml"},
                        {"res/gui/bad_root", "Gui Resource loading failedres/gui/bad_root"},
                        {"res/gui/bad_section.xml", "Gui Resource loading failedres/gui/bad_section.xml"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ResourceManager manager(app_.get());
    SharedRes<Proto> record;
    record.path = c.path;
    EXPECT_FALSE(record.Load(manager));
    EXPECT_FALSE(record.IsLoaded());
    EXPECT_NE(manager.GetErrorText().find(c.error), std::string::npos) << manager.GetErrorText();
  }
}

TEST_F(GuiFile, ManifestRecordsLoadAndUnloadThePrototype) {
  manager_->RegisterHandler("Gui.Widget", [] { return new SharedRes<Proto>; });
  folder_.Write("res/m.xml",
                "<ResourceManifest>\n<Resources id=\"Game\">\n"
                "<Gui.Widget id=\"GUI_LISTLEVS\" path=\"res/gui/listlevs\"/>\n"
                "</Resources>\n</ResourceManifest>\n");
  ASSERT_TRUE(manager_->LoadManifest("res/m.xml")) << manager_->GetErrorText();
  ASSERT_TRUE(manager_->LoadResources("Game")) << manager_->GetErrorText();
  auto* record = dynamic_cast<SharedRes<Proto>*>(manager_->GetAnyRes("GUI_LISTLEVS"));
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->value && record->value->data);
  EXPECT_EQ(record->value->data->Children.size(), 7u);
  manager_->UnloadGroup("Game");
  EXPECT_FALSE(record->value);
}

TEST_F(GuiFile, ChildrenBeforePropsAreNotRead) {
  folder_.Write("res/gui/order.xml",
                "<Gui.Widget><Gui.Widget><ClassId>Widget</ClassId><Size>(1, 1)</Size>"
                "<Children><Child><ClassId>Widget</ClassId><Size>(1, 1)</Size><Props/></Child></Children>"
                "<Props/></Gui.Widget></Gui.Widget>");
  ProtoPtr root = Load("res/gui/order");
  ASSERT_TRUE(root && root->data);
  EXPECT_TRUE(root->data->Children.empty());
}

TEST_F(GuiFile, WrapperGrowsToItsChildrenAndDefaultIndexIsSent) {
  folder_.Write("res/gui/small.xml", R"xml(<Gui.Widget>
  <Resources><Gui.Props id="Colours"><Color prop.id="background" val="1,2,3"/></Gui.Props></Resources>
  <Gui.Widget>
    <ClassId>Group</ClassId><Size>(0, 0)</Size>
    <Props parent.id="Colours"><Gui.Widget prop.id="background" id="NotAnImage"/></Props>
    <Children>
      <Child pos="(10, 20, 0)"><ClassId>Button</ClassId><Size>(100, 30)</Size>
        <Props><Command prop.id="onclick.command" val="cm:x"/></Props></Child>
    </Children>
  </Gui.Widget>
</Gui.Widget>)xml");
  ProtoPtr root = Load("res/gui/small");
  ASSERT_TRUE(root && root->data);
  Orix::Gui::WidgetPtr tree = Orix::Gui::WidgetWrapper::Factory::CreateWidget(root.get());
  auto* wrapper = dynamic_cast<Orix::Gui::WidgetWrapper*>(tree.get());
  ASSERT_NE(wrapper, nullptr);
  // A background resource that is no image: no background, not even the inherited colour.
  ASSERT_EQ(wrapper->children.size(), 1u);
  EXPECT_NE(dynamic_cast<Orix::Gui::MyButton*>(wrapper->children[0].get()), nullptr);

  std::vector<std::string> commands;
  Orix::GameCPU cpu;
  cpu.Bind("cm:x", [&](const char* argument) { commands.push_back(argument); });
  Stage::WidgetManager widgets(nullptr);
  widgets.Resize(480, 320);
  widgets.AddWidget(tree.get());
  EXPECT_EQ(tree->GetWidth(), 110);
  EXPECT_EQ(tree->GetHeight(), 50);
  widgets.MouseMove(50, 30);
  widgets.MouseDown(50, 30, 1);
  widgets.MouseUp(50, 30, 1);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_NE(commands[0].find("65535"), std::string::npos);
  widgets.RemoveWidget(tree.get());
}

// The game's way of filling a built list: a visitor over the tree.
class ListFiller : public Orix::Gui::GuiVisitor {
 public:
  explicit ListFiller(Stage::Font* listFont) : font(listFont) {}
  void VisitList(Stage::ListWidget* list) override {
    list->font = font;
    list->Resize(list->GetRect());
    for (const char* line : {"Harbour", "Lighthouse", "Attic"}) list->AddLine(line, false);
    lists.push_back(list);
  }
  void VisitButton(Stage::ButtonWidget* button) override { buttons.push_back(button); }
  void VisitWidget(Stage::Widget* widget) override { VisitChildren(widget); }

  Stage::Font* font;
  std::vector<Stage::ListWidget*> lists;
  std::vector<Stage::ButtonWidget*> buttons;
};

// Channels within 8 of each other: the window's framebuffer may be 16-bit.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const {
    return std::abs(r - o.r) <= 8 && std::abs(g - o.g) <= 8 && std::abs(b - o.b) <= 8;
  }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

TEST_F(GuiFile, BuiltTreeSendsClickCommandsAndDraws) {
  ProtoPtr root = Load("res/gui/listlevs");
  ASSERT_TRUE(root);
  Orix::Gui::WidgetPtr tree = Orix::Gui::WidgetWrapper::Factory::CreateWidget(root.get());
  ASSERT_TRUE(tree);
  auto* wrapper = dynamic_cast<Orix::Gui::WidgetWrapper*>(tree.get());
  ASSERT_NE(wrapper, nullptr);
  // Background colour first, then the two buttons, the list and the group;
  // nodes without a body or with an unknown class are skipped.
  ASSERT_EQ(wrapper->children.size(), 5u);
  auto* background = dynamic_cast<Orix::Gui::WidgetColor*>(wrapper->children[0].get());
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->frame.r, 255);
  auto* button = dynamic_cast<Orix::Gui::MyButton*>(wrapper->children[1].get());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetRect(), (Stage::TRect<int>{20, 20, 60, 30}));
  EXPECT_TRUE(button->GetFingerWhenOver());
  auto* list = dynamic_cast<Orix::Gui::MyList*>(wrapper->children[3].get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->id, 7);
  // The group standing for PingA holds PingB, whose PingA is not built again.
  auto* group = dynamic_cast<Orix::Gui::WidgetWrapper*>(wrapper->children[4].get());
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->children.size(), 1u);
  EXPECT_TRUE(dynamic_cast<Orix::Gui::WidgetWrapper*>(group->children[0].get())->children.empty());

  stocktest::FixedFont font(6, 20);
  ListFiller filler(&font);
  filler.VisitChildren(tree.get());
  EXPECT_EQ(filler.lists.size(), 1u);
  EXPECT_EQ(filler.buttons.size(), 2u);

  std::vector<std::string> commands;
  Orix::GameCPU cpu;
  cpu.Bind("cm:level.go", [&](const char* argument) { commands.push_back(std::string("go:") + argument); });
  cpu.Bind("cm:level.pick",
           [&](const char* argument) { commands.push_back(std::string("pick:") + argument); });

  screenLongSide = 480;
  screenShortSide = 320;
  app_->Init();
  ASSERT_NE(app_->GetDisplay(), nullptr);
  Stage::WidgetManager* widgets = app_->GetWidgetManager();
  widgets->AddWidget(tree.get());
  // The list's scroll bar went beside it, into the wrapper.
  EXPECT_EQ(list->scroll->GetParent(), tree.get());
  EXPECT_EQ(list->scroll->GetRect(), (Stage::TRect<int>{220, 80, 15, 100}));

  // A release over the button with idx 3, then over row 2 of the list.
  widgets->MouseMove(30, 30);
  widgets->MouseDown(30, 30, 1);
  widgets->MouseUp(30, 30, 1);
  const int row2 = 80 + 4 + 2 * 20 + 5;
  widgets->MouseMove(40, row2);
  widgets->MouseDown(40, row2, 1);
  widgets->MouseUp(40, row2, 1);
  for (std::string& command : commands) command.erase(command.find_last_not_of(' ') + 1);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_NE(commands[0].find("go:"), std::string::npos);
  EXPECT_EQ(commands[0].back(), '3');
  EXPECT_NE(commands[1].find("pick:"), std::string::npos);
  EXPECT_EQ(commands[1].back(), '2');

  // Drawn: the frame and background of the root, the list and its scroll bar.
  EXPECT_TRUE(widgets->DrawScreen());
  const std::vector<uint8_t> topDown = Stage::ReadFramebufferRgba(1, 480, 320);
  auto at = [&](int x, int y) {
    const uint8_t* p = &topDown[(y * 480 + x) * 4];
    return Rgb{p[0], p[1], p[2]};
  };
  EXPECT_TRUE(Stage::WritePngRgba(testing::TempDir() + "gui_listlevs.png", 480, 320, topDown));

  EXPECT_EQ(at(300, 60), (Rgb{40, 40, 40}));
  EXPECT_EQ(at(0, 150), (Rgb{255, 0, 0}));
  EXPECT_EQ(at(150, 170), (Rgb{0, 96, 0}));
  EXPECT_EQ(at(227, 150), (Rgb{232, 232, 232}));

  widgets->RemoveWidget(tree.get());
  EXPECT_EQ(list->scroll->GetParent(), nullptr);
  tree.reset();
}

// Fills a block the size of the text in the colour asked for: the pixels
// tell where each string was drawn.
class BlockFont : public Stage::Font {
 public:
  BlockFont() {
    ascent = 8;
    height = 12;
  }
  int StringWidth(const std::string& text) override { return 10 * static_cast<int>(text.size()); }
  void DrawString(Stage::Graphics* g, float x, float y, const std::string& text, const Color& color,
                  const Stage::TRect<int>&) override {
    const Color saved = g->GetColor();
    g->SetColor(color);
    g->FillRect(static_cast<int>(x), static_cast<int>(y) - ascent, StringWidth(text), height);
    g->SetColor(saved);
  }
  Font* Duplicate() override { return new BlockFont(*this); }
};

// A colour background without a "frame" is outlined in its own colour; a
// wrapper's text goes over its shadow, which is displaced by (1, 2).
TEST_F(GuiFile, WrapperFrameAndTextShadowAsDrawn) {
  folder_.Write("res/gui/drawn.xml", R"xml(<Gui.Widget>
  <Gui.Widget>
    <ClassId>Widget</ClassId><Size>(480, 320)</Size>
    <Props><Color prop.id="background" val="255,255,255"/></Props>
    <Children>
      <Child pos="(20, 20, 0)"><ClassId>Widget</ClassId><Size>(100, 60)</Size>
        <Props><Color prop.id="background" val="0,0,200"/></Props></Child>
      <Child pos="(200, 100, 0)"><ClassId>Widget</ClassId><Size>(200, 100)</Size>
        <Props><Text prop.id="text" val="abc"/></Props></Child>
    </Children>
  </Gui.Widget>
</Gui.Widget>)xml");
  ProtoPtr root = Load("res/gui/drawn");
  ASSERT_TRUE(root);
  Orix::Gui::WidgetPtr tree = Orix::Gui::WidgetWrapper::Factory::CreateWidget(root.get());
  auto* wrapper = dynamic_cast<Orix::Gui::WidgetWrapper*>(tree.get());
  ASSERT_NE(wrapper, nullptr);
  ASSERT_EQ(wrapper->children.size(), 3u);
  auto* titled = dynamic_cast<Orix::Gui::WidgetWrapper*>(wrapper->children[2].get());
  ASSERT_NE(titled, nullptr);
  BlockFont font;
  titled->font = &font;

  screenLongSide = 480;
  screenShortSide = 320;
  app_->Init();
  ASSERT_NE(app_->GetDisplay(), nullptr);
  Stage::WidgetManager* widgets = app_->GetWidgetManager();
  widgets->AddWidget(tree.get());
  EXPECT_TRUE(widgets->DrawScreen());
  const std::vector<uint8_t> topDown = Stage::ReadFramebufferRgba(1, 480, 320);
  EXPECT_TRUE(Stage::WritePngRgba(testing::TempDir() + "gui_drawn.png", 480, 320, topDown));
  widgets->RemoveWidget(tree.get());

  // "abc" is 30 wide, centred in 200 at x 285; its baseline is the ascent
  // (8) below the top, so the text covers rows 100 to 111 and the shadow
  // columns 286 to 315, rows 102 to 113. The shadow is (20, 0, 20, 150) over white.
  const Rgb white{255, 255, 255}, blue{0, 0, 200}, text{100, 0, 100}, shadow{117, 105, 117};
  struct Case {
    const char* what;
    int x, y;
    Rgb expected;
  };
  const Case cases[] = {
      {"left edge of a frameless colour background", 20, 50, blue},
      {"top edge of a frameless colour background", 70, 20, blue},
      {"right edge of a frameless colour background", 119, 50, blue},
      {"bottom edge of a frameless colour background", 70, 79, blue},
      {"outside it", 121, 50, white},
      {"the text", 300, 105, text},
      {"the shadow two rows below the text", 300, 113, shadow},
      {"the shadow right of the text", 315, 105, shadow},
      {"above the shadow, right of the text", 315, 101, white},
      {"below the shadow", 300, 114, white},
  };
  for (const Case& c : cases) {
    const uint8_t* p = &topDown[(c.y * 480 + c.x) * 4];
    EXPECT_EQ((Rgb{p[0], p[1], p[2]}), c.expected) << c.what << " at " << c.x << ", " << c.y;
  }
}

}  // namespace
