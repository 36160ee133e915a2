#include "crossad/update_service.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crossad/usage_log.h"
#include "tests/crossad/crossad_env.h"

namespace {

struct SiteFile {
  std::string name;
  unsigned revision;
  std::string contents;
  bool wrongCrc = false;
};

unsigned Crc(const std::string& text) {
  return static_cast<unsigned>(
      crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

class UpdateServiceTest : public crossad_test::CrossadTest {
 protected:
  void TearDown() override {
    crossad::CUpdateService::Destroy();
    crossad::CWorkerThread::Destroy();
    crossad::CloseUsageLog();
    CrossadTest::TearDown();
  }

  std::string BundleDir() { return appDir() + "/crossad"; }
  std::string ActiveDir() { return dataDir() + "/crossad"; }
  std::string StagingDir() { return dataDir() + "/crossad.new"; }
  std::string ServerDir() { return serverRoot() + "/v1"; }
  static std::string IndexName() { return "site-com.test.app.txt"; }

  // Writes the files and their index under a host folder.
  void MakeSite(const std::string& dir, const std::vector<SiteFile>& files,
                const std::string& extraIndex = "") {
    std::string index;
    for (const SiteFile& file : files) {
      WriteFile(dir + "/" + file.name, file.contents);
      char line[256];
      std::snprintf(line, sizeof(line), "%s %u %X\n", file.name.c_str(), file.revision,
                    Crc(file.contents) ^ (file.wrongCrc ? 1u : 0u));
      index += line;
    }
    WriteFile(dir + "/" + IndexName(), index + extraIndex);
  }

  // The same three files at revision 7 in the bundle and the active site.
  void MakeInstalledSites() {
    const std::vector<SiteFile> files = {
        {"a.html", 7, "<p>a</p>"}, {"b.png", 7, "old image"}, {"c/d.css", 7, "p{}"}};
    MakeSite(BundleDir(), files);
    MakeSite(ActiveDir(), files);
  }

  crossad::CUpdateService* Service() { return crossad::CUpdateService::Instance("data/crossad/"); }

  std::vector<std::string> ServerGets() {
    std::vector<std::string> paths;
    for (const auto& request : server_.Requests()) paths.push_back(request.method + " " + request.path);
    return paths;
  }
};

TEST_F(UpdateServiceTest, DownloadsOnlyTheNewerFileAndApplies) {
  MakeInstalledSites();
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 7, "<p>a</p>"}, {"b.png", 9, "new image"}, {"c/d.css", 7, "p{}"}});
  crossad::OpenUsageLog();

  crossad::CUpdateService* service = Service();
  service->Run();
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kReady);
  EXPECT_EQ(ServerGets(), (std::vector<std::string>{"GET /v1/" + IndexName(),
                                                    "GET /v1/config-com.test.app.txt", "GET /v1/b.png"}));
  EXPECT_FALSE(Exists(StagingDir() + "/.lock"));
  EXPECT_EQ(ReadFile(StagingDir() + "/b.png"), "new image");
  EXPECT_EQ(ReadFile(StagingDir() + "/c/d.css"), "p{}");
  char line[64];
  std::snprintf(line, sizeof(line), "b.png 9 %X\n", Crc("new image"));
  EXPECT_NE(ReadFile(StagingDir() + "/" + IndexName()).find(line), std::string::npos);

  EXPECT_TRUE(service->Apply());
  EXPECT_FALSE(Exists(StagingDir()));
  EXPECT_EQ(ReadFile(ActiveDir() + "/b.png"), "new image");
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>a</p>");
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kIdle);
  EXPECT_TRUE(service->IsUpdated());
  EXPECT_TRUE(Exists(dataDir() + "/crossad.updated"));
  crossad::CloseUsageLog();
  const std::string log = ReadFile(dataDir() + "/crossad.log");
  EXPECT_NE(log.find("rev(7)\n"), std::string::npos);
  EXPECT_NE(log.find("rev(9)\n"), std::string::npos);
}

