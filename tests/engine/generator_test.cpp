/*
 * Checks the order and the lifetime rules of event delivery. Named recorders subscribe to a
 * generator, and each delivery appends name and event id to a shared log, so one comparison states
 * who was served, in which order and by which send. Actions hooked into recorders send again,
 * subscribe or destroy subscribers in the middle of a dispatch. Subscriber and generator may go in
 * either order, but a generator must not be destroyed while it is dispatching.
 */
#include "engine/generator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Event {
  int id = 0;
};

using Log = std::vector<std::string>;

class Recorder : public Orix::Subscriber<Event> {
 public:
  Recorder(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  void OnEvent(Event& event) override {
    log_->push_back(name_ + std::to_string(event.id));
    // Logging comes before the action, so the entries of a nested send follow this one. Nothing
    // may come after the call, since an action may destroy its own Recorder.
    if (action) action(event);
  }
  std::function<void(Event&)> action;

 private:
  std::string name_;
  Log* log_;
};

class GeneratorTest : public ::testing::Test {
 protected:
  Recorder* Add(const std::string& name, int priority = 0) {
    recorders_.push_back(std::make_unique<Recorder>(name, &log_));
    generator_.Subscribe(recorders_.back().get(), priority);
    return recorders_.back().get();
  }

  Orix::Generator<Event> generator_;
  Log log_;
  // Declared last and so destroyed first, while the generator and the log still exist.
  std::vector<std::unique_ptr<Recorder>> recorders_;
};

TEST_F(GeneratorTest, OrderFollowsPriorityThenSubscription) {
  struct Case {
    std::vector<std::pair<std::string, int>> subscriptions;
    Log expected;
  };
  // The three zeros keep their subscription order, but in the last case D, subscribed after C at
  // the same priority 2, is served before it.
  const Case cases[] = {
      {{{"A", 0}, {"B", 0}, {"C", 0}}, {"A1", "B1", "C1"}},
      {{{"L", 1}, {"H", 5}}, {"H1", "L1"}},
      {{{"H", 5}, {"L", 1}}, {"H1", "L1"}},
      {{{"N", -3}, {"Z", 0}, {"P", 2}, {"M", 1}, {"Q", -1}}, {"P1", "M1", "Z1", "Q1", "N1"}},
      // Equal priorities placed by the backward walk go after their equals.
      {{{"A", 3}, {"B", 1}, {"C", 2}, {"D", 2}}, {"A1", "D1", "C1", "B1"}},
  };
  for (const Case& c : cases) {
    Orix::Generator<Event> generator;
    Log log;
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (const auto& [name, priority] : c.subscriptions) {
      recorders.push_back(std::make_unique<Recorder>(name, &log));
      generator.Subscribe(recorders.back().get(), priority);
    }
    generator.Send({1});
    EXPECT_EQ(log, c.expected);
  }
}

TEST_F(GeneratorTest, HandlersMayChangeTheEventTheSenderReadsBack) {
  Recorder* a = Add("A");
  a->action = [](Event& e) { e.id = 42; };
  EXPECT_EQ(generator_.Send({1}).id, 42);
}

TEST_F(GeneratorTest, NestedSendReachesEverySubscriberOnceThenTheOuterResumes) {
  Add("A");
  Recorder* b = Add("B");
  Add("C");
  b->action = [this](Event& e) {
    // The id check ends the recursion: event 2 reaches B as well but sends nothing more.
    if (e.id == 1) generator_.Send({2});
  };
  generator_.Send({1});
  EXPECT_EQ(log_, (Log{"A1", "B1", "A2", "B2", "C2", "C1"}));
  log_.clear();
  generator_.Send({3});
  EXPECT_EQ(log_, (Log{"A3", "B3", "C3"}));
}

TEST_F(GeneratorTest, DoublyNestedSendStillDeliversOnce) {
  Add("A");
  Recorder* b = Add("B");
  Recorder* c = Add("C");
  Add("D");
  b->action = [this](Event& e) {
    if (e.id == 1) generator_.Send({2});
  };
  c->action = [this](Event& e) {
    // When event 3 starts, C has had event 2 but not event 1, while D still awaits both. D
    // therefore belongs to the inner dispatch's remainder and gets event 3 before C.
    if (e.id == 2) generator_.Send({3});
  };
  generator_.Send({1});
  // The innermost dispatch serves the ring, then each outer dispatch's
  // undelivered links, innermost outer first.
  EXPECT_EQ(log_, (Log{"A1", "B1", "A2", "B2", "C2", "A3", "B3", "D3", "C3", "D2", "C1", "D1"}));
}

TEST_F(GeneratorTest, SubscriptionsDuringDispatchJoinAfterTheOutermost) {
  Recorder* a = Add("A");
  Recorder* b = Add("B");
  Add("C");
  Recorder late1("D", &log_);
  Recorder late2("E", &log_);
  a->action = [&](Event& e) {
    // D is subscribed before event 2 is sent, yet neither that nested send nor the rest of the
    // outer one reaches it.
    if (e.id == 1) generator_.Subscribe(&late1);
  };
  b->action = [&](Event& e) {
    if (e.id == 1) generator_.Send({2});
    if (e.id == 2) generator_.Subscribe(&late2);
  };
  generator_.Send({1});
  EXPECT_EQ(log_, (Log{"A1", "B1", "A2", "B2", "C2", "C1"}));
  log_.clear();
  generator_.Send({3});
  EXPECT_EQ(log_, (Log{"A3", "B3", "C3", "D3", "E3"}));
}

TEST_F(GeneratorTest, DestroyedSubscribersReceiveNothingFurther) {
  Add("A");
  Recorder* b = Add("B");
  Add("C");
  b->action = [this](Event& e) {
    if (e.id == 1) recorders_[2].reset();  // C, not served yet
  };
  generator_.Send({1});
  EXPECT_EQ(log_, (Log{"A1", "B1"}));
  log_.clear();
  // A handler that destroys its own subscriber.
  recorders_[0]->action = [this](Event&) { recorders_[0].reset(); };
  generator_.Send({2});
  EXPECT_EQ(log_, (Log{"A2", "B2"}));
  log_.clear();
  generator_.Send({3});
  EXPECT_EQ(log_, (Log{"B3"}));
}

TEST_F(GeneratorTest, SubscribedDuringDispatchThenDestroyedBeforeItJoins) {
  Recorder* a = Add("A");
  auto late = std::make_unique<Recorder>("D", &log_);
  a->action = [&](Event& e) {
    // Event 2 runs this action again, when late is already null and must not be subscribed.
    if (e.id != 1) return;
    generator_.Subscribe(late.get());
    late.reset();
  };
  generator_.Send({1});
  generator_.Send({2});
  EXPECT_EQ(log_, (Log{"A1", "A2"}));
}

struct Other {
  int value = 0;
};

class Both : public Orix::Subscriber<Event>, public Orix::Subscriber<Other> {
 public:
  void OnEvent(Event& e) override { events += e.id; }
  void OnEvent(Other& o) override { others += o.value; }
  int events = 0;
  int others = 0;
};

TEST(GeneratorLifetimeTest, SubscriberLeavesAllGeneratorsAndGeneratorFreesLinks) {
  Orix::Generator<Event> events;
  // Held by pointer so that it can be destroyed while its subscriber is still alive, the reverse
  // of what happens with events.
  auto others = std::make_unique<Orix::Generator<Other>>();
  {
    Both both;
    events.Subscribe(&both);
    others->Subscribe(&both);
    events.Send({2});
    others->Send({5});
    EXPECT_EQ(both.events, 2);
    EXPECT_EQ(both.others, 5);
    others.reset();  // the generator goes first: the subscriber's link goes with it
  }
  EXPECT_FALSE(events.HasSubscribers());
  events.Send({1});
}

#ifndef NDEBUG
// Without the assertion the body would run on into freed memory.
TEST(GeneratorDeathTest, DestroyingAGeneratorWhileItDispatchesIsCaughtInDebugBuilds) {
  // The threadsafe style runs the test binary again for the dying body, so the delete happens in
  // that child process alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto body = [] {
    Log log;
    auto* generator = new Orix::Generator<Event>;
    Recorder recorder("A", &log);
    recorder.action = [generator](Event&) { delete generator; };
    generator->Subscribe(&recorder);
    generator->Send({1});
  };
  EXPECT_DEATH(body(), "dispatches");
}
#endif

}  // namespace
