#!/usr/bin/python3
"""Draws the images of the social-network views: the log-in button in its
states and styles, the dialog's icon and its close button, in the game's own
amber colours (no network's look).

Usage: draw_social_images.py OUT_DIR

Writes into OUT_DIR (the bundle's "SNConnect.bundle/images/") each image at
scale 1 and, with "@2x" before ".png", at scale 2:
  login.png, login_down.png       "Connect" (normal style), pressed
  login2.png, login2_down.png     "Connect to the network" (wide style), pressed
  logout.png, logout_down.png     "Log out" (a connected player), pressed
  snicon.png                      16 x 16 icon of the dialogs' title bar
  close.png                       20 x 20 close button of the dialogs
Every shape is drawn four times larger and scaled down, so edges are smooth.
The same run always gives the same pixels.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
SUPERSAMPLE = 4

AMBER_TOP = (240, 172, 66, 255)
AMBER_BOTTOM = (184, 108, 30, 255)
PRESSED_TOP = (186, 122, 42, 255)
PRESSED_BOTTOM = (136, 78, 20, 255)
OUTLINE = (92, 50, 16, 255)
WHITE = (255, 255, 255, 255)
SHADOW = (70, 36, 8, 160)
# The close button keeps the colour of the dialogs' own close title.
CLOSE = (167, 184, 216, 255)
CLOSE_SHADOW = (40, 52, 84, 170)

BUTTONS = {
    "login": ("Connect", 84),
    "login2": ("Connect to the network", 176),
    "logout": ("Log out", 84),
}
BUTTON_HEIGHT = 26


def gradient(size, top, bottom):
    w, h = size
    image = Image.new("RGBA", size)
    pixels = image.load()
    for y in range(h):
        t = y / max(1, h - 1)
        colour = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
        for x in range(w):
            pixels[x, y] = colour
    return image


def network_glyph(draw, cx, cy, r, fill):
    """Three joined dots: a small network."""
    dots = [(cx - r, cy + r * 0.7), (cx + r, cy + r * 0.7), (cx, cy - r)]
    width = max(1, round(r * 0.28))
    for i, a in enumerate(dots):
        b = dots[(i + 1) % 3]
        draw.line([a, b], fill=fill, width=width)
    dot = r * 0.42
    for x, y in dots:
        draw.ellipse((x - dot, y - dot, x + dot, y + dot), fill=fill)


def button(text, width, pressed, scale):
    s = scale * SUPERSAMPLE
    w, h = width * s, BUTTON_HEIGHT * s
    radius = 6 * s
    top, bottom = (PRESSED_TOP, PRESSED_BOTTOM) if pressed else (AMBER_TOP, AMBER_BOTTOM)
    body = gradient((w, h), top, bottom)
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, w - 1, h - 1), radius=radius, fill=255)
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    image.paste(body, (0, 0), mask)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, w - 1, h - 1), radius=radius, outline=OUTLINE, width=s)
    network_glyph(draw, 13 * s, h / 2, 5 * s, WHITE)
    font = ImageFont.truetype(FONT, 11 * s)
    left, top_edge, right, bottom_edge = draw.textbbox((0, 0), text, font=font)
    x = 24 * s + ((w - 28 * s) - (right - left)) / 2 - left
    y = (h - (bottom_edge - top_edge)) / 2 - top_edge
    draw.text((x + s, y + s), text, font=font, fill=SHADOW)
    draw.text((x, y), text, font=font, fill=WHITE)
    return image.resize((width * scale, BUTTON_HEIGHT * scale), Image.LANCZOS)


def icon(scale):
    s = scale * SUPERSAMPLE
    size = 16 * s
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    body = gradient((size, size), AMBER_TOP, AMBER_BOTTOM)
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, size - 1, size - 1), radius=4 * s, fill=255)
    image.paste(body, (0, 0), mask)
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, size - 1, size - 1), radius=4 * s, outline=OUTLINE, width=s)
    network_glyph(draw, size / 2, size / 2 + s * 0.5, 4.5 * s, WHITE)
    return image.resize((16 * scale, 16 * scale), Image.LANCZOS)


def close_button(scale):
    s = scale * SUPERSAMPLE
    size = 20 * s
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    a, b = 5.5 * s, size - 5.5 * s
    for offset, colour in ((s, CLOSE_SHADOW), (0, CLOSE)):
        for line in (((a, a), (b, b)), ((a, b), (b, a))):
            (x0, y0), (x1, y1) = line
            draw.line([(x0 + offset, y0 + offset), (x1 + offset, y1 + offset)], fill=colour, width=round(2.5 * s))
            for x, y in ((x0, y0), (x1, y1)):
                r = 1.25 * s
                draw.ellipse((x + offset - r, y + offset - r, x + offset + r, y + offset + r), fill=colour)
    return image.resize((20 * scale, 20 * scale), Image.LANCZOS)


def save(out, name, scale, image):
    suffix = "@2x" if scale == 2 else ""
    image.save(os.path.join(out, name + suffix + ".png"), optimize=False)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_social_images.py OUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for scale in (1, 2):
        for name, (text, width) in BUTTONS.items():
            save(out, name, scale, button(text, width, False, scale))
            save(out, name + "_down", scale, button(text, width, True, scale))
        save(out, "snicon", scale, icon(scale))
        save(out, "close", scale, close_button(scale))


if __name__ == "__main__":
    main()
