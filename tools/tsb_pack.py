#!/usr/bin/env python3
"""Builds ".tsb" sound banks (magic "TSB4") from WAV files, raw PCM and MPEG audio files.

A bank is one file holding any number of samples; the game opens each sample as a subsound. Layout
(little-endian): a 48-byte main header, the sample headers (80 bytes each plus optional extra bytes;
with --basic only sample 0 has a full header and the others 8-byte ones), then the sample data, each
sample starting on a 32-byte boundary after the previous one.

Command line:

    tsb_pack.py [bank options] -o OUT.tsb INPUT [INPUT ...]
    tsb_pack.py [bank options] -o OUT.tsb --list FILE      (one INPUT per line, '#' comments)

INPUT is a path followed by optional comma-separated settings:

    sounds/door.wav,name=door,format=ima,loop=100:4999,volume=200,pan=64
    music/theme.mp3,name=theme,loop
    click.raw,rate=22050,channels=1,bits=16

Settings of an INPUT:
    name=TEXT          subsound name (at most 29 bytes; default: the file name without extension)
    format=F           pcm16 (default for WAV/raw), pcm8, float, ima (IMA ADPCM; stereo in the
                       two-channel block layout that the ADPCM codec units also play), ima-words
                       (channels interleaved by 16-bit words: decoded on load only), mpeg (default
                       for .mp2/.mp3)
    loop[=START:END]   loop normal, over the whole sample or from START to END (frames, END inclusive)
    bidi[=START:END]   loop back and forth
    volume=0..255      default volume (255)
    pan=0..255         default pan (128 = centre)
    priority=N         default priority (128)
    frequency=HZ       default frequency (the file's rate)
    sync=OFFSET[:NAME][;OFFSET[:NAME]...]   sync points in frames
    syncnames=0        sync points without names (flag 0x4000)
    reuse              an empty name: the sample plays the data of the sample before it
    escape[=SIZE]      write the header with the 65535 size escape (SIZE, at least 65536, stored in
                       the 32-bit field at 72; the header is padded to that size)
    rate=, channels=, bits=8|16   what a raw PCM input holds (signed, interleaved, little-endian)

Bank options:
    --basic            basic headers (every sample shares sample 0's format, rate and channels)
    --id HEX|auto      16-byte bank identifier (32 hex digits; "auto" = MD5 of the contents): opens
                       of banks with an identifier share their headers
    --bank-version V   header version (default 0x40000; below that the headers start at offset 24)
    --big-endian       store 16-bit and float PCM big-endian (bank flag 0x8)
    --mpeg-pad 2|4     pad every MPEG layer III frame to a multiple of 2 or 4 bytes (flags 0x20, 0x40)
    --magic TEXT       write another magic (tests only)

A sample of more than two channels of MPEG (built as a module: the frames of several mono or stereo
streams taking turns) has each frame padded to a multiple of 16 bytes, as the bank reader steps.

As a module: build_bank(samples, ...) returns the bank's bytes from a list of Sample objects;
read_wav, read_raw, encode_ima, decode_ima and mpeg_frames are the helpers it uses.
"""
import argparse
import hashlib
import math
import os
import struct
import sys

MAIN_HEADER_SIZE = 48
OLD_MAIN_HEADER_SIZE = 24
SAMPLE_HEADER_SIZE = 80
BASIC_HEADER_SIZE = 8
NAME_SIZE = 30
DATA_ALIGN = 32
SIZE_ESCAPE = 0xFFFF
SYNC_NAME_SIZE = 256
IMA_BLOCK_BYTES = 36
IMA_BLOCK_SAMPLES = 64

# Sample flags.
FLAG_LOOP_NORMAL = 0x2
FLAG_LOOP_BIDI = 0x4
FLAG_PCM8 = 0x8
FLAG_PCM16 = 0x10
FLAG_MPEG = 0x200
FLAG_SYNC_NO_NAMES = 0x4000
FLAG_FLOAT = 0x200000
FLAG_IMA = 0x400000
FLAG_IMA_STEREO_LAYOUT = 0x20000000
FLAG_SYNC = 0x80000000

