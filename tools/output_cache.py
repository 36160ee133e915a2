#!/usr/bin/python3
"""A cache of generated trees (the test fixtures, the demo content) shared by every clone of the
repository on this machine, as the compiler cache shares objects: a tree made from the same inputs
is copied in instead of made again, so that a fresh clone (CI's) does not spend minutes of its
build drawing and synthesising what an earlier build made already.

A tree is kept under a digest of everything it is made from (the files' names relative to their
folder, and their bytes), in $AL_OUTPUT_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/amberlantern-outputs;
AL_OUTPUT_CACHE=off makes every tree anew. The newest few trees of each name are kept.

Usage: output_cache.py run NAME OUT_DIR INPUT... -- COMMAND...
  makes OUT_DIR (an empty folder) by COMMAND, or copies it from the cache when the INPUT files and
  folders are as they were when it was kept.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

KEPT_PER_NAME = 3


def cache_root():
    """The cache's folder, or None when it is switched off."""
    setting = os.environ.get("AL_OUTPUT_CACHE", "")
    if setting == "off":
        return None
    if setting:
        return setting
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "amberlantern-outputs")


def digest(name, inputs):
    """The digest of the inputs (files, or folders taken whole) under the tree's name."""
    h = hashlib.sha256(name.encode() + b"\0")
    for top in inputs:
        if os.path.isdir(top):
            files = []
            for root, dirs, names in os.walk(top):
                # Python's compiled modules, which it may leave beside the tools it runs, are no input.
                dirs[:] = sorted(d for d in dirs if d != "__pycache__")
                files += [os.path.join(root, n) for n in sorted(names)]
        else:
            files = [top]
        for path in files:
            relative = os.path.relpath(path, os.path.dirname(top.rstrip("/")))
            h.update(relative.encode() + b"\0")
            with open(path, "rb") as f:
                for chunk in iter(lambda: f.read(1 << 20), b""):
                    h.update(chunk)
            h.update(b"\0")
    return h.hexdigest()


def fetch(name, key, dest):
    """Copies the kept tree into dest (which must not exist); True when there was one."""
    root = cache_root()
    if root is None:
        return False
    kept = os.path.join(root, name + "-" + key)
    if not os.path.isdir(kept):
        return False
    try:
        shutil.copytree(kept, dest, symlinks=True)
        os.utime(kept)  # the newest use keeps it among the kept ones
    except OSError:
        shutil.rmtree(dest, ignore_errors=True)
        return False
    return True


def store(name, key, tree):
    """Keeps a copy of the tree; a cache that cannot be written is left as it is."""
    root = cache_root()
    if root is None:
        return
    try:
        os.makedirs(root, mode=0o700, exist_ok=True)
        kept = os.path.join(root, name + "-" + key)
        if os.path.isdir(kept):
            return
        # Copied aside and then renamed into place, so that a reader never copies half a tree.
        staging = tempfile.mkdtemp(prefix="." + name + "-", dir=root)
        shutil.copytree(tree, os.path.join(staging, "tree"), symlinks=True)
        try:
            os.rename(os.path.join(staging, "tree"), kept)
        except OSError:
            pass  # another build kept the same tree first
        shutil.rmtree(staging, ignore_errors=True)
        same = sorted((e for e in os.scandir(root) if e.name.startswith(name + "-") and e.is_dir()),
                      key=lambda e: e.stat().st_mtime, reverse=True)
        for old in same[KEPT_PER_NAME:]:
            shutil.rmtree(old.path, ignore_errors=True)
    except OSError:
        pass


def main(argv):
    if len(argv) < 5 or argv[0] != "run" or "--" not in argv:
        sys.exit(__doc__)
    split = argv.index("--")
    name, out, inputs, command = argv[1], argv[2], argv[3:split], argv[split + 1:]
    if not command:
        sys.exit(__doc__)
    key = digest(name, inputs)
    if os.path.isdir(out):
        os.rmdir(out)  # empty, as the caller made it
    if fetch(name, key, out):
        return 0
    os.makedirs(out, exist_ok=True)
    status = subprocess.call(command)
    if status == 0:
        store(name, key, out)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
