"""The off-the-board table of tools/damage-sweep: each kind of thing a level
file puts for the player to tap or reach (an object to find, a key's piece,
a close-up's hot spot, a place to drop an item on, a character, a puzzle's
place) moved off its level's board, and a close-up's rectangle (its view)
moved off the location's board: one row a kind, done to the board file that
places it.

The location must open and play, with one line naming the file and the thing
(left out of the level's win list when it is in it): never a level that can
no longer be won, in silence.
"""
import re

from sweep_fields import FieldTable, Row, replaced

HALL = "res/locations/Demo/Hall/board.xml"
# (file, the thing, the pattern of its place, the place given, what the line says)
PLACES = [
    (HALL, "an object to find", r'(name="Candle" pos=")\d+,\d+', r"\g<1>99999,99999", "Candle lies at 99999,99999"),
    (HALL, "a key's piece", r'(name="LanternHandle" pos=")\d+,\d+', r"\g<1>110,6000", "LanternHandle lies at"),
    (HALL, "a close-up's hot spot", r'(name="Cabinet" pos=")\d+,\d+', r"\g<1>-5000,-5000", "Cabinet lies at"),
    (HALL, "a drop place", r'(name="Padlock" pos=")\d+,\d+', r"\g<1>2000,484", "Padlock lies at"),
    (HALL, "a character", r'(name="Keeper" pos=")\d+,\d+', r"\g<1>940,9000", "Keeper lies at"),
    ("res/locations/Demo/Box/board.xml", "a puzzle's place off its close-up", r'(name="Dial1" pos=")\d+,\d+',
     r"\g<1>100,508", "Dial1 lies at 100,508, off its board 212,134,600,500"),
    ("res/locations/Demo/Cabinet/board.xml", "a close-up's view", r'(<Board rect=")[^"]*', r"\g<1>2000,2000,400,300",
     "the close-up's rect 2000,2000,400,300 does not lie on the board"),
]


def table_of(name):
    rows = [Row("off the board: " + what, replaced(pattern, place), told=told)
            for file, what, pattern, place, told in PLACES if file == name]
    return FieldTable("places off the board of " + name, re.compile("^" + re.escape(name) + "$"), rows)


TABLES = [table_of(name) for name in sorted({place[0] for place in PLACES})]
