#!/usr/bin/python3
"""Makes the archive of double-size pictures that the 960x640 screen mounts
("AmberLantern2.2x").

Usage: double_size_archive.py IMAGES_DIR WORK_DIR ARCHIVE

IMAGES_DIR holds the demo's pictures as the content build drew them, named
as under "res/" (the bitmap fonts' glyph pages under fonts/). The archive
holds a tiles atlas of all of them under the same names, and the fonts'
descriptors:

- every picture drawn on the screen is drawn again at double size, each of
  its pixels a block of four;
- the pictures a location draws on its board (under locations/, but for
  the pictures of its dialogs, which are shown on the screen; the particles
  of the effects a board draws among them, under locations/particles/) keep
  their size: the board is laid out in its own units, 1024x768 whatever the
  screen, and the view scales it to the screen;
- the bitmap fonts are rendered again at double their pixel size (their
  shadows twice as far), glyph pages and descriptors.

The pictures are packed on pages of 2048 pixels: the largest picture drawn
on the screen is 960x640, 1920x1280 doubled. WORK_DIR (made anew) holds the steps. The archive keeps each file apart (not
solid), so that a page is unpacked alone when it is first drawn.
"""
import json
import os
import shutil
import sys

from PIL import Image

import atlas_aliases
import content_steps
import demo_fonts

TOOLS = os.path.dirname(os.path.abspath(__file__))
PAGE_SIZE = 2048


def drawn_on_a_board(name):
    parts = name.split("/")
    return parts[0] == "locations" and "Dialogs" not in parts[:-1]


def double_pictures(images, doubled):
    for root, _, files in os.walk(images):
        folder = os.path.relpath(root, images)
        if folder.split(os.sep)[0] == "fonts":
            continue  # rendered again at double size
        for name in files:
            if not name.endswith(".png"):
                continue
            source = os.path.join(root, name)
            target = os.path.join(doubled, folder, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if drawn_on_a_board(os.path.normpath(os.path.join(folder, name)).replace(os.sep, "/")):
                shutil.copyfile(source, target)
                continue
            with Image.open(source) as picture:
                picture.resize((picture.width * 2, picture.height * 2), Image.NEAREST).save(target, compress_level=1)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    images, work, archive = (os.path.abspath(a) for a in sys.argv[1:])
    shutil.rmtree(work, ignore_errors=True)
    doubled = os.path.join(work, "images")
    res = os.path.join(work, "res")
    double_pictures(images, doubled)
    demo_fonts.render_fonts(os.path.join(doubled, "fonts"), os.path.join(res, "fonts"), factor=2)
    composites = os.path.join(work, "aliases.json")
    with open(composites, "w") as f:
        json.dump(atlas_aliases.resource_name_aliases(doubled), f, indent=1)
    content_steps.run_script(os.path.join(TOOLS, "atlas_pack.py"), doubled, res, "--page-size", PAGE_SIZE,
                             "--composites", composites, "--extrude")
    if os.path.exists(archive):
        os.remove(archive)
    content_steps.make_archive(archive, ["res"], work)


if __name__ == "__main__":
    main()
