"""The alias records of the tiles atlas: the manifest names an image by its
path without ".png" while the atlas names it with the ending; an alias record
without the ending shares each image's quad so that both names find it."""
import os

from PIL import Image


def resource_name_aliases(images_dir):
    """The alias records (the composites of tools/atlas_pack.py) of every
    image under images_dir that has a quad."""
    aliases = []
    for root, _, files in os.walk(images_dir):
        for file_name in sorted(files):
            if not file_name.endswith(".png"):
                continue
            full = os.path.join(root, file_name)
            name = os.path.relpath(full, images_dir).replace(os.sep, "/")
            with Image.open(full) as picture:
                rgba = picture.convert("RGBA")
            box = rgba.getchannel("A").getbbox()
            if box is None:
                continue  # an empty image has no quad to share
            w, h = rgba.size
            aliases.append({"name": name[:-4], "width": w, "height": h,
                            "trim": [box[0], box[1], box[2] - box[0], box[3] - box[1]],
                            "ops": [["quad_of", name]]})
    return aliases
