"""How the content tools run their steps: each script under the system's own
Python (not whichever one is first on the path), and each archive of pictures
stored with every file apart (not solid), so that the game unpacks a page
alone when it is first drawn."""
import subprocess

PYTHON = "/usr/bin/python3"


def run_script(script, *args):
    subprocess.check_call([PYTHON, script] + [str(arg) for arg in args])


def make_archive(archive, names, folder):
    """The files or folders named, relative to folder, into archive."""
    subprocess.check_call(["7zz", "a", "-bso0", "-bsp0", "-bse0", "-ms=off", "-mx=1", archive] + list(names),
                          cwd=folder)
