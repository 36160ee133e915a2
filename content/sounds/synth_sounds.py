#!/usr/bin/python3
"""Synthesises the demo game's sounds and music as WAV files: clicks,
chimes, whooshes and two short music loops, made from sines, envelopes and
seeded noise. The same run always gives the same samples.

Usage: synth_sounds.py OUT_DIR

OUT_DIR receives sounds/<name>.wav (effects), sounds/ambient/<name>.wav
(the sounds a location's ambient track picks from) and music/<name>.wav
(loops that end where they began); tools/build-content packs each into a ".tsb"
bank of the same name.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050
TWO_PI = 2 * math.pi


def write_wav(path, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    peak = max(1e-9, max(abs(s) for s in samples))
    gain = min(1.0, 0.9 / peak)  # keep every sound clear of clipping
    frames = b"".join(struct.pack("<h", int(round(s * gain * 32767))) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def tone(freq, seconds, decay=0.0, partials=((1, 1.0),), attack=0.002):
    """A sum of sine partials (multiple, weight) under a short attack and an
    exponential decay (per second)."""
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-decay * t) if attack > 0 else math.exp(-decay * t)
        out.append(env * sum(w * math.sin(TWO_PI * freq * m * t) for m, w in partials))
    return out


def mix_into(target, source, start_seconds, level=1.0):
    start = int(start_seconds * RATE)
    for i, s in enumerate(source):
        if start + i < len(target):
            target[start + i] += s * level
    return target


def noise_sweep(seconds, start_cut, end_cut, seed):
    """Noise through a one-pole low-pass whose cut-off glides; a rise and fall
    of loudness makes it a whoosh."""
    rng = random.Random(seed)
    n = int(seconds * RATE)
    out, y = [], 0.0
    for i in range(n):
        f = i / n
        cut = start_cut + (end_cut - start_cut) * f
        a = 1 - math.exp(-TWO_PI * cut / RATE)
        y += a * (rng.uniform(-1, 1) - y)
        out.append(y * math.sin(math.pi * f))
    return out


def sequence(seconds, names, spacing, length, level=1.0, **voice):
    """Notes of the given length one after another, spacing seconds apart."""
    out = silence(seconds)
    for k, name in enumerate(names):
        mix_into(out, tone(note(name), length, **voice), spacing * k, level)
    return out


def note(name):
    """Frequency of a note such as "A4" or "C#5"."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = steps[name[0]] + (1 if "#" in name else 0) - (1 if name[1] == "b" else 0)
    octave = int(name[-1])
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12)


# --- effects ----------------------------------------------------------------------


def click():
    return tone(1800, 0.04, decay=120, partials=((1, 1.0), (0.5, 0.6)))


def tick():
    return tone(3000, 0.025, decay=200, partials=((1, 0.6),))


def check():
    return tone(1200, 0.05, decay=60) + tone(1600, 0.07, decay=50)


def bad_click():
    return tone(140, 0.22, decay=14, partials=((1, 1.0), (3, 0.35), (5, 0.2)))


def chime():
    bell = ((1, 1.0), (2.01, 0.4), (3.02, 0.2), (4.17, 0.1))
    low = tone(note("E6"), 1.1, decay=4, partials=bell)
    return mix_into(low, tone(note("B6"), 0.8, decay=5, partials=bell), 0.08, 0.6)


def whoosh():
    return noise_sweep(0.4, 300, 4000, seed=7)


def fanfare():
    pluck = ((1, 1.0), (2, 0.3), (3, 0.15))
    out = sequence(1.1, ("C5", "E5", "G5"), 0.13, 0.3, decay=9, partials=pluck)
    return mix_into(out, tone(note("C6"), 0.7, decay=4, partials=pluck), 0.39)


def pickup():
    return sequence(0.35, ("G5", "D6", "G6"), 0.07, 0.15, 0.8, decay=25)


def drop():
    body = tone(90, 0.2, decay=22, partials=((1, 1.0), (2.3, 0.3)))
    return mix_into(body, noise_sweep(0.06, 2000, 400, seed=11), 0.0, 0.4)


def wind():
    return noise_sweep(2.5, 150, 700, seed=23)


def cricket():
    out = silence(0.6)
    for k in range(3):  # three quick chirps
        chirp = tone(4200, 0.06, decay=30, partials=((1, 1.0), (1.5, 0.3)))
        mix_into(out, chirp, 0.12 * k, 0.5)
    return out


def owl():
    hoot = tone(note("E4"), 0.45, decay=3, partials=((1, 1.0), (2, 0.15)), attack=0.06)
    return mix_into(mix_into(silence(1.3), hoot, 0.0), hoot, 0.65, 0.8)


