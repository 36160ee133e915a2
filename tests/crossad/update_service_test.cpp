#include "crossad/update_service.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    for (const char* limit : {"KD_CROSSAD_MAX_FILES", "KD_CROSSAD_MAX_DEPTH", "KD_CROSSAD_MAX_BYTES"})
      unsetenv(limit);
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

  // Runs a check and, when it staged an update, applies it.
  int CheckAndApply() {
    crossad::CUpdateService* service = Service();
    service->Run();
    const int state = service->GetState();
    if (state == crossad::CUpdateService::kReady) EXPECT_TRUE(service->Apply());
    return state;
  }

  // The three files of the installed sites, as the server sends them at a
  // revision of its own.
  static std::vector<SiteFile> ServerSite(unsigned revision, const std::string& text) {
    return {{"a.html", revision, text}, {"b.png", 7, "old image"}, {"c/d.css", 7, "p{}"}};
  }
};

// A path as the server reads it: its escapes decoded.
std::string Unescaped(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      out += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

// The bytes of the regular files below a host folder (0 when it is missing).
uintmax_t FolderBytes(const std::string& folder) {
  uintmax_t bytes = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

// A folder path of `depth` steps ("d/d/.../d").
std::string Nested(int depth) {
  std::string path = "d";
  for (int i = 1; i < depth; ++i) path += "/d";
  return path;
}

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
    testing::internal::CaptureStderr();
    service->Run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("is no name inside the site"), std::string::npos) << log;
    EXPECT_EQ(service->GetState(), crossad::CUpdateService::kIdle);
    EXPECT_FALSE(Exists(StagingDir()));
    EXPECT_EQ(ServerGets().size(), 1u);  // the index only
    EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>a</p>");
    crossad::CUpdateService::Destroy();
    server_.Stop();
    std::remove((serverRoot() + "/requests.log").c_str());
  }
}

// A file that failed its CRC or its transfer goes live neither with its own
// update nor with the next, whose index does not list it; the failure is
// logged as what it was (an answer past the driver's bound as too large).
// Nor does what else the failed update left: a file the next index no
// longer lists, or a temporary of a run cut short.
TEST_F(UpdateServiceTest, AFileThatFailedNeverGoesLive) {
  const struct {
    const char* name;
    bool wrongCrc;
    const char* rule;
    const char* logged;
  } cases[] = {
      {"bad CRC", true, nullptr, "e.html bad CRC32"},
      {"not found", false, "status 404", "/v1/e.html failed: status 404"},
      {"cut short", false, "drop", "/v1/e.html failed: no whole answer"},
      {"past an answer's bound, its length told", false, "blob 33793",
       "/v1/e.html failed: the answer is larger than 33554432 bytes"},
      {"past an answer's bound, its length not told", false, "endless 64 application/octet-stream",
       "/v1/e.html failed: the answer is larger than 33554432 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeInstalledSites();
    StartServer();
    std::vector<SiteFile> failing = ServerSite(9, "<p>nine</p>");
    failing.push_back({"d.html", 9, "<p>withdrawn</p>"});
    failing.push_back({"e.html", 9, "<p>rejected</p>", c.wrongCrc});
    MakeSite(ServerDir(), failing);
    if (c.rule != nullptr) server_.SetRule("/v1/e.html", c.rule);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kIdle);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_FALSE(Exists(StagingDir() + "/e.html"));
    WriteFile(StagingDir() + "/c/e.css.kdtmp", "left by a run cut short");

    MakeSite(ServerDir(), ServerSite(10, "<p>ten</p>"));
    EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
    EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>ten</p>");
    for (const char* name : {"e.html", "d.html", "c/e.css.kdtmp"})
      EXPECT_FALSE(Exists(ActiveDir() + "/" + name)) << name;
    EXPECT_EQ(ReadFile(ActiveDir() + "/" + IndexName()).find("d.html"), std::string::npos);

    crossad::CUpdateService::Destroy();
    server_.Stop();
    std::remove((serverRoot() + "/requests.log").c_str());
    std::remove((serverRoot() + "/rules.txt").c_str());
    for (const char* name : {"/d.html", "/e.html"}) std::remove((ServerDir() + name).c_str());
  }
}

