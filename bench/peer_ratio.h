// The figure of a benchmark that runs beside a peer library: the peer's best
// time for the same work, measured in the same process, and the ratio of ours
// to it as a counter ("ratio" below 1 means ours is faster). Times are the
// thread's processor time, so a busy machine inflates neither side.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>

namespace benchpeer {

inline double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Best of a few runs of work, in seconds.
template <typename Work>
double bestSeconds(Work&& work, int runs = 5) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    const double start = threadSeconds();
    work();
    best = std::min(best, threadSeconds() - start);
  }
  return best;
}

// Times ours over the benchmark's iterations, then the peer, and reports both
// per iteration and their ratio.
template <typename Ours, typename Peer>
void runBesidePeer(benchmark::State& state, Ours&& ours, Peer&& peer) {
  double best = 1e30;
  for (auto _ : state) {
    const double start = threadSeconds();
    ours();
    best = std::min(best, threadSeconds() - start);
  }
  const double peerSeconds = bestSeconds(peer);
  state.counters["ours_ms"] = best * 1e3;
  state.counters["peer_ms"] = peerSeconds * 1e3;
  state.counters["ratio"] = best / peerSeconds;
}

}  // namespace benchpeer