TEST_F(UpdateServiceTest, RequestCheckRunsOnTheWorker) {
  MakeInstalledSites();
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 8, "<p>A</p>"}, {"b.png", 7, "old image"}, {"c/d.css", 7, "p{}"}});
  crossad::CUpdateService* service = Service();
  service->RequestCheck();
  for (int i = 0; i < 30000 && service->GetState() == crossad::CUpdateService::kQueued; ++i) usleep(1000);
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kReady);
}

TEST_F(UpdateServiceTest, BadCrcLeavesTheLockAndApplyRefuses) {
  MakeInstalledSites();
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 7, "<p>a</p>"}, {"b.png", 9, "new image", true}, {"c/d.css", 7, "p{}"}});
  crossad::CUpdateService* service = Service();
  service->Run();
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kIdle);
  EXPECT_TRUE(Exists(StagingDir() + "/.lock"));
  EXPECT_EQ(ReadFile(StagingDir() + "/" + IndexName()).find("b.png"), std::string::npos);
  EXPECT_FALSE(service->Apply());
  EXPECT_EQ(ReadFile(ActiveDir() + "/b.png"), "old image");
}

TEST_F(UpdateServiceTest, UnsafeIndexNamesAbandonTheUpdate) {
  for (const char* name : {"../x", "/abs", "a//b", "a\\b", "a/../../b", "./a"}) {
    SCOPED_TRACE(name);
    MakeInstalledSites();
    StartServer();
    MakeSite(ServerDir(), {{"a.html", 9, "<p>new</p>"}}, std::string(name) + " 9 1234ABCD\n");
    crossad::CUpdateService* service = Service();
    service->Run();
    EXPECT_EQ(service->GetState(), crossad::CUpdateService::kIdle);
    EXPECT_FALSE(Exists(StagingDir()));
    EXPECT_EQ(ServerGets().size(), 1u);  // the index only
    EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>a</p>");
    crossad::CUpdateService::Destroy();
    server_.Stop();
    std::remove((serverRoot() + "/requests.log").c_str());
  }
}

TEST_F(UpdateServiceTest, NewerBundleIsCopiedWithoutCrcAndTheServerIsNotAsked) {
  MakeInstalledSites();
  MakeSite(BundleDir(),
           {{"a.html", 8, "<p>bundle</p>", true}, {"b.png", 7, "old image"}, {"c/d.css", 7, "p{}"}});
  StartServer();
  crossad::CUpdateService* service = Service();
  service->Run();
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kReady);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(ReadFile(StagingDir() + "/a.html"), "<p>bundle</p>");
  EXPECT_TRUE(service->Apply());
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>bundle</p>");
}

TEST_F(UpdateServiceTest, NoServerMeansNoCheckAndNoError) {
  MakeInstalledSites();
  crossad::CUpdateService* service = Service();
  service->Run();
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kIdle);
  EXPECT_FALSE(Exists(StagingDir()));
}

TEST_F(UpdateServiceTest, NewsIsCopiedOnlyWhenItsLengthChanged) {
  MakeInstalledSites();
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 7, "<p>a</p>"}});
  WriteFile(ServerDir() + "/config-com.test.app.txt", "news.base=news\n");
  WriteFile(ActiveDir() + "/news.txt", "hello");
  WriteFile(ServerDir() + "/news.txt", "world");
  crossad::CUpdateService* service = Service();
  service->Run();
  EXPECT_EQ(ReadFile(ActiveDir() + "/news.txt"), "hello");
  EXPECT_FALSE(service->IsUpdated());

  WriteFile(ServerDir() + "/news.txt", "longer news");
  service->Run();
  EXPECT_EQ(ReadFile(ActiveDir() + "/news.txt"), "longer news");
  EXPECT_TRUE(service->IsUpdated());
  service->SetUpdated(false);
  EXPECT_FALSE(Exists(dataDir() + "/crossad.updated"));
}