// Failed updates leave nothing that counts against the site's size: the
// staging folder never holds more than a site may, and the next good update
// is not refused for what the failed ones left.
TEST_F(UpdateServiceTest, FailedUpdatesDoNotFillTheStagingFolder) {
  setenv("KD_CROSSAD_MAX_BYTES", "1000", 1);
  MakeInstalledSites();
  StartServer();
  for (unsigned update = 1; update <= 3; ++update) {
    SCOPED_TRACE(update);
    std::vector<SiteFile> failing = ServerSite(7 + update, "<p>a</p>");
    failing.push_back({"big" + std::to_string(update) + ".bin", 7 + update, std::string(400, 'x'), true});
    MakeSite(ServerDir(), failing);
    EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kIdle);
    EXPECT_LE(FolderBytes(StagingDir()), 1000u);
  }
  MakeSite(ServerDir(), ServerSite(11, std::string(800, 'y')));
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), std::string(800, 'y'));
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

// New news comes as an update of its own: staged with the active site as it
// is and put in place with it, never written into the active site directly.
// The server is asked for the index, the configuration and the news, in
// that order.
TEST_F(UpdateServiceTest, NewsIsCopiedOnlyWhenItsLengthChanged) {
  MakeInstalledSites();
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 7, "<p>a</p>"}});
  WriteFile(ServerDir() + "/config-com.test.app.txt", "news.base=news\n");
  WriteFile(ActiveDir() + "/news.txt", "hello");
  WriteFile(ServerDir() + "/news.txt", "world");
  crossad::CUpdateService* service = Service();
  service->Run();
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kIdle);
  EXPECT_EQ(ReadFile(ActiveDir() + "/news.txt"), "hello");
  EXPECT_FALSE(service->IsUpdated());

  WriteFile(ServerDir() + "/news.txt", "longer news");
  service->Run();
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kReady);
  EXPECT_EQ(ReadFile(ActiveDir() + "/news.txt"), "hello") << "nothing is live before the update is applied";
  const std::vector<std::string> asked = {"GET /v1/" + IndexName(), "GET /v1/config-com.test.app.txt",
                                          "GET /v1/news.txt"};
  EXPECT_EQ(ServerGets(),
            (std::vector<std::string>{asked[0], asked[1], asked[2], asked[0], asked[1], asked[2]}));
  EXPECT_TRUE(service->Apply());
  EXPECT_EQ(ReadFile(ActiveDir() + "/news.txt"), "longer news");
  EXPECT_EQ(ReadFile(ActiveDir() + "/b.png"), "old image") << "the rest of the site as it was";
  EXPECT_TRUE(service->IsUpdated());
  service->SetUpdated(false);
  EXPECT_FALSE(Exists(dataDir() + "/crossad.updated"));
}

