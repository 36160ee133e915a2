"""The references table of tools/damage-sweep: each kind of name a content
file refers to (an object of the win list, a link, a belt-pack item given or
wanted, an object a character takes, the level a close-up's hot spot leads
to, a dialog's character and text, a text key, a sound, a task's text and
events, a tutorial's object and dialog, a hint's object, a container's
content, a dialog list, a puzzle's places and actions, an item's fenix) made
to name nothing, one row a kind, done to the file that gives it.

The location must open and play, with one line naming the file and the name
that resolves to nothing; and where the wrong name makes a level one that can
never be won, a line must say so ("also": texts some line must give, whatever
file it names). What names nothing is ignored as the game's rules ignore it:
never a level that can no longer be won, in silence.
"""
import re

from sweep_fields import FieldTable, Row, replaced

DEMO = "res/locations/Demo/"
HALL = DEMO + "Hall/gameobjects.xml"
BOX = DEMO + "Box/gameobjects.xml"
CELLAR = DEMO + "Cellar/gameobjects.xml"
HALL_NEVER = "level Hall can never be won: "
# (file, the reference, pattern, replacement, what the line naming the file says, what some line also says)
REFERENCES = [
    (HALL, "a win-list object", r'<Object path="Candle"/>', r'<Object path="Candle"/><Object path="Ghost"/>',
     "win-list object Ghost names nothing the level has", []),
    (BOX, "a puzzle's win-list place", r'<Place path="Dial3"/>', r'<Place path="Dial3"/><Place path="Dial4"/>',
     "win-list place Dial4 names nothing the level has", []),
    (HALL, "a link", r'<Padlock link="Box"', r'<Padlok link="Box"', "link Padlok -> Box: Padlok names nothing", []),
    (HALL, "an object linked to itself", r'<Lantern link="Key"/>', r'<Lantern link="Key"/><Box link="Box"/>',
     "Box is linked to itself", [HALL_NEVER + "Box, DarkLantern"]),
    (HALL, "links in a circle", r'<Lantern link="Key"/>', r'<Lantern link="Key"/><Box link="Padlock"/>',
     "Box, Padlock wait on one another in a circle", [HALL_NEVER + "Box, DarkLantern"]),
    (HALL, "the item a quest object wants", r'(<QuestObj path="Padlock" item=")OBJ_key"', r'\g<1>OBJ_kee"',
     "Padlock's item OBJ_kee names no belt-pack item", [HALL_NEVER + "Box, DarkLantern"]),
    (HALL, "the item a found object gives", r'(<FreeObj path="Key" item=")OBJ_key"', r'\g<1>OBJ_kee"',
     "Key's item OBJ_kee names no belt-pack item", [HALL_NEVER + "Box, DarkLantern"]),
    (HALL, "an item nothing gives", r'<FreeObj path="Key" item="OBJ_key"', r'<FreeObj path="Key"',
     "Padlock wants the belt-pack item OBJ_key, which nothing of the location gives",
     [HALL_NEVER + "Box, DarkLantern"]),
    (BOX, "a puzzle's reward item", r'app_item="OBJ_oil"', r'app_item="OBJ_oyl"',
     "the win list's item OBJ_oyl names no belt-pack item", [HALL_NEVER + "DarkLantern"]),
    ("res/locations/BeltPackItems.xml", "an item's fenix", r'<Item id="OBJ_oil"', r'<Item id="OBJ_oil" fenix="OBJ_lamp"',
     "item OBJ_oil's fenix OBJ_lamp names no item", []),
    (HALL, "the object a character takes", r'ApplicableObj="Scroll"', r'ApplicableObj="Scrol"',
     "Keeper's ApplicableObj Scrol names no object", [HALL_NEVER + "Scroll"]),
    (HALL, "a close-up's hot spot", r'level="Box"', r'level="Boxx"', "Box's level Boxx names no level",
     [HALL_NEVER + "Box, DarkLantern"]),
    (DEMO + "Hall/Dialogs/dialog_begin.xml", "a dialog's character", r'path="Keeper"', r'path="Keepr"',
     "Character keeper's picture node Keepr is not in", []),
    (DEMO + "Hall/Dialogs/dialog_begin.xml", "a dialog's text key", r'text="DLG_BEGIN_KEEPER"',
     r'text="DLG_BEGIN_KEEPR"', "Text DLG_BEGIN_KEEPR names no text", []),
    (HALL, "an object's label", r'popup="OBJ_CANDLE"', r'popup="OBJ_CANDEL"', "Candle's popup OBJ_CANDEL names no text",
     []),
    (HALL, "an object's text", r'Text="HINT_BOOK"', r'Text="HINT_BOK"', "Book's Text HINT_BOK names no text", []),
    (DEMO + "Cellar/board.xml", "a level's goal", r'goal_text="GOAL_CELLAR"', r'goal_text="GOAL_CELAR"',
     "the goal text GOAL_CELAR names no text", []),
    (HALL, "an object's sound", r'sound_taken="Objects/key_taken"', r'sound_taken="Objects/key_takn"',
     "Key's sound_taken Objects/key_takn names no sound file", []),
    (HALL, "a level's sound", r'sound="ambient/night_wind"', r'sound="ambient/nigt_wind"',
     "VisualMode's sound ambient/nigt_wind names no sound file", []),
    (DEMO + "TaskList.xml", "a task's text", r'text="TASK_BOX"', r'text="TASK_BOXX"', "task TASK_BOXX names no text",
     []),
    (DEMO + "TaskList.xml", "a task's object", r'die="Hall.Padlock"', r'die="Hall.Padlok"',
     "task TASK_BOX's die event Hall.Padlok names no object", []),
    (DEMO + "Hall/tutorial.xml", "a tutorial's object", r'object="Candle"', r'object="Candel"',
     "object Candel names no object", []),
    (DEMO + "Hall/tutorial.xml", "a tutorial's dialog", r'dialog="tutorial_candle.xml"', r'dialog="tutorial_candel.xml"',
     "tutorial tutorial_candel.xml names no dialog file", []),
    (BOX, "a hint's object", r'<Object path="Dial1" Dialog_path', r'<Object path="Dial9" Dialog_path',
     "HintSystem's Object Dial9 names no object", []),
    (HALL, "a container's content", r'<Item name="Coin"/>', r'<Item name="Coins"/>',
     "Drawer's content Coins names no object", []),
    (HALL, "a character's dialog list", r'ObjClick_id="KeeperAsks"', r'ObjClick_id="KeeperAsk"',
     "Keeper's ObjClick_id KeeperAsk names no list", []),
    (BOX, "a place a state changes", r'<ChangePlaceState place="Lid"', r'<ChangePlaceState place="Lidd"',
     "ChangePlaceState Lidd names no place", []),
    (BOX, "an action a state runs", r'<Action num="10"/>', r'<Action num="19"/>', "Action 19 names no action", []),
    (BOX, "a puzzle place never right", r'<State num="3" right="">', r'<State num="3">',
     "level Box can never be won, only skipped: Dial3 can never be right", []),
    (CELLAR, "an empty win list", r'<Object path="Cup"/>', "", "level Cellar can never be won: its win list is empty",
     []),
]


def table_of(name):
    rows = [Row("reference: " + what, replaced(pattern, replacement), told=told, also=also)
            for file, what, pattern, replacement, told, also in REFERENCES if file == name]
    return FieldTable("references of " + name, re.compile("^" + re.escape(name) + "$"), rows)


TABLES = [table_of(name) for name in sorted({reference[0] for reference in REFERENCES})]
