#!/usr/bin/python3
"""The benchmark's report, made from a run's results alone.

  bench/report.py build/bench/results.json   prints the report of that run
"""

import json
import os
import sys

from figures import Figures
from limits import LIMIT_BYTES, MAX_HEIGHT, MAX_KB, MAX_WIDTH, QUIT_DELAY_S
from tables import fmt, histogram, histogram_str, med, table
from targets import check_targets
from tools import LABEL, SCORED, TOOLS

SCORE_KEYS = ("ssimulacra", "butteraugli", "pnorm3", "ssim")


def make_report(results):
    """Returns the whole report and the part of it the README shows."""
    f = Figures(results)
    run = f.run
    command = run["command"].strip()
    program = program_line(run)
    machine = (f"{run['machine']}. Load average {run['load']:.2f} when the run began; while it timed, other "
               f"processes kept {run['other_cores']:.1f} cores busy on average" +
               (" (the times are noisier for it)" if run["other_cores"] > 0.5 else ""))
    tables = summary_tables(f)
    targets = check_targets(f)
    summary = "\n".join([
        f"Latest figures, {run['when']}: `{command}`; program {program}. Machine: {machine}. "
        f"Full report: [bench/results/latest.md](bench/results/latest.md).", "",
        tables, "", targets])
    report = "\n".join(
        [f"# QVZ benchmark, {run['when']}", ""]
        + run_section(run, command, program, machine)
        + corpus_section(f)
        + method_section()
        + summary_section(f, tables)
        + per_photo_times(f)
        + per_photo_scores(f)
        + ["## Targets", "", targets, ""])
    return report, summary


def program_line(run):
    """The program measured: its path (relative to the repository when inside it) and what it is."""
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    qvz = run["qvz"]
    shown = os.path.relpath(qvz, repo) if qvz.startswith(repo + os.sep) else qvz
    return f"`{shown}`" + (f", {run['program_note']}" if run["program_note"] else "")


def run_section(run, command, program, machine):
    rounds = run["rounds"]
    return [
        f"- Command: `{command}`",
        f"- Machine: {machine}",
        f"- Program: {program}",
        f"- Tools: {run['tools']}",
        f"- Limits: {MAX_WIDTH} x {MAX_HEIGHT}, {MAX_KB} kB (a copy must be under {LIMIT_BYTES:,} bytes); "
        f"every tool tries quality 100, 95 ... 0 and keeps the first that fits.",
        f"- {rounds} rounds, each tool in turn on the whole corpus (qvz, floor, ImageMagick, GraphicsMagick, "
        f"libvips); a photo's time is the best of its {rounds}. Photos go to every tool in the order of the "
        f"tables. Timed part {run['timed_s']:.0f} s, whole run {run['total_s']:.0f} s.",
        "",
    ]


def corpus_section(f):
    names, info = f.names, f.info
    rows = []
    for photo in f.corpus:
        n = photo["name"]
        w, h = info[n]["size"]
        shape = "portrait" if h > w else "landscape" if w > h else "square"
        rows.append([n, f"{os.path.relpath(photo['source'], '/usr/share')} ({photo['package']})", f"{w}x{h}",
                     f"{w * h / 1e6:.1f}", shape, "x".join(map(str, info[n]["copy"])), photo["note"]])
    up = [p["name"] for p in f.corpus if p["how"].startswith("up:")]
    in_range = [p["name"] for p in f.corpus if info[p["name"]]["format"] == "JPEG" and p["how"] == "copy"
                and 2e6 <= info[p["name"]]["size"][0] * info[p["name"]]["size"][1] <= 20e6]
    return [
        f"## Corpus: {len(names)} photos",
        "",
        table(["photo", "made from (/usr/share/...)", "size", "MP", "shape", "copy", "note"], rows,
              ["l", "l", "r", "r", "l", "r", "l"]),
        "",
        f"{len(in_range)} real JPEG photos of 2-20 MP, "
        f"{sum(1 for n in in_range if info[n]['size'][1] > info[n]['size'][0])} of them portrait; "
        f"{len(up)} made by upscaling a real photo to 30-50 MP ({', '.join(up)}); "
        f"{sum(1 for n in names if info[n]['format'] == 'PNG')} PNG photo; "
        f"{sum(1 for n in names if info[n]['copy'][0] > info[n]['size'][0])} smaller than the box, so enlarged. "
        f"No photographic PNG ships in those packages: the PNG is one of their photos saved losslessly.",
        "",
    ]


