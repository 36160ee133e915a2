"""The names-twice table of tools/damage-sweep: each list of a content file
whose names the game keys saved progress or look-ups by, given one of its
entries a second time, right after the first (or where the row says): one
row a list, done to the file that holds it.

The game must leave the second entry out with one line naming the file and
the name (what it keys by the name stays the first entry's: a level's
finds, a task's state, a placed animation's), or, where it cannot go on
without the list whole (the game structure, the resource manifest), end with
the one fatal line naming the file (status 255). Never an overwrite of
saved progress, or an entry never found, in silence.

Not in the table: lists whose names key nothing (a dialog list's entries, a
visual mode's object lists, a level's counted objects and hints, which only
ask whether a name is among them), and the dialog lists of one id, which the
game joins in file order.
"""
import re

from sweep_fields import FieldTable, Row

LOCATION = "res/locations/Demo/"
# (file, the list, the first entry (a pattern matched across lines), the name
# the line must give (the fatal line's file alone, when empty), where the
# second entry goes (a pattern after whose first match it is put; none: after
# the first entry)).
ENTRIES = [
    ("res/locations/GameStructure.xml", "a location", r'<Location path="Demo"/>', "'Demo'"),
    (LOCATION + "Location.xml", "a level", r'<Level path="Hall"/>', "level Hall"),
    (LOCATION + "Location.xml", "a close-up", r'<Level path="Cabinet" Popup=""/>', "close-up Cabinet"),
    (LOCATION + "Hall/gameobjects.xml", "an object", r'<FreeObj path="Feather"[^>]*/>', "object Feather"),
    (LOCATION + "Hall/gameobjects.xml", "a key's piece",
     r'<Simple path="LanternHandle"/>', "object LanternHandle"),
    (LOCATION + "Hall/gameobjects.xml", "a win-list object", r'<Object path="Candle"/>',
     "win-list object Candle"),
    (LOCATION + "Hall/gameobjects.xml", "a placed animation", r'<Anima\.Container id="MoonRise"[^>]*/>',
     "placed animation MoonRise"),
    (LOCATION + "Box/gameobjects.xml", "a puzzle's place", r'<Place path="Lid".*?</Place>', "object Lid"),
    (LOCATION + "Hall/board.xml", "a board's picture", r'<Anima path="book" name="Book"[^>]*/>', "Anima Book"),
    (LOCATION + "Hall/board.xml", "a board's particle system", r'<PSystem id="PS_CANDLE_GLOW" name="CandleFlame"[^>]*/>',
     "PSystem CandleFlame"),
    (LOCATION + "TaskList.xml", "a task", r'<Task text="TASK_BOX"[^>]*/>', "task TASK_BOX"),
    (LOCATION + "Hall/Dialogs/dialog_begin.xml", "a dialog's character", r'<Character id="keeper"[^>]*/>',
     "Character keeper"),
    ("res/strings/Dialogs/Location_Demo.str.xml", "a dialog's text key",
     r'<String id="DLG_BEGIN_KEEPER">.*?</String>', "key DLG_BEGIN_KEEPER"),
    ("res/strings/common.xml", "an achievement's text key", r'<String id="ACHIEVEMENT_NAME_00"[^>]*/>',
     "key ACHIEVEMENT_NAME_00"),
    # Items are saved by their place in the list: the second goes last, so
    # that every item keeps its place.
    ("res/locations/BeltPackItems.xml", "a belt-pack item", r'<Item id="OBJ_oil"[^>]*/>', "item OBJ_oil",
     r'<Item id="OBJ_lantern"[^>]*/>'),
    ("res/properties/resources.xml", "a sound", r'<Sound id="GUI_CHECK"[^>]*/>', ""),
    ("res/properties/resources.xml", "a particle system", r'<PSystem id="NEW_TASK"[^>]*/>', ""),
    ("res/pxs/PX_intro/board.xml", "a cut-scene's step", r'<Wait id="11"/>', "step id 11"),
]


def listed_twice(entry, after):
    """The file with the first match of `entry` given again after the first
    match of `after`; a row whose entry its file no longer gives is an error
    of the table, never a run that damages nothing."""
    def damage(data, content):
        first = re.search(entry.encode(), data, re.S)
        place = re.search(after.encode(), data, re.S) if after else first
        if first is None or place is None:
            raise ValueError("the entry %r is not in the file" % (after if first else entry))
        return data[:place.end()] + b"\n" + first.group(0) + data[place.end():]
    return damage


def table_of(name):
    rows = []
    for file, what, entry, told, *after in ENTRIES:
        if file == name:
            rows.append(Row("names twice: " + what, listed_twice(entry, after[0] if after else None), told=told))
    return FieldTable("names twice of " + name, re.compile("^" + re.escape(name) + "$"), rows)


TABLES = [table_of(name) for name in sorted({entry[0] for entry in ENTRIES})]
