#!/usr/bin/env python3
"""Start-up and idle of the release program, each beside a bare SDL2 + GL ES 1.1
program (bare_gl_frame) presenting the frame of the main menu that the
menu-frame benchmark records; on SDL's off-screen driver, with a saved player.

Start-up: the seconds from launch until the main menu is active, less the
content's timed holds: the three seconds the first picture stays up, then the
game's own clock, which advances by the time between two frames but never by
more than a tenth of a second a frame (present_clock reports every frame). The
rest is the program's own: before its first frame (loading its libraries,
starting the platform and the GL driver, drawing the frame) and in frames
longer than a tenth of a second. Beside it, the bare program's seconds from
launch until its libraries are loaded and until its first frame is presented.

Idle: the processor time (every thread) the program takes a second on its active
main menu, its frames a second, its draw calls a frame and its peak resident
size (start-up included), beside the bare program presenting the menu's frame
as often. The menu's particles come and go,
so its frames draw more or fewer quads than the one frame the bare program
repeats.

Usage: bench/startup_idle.py [--build build/release] [--runs 5] [--idle 10]
       [--cores N,M]
after `./dev bench` (or a build of amberlantern, content, menu_frame_bench,
bare_gl_frame and present_clock in the release tree). Prints the median of the
runs with the lowest and highest.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

FIRST_PICTURE_SECONDS = 3.0  # game/app/game_main.cpp keeps the first picture up this long
FRAME_STEP_LIMIT = 0.1  # the most one frame advances the game's clock (framework/app_base.cpp)
SETTLE_SECONDS = 2.0
TICKS = os.sysconf("SC_CLK_TCK")


class Run:
    """One program started with the present clock loaded ahead of it."""

    def __init__(self, command, env, cores):
        self.marks = []
        self.draws = []  # (seconds, draw calls) of each present
        self.lines = []
        read, write = os.pipe()
        env = dict(env, AL_PRESENT_CLOCK_FD=str(write))
        self.start = time.monotonic_ns()
        self.process = subprocess.Popen(
            command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            pass_fds=(write,), preexec_fn=lambda: os.sched_setaffinity(0, cores))
        os.close(write)
        self.listener = threading.Thread(target=self._listen, args=(read,), daemon=True)
        self.listener.start()

    def _listen(self, read):
        with os.fdopen(read) as clock:
            for line in clock:
                what, at, *draws = line.split()
                self.marks.append((what, (int(at) - self.start) / 1e9))
                if draws:
                    self.draws.append(((int(at) - self.start) / 1e9, int(draws[0])))

    def wait_for_line(self, text, timeout):
        """Seconds from launch until the program printed a line with the text."""
        deadline = time.monotonic() + timeout
        for line in self.process.stdout:
            self.lines.append(line.rstrip())
            if text in line:
                return (time.monotonic_ns() - self.start) / 1e9
            if time.monotonic() > deadline:
                break
        raise RuntimeError("no '%s' from %s:\n%s" % (text, self.process.args[0], "\n".join(self.lines[-20:])))

    def presents(self, until=None):
        return [at for what, at in self.marks if what == "present" and (until is None or at <= until)]

    def mark(self, what):
        return next((at for name, at in self.marks if name == what), None)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime of every thread

    def finish(self):
        self.process.communicate(timeout=120)
        self.listener.join(timeout=5)

    def stop(self):
        self.process.terminate()
        try:
            out, _ = self.process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, _ = self.process.communicate()
        self.listener.join(timeout=5)
        return out


def game_environment(build, data):
    os.makedirs(os.path.join(data, "AmberLantern2"), exist_ok=True)
    shutil.copy(os.path.join(build, "fixtures", "profiles", "golden_v5.dat"),
                os.path.join(data, "AmberLantern2", "profiles.dat"))
    return dict(os.environ, AL_GAME_TRACE="1", KD_APP_PATH=os.path.join(build, "content"), KD_DATA_PATH=data,
                SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")


def record_frame(build, path):
    subprocess.run([os.path.join(build, "bench", "menu_frame_bench"), "--benchmark_filter=^$",
                    "--frame_file=" + path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(path):
        sys.exit("menu_frame_bench recorded no frame")


def summary(values, unit=""):
    values = sorted(values)
    return "%.3f%s (%.3f..%.3f)" % (statistics.median(values), unit, values[0], values[-1])


def start_up(build, frame, cores, env, bare_env, game):
    """One launch of the game to its active menu, then one of the bare program to its first frame."""
    run = Run([game], env, cores)
    active = run.wait_for_line("menu: active", 180)
    run.stop()
    presents = run.presents(active)
    steps = [b - a for a, b in zip(presents, presents[1:])]
    holds = FIRST_PICTURE_SECONDS + sum(min(step, FRAME_STEP_LIMIT) for step in steps)
    bare = Run([os.path.join(build, "bench", "bare_gl_frame"), frame], bare_env, cores)
    bare.finish()
    bare_presents = bare.presents()
    return {
        "menu active": active,
        "timed holds": holds,
        "beyond the holds": active - holds,
        "libraries loaded": run.mark("loaded"),
        "GL context made": run.mark("context"),
        "first frame - 3 s": presents[0] - FIRST_PICTURE_SECONDS,
        "frames over 0.1 s": sum(max(0.0, step - FRAME_STEP_LIMIT) for step in steps),
        "bare: libraries": bare.mark("loaded"),
        "bare: first frame": bare_presents[0] if bare_presents else float("nan"),
    }


def thread_seconds(pid):
    """Processor seconds of a process's threads by kind: its first thread, the GL driver's rasterisers
    and the rest (the game's sound threads among them)."""
    kinds = {"main thread": 0.0, "rasterisers": 0.0, "other threads": 0.0}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, task)) as stat:
                text = stat.read()
        except OSError:
            continue  # ended meanwhile
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        kind = "main thread" if int(task) == pid else "rasterisers" if name.startswith("llvmpipe") else "other threads"
        kinds[kind] += (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime
    return kinds


def peak_mib(pid):
    """The process's peak resident size so far, in MiB."""
    with open("/proc/%d/status" % pid) as status:
        line = next(line for line in status if line.startswith("VmHWM:"))
    return int(line.split()[1]) / 1024


def measure(run, seconds, prefix):
    """Processor time a second, by kind of thread, and frames a second over the next seconds; then the
    peak resident size."""
    begin, before = (time.monotonic_ns() - run.start) / 1e9, thread_seconds(run.process.pid)
    time.sleep(seconds)
    end, after = (time.monotonic_ns() - run.start) / 1e9, thread_seconds(run.process.pid)
    span = end - begin
    figures = {prefix + " cpu/s": sum(after.values()) - sum(before.values())}
    figures.update({prefix + ": " + kind: after[kind] - before[kind] for kind in before})
    figures = {key: value / span for key, value in figures.items()}
    figures[prefix + " frames/s"] = len([at for at in run.presents() if begin < at <= end]) / span
    draws = [count for at, count in run.draws if begin < at <= end]
    figures[prefix + " draws/frame"] = statistics.mean(draws) if draws else float("nan")
    figures[prefix + " peak MiB"] = peak_mib(run.process.pid)
    return figures


def idle(build, frame, cores, env, bare_env, game, seconds):
    run = Run([game], env, cores)
    run.wait_for_line("menu: active", 180)
    time.sleep(SETTLE_SECONDS)
    ours = measure(run, seconds, "ours")
    run.stop()
    rate = ours["ours frames/s"]
    bare = Run([os.path.join(build, "bench", "bare_gl_frame"), frame, str(seconds + 2 * SETTLE_SECONDS),
                "%.3f" % rate], bare_env, cores)
    while not bare.presents() and bare.process.poll() is None:
        time.sleep(0.05)
    time.sleep(SETTLE_SECONDS)
    figures = dict(ours, **measure(bare, seconds, "bare"))
    bare.finish()
    figures["ratio"] = figures["ours cpu/s"] / figures["bare cpu/s"]
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=10.0, help="seconds of idle menu measured per run")
    parser.add_argument("--cores", default=None,
                        help="the processors every program runs on (default: the last two this process may use)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    allowed = sorted(os.sched_getaffinity(0))
    cores = set(allowed[-2:]) if args.cores is None else {int(c) for c in args.cores.split(",")}
    if not cores <= set(allowed):
        sys.exit("--cores names processors this process may not run on (it may use %s)"
                 % ",".join(map(str, allowed)))
    game = os.path.join(build, "game", "amberlantern")
    clock = os.path.join(build, "bench", "libpresent_clock.so")
    work = tempfile.mkdtemp(prefix="startup_idle.")
    try:
        frame = os.path.join(work, "menu.frame")
        record_frame(build, frame)
        bare_env = dict(os.environ, SDL_VIDEODRIVER="offscreen", LD_PRELOAD=clock)
        starts, idles = [], []
        for i in range(args.runs):
            env = dict(game_environment(build, os.path.join(work, "data%d" % i)), LD_PRELOAD=clock)
            starts.append(start_up(build, frame, cores, env, bare_env, game))
            env = dict(game_environment(build, os.path.join(work, "idle%d" % i)), LD_PRELOAD=clock)
            idles.append(idle(build, frame, cores, env, bare_env, game, args.idle))
        print("start-up, seconds from launch (median, lowest..highest of %d runs):" % args.runs)
        for key in starts[0]:
            print("  %-20s %s" % (key, summary([s[key] for s in starts])))
        print("idle main menu, %g s a run:" % args.idle)
        for key in idles[0]:
            print("  %-20s %s" % (key, summary([s[key] for s in idles])))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
