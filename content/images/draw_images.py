#!/usr/bin/python3
"""Draws the demo game's images: painted backgrounds, hidden objects,
buttons, frames, logos and progress bars. Everything is made here from
gradients and shapes; the same run always gives the same pixels.

Usage: draw_images.py OUT_DIR

OUT_DIR plays the part of "res/": images land at OUT_DIR/images/...,
OUT_DIR/publisher/logo1.png and so on, ready for the atlas packer.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
AMBER = (236, 160, 48, 255)
DARK_AMBER = (150, 86, 20, 255)
IVORY = (250, 240, 214, 255)
INK = (40, 28, 20, 255)
CLEAR = (0, 0, 0, 0)


def save(out, name, image):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    image.save(path)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vertical_gradient(size, top, bottom):
    w, h = size
    image = Image.new("RGBA", size)
    draw = ImageDraw.Draw(image)
    for y in range(h):
        draw.line([(0, y), (w - 1, y)], fill=mix(top, bottom, y / max(h - 1, 1)))
    return image


def glow(image, centre, radius, colour):
    """A soft round light painted over the image."""
    layer = Image.new("RGBA", image.size, CLEAR)
    draw = ImageDraw.Draw(layer)
    cx, cy = centre
    for step in range(radius, 0, -4):
        alpha = int(colour[3] * (1 - step / radius) ** 2)
        draw.ellipse([cx - step, cy - step, cx + step, cy + step], fill=colour[:3] + (alpha,))
    return Image.alpha_composite(image, layer.filter(ImageFilter.GaussianBlur(6)))


def font(size, bold=False):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def lantern(draw, cx, top, scale):
    """The game's emblem: a small amber lantern."""
    s = scale
    draw.arc([cx - 6 * s, top, cx + 6 * s, top + 10 * s], 180, 360, fill=INK, width=max(1, s))
    draw.rectangle([cx - 9 * s, top + 5 * s, cx + 9 * s, top + 8 * s], fill=INK)
    draw.rounded_rectangle([cx - 8 * s, top + 8 * s, cx + 8 * s, top + 30 * s], radius=3 * s, fill=AMBER,
                           outline=INK, width=max(1, s))
    draw.ellipse([cx - 4 * s, top + 13 * s, cx + 4 * s, top + 25 * s], fill=(255, 236, 150, 255))
    draw.rectangle([cx - 10 * s, top + 30 * s, cx + 10 * s, top + 33 * s], fill=INK)


# --- backgrounds -------------------------------------------------------------


def loading_background():
    image = vertical_gradient((480, 320), (34, 22, 48, 255), (120, 64, 30, 255))
    image = glow(image, (240, 130), 140, (255, 190, 90, 200))
    draw = ImageDraw.Draw(image)
    # Hills and a path under an evening sky.
    draw.polygon([(0, 250), (120, 215), (260, 240), (380, 205), (480, 230), (480, 320), (0, 320)],
                 fill=(48, 36, 30, 255))
    draw.polygon([(0, 290), (160, 262), (320, 285), (480, 268), (480, 320), (0, 320)], fill=(30, 22, 20, 255))
    lantern(draw, 240, 80, 3)
    draw.text((240, 200), "Amber Lantern 2", font=font(30, bold=True), fill=IVORY, anchor="mm")
    return image


