"""Field table of the level and scene files' counts: the
grids of cels ("rows" and "cols" of an Anima, "cols", "rows", "colsturn" and
"rowsturn" of a fish's Animation) that cut a picture into an animation's
frames, each set to a count in range but wrong, finer than the picture's
pixels: one row a field, done to the file that gives it. What is cut to fit
the picture (a pixel a cel) must be told with a line naming the file, never
drawn as nothing in silence.

Not in the table: counts bounded without a picture to hold them against (the
fish of a tank, at most 256, told; the frames of an anima, at most 4096,
told), counts that name states or actions (a State's or Action's "num",
"numshow"), which a wrong one leaves unreached, not wrong.
"""
import re

from sweep_fields import FieldTable, Row, replaced

# (file, field, pattern, replacement): the first match of the pattern is replaced.
FIELDS = [
    ("res/locations/Demo/Hall/board.xml", "the moon's Anima cols past its picture's width",
     r'(<Anima path="moon_glow"[^>]*?\bcols=")\d+"', r'\g<1>300"'),
    ("res/locations/Demo/Hall/board.xml", "the moon's Anima rows past its picture's height",
     r'(<Anima path="moon_glow"[^>]*?\brows=")\d+"', r'\g<1>300"'),
    ("res/locations/Demo/Hall/board.xml", "fish Animation cols past the picture's width",
     r'(<Animation path="fish"[^>]*?\bcols=")\d+"', r'\g<1>3000"'),
    ("res/locations/Demo/Hall/board.xml", "fish Animation rows past the picture's height",
     r'(<Animation path="fish"[^>]*?\brows=")\d+"', r'\g<1>3000"'),
    ("res/locations/Demo/Hall/board.xml", "fish Animation colsturn past the turn picture's width",
     r'(<Animation path="fish"[^>]*?\bcolsturn=")\d+"', r'\g<1>3000"'),
    ("res/locations/Demo/Hall/board.xml", "fish Animation rowsturn past the turn picture's height",
     r'(<Animation path="fish"[^>]*?\browsturn=")\d+"', r'\g<1>3000"'),
    ("res/mainmenu/board.xml", "the flame's Anima cols past its picture's width",
     r'(<Anima name="flame"[^>]*?\bcols=")\d+"', r'\g<1>3000"'),
]


def table_of(name):
    rows = [Row("count: " + field, replaced(pattern, replacement))
            for file, field, pattern, replacement in FIELDS if file == name]
    return FieldTable("cel grids of " + name, re.compile("^" + re.escape(name) + "$"), rows)


TABLES = [table_of(name) for name in sorted({file for file, _, _, _ in FIELDS})]
