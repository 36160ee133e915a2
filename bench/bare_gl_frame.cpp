// The bare program beside the game's start-up and idle figures: SDL2 and GL ES
// 1.1 alone, presenting a frame the menu-frame benchmark recorded
// (--frame_file) on a window of its own.
//   bare_gl_frame FRAME_FILE             presents the frame once and ends
//   bare_gl_frame FRAME_FILE SECONDS HZ  presents it HZ times a second for SECONDS,
//                                        sleeping to each frame's slot as the game
//                                        does where the display does not pace it
// and prints "frames N seconds S cpu C" (C: the process's processor time over
// those frames, every thread).
#include <SDL.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "bench/gl_frame_replay.h"

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

double ProcessSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepUntil(int64_t nanoseconds) {
  const timespec until{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: bare_gl_frame FRAME_FILE [SECONDS HZ]\n");
    return 2;
  }
  glreplay::Frame frame;
  if (!glreplay::LoadFrame(argv[1], &frame)) {
    std::fprintf(stderr, "bare_gl_frame: %s is no recorded frame\n", argv[1]);
    return 1;
  }
  const double seconds = argc == 4 ? std::atof(argv[2]) : 0.0;
  const double hz = argc == 4 ? std::atof(argv[3]) : 60.0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || hz <= 0.0) {
    std::fprintf(stderr, "bare_gl_frame: %s\n", SDL_GetError());
    return 1;
  }
  int status = 0;
  {
    glreplay::BareProgram bare(frame.width, frame.height, true);
    if (!bare.ok()) {
      std::fprintf(stderr, "bare_gl_frame: no GL ES 1.1 context: %s\n", SDL_GetError());
      status = 1;
    } else {
      SDL_GL_SetSwapInterval(0);
      bare.Prepare(frame);
      // Uploaded, the pixels go, as a program that loaded its pictures lets
      // them go. The allocator then serves large blocks from its heap rather
      // than mapping fresh pages for them: the driver's per-frame buffers cost
      // three times as much while every one is faulted in anew.
      frame.textures.clear();
      const int64_t period = static_cast<int64_t>(1e9 / hz);
      const int64_t start = Now();
      const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
      const double cpuBefore = ProcessSeconds();
      int64_t frames = 0;
      do {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        bare.DrawFrame(frame);
        ++frames;
        if (Now() < end) SleepUntil(start + frames * period);
      } while (Now() < end);
      std::printf("frames %lld seconds %.3f cpu %.4f\n", static_cast<long long>(frames),
                  static_cast<double>(Now() - start) * 1e-9, ProcessSeconds() - cpuBefore);
    }
  }
  SDL_Quit();
  return status;
}