def hall_background(moon=True):
    """The hidden-object room: wall, floor, a window and a shelf; the moon in
    the window unless the moon is a picture of its own (the hall's board
    has it rise)."""
    w, h = 960, 640
    image = vertical_gradient((w, h), (92, 60, 44, 255), (60, 40, 30, 255))
    draw = ImageDraw.Draw(image)
    floor_top = 430
    floor = vertical_gradient((w, h - floor_top), (110, 78, 50, 255), (70, 48, 30, 255))
    image.paste(floor, (0, floor_top))
    for x in range(-200, w, 90):  # floor boards running to the back
        draw.line([(x + 200, floor_top), (x, h)], fill=(58, 40, 26, 255), width=2)
    for y in range(40, floor_top, 60):  # wall panelling
        draw.line([(0, y), (w, y)], fill=(80, 52, 38, 255), width=1)
    draw.rectangle([600, 70, 820, 300], fill=(70, 110, 160, 255), outline=(50, 32, 22, 255), width=10)
    draw.line([(710, 70), (710, 300)], fill=(50, 32, 22, 255), width=6)
    draw.line([(600, 185), (820, 185)], fill=(50, 32, 22, 255), width=6)
    if moon:
        draw.ellipse([740, 100, 790, 150], fill=(240, 240, 210, 255))
    draw.rectangle([80, 200, 420, 214], fill=(100, 66, 36, 255))  # shelf
    draw.rectangle([120, 380, 360, 430], fill=(84, 54, 32, 255))  # table top
    draw.rectangle([140, 430, 160, 560], fill=(70, 44, 26, 255))
    draw.rectangle([320, 430, 340, 560], fill=(70, 44, 26, 255))
    draw.ellipse([440, 470, 760, 600], fill=(120, 30, 36, 255))  # rug
    draw.ellipse([470, 490, 730, 580], outline=(200, 160, 60, 255), width=4)
    image = glow(image, (710, 185), 180, (150, 180, 255, 90))
    return image


# --- hidden objects -----------------------------------------------------------


def canvas(size=64):
    image = Image.new("RGBA", (size, size), CLEAR)
    return image, ImageDraw.Draw(image)


def draw_key():
    image, d = canvas()
    d.ellipse([4, 20, 28, 44], outline=(200, 160, 40, 255), width=6)
    d.rectangle([26, 29, 60, 35], fill=(200, 160, 40, 255))
    d.rectangle([48, 35, 52, 44], fill=(200, 160, 40, 255))
    d.rectangle([56, 35, 60, 42], fill=(200, 160, 40, 255))
    return image


def draw_candle():
    image, d = canvas()
    d.rectangle([24, 24, 40, 58], fill=(245, 238, 220, 255), outline=(180, 170, 150, 255))
    d.line([(32, 24), (32, 18)], fill=INK, width=2)
    d.ellipse([27, 4, 37, 20], fill=(255, 190, 60, 255))
    d.ellipse([30, 10, 34, 18], fill=(255, 250, 200, 255))
    d.ellipse([16, 54, 48, 62], fill=(160, 160, 170, 255))
    return image


def draw_book():
    image, d = canvas()
    d.polygon([(8, 18), (50, 10), (58, 46), (16, 54)], fill=(120, 30, 40, 255), outline=(60, 10, 20, 255))
    d.polygon([(16, 54), (58, 46), (58, 50), (16, 58)], fill=(240, 230, 200, 255))
    d.line([(12, 20), (20, 55)], fill=(220, 180, 60, 255), width=2)
    return image


def draw_coin():
    image, d = canvas(48)
    d.ellipse([4, 4, 44, 44], fill=(230, 190, 60, 255), outline=(160, 120, 30, 255), width=3)
    d.ellipse([12, 12, 36, 36], outline=(190, 150, 40, 255), width=2)
    d.text((24, 24), "1", font=font(16, bold=True), fill=(160, 120, 30, 255), anchor="mm")
    return image


def draw_feather():
    image, d = canvas()
    d.line([(10, 58), (54, 6)], fill=(90, 80, 70, 255), width=2)
    for i in range(4, 40, 3):
        x, y = 10 + i * 44 / 52, 58 - i * 52 / 52
        d.line([(x, y), (x - 10, y - 12 + i / 6)], fill=(230, 230, 240, 255), width=2)
        d.line([(x, y), (x + 12, y - 4)], fill=(210, 215, 230, 255), width=2)
    return image


def draw_cup():
    image, d = canvas()
    d.polygon([(14, 18), (46, 18), (42, 54), (18, 54)], fill=(70, 120, 170, 255), outline=(30, 60, 100, 255))
    d.arc([38, 24, 58, 44], 270, 90, fill=(30, 60, 100, 255), width=4)
    d.ellipse([14, 14, 46, 22], fill=(40, 30, 20, 255))
    return image


def draw_scroll():
    image, d = canvas()
    d.rectangle([12, 14, 52, 50], fill=(240, 225, 180, 255))
    d.ellipse([6, 10, 18, 54], fill=(220, 200, 150, 255), outline=(150, 120, 70, 255))
    d.ellipse([46, 10, 58, 54], fill=(220, 200, 150, 255), outline=(150, 120, 70, 255))
    for y in range(20, 46, 6):
        d.line([(20, y), (44, y)], fill=(120, 100, 80, 255))
    return image


