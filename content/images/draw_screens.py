#!/usr/bin/python3
"""Draws the pictures of the demo game's screens: the main menu board, the
menu and option widgets, window frames, the intro cut-scene layers, the
upgrade panel skins, particle sprites and the achievement medals. Built from
the same gradients and shapes as draw_images.py; the same run always gives
the same pixels.

Usage: draw_screens.py OUT_DIR

OUT_DIR plays the part of "res/", as for draw_images.py.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_images import (AMBER, BUTTON_STATES, CLEAR, DARK_AMBER, INK, IVORY, button, canvas,  # noqa: E402
                         font, frame_piece, glow, lantern, mix, save, vertical_gradient)

NINE_PIECES = {"lt": "lt", "ct": "t", "rt": "rt", "lc": "l", "cc": "", "rc": "r", "lb": "lb", "cb": "b",
               "rb": "rb"}
# Frame sets of the text windows: file prefix -> piece size and fill. The
# text frames are light: the dialogs write black on them. The achievements,
# goal and review windows write black too, over the in-game menu, which
# their opaque frames hide.
DARK_FRAME = (60, 40, 30, 230)
LIGHT_FRAME = (244, 232, 200, 255)
# The light text frame (captions over the menu, objects' labels) is opaque:
# nothing behind it shows through its words.
WINDOW_FRAMES = {"text": (12, (244, 232, 200, 255)), "dialog": (24, DARK_FRAME), "achievements": (16, LIGHT_FRAME),
                 "review": (16, LIGHT_FRAME), "upgrade": (16, DARK_FRAME)}
EVENING_TOP = (34, 22, 48, 255)
EVENING_BOTTOM = (120, 64, 30, 255)


# --- menu widgets --------------------------------------------------------------


def volume_bar(label_space=104, track_end=182):
    """A music or sound row: room for the label on the left, a groove that the
    slider's thumb runs along on the right."""
    w, h = 220, 36
    image = button((w, h), (120, 76, 34, 255), (60, 30, 10, 255))
    d = ImageDraw.Draw(image)
    d.rounded_rectangle([label_space, h // 2 - 4, track_end, h // 2 + 4], radius=4, fill=(40, 26, 18, 255),
                        outline=DARK_AMBER)
    return image


def slider_thumb():
    image = Image.new("RGBA", (18, 28), CLEAR)
    d = ImageDraw.Draw(image)
    d.rounded_rectangle([1, 1, 16, 26], radius=5, fill=AMBER, outline=INK, width=2)
    d.line([(8, 7), (8, 20)], fill=DARK_AMBER, width=2)
    return image


def checkbox(checked):
    """A difficulty box: a light plate whose left part carries the label (the
    checkbox writes it from the plate's left edge) and the tick box on the
    right. The two boxes meet at the screen's centre: a clear margin on the
    right keeps their plates apart."""
    w, h = 112, 28
    image = Image.new("RGBA", (w + 6, h), CLEAR)
    d = ImageDraw.Draw(image)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=6, fill=IVORY, outline=DARK_AMBER, width=2)
    d.rounded_rectangle([w - 26, 4, w - 6, h - 5], radius=4, fill=(255, 255, 255, 255), outline=DARK_AMBER, width=2)
    if checked:
        d.line([(w - 22, 14), (w - 17, 20), (w - 9, 8)], fill=(40, 120, 40, 255), width=3)
    return image


def panel(size, fill=(60, 40, 30, 220)):
    """A rounded window background with an amber rim."""
    w, h = size
    image = Image.new("RGBA", size, CLEAR)
    d = ImageDraw.Draw(image)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=10, fill=fill, outline=AMBER, width=3)
    d.rounded_rectangle([6, 6, w - 7, h - 7], radius=7, outline=DARK_AMBER, width=1)
    return image


def parchment(size):
    """The credits frame: a light sheet the dark text reads well on."""
    w, h = size
    image = vertical_gradient(size, (246, 234, 204, 255), (226, 206, 164, 255))
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w - 1, h - 1], radius=12, fill=255)
    out = Image.new("RGBA", size, CLEAR)
    out.paste(image, (0, 0), mask)
    ImageDraw.Draw(out).rounded_rectangle([0, 0, w - 1, h - 1], radius=12, outline=DARK_AMBER, width=4)
    return out


def dialog_backdrop():
    """Dims the board behind a dialog that asks for the player's attention."""
    image = Image.new("RGBA", (480, 320), (10, 6, 4, 150))
    return glow(image, (240, 160), 200, (0, 0, 0, 60))


def free_mark():
    image, d = canvas(32)
    d.ellipse([2, 2, 29, 29], fill=(60, 150, 70, 255), outline=IVORY, width=2)
    d.text((16, 16), "+", font=font(20, bold=True), fill=IVORY, anchor="mm")
    return image