// The news file is bound like the site's other files: a name past the depth
// limit or news that takes the site past its size install nothing, and
// nothing of them is written anywhere.
TEST_F(UpdateServiceTest, NewsIsBoundLikeTheRestOfTheSite) {
  const struct {
    const char* name;
    const char* limit;
    std::string newsBase;
    std::string news;
    const char* logged;
  } cases[] = {
      {"40 folders deep", nullptr, Nested(40) + "/news", "deep news", "news file 'd/d/d/"},
      {"the site past its size", "100", "news", std::string(90, 'n'), "larger than 100 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeInstalledSites();
    WriteFile(ActiveDir() + "/news.txt", "old news");
    StartServer();
    if (c.limit != nullptr) setenv("KD_CROSSAD_MAX_BYTES", c.limit, 1);
    MakeSite(ServerDir(), ServerSite(7, "<p>a</p>"));
    WriteFile(ServerDir() + "/config-com.test.app.txt", "news.base=" + c.newsBase + "\n");
    WriteFile(ServerDir() + "/" + c.newsBase + ".txt", c.news);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kIdle);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_FALSE(Exists(ActiveDir() + "/d"));
    EXPECT_FALSE(Exists(StagingDir()));
    EXPECT_EQ(ReadFile(ActiveDir() + "/news.txt"), "old news");
    EXPECT_FALSE(Service()->IsUpdated());

    unsetenv("KD_CROSSAD_MAX_BYTES");
    crossad::CUpdateService::Destroy();
    server_.Stop();
    std::remove((serverRoot() + "/requests.log").c_str());
  }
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

// No update on its way means no staging folder, and the first start no
// active site: starting up, installing the bundle's site at the first start
// and applying an update say nothing of either, while a missing bundle index
// is still reported.
TEST_F(UpdateServiceTest, NoStagingOrActiveFolderIsNothingToWarnAbout) {
  for (const bool firstStart : {true, false}) {
    SCOPED_TRACE(firstStart ? "the first start" : "an update");
    MakeInstalledSites();
    if (firstStart) std::filesystem::remove_all(ActiveDir());
    StartServer();
    MakeSite(ServerDir(), ServerSite(firstStart ? 7 : 8, firstStart ? "<p>a</p>" : "<p>A</p>"));
    testing::internal::CaptureStderr();
    crossad::CUpdateService* service = Service();
    service->Run();
    ASSERT_EQ(service->GetState(), crossad::CUpdateService::kReady);
    EXPECT_TRUE(service->Apply());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("can't load site"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), firstStart ? "<p>a</p>" : "<p>A</p>");
    crossad::CUpdateService::Destroy();
    server_.Stop();
  }
  ASSERT_EQ(std::remove((BundleDir() + "/" + IndexName()).c_str()), 0);
  testing::internal::CaptureStderr();
  Service();
  const std::string withoutBundle = testing::internal::GetCapturedStderr();
  EXPECT_NE(withoutBundle.find("can't load site crossad/"), std::string::npos) << withoutBundle;
  EXPECT_EQ(withoutBundle.find("crossad.new"), std::string::npos) << withoutBundle;
}

// What a hostile update may send is bounded: too many files, names nested
// too deep, too many bytes. Such an update installs nothing and leaves the
// active site as it was; the ordinary update after it installs.
TEST_F(UpdateServiceTest, UpdatesPastTheSiteLimitsInstallNothing) {
  const struct {
    const char* name;
    const char* limit;
    const char* value;
    std::vector<SiteFile> extra;
  } cases[] = {
      {"40 folders deep (default limit)", nullptr, nullptr, {{Nested(40) + "/x.html", 9, "deep"}}},
      {"9 steps over a depth of 8", nullptr, nullptr, {{Nested(8) + "/x.html", 9, "deep"}}},
      {"4 files over 3", "KD_CROSSAD_MAX_FILES", "3", {{"e.html", 9, "one more"}}},
      {"more bytes than allowed", "KD_CROSSAD_MAX_BYTES", "100", {{"big.bin", 9, std::string(200, 'x')}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeInstalledSites();
    StartServer();
    if (c.limit != nullptr) setenv(c.limit, c.value, 1);
    std::vector<SiteFile> hostile = ServerSite(9, "<p>hostile</p>");
    hostile.insert(hostile.end(), c.extra.begin(), c.extra.end());
    MakeSite(ServerDir(), hostile);
    EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kIdle);
    EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>a</p>");
    EXPECT_FALSE(Exists(StagingDir())) << "nothing of it is kept";

    if (c.limit != nullptr) unsetenv(c.limit);
    crossad::CUpdateService::Destroy();
    MakeSite(ServerDir(), ServerSite(10, "<p>ordinary</p>"));
    EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
    EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>ordinary</p>");
    crossad::CUpdateService::Destroy();
    server_.Stop();
  }
}

// A tree deeper than any limit (left by an earlier version, say) goes whole
// when the site it belongs to is replaced.
TEST_F(UpdateServiceTest, AnOldSiteOfAnyDepthIsRemovedWhenReplaced) {
  MakeInstalledSites();
  WriteFile(ActiveDir() + "/" + Nested(100) + "/x.html", "deep");
  StartServer();
  MakeSite(ServerDir(), ServerSite(8, "<p>new</p>"));
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>new</p>");
  EXPECT_FALSE(Exists(ActiveDir() + "/d"));
  EXPECT_FALSE(Exists(dataDir() + "/crossad.old"));
}

// An update cut short between moving the old site aside and moving the new
// one in (the program ended there) finds the old site back in its place.
TEST_F(UpdateServiceTest, AnOldSiteLeftAsideComesBack) {
  MakeInstalledSites();
  std::filesystem::rename(ActiveDir(), dataDir() + "/crossad.old");
  crossad::OpenUsageLog();
  Service();
  crossad::CloseUsageLog();
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>a</p>");
  EXPECT_NE(ReadFile(dataDir() + "/crossad.log").find("rev(7)\n"), std::string::npos);
}

// A revision no source has (here the highest there is) holds no later update
// back: the server's own site replaces it, and after that the usual order
// holds (a newer bundle is not undone by an older server).
TEST_F(UpdateServiceTest, AnAbsurdRevisionDoesNotFreezeTheSite) {
  MakeInstalledSites();
  StartServer();
  MakeSite(ServerDir(), ServerSite(4294967295u, "<p>absurd</p>"));
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>absurd</p>");

  MakeSite(ServerDir(), ServerSite(8, "<p>eight</p>"));
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>eight</p>");
  char line[64];
  std::snprintf(line, sizeof(line), "a.html 8 %X\n", Crc("<p>eight</p>"));
  EXPECT_NE(ReadFile(ActiveDir() + "/" + IndexName()).find(line), std::string::npos);
  EXPECT_EQ(ReadFile(ActiveDir() + "/" + IndexName()).find("4294967295"), std::string::npos);

  MakeSite(ServerDir(), ServerSite(9, "<p>nine</p>"));
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>nine</p>");

  // An application update brings revision 12; the server still has 9.
  MakeSite(BundleDir(), ServerSite(12, "<p>bundle</p>"));
  crossad::CUpdateService::Destroy();
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>bundle</p>");
  const size_t asked = server_.Requests().size();
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kIdle);
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>bundle</p>");
  EXPECT_EQ(server_.Requests().size(), asked + 2) << "the index and configuration only";
}

