"""The targets the program is held to, one row each in TARGETS, and their
check against a run's figures."""

import collections

from tools import LABEL

# name     the line's first word: time, quality or memory
# compared figures -> the values the target weighs, by name
# bound    the limit they are held to
# holds    (values, bound) -> whether they keep it
# says     the line: a format string filled with the values and the bound, or
#          (values, bound) -> the line
Target = collections.namedtuple("Target", "name compared bound holds says")

# How much worse than the libvips loop's any one photo's copy may score:
# ssimulacra and butteraugli by a factor, luma SSIM by a difference.
Margins = collections.namedtuple("Margins", "scores ssim")


def qvz_and_decode_floor(f):
    """Median times over the JPEGs only: the floor decodes nothing else."""
    qvz, floor = f.median_time("qvz", f.jpegs), f.median_time("floor", f.jpegs)
    return {"qvz": qvz, "floor": floor, "ratio": qvz / floor, "jpegs": len(f.jpegs)}


def times_against_qvz(tool):
    """The tool's median time and qvz's."""
    def compared(f):
        theirs, qvz = f.median_time(tool), f.median_time("qvz")
        return {"tool": LABEL[tool], "theirs": theirs, "qvz": qvz, "ratio": theirs / qvz}
    return compared


def median_scores(tool, keys):
    """Median scores of each kind, qvz's and the tool's."""
    def compared(f):
        return {"tool": LABEL[tool], "ours": {k: f.median_score("qvz", k) for k in keys},
                "theirs": {k: f.median_score(tool, k) for k in keys}}
    return compared


def photo_scores(tool):
    """Each photo's scores, qvz's and the tool's, where both were scored."""
    def compared(f):
        pairs = [(n, f.scores["qvz"].get(n), f.scores[tool].get(n)) for n in f.names]
        return {"tool": LABEL[tool], "photos": [(n, ours, theirs) for n, ours, theirs in pairs if ours and theirs]}
    return compared


def photos_worse(values, margins):
    """The photos whose qvz copy scores worse than the other tool's beyond the margins, in words."""
    worse = []
    for n, ours, theirs in values["photos"]:
        for key in ("ssimulacra", "butteraugli"):
            if ours[key] > margins.scores * theirs[key]:
                worse.append(f"{n} {key} {ours[key]:.4f} vs {theirs[key]:.4f} "
                             f"(+{(ours[key] / theirs[key] - 1) * 100:.0f} %)")
        if ours["ssim"] < theirs["ssim"] - margins.ssim:
            worse.append(f"{n} SSIM {ours['ssim']:.4f} vs {theirs['ssim']:.4f}")
    return worse


def no_photo_worse_line(values, margins):
    worse = photos_worse(values, margins)
    return (f"no photo worse than the {values['tool']}'s by more than {(margins.scores - 1) * 100:.0f} % in "
            f"ssimulacra or butteraugli, or by more than {margins.ssim} in luma SSIM"
            + (": " + "; ".join(worse) if worse else ""))


def qvz_alone(cores, key):
    """qvz's peak memory and time on the largest photo alone, over its runs."""
    def compared(f):
        runs = f.alone[key]
        return {"photo": f.largest, "mp": f.megapixels(f.largest), "cores": cores,
                "peak": max(x["rss"] for x in runs) / 1024, "took": min(x["times"][0] for x in runs)}
    return compared


TARGETS = [
    Target("time", qvz_and_decode_floor, 1.5,
           lambda v, bound: v["qvz"] <= bound * v["floor"],
           "qvz {qvz:.0f} ms / decode floor {floor:.0f} ms (medians over the {jpegs} JPEGs) = {ratio:.2f} x, "
           "at most {bound} x"),
    Target("time", times_against_qvz("im"), 6,
           lambda v, bound: v["theirs"] >= bound * v["qvz"],
           "{tool} {theirs:.0f} ms / qvz {qvz:.0f} ms = {ratio:.2f} x, at least {bound} x"),
    Target("time", times_against_qvz("vips"), 4,
           lambda v, bound: v["theirs"] >= bound * v["qvz"],
           "{tool} {theirs:.0f} ms / qvz {qvz:.0f} ms = {ratio:.2f} x, at least {bound} x"),
    Target("quality", median_scores("vips", ["ssimulacra"]), 1,
           lambda v, bound: v["ours"]["ssimulacra"] <= bound * v["theirs"]["ssimulacra"],
           "median ssimulacra qvz {ours[ssimulacra]:.4f} <= {tool} {theirs[ssimulacra]:.4f}"),
    Target("quality", median_scores("vips", ["butteraugli"]), 1,
           lambda v, bound: v["ours"]["butteraugli"] <= bound * v["theirs"]["butteraugli"],
           "median butteraugli qvz {ours[butteraugli]:.4f} <= {tool} {theirs[butteraugli]:.4f}"),
    Target("quality", photo_scores("vips"), Margins(scores=1.05, ssim=0.002),
           lambda v, margins: not photos_worse(v, margins),
           no_photo_worse_line),
    # Judged on the colour-aware scores, as against the libvips loop. Luma SSIM
    # cannot see colour: ImageMagick keeps a JPEG original's chroma
    # subsampling, which spends the bytes on luma and scores a little higher
    # there for colour it loses; it is shown for what it is worth.
    Target("quality", median_scores("im", ["ssimulacra", "butteraugli", "ssim"]), 1,
           lambda v, bound: all(v["ours"][k] <= bound * v["theirs"][k] for k in ("ssimulacra", "butteraugli")),
           "median ssimulacra and butteraugli no worse than {tool}'s: ssimulacra {ours[ssimulacra]:.4f} vs "
           "{theirs[ssimulacra]:.4f}, butteraugli {ours[butteraugli]:.3f} vs {theirs[butteraugli]:.3f} "
           "(luma SSIM, colour-blind: {ours[ssim]:.4f} vs {theirs[ssim]:.4f})"),
    Target("memory", qvz_alone("all cores", "all"), 150,
           lambda v, bound: v["peak"] < bound,
           "qvz alone on the largest photo ({photo}, {mp:.0f} MP), {cores}: peak RSS {peak:.0f} MB, "
           "under {bound} MB ({took:.0f} ms from start)"),
    Target("memory", qvz_alone("2 cores (taskset -c 0,1)", "2"), 150,
           lambda v, bound: v["peak"] < bound,
           "qvz alone on the largest photo ({photo}, {mp:.0f} MP), {cores}: peak RSS {peak:.0f} MB, "
           "under {bound} MB ({took:.0f} ms from start)"),
]


def check_targets(f):
    """One PASS or FAIL line per target, then how many hold."""
    lines, held = [], 0
    for target in TARGETS:
        values = target.compared(f)
        ok = target.holds(values, target.bound)
        text = (target.says(values, target.bound) if callable(target.says)
                else target.says.format(**values, bound=target.bound))
        held += ok
        lines.append(f"- {'PASS' if ok else 'FAIL'}  {target.name}: {text}")
    return "\n".join(lines + ["", f"{held} of {len(TARGETS)} targets hold."])