def key_marker(kind):
    """The rings and pins that mark a key object and the parts it collects."""
    if kind == "circle_big":
        image, d = canvas(64)
        d.ellipse([3, 3, 60, 60], outline=AMBER, width=4)
    elif kind == "circle_small":
        image, d = canvas(36)
        d.ellipse([2, 2, 33, 33], outline=AMBER, width=3)
    elif kind == "found":
        image, d = canvas(36)
        d.ellipse([2, 2, 33, 33], fill=(60, 150, 70, 200))
    else:
        colour = {"pinup": AMBER, "pin_fiding": (200, 200, 200, 255), "pin_found": (60, 170, 70, 255)}[kind]
        image, d = canvas(16)
        d.ellipse([2, 2, 13, 13], fill=colour, outline=INK, width=2)
    return image


# --- particles -----------------------------------------------------------------


def soft_dot(size, colour):
    """A round particle fading out from the middle; white so it takes any tint."""
    image = Image.new("RGBA", (size, size), CLEAR)
    d = ImageDraw.Draw(image)
    r = size / 2
    for step in range(int(r), 0, -1):
        alpha = int(255 * (1 - step / r) ** 1.5)
        d.ellipse([r - step, r - step, r + step - 1, r + step - 1], fill=colour[:3] + (alpha,))
    return image


def star(size):
    image = Image.new("RGBA", (size, size), CLEAR)
    d = ImageDraw.Draw(image)
    c = size / 2
    points = []
    for i in range(10):
        radius = c - 1 if i % 2 == 0 else c / 3
        angle = math.pi * i / 5 - math.pi / 2
        points.append((c + radius * math.cos(angle), c + radius * math.sin(angle)))
    d.polygon(points, fill=(255, 255, 255, 255))
    return image.filter(ImageFilter.GaussianBlur(0.6))


# --- main menu board -----------------------------------------------------------


def menu_sky():
    image = vertical_gradient((480, 320), EVENING_TOP, EVENING_BOTTOM)
    image = glow(image, (360, 110), 150, (255, 190, 90, 160))
    d = ImageDraw.Draw(image)
    for x, y in ((40, 30), (90, 60), (150, 20), (210, 50), (300, 25), (420, 45), (455, 15), (20, 90)):
        d.point([(x, y)], fill=IVORY)
    d.polygon([(0, 250), (110, 212), (250, 236), (370, 200), (480, 226), (480, 320), (0, 320)],
              fill=(48, 36, 30, 255))
    d.polygon([(0, 292), (170, 260), (320, 288), (480, 266), (480, 320), (0, 320)], fill=(30, 22, 20, 255))
    return image


def menu_cloud():
    image = Image.new("RGBA", (140, 44), CLEAR)
    d = ImageDraw.Draw(image)
    for x, y, r in ((30, 26, 16), (58, 18, 20), (88, 24, 17), (112, 28, 12)):
        d.ellipse([x - r, y - r, x + r, y + r], fill=(120, 90, 110, 150))
    return image.filter(ImageFilter.GaussianBlur(2))


def menu_lantern():
    image = Image.new("RGBA", (60, 100), CLEAR)
    d = ImageDraw.Draw(image)
    d.line([(30, 0), (30, 20)], fill=INK, width=2)
    lantern(d, 30, 18, 2)
    return glow(image, (30, 60), 30, (255, 200, 100, 120))


def flame_strip(frames=4):
    """A candle flame flickering over four cels laid side by side."""
    cel = 24
    image = Image.new("RGBA", (cel * frames, cel * 2), CLEAR)
    d = ImageDraw.Draw(image)
    for i in range(frames):
        lean = (i - 1.5) * 1.5
        x = i * cel + cel / 2
        height = 30 + 5 * math.sin(i * 1.7)
        d.polygon([(x - 7, 44), (x + lean, 44 - height), (x + 7, 44)], fill=(255, 170, 50, 230))
        d.polygon([(x - 3, 44), (x + lean / 2, 44 - height * 0.55), (x + 3, 44)], fill=(255, 245, 200, 255))
    return image


# --- intro cut-scene layers ----------------------------------------------------


def intro_sky():
    image = vertical_gradient((480, 320), (12, 14, 40, 255), (70, 50, 90, 255))
    d = ImageDraw.Draw(image)
    for i in range(60):  # a fixed scatter of stars
        x, y = (i * 97) % 480, (i * 53) % 200
        d.point([(x, y)], fill=(255, 255, 240, 160 + (i * 7) % 95))
    d.ellipse([380, 40, 430, 90], fill=(240, 236, 210, 255))
    return glow(image, (405, 65), 90, (200, 210, 255, 80))