def method_section():
    return [
        "## How it is measured",
        "",
        "- qvz: `qvz WARMUP FILE...`, the whole corpus in one process, with QT_QPA_PLATFORM=offscreen, "
        "XDG_CONFIG_HOME holding QuorvanePrefs.txt = 1920/1080/1000 and a private XDG_RUNTIME_DIR. A photo's time "
        "runs from the moment the previous copy was written to the moment its own was (inotify on the folder: "
        "each copy is renamed into place when written); a 640 px warm-up picture goes first and is not counted, "
        "so start-up is left out too. The one-second quit delay is never inside a photo's time. "
        "Quality landed: estimated from the copy's quantisation tables (ImageMagick `identify -format %Q`).",
        "- ImageMagick: `convert IN -auto-orient -resize 1920x1080 scaled.miff`, then "
        "`convert scaled.miff -strip -quality Q out.jpg` for Q = 100, 95 ... until under the limit. "
        "GraphicsMagick: the same with `gm convert`. libvips: `vipsthumbnail IN --size 1920x1080 -o scaled.v` "
        "(8.14 enlarges by default), then `vips copy scaled.v out.jpg[Q=Q,strip]`. Intermediates in /dev/shm; a "
        "photo's time is the whole sequence, process starts included. Quality 0 is passed as 1, as libjpeg reads it. "
        "ImageMagick keeps a JPEG original's chroma subsampling (it travels in the MIFF); GraphicsMagick and libvips "
        "choose their own.",
        "- Decode floor: `djpeg -scale 1/N` to a file, then `cjpeg -quality 95` of it; N is the largest in 1..8 "
        "whose decoded size still covers the copy's size (libjpeg-turbo decodes 1/N at M/8 with M = ceil(8/N)). "
        "JPEG only: the PNG has no floor, and the floor ratio is taken over the JPEGs. Its copies are not scored. "
        "It encodes the picture as decoded, which is larger than the copy unless N = 1, in one thread, and starts "
        "two processes: a program that scales in one process on several threads can come in under it.",
        "- Peak resident memory: the rusage of each process (wait4 ru_maxrss), the largest over the rounds; for qvz "
        "the whole batch, and qvz alone on the largest photo (twice with all cores, twice under taskset -c 0,1).",
        "- Scores: against a reference made with Pillow: the original (EXIF orientation and ICC profile applied, RGB) "
        "resized in float per channel with Image.LANCZOS (Lanczos3) to the copy's size, rounded to 8 bits. "
        "ssimulacra (`ssimulacra_main`), butteraugli (`butteraugli_main`: the max-norm distance, and its 3-norm), "
        "both lower is better; luma SSIM (BT.601 luma, 11x11 Gaussian window sigma 1.5, bench/luma_ssim.cpp), "
        "higher is better. All tools strip metadata, as qvz does.",
        "",
    ]


def summary_tables(f):
    """Time, memory and qualities landed per tool; then the scores per tool, each against qvz's."""
    names, base_time = f.names, f.median_time("qvz")
    base = {key: f.median_score("qvz", key) for key in SCORE_KEYS}
    speed = []
    for tool in TOOLS:
        values = [v for v in f.per[tool].values() if v is not None]
        row = [LABEL[tool], fmt(med(values)), fmt(max(values)), f"{med(values) / base_time:.2f}"]
        if tool == "qvz":
            row += [fmt(max(b["rss"] for b in f.batches) / 1024) + " (batch)",
                    fmt(max(x["rss"] for x in f.alone["all"]) / 1024)]
        else:
            row += [fmt(max(f.rss[tool].values()) / 1024), fmt(f.rss[tool][f.largest] / 1024)]
        row.append(histogram(f.quality[tool].get(n) for n in names) if tool in SCORED else "95 (one encode)")
        speed.append(row)
    quality_rows = []
    for tool in SCORED:
        s, b, p, y = (f.tool_scores(tool, k) for k in SCORE_KEYS)
        quality_rows.append([LABEL[tool], f"{med(s):.4f} / {max(s):.4f}", f"{med(s) / base['ssimulacra']:.3f}",
                             f"{med(b):.3f} / {max(b):.3f}", f"{med(b) / base['butteraugli']:.3f}", f"{med(p):.3f}",
                             f"{med(y):.4f} / {min(y):.4f}", f"{med(y) / base['ssim']:.4f}"])
    return "\n".join([
        table(["tool", "median ms", "worst ms", "vs qvz", "peak RSS MB", "RSS MB, largest photo", "qualities landed"],
              speed, ["l", "r", "r", "r", "r", "r", "l"]),
        "",
        table(["tool", "ssimulacra med / worst", "vs qvz", "butteraugli med / worst", "vs qvz", "3-norm med",
               "luma SSIM med / worst", "vs qvz"], quality_rows),
        "",
        "Times per photo, best of the rounds; medians and worst over the corpus. \"vs qvz\" is the tool's median "
        "over qvz's: above 1 means qvz is faster, or scores better in ssimulacra and butteraugli (lower is better); "
        "for luma SSIM (higher is better) below 1 means qvz scores better.",
    ])