// A link in the staging folder (to a folder outside) is not written
// through: the staging folder is made anew.
TEST_F(UpdateServiceTest, LinksInTheStagingFolderAreNotFollowed) {
  MakeInstalledSites();
  const std::string outside = appDir() + "/outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(StagingDir());
  ASSERT_EQ(symlink(outside.c_str(), (StagingDir() + "/c").c_str()), 0);
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 7, "<p>a</p>"}, {"b.png", 7, "old image"}, {"c/d.css", 8, "p{color:red}"}});
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_EQ(ReadFile(ActiveDir() + "/c/d.css"), "p{color:red}");
  EXPECT_FALSE(std::filesystem::is_symlink(ActiveDir() + "/c"));
}

// A file an earlier update staged, its index claiming the wanted bytes, that
// has since grown past the site's bound (3 GB, sparse): read no further
// than the bound before the update is refused, and nothing of it goes live.
TEST_F(UpdateServiceTest, AStagedFileGrownPastTheSiteIsReadNoFurtherThanItsBound) {
  setenv("KD_CROSSAD_MAX_BYTES", "1000000", 1);
  MakeInstalledSites();
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 7, "<p>a</p>"}, {"b.png", 9, "new image"}, {"c/d.css", 7, "p{}"}});
  MakeSite(StagingDir(), {{"b.png", 9, "new image"}});
  std::filesystem::resize_file(StagingDir() + "/b.png", uintmax_t{3} << 30);
  crossad::CUpdateService* service = Service();
  testing::internal::CaptureStderr();
  const unsigned long long before = BytesRead();
  service->Run();
  const unsigned long long bytes = BytesRead() - before;
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(service->GetState(), crossad::CUpdateService::kIdle);
  EXPECT_NE(log.find("update refused: the site is larger than 1000000 bytes"), std::string::npos) << log;
  EXPECT_LE(bytes, 2000000u);
  EXPECT_FALSE(service->Apply());
  EXPECT_EQ(ReadFile(ActiveDir() + "/b.png"), "old image");
}

