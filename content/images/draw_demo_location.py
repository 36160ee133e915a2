#!/usr/bin/python3
"""Draws the pictures of the demo location's own files: the hall as a board
picture with its hidden objects and the drawer, the moon that rises in the
hall's window and its flickering light, the lantern (bare, dry and burning) and its two pieces
with the looks of the pieces the player carries, the padlock on the hall's box,
the stone that goes to the upgrade panel, the fish tank and its fish, the
wall cabinet with its close-up and the letter in it (and unfolded, as it is read),
the old box's close-up with its lid, the glow under the lid and its dials, and the keeper and the traveller who talk in
the dialogs. The room and the hidden objects are the ones draw_images.py
paints, whose painting helpers are used here too.

Usage: draw_demo_location.py OUT_DIR

OUT_DIR plays the part of "res/": pictures land at
OUT_DIR/locations/Demo/..., beside the level files that name them.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_images import (AMBER, CLEAR, DARK_AMBER, INK, IVORY, OBJECTS, glow, hall_background, mix,  # noqa: E402
                         save, vertical_gradient)

WOOD = (120, 76, 42, 255)
DARK_WOOD = (62, 38, 20, 255)
BRASS = (210, 170, 60, 255)
DARK_BRASS = (140, 104, 30, 255)


def hall_board():
    """The room at the board's 4:3 shape (drawn at 1024 x 768 with a scale of
    16/15, so that it fits one atlas page)."""
    return hall_background(moon=False).resize((960, 720), Image.BICUBIC)


def cellar_board():
    """The cellar under the hall: stone walls, a barrel and a low arch, at the
    board's 4:3 shape like the hall."""
    w, h = 960, 720
    image = vertical_gradient((w, h), (52, 50, 58, 255), (30, 28, 32, 255))
    d = ImageDraw.Draw(image)
    for row, y in enumerate(range(0, 500, 50)):  # stone courses
        d.line([(0, y), (w, y)], fill=(36, 34, 40, 255), width=3)
        for x in range(-60 if row % 2 else 0, w, 120):
            d.line([(x, y), (x, y + 50)], fill=(36, 34, 40, 255), width=3)
    d.rectangle([0, 500, w, h], fill=(44, 36, 30, 255))  # earth floor
    d.pieslice([380, 160, 640, 520], 180, 360, fill=(16, 14, 18, 255))  # the arch
    d.rectangle([380, 340, 640, 500], fill=(16, 14, 18, 255))
    d.ellipse([120, 330, 300, 560], fill=WOOD, outline=DARK_WOOD, width=6)  # barrel
    for y in (380, 445, 510):
        d.line([(130, y), (290, y)], fill=DARK_BRASS, width=6)
    return image


def drawer():
    """A low chest with one drawer, whose brass knob the coin hides behind."""
    image = Image.new("RGBA", (120, 80), CLEAR)
    d = ImageDraw.Draw(image)
    d.rectangle([2, 2, 117, 77], fill=WOOD, outline=DARK_WOOD, width=4)
    d.rectangle([14, 26, 105, 64], fill=mix(WOOD, IVORY, 0.1), outline=DARK_WOOD, width=3)
    d.ellipse([52, 38, 68, 54], fill=BRASS, outline=DARK_BRASS, width=2)
    return image


