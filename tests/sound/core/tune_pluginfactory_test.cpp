/*
 * Drives the plugin factory directly, with a fresh factory created before each test and released
 * after it, so handles and codec counts start over each time. Registering a description gives it a
 * handle, and lookup and unloading then go by that handle. Codecs can also be listed by index, in
 * priority order. Output and DSP objects are built straight from a description, with no
 * registration first, and the test that made an object releases it.
 */
#include "sound/core/tune_pluginfactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/core/tune_output.h"
#include "sound/dsp/tune_dspi.h"

namespace {

using TUNE::PluginFactory;

class PluginFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PluginFactory::create(&mFactory), TUNE_OK); }
  void TearDown() override { mFactory->release(); }

  static TUNE::TUNE_CODEC_DESCRIPTION_EX codec(const char* name) {
    TUNE::TUNE_CODEC_DESCRIPTION_EX description{};
    description.name = name;
    return description;
  }
  // Goes from index to handle to entry, the two lookups a caller needs to list codecs, so a wrong
  // order in either step shows in the names. It uses EXPECT because gtest's ASSERT macros cannot
  // be used in a function that returns a value.
  std::vector<std::string> codecOrder() {
    std::vector<std::string> names;
    int count = 0;
    EXPECT_EQ(mFactory->getNumCodecs(&count), TUNE_OK);
    for (int i = 0; i < count; ++i) {
      uint32_t handle = 0;
      PluginFactory::CodecEntry* entry = nullptr;
      EXPECT_EQ(mFactory->getCodecHandle(i, &handle), TUNE_OK);
      EXPECT_EQ(mFactory->getCodec(handle, &entry), TUNE_OK);
      names.push_back(entry->mDescription.name);
    }
    return names;
  }

  PluginFactory* mFactory = nullptr;
};

TEST_F(PluginFactoryTest, CodecsAreKeptInPriorityOrderWithTiesInRegistrationOrder) {
  // The rows are registered out of order, with another codec between the two of priority 300.
  // 0xFFFFFFFE would be -2 as a signed number and sort first, so finding "top" last shows that
  // priorities compare as unsigned.
  const struct {
    const char* name;
    uint32_t priority;
  } table[] = {{"first 300", 300}, {"only 100", 100}, {"second 300", 300}, {"top", 0xFFFFFFFEu}, {"50", 50}};
  for (const auto& row : table) {
    auto description = codec(row.name);
    ASSERT_EQ(mFactory->registerCodec(&description, nullptr, row.priority), TUNE_OK);
  }
  EXPECT_EQ(codecOrder(), (std::vector<std::string>{"50", "only 100", "first 300", "second 300", "top"}));
}