# Bank flags.
BANK_BASIC = 0x2
BANK_BIG_ENDIAN = 0x8
BANK_MPEG_PAD2 = 0x20
BANK_MPEG_PAD4 = 0x40

FORMAT_FLAGS = {"pcm8": FLAG_PCM8, "pcm16": FLAG_PCM16, "float": FLAG_FLOAT, "ima": FLAG_IMA,
                "ima-words": FLAG_IMA, "mpeg": FLAG_MPEG}


class Sample:
    """One sample of a bank. `frames` holds interleaved signed 16-bit values (floats for format
    "float"); MPEG samples carry their frames in `mpeg` instead."""

    def __init__(self, name, rate, channels, frames=None, fmt="pcm16", mpeg=None):
        self.name = name
        self.rate = rate
        self.channels = channels
        self.frames = frames if frames is not None else []
        self.format = fmt
        self.mpeg = mpeg  # MpegData or None
        self.loop = None  # None, or (mode "normal"/"bidi", start, end inclusive or None)
        self.volume = 255
        self.pan = 128
        self.priority = 128
        self.frequency = None
        self.min_distance = 1.0
        self.max_distance = 10000.0
        self.frequency_variation = 0
        self.volume_variation = 0
        self.pan_variation = 0
        self.sync = []  # (offset in frames, name or None)
        self.sync_names = True
        self.reuse = False  # empty name: plays the previous sample's data
        self.escape = 0  # header size with the 65535 escape (0: none; at least 65536 is written)
        self.extra_flags = 0

    def length(self):
        if self.mpeg is not None:
            return self.mpeg.samples
        return len(self.frames) // self.channels


# --- inputs -------------------------------------------------------------------------------------