def moon(size=56):
    """The full moon that rises in the hall's window: a pale disc with a soft
    rim and a few darker seas."""
    image = Image.new("RGBA", (size, size), CLEAR)
    d = ImageDraw.Draw(image)
    d.ellipse([1, 1, size - 2, size - 2], fill=(240, 240, 210, 255))
    for x, y, r in ((0.36, 0.34, 0.10), (0.60, 0.56, 0.13), (0.40, 0.66, 0.07)):
        d.ellipse([size * (x - r), size * (y - r), size * (x + r), size * (y + r)], fill=(214, 214, 188, 255))
    return glow(image, (size // 2, size // 2), size // 2, (255, 255, 230, 60))


def moon_glow(frames=4, size=48):
    """A strip of frames, each a pale halo a little brighter than the last."""
    strip = Image.new("RGBA", (frames * size, size), CLEAR)
    for frame in range(frames):
        cel = glow(Image.new("RGBA", (size, size), CLEAR), (size // 2, size // 2), size // 2,
                   (220, 230, 255, 90 + 40 * frame))
        strip.paste(cel, (frame * size, 0))
    return strip


def lantern_glass():
    image = Image.new("RGBA", (40, 56), CLEAR)
    d = ImageDraw.Draw(image)
    d.rounded_rectangle([4, 4, 36, 52], radius=6, fill=AMBER, outline=INK, width=2)
    d.ellipse([12, 14, 28, 42], fill=(255, 236, 150, 255))
    return image


def lantern_handle():
    image = Image.new("RGBA", (48, 28), CLEAR)
    d = ImageDraw.Draw(image)
    d.arc([8, 2, 40, 40], 180, 360, fill=INK, width=4)
    d.rectangle([2, 20, 46, 26], fill=INK)
    return image


def lantern_look(glass, handle, flame):
    """The hall's lantern at the size of its objects: its frame, with or
    without its glass and its handle, dark or burning."""
    image = Image.new("RGBA", (64, 64), CLEAR)
    d = ImageDraw.Draw(image)
    if handle:
        d.arc([20, 2, 44, 22], 180, 360, fill=INK, width=3)
    d.rectangle([14, 12, 50, 17], fill=INK)  # top and bottom plates
    d.rectangle([12, 56, 52, 61], fill=INK)
    if glass:
        fill = AMBER if flame else (96, 92, 84, 255)
        d.rounded_rectangle([16, 17, 48, 56], radius=5, fill=fill, outline=INK, width=2)
        if flame:
            d.ellipse([25, 25, 39, 47], fill=(255, 236, 150, 255))
            d.ellipse([29, 31, 35, 43], fill=(255, 252, 220, 255))
        else:
            d.line([(32, 40), (32, 48)], fill=INK, width=2)  # the dry wick
    else:
        d.rectangle([16, 17, 19, 56], fill=INK)  # the bare posts
        d.rectangle([45, 17, 48, 56], fill=INK)
    if flame:
        image = glow(image, (32, 36), 30, (255, 200, 110, 150))
    return image


def lifted(picture):
    """What a piece looks like while the player holds it: a little larger,
    with a light rim, so that a tap on it shows it taken."""
    w, h = picture.size
    grown = picture.resize((w * 5 // 4, h * 5 // 4), Image.BICUBIC)
    image = Image.new("RGBA", (grown.width + 16, grown.height + 16), CLEAR)
    rim = Image.new("RGBA", grown.size, (255, 244, 200, 255))
    rim.putalpha(grown.getchannel("A"))
    for dx, dy in ((-3, 0), (3, 0), (0, -3), (0, 3), (-2, -2), (2, 2), (-2, 2), (2, -2)):
        image.alpha_composite(rim, (8 + dx, 8 + dy))
    image.alpha_composite(grown, (8, 8))
    return image


def sun_mark(d, cx, cy, r, fill, ray):
    """A small sun: a disc with eight rays."""
    for step in range(8):
        a = step * math.pi / 4
        d.line([(cx + (r + 2) * math.cos(a), cy + (r + 2) * math.sin(a)),
                (cx + (r + 7) * math.cos(a), cy + (r + 7) * math.sin(a))], fill=ray, width=2)
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=fill, outline=ray)


def box_close_up():
    """The close-up: the box's front on a dark cloth, three dial sockets on
    it and a painted sun above each socket, where the sun of a dial that is
    turned right points."""
    w, h = 600, 500
    image = vertical_gradient((w, h), (40, 30, 44, 255), (20, 14, 22, 255))
    d = ImageDraw.Draw(image)
    front = vertical_gradient((520, 300), mix(WOOD, IVORY, 0.15), WOOD)
    image.paste(front, (40, 160))
    d.rectangle([40, 160, 560, 460], outline=DARK_WOOD, width=8)
    for y in range(200, 460, 40):  # planks
        d.line([(48, y), (552, y)], fill=DARK_WOOD, width=2)
    for x in (40, 552):  # brass corners
        d.rectangle([x - 4, 156, x + 12, 176], fill=BRASS)
        d.rectangle([x - 4, 444, x + 12, 464], fill=BRASS)
    for cx in (180, 300, 420):
        d.ellipse([cx - 44, 330, cx + 44, 418], fill=DARK_WOOD)
        sun_mark(d, cx, 300, 10, (255, 220, 90, 255), (255, 236, 150, 255))
    return glow(image, (300, 240), 160, (255, 200, 120, 60))


def box_lid():
    image = vertical_gradient((540, 120), mix(WOOD, IVORY, 0.25), WOOD)
    d = ImageDraw.Draw(image)
    d.rectangle([0, 0, 539, 119], outline=DARK_WOOD, width=8)
    d.rectangle([240, 96, 300, 119], fill=BRASS, outline=DARK_BRASS, width=3)
    return image


def box_glow(w=520, h=110):
    """The warm light inside the old box, seen once its lid lifts: an amber
    haze, brightest in the middle, hidden behind the shut lid."""
    image = Image.new("RGBA", (w, h), CLEAR)
    d = ImageDraw.Draw(image)
    steps = 24
    for step in range(steps, 0, -1):
        k = step / steps
        alpha = int(200 * (1 - k) ** 1.2)
        d.ellipse([w / 2 - k * w / 2, h / 2 - k * h / 2, w / 2 + k * w / 2 - 1, h / 2 + k * h / 2 - 1],
                  fill=(255, 200, 110, alpha))
    return image.filter(ImageFilter.GaussianBlur(4))


def padlock():
    """The brass padlock that shuts the hall's box until the key opens it."""
    image = Image.new("RGBA", (32, 40), CLEAR)
    d = ImageDraw.Draw(image)
    d.arc([6, 0, 26, 24], 180, 360, fill=DARK_BRASS, width=5)
    d.line([(8, 12), (8, 20)], fill=DARK_BRASS, width=5)
    d.line([(24, 12), (24, 20)], fill=DARK_BRASS, width=5)
    d.rounded_rectangle([2, 16, 29, 39], radius=4, fill=BRASS, outline=DARK_BRASS, width=2)
    d.ellipse([13, 22, 19, 28], fill=INK)
    d.rectangle([15, 26, 17, 33], fill=INK)
    return image


def dial():
    """A brass dial with a sun at the top, which points at the box's painted
    sun when the dial is turned right; states turn it."""
    size = 80
    image = Image.new("RGBA", (size, size), CLEAR)
    d = ImageDraw.Draw(image)
    d.ellipse([2, 2, size - 3, size - 3], fill=BRASS, outline=DARK_BRASS, width=4)
    for step in range(12):
        a = step * math.pi / 6
        r1, r2 = 28, 34
        d.line([(40 + r1 * math.sin(a), 40 - r1 * math.cos(a)), (40 + r2 * math.sin(a), 40 - r2 * math.cos(a))],
               fill=DARK_BRASS, width=2)
    d.line([(40, 40), (40, 22)], fill=DARK_AMBER, width=4)  # the hand pointing at the sun
    sun_mark(d, 40, 15, 6, (255, 220, 90, 255), DARK_AMBER)
    d.ellipse([30, 30, 50, 50], fill=DARK_BRASS)
    return image


def gem():
    """A cut stone lying in the hall: found, it flies to the upgrade panel."""
    image = Image.new("RGBA", (36, 36), CLEAR)
    d = ImageDraw.Draw(image)
    d.polygon([(18, 2), (34, 14), (18, 34), (2, 14)], fill=(120, 220, 240, 255), outline=INK)
    d.polygon([(18, 2), (26, 14), (10, 14)], fill=(210, 250, 255, 255))
    d.line([(2, 14), (34, 14)], fill=INK, width=1)
    return glow(image, (18, 16), 16, (200, 250, 255, 70))


def fish_tank():
    """A glass tank of water on a little stand, where the hall's fish swim."""
    w, h = 220, 170
    image = Image.new("RGBA", (w, h), CLEAR)
    d = ImageDraw.Draw(image)
    d.rectangle([20, 140, 200, 169], fill=DARK_WOOD)  # stand
    d.rectangle([4, 10, w - 5, 142], fill=(60, 120, 140, 170), outline=(200, 230, 240, 255), width=3)
    d.rectangle([7, 10, w - 8, 26], fill=(120, 170, 190, 120))  # air above the water
    for x in (30, 70, 150, 190):  # weeds
        d.line([(x, 140), (x + 6, 100), (x, 70)], fill=(60, 140, 70, 255), width=4)
    return image


def fish_cel(d, x0, width, tail):
    """One fish facing right in a cel: body, eye, and the tail bent by tail."""
    h = 20
    d.ellipse([x0 + 8, 3, x0 + 8 + width, h - 3], fill=(240, 130, 40, 255), outline=(120, 50, 10, 255))
    d.polygon([(x0 + 10, h // 2), (x0 + 1, 2 + tail), (x0 + 1, h - 2 + tail)], fill=(250, 170, 60, 255))
    if width > 8:
        d.ellipse([x0 + 3 + width, 7, x0 + 6 + width, 10], fill=INK)


def fish_sheets():
    """The swimming sheet (four cels, the tail beating) and the turning sheet
    (four cels, the body narrowing to its edge and widening again)."""
    swim = Image.new("RGBA", (4 * 32, 20), CLEAR)
    d = ImageDraw.Draw(swim)
    for cel, tail in enumerate((-2, 0, 2, 0)):
        fish_cel(d, cel * 32, 20, tail)
    turn = Image.new("RGBA", (4 * 32, 20), CLEAR)
    d = ImageDraw.Draw(turn)
    for cel, width in enumerate((14, 6, 6, 14)):
        fish_cel(d, cel * 32 + (20 - width) // 2, width, 0)
    return swim, turn


def wall_cabinet():
    """A small cabinet hung on the hall's wall, its door shut."""
    image = Image.new("RGBA", (80, 100), CLEAR)
    d = ImageDraw.Draw(image)
    d.rectangle([2, 2, 77, 97], fill=WOOD, outline=DARK_WOOD, width=4)
    d.rectangle([12, 12, 67, 87], fill=mix(WOOD, IVORY, 0.12), outline=DARK_WOOD, width=2)
    d.ellipse([56, 46, 64, 54], fill=BRASS, outline=DARK_BRASS)
    return image


def cabinet_inside():
    """The wall cabinet's close-up: its open door and two shelves, the lower
    one empty but for the letter lying there."""
    w, h = 400, 300
    image = vertical_gradient((w, h), mix(WOOD, IVORY, 0.1), DARK_WOOD)
    d = ImageDraw.Draw(image)
    d.rectangle([0, 0, w - 1, h - 1], outline=DARK_WOOD, width=12)
    d.rectangle([20, 20, w - 21, h - 21], fill=(48, 30, 18, 255))
    for y in (120, 220):  # shelves
        d.rectangle([20, y, w - 21, y + 10], fill=WOOD, outline=DARK_WOOD)
    for x in (60, 110):  # jars on the upper shelf
        d.rounded_rectangle([x, 70, x + 34, 120], radius=6, fill=(120, 150, 120, 255), outline=INK)
    return image


def letter():
    """A folded letter sealed with amber wax."""
    image = Image.new("RGBA", (64, 44), CLEAR)
    d = ImageDraw.Draw(image)
    d.rectangle([2, 2, 61, 41], fill=IVORY, outline=INK)
    d.line([(2, 2), (32, 24), (61, 2)], fill=INK, width=1)
    d.ellipse([26, 18, 38, 30], fill=AMBER, outline=DARK_AMBER)
    return image


def letter_open():
    """The letter unfolded, as it is read: a sheet with lines of writing, a
    signature and the broken amber seal."""
    w, h = 72, 96
    image = Image.new("RGBA", (w, h), CLEAR)
    d = ImageDraw.Draw(image)
    d.polygon([(4, 3), (w - 3, 1), (w - 1, h - 4), (2, h - 2)], fill=IVORY, outline=INK)
    for i, y in enumerate(range(14, 66, 7)):  # the lines of writing
        d.line([(9, y), (w - 10 - (i % 3) * 7, y)], fill=mix(INK, IVORY, 0.45), width=1)
    d.line([(26, 76), (34, 72), (42, 78), (56, 73)], fill=INK, width=1)  # the signature
    d.pieslice([26, 81, 38, 93], 200, 340, fill=AMBER, outline=DARK_AMBER)  # the broken seal
    d.pieslice([34, 82, 46, 94], 20, 160, fill=AMBER, outline=DARK_AMBER)
    return image


def keeper():
    """The keeper of the house, from the chest up."""
    w, h = 200, 280
    image = Image.new("RGBA", (w, h), CLEAR)
    d = ImageDraw.Draw(image)
    d.pieslice([10, 150, 190, 420], 180, 360, fill=(70, 60, 110, 255), outline=INK, width=3)  # coat
    d.polygon([(84, 160), (116, 160), (100, 210)], fill=IVORY)  # collar
    d.ellipse([50, 40, 150, 160], fill=(230, 190, 160, 255), outline=INK, width=3)  # face
    d.chord([44, 24, 156, 110], 180, 360, fill=(200, 200, 210, 255))  # white hair
    d.ellipse([74, 88, 86, 100], fill=INK)
    d.ellipse([114, 88, 126, 100], fill=INK)
    d.arc([80, 112, 120, 140], 20, 160, fill=INK, width=3)
    d.ellipse([60, 120, 140, 172], fill=(220, 220, 228, 255))  # beard
    return image


def traveller():
    """The traveller who answers the keeper: a young face under a wide hat,
    a scarf and a satchel strap, from the chest up."""
    w, h = 200, 280
    image = Image.new("RGBA", (w, h), CLEAR)
    d = ImageDraw.Draw(image)
    d.pieslice([10, 150, 190, 420], 180, 360, fill=(60, 110, 90, 255), outline=INK, width=3)  # cloak
    d.line([(40, 190), (150, 280)], fill=DARK_WOOD, width=10)  # satchel strap
    d.ellipse([56, 56, 144, 160], fill=(240, 205, 170, 255), outline=INK, width=3)  # face
    d.rectangle([60, 140, 140, 168], fill=(200, 60, 50, 255), outline=INK, width=2)  # scarf
    d.ellipse([20, 40, 180, 78], fill=WOOD, outline=INK, width=3)  # hat brim
    d.chord([58, 4, 142, 92], 180, 360, fill=WOOD, outline=INK, width=3)  # hat crown
    d.ellipse([78, 96, 88, 106], fill=INK)
    d.ellipse([112, 96, 122, 106], fill=INK)
    d.arc([86, 116, 114, 134], 20, 160, fill=INK, width=3)
    return image


def main():
    out = sys.argv[1]
    demo = "locations/Demo/"
    save(out, demo + "Hall/hall.png", hall_board())
    save(out, demo + "Hall/drawer.png", drawer())
    save(out, demo + "Cellar/cellar.png", cellar_board())
    save(out, demo + "Cellar/cup.png", OBJECTS["cup"]())
    for name, draw in OBJECTS.items():
        save(out, demo + "Hall/%s.png" % name, draw())
    save(out, demo + "Hall/moon.png", moon())
    save(out, demo + "Hall/moon_glow.png", moon_glow())
    save(out, demo + "Hall/lantern_glass.png", lantern_glass())
    save(out, demo + "Hall/lantern_handle.png", lantern_handle())
    save(out, demo + "Hall/lantern_frame.png", lantern_look(glass=False, handle=False, flame=False))
    save(out, demo + "Hall/lantern_dark.png", lantern_look(glass=True, handle=True, flame=False))
    save(out, demo + "Hall/lantern_lit.png", lantern_look(glass=True, handle=True, flame=True))
    # The pieces the player carries: the lantern's two parts and the scroll.
    save(out, demo + "Hall/lantern_glass_m.png", lifted(lantern_glass()))
    save(out, demo + "Hall/lantern_handle_m.png", lifted(lantern_handle()))
    save(out, demo + "Hall/scroll_m.png", lifted(OBJECTS["scroll"]()))
    save(out, demo + "Hall/padlock.png", padlock())
    save(out, demo + "Hall/gem.png", gem())
    save(out, demo + "Hall/cabinet.png", wall_cabinet())
    save(out, demo + "Cabinet/cabinet_inside.png", cabinet_inside())
    save(out, demo + "Cabinet/letter.png", letter())
    save(out, demo + "Cabinet/Dialogs/letter_open.png", letter_open())
    save(out, demo + "Hall/fish_tank.png", fish_tank())
    swim, turn = fish_sheets()
    save(out, demo + "Hall/fish.png", swim)
    save(out, demo + "Hall/fish_turn.png", turn)
    # The keeper stands on the Hall's board and speaks on the screen: the
    # board's picture is laid out in board units, the dialogs' in screen
    # pixels (doubled on the 960x640 screen), so each has its own.
    save(out, demo + "Hall/keeper.png", keeper())
    save(out, demo + "Hall/Dialogs/keeper.png", keeper())
    save(out, demo + "Hall/Dialogs/traveller.png", traveller())
    save(out, demo + "Box/box_bg.png", box_close_up())
    save(out, demo + "Box/lid.png", box_lid())
    save(out, demo + "Box/glow.png", box_glow())
    save(out, demo + "Box/dial.png", dial())


if __name__ == "__main__":
    main()
