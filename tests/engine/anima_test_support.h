// Shared helpers of the anima and scene-graph tests: an XML archive over a
// text, a recorder of anima events, and a clock that starts each test at a
// known value.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sgx/anima.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/stream.h"

namespace animatest {

class XmlText {
 public:
  explicit XmlText(const std::string& text)
      : stream_(new VFS::MemoryStream(text)), loader_(stream_.get(), "res/test.xml") {}
  VFS::LoaderXml& archive() { return loader_; }

 private:
  VFS::IStreamPtr stream_;
  VFS::LoaderXml loader_;
};

class EventLog : public Orix::Subscriber<Orix::AnimaEvent> {
 public:
  void OnEvent(Orix::AnimaEvent& event) override { kinds.push_back(event.kind); }
  std::vector<int> kinds;
};

// Each test starts the anima clock at 1000 ms and moves it forward with Tick.
class AnimaClockTest : public ::testing::Test {
 protected:
  void SetUp() override { Orix::AbstractAnima::SetClock(1000); }
  static void Tick(uint32_t milliseconds = 16) {
    Orix::AbstractAnima::SetClock(Orix::AbstractAnima::GetClock() + milliseconds);
  }
};

}  // namespace animatest
