"""The demo's bitmap fonts, rendered from the DejaVu fonts Debian ships as
content/fonts/fonts.list says, by tools/bitmap_font.py."""
import os
import sys

import content_steps

TOOLS = os.path.dirname(os.path.abspath(__file__))
FONT_LIST = os.path.join(os.path.dirname(TOOLS), "content", "fonts", "fonts.list")
FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def render_fonts(pages_dir, descriptors_dir, factor=1):
    """Each font's glyph page into pages_dir and its descriptor into
    descriptors_dir; with factor 2 each is drawn at double its pixel size,
    its shadow twice as far."""
    with open(FONT_LIST) as listing:
        for number, line in enumerate(listing, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) < 3:
                sys.exit("fonts.list line %d: want NAME FACE PIXELS [OPTIONS]" % number)
            name, face, pixels, options = words[0], words[1], int(words[2]), words[3:]
            ttf = os.path.join(FONT_DIR, face)
            if not os.path.isfile(ttf):
                sys.exit("font face %s is missing (install fonts-dejavu-core)" % ttf)
            options = [",".join(str(int(v) * factor) for v in options[i].split(","))
                       if i > 0 and options[i - 1] == "--shadow" else options[i] for i in range(len(options))]
            content_steps.run_script(os.path.join(TOOLS, "bitmap_font.py"), ttf, pixels * factor, pages_dir, name,
                                     *options)
            # The descriptor lives beside the atlas, not among the packed images.
            os.makedirs(descriptors_dir, exist_ok=True)
            os.replace(os.path.join(pages_dir, name + ".txt"), os.path.join(descriptors_dir, name + ".txt"))
