// Loaded ahead of a program (LD_PRELOAD) by bench/startup_idle.py: writes the
// monotonic clock, in nanoseconds, to the file descriptor named by
// AL_PRESENT_CLOCK_FD as lines "loaded T" (every library mapped and
// relocated, before any program code runs), "context T" (a GL context made)
// and "present T D" (each SDL_GL_SwapWindow done, D the draw calls made
// since the one before, so that a frame's work can be told from the
// bare program's). The game's own clock
// advances by the time between frames, at most a tenth of a second a frame:
// from the presents the script knows how much of the wait for the main menu
// was the content's timed holds.
#include <GLES/gl.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Window;
typedef void* SDL_GLContext;

namespace {

long gDraws = 0;

int Descriptor() {
  static const int fd = [] {
    const char* value = std::getenv("AL_PRESENT_CLOCK_FD");
    return value ? std::atoi(value) : -1;
  }();
  return fd;
}

void Mark(const char* what, long draws = -1) {
  if (Descriptor() < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[80];
  const long long at = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  const int length = draws < 0 ? std::snprintf(line, sizeof line, "%s %lld\n", what, at)
                               : std::snprintf(line, sizeof line, "%s %lld %ld\n", what, at, draws);
  if (write(Descriptor(), line, static_cast<size_t>(length)) < 0) {
    // The script has stopped listening: nothing to tell.
  }
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

[[gnu::constructor]] void Loaded() {
  Mark("loaded");
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
  static const auto next = Next<SDL_GLContext (*)(SDL_Window*)>("SDL_GL_CreateContext");
  SDL_GLContext context = next(window);
  Mark("context");
  return context;
}

__attribute__((visibility("default"))) void SDL_GL_SwapWindow(SDL_Window* window) {
  static const auto next = Next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
  next(window);
  Mark("present", gDraws);
  gDraws = 0;
}

// Both programs draw every frame through this one call.
__attribute__((visibility("default"))) void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  static const auto next = Next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
  ++gDraws;
  next(mode, first, count);
}

}  // extern "C"