def draw_lantern_object():
    image, d = canvas()
    lantern(d, 32, 4, 2)
    return image


def draw_oil():
    """A small stoppered flask of lamp oil."""
    image, d = canvas()
    d.rectangle([27, 4, 37, 12], fill=(120, 76, 42, 255), outline=INK)  # the stopper
    d.rectangle([26, 12, 38, 24], fill=(200, 210, 200, 200), outline=INK)  # the neck
    d.ellipse([10, 20, 54, 60], fill=(200, 210, 200, 200), outline=INK, width=2)
    d.chord([13, 23, 51, 57], 20, 160, fill=(220, 170, 50, 255))  # the oil
    return image


def draw_box():
    image, d = canvas()
    d.rectangle([6, 22, 58, 56], fill=(110, 70, 40, 255), outline=(60, 36, 20, 255), width=2)
    d.rectangle([4, 14, 60, 24], fill=(130, 84, 48, 255), outline=(60, 36, 20, 255), width=2)
    d.rectangle([28, 26, 36, 36], fill=(210, 170, 60, 255))
    return image


OBJECTS = {
    "key": draw_key, "candle": draw_candle, "book": draw_book, "coin": draw_coin, "feather": draw_feather,
    "cup": draw_cup, "scroll": draw_scroll, "lantern": draw_lantern_object, "box": draw_box, "oil": draw_oil,
}


# --- interface pieces ---------------------------------------------------------


