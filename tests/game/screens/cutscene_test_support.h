// The cut-scene tests' application side: cut-scene folders written into the
// test's application folder, a particle system that never ends by itself for
// every "PS_" id, layers recorded instead of drawn, and the draw pass that
// advances the scene as the board's drawing does.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "engine/particle_compiler.h"
#include "engine/particle_def.h"
#include "engine/resource_manager.h"
#include "engine/sgx/sgx_draw_sort.h"
#include "game/app/anima_info.h"
#include "game/app/shared_resources.h"
#include "game/screens/parallax_board.h"
#include "platform/kd_file.h"
#include "tests/game/screens/menu_test_support.h"

namespace cuttest {

class FakeHost : public ParallaxBoardHost {
 public:
  FakeHost() : group(new Orix::SGxVecGroup) { lasting.emitTime = 1.0e6f; }
  const Orix::particle_system_definition* ParticleSystem(const std::string& id) override {
    return id.rfind("PS_", 0) == 0 ? &lasting : nullptr;
  }
  Orix::SGxNode* AnimaNode(const AnimaInfo& anima, int* pauseCounter) override {
    layers.push_back(anima.path);
    counter = pauseCounter;
    if (realLayers) return DefaultCutSceneHost().AnimaNode(anima, pauseCounter);
    return new Orix::SGxPosition(new Orix::SGxVecGroup, anima.pos);
  }
  Orix::SGxVecGroup* CutSceneGroup() override { return group.get(); }
  bool IsDebug() override { return debug; }
  bool BoolProperty(const std::string& name) override { return name == noSkipTimeProperty; }
  void GoToNextScene() override { ++nextScenes; }

  Orix::particle_system_definition lasting;
  boost::intrusive_ptr<Orix::SGxVecGroup> group;
  std::vector<std::string> layers;
  int* counter = nullptr;
  bool debug = false;
  bool realLayers = false;  // the game's animated sprites
  std::string noSkipTimeProperty;
  int nextScenes = 0;
};

// Advances every node under the root by step seconds, as a scene draw does.
inline void DrawPass(Orix::SGxNode* root, float step) {
  Orix::DrawSortVisitor visitor;
  visitor.Begin(step, {0, 0, 480, 320});
  root->Accept(visitor);
  visitor.Sort();
  visitor.Reset();
}

class CutSceneTest : public menutest::MenuTestBase {
 protected:
  // Writes "res/pxs/<name>/board.xml" of the application folder.
  void WriteCutScene(const std::string& name, const std::string& body) {
    testsupport::writeHostFile(MountedFolders::app / "res/pxs" / name / "board.xml",
                               "<?xml version=\"1.0\"?>\n" + body);
  }
  // The cut-scene string table, from "KEY=text" lines.
  void WriteStrings(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string body = "<StringTable NotFoundString=\"?\" EmptyString=\"\">\n";
    for (const auto& [key, text] : entries) body += "<String id=\"" + key + "\" text=\"" + text + "\"/>\n";
    testsupport::writeHostFile(MountedFolders::app / "res/strings/Paralaxes.str.xml", body + "</StringTable>\n");
  }

  FakeHost host;
};

// The same over the demo content's resources (images, fonts, texts, the
// tiles atlas), loaded as the game loads them; the test's own folder is
// looked at first.
class ContentCutSceneTest : public CutSceneTest {
 protected:
  void SetUp() override {
    testsupport::MountedFolders::SetUp();
    mountApp();
    ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr);
    setenv("KD_APP_PATH", AL_CONTENT_DIR, 1);
    app = std::make_unique<menutest::MenuApp>();
    root = app->GetWidgetManager();
    ResourceManager& resources = *app->GetResourceManager();
    Orix::InstallParticleSystemCompiler();
    RegisterGuiWidgetResource(resources);
    ASSERT_TRUE(resources.LoadManifest("res/properties/resources.xml")) << resources.GetErrorText();
    for (const char* group : {"App.Init", "Init", "Game"})
      ASSERT_TRUE(resources.LoadResources(group)) << group << ": " << resources.GetErrorText();
  }
};

}  // namespace cuttest
