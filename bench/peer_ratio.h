// The figure of a benchmark that runs beside a peer library: ours and the peer
// do the same work the same number of times, alternately, in one process, and
// the ratio of ours to the peer ("ratio" below 1 means ours is faster) is the
// median over those rounds, with its quartiles as the spread. Times are the
// thread's processor time, so other work on a busy machine is not counted;
// pin the program to one core (taskset -c N) for steady figures.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace benchpeer {

inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Work>
double secondsOf(Work&& work) {
  const double start = threadSeconds();
  work();
  return threadSeconds() - start;
}

// The value at a fraction of the way through sorted values (nearest rank).
inline double quantile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto last = static_cast<double>(values.size() - 1);
  return values[static_cast<size_t>(fraction * last + 0.5)];
}

// The times of ours and the peer, one pair per round.
class PairedTimes {
 public:
  void add(double ours, double peer) {
    ours_.push_back(ours);
    peer_.push_back(peer);
    if (peer > 0.0) ratios_.push_back(ours / peer);
  }

  double oursMedian() const { return quantile(ours_, 0.5); }
  double peerMedian() const { return quantile(peer_, 0.5); }

  // Counters: ours_ms and peer_ms (the medians), then as reportRatio.
  void report(benchmark::State& state) const {
    state.counters["ours_ms"] = oursMedian() * 1e3;
    state.counters["peer_ms"] = peerMedian() * 1e3;
    reportRatio(state);
  }

  // Counters: ratio (the median of the rounds' ratios), ratio_q1 and ratio_q3
  // (its quartiles) and rounds.
  void reportRatio(benchmark::State& state) const {
    state.counters["ratio"] = quantile(ratios_, 0.5);
    state.counters["ratio_q1"] = quantile(ratios_, 0.25);
    state.counters["ratio_q3"] = quantile(ratios_, 0.75);
    state.counters["rounds"] = static_cast<double>(ratios_.size());
  }

 private:
  std::vector<double> ours_, peer_, ratios_;
};

// Each benchmark iteration is one round: ours and the peer once each, which
// goes first alternating from round to round. One untimed round first warms
// both up (tables built on first use, caches, page faults).
template <typename Ours, typename Peer>
void runBesidePeer(benchmark::State& state, Ours&& ours, Peer&& peer) {
  ours();
  peer();
  PairedTimes times;
  bool oursFirst = true;
  for (auto _ : state) {
    double oursSeconds = 0.0, peerSeconds = 0.0;
    if (oursFirst) {
      oursSeconds = secondsOf(ours);
      peerSeconds = secondsOf(peer);
    } else {
      peerSeconds = secondsOf(peer);
      oursSeconds = secondsOf(ours);
    }
    oursFirst = !oursFirst;
    times.add(oursSeconds, peerSeconds);
  }
  times.report(state);
}

}  // namespace benchpeer