// A server's file name with an escape byte reaches the log escaped, each
// line of it ended.
TEST_F(UpdateServiceTest, NamesInTheLogAreEscaped) {
  MakeInstalledSites();
  StartServer();
  std::vector<SiteFile> files = ServerSite(7, "<p>a</p>");
  files.push_back({"\x1b[31mred.html", 8, "red"});
  MakeSite(ServerDir(), files);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_NE(log.find("/v1/%1B%5B31mred.html to data/crossad.new/\\x1B[31mred.html...\n"), std::string::npos)
      << log;
  EXPECT_EQ(ReadFile(ActiveDir() + "/\x1b[31mred.html"), "red");
}

// A server's names reach it as themselves, whatever they hold: each file
// of the index and the news file the configuration names is asked for by
// its own name (the server decodes the path it was asked for back to it),
// and nothing in a name is taken for a query, a fragment, an escape or a
// step out of the site ("%2e%2e" names a folder of the site, and the file
// outside it that the step up would reach is never asked for).
TEST_F(UpdateServiceTest, EveryNameIsAskedForAsItself) {
  const struct {
    const char* what;
    std::string name;
    bool news;  // named by "news.base" of the configuration (+ ".txt"), else by the index
  } names[] = {
      {"a fragment", "q#frag.html", false},
      {"a query", "q?x=1.html", false},
      {"a percent sign", "100%.html", false},
      {"an escape", "%41.html", false},
      {"an escaped step up", "%2e%2e/escape.html", false},
      {"non-ASCII", "caf\xC3\xA9.html", false},
      {"a blank and a fragment, from the configuration", "news #1.txt", true},
  };
  MakeInstalledSites();
  StartServer();
  std::vector<SiteFile> files = ServerSite(9, "<p>nine</p>");
  for (const auto& n : names) {
    if (!n.news) files.push_back({n.name, 9, "<p>" + std::string(n.what) + "</p>"});
  }
  MakeSite(ServerDir(), files);
  WriteFile(ServerDir() + "/config-com.test.app.txt", "news.base=news #1\n");
  WriteFile(ServerDir() + "/news #1.txt", "<p>a blank and a fragment, from the configuration</p>");
  WriteFile(serverRoot() + "/escape.html", "outside the site");
  // Not fatal: should it fail, which names were not asked for as themselves shows below.
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
  std::vector<std::string> asked;
  for (const auto& request : server_.Requests()) asked.push_back(Unescaped(request.path));
  for (const auto& n : names) {
    SCOPED_TRACE(n.what);
    EXPECT_THAT(asked, ::testing::Contains("/v1/" + n.name));
    EXPECT_EQ(ReadFile(ActiveDir() + "/" + n.name), "<p>" + std::string(n.what) + "</p>");
  }
  for (const std::string& path : asked) EXPECT_EQ(path.compare(0, 4, "/v1/"), 0) << path;
  EXPECT_THAT(asked, ::testing::Not(::testing::Contains("/escape.html")));
}

// An index that names a file and a folder of the same name ("x.html",
// "x.html/y.html") is refused as a whole, and says so: nothing is staged,
// no lock is left, nothing but the index is asked for.
TEST_F(UpdateServiceTest, AnIndexNamingAFileAsAFolderIsRefused) {
  MakeInstalledSites();
  StartServer();
  std::vector<SiteFile> files = ServerSite(9, "<p>nine</p>");
  files.push_back({"x.html", 9, "<p>x</p>"});
  files.push_back({"x.html/y.html", 9, "<p>y</p>"});
  std::string index;
  for (const SiteFile& file : files) {
    char line[256];
    std::snprintf(line, sizeof(line), "%s %u %X\n", file.name.c_str(), file.revision, Crc(file.contents));
    index += line;
  }
  WriteFile(ServerDir() + "/" + IndexName(), index);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kIdle);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("'x.html' is a file and a folder"), std::string::npos) << log;
  EXPECT_FALSE(Exists(StagingDir()));
  EXPECT_EQ(ServerGets(), std::vector<std::string>{"GET /v1/" + IndexName()});
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>a</p>");
}