def read_wav(path):
    """Returns (rate, channels, frames, format) of a WAV file of 8/16/24/32-bit integer or 32-bit
    float PCM; integer data becomes signed 16-bit values, float data stays float."""
    with open(path, "rb") as handle:
        data = handle.read()
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s: not a RIFF WAVE file" % path)
    pos = 12
    fmt = None
    payload = None
    while pos + 8 <= len(data):
        cid = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if fmt is None or payload is None or len(fmt) < 16:
        raise ValueError("%s: no format or data chunk" % path)
    tag, channels, rate, _, align, bits = struct.unpack_from("<HHIIHH", fmt, 0)
    if tag == 0xFFFE and len(fmt) >= 26:
        tag = struct.unpack_from("<H", fmt, 24)[0]
    if channels < 1 or align != channels * bits // 8:
        raise ValueError("%s: unsupported block layout" % path)
    payload = payload[:len(payload) // align * align]
    if tag == 3 and bits == 32:
        return rate, channels, list(struct.unpack("<%df" % (len(payload) // 4), payload)), "float"
    if tag != 1:
        raise ValueError("%s: format tag %d is not PCM" % (path, tag))
    if bits == 8:
        return rate, channels, [(b - 128) << 8 for b in payload], "pcm16"
    if bits == 16:
        return rate, channels, list(struct.unpack("<%dh" % (len(payload) // 2), payload)), "pcm16"
    if bits in (24, 32):
        step = bits // 8
        values = []
        for i in range(0, len(payload), step):
            values.append(int.from_bytes(payload[i + step - 2:i + step], "little", signed=True))
        return rate, channels, values, "pcm16"
    raise ValueError("%s: %d-bit PCM is not supported" % (path, bits))


def read_raw(path, bits=16):
    with open(path, "rb") as handle:
        data = handle.read()
    if bits == 8:
        return [struct.unpack("b", bytes([b]))[0] << 8 for b in data]
    return list(struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2]))


# --- IMA ADPCM ----------------------------------------------------------------------------------

IMA_STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73,
    80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494,
    544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499,
    2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
    11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767]
IMA_INDEX = [-1, -1, -1, -1, 2, 4, 6, 8]


def _ima_step(predictor, index, code):
    step = IMA_STEPS[index]
    diff = step >> 3
    if code & 4:
        diff += step
    if code & 2:
        diff += step >> 1
    if code & 1:
        diff += step >> 2
    if code & 8:
        diff = -diff
    predictor = max(-32768, min(32767, predictor + diff))
    index = max(0, min(88, index + IMA_INDEX[code & 7]))
    return predictor, index


def _ima_encode_channel_block(samples, index):
    """One 36-byte block of one channel: header (first sample, step index) and 63 codes."""
    predictor = samples[0]
    out = bytearray(struct.pack("<hBB", predictor, index, 0))
    codes = []
    for value in samples[1:]:
        step = IMA_STEPS[index]
        diff = value - predictor
        code = 0
        if diff < 0:
            code = 8
            diff = -diff
        if diff >= step:
            code |= 4
            diff -= step
        if diff >= step >> 1:
            code |= 2
            diff -= step >> 1
        if diff >= step >> 2:
            code |= 1
        predictor, index = _ima_step(predictor, index, code)
        codes.append(code)
    codes.append(0)  # the 64th nibble carries no sample
    for i in range(0, len(codes), 2):
        out.append(codes[i] | codes[i + 1] << 4)
    return bytes(out), index


def encode_ima(frames, channels, stereo_layout=False):
    """IMA ADPCM in blocks of 64 samples per channel, 36 bytes per channel. Channel blocks are
    interleaved by 16-bit words, or for stereo_layout in the two-channel layout (both headers, then
    alternating 4-byte groups of codes). The last block is completed with silence."""
    count = len(frames) // channels
    blocks = (count + IMA_BLOCK_SAMPLES - 1) // IMA_BLOCK_SAMPLES
    padded = list(frames) + [0] * (blocks * IMA_BLOCK_SAMPLES * channels - len(frames))
    indices = [0] * channels
    out = bytearray()
    for b in range(blocks):
        channel_blocks = []
        for c in range(channels):
            first = b * IMA_BLOCK_SAMPLES * channels + c
            samples = padded[first:first + IMA_BLOCK_SAMPLES * channels:channels]
            data, indices[c] = _ima_encode_channel_block(samples, indices[c])
            channel_blocks.append(data)
        if stereo_layout and channels == 2:
            out += channel_blocks[0][:4] + channel_blocks[1][:4]
            for g in range(8):
                out += channel_blocks[0][4 + 4 * g:8 + 4 * g] + channel_blocks[1][4 + 4 * g:8 + 4 * g]
        else:
            for w in range(IMA_BLOCK_BYTES // 2):
                for c in range(channels):
                    out += channel_blocks[c][2 * w:2 * w + 2]
    return bytes(out)


def decode_ima(data, channels, stereo_layout=False):
    """The interleaved 16-bit PCM a decoder gets back from encode_ima's output."""
    out = []
    block = IMA_BLOCK_BYTES * channels
    for start in range(0, len(data) - block + 1, block):
        raw = data[start:start + block]
        per_channel = []
        for c in range(channels):
            if stereo_layout and channels == 2:
                mono = raw[4 * c:4 * c + 4] + b"".join(raw[8 + 8 * g + 4 * c:12 + 8 * g + 4 * c] for g in range(8))
            else:
                mono = b"".join(raw[(w * channels + c) * 2:(w * channels + c) * 2 + 2] for w in range(18))
            predictor, index = struct.unpack_from("<hB", mono, 0)
            values = [predictor]
            for i in range(IMA_BLOCK_SAMPLES - 1):
                byte = mono[4 + (i >> 1)]
                code = byte >> 4 if i & 1 else byte & 0x0F
                predictor, index = _ima_step(predictor, index, code)
                values.append(predictor)
            per_channel.append(values)
        for i in range(IMA_BLOCK_SAMPLES):
            for c in range(channels):
                out.append(per_channel[c][i])
    return out


# --- MPEG ---------------------------------------------------------------------------------------

MPEG_RATES = [44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000]
MPEG_BITRATES = {  # (lsf, layer) -> kbit/s by index
    (0, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (0, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (1, 3): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
    (1, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}


class MpegData:
    def __init__(self, rate, channels, frames, samples, layer):
        self.rate = rate
        self.channels = channels
        self.frames = frames  # list of whole frames (header included)
        self.samples = samples
        self.layer = layer


def _mpeg_header(data, pos):
    """(frame bytes, rate, channels, samples per frame, layer) of the frame at pos, or None."""
    if pos + 4 > len(data):
        return None
    h = struct.unpack_from(">I", data, pos)[0]
    if h >> 21 != 0x7FF:
        return None
    v20, v19 = h >> 20 & 1, h >> 19 & 1
    if not v20 and v19:
        return None
    lsf = 0 if (v20 and v19) else 1
    mpeg25 = not v20
    layer = 4 - (h >> 17 & 3)
    if layer not in (2, 3):
        return None
    bitrate_index, rate_index = h >> 12 & 15, h >> 10 & 3
    if bitrate_index in (0, 15) or rate_index == 3:
        return None
    rate = MPEG_RATES[rate_index + (6 if mpeg25 else 3 * lsf)]
    kbps = MPEG_BITRATES[(lsf, layer)][bitrate_index]
    padding = h >> 9 & 1
    channels = 1 if (h >> 6 & 3) == 3 else 2
    if layer == 2:
        size = kbps * 144000 // rate + padding
        per_frame = 1152
    else:
        size = kbps * 144000 // (rate << lsf) + padding
        per_frame = 576 if lsf else 1152
    return size, rate, channels, per_frame, layer


def mpeg_frames(data):
    """Splits an MPEG layer II/III file into frames, skipping ID3 tags and a leading Xing frame."""
    pos = 0
    if data[:3] == b"ID3" and len(data) >= 10:
        size = 0
        for b in data[6:10]:
            size = size << 7 | (b & 0x7F)
        pos = 10 + size
    frames = []
    first = None
    while pos < len(data):
        info = _mpeg_header(data, pos)
        if info is None or pos + info[0] > len(data):
            pos += 128 if data[pos:pos + 3] == b"TAG" else 1
            continue
        if first is None:
            first = info
        if info[1:] == first[1:]:
            frames.append(data[pos:pos + info[0]])
        pos += info[0]
    if first is None:
        raise ValueError("no MPEG frames found")
    if frames and (b"Xing" in frames[0][:48] or b"Info" in frames[0][:48]):
        frames = frames[1:]
    return MpegData(first[1], first[2], frames, len(frames) * first[3], first[4])


# --- the bank -----------------------------------------------------------------------------------

def _slot_frames(frames, channels):
    """The frames of a sample of more than two channels: mono or stereo frames of several streams
    taking turns, one frame of each in channel order. Each frame fills a whole number of 16 bytes,
    as many as the larger of it and the frame before it of the same stream take."""
    out = bytearray()
    previous = {}
    slot = 0
    for frame in frames:
        info = _mpeg_header(frame, 0)
        if info is None:
            raise ValueError("not an MPEG frame")
        size = max(len(frame), previous.get(slot, 0))
        out += frame + b"\0" * ((size + 15) // 16 * 16 - len(frame))
        previous[slot] = len(frame)
        slot = (slot + info[2]) % channels
    return bytes(out)


def _sample_data(sample, big_endian, mpeg_pad):
    fmt = sample.format
    if fmt == "mpeg":
        if sample.mpeg.channels > 2:
            return _slot_frames(sample.mpeg.frames, sample.mpeg.channels)
        out = bytearray()
        for frame in sample.mpeg.frames:
            out += frame
            if sample.mpeg.layer == 3 and mpeg_pad:
                out += b"\0" * ((-len(frame)) % mpeg_pad)
        return bytes(out)
    if fmt == "pcm8":
        return bytes(((v >> 8) + 128) & 0xFF for v in sample.frames)
    if fmt == "pcm16":
        return struct.pack(("%s%dh" % (">" if big_endian else "<", len(sample.frames))), *sample.frames)
    if fmt == "float":
        values = [v if isinstance(v, float) else v / 32768.0 for v in sample.frames]
        return struct.pack(("%s%df" % (">" if big_endian else "<", len(values))), *values)
    if fmt in ("ima", "ima-words"):
        return encode_ima(sample.frames, sample.channels, _ima_stereo_layout(sample))
    raise ValueError("unknown format %r" % fmt)


def _ima_stereo_layout(sample):
    return sample.format == "ima" and sample.channels == 2


def _sample_flags(sample):
    flags = FORMAT_FLAGS[sample.format] | sample.extra_flags
    if _ima_stereo_layout(sample):
        flags |= FLAG_IMA_STEREO_LAYOUT
    if sample.loop:
        flags |= FLAG_LOOP_BIDI if sample.loop[0] == "bidi" else FLAG_LOOP_NORMAL
    if sample.sync:
        flags |= FLAG_SYNC
        if not sample.sync_names:
            flags |= FLAG_SYNC_NO_NAMES
    return flags


def _full_header(sample, data_length, blank_name=False):
    extra = b""
    if sample.sync:
        extra = b"SYNC" + struct.pack("<I", len(sample.sync))
        for offset, name in sample.sync:
            extra += struct.pack("<I", offset)
            if sample.sync_names:
                text = (name or "").encode()[:SYNC_NAME_SIZE - 1]
                extra += text + b"\0" * (SYNC_NAME_SIZE - len(text))
    size = SAMPLE_HEADER_SIZE + len(extra)
    variation = sample.frequency_variation
    if sample.escape or size >= SIZE_ESCAPE:
        size = max(size, SIZE_ESCAPE + 1, int(sample.escape))
        extra += b"\0" * (size - SAMPLE_HEADER_SIZE - len(extra))
        size_field, variation = SIZE_ESCAPE, size
    else:
        size_field = size
    name = b"" if blank_name else sample.name.encode()[:NAME_SIZE - 1]
    loop_start, loop_end = 0, 0
    if sample.loop:
        loop_start = sample.loop[1] or 0
        loop_end = sample.loop[2] if sample.loop[2] is not None else max(sample.length() - 1, 0)
    header = struct.pack("<H30sIIIIIiHHHHffIHh", size_field, name, sample.length(), data_length,
                         loop_start, loop_end, _sample_flags(sample),
                         sample.frequency or sample.rate, sample.volume, sample.pan, sample.priority,
                         sample.channels, sample.min_distance, sample.max_distance, variation,
                         sample.volume_variation, sample.pan_variation)
    assert len(header) == SAMPLE_HEADER_SIZE
    return header + extra


def build_bank(samples, basic=False, identifier=None, version=0x40000, big_endian=False, mpeg_pad=0,
               magic=b"TSB4"):
    """Returns the bytes of a bank holding `samples` (a list of Sample). identifier: 16 bytes, or
    None for a bank whose headers are never shared."""
    if not samples:
        raise ValueError("a bank needs at least one sample")
    if samples[0].reuse:
        raise ValueError("the first sample cannot reuse data")
    if basic:
        first = samples[0]
        for s in samples[1:]:
            if (s.format, s.channels) != (first.format, first.channels) or s.reuse:
                raise ValueError("basic headers need one format and channel count for all samples")
    flags = (BANK_BASIC if basic else 0) | (BANK_BIG_ENDIAN if big_endian else 0)
    flags |= {0: 0, 2: BANK_MPEG_PAD2, 4: BANK_MPEG_PAD4}[mpeg_pad]
    headers = bytearray()
    data = bytearray()
    previous = None  # (sample, payload) whose data a reusing sample plays
    for index, sample in enumerate(samples):
        if sample.reuse:
            # An empty name: the header describes the previous sample's data again.
            source, payload = previous
            headers += _full_header(source, len(payload), blank_name=True)
            continue
        payload = _sample_data(sample, big_endian, mpeg_pad)
        if basic and index > 0:
            headers += struct.pack("<II", sample.length(), len(payload))
        else:
            headers += _full_header(sample, len(payload))
        data += payload + b"\0" * ((-len(payload)) % DATA_ALIGN)
        previous = (sample, payload)
    if identifier is None:
        identifier = b"\0" * 16
    if len(identifier) != 16:
        raise ValueError("the identifier is 16 bytes")
    if version < 0x40000:
        main = struct.pack("<4siIIII", magic, len(samples), len(headers), len(data), version, flags)
    else:
        main = struct.pack("<4siIIII8s16s", magic, len(samples), len(headers), len(data), version, flags,
                           b"\0" * 8, identifier)
    return bytes(main + headers + data)


# --- command line -------------------------------------------------------------------------------

def _span(text):
    if not text:
        return None, None
    start, _, end = text.partition(":")
    return int(start, 0), int(end, 0)


def parse_input(spec):
    """A Sample from one INPUT of the command line (see the module's help)."""
    parts = spec.split(",")
    path, settings = parts[0], {}
    for item in parts[1:]:
        key, _, value = item.partition("=")
        settings[key.strip()] = value.strip()
    base = os.path.splitext(os.path.basename(path))[0]
    ext = os.path.splitext(path)[1].lower()
    fmt = settings.get("format")
    if ext in (".mp2", ".mp3", ".mpg") or fmt == "mpeg":
        with open(path, "rb") as handle:
            mpeg = mpeg_frames(handle.read())
        sample = Sample(settings.get("name", base), mpeg.rate, mpeg.channels, fmt="mpeg", mpeg=mpeg)
    elif ext in (".raw", ".pcm"):
        rate, channels = int(settings.get("rate", "44100")), int(settings.get("channels", "1"))
        frames = read_raw(path, int(settings.get("bits", "16")))
        frames = frames[:len(frames) // channels * channels]
        sample = Sample(settings.get("name", base), rate, channels, frames, fmt or "pcm16")
    else:
        rate, channels, frames, wav_format = read_wav(path)
        chosen = fmt or wav_format
        if wav_format == "float" and chosen != "float":
            frames = [max(-32768, min(32767, int(round(v * 32768.0)))) for v in frames]
        sample = Sample(settings.get("name", base), rate, channels, frames, chosen)
    if sample.format not in FORMAT_FLAGS:
        raise ValueError("%s: unknown format %r" % (path, sample.format))
    for mode in ("loop", "bidi"):
        if mode in settings:
            start, end = _span(settings[mode])
            sample.loop = ("normal" if mode == "loop" else "bidi", start, end)
    for key in ("volume", "pan", "priority", "frequency"):
        if key in settings:
            setattr(sample, key, int(settings[key], 0))
    if "sync" in settings and settings["sync"]:
        for point in settings["sync"].split(";"):
            offset, _, name = point.partition(":")
            sample.sync.append((int(offset, 0), name or None))
    sample.sync_names = settings.get("syncnames", "1") != "0"
    sample.reuse = "reuse" in settings
    if "escape" in settings:
        sample.escape = int(settings["escape"] or "65536", 0)
    return sample


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-o", "--output", required=True, help="the bank to write")
    parser.add_argument("inputs", nargs="*", help="PATH[,setting=value...]")
    parser.add_argument("--list", help="a file with one INPUT per line")
    parser.add_argument("--basic", action="store_true", help="basic headers")
    parser.add_argument("--id", help="bank identifier: 32 hex digits, or auto")
    parser.add_argument("--bank-version", default="0x40000", help="header version (default 0x40000)")
    parser.add_argument("--big-endian", action="store_true", help="big-endian 16-bit and float data")
    parser.add_argument("--mpeg-pad", type=int, choices=(0, 2, 4), default=0, help="MPEG frame padding")
    parser.add_argument("--magic", default="TSB4", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    specs = list(args.inputs)
    if args.list:
        with open(args.list) as handle:
            base = os.path.dirname(os.path.abspath(args.list))
            for line in handle:
                line = line.split("#", 1)[0].strip()
                if line:
                    path = line.split(",", 1)[0]
                    if not os.path.isabs(path) and not os.path.exists(path):
                        line = os.path.join(base, line)
                    specs.append(line)
    if not specs:
        parser.error("no inputs")
    try:
        samples = [parse_input(spec) for spec in specs]
        identifier = None
        if args.id == "auto":
            identifier = hashlib.md5(build_bank(samples, args.basic)).digest()
        elif args.id:
            identifier = bytes.fromhex(args.id)
        bank = build_bank(samples, args.basic, identifier, int(args.bank_version, 0), args.big_endian,
                          args.mpeg_pad, args.magic.encode())
    except (OSError, ValueError) as error:
        print("tsb_pack: %s" % error, file=sys.stderr)
        return 1
    with open(args.output, "wb") as handle:
        handle.write(bank)
    return 0


if __name__ == "__main__":
    sys.exit(main())
