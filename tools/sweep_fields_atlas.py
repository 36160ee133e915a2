"""Field tables of the tiles atlas: its table of images (res/tiles.bin), its
names (res/tiles.txt), its page list (res/tiles.images.txt), its list of the
pages' headers (res/tiles.images.bin) and the pages (res/tiles/*.pvr).

Each field is set in range but wrong in every entry or header that has it
(one run a row and file): a count one more or one fewer, a size quartered
or made four times larger, a rectangle moved half out of what holds it, a
header field that another layout of pixels would have. Operation words
other than quads are not in the demo's atlas, so they have no rows.
"""
import re

from sweep_fields import FieldTable, Row, put_words, read_file, words

TABLE = "res/tiles.bin"
NAMES = "res/tiles.txt"
PAGE_LIST = "res/tiles.images.txt"
HEADER_LIST = "res/tiles.images.bin"
HEADER_SIZE = 52
ENTRY_WORDS = 7
# Operand words after each operation code; a quad's page index is in its word.
OPERANDS = {0: 2, 3: 2, 6: 2, 10: 2, 11: 2, 12: 2, 13: 2, 14: 2, 4: 1, 15: 1, 16: 1, 5: 3}


# --- res/tiles.bin -----------------------------------------------------------

def entries_of(data):
    count = struct_count(data)
    return count, [words(data, 2 + 14 * i, ENTRY_WORDS, "<%dh") for i in range(count)]


def struct_count(data):
    return words(data, 0, 1, "<%dh")[0]


def with_entries(data, change):
    """Every entry changed by change(entry) (a list of seven values, trim x
    and y from the image's centre), kept within 16 bits."""
    out = bytearray(data)
    count, entries = entries_of(data)
    for i, entry in enumerate(entries):
        change(entry)
        put_words(out, 2 + 14 * i, [max(-32768, min(32767, v)) for v in entry], "<%dh")
    return bytes(out)


def with_count(delta):
    def damage(data, content):
        out = bytearray(data)
        put_words(out, 0, [struct_count(data) + delta], "<%dh")
        return bytes(out)
    return damage


def trim_past(axis):
    """The trimmed rectangle moved to start half its size before the image's
    far edge (x: axis 0, y: axis 1), where it has one."""
    def change(entry):
        size, trim = entry[4 + axis], entry[2 + axis]
        if trim >= 2:
            entry[axis] = size - trim // 2 - (size >> 1)
    return lambda data, content: with_entries(data, change)


def scaled(index, numerator, denominator):
    def change(entry):
        entry[index] = entry[index] * numerator // denominator
    return lambda data, content: with_entries(data, change)


def operation_ends_further(data, content):
    def change(entry):
        entry[6] = (entry[6] & 0xFFFF) + 1
        if entry[6] > 32767:
            entry[6] -= 65536
    return with_entries(data, change)


def page_sizes(content):
    """Width and height of each page, from the list of headers."""
    headers = read_file(content, HEADER_LIST)
    return [(words(headers, at, 3)[2], words(headers, at, 3)[1])
            for at in range(0, len(headers) - HEADER_SIZE + 1, HEADER_SIZE)]


