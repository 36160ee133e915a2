#!/usr/bin/env python3
"""Writes small MOD, S3M and XM modules from a short description (for the tracker player's tests).

A description is a dict:
  name      song name
  tracks    number of tracks (MOD 1..32; S3M enabled channels, left/right alternating)
  samples   list of {"data": list of signed 8-bit values, "volume": 0..64, "loop": (start, length)
            or None, "finetune": 0..15 (MOD), "c2spd": Hz (S3M, default 8363)}
  orders    list of pattern numbers
  patterns  list of patterns; a pattern is a dict {row: {track: cell}}; a cell is a dict with any
            of "note" (a name such as "C-2", or "cut" in S3M), "sample" (1-based), "volume"
            (S3M volume column), "effect" (MOD: 0..15; S3M: letter "A".."X"), "param" (0..255)
  speed, tempo, global_volume   S3M header values (defaults 6, 125, 64)
  stereo    S3M master stereo bit (default True)

MOD notes use the Amiga periods: "C-1" is 856, "C-2" 428, "C-3" 214. S3M notes are octave and
semitone: "C-4" plays a sample at its c2spd.

An XM description (write_xm) has instruments in place of samples:
  name, tracks, orders, restart, speed, bpm, linear (default True)
  instruments  list of {"samples": [sample], "keymap": 96 sample numbers (default all 0),
               "volume_envelope" / "pan_envelope": {"points": [(tick, value)], "sustain": index,
               "loop": (start, end)}, "fadeout": file value, "vibrato": (type, sweep, depth, rate)}
  sample       {"data": signed values, "bits": 8 or 16, "volume", "pan", "relative_note",
               "finetune", "loop": (start, length) in samples or None, "pingpong": bool (loop type 3),
               "ogg": bytes of an Ogg Vorbis stream stored in place of PCM data}
  patterns     list of {"rows": count (default 64), row: {track: cell}}; a cell has any of "note"
               ("C-4", or "off"), "instrument" (1-based), "volume" (volume column byte), "effect"
               (number), "param"

An IT description (write_it) plays on 64 channels, all enabled and centred:
  name, orders, speed, tempo, global_volume (0..128), mix_volume, linear (default True),
  old_effects, linked_portamento, message (text), channel_volume (list of 64, default all 64)
  samples      list of {"data": signed values (a stereo sample: a pair of lists), "bits": 8 or 16,
               "volume": default volume, "global_volume", "c5": Hz, "loop": (start, end) or None,
               "pingpong", "pan": 0..64 or None, "compressed": bool, "v215": bool (2.15 decoding),
               "unsigned": bool (stored with the sign bit turned over), "vibrato": (speed, depth,
               rate, waveform)}
  instruments  list (their presence turns instrument mode on) of {"sample": 1-based number for
               every note, "nna", "dct", "dca", "fadeout", "global_volume", "pan": 0..64 or None,
               "cutoff"/"resonance": 0..127 or None, "volume_envelope" / "pan_envelope" /
               "pitch_envelope": {"points": [(tick, value)], "loop": (begin, end), "sustain":
               (begin, end), "carry": bool, "filter": bool (pitch only)}}
  patterns     list of {"rows": count (default 64), row: {channel: cell}}; a cell has any of
               "note" ("C-5", "off" or "cut"), "instrument" (1-based), "volume" (volume column
               byte), "effect" (letter "A".."Z"), "param"
  echo         {"slot", "wet", "feedback", "left", "right" (delays in seconds / 2), "master"}
  channel_plugins  {channel: plug-in number (slot + 1)}
Compressed samples are written by a plain encoder that keeps the widest bit width throughout.
"""
import struct

NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
AMIGA = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453]


def parse_note(name):
    return NAMES.index(name[:2]), int(name[2:])


def mod_period(name):
    semitone, octave = parse_note(name)
    return AMIGA[semitone] >> (octave - 1)


def _pad(data, size):
    data = data[:size]
    return data + b"\0" * (size - len(data))


