"""Field table of the bitmap fonts' descriptors (res/fonts/*.txt): each size,
count and rectangle of the descriptor set in range but wrong: the default
point size, the glyph cells' height and widths, the glyph advances and
offsets, the layer's ascent, offset and colour; and the sizes a descriptor
may give that the demo's do not (ascent padding, line spacing offset,
spacing, point range and point size), added to its main layer.
"""
import re

from sweep_fields import FieldTable, Row

NUMBER = re.compile(rb"-?[0-9]+")


def numbers_in(command, change):
    """The numbers of every command beginning with `command` (up to its
    ";") changed one by one by change(int); None when there is no such
    command."""
    pattern = re.compile(rb"(?m)^" + re.escape(command) + rb"[^;]*;")

    def damage(data, content):
        if not pattern.search(data):
            return None
        return pattern.sub(lambda m: NUMBER.sub(lambda n: str(change(int(n.group()))).encode(), m.group()), data)
    return damage


def last_number(command, value):
    """The last number of the command set to value."""
    pattern = re.compile(rb"(?m)^(" + re.escape(command) + rb"[^;]*?)(-?[0-9.]+)(\)?;)")

    def damage(data, content):
        if not pattern.search(data):
            return None
        return pattern.sub(lambda m: m.group(1) + value + m.group(3), data)
    return damage


def cell_height_x4(data, content):
    pattern = re.compile(rb"(CreateHorzSpanRectList \w+ \(0, 0, 0, )([0-9]+)\)")
    if not pattern.search(data):
        return None
    return pattern.sub(lambda m: m.group(1) + str(int(m.group(2)) * 4).encode() + b")", data)


def cell_widths_x4(data, content):
    pattern = re.compile(rb"(CreateHorzSpanRectList \w+ \([^)]*\)\s*)\(([^)]*)\);")
    if not pattern.search(data):
        return None
    return pattern.sub(lambda m: m.group(1) + b"(" + NUMBER.sub(lambda n: str(int(n.group()) * 4).encode(),
                                                                  m.group(2)) + b");", data)


def char_offsets_moved(data, content):
    """Every glyph's x offset 100 further right."""
    pattern = re.compile(rb"(?s)(LayerSetCharOffsets \w+ \w+\s*)(\(.*?\));")
    if not pattern.search(data):
        return None
    pair = re.compile(rb"\((-?[0-9]+), (-?[0-9]+)\)")
    return pattern.sub(lambda m: m.group(1) + pair.sub(lambda p: b"(" + str(int(p.group(1)) + 100).encode() +
                                                       b", " + p.group(2) + b")", m.group(2)) + b";", data)


def added(command):
    """A command the demo's descriptors do not give, for the main layer."""
    return lambda data, content: data + command + b"\n"


ROWS = [
    Row("default point size -2", last_number(b"SetDefaultPointSize", b"-2")),
    Row("ascent 30000", last_number(b"LayerSetAscent Main", b"30000")),
    Row("cell height x4", cell_height_x4),
    Row("cell widths x4", cell_widths_x4),
    Row("glyph widths x10", numbers_in(b"LayerSetCharWidths", lambda n: n * 10)),
    Row("glyph offsets 100 further", char_offsets_moved),
    Row("layer offset x100", numbers_in(b"LayerSetOffset", lambda n: n * 100)),
    Row("colour alpha 6", last_number(b"LayerSetColorMult", b"6")),
    Row("ascent padding 100", added(b"LayerSetAscentPadding Main 100;")),
    Row("line spacing offset 300", added(b"LayerSetLineSpacingOffset Main 300;")),
    Row("spacing 300", added(b"LayerSetSpacing Main 300;")),
    Row("point range 20 to 10", added(b"LayerPointRange Main 20 10;")),
    Row("point size -3", added(b"LayerSetPointSize Main -3;")),
]

TABLES = [FieldTable("font descriptors", re.compile(r"^res/fonts/[^/]*\.txt$"), ROWS)]