def button(size, face, edge, label=None):
    w, h = size
    image = Image.new("RGBA", size, CLEAR)
    face_image = vertical_gradient(size, mix(face, (255, 255, 255, 255), 0.3), face)
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w - 1, h - 1], radius=h // 3, fill=255)
    image.paste(face_image, (0, 0), mask)
    ImageDraw.Draw(image).rounded_rectangle([0, 0, w - 1, h - 1], radius=h // 3, outline=edge, width=2)
    if label:
        ImageDraw.Draw(image).text((w // 2, h // 2), label, font=font(h // 2, bold=True), fill=IVORY, anchor="mm")
    return image


BUTTON_STATES = {  # state suffix -> face colour
    "": (150, 92, 36, 255),
    "_hover": (190, 124, 50, 255),
    "_on": (110, 64, 24, 255),
    "_dis": (110, 104, 98, 255),
}
# The mini button holds the longest of its labels ("New player") whole, and
# the middle one the in-game menu's "Achievements" in the menu font, each
# clear of its outline by as much face again; the main menu's buttons, a
# phone screen's 30 points apart, stay apart. The middle one also holds the
# cheat menu's "Complete level" 4 clear of each side; it is no wider, so that
# the cheat entries flanking the in-game menu's Continue (200 wide, centred)
# 75 from each edge of the phone screen keep clear of it.
BUTTON_SIZES = {"menu": (160, 36), "mini": (108, 28), "midle": (130, 28), "big": (200, 34)}


def hint_button(filled):
    """The round hint (and skip-puzzle) button in the bottom-right corner. Its
    light face holds the black label ("Hint" or "Skip" in the big button font,
    about 48 wide) clear of the rim by as much face again as the rim is wide,
    at every row of the text's height, where the round face is narrower than
    its square; overhanging the corner by 2 it leaves the board clear left of
    x 418 and above y 258 on the phone screen. The filled face is the one that
    rises as it recharges."""
    size = 64
    image, d = canvas(size)
    face = (255, 214, 110, 255) if filled else (214, 190, 150, 255)
    d.ellipse([2, 2, size - 2, size - 2], fill=DARK_AMBER)
    d.ellipse([4, 4, size - 4, size - 4], fill=face)
    if filled:
        return glow(image, (size // 2, size // 2), size // 2 - 6, (255, 240, 180, 160))
    return image


def frame_piece(size, corner, fill=(60, 40, 30, 230)):
    """One corner or edge of a frame; corner names the sides that carry the border."""
    image = Image.new("RGBA", (size, size), fill)
    d = ImageDraw.Draw(image)
    edge = size - 1
    if "l" in corner:
        d.rectangle([0, 0, 3, edge], fill=AMBER)
    if "r" in corner:
        d.rectangle([edge - 3, 0, edge, edge], fill=AMBER)
    if "t" in corner:
        d.rectangle([0, 0, edge, 3], fill=AMBER)
    if "b" in corner:
        d.rectangle([0, edge - 3, edge, edge], fill=AMBER)
    return image


def container_close():
    """The close picture of an open container. The game draws it centred on
    the container's frame, while a tap shuts the container only in a band
    under the frame: less than 81 either side of its centre, from 10 above
    its bottom edge to 15 below it. The picture is therefore as wide as that
    band and twice as tall as half the frame's height and 15 more, clear but
    for a bar over the band, so the player sees where to tap. The demo's one
    container, the hall's drawer, is 80 high (draw_demo_location.py)."""
    frame_height = 80
    w, h = 160, 2 * (frame_height // 2 + 15)
    top = h - 24  # the band's first row, one below the 10 above the edge
    image = Image.new("RGBA", (w, h), CLEAR)
    bar = Image.new("RGBA", (w, h - top), CLEAR)
    bw, bh = bar.size
    face = vertical_gradient((bw, bh), mix((150, 40, 36, 230), (255, 255, 255, 255), 0.3), (150, 40, 36, 230))
    mask = Image.new("L", (bw, bh), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, bw - 1, bh - 1], radius=bh // 3, fill=255)
    bar.paste(face, (0, 0), mask)
    d = ImageDraw.Draw(bar)
    d.rounded_rectangle([0, 0, bw - 1, bh - 1], radius=bh // 3, outline=(60, 10, 10, 255), width=2)
    d.text((bw // 2, bh // 2), "x", font=font(bh * 2 // 3, bold=True), fill=IVORY, anchor="mm")
    image.paste(bar, (0, top))
    return image


CONTAINER_PIECES = {"lt": "lt", "ct": "t", "rt": "rt", "lc": "l", "rc": "r", "lb": "lb", "cb": "b", "rb": "rb"}


def profile_frame(size):
    image = Image.new("RGBA", size, CLEAR)
    d = ImageDraw.Draw(image)
    w, h = size
    # Light inside: the player list and the typed name are written in black.
    # Opaque: the menu's fireflies and sparks pass behind it unseen.
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=8, fill=(244, 232, 200, 255), outline=AMBER, width=3)
    d.rounded_rectangle([6, 6, w - 7, h - 7], radius=5, outline=DARK_AMBER, width=1)
    return image


def progress_back(size):
    w, h = size
    image = Image.new("RGBA", size, CLEAR)
    ImageDraw.Draw(image).rounded_rectangle([0, 0, w - 1, h - 1], radius=h // 2, fill=(30, 20, 16, 220),
                                            outline=AMBER, width=2)
    return image


def prompt_backdrop(size, plate):
    """What a cut-scene draws under its prompts: a screen-sized picture, clear
    but for the light plate that the black "Tap to skip" is written on, at the
    skip area below the story texts (plate: its centre and size)."""
    image = Image.new("RGBA", size, CLEAR)
    (cx, cy), (w, h) = plate
    box = [cx - w // 2, cy - h // 2, cx + w // 2 - 1, cy + h // 2 - 1]
    ImageDraw.Draw(image).rounded_rectangle(box, radius=h // 2, fill=(244, 232, 200, 190), outline=AMBER, width=2)
    return image


def progress_bar(size):
    w, h = size
    image = vertical_gradient(size, (255, 220, 120, 255), (220, 120, 30, 255))
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w - 1, h - 1], radius=h // 2, fill=255)
    out = Image.new("RGBA", size, CLEAR)
    out.paste(image, (0, 0), mask)
    return out


def publisher_logo(text, colour):
    image = Image.new("RGBA", (300, 120), CLEAR)
    d = ImageDraw.Draw(image)
    d.ellipse([8, 20, 88, 100], fill=colour, outline=INK, width=3)
    lantern(d, 48, 40, 1)
    d.text((100, 60), text, font=font(18, bold=True), fill=INK, anchor="lm")
    return image


def penalty_mark():
    image, d = canvas(32)
    d.line([(4, 4), (27, 27)], fill=(220, 40, 40, 255), width=5)
    d.line([(27, 4), (4, 27)], fill=(220, 40, 40, 255), width=5)
    return image


def beltpack_background():
    # It stops short of the hint button in the bottom-right corner, and at the
    # screen's bottom edge: the belt pack's square is placed 44 above it.
    image = vertical_gradient((400, 44), (70, 46, 30, 235), (40, 26, 18, 235))
    d = ImageDraw.Draw(image)
    d.line([(0, 1), (399, 1)], fill=AMBER, width=2)
    # One box per belt-pack slot: the slots lie 43 apart from x 21, centred at y 20.
    for x in range(21, 380, 43):
        d.rectangle([x - 20, 3, x + 20, 38], outline=DARK_AMBER, width=1)
    return image


# The pointer's pictures on a desktop, 24 pixels square: the normal arrow,
# the hand over something that takes a tap, the grip while an item is held
# and the text bar. Outlined in ink so that they show on light and dark.
CURSOR_SIZE = 24


def cursor(shape):
    image = Image.new("RGBA", (CURSOR_SIZE, CURSOR_SIZE), CLEAR)
    draw = ImageDraw.Draw(image)
    if shape == "normal":
        draw.polygon([(1, 1), (1, 19), (6, 14), (10, 22), (13, 21), (9, 13), (16, 13)], fill=IVORY, outline=INK)
    elif shape == "hand":
        draw.rounded_rectangle([5, 10, 18, 22], radius=4, fill=AMBER, outline=INK)
        draw.rounded_rectangle([8, 1, 11, 13], radius=1, fill=AMBER, outline=INK)
    elif shape == "drag":
        draw.ellipse([3, 3, 20, 20], fill=AMBER, outline=INK)
        draw.ellipse([9, 9, 14, 14], fill=DARK_AMBER)
    else:
        draw.rectangle([11, 2, 12, 21], fill=INK)
        draw.line([(8, 2), (15, 2)], fill=INK)
        draw.line([(8, 21), (15, 21)], fill=INK)
    return image


def main():
    out = sys.argv[1]
    for shape in ("normal", "hand", "drag", "text"):
        save(out, "images/cursors/%s.png" % shape, cursor(shape))
    save(out, "images/loading_bg.png", loading_background())
    save(out, "images/hall_bg.png", hall_background())
    for name, draw in OBJECTS.items():
        save(out, "images/objects/%s.png" % name, draw())
    for kind, size in BUTTON_SIZES.items():
        for state, face in BUTTON_STATES.items():
            save(out, "images/buttons/%s%s.png" % (kind, state), button(size, face, (60, 30, 10, 255)))
    save(out, "images/buttons/hint.png", hint_button(False))
    save(out, "images/buttons/hint_filled.png", hint_button(True))
    save(out, "images/buttons/close.png", container_close())
    for piece, sides in CONTAINER_PIECES.items():
        save(out, "images/frames/container_%s.png" % piece, frame_piece(16, sides))
    save(out, "images/frames/profile_small.png", profile_frame((200, 38)))
    # The list page's frame: between the New player button (ending at 130 on
    # the phone screen) and the Delete button (from 260), 3 clear of each.
    save(out, "images/frames/profile_big.png", profile_frame((300, 124)))
    save(out, "images/loading/progress_bg.png", progress_back((300, 28)))
    save(out, "images/loading/progress_pr.png", progress_bar((280, 12)))
    # The picture is centred on the screen's middle line, so the plate's centre
    # is the skip area's (240, 320 * 700 / 768) one row lower.
    save(out, "images/loading/progress_border.png", prompt_backdrop((480, 320), ((240, 292), (150, 24))))
    save(out, "images/loading/progress.png", progress_bar((200, 12)))
    save(out, "images/penalty_mark.png", penalty_mark())
    save(out, "images/beltpack_bg.png", beltpack_background())
    save(out, "publisher/logo1.png", publisher_logo("Amber Lantern", AMBER))
    save(out, "publisher/logo2.png", publisher_logo("Demo Studio", (120, 170, 220, 255)))


if __name__ == "__main__":
    main()
