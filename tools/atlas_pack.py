#!/usr/bin/python3
"""Packs a folder of PNG images into the tiles atlas.

Usage: atlas_pack.py SOURCE_DIR OUT_DIR [--page-size N] [--composites FILE]
                     [--pages-dir NAME] [--no-headers]

SOURCE_DIR plays the part of "res/": an image at SOURCE_DIR/a/b.png is named
"a/b.png". OUT_DIR receives "tiles.bin", "tiles.txt", "tiles.images.txt",
"tiles.images.bin" (unless --no-headers) and the page images, uncompressed
RGBA PVR files under OUT_DIR/<pages-dir>/.

With --extrude each image is laid on the page with a one-pixel border that
repeats its edge pixels, so that a filtered draw stretched far past the
image's size samples its own edge colour there, not its neighbour's or the
page's clear background.

Each image is trimmed to its non-transparent pixels and placed on a page by
shelf packing; its program is one quad. A composites file (JSON, a list of
objects) adds images made only of operations:
  {"name": "box.png", "width": 40, "height": 20, "trim": [x, y, w, h],
   "ops": [["include", "a.png"], ["mirror_x"], ["mirror_y"], ["offset", dx, dy],
           ["timed", a, b, c], ["color", packed], ["line", dx, dy],
           ["fill", w, h], ["frame", w, h], ["mode", m], ["quad_of", "a.png"],
           ["raw", code, operand, ...]]}
"quad_of" copies another image's quad (its page and position); "color" takes
the renderer's packed colour r | g << 8 | b << 16 | a << 24.

File layout (little-endian): tiles.bin is int16 N, then N entries of seven
int16 (trim x and trim y relative to the image centre, trim width, trim
height, width, height, end of the image's operations), then the operation
words. tiles.txt and tiles.images.txt hold one name or page path per line,
each ended by a newline; names are sorted case-blind. tiles.images.bin holds
each page's 52-byte PVR header.
"""
import argparse
import json
import os
import struct
import sys

from PIL import Image

PVR_HEADER = struct.Struct("<13I")
PVR_TAG = 0x21525650  # "PVR!"
PIXEL_TYPE_RGBA8888 = 18
MAX_IMAGES = 32767
MAX_WORDS = 65535
MAX_PAGES = 512
PADDING = 1

OPS = {"mirror_x": (1, 0), "mirror_y": (2, 0), "offset": (3, 2), "timed": (5, 3),
       "line": (10, 2), "fill": (11, 2), "frame": (12, 2), "mode": (15, 1)}


def fail(message):
    sys.exit("atlas_pack: " + message)


def pvr_header(width, height):
    return PVR_HEADER.pack(52, height, width, 0, PIXEL_TYPE_RGBA8888, width * height * 4, 32,
                           0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, PVR_TAG, 1)


def word(value):
    if not -32768 <= value <= 65535:
        fail("operand %d does not fit in 16 bits" % value)
    return value & 0xFFFF


def quad_word(page):
    return ((page & 0xFF) << 8) | (((page >> 8) & 3) << 6)


class Shelf:
    def __init__(self, size):
        self.size = size
        self.pages = []  # PIL images
        self.x = self.y = self.shelf_height = 0

    def place(self, w, h):
        if w + PADDING > self.size or h + PADDING > self.size:
            fail("an image of %dx%d does not fit on a %d page" % (w, h, self.size))
        if not self.pages:
            self.new_page()
        if self.x + w + PADDING > self.size:
            self.x, self.y, self.shelf_height = 0, self.y + self.shelf_height, 0
        if self.y + h + PADDING > self.size:
            self.new_page()
        at = (len(self.pages) - 1, self.x, self.y)
        self.x += w + PADDING
        self.shelf_height = max(self.shelf_height, h + PADDING)
        return at

    def new_page(self):
        if len(self.pages) == MAX_PAGES:
            fail("more than %d pages" % MAX_PAGES)
        self.pages.append(Image.new("RGBA", (self.size, self.size), (0, 0, 0, 0)))
        self.x = self.y = self.shelf_height = 0


def extruded(picture):
    """The picture inside a one-pixel border copied from its outermost rows and columns."""
    w, h = picture.size
    out = Image.new("RGBA", (w + 2, h + 2))
    out.paste(picture, (1, 1))
    out.paste(picture.crop((0, 0, w, 1)), (1, 0))
    out.paste(picture.crop((0, h - 1, w, h)), (1, h + 1))
    out.paste(out.crop((1, 0, 2, h + 2)), (0, 0))
    out.paste(out.crop((w, 0, w + 1, h + 2)), (w + 1, 0))
    return out


