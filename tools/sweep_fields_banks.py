"""Field table of the sound banks (".tsb", magic "TSB4"): one row a field, each set to a value in range but wrong,
done to a bank the game loads whole (sounds/click.tsb, at start-up) and to
one it streams (music/menu.tsb, the menu's music). A field that would make a
read leave the sample's own bytes (a header past its block, data shorter than
its samples take or past the file's end) or the sound's 3-D attenuation no
number refuses the bank with a line naming it ("[tune] error loading <bank>:
..."; a sound the start-up loads is then fatal, "Failed to load sound: ...").
A field the format gives a meaning to whatever its value is read as the format
says and the game plays on (silent_ok): a loop end past the sample loops to its
last frame, a default frequency is played as it is, volume and pan beyond their
range are clamped, the bank's data size is not read, a header block or a data
length longer than its headers or samples take is skipped over.

Not in the tables, since no reader can tell them wrong from the bytes: the
bank flags (big-endian 16-bit data, frame padding: any bytes are valid PCM),
the sample's loop and placement flags (the game sets the loop of every sound
it plays), the default priority (it orders channels, never what is heard),
the variations (the game plays none), the name and the bank identifier.
"""
import re
import struct

from sweep_fields import FieldTable, Row

MAIN_HEADER_SIZE = 48
SAMPLE = MAIN_HEADER_SIZE  # the first sample's full header

# The banks each row is done to: one read whole, one streamed.
BANKS = ["sounds/click.tsb", "music/menu.tsb"]


def _word(data, at):
    return struct.unpack_from("<I", data, at)[0]


def _set(fmt, at, value_of):
    """A damage that sets the field of `fmt` at byte `at` to value_of(data)."""
    def damage(data, content):
        out = bytearray(data)
        struct.pack_into(fmt, out, at, value_of(data))
        return bytes(out)
    return damage


def _float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def _longer_header_block(data, content):
    """The header block 8 bytes longer than its headers, the samples' data after it."""
    data_start = MAIN_HEADER_SIZE + _word(data, 8)
    out = bytearray(data[:data_start]) + bytes(8) + data[data_start:]
    struct.pack_into("<I", out, 8, _word(data, 8) + 8)
    return bytes(out)


# The 48-byte main header: (field, damage, read as the format says).
MAIN_HEADER = [
    ("sample count one more than the bank holds", _set("<i", 4, lambda d: _word(d, 4) + 1), False),
    ("header size 8 bytes more than its headers", _longer_header_block, True),
    ("data size half its samples' data", _set("<I", 12, lambda d: _word(d, 12) // 2), True),
    ("version of the older generation", _set("<I", 16, lambda d: 0x30000), False),
]

# The first sample's 80-byte header: (field, damage, read as the format says).
SAMPLE_HEADER = [
    ("header size 4 bytes past the headers",
     _set("<H", SAMPLE, lambda d: struct.unpack_from("<H", d, SAMPLE)[0] + 4), False),
    ("length in samples times 100", _set("<I", SAMPLE + 32, lambda d: _word(d, SAMPLE + 32) * 100), False),
    ("length in bytes halved", _set("<I", SAMPLE + 36, lambda d: _word(d, SAMPLE + 36) // 2), False),
    ("loop end past the sample", _set("<I", SAMPLE + 44, lambda d: _word(d, SAMPLE + 32) * 2), True),
    ("format 8-bit for its 16-bit data",
     _set("<I", SAMPLE + 48, lambda d: _word(d, SAMPLE + 48) & ~0x10 | 0x8), True),
    ("frequency 1 Hz", _set("<i", SAMPLE + 52, lambda d: 1), True),
    ("volume 1000 of 255", _set("<H", SAMPLE + 56, lambda d: 1000), True),
    ("pan 1000 of 255", _set("<h", SAMPLE + 58, lambda d: 1000), True),
    ("2 channels for a mono sample", _set("<H", SAMPLE + 62, lambda d: 2), False),
    ("3-D distances negative", _set("<I", SAMPLE + 64, lambda d: _float_bits(-100.0)), False),
]

ROWS = [Row("bank header: " + field, damage, silent_ok=read) for field, damage, read in MAIN_HEADER] + \
    [Row("sample header: " + field, damage, silent_ok=read) for field, damage, read in SAMPLE_HEADER]

TABLES = [FieldTable("sound banks", re.compile("^(" + "|".join(re.escape(bank) for bank in BANKS) + ")$"), ROWS)]
