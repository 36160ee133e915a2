// A scratch application folder, data folder and loopback server for the
// cross-promotion tests, with the platform's "file" and "http" mounts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/crossad/loopback_server.h"

namespace crossad_test {

class CrossadTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host paths of the scratch folders.
  const std::string& appDir() const { return appDir_; }
  std::string dataDir() const;  // what "data/" maps to
  const std::string& serverRoot() const { return serverRoot_; }

  // Starts the loopback server and points the library at it.
  void StartServer();
  // Points the library at no server at all.
  void ForgetServer();

  static void WriteFile(const std::string& hostPath, const std::string& contents);
  static std::string ReadFile(const std::string& hostPath);
  static bool Exists(const std::string& hostPath);
  // The bytes this process has read from files, pipes and devices so far:
  // what a reader took of a file is the difference across its call.
  static unsigned long long BytesRead();

  LoopbackServer server_;

 private:
  std::string scratch_;
  std::string appDir_;
  std::string serverRoot_;
};

}  // namespace crossad_test
