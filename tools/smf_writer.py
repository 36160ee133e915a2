#!/usr/bin/env python3
"""Writes Standard MIDI Files (for the MIDI player's tests).

A file is a dict {"format" (default 1), "division" (ticks per quarter note), "tracks"}; a track is
a list of (delta ticks, event bytes). Helpers build the common events; "end of track" is added
when a track lacks it.
"""
import struct


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def note_on(channel, note, velocity):
    return bytes([0x90 | channel, note, velocity])


def note_off(channel, note, velocity=64):
    return bytes([0x80 | channel, note, velocity])


def controller(channel, number, value):
    return bytes([0xB0 | channel, number, value])


def program(channel, value):
    return bytes([0xC0 | channel, value])


def pitch_wheel(channel, value):
    value += 8192
    return bytes([0xE0 | channel, value & 0x7F, value >> 7])


def meta(kind, data):
    return bytes([0xFF, kind]) + varlen(len(data)) + data


def tempo(microseconds):
    return meta(0x51, struct.pack(">I", microseconds)[1:])


END = meta(0x2F, b"")


def track(events):
    body = b""
    ended = False
    for delta, data in events:
        body += varlen(delta) + data
        ended = data == END
    if not ended:
        body += varlen(0) + END
    return b"MTrk" + struct.pack(">I", len(body)) + body


def midi_file(f):
    tracks = f["tracks"]
    head = b"MThd" + struct.pack(">IHHH", 6, f.get("format", 1), len(tracks), f["division"])
    return head + b"".join(track(t) for t in tracks)
