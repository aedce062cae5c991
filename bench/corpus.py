"""The photos every tool sizes, made once from Debian's wallpaper packages,
and what the benchmark needs to know of each."""

import collections
import json
import os
import shutil

from PIL import Image

from commands import check, log
from limits import MAX_HEIGHT, MAX_WIDTH

BG = "/usr/share/backgrounds"
WP = "/usr/share/wallpapers"

# How a photo is made from its source:
#   copy      the file as shipped
#   png       the decoded photo saved losslessly as PNG
#   up:F      the photo enlarged F times with libvips, saved as JPEG Q92 4:2:0
Photo = collections.namedtuple("Photo", "name source package how note")

# Real photographs, copied under plain names.
CORPUS = [
    Photo("aitzgorri.jpg", f"{BG}/aitzgorri_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    Photo("bridge.jpg", f"{BG}/Bridge_by_Sander_Klootwijk.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    Photo("brushes.jpg", f"{BG}/Picture_1A_by_freespace.jpg", "lomiri-wallpapers-16.04", "copy",
          "under the box: enlarged"),
    Photo("colorfulcups.jpg", f"{WP}/ColorfulCups/contents/images/2560x1600.jpg", "plasma-workspace-wallpapers",
          "copy", ""),
    Photo("dragonfly.jpg", f"{BG}/Dragonfly_by_Bolly.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    Photo("eveningglow.jpg", f"{WP}/EveningGlow/contents/images/2560x1600.jpg", "plasma-workspace-wallpapers",
          "copy", ""),
    Photo("fig.jpg", f"{BG}/Picture_0B_by_freespace.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    Photo("friends.jpg", f"{BG}/friends_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    Photo("friends_upscaled.jpg", f"{BG}/friends_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "up:2.2",
          "UPSCALED x2.2 from a real photo"),
    Photo("greenmeadow.jpg", f"{BG}/mate/nature/GreenMeadow.jpg", "mate-backgrounds", "copy",
          "under the box: enlarged"),
    Photo("kleiber_upscaled.jpg", f"{BG}/Kleiber_by_Lukas_Baubkus.jpg", "lomiri-wallpapers-20.04", "up:1.5",
          "UPSCALED x1.5 from a real photo"),
    Photo("life.jpg", f"{BG}/life_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    Photo("onestandsout.png", f"{WP}/OneStandsOut/contents/images/2560x1600.jpg", "plasma-workspace-wallpapers",
          "png", "PNG, saved losslessly from the JPEG photo"),
    Photo("path.jpg", f"{WP}/Path/contents/images/2560x1600.jpg", "plasma-workspace-wallpapers", "copy", ""),
    Photo("picosdeeuropa.jpg", f"{BG}/picosdeeuropa_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy",
          ""),
    Photo("seeding.jpg", f"{BG}/seeding_by_Clements_Engelhardt.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    Photo("storm.jpg", f"{BG}/mate/nature/Storm.jpg", "mate-backgrounds", "copy", ""),
    Photo("sunset.jpg", f"{BG}/sunset_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    Photo("twowings.jpg", f"{BG}/mate/nature/TwoWings.jpg", "mate-backgrounds", "copy", ""),
    Photo("wine.jpg", f"{BG}/Wine_by_Jakkub_Mede.jpg", "lomiri-wallpapers-16.04", "copy", ""),
]
WARMUP = "0000_warmup.jpg"  # handed to the program first, not counted


def build_corpus(folder, references):
    """Makes the corpus once; a changed list of photos makes it anew. Returns the photos' paths."""
    manifest = os.path.join(folder, ".manifest")
    wanted = json.dumps(CORPUS, indent=1)
    if os.path.exists(folder) and (not os.path.exists(manifest) or open(manifest).read() != wanted):
        shutil.rmtree(folder)
        shutil.rmtree(references, ignore_errors=True)
    os.makedirs(folder, exist_ok=True)
    for name, source, _, how, _ in CORPUS:
        target = os.path.join(folder, name)
        if os.path.exists(target):
            continue
        log(f"corpus: making {name}")
        partial = target + ".part" + os.path.splitext(name)[1]
        if how == "copy":
            shutil.copyfile(source, partial)
        elif how == "png":
            check(["vips", "copy", source, partial])
        elif how.startswith("up:"):
            check(["vips", "resize", source, partial + "[Q=92,subsample-mode=on,strip]", how[3:],
                   "--kernel", "lanczos3"])
        os.rename(partial, target)
    warmup = os.path.join(folder, WARMUP)
    if not os.path.exists(warmup):
        check(["vipsthumbnail", CORPUS[0].source, "--size", "640x640", "-o", warmup + "[Q=90]"])
    with open(manifest, "w") as f:
        f.write(wanted)
    return [os.path.join(folder, photo.name) for photo in CORPUS]


def describe(files):
    """name -> the photo's size as shown, its format, its copy's size and the
    decode floor's scale denominator."""
    info = {}
    for f in files:
        w, h, kind = picture_info(f)
        cw, ch = fitted_size(w, h)
        info[os.path.basename(f)] = {"size": (w, h), "format": kind, "copy": (cw, ch),
                                     "floor_n": floor_scale(w, h, cw, ch)[0]}
    return info


def read_into_page_cache(files):
    """Reads every photo once, so that every tool finds them in the page cache."""
    for f in files:
        with open(f, "rb") as fh:
            while fh.read(1 << 20):
                pass


def picture_info(path):
    """(width, height, format) of the photo, as shown: EXIF orientation applied."""
    with Image.open(path) as im:
        width, height = im.size
        orientation = im.getexif().get(0x0112, 1)
        fmt = im.format
    if orientation in (5, 6, 7, 8):
        width, height = height, width
    return width, height, fmt


def fitted_size(width, height):
    """The size the copy gets: one factor, just inside the box, rounded."""
    scale = min(MAX_WIDTH / width, MAX_HEIGHT / height)
    return round(width * scale), round(height * scale)


def floor_scale(width, height, copy_w, copy_h):
    """The largest N in 1..8 for which djpeg -scale 1/N still covers the copy.

    libjpeg-turbo decodes at M/8 with the smallest M >= 8/N, so 1/3 gives 3/8
    and 1/5 to 1/7 give 1/4: the decoded size is ceil(side * M / 8)."""
    for n in range(8, 0, -1):
        m = -(-8 // n)
        if -(-width * m // 8) >= copy_w and -(-height * m // 8) >= copy_h:
            return n, m
    return 1, 8