def night_wind():
    return noise_sweep(4.0, 100, 500, seed=31)


def keeper_hum():
    voice = ((1, 1.0), (2, 0.35), (3, 0.12))
    return sequence(1.4, ("D3", "F3", "E3"), 0.42, 0.5, 0.6, decay=1.5, partials=voice, attack=0.08)


def coin_solved():
    ring = ((1, 1.0), (2.76, 0.3), (5.4, 0.1))
    low = tone(note("A6"), 0.6, decay=7, partials=ring)
    return mix_into(low, tone(note("E7"), 0.4, decay=9, partials=ring), 0.05, 0.5)


def key_taken():
    out = silence(0.4)
    rng = random.Random(5)
    for k in range(4):  # a small bunch of keys jingling
        clink = tone(rng.uniform(2500, 4000), 0.12, decay=40, partials=((1, 1.0), (2.3, 0.4)))
        mix_into(out, clink, 0.05 * k, 0.7)
    return out


# --- music -----------------------------------------------------------------------


def music_loop(chords, melody, seconds_per_chord=2.0):
    """A loop of soft chord pads with a plucked melody over them. Each pad
    fades in and out within its own bar, so the loop joins without a click."""
    total = seconds_per_chord * len(chords)
    out = silence(total)
    pad = ((1, 1.0), (2, 0.25), (3, 0.1))
    for k, chord in enumerate(chords):
        bar = [0.0] * int(seconds_per_chord * RATE)
        for name in chord:
            mix_into(bar, tone(note(name), seconds_per_chord, partials=pad, attack=0), 0.0, 0.25)
        n = len(bar)
        for i in range(n):  # rise and fall of the bar
            bar[i] *= math.sin(math.pi * i / n) ** 0.5
        mix_into(out, bar, k * seconds_per_chord)
    step = total / len(melody)
    for k, name in enumerate(melody):
        if name:
            pluck = tone(note(name), step * 0.95, decay=3, partials=((1, 1.0), (2, 0.2)))
            mix_into(out, pluck, k * step, 0.5)
    return out


def menu_music():
    chords = (("A3", "C4", "E4"), ("F3", "A3", "C4"), ("C3", "E3", "G3"), ("G3", "B3", "D4"))
    melody = ("E5", "", "C5", "D5", "C5", "", "A4", "", "G4", "", "C5", "E5", "D5", "", "B4", "")
    return music_loop(chords, melody)


def intro_music():
    chords = (("D3", "F3", "A3"), ("Bb2", "D3", "F3"), ("F3", "A3", "C4"), ("C3", "E3", "G3"))
    melody = ("A4", "", "", "F4", "D4", "", "F4", "", "C5", "", "A4", "", "G4", "", "E4", "")
    return music_loop(chords, melody, seconds_per_chord=2.5)


EFFECTS = {"click": click, "tick": tick, "check": check, "bad_click": bad_click, "chime": chime,
           "whoosh": whoosh, "whoosh_back": lambda: list(reversed(whoosh())), "fanfare": fanfare,
           "pickup": pickup, "drop": drop,
           # Played now and then by a location's ambient track.
           "ambient/wind": wind, "ambient/cricket": cricket, "ambient/owl": owl,
           # Cues of the "Demo" location's objects and visual mode ("sounds/" + their path).
           "ambient/night_wind": night_wind, "characters/keeper_hum": keeper_hum,
           "Objects/coin_solved": coin_solved, "Objects/key_taken": key_taken}
# What an object plays when its description names no sound of its own for
# an event: taken, dropped or solved, by kind.
for kind in ("simple", "key", "container"):
    EFFECTS["Objects/default_%s_taken" % kind] = pickup
    EFFECTS["Objects/default_%s_dropped" % kind] = drop
for kind in ("simple", "key", "container", "free", "anima", "jump", "apply", "quest", "character"):
    EFFECTS["Objects/default_%s_solved" % kind] = chime
EFFECTS["actions/Mini_chain_drop"] = drop
# The old box close-up of the "Demo" location.
EFFECTS["actions/box_unlock"] = key_taken
EFFECTS["actions/dial_click"] = tick
MUSIC = {"menu": menu_music, "intro": intro_music}


def main():
    out = sys.argv[1]
    made = {}  # several names share one sound
    for name, make in EFFECTS.items():
        if make not in made:
            made[make] = make()
        write_wav(os.path.join(out, "sounds", name + ".wav"), made[make])
    for name, make in MUSIC.items():
        write_wav(os.path.join(out, "music", name + ".wav"), make())


if __name__ == "__main__":
    main()