// The site's folder keeps two names for itself: the lock of a staging site
// not yet complete, and the index. An index listing a file by either (with
// its right CRC) is refused whole, with a line, and nothing of it is staged;
// the lock's name deeper in the site names an ordinary file.
TEST_F(UpdateServiceTest, AnIndexListingANameTheUpdateKeepsIsRefused) {
  const struct {
    std::string name;
    bool refused;
  } cases[] = {
      {".lock", true},
      {IndexName(), true},
      {"c/.lock", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeInstalledSites();
    StartServer();
    std::vector<SiteFile> files = ServerSite(9, "<p>nine</p>");
    files.push_back({c.name, 9, "listed by the server"});
    MakeSite(ServerDir(), files);
    testing::internal::CaptureStderr();
    const int state = CheckAndApply();
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.refused) {
      EXPECT_EQ(state, crossad::CUpdateService::kIdle);
      EXPECT_NE(log.find("'" + c.name + "' is a name the update keeps for itself"), std::string::npos) << log;
      EXPECT_FALSE(Exists(StagingDir()));
      EXPECT_EQ(ServerGets(), std::vector<std::string>{"GET /v1/" + IndexName()});
      EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>a</p>");
    } else {
      EXPECT_EQ(state, crossad::CUpdateService::kReady) << log;
      EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>nine</p>");
      EXPECT_EQ(ReadFile(ActiveDir() + "/" + c.name), "listed by the server");
    }
    crossad::CUpdateService::Destroy();
    server_.Stop();
    std::filesystem::remove_all(ActiveDir());
    std::filesystem::remove_all(StagingDir());
    std::remove((serverRoot() + "/requests.log").c_str());
  }
}