def summary_section(f, tables):
    return ["## Summary", "", tables, ""] + batch_check(f) + ["", copies_check(f), ""]


def batch_check(f):
    """qvz's batch timed as a whole, against the sum of its per-photo times; and anything amiss in its runs."""
    n_photos = len(f.names)
    walls = [b["wall"] for b in f.batches]
    hyper = f.hyper
    lines = [
        f"qvz batch check: wall {', '.join(f'{w:.2f}' for w in walls)} s for {n_photos} photos plus the warm-up; "
        f"(best wall - {QUIT_DELAY_S:.0f} s) / {n_photos} = {(min(walls) - QUIT_DELAY_S) * 1000 / n_photos:.0f} ms "
        f"per photo with start-up; the per-photo times add up to {sum(f.per['qvz'].values()) / n_photos:.0f} ms per "
        f"photo; start-up with the warm-up picture {min(b['times'][0] for b in f.batches):.0f} ms; exit "
        f"{min(b['tail'] for b in f.batches):.2f} s after the last copy. hyperfine: {hyper['mean']:.2f} s "
        f"+- {hyper['stddev'] or 0:.2f} s (min {hyper['min']:.2f} s) over {len(hyper['times'])} runs of the batch, "
        f"(min - {QUIT_DELAY_S:.0f} s) / {n_photos} = {(hyper['min'] - QUIT_DELAY_S) * 1000 / n_photos:.0f} ms per "
        f"photo."]
    everything = f.batches + f.alone["all"] + f.alone["2"]
    notes = sorted({note for b in everything for note in b["notes"]})
    codes = sorted({b["code"] for b in everything})
    if notes or codes != [0]:
        lines += ["", f"qvz WARNINGS: exit codes {codes}; {'; '.join(notes)}"]
    return lines


def copies_check(f):
    """What the copies are: estimated qualities against those used, renames, sizes and chroma subsampling."""
    names, facts, quality_check = f.names, f.facts, f.quality_check
    renames = f.batches[-1]["renames"]
    agree = sum(1 for n in names if f.quality["qvz"].get(n) == 105 - 5 * renames.get(n, 0))
    differ = [f"{LABEL[t]} {n} {facts[t][n][1][0]}x{facts[t][n][1][1]}" for t in SCORED for n in names
              if facts[t][n] and facts[t][n][1] != f.info[n]["copy"]]
    return "\n".join([
        f"Quality estimate check: `identify %Q` gave the quality that was used on {quality_check['matched']} of "
        f"{quality_check['checked']} copies of the other tools.",
        f"Renames of each qvz copy into place (renames x photos): "
        f"{histogram_str([renames.get(n, 0) for n in names])}; read as one rename per quality tried, they give the "
        f"estimated quality for {agree} of {len(names)} photos.",
        "Copy sizes: " + ("every tool made every copy at the size in the corpus table." if not differ else
                          "these differ from the corpus table: " + ", ".join(differ) + " (scored at their own size)."),
        "Chroma subsampling of the copies: " + "; ".join(
            f"{LABEL[t]} {histogram_str([facts[t][n][2] for n in names if facts[t][n]])}" for t in SCORED) + ".",
    ])


def per_photo_times(f):
    rows = []
    for n in f.names:
        row = [n, f"{f.megapixels(n):.1f}"]
        for tool in SCORED:
            row.append(f"{fmt(f.per[tool][n])} @{f.quality[tool].get(n, '-')}")
        row.append(f"{fmt(f.per['floor'][n])} (1/{f.info[n]['floor_n']})" if f.per["floor"][n] is not None else "-")
        rows.append(row)
    return ["## Per photo: time (ms, best of the rounds) @ quality landed", "",
            table(["photo", "MP"] + [LABEL[t] for t in SCORED] + ["floor (1/N)"], rows), ""]


def per_photo_scores(f):
    rows = []
    for n in f.names:
        row = [n]
        for tool in SCORED:
            s = f.scores[tool].get(n)
            row.append(f"{s['ssimulacra']:.4f} / {s['butteraugli']:.3f} / {s['ssim']:.4f}" if s else "-")
        rows.append(row)
    return ["## Per photo: ssimulacra / butteraugli / luma SSIM", "",
            table(["photo"] + [LABEL[t] for t in SCORED], rows), ""]


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    with open(sys.argv[1]) as results_file:
        print(make_report(json.load(results_file))[0])
