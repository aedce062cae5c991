#!/usr/bin/python3
"""Times and scores QVZ against the tools a photographer would use instead.

Run through bench/run.sh, which installs what this needs first. Every tool
sizes the same photos to the same limits (1920 x 1080, under 1000 kB):

  qvz             the program, the whole corpus in one process
  ImageMagick     convert -resize, then -quality 100, 95 ... 0 from one decode
  GraphicsMagick  gm convert, likewise
  libvips         vipsthumbnail --size, then vips copy [Q=...] likewise
  decode floor    djpeg -scale 1/N plus one cjpeg: a reduced decode and one
                  encode, the least any of them could do

Copies are scored against a float Lanczos3 resize of the original made with
Pillow, at the copy's size: ssimulacra and butteraugli (libjxl-devtools) and
luma SSIM (bench/luma_ssim.cpp).

The figures go to WORK/results.json, and the report is made from that file
alone (bench/report.py makes it again from a saved one): times_ms (tool ->
photo -> ms per round), rss_kb, quality (landed), scores, info (each photo's
size, format, copy size and floor scale), batches and alone (the qvz runs),
hyperfine, corpus, largest (the photo), facts (what each copy is),
quality_check, and run (how, where and when it ran).
"""

import argparse
import datetime
import json
import os
import signal
import sys
import time

from corpus import CORPUS, build_corpus, describe, read_into_page_cache
from machine import machine_line, versions
from measure import measure
from readme import update_readme
from report import make_report
from scoring import read_copies, score_copies


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qvz", required=True, help="the program to measure")
    parser.add_argument("--work", required=True, help="folder for the corpus, copies and references")
    parser.add_argument("--report", required=True, help="markdown file the report is written to")
    parser.add_argument("--rounds", type=int, default=3, help="times each tool sizes the corpus (default 3)")
    parser.add_argument("--luma-ssim", required=True, help="the luma_ssim helper")
    parser.add_argument("--readme", help="README whose benchmark block gets the new figures")
    parser.add_argument("--program-note", default="", help="what the program is (revision), for the report")
    parser.add_argument("--command", default="bench/run.sh", help="how this run was started, for the report")
    return parser.parse_args()


def main():
    args = parse_args()
    # Stopped with kill: still remove the scratch folder on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    began, load = time.time(), os.getloadavg()[0]
    qvz, work = os.path.abspath(args.qvz), os.path.abspath(args.work)

    ref_dir = os.path.join(work, "references")
    files = build_corpus(os.path.join(work, "corpus"), ref_dir)
    names = [os.path.basename(f) for f in files]
    info = describe(files)
    largest = max(names, key=lambda n: info[n]["size"][0] * info[n]["size"][1])
    read_into_page_cache(files)

    measured = measure(qvz, files, info, largest, work, args.rounds)
    facts, checked, matched = read_copies(work, names, measured["quality"])
    scores = score_copies(work, files, facts, args.luma_ssim, ref_dir)

    path = os.path.join(work, "results.json")
    with open(path, "w") as f:
        json.dump({"times_ms": measured["times"], "rss_kb": measured["rss"], "quality": measured["quality"],
                   "scores": scores, "info": info, "batches": measured["batches"], "alone": measured["alone"],
                   "hyperfine": measured["hyperfine"], "corpus": [photo._asdict() for photo in CORPUS],
                   "largest": largest, "facts": facts, "quality_check": {"checked": checked, "matched": matched},
                   "run": {"command": args.command, "qvz": qvz, "program_note": args.program_note,
                           "rounds": args.rounds,
                           "when": f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC",
                           "machine": machine_line(), "tools": versions(), "load": load,
                           "other_cores": measured["other_cores"], "timed_s": measured["timed_s"],
                           "total_s": time.time() - began}}, f, indent=1)
    publish(path, args.report, args.readme)


def publish(results_path, report_path, readme_path):
    """Writes the report of the saved results, puts its summary into the README if asked, and prints it."""
    with open(results_path) as f:
        report, summary = make_report(json.load(f))
    os.makedirs(os.path.dirname(os.path.abspath(report_path)), exist_ok=True)
    with open(report_path, "w") as f:
        f.write(report)
    if readme_path:
        update_readme(readme_path, summary)
    print(report)


if __name__ == "__main__":
    main()
