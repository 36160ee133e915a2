"""The field tables of tools/damage-sweep: for each format of content, one
row a header or count field, set in range but wrong.

A format's table lives in its own module beside this one, named
sweep_fields_<formats>.py, whose TABLES lists FieldTable objects; the sweep
loads every such module. A table names the files of its format (a pattern
of their paths in the content) and its rows; a row's damage is a function
of the file's bytes and the content folder that answers:

  the damaged bytes of the file,
  a dict of paths in the content to their damaged bytes (None removes the
  file), the key None standing for the damaged file itself, for a damage
  that takes two files (a field whose check needs its partner gone),
  or None when the row does not apply to this file (no such field in it).

Each run of a row must end as any damage of a file the game reads: the
program plays on with a line naming the file, or ends with one fatal line
naming it (status 255); never drawing or playing from the wrong field in
silence. A row marked `silent_ok` changes nothing the game shows or plays
(a field the game does not use), or sets a value the format itself gives a
meaning to, which the reader takes as the format says: its run must play on,
with or without a line. A row with `told` (the names-twice, places and
references tables') must have a line naming the file that says it too; one
with `also` (the references table's, for a level the wrong name makes one
that can never be won) must have a line for each text that says it, whatever
file the line names.
"""
import glob
import importlib
import os
import re
import struct


class Row:
    def __init__(self, name, damage, silent_ok=False, told="", also=()):
        self.name = name
        self.damage = damage
        self.silent_ok = silent_ok
        self.told = told  # what the line naming the file must also say
        self.also = list(also)  # what some line (naming any file) must say besides


class FieldTable:
    def __init__(self, name, pattern, rows):
        self.name = name
        self.pattern = pattern  # a compiled regular expression of content paths
        self.rows = rows


def load_tables():
    """Every FieldTable of the sweep_fields_*.py modules beside this one."""
    here = os.path.dirname(os.path.abspath(__file__))
    tables = []
    for path in sorted(glob.glob(os.path.join(here, "sweep_fields_*.py"))):
        module = importlib.import_module(os.path.basename(path)[:-3])
        tables.extend(module.TABLES)
    return tables


def replaced(pattern, replacement):
    """The damage that replaces the first match of the pattern in the file's
    text: a row whose field its file no longer gives is an error of the
    table, never a run that damages nothing."""
    def damage(data, content):
        text, count = re.subn(pattern.encode(), replacement.encode(), data, count=1)
        if count != 1:
            raise ValueError("the field %r is not in the file" % pattern)
        return text
    return damage


def rows_for(tables, name):
    """The rows of every table whose pattern matches the content path."""
    return [row for table in tables if table.pattern.search(name) for row in table.rows]


# --- helpers for binary formats -------------------------------------------

def words(data, at, count, fmt="<%dI"):
    return list(struct.unpack_from(fmt % count, data, at))


def put_words(data, at, values, fmt="<%dI"):
    struct.pack_into(fmt % len(values), data, at, *values)


def read_file(content, name):
    with open(os.path.join(content, name), "rb") as f:
        return f.read()