def collect(source):
    found = []
    for root, _, files in os.walk(source):
        for name in files:
            if name.lower().endswith(".png"):
                full = os.path.join(root, name)
                found.append((os.path.relpath(full, source).replace(os.sep, "/"), full))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("out")
    parser.add_argument("--page-size", type=int, default=512)
    parser.add_argument("--composites")
    parser.add_argument("--pages-dir", default="tiles")
    parser.add_argument("--no-headers", action="store_true")
    parser.add_argument("--extrude", action="store_true")
    args = parser.parse_args()

    records = {}  # name -> dict(width, height, trim, ops) with ops as symbolic lists
    pictures = sorted(collect(args.source), key=lambda item: item[0])
    shelf = Shelf(args.page_size)
    # Tall images first keeps shelves full.
    loaded = []
    for name, full in pictures:
        picture = Image.open(full).convert("RGBA")
        loaded.append((name, picture))
    loaded.sort(key=lambda item: (-item[1].size[1], item[0]))
    for name, picture in loaded:
        w, h = picture.size
        box = picture.getchannel("A").getbbox()
        if box is None:
            records[name] = {"width": w, "height": h, "trim": (0, 0, 0, 0), "ops": []}
            continue
        trimmed = picture.crop(box)
        tw, th = trimmed.size
        if args.extrude:
            page, px, py = shelf.place(tw + 2, th + 2)
            shelf.pages[page].paste(extruded(trimmed), (px, py))
            px, py = px + 1, py + 1
        else:
            page, px, py = shelf.place(tw, th)
            shelf.pages[page].paste(trimmed, (px, py))
        records[name] = {"width": w, "height": h, "trim": (box[0], box[1], tw, th),
                         "ops": [["quad", page, px, py]]}

    if args.composites:
        with open(args.composites) as f:
            for item in json.load(f):
                trim = tuple(item.get("trim", (0, 0, item["width"], item["height"])))
                records[item["name"]] = {"width": item["width"], "height": item["height"], "trim": trim,
                                         "ops": item["ops"]}

    names = sorted(records, key=lambda n: n.encode().lower())
    if len(names) > MAX_IMAGES:
        fail("more than %d images" % MAX_IMAGES)
    index = {name: i for i, name in enumerate(names)}

    def encode(op):
        kind = op[0]
        if kind == "quad":
            return [quad_word(op[1]), op[2], op[3]]
        if kind == "quad_of":
            for inner in records[op[1]]["ops"]:
                if inner[0] == "quad":
                    return encode(inner)
            fail("%s has no quad" % op[1])
        if kind == "include":
            if op[1] not in index:
                fail("include of unknown image " + op[1])
            return [4, index[op[1]]]
        if kind == "color":
            packed = op[1] & 0xFFFFFFFF
            return [6, packed >> 16, packed & 0xFFFF]
        if kind == "raw":
            return list(op[1:])
        code, count = OPS[kind]
        if len(op) != count + 1:
            fail("%s takes %d operands" % (kind, count))
        return [code] + list(op[1:])

    entries = bytearray()
    words = []
    for name in names:
        record = records[name]
        for op in record["ops"]:
            words.extend(word(v) for v in encode(op))
        if len(words) > MAX_WORDS:
            fail("more than %d operation words" % MAX_WORDS)
        w, h = record["width"], record["height"]
        tx, ty, tw, th = record["trim"]
        entries += struct.pack("<7h", tx - (w >> 1), ty - (h >> 1), tw, th, w, h,
                               struct.unpack("<h", struct.pack("<H", len(words)))[0])

    os.makedirs(os.path.join(args.out, args.pages_dir), exist_ok=True)
    with open(os.path.join(args.out, "tiles.bin"), "wb") as f:
        f.write(struct.pack("<h", len(names)))
        f.write(entries)
        f.write(struct.pack("<%dH" % len(words), *words))
    with open(os.path.join(args.out, "tiles.txt"), "wb") as f:
        f.write(b"".join(n.encode() + b"\n" for n in names))
    page_names = ["%s/page%03d.pvr" % (args.pages_dir, k) for k in range(len(shelf.pages))]
    with open(os.path.join(args.out, "tiles.images.txt"), "wb") as f:
        f.write(b"".join(p.encode() + b"\n" for p in page_names))
    headers = bytearray()
    for page, path in zip(shelf.pages, page_names):
        header = pvr_header(*page.size)
        headers += header
        with open(os.path.join(args.out, path), "wb") as f:
            f.write(header)
            f.write(page.tobytes())
    if not args.no_headers:
        with open(os.path.join(args.out, "tiles.images.bin"), "wb") as f:
            f.write(headers)


if __name__ == "__main__":
    main()
