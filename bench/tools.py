"""The tools compared, and how each of the others sizes one photo: one
decode, then the quality loop the program runs."""

import os

from commands import check
from limits import LIMIT_BYTES, MAX_HEIGHT, MAX_WIDTH, QUALITIES

TOOLS = ["qvz", "im", "gm", "vips", "floor"]
LABEL = {"qvz": "qvz (this program)", "im": "ImageMagick", "gm": "GraphicsMagick", "vips": "libvips loop",
         "floor": "decode floor"}
SCORED = ["qvz", "im", "gm", "vips"]  # the floor's copies are not the size asked for

CONVERT = "/usr/bin/convert"  # not a wrapper that may come first on PATH


def quality_loop(encode, scratch):
    """Calls encode(q, out) for q = 100, 95 ... 0 until the file is small
    enough; returns (quality, file, peak RSS kB)."""
    peak = 0
    for q in QUALITIES:
        out = os.path.join(scratch, f"q{q}.jpg")
        peak = max(peak, encode(max(q, 1), out))  # 0 means "default" to some tools; libjpeg reads it as 1
        if os.path.getsize(out) < LIMIT_BYTES:
            return q, out, peak
    return 0, out, peak


def size_with(tool, src, scratch, info):
    """Runs one tool on one photo. Returns (quality or None, copy file, peak RSS kB)."""
    for name in os.listdir(scratch):
        os.remove(os.path.join(scratch, name))
    box = f"{MAX_WIDTH}x{MAX_HEIGHT}"
    if tool == "im":
        tmp = os.path.join(scratch, "scaled.miff")
        peak = check([CONVERT, src, "-auto-orient", "-resize", box, tmp])
        q, out, p = quality_loop(lambda q, out: check([CONVERT, tmp, "-strip", "-quality", str(q), out]), scratch)
    elif tool == "gm":
        tmp = os.path.join(scratch, "scaled.miff")
        peak = check(["gm", "convert", src, "-auto-orient", "-resize", box, tmp])
        q, out, p = quality_loop(
            lambda q, out: check(["gm", "convert", tmp, "-strip", "-quality", str(q), out]), scratch)
    elif tool == "vips":
        tmp = os.path.join(scratch, "scaled.v")
        peak = check(["vipsthumbnail", src, "--size", box, "-o", tmp])
        q, out, p = quality_loop(lambda q, out: check(["vips", "copy", tmp, f"{out}[Q={q},strip]"]), scratch)
    elif tool == "floor":
        if info["format"] != "JPEG":
            return None, None, 0
        tmp = os.path.join(scratch, "decoded.pnm")
        out = os.path.join(scratch, "floor.jpg")
        peak = check(["djpeg", "-scale", f"1/{info['floor_n']}", "-outfile", tmp, src])
        p = check(["cjpeg", "-quality", "95", "-outfile", out, tmp])
        q = 95
    else:
        raise ValueError(tool)
    return q, out, max(peak, p)


def copies_folder(work, tool):
    """Where the copies a tool made in the last round are kept for scoring."""
    return os.path.join(work, "copies", tool)


def copy_name(photo):
    """The name a photo's copy is kept under in each tool's folder."""
    return os.path.splitext(photo)[0] + ".jpg"