TEST_F(UpdateServiceTest, NewsNameLeavingTheSiteIsIgnored) {
  MakeInstalledSites();
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 7, "<p>a</p>"}});
  WriteFile(ServerDir() + "/config-com.test.app.txt", "news.base=../escaped\n");
  WriteFile(serverRoot() + "/escaped.txt", "outside");
  Service()->Run();
  EXPECT_FALSE(Exists(dataDir() + "/escaped.txt"));
}

TEST_F(UpdateServiceTest, ApplyRemovesLinksWithoutFollowingThem) {
  MakeInstalledSites();
  const std::string outside = appDir() + "/outside";
  WriteFile(outside + "/precious.txt", "keep me");
  ASSERT_EQ(symlink(outside.c_str(), (ActiveDir() + "/linked").c_str()), 0);
  MakeSite(BundleDir(), {{"a.html", 8, "<p>bundle</p>"}});
  crossad::CUpdateService* service = Service();
  service->Run();
  ASSERT_EQ(service->GetState(), crossad::CUpdateService::kReady);
  EXPECT_TRUE(service->Apply());
  EXPECT_EQ(ReadFile(outside + "/precious.txt"), "keep me");
  EXPECT_FALSE(Exists(ActiveDir() + "/linked"));
}

TEST_F(UpdateServiceTest, ApplyRefusesALinkInPlaceOfTheStagingFolder) {
  MakeInstalledSites();
  const std::string elsewhere = appDir() + "/elsewhere";
  WriteFile(elsewhere + "/" + IndexName(), "a.html 9 1\n");
  ASSERT_EQ(symlink(elsewhere.c_str(), StagingDir().c_str()), 0);
  EXPECT_FALSE(Service()->Apply());
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>a</p>");
  EXPECT_TRUE(Exists(elsewhere + "/" + IndexName()));
}

TEST_F(UpdateServiceTest, CancelledServiceStaysCancelled) {
  crossad::CUpdateService* service = Service();
  service->SetState(crossad::CUpdateService::kCancelled);
  service->RequestCheck();
  service->SetState(crossad::CUpdateService::kIdle);
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kCancelled);
}

// No update on its way means no staging folder: starting up and applying an
// update say nothing of it, while a missing bundle index is still reported.
TEST_F(UpdateServiceTest, NoStagingFolderIsNothingToWarnAbout) {
  MakeInstalledSites();
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 8, "<p>A</p>"}, {"b.png", 7, "old image"}, {"c/d.css", 7, "p{}"}});
  testing::internal::CaptureStderr();
  crossad::CUpdateService* service = Service();
  service->Run();
  ASSERT_EQ(service->GetState(), crossad::CUpdateService::kReady);
  EXPECT_TRUE(service->Apply());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("can't load site"), std::string::npos) << log;

  crossad::CUpdateService::Destroy();
  ASSERT_EQ(std::remove((BundleDir() + "/" + IndexName()).c_str()), 0);
  testing::internal::CaptureStderr();
  Service();
  const std::string withoutBundle = testing::internal::GetCapturedStderr();
  EXPECT_NE(withoutBundle.find("can't load site crossad/"), std::string::npos) << withoutBundle;
  EXPECT_EQ(withoutBundle.find("crossad.new"), std::string::npos) << withoutBundle;
}

TEST(SiteNameTest, OnlyPlainRelativeNamesPass) {
  for (const char* name : {"a", "a/b.html", "img/x@2x.png", "..a", "a..b/c"})
    EXPECT_TRUE(crossad::IsPlainRelativeName(name)) << name;
  for (const char* name : {"", "..", "../x", "/abs", "a/", "a//b", "a\\b", "./a", "a/./b", "a/.."})
    EXPECT_FALSE(crossad::IsPlainRelativeName(name)) << name;
}

}  // namespace
