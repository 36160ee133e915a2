"""Field table of the sound banks (".tsb", magic "TSB4"): one row a field, each set to a value in range but wrong,
done to a bank the game loads whole (sounds/click.tsb, at start-up) and to
one it streams (music/menu.tsb, the menu's music). What a bank's header says
must be what its bytes are: a damaged field refuses the bank with a line
naming it ("[tune] error loading <bank>: ..."; a sound the start-up loads is
then fatal, "Failed to load sound: ..."), never plays wrong data in silence.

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


# The 48-byte main header: (field, damage).
MAIN_HEADER = [
    ("sample count one more than the bank holds", _set("<i", 4, lambda d: _word(d, 4) + 1)),
    ("header size 8 bytes more than its headers", _set("<I", 8, lambda d: _word(d, 8) + 8)),
    ("data size half its samples' data", _set("<I", 12, lambda d: _word(d, 12) // 2)),
    ("version of the older generation", _set("<I", 16, lambda d: 0x30000)),
]

# The first sample's 80-byte header: (field, damage).
SAMPLE_HEADER = [
    ("header size 4 bytes past the headers", _set("<H", SAMPLE, lambda d: struct.unpack_from("<H", d, SAMPLE)[0] + 4)),
    ("length in samples times 100", _set("<I", SAMPLE + 32, lambda d: _word(d, SAMPLE + 32) * 100)),
    ("length in bytes halved", _set("<I", SAMPLE + 36, lambda d: _word(d, SAMPLE + 36) // 2)),
    ("loop end past the sample", _set("<I", SAMPLE + 44, lambda d: _word(d, SAMPLE + 32) * 2)),
    ("format 8-bit for its 16-bit data", _set("<I", SAMPLE + 48, lambda d: _word(d, SAMPLE + 48) & ~0x10 | 0x8)),
    ("frequency 1 Hz", _set("<i", SAMPLE + 52, lambda d: 1)),
    ("volume 1000 of 255", _set("<H", SAMPLE + 56, lambda d: 1000)),
    ("pan 1000 of 255", _set("<h", SAMPLE + 58, lambda d: 1000)),
    ("2 channels for a mono sample", _set("<H", SAMPLE + 62, lambda d: 2)),
    ("3-D distances negative", _set("<I", SAMPLE + 64, lambda d: _float_bits(-100.0))),
]

ROWS = [Row("bank header: " + field, damage) for field, damage in MAIN_HEADER] + \
    [Row("sample header: " + field, damage) for field, damage in SAMPLE_HEADER]

TABLES = [FieldTable("sound banks", re.compile("^(" + "|".join(re.escape(bank) for bank in BANKS) + ")$"), ROWS)]