def quads_past_page(axis):
    """Every quad (of an image trimmed to 2 pixels or more) made to start
    inside its page and end past its edge by half the trimmed size."""
    def damage(data, content):
        sizes = page_sizes(content)
        out = bytearray(data)
        count, entries = entries_of(data)
        ops_at = 2 + 14 * count
        start = 0
        for entry in entries:
            end = entry[6] & 0xFFFF
            op = start
            while op < end:
                word = words(data, ops_at + 2 * op, 1, "<%dH")[0]
                code = word & 0x3F
                trim = entry[2 + axis]
                if code == 0 and trim >= 2:
                    page = (word >> 8) | ((word & 0xC0) << 2)
                    edge = sizes[page][axis] if page < len(sizes) else 1024
                    put_words(out, ops_at + 2 * (op + 1 + axis), [edge - trim // 2], "<%dH")
                op += 1 + OPERANDS.get(code, 0)
            start = end
        return bytes(out)
    return damage


TABLE_ROWS = [
    Row("image count one more", with_count(1)),
    Row("image count one fewer", with_count(-1)),
    Row("trim x past the image", trim_past(0)),
    Row("trim y past the image", trim_past(1)),
    Row("trim width x4", scaled(2, 4, 1)),
    Row("trim height x4", scaled(3, 4, 1)),
    Row("width quartered", scaled(4, 1, 4)),
    Row("height quartered", scaled(5, 1, 4)),
    Row("operation end one word further", operation_ends_further),
    Row("quad u past its page", quads_past_page(0)),
    Row("quad v past its page", quads_past_page(1)),
]


# --- the lists of names and pages ---------------------------------------------

def lines_of(data):
    return data.split(b"\n")[:-1]


def joined(lines):
    return b"".join(line + b"\n" for line in lines)


LIST_ROWS = {
    NAMES: [
        Row("one name fewer", lambda data, content: joined(lines_of(data)[:-1])),
        Row("one name more", lambda data, content: joined(lines_of(data) + lines_of(data)[-1:])),
        Row("names in reverse order", lambda data, content: joined(lines_of(data)[::-1])),
    ],
    PAGE_LIST: [
        Row("one page fewer", lambda data, content: joined(lines_of(data)[:-1])),
        Row("one page more", lambda data, content: joined(lines_of(data) + [b"tiles/page999.pvr"])),
    ],
}


# --- PVR headers: the list of them and each page's own ------------------------

def with_flags_type(w):
    return (w[4] & ~0xFF) | 16  # RGBA 4444: half the bytes of 8888


# (row name, word index, new value from the header's words)
HEADER_FIELDS = [
    ("header length", 0, lambda w: 44),
    ("height halved", 1, lambda w: max(1, w[1] // 2)),
    ("width halved", 2, lambda w: max(1, w[2] // 2)),
    ("mipmap count", 3, lambda w: 3),
    ("pixel type 4444", 4, with_flags_type),
    ("pixel bytes halved", 5, lambda w: w[5] // 2),
    ("bits a pixel", 6, lambda w: 16),
    ("red mask", 7, lambda w: 0xFF00),
    ("green mask", 8, lambda w: 0xFF),
    ("blue mask", 9, lambda w: 0xFF000000),
    ("alpha mask", 10, lambda w: 0x0F),
    ("tag PSP!", 11, lambda w: 0x21505350),
    ("surface count", 12, lambda w: 2),
]


def headers_changed(index, value, every):
    def damage(data, content):
        out = bytearray(data)
        ends = range(HEADER_SIZE, len(data) + 1, HEADER_SIZE) if every else [HEADER_SIZE]
        for end in ends:
            w = words(data, end - HEADER_SIZE, 13)
            w[index] = value(w) & 0xFFFFFFFF
            put_words(out, end - HEADER_SIZE, w)
        return bytes(out)
    return damage


def header_rows(every):
    return [Row(name, headers_changed(index, value, every)) for name, index, value in HEADER_FIELDS]


def resized_without_list(data, content):
    """The page's size halved with the pixel bytes that size takes, over its
    pixels of the real size, and no list of headers to compare it with."""
    out = bytearray(data)
    w = words(data, 0, 13)
    w[1], w[2] = max(1, w[1] // 2), max(1, w[2] // 2)
    w[5] = w[1] * w[2] * w[6] // 8
    put_words(out, 0, w)
    return {None: bytes(out), HEADER_LIST: None}


HEADER_LIST_ROWS = header_rows(True) + [
    Row("one header fewer", lambda data, content: data[:-HEADER_SIZE]),
    Row("one header more", lambda data, content: data + data[-HEADER_SIZE:]),
]

PAGE_ROWS = header_rows(False) + [
    Row("pixel bytes added", lambda data, content: data + b"\0" * 4),
    Row("size halved, its bytes, no list", resized_without_list),
]


TABLES = [
    FieldTable("atlas table", re.compile("^" + re.escape(TABLE) + "$"), TABLE_ROWS),
    FieldTable("atlas names", re.compile("^" + re.escape(NAMES) + "$"), LIST_ROWS[NAMES]),
    FieldTable("atlas page list", re.compile("^" + re.escape(PAGE_LIST) + "$"), LIST_ROWS[PAGE_LIST]),
    FieldTable("atlas page headers", re.compile("^" + re.escape(HEADER_LIST) + "$"), HEADER_LIST_ROWS),
    FieldTable("atlas pages", re.compile(r"^res/tiles/.*\.pvr$"), PAGE_ROWS),
]