TEST_F(PluginFactoryTest, HandlesAreSharedAcrossKinds) {
  TUNE_OUTPUT_DESCRIPTION_EX output{};
  auto codecDescription = codec("c");
  TUNE::TUNE_DSP_DESCRIPTION_EX dsp{};
  uint32_t handles[3] = {};
  ASSERT_EQ(mFactory->registerOutput(&output, &handles[0]), TUNE_OK);
  ASSERT_EQ(mFactory->registerCodec(&codecDescription, &handles[1], 10), TUNE_OK);
  ASSERT_EQ(mFactory->registerDSP(&dsp, &handles[2]), TUNE_OK);
  // One counter serves outputs, codecs and DSPs, starting at 1. With a counter per kind, all three
  // would be 1.
  EXPECT_EQ(handles[0], 1u);
  EXPECT_EQ(handles[1], 2u);
  EXPECT_EQ(handles[2], 3u);

  TUNE_OUTPUT_DESCRIPTION_EX* found = nullptr;
  EXPECT_EQ(mFactory->getOutput(1, &found), TUNE_OK);
  EXPECT_EQ(found->mHandle, 1u);
  // Handle 2 exists but belongs to the codec, so a lookup must match the kind as well as the
  // number.
  EXPECT_EQ(mFactory->getOutput(2, &found), TUNE_ERR_PLUGIN_MISSING);
  EXPECT_EQ(mFactory->unloadPlugin(2), TUNE_OK);
  EXPECT_EQ(mFactory->unloadPlugin(2), TUNE_ERR_PLUGIN_MISSING);
  EXPECT_EQ(mFactory->unloadPlugin(99), TUNE_ERR_PLUGIN_MISSING);
  // Starts at -1 so that a call which left the count unwritten could not pass for zero codecs.
  int count = -1;
  EXPECT_EQ(mFactory->getNumCodecs(&count), TUNE_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(PluginFactoryTest, RefusesBadArguments) {
  auto description = codec("c");
  ASSERT_EQ(mFactory->registerCodec(&description, nullptr, 1), TUNE_OK);
  uint32_t handle = 0;
  EXPECT_EQ(mFactory->getCodecHandle(1, &handle), TUNE_ERR_INVALID_PARAM);  // index == count
  EXPECT_EQ(mFactory->getCodecHandle(-1, &handle), TUNE_ERR_INVALID_PARAM);
  // Index 0 is valid here, since one codec is registered, so only the null pointer can cause the
  // refusal.
  EXPECT_EQ(mFactory->getCodecHandle(0, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mFactory->getNumOutputs(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mFactory->registerOutput(nullptr, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mFactory->registerCodec(nullptr, nullptr, 1), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mFactory->registerDSP(nullptr, nullptr), TUNE_ERR_INVALID_PARAM);

  // The longest path accepted has 255 characters, 256 bytes with its terminator; one character
  // more is refused.
  EXPECT_EQ(mFactory->setPluginPath(std::string(255, 'a').c_str()), TUNE_OK);
  EXPECT_EQ(mFactory->setPluginPath(std::string(256, 'a').c_str()), TUNE_ERR_INVALID_PARAM);
}

TEST_F(PluginFactoryTest, MakesOutputObjectsOfTheDescribedKind) {
  TUNE_OUTPUT_DESCRIPTION_EX polled{};
  polled.polling = 1;
  TUNE_OUTPUT_DESCRIPTION_EX plain{};
  for (auto* description : {&polled, &plain}) {
    TUNE::Output* output = nullptr;
    ASSERT_EQ(mFactory->createOutput(description, &output), TUNE_OK);
    // Compares both ways: a polled description must give an OutputPolled, and a plain one must
    // not.
    EXPECT_EQ(dynamic_cast<TUNE::OutputPolled*>(output) != nullptr, description->polling != 0);
    EXPECT_EQ(output->mState.readfrommixer, &TUNE::Output::mixCallback);
    // The state is a member of the output, and fromState must lead from its address back to the
    // same object.
    EXPECT_EQ(TUNE::Output::fromState(&output->mState), output);
    EXPECT_EQ(output->release(), TUNE_OK);
  }
}

TEST_F(PluginFactoryTest, DSPUnitsAreMadeByCategory) {
  const struct {
    int category;
    int result;
  } table[] = {
      {0, TUNE_OK}, {1, TUNE_OK}, {5, TUNE_OK}, {9, TUNE_ERR_INVALID_PARAM}, {-1, TUNE_ERR_INVALID_PARAM}};
  for (const auto& row : table) {
    TUNE::TUNE_DSP_DESCRIPTION_EX description{};
    std::strcpy(description.name, "unit");
    description.channels = 2;
    description.mCategory = row.category;
    TUNE::DSPI* unit = nullptr;
    EXPECT_EQ(mFactory->createDSP(&description, &unit), row.result) << row.category;
    // Refused categories leave the pointer null, so only units that were really made are inspected
    // and released.
    if (unit) {
      EXPECT_EQ(unit->category(), row.category);
      EXPECT_GE(unit->mDescription.mSize, static_cast<int>(sizeof(TUNE::DSPI)));
      unit->releaseInternal(true, false);
    }
  }
  // A create callback's error frees the unit again.
  TUNE::TUNE_DSP_DESCRIPTION_EX failing{};
  // The cast makes the lambda return int, as the callback's type needs. Category stays 0, which
  // the table above shows is accepted, so the error can come only from the callback.
  failing.create = [](TUNE::TUNE_DSP_STATE*) { return static_cast<int>(TUNE_ERR_PLUGIN); };
  TUNE::DSPI* unit = nullptr;
  EXPECT_EQ(mFactory->createDSP(&failing, &unit), TUNE_ERR_PLUGIN);
  EXPECT_EQ(unit, nullptr);
}

}  // namespace