def ridge(size, heights, colour):
    """A range of hills across the whole width; it starts and ends at the
    same height so that copies side by side join without a seam."""
    w, h = size
    image = Image.new("RGBA", size, CLEAR)
    step = w / (len(heights) - 1)
    outline = [(round(i * step), y) for i, y in enumerate(heights)]
    ImageDraw.Draw(image).polygon(outline + [(w, h), (0, h)], fill=colour)
    return image


def intro_far_hills():
    return ridge((480, 110), [60, 30, 52, 18, 44, 26, 60], (52, 40, 78, 255))


def intro_hills():
    return ridge((480, 140), [70, 30, 60, 20, 55, 40, 70], (28, 24, 44, 255))


def intro_house():
    image = Image.new("RGBA", (160, 130), CLEAR)
    d = ImageDraw.Draw(image)
    d.rectangle([20, 60, 140, 129], fill=(52, 38, 40, 255))
    d.polygon([(10, 62), (80, 10), (150, 62)], fill=(70, 40, 36, 255))
    d.rectangle([66, 86, 94, 129], fill=(30, 20, 20, 255))
    for x in (32, 108):
        d.rectangle([x, 76, x + 20, 96], fill=(255, 200, 90, 255))
    return glow(image, (80, 90), 60, (255, 190, 80, 90))


# --- upgrade panel skins -------------------------------------------------------


# The panel draws over the heads-up display, so its rails keep clear of the
# controls there (phone screen, 480 x 320): the menu button in the top-left
# corner (160 x 36), the belt pack along the bottom from the left (400 x 56)
# and the hint button in the bottom-right corner (60 x 60, 2 past the corner).
# Each rail is the part of its border image that is not transparent.
SKIN_RAILS = {  # side -> image size, then the rail's box inside it
    "left": ((10, 262), (0, 40, 10, 262)),
    "right": ((10, 252), (0, 0, 10, 252)),
    "top": ((140, 8), (0, 0, 140, 8)),
    "bottom": ((300, 6), (0, 0, 300, 6)),
}


