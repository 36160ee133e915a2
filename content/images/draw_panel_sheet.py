#!/usr/bin/python3
"""Draws the sprite sheet of the cross-promotion panel: the grip tab that
stays at the screen's bottom edge, the arrows shown on it while the panel is
closed and open, the busy strip of twelve square frames and the new-content
badge, at the places the panel's layout records name.

Usage: draw_panel_sheet.py OUT_DIR

Writes OUT_DIR/ui.png (scale 1, for 480-pixel screens) and OUT_DIR/ui@2x.png
(scale 2). The same run always gives the same pixels.
"""
import math
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_images import AMBER, CLEAR, DARK_AMBER, INK, IVORY, font  # noqa: E402

BADGE_RED = (200, 40, 30, 255)
# Sprite places at scale 1 (x, y, width, height); scale 2 doubles them.
GRIP = (0, 24, 105, 40)
ARROW_CLOSED = (106, 32, 15, 9)
ARROW_OPEN = (106, 46, 15, 9)
BUSY_STRIP = (0, 6, 192, 16)
BUSY_FRAME = 16
BADGE = (123, 30, 25, 27)
SHEET = (256, 64)


def scaled(box, s):
    return tuple(v * s for v in box)


def draw_grip(draw, box, s):
    x, y, w, h = box
    # A tab with a rounded top; its lowest 5 points hang below the screen.
    draw.rounded_rectangle((x, y, x + w - 1, y + h + 8 * s), radius=10 * s, fill=DARK_AMBER)
    draw.rounded_rectangle((x + s, y + s, x + w - 1 - s, y + h + 8 * s), radius=9 * s, fill=AMBER)
    draw.text((x + 7 * s, y + 8 * s), "More games", font=font(10 * s, bold=True), fill=INK)


def draw_arrow(draw, box, up):
    x, y, w, h = box
    if up:
        points = [(x, y + h - 1), (x + w - 1, y + h - 1), (x + (w - 1) / 2, y)]
    else:
        points = [(x, y), (x + w - 1, y), (x + (w - 1) / 2, y + h - 1)]
    draw.polygon(points, fill=INK)


def draw_busy_strip(draw, box, frame, s):
    x, y, w, _ = box
    count = w // frame
    for i in range(count):
        cx, cy = x + i * frame + frame / 2, y + frame / 2
        for dot in range(8):
            angle = 2 * math.pi * dot / 8
            lit = (dot - i) % 8
            shade = tuple(int(IVORY[c] * (1 - lit / 10)) for c in range(3)) + (255 - lit * 24,)
            r = frame * 0.36
            px, py = cx + r * math.sin(angle), cy - r * math.cos(angle)
            draw.ellipse((px - 1.2 * s, py - 1.2 * s, px + 1.2 * s, py + 1.2 * s), fill=shade)


def draw_badge(draw, box, s):
    x, y, w, h = box
    draw.ellipse((x, y, x + w - 1, y + h - 1), fill=IVORY)
    draw.ellipse((x + 2 * s, y + 2 * s, x + w - 1 - 2 * s, y + h - 1 - 2 * s), fill=BADGE_RED)
    draw.text((x + w / 2, y + h / 2), "!", font=font(16 * s, bold=True), fill=IVORY, anchor="mm")


def sheet(s):
    image = Image.new("RGBA", scaled(SHEET, s), CLEAR)
    draw = ImageDraw.Draw(image)
    draw_busy_strip(draw, scaled(BUSY_STRIP, s), BUSY_FRAME * s, s)
    grip = scaled(GRIP, s)
    # The grip's sprite ends at its box: draw it on a layer cut to the box.
    layer = Image.new("RGBA", image.size, CLEAR)
    draw_grip(ImageDraw.Draw(layer), grip, s)
    x, y, w, h = grip
    image.paste(layer.crop((x, y, x + w, y + h)), (x, y))
    draw_arrow(draw, scaled(ARROW_CLOSED, s), up=True)
    draw_arrow(draw, scaled(ARROW_OPEN, s), up=False)
    draw_badge(draw, scaled(BADGE, s), s)
    return image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_panel_sheet.py OUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    sheet(1).save(os.path.join(out, "ui.png"))
    sheet(2).save(os.path.join(out, "ui@2x.png"))


if __name__ == "__main__":
    main()