def write_mod(d):
    tracks = d["tracks"]
    signature = {4: b"M.K.", 6: b"6CHN", 8: b"8CHN"}.get(tracks, b"%02dCH" % tracks)
    out = bytearray(_pad(d.get("name", "").encode(), 20))
    samples = d.get("samples", [])
    for i in range(31):
        s = samples[i] if i < len(samples) else {"data": []}
        data = s["data"]
        if len(data) % 2:
            data = data + [0]
        loop = s.get("loop")
        start, length = (loop[0] // 2, loop[1] // 2) if loop else (0, 1)
        out += _pad(b"sample %d" % i if data else b"", 22)
        out += struct.pack(">HBBHH", len(data) // 2, s.get("finetune", 0) & 15, s.get("volume", 64), start, length)
    orders = d["orders"]
    out += bytes([len(orders), 127]) + _pad(bytes(orders), 128) + signature
    for pattern in d["patterns"]:
        for row in range(64):
            cells = pattern.get(row, {})
            for t in range(tracks):
                c = cells.get(t, {})
                period = mod_period(c["note"]) if "note" in c else 0
                sample = c.get("sample", 0)
                out += bytes([(sample & 0xF0) | (period >> 8), period & 0xFF,
                              ((sample & 15) << 4) | c.get("effect", 0), c.get("param", 0)])
    for s in samples:
        data = s["data"] + ([0] if len(s["data"]) % 2 else [])
        out += bytes(v & 0xFF for v in data)
    return bytes(out)


def _s3m_note(c):
    if "note" not in c:
        return 255
    if c["note"] == "cut":
        return 254
    semitone, octave = parse_note(c["note"])
    return (octave << 4) | semitone


def _s3m_pattern(pattern, tracks):
    out = bytearray()
    for row in range(64):
        for t, c in sorted(pattern.get(row, {}).items()):
            flags = t
            body = bytearray()
            if "note" in c or "sample" in c:
                flags |= 0x20
                body += bytes([_s3m_note(c), c.get("sample", 0)])
            if "volume" in c:
                flags |= 0x40
                body.append(c["volume"])
            if "effect" in c:
                flags |= 0x80
                body += bytes([ord(c["effect"]) - ord("A") + 1, c.get("param", 0)])
            out += bytes([flags]) + body
        out.append(0)
    return struct.pack("<H", len(out) + 2) + bytes(out)


def write_s3m(d):
    tracks = d["tracks"]
    samples = d.get("samples", [])
    orders = list(d["orders"])
    if len(orders) % 2:
        orders.append(255)
    patterns = d["patterns"]
    # Channel pans (0..15, None for none), stored after the parapointers; the format marks a valid
    # pan byte with bit 0x20.
    pans = d.get("pans")
    pan_table = bytes((0x20 | p) if p is not None else 0 for p in (list(pans) + [None] * 32)[:32]) if pans else b""
    header = bytearray(_pad(d.get("name", "").encode(), 28)) + b"\x1a\x10\0\0"
    header += struct.pack("<HHHHHH", len(orders), len(samples), len(patterns), 0, 0x1320, 2)
    header += b"SCRM" + bytes([d.get("global_volume", 64), d.get("speed", 6), d.get("tempo", 125),
                               0xB0 if d.get("stereo", True) else 0x30, 0, 252 if pans else 0]) + b"\0" * 10
    settings = [(t // 2 * 1 + (8 if t % 2 else 0)) if t < tracks else 255 for t in range(32)]
    header += bytes(settings) + bytes(orders)
    table_at = len(header)
    body_at = (table_at + 2 * (len(samples) + len(patterns)) + len(pan_table) + 15) // 16 * 16
    blobs = bytearray()
    pointers = []

    def place(blob):
        nonlocal blobs
        at = body_at + len(blobs)
        blobs += blob + b"\0" * (-len(blob) % 16)
        return at // 16

    data_pointers = [place(bytes((v ^ 0x80) & 0xFF for v in s["data"])) for s in samples]
    for i, s in enumerate(samples):
        loop = s.get("loop")
        start, end = (loop[0], loop[0] + loop[1]) if loop else (0, 0)
        ins = bytes([1]) + _pad(b"sample.raw", 12) + bytes([data_pointers[i] >> 16])
        ins += struct.pack("<HIIIBBBBI", data_pointers[i] & 0xFFFF, len(s["data"]), start, end, s.get("volume", 64),
                           0, 0, 1 if loop else 0, s.get("c2spd", 8363))
        ins += b"\0" * 12 + _pad(b"sample %d" % i, 28) + b"SCRS"
        pointers.append(place(ins))
    for p in patterns:
        pointers.append(place(_s3m_pattern(p, tracks)))
    table = b"".join(struct.pack("<H", p) for p in pointers)
    out = header + table + pan_table
    out += b"\0" * (body_at - len(out))
    return bytes(out + blobs)


def _xm_note(c):
    if "note" not in c:
        return 0
    if c["note"] == "off":
        return 97
    semitone, octave = parse_note(c["note"])
    return octave * 12 + semitone + 1


def _xm_pattern(p, tracks):
    rows = p.get("rows", 64)
    packed = bytearray()
    for row in range(rows):
        cells = p.get(row, {})
        for t in range(tracks):
            c = cells.get(t, {})
            fields = [_xm_note(c), c.get("instrument", 0), c.get("volume", 0), c.get("effect", 0), c.get("param", 0)]
            mask = 0x80 | sum(1 << i for i, v in enumerate(fields) if v)
            packed += bytes([mask] + [v for v in fields if v])
    return struct.pack("<IBHH", 9, 0, rows, len(packed)) + bytes(packed)


def _xm_envelope(e):
    points = (e or {}).get("points", [])
    table = b"".join(struct.pack("<HH", t, v) for t, v in points) + b"\0" * (4 * (12 - len(points)))
    return table, len(points)


def _xm_sample_data(s):
    if "ogg" in s:
        return b"\0\0\0\0" + s["ogg"]
    out = bytearray()
    last = 0
    wide = s.get("bits", 8) == 16
    for v in s["data"]:
        delta = v - last
        last = v
        out += struct.pack("<h", ((delta + 32768) % 65536) - 32768) if wide else bytes([delta & 0xFF])
    return bytes(out)


def write_xm(d):
    tracks = d["tracks"]
    orders = d["orders"]
    patterns = d["patterns"]
    instruments = d.get("instruments", [])
    out = bytearray(b"Extended Module: " + _pad(d.get("name", "").encode(), 20) + b"\x1a")
    out += _pad(b"module_writer", 20) + struct.pack("<H", 0x0104)
    out += struct.pack("<IHHHHHHHH", 276, len(orders), d.get("restart", 0), tracks, len(patterns), len(instruments),
                       1 if d.get("linear", True) else 0, d.get("speed", 6), d.get("bpm", 125))
    out += _pad(bytes(orders), 256)
    for p in patterns:
        out += _xm_pattern(p, tracks)
    for i, ins in enumerate(instruments):
        samples = ins.get("samples", [])
        name = _pad(b"instrument %d" % i, 22)
        if not samples:
            out += struct.pack("<I", 29) + name + bytes([0]) + struct.pack("<H", 0)
            continue
        vol_table, vol_count = _xm_envelope(ins.get("volume_envelope"))
        pan_table, pan_count = _xm_envelope(ins.get("pan_envelope"))
        ve = ins.get("volume_envelope") or {}
        pe = ins.get("pan_envelope") or {}

        def kind(e):
            return (1 if e.get("points") else 0) | (2 if "sustain" in e else 0) | (4 if "loop" in e else 0)

        vt = ins.get("vibrato", (0, 0, 0, 0))
        header = struct.pack("<I", 263) + name + bytes([0]) + struct.pack("<H", len(samples))
        header += struct.pack("<I", 40) + bytes(_pad(bytes(ins.get("keymap", [0] * 96)), 96)) + vol_table + pan_table
        header += bytes([vol_count, pan_count, ve.get("sustain", 0), *ve.get("loop", (0, 0)), pe.get("sustain", 0),
                         *pe.get("loop", (0, 0)), kind(ve), kind(pe), *vt])
        header += struct.pack("<H", ins.get("fadeout", 0))
        out += _pad(header, 263)
        datas = [_xm_sample_data(s) for s in samples]
        for s, data in zip(samples, datas):
            width = 2 if s.get("bits", 8) == 16 else 1
            loop = s.get("loop")
            start, length = (loop[0] * width, loop[1] * width) if loop else (0, 0)
            kind_bits = (3 if s.get("pingpong") else 1) if loop else 0
            out += struct.pack("<IIIBbBBbB", len(data), start, length, s.get("volume", 64), s.get("finetune", 0),
                               kind_bits | (0x10 if width == 2 else 0), s.get("pan", 128), s.get("relative_note", 0), 0)
            out += _pad(b"sample %d" % i, 22)
        for data in datas:
            out += data
    return bytes(out)


def _it_note(c):
    if "note" not in c:
        return None
    if c["note"] == "off":
        return 255
    if c["note"] == "cut":
        return 254
    semitone, octave = parse_note(c["note"])
    return octave * 12 + semitone


def _it_pattern(p):
    rows = p.get("rows", 64)
    out = bytearray()
    for row in range(rows):
        for ch, c in sorted(p.get(row, {}).items()):
            mask, body = 0, bytearray()
            note = _it_note(c)
            if note is not None:
                mask |= 1
                body.append(note)
            if "instrument" in c:
                mask |= 2
                body.append(c["instrument"])
            if "volume" in c:
                mask |= 4
                body.append(c["volume"])
            if "effect" in c:
                mask |= 8
                body += bytes([ord(c["effect"]) - ord("A") + 1, c.get("param", 0)])
            out += bytes([(ch + 1) | 0x80, mask]) + body
        out.append(0)
    return struct.pack("<HHI", len(out), rows, 0) + bytes(out)


def _it_envelope(e, pitch=False):
    e = e or {}
    points = e.get("points", [])
    flags = (1 if points else 0) | (2 if "loop" in e else 0) | (4 if "sustain" in e else 0)
    flags |= (8 if e.get("carry") else 0) | (0x80 if pitch and e.get("filter") else 0)
    loop = e.get("loop", (0, 0))
    sustain = e.get("sustain", (0, 0))
    nodes = b"".join(struct.pack("<bH", v, t) for t, v in points) + b"\0" * (3 * (25 - len(points)))
    return bytes([flags, len(points), loop[0], loop[1], sustain[0], sustain[1]]) + nodes + b"\0"


def _it_instrument(ins, index):
    out = bytearray(b"IMPI" + _pad(b"inst%d.iti" % index, 12) + b"\0")
    pan = ins.get("pan")
    cutoff, resonance = ins.get("cutoff"), ins.get("resonance")
    out += struct.pack("<BBBHbBBBBBHBB", ins.get("nna", 0), ins.get("dct", 0), ins.get("dca", 0),
                       ins.get("fadeout", 0), 0, 60, ins.get("global_volume", 128),
                       pan if pan is not None else 0x80 | 32, 0, 0, 0x0214, 1, 0)
    out += _pad(b"instrument %d" % index, 26)
    out += bytes([(0x80 | cutoff) if cutoff is not None else 0, (0x80 | resonance) if resonance is not None else 0,
                  0, 0xFF]) + b"\xff\xff"
    sample = ins.get("sample", 1)
    for n in range(120):
        out += bytes([n, sample])
    out += _it_envelope(ins.get("volume_envelope")) + _it_envelope(ins.get("pan_envelope"))
    out += _it_envelope(ins.get("pitch_envelope"), pitch=True)
    return _pad(bytes(out), 554)


def _it_compress(values, bits, v215):
    """Blocks of 9- (17-) bit codes: the widest width, so no width change is ever needed."""
    per_block = 32768 if bits == 8 else 16384
    mask = (1 << bits) - 1
    out = bytearray()
    for start in range(0, len(values), per_block):
        acc, nbits, body = 0, 0, bytearray()
        d1 = d2 = 0
        for v in values[start:start + per_block]:
            target = v & mask
            wanted = (target - d2) & mask if v215 else target
            delta = (wanted - d1) & mask
            d1 = (d1 + delta) & mask
            d2 = (d2 + d1) & mask
            acc |= delta << nbits
            nbits += bits + 1
            while nbits >= 8:
                body.append(acc & 0xFF)
                acc >>= 8
                nbits -= 8
        if nbits:
            body.append(acc & 0xFF)
        out += struct.pack("<H", len(body)) + body
    return bytes(out)


def _it_sample_data(s):
    bits = s.get("bits", 8)
    channels = s["data"] if s.get("stereo") else [s["data"]]
    if s.get("compressed"):
        return b"".join(_it_compress(list(ch), bits, s.get("v215", False)) for ch in channels)
    out = bytearray()
    flip = 0x80 if s.get("unsigned") else 0
    for ch in channels:
        for v in ch:
            if bits == 16:
                raw = struct.pack("<h", v)
                out += bytes([raw[0], raw[1] ^ flip])
            else:
                out.append((v & 0xFF) ^ flip)
    return bytes(out)


def _it_sample_header(s, index, data_offset):
    frames = len(s["data"][0]) if s.get("stereo") else len(s["data"])
    flags = 1 | (2 if s.get("bits", 8) == 16 else 0) | (4 if s.get("stereo") else 0)
    flags |= (8 if s.get("compressed") else 0)
    loop = s.get("loop")
    if loop:
        flags |= 0x10 | (0x40 if s.get("pingpong") else 0)
    convert = (0 if s.get("unsigned") else 1) | (4 if s.get("v215") else 0)
    pan = s.get("pan")
    vib = s.get("vibrato", (0, 0, 0, 0))
    out = b"IMPS" + _pad(b"smp%d.its" % index, 12) + b"\0"
    out += bytes([s.get("global_volume", 64), flags, s.get("volume", 64)])
    out += _pad(b"sample %d" % index, 26)
    out += bytes([convert, (0x80 | pan) if pan is not None else 32])
    start, end = loop if loop else (0, 0)
    out += struct.pack("<IIIIIII", frames, start, end, s.get("c5", 8363), 0, 0, data_offset)
    out += bytes(vib)
    return out


def write_it(d):
    orders = list(d["orders"]) + [255]
    samples = d.get("samples", [])
    instruments = d.get("instruments", [])
    patterns = d["patterns"]
    flags = 1 | (4 if instruments else 0) | (8 if d.get("linear", True) else 0)
    flags |= (0x10 if d.get("old_effects") else 0) | (0x20 if d.get("linked_portamento") else 0)
    message = d.get("message", "").replace("\n", "\r").encode()
    chunks = bytearray()
    echo = d.get("echo")
    if echo:
        body = bytearray(_pad(b"", 8) + struct.pack("<I", 1 if echo.get("master") else 0))
        body = _pad(bytes(body), 64) + _pad(b"Echo", 32) + _pad(b"echo slot", 32)
        body += struct.pack("<I", 24)
        body += struct.pack("<Ifffff", 0, echo.get("wet", 0.5), echo.get("feedback", 0.5), echo.get("left", 0.25),
                            echo.get("right", 0.25), echo.get("pan_delay", 0.0))
        chunks += b"FX%02d" % echo.get("slot", 0) + struct.pack("<I", len(body)) + body
    plugins = d.get("channel_plugins")
    if plugins:
        table = b"".join(struct.pack("<I", plugins.get(ch, 0)) for ch in range(64))
        chunks += b"CHFX" + struct.pack("<I", len(table)) + table
    head_size = 192 + len(orders) + 4 * (len(instruments) + len(samples) + len(patterns)) + 2
    at = head_size + len(chunks)
    message_at = at if message else 0
    at += len(message)
    ins_at = []
    for _ in instruments:
        ins_at.append(at)
        at += 554
    smp_at = []
    for _ in samples:
        smp_at.append(at)
        at += 80
    pattern_blobs = [_it_pattern(p) for p in patterns]
    pat_at = []
    for blob in pattern_blobs:
        pat_at.append(at)
        at += len(blob)
    datas = [_it_sample_data(s) for s in samples]
    data_at = []
    for blob in datas:
        data_at.append(at)
        at += len(blob)
    volumes = d.get("channel_volume", [64] * 64)
    out = bytearray(b"IMPM" + _pad(d.get("name", "").encode(), 26) + b"\x04\x10")
    out += struct.pack("<HHHHHHHH", len(orders), len(instruments), len(samples), len(patterns), 0x0214,
                       0x0215 if any(s.get("v215") for s in samples) else 0x0214, flags, 1 if message else 0)
    out += bytes([d.get("global_volume", 128), d.get("mix_volume", 128), d.get("speed", 6), d.get("tempo", 125), 128,
                  0])
    out += struct.pack("<HII", len(message), message_at, 0)
    out += bytes([32] * 64) + bytes(volumes) + bytes(orders)
    for table in (ins_at, smp_at, pat_at):
        out += b"".join(struct.pack("<I", v) for v in table)
    out += struct.pack("<H", 0) + chunks + message
    for i, ins in enumerate(instruments):
        out += _it_instrument(ins, i)
    for i, s in enumerate(samples):
        out += _it_sample_header(s, i, data_at[i])
    for blob in pattern_blobs + datas:
        out += blob
    assert len(out) == at
    return bytes(out)