def skin_border(side, colour):
    """One border of a skin: a slim studded rail, left and right down the
    screen's sides, top and bottom across the middle of its edges."""
    size, (x0, y0, x1, y1) = SKIN_RAILS[side]
    image = Image.new("RGBA", size, CLEAR)
    w, h = x1 - x0, y1 - y0
    rail = vertical_gradient((w, h), mix(colour, IVORY, 0.3), colour)
    d = ImageDraw.Draw(rail)
    d.rectangle([0, 0, w - 1, h - 1], outline=INK)
    step = 40
    r = min(w, h) // 2 - 2
    for i in range(step // 2, max(w, h), step):  # studs along the rail
        x, y = (w // 2, i) if h > w else (i, h // 2)
        d.ellipse([x - r, y - r, x + r, y + r], fill=IVORY)
    image.paste(rail, (x0, y0))
    return image


def diamond(colour, size=20):
    image = Image.new("RGBA", (size, size), CLEAR)
    d = ImageDraw.Draw(image)
    c = size // 2
    d.polygon([(c, 1), (size - 2, c), (c, size - 2), (1, c)], fill=colour, outline=INK)
    d.polygon([(c, 3), (size - 6, c), (c, c)], fill=mix(colour, (255, 255, 255, 255), 0.5))
    return image


def diamond_slot(size=20):
    """The empty socket a diamond of the upgrade panel is set into."""
    image = Image.new("RGBA", (size, size), CLEAR)
    d = ImageDraw.Draw(image)
    c = size // 2
    d.polygon([(c, 1), (size - 2, c), (c, size - 2), (1, c)], fill=(30, 22, 18, 220), outline=(200, 170, 110, 255))
    return image


# --- characters ----------------------------------------------------------------


def keeper_portrait():
    """The lantern keeper who speaks in the dialogs: a robed figure with a lamp."""
    image = Image.new("RGBA", (120, 200), CLEAR)
    d = ImageDraw.Draw(image)
    d.polygon([(20, 199), (40, 90), (80, 90), (100, 199)], fill=(70, 60, 110, 255), outline=INK)
    d.ellipse([38, 36, 82, 84], fill=(236, 200, 160, 255), outline=INK, width=2)
    d.pieslice([34, 28, 86, 80], 180, 360, fill=(200, 200, 210, 255))  # grey hair
    d.ellipse([50, 56, 55, 61], fill=INK)
    d.ellipse([65, 56, 70, 61], fill=INK)
    d.arc([52, 62, 68, 74], 20, 160, fill=INK, width=2)
    lantern(d, 100, 110, 1)
    return image


def hint_owl():
    """The little owl that leans towards whatever the hint points at."""
    image = Image.new("RGBA", (56, 64), CLEAR)
    d = ImageDraw.Draw(image)
    d.ellipse([6, 14, 50, 62], fill=(140, 100, 70, 255), outline=INK, width=2)
    d.ellipse([14, 34, 42, 60], fill=(220, 190, 150, 255))
    d.polygon([(8, 18), (14, 2), (22, 16)], fill=(140, 100, 70, 255), outline=INK)
    d.polygon([(34, 16), (42, 2), (48, 18)], fill=(140, 100, 70, 255), outline=INK)
    for x in (20, 36):
        d.ellipse([x - 8, 18, x + 8, 34], fill=IVORY, outline=INK)
        d.ellipse([x - 3, 23, x + 3, 29], fill=INK)
    d.polygon([(25, 32), (31, 32), (28, 38)], fill=AMBER)
    return image


# --- achievements --------------------------------------------------------------


def medal(number):
    hue = (number * 37) % 360
    colour = tuple(int(150 + 80 * math.sin(math.radians(hue + k * 120))) for k in range(3)) + (255,)
    image = Image.new("RGBA", (96, 96), CLEAR)
    d = ImageDraw.Draw(image)
    d.ellipse([4, 4, 91, 91], fill=colour, outline=DARK_AMBER, width=5)
    d.ellipse([16, 16, 79, 79], outline=IVORY, width=2)
    d.text((48, 48), "%d" % number, font=font(30, bold=True), fill=INK, anchor="mm")
    return image


def main():
    out = sys.argv[1]
    # Menu buttons: the store and upgrade buttons as wide as the big one, and
    # low enough to sit between Play and Options.
    for kind, face in (("upgrade", (60, 110, 60, 255)), ("promo", (70, 90, 140, 255))):
        for state in ("", "_hover", "_on"):
            shade = mix(face, BUTTON_STATES[state], 0.35)
            save(out, "images/buttons/%s%s.png" % (kind, state), button((200, 28), shade, (20, 30, 20, 255)))
    save(out, "images/menu/soundvolume.png", volume_bar())
    save(out, "images/menu/slider.png", slider_thumb())
    save(out, "images/menu/checkbox_on.png", checkbox(True))
    save(out, "images/menu/checkbox_off.png", checkbox(False))
    save(out, "images/frames/credits.png", parchment((366, 190)))
    # The skip and tutorial questions place their buttons from its top down to
    # 248 + 14 on the phone screen, above the belt pack that is drawn over them.
    save(out, "images/frames/confirm.png", panel((340, 230)))
    for prefix, (size, fill) in WINDOW_FRAMES.items():
        for piece, sides in NINE_PIECES.items():
            save(out, "images/frames/%s_%s.png" % (prefix, piece), frame_piece(size, sides, fill))
    save(out, "images/back.png", dialog_backdrop())
    save(out, "images/free.png", free_mark())
    for kind in ("circle_big", "circle_small", "found", "pinup", "pin_fiding", "pin_found"):
        save(out, "images/key/%s.png" % kind, key_marker(kind))
    save(out, "images/particles/dot.png", soft_dot(16, (255, 255, 255, 255)))
    save(out, "images/particles/star.png", star(16))
    # The same for the effects drawn on a location's board, which keep their
    # size where the screen's are doubled.
    save(out, "locations/particles/dot.png", soft_dot(16, (255, 255, 255, 255)))
    save(out, "locations/particles/star.png", star(16))

    save(out, "mainmenu/sky.png", menu_sky())
    save(out, "mainmenu/cloud.png", menu_cloud())
    save(out, "mainmenu/lantern.png", menu_lantern())
    save(out, "mainmenu/flame.png", flame_strip())

    save(out, "pxs/PX_intro/sky.png", intro_sky())
    save(out, "pxs/PX_intro/far_hills.png", intro_far_hills())
    save(out, "pxs/PX_intro/hills.png", intro_hills())
    save(out, "pxs/PX_intro/house.png", intro_house())

    for skin, colour in (("amber", (150, 92, 36, 255)), ("river", (50, 100, 140, 255))):
        for side in ("left", "right", "top", "bottom"):
            save(out, "guis/%s/%s.png" % (skin, side), skin_border(side, colour))
    save(out, "guis/amber/diamond.png", diamond((240, 170, 60, 255)))
    save(out, "guis/river/diamond.png", diamond((90, 170, 240, 255)))
    save(out, "objs/UpgradeGUI/slot.png", diamond_slot())
    save(out, "objs/UpgradeGUI/diamond.png", diamond((255, 236, 160, 255)))

    save(out, "objs/HintCharacter/owl.png", hint_owl())
    save(out, "characters/keeper.png", keeper_portrait())
    save(out, "pxs/PX_intro/keeper.png", keeper_portrait())  # cut-scene layers live in their folder

    for number in range(1, 15):
        save(out, "Achievements_big/%02d.png" % number, medal(number))


if __name__ == "__main__":
    main()