// Every line of an index is a file of its site: an index is read no
// further than one line past the most files a site may have, however long
// it is (a name listed again and again counts each time), and refused past
// it with a line.
TEST_F(UpdateServiceTest, AnIndexIsReadNoFurtherThanTheMostFilesASiteMayHave) {
  setenv("KD_CROSSAD_MAX_FILES", "3", 1);
  const std::string line = "a.html 7 " + [] {
    char crc[16];
    std::snprintf(crc, sizeof(crc), "%X", Crc("<p>a</p>"));
    return std::string(crc);
  }() + "\n";
  const struct {
    const char* what;
    size_t lines;
    bool loads;
  } cases[] = {
      {"as many lines as files", 3, true},
      {"one line more", 4, false},
      {"a million lines", 1000000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string index;
    for (size_t i = 0; i < c.lines; ++i) index += line;
    WriteFile(ActiveDir() + "/" + IndexName(), index);
    crossad::Site site;
    site.base = "data/crossad/";
    testing::internal::CaptureStderr();
    const unsigned long long before = BytesRead();
    EXPECT_EQ(crossad::LoadIndex(site, crossad::CurrentSiteLimits()), c.loads);
    const unsigned long long bytes = BytesRead() - before;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(site.entries.size(), c.loads ? 1u : 0u);
    EXPECT_EQ(log.find("site data/crossad/ is larger or deeper than allowed") != std::string::npos, !c.loads)
        << log;
    // The lines up to the bound, and what one read of the file brings past them.
    EXPECT_LE(bytes, 4 * line.size() + 64 * 1024);
  }
}

// News the server could not send, with none at hand, goes live as no news
// file at all, never as an empty one; news at hand stays as it was.
TEST_F(UpdateServiceTest, AFailedNewsDownloadLeavesNoEmptyNewsLive) {
  const struct {
    const char* rule;
    const char* activeNews;  // null: none
  } cases[] = {{"status 404", nullptr}, {"drop", nullptr}, {"status 404", "old news"}, {"drop", "old news"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + (c.activeNews ? " with news at hand" : " with no news at hand"));
    MakeInstalledSites();
    std::remove((ActiveDir() + "/news.txt").c_str());
    if (c.activeNews != nullptr) WriteFile(ActiveDir() + "/news.txt", c.activeNews);
    StartServer();
    MakeSite(ServerDir(), ServerSite(9, "<p>nine</p>"));
    WriteFile(ServerDir() + "/config-com.test.app.txt", "news.base=news\n");
    WriteFile(ServerDir() + "/news.txt", "fresh news");
    server_.SetRule("/v1/news.txt", c.rule);
    EXPECT_EQ(CheckAndApply(), crossad::CUpdateService::kReady);
    EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>nine</p>");
    if (c.activeNews == nullptr) {
      EXPECT_FALSE(Exists(ActiveDir() + "/news.txt")) << "'" << ReadFile(ActiveDir() + "/news.txt") << "'";
    } else {
      EXPECT_EQ(ReadFile(ActiveDir() + "/news.txt"), c.activeNews);
    }
    crossad::CUpdateService::Destroy();
    server_.Stop();
    std::remove((serverRoot() + "/requests.log").c_str());
    std::remove((serverRoot() + "/rules.txt").c_str());
  }
}

// A game of its own on the same data folder: a child process that runs one
// update check, its log in a file.
struct OtherGame {
  pid_t pid = -1;
  std::string logPath;

  void Start(const std::string& log) {
    logPath = log;
    pid = fork();
    if (pid != 0) return;
    const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDERR_FILENO);
    crossad::CUpdateService* service = crossad::CUpdateService::Instance("data/crossad/");
    if (service != nullptr) service->Run();
    _exit(service != nullptr ? service->GetState() : 100);
  }
  // The state its check ended in.
  int Wait() {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
};

// Two games sharing one data folder update it in turn: while one stages the
// server's site the other keeps off it and says why it stopped; what the
// first staged goes live whole, its news too.
TEST_F(UpdateServiceTest, TwoGamesOnOneDataFolderTakeTurns) {
  MakeInstalledSites();
  WriteFile(ActiveDir() + "/news.txt", "old news");
  StartServer();
  MakeSite(ServerDir(), {{"a.html", 9, "<p>nine</p>"}, {"b.png", 9, "new image"}, {"c/d.css", 7, "p{}"}});
  WriteFile(ServerDir() + "/config-com.test.app.txt", "news.base=news\n");
  WriteFile(ServerDir() + "/news.txt", "the latest news");
  // The first game is still downloading when the second one starts.
  server_.SetRule("/v1/b.png", "slow 3000");
  OtherGame games[2];
  games[0].Start(serverRoot() + "/first.log");
  for (int i = 0; i < 60000; ++i) {
    const std::vector<std::string> asked = ServerGets();
    if (std::find(asked.begin(), asked.end(), "GET /v1/b.png") != asked.end()) break;
    usleep(1000);
  }
  games[1].Start(serverRoot() + "/second.log");
  int ready = 0;
  for (OtherGame& game : games) {
    const int state = game.Wait();
    const std::string log = ReadFile(game.logPath);
    SCOPED_TRACE(log);
    if (state == crossad::CUpdateService::kReady) {
      ++ready;
      continue;
    }
    EXPECT_EQ(state, crossad::CUpdateService::kIdle);
    EXPECT_TRUE(log.find("update stopped: ") != std::string::npos ||
                log.find("update refused: ") != std::string::npos)
        << "a stop that says nothing";
  }
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(Service()->Apply());
  EXPECT_EQ(ReadFile(ActiveDir() + "/a.html"), "<p>nine</p>");
  EXPECT_EQ(ReadFile(ActiveDir() + "/b.png"), "new image");
  EXPECT_EQ(ReadFile(ActiveDir() + "/news.txt"), "the latest news");
}

TEST(SiteNameTest, OnlyPlainRelativeNamesPass) {
  for (const char* name : {"a", "a/b.html", "img/x@2x.png", "..a", "a..b/c"})
    EXPECT_TRUE(crossad::IsPlainRelativeName(name)) << name;
  for (const char* name : {"", "..", "../x", "/abs", "a/", "a//b", "a\\b", "./a", "a/./b", "a/.."})
    EXPECT_FALSE(crossad::IsPlainRelativeName(name)) << name;
}

}  // namespace
