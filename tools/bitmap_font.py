#!/usr/bin/python3
"""Draws a bitmap font: renders the glyphs of a TrueType font into one page
image and writes the font descriptor that maps them.

Usage: bitmap_font.py TTF SIZE OUT_DIR NAME [--chars TEXT] [--page-width N]
                      [--shadow DX,DY] [--point-size N]

OUT_DIR receives NAME.png (white glyphs whose alpha is the coverage) and
NAME.txt, the descriptor. The glyphs are described as one long row of cells
side by side (CreateHorzSpanRectList); the page holds that row wrapped into
rows of the page width, exactly as the descriptor's image map unwraps it: a
cell that would pass the right edge starts the next row. Each cell is as
high as the font's ascent plus descent and as wide as the glyph's ink or
advance, whichever reaches further; the glyph's left bearing becomes its x
offset and its advance its width.

With --shadow a second layer, "Shadow", copies the glyph layer, moves by
(DX, DY), draws black at 60% and sits 200 draw orders below the glyphs.
"""
import argparse
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

DEFAULT_CHARS = "".join(chr(c) for c in range(32, 127))


def quoted(ch):
    """A one-character string literal of the descriptor language."""
    if ch == "'":
        return '"\'"'
    if ch == "\\":
        return "'\\\\'"
    return "'" + ch + "'"


def measure(font, chars):
    ascent, descent = font.getmetrics()
    cells = []
    for ch in chars:
        advance = int(round(font.getlength(ch)))
        left, _, right, _ = font.getbbox(ch, anchor="ls")
        origin = min(0, left)
        width = max(advance, right) - origin
        cells.append({"char": ch, "advance": advance, "origin": origin, "width": max(width, 1)})
    return ascent, descent, cells


def place(cells, height, page_width):
    """Positions on the page that the descriptor's unwrapping gives back."""
    shift_x = shift_y = 0
    x = 0
    for cell in cells:
        w = cell["width"]
        if w > page_width:
            sys.exit("bitmap_font: glyph %r is wider than the page" % cell["char"])
        px, py = x - shift_x, shift_y
        if px + w > page_width:
            shift_x += px
            shift_y += height
            px, py = 0, shift_y
        cell["page"] = (px, py)
        x += w
    return shift_y + height


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ttf")
    parser.add_argument("size", type=int)
    parser.add_argument("out")
    parser.add_argument("name")
    parser.add_argument("--chars", default=DEFAULT_CHARS)
    parser.add_argument("--page-width", type=int, default=256)
    parser.add_argument("--shadow")
    parser.add_argument("--point-size", type=int)
    args = parser.parse_args()

    font = ImageFont.truetype(args.ttf, args.size)
    ascent, descent, cells = measure(font, args.chars)
    height = ascent + descent
    page_height = place(cells, height, args.page_width)
    page = Image.new("RGBA", (args.page_width, page_height), (255, 255, 255, 0))
    coverage = Image.new("L", page.size, 0)
    draw = ImageDraw.Draw(coverage)
    for cell in cells:
        px, py = cell["page"]
        draw.text((px - cell["origin"], py + ascent), cell["char"], font=font, fill=255, anchor="ls")
    page.putalpha(coverage)
    os.makedirs(args.out, exist_ok=True)
    page.save(os.path.join(args.out, args.name + ".png"))

    chars = ", ".join(quoted(c["char"]) for c in cells)
    lines = [
        "# %s at %d pixels, drawn by tools/bitmap_font.py" % (os.path.basename(args.ttf), args.size),
        "SetDefaultPointSize %d;" % (args.point_size or args.size),
        "Define Chars (%s);" % chars,
        "CreateHorzSpanRectList Cells (0, 0, 0, %d)\n  (%s);" % (height, ", ".join(str(c["width"]) for c in cells)),
        "CreateLayer Main;",
        "LayerSetImage Main '%s.png';" % args.name,
        "LayerSetAscent Main %d;" % ascent,
        "LayerSetImageMap Main Chars Cells;",
        "LayerSetCharWidths Main Chars\n  (%s);" % ", ".join(str(c["advance"]) for c in cells),
        "LayerSetCharOffsets Main Chars\n  (%s);" % ", ".join("(%d, 0)" % c["origin"] for c in cells),
    ]
    if args.shadow:
        dx, dy = (int(v) for v in args.shadow.split(","))
        lines += [
            "CreateLayerFrom Shadow Main;",
            "LayerSetOffset Shadow (%d, %d);" % (dx, dy),
            "LayerSetColorMult Shadow (0, 0, 0, 0.6);",
            "LayerSetBaseOrder Shadow -200;",
        ]
    with open(os.path.join(args.out, args.name + ".txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
