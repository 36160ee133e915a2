/*
 * Checks file reading from a mounted application folder up to the XML layers built on it. Each
 * test gets a fresh temporary folder, mounts its app subfolder, writes files there and opens them
 * by relative names such as res/data.bin. They are read through a plain stream, the XML loader and
 * the XML parser. Mounts outlive a fixture, so SetUp and TearDown both clear them.
 */
#include "engine/vfs/file_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/vfs/loader_xml.h"
#include "framework/xml_parser.h"
#include "platform/kd_file.h"

namespace {

// A temporary application folder mounted through the platform's "file" driver.
class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mountRemoveAll();
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/al_engine_XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ / "app");
    std::filesystem::create_directories(root_ / "documents");
    setenv("KD_APP_PATH", (root_ / "app").c_str(), 1);
    setenv("KD_DATA_PATH", (root_ / "documents").c_str(), 1);
    ASSERT_NE(mountAdd(fileMountInit, (root_ / "app").c_str()), nullptr);
  }
  void TearDown() override {
    mountRemoveAll();
    std::filesystem::remove_all(root_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = root_ / "app" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::filesystem::path root_;
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // The period of 23 does not divide 4096: offsets 0 and 4096 hold 'A' and 'C', so data taken from
  // the wrong 4096-byte block would show.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + i % 23);
  return s;
}

TEST_F(FileStreamTest, ReadsSeeksAndMeasuresThroughTheMounts) {
  Write("res/data.bin", Pattern(5000));
  VFS::IStreamPtr stream = VFS::OpenFile("res/data.bin");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetRefCount(), 1);
  EXPECT_EQ(stream->Length(), 5000);
  EXPECT_EQ(stream->Tell(), 0);
  std::vector<char> bytes(10000);
  EXPECT_EQ(stream->Read(bytes.data(), bytes.size()), 5000u);
  EXPECT_EQ(std::string(bytes.data(), 5000), Pattern(5000));
  EXPECT_EQ(stream->Read(bytes.data(), 1), 0u);
  // Three bytes from 4095 cross offset 4096. The stream had reached its end, so this also shows
  // that seeking back makes it readable again.
  ASSERT_EQ(stream->Seek(4095, 0), 0);
  ASSERT_EQ(stream->Read(bytes.data(), 3), 3u);
  EXPECT_EQ(std::string(bytes.data(), 3), Pattern(5000).substr(4095, 3));
  // Origin 2 counts from the end: 5000 - 2 = 4998, so a request for five bytes yields two.
  ASSERT_EQ(stream->Seek(-2, 2), 0);
  ASSERT_EQ(stream->Read(bytes.data(), 5), 2u);
  EXPECT_EQ(std::string(bytes.data(), 2), Pattern(5000).substr(4998));
}

TEST_F(FileStreamTest, MissingOrEmptyNamesGiveNoStream) {
  EXPECT_FALSE(VFS::OpenFile(""));
  EXPECT_FALSE(VFS::OpenFile("res/none.xml"));
}

TEST_F(FileStreamTest, LoaderAndParserReadFiles) {
  Write("res/scene.xml", "<Scene name=\"intro\"><Layer/></Scene>");
  VFS::IStreamPtr stream = VFS::OpenFile("res/scene.xml");
  ASSERT_TRUE(stream);
  VFS::LoaderXml xml(stream.get(), "res/scene.xml");
  EXPECT_EQ(xml.GetDirectory(), "res/");
  ASSERT_TRUE(xml.EnterNode("Scene"));
  std::string name;
  EXPECT_TRUE(xml.SerializeString("name", name, ""));
  EXPECT_EQ(name, "intro");

  XMLParser parser;
  ASSERT_TRUE(parser.OpenFile("res/scene.xml"));
  EXPECT_EQ(parser.GetFileName(), "res/scene.xml");
  EXPECT_EQ(parser.GetLineNumber(), 1);
  XMLElement element;
  ASSERT_TRUE(parser.NextElement(element));
  EXPECT_EQ(element.value, "Scene");
  EXPECT_EQ(element.attributes["name"], "intro");

  // The parser is reused on purpose: a failed open drops the earlier file, so the line number
  // falls from 1 to 0.
  EXPECT_FALSE(parser.OpenFile("res/missing.xml"));
  EXPECT_TRUE(parser.HasFailed());
  EXPECT_EQ(parser.GetErrorText(), "Unable to open file res/missing.xml");
  EXPECT_EQ(parser.GetLineNumber(), 0);
  EXPECT_FALSE(parser.NextElement(element));
}

}  // namespace
