"""The timed part of the benchmark: every tool on the whole corpus, round
after round, then qvz alone on the largest photo, then hyperfine's timing of
the qvz batch."""

import json
import os
import shutil
import subprocess
import tempfile
import time

from commands import log
from corpus import WARMUP
from machine import cpu_busy_s, own_cpu_s
from program import program_env, remove_copies, run_program
from tools import LABEL, TOOLS, copies_folder, copy_name, size_with


def measure(qvz, files, info, largest, work, rounds):
    """Times every tool on every photo and keeps the last round's copies in
    copies_folder(work, tool). Returns the figures, by name: times (ms per
    round), rss (kB), quality landed, the qvz batches, qvz alone on the
    largest photo, hyperfine's result, the timed seconds and how many cores
    other processes kept busy meanwhile."""
    scratch = tempfile.mkdtemp(prefix="qvz-bench-", dir="/dev/shm" if os.access("/dev/shm", os.W_OK) else work)
    for tool in TOOLS:
        shutil.rmtree(copies_folder(work, tool), ignore_errors=True)
        os.makedirs(copies_folder(work, tool))

    timed_from = time.time()
    busy_from, own_from = cpu_busy_s(), own_cpu_s()
    try:
        figures = time_rounds(qvz, files, info, work, scratch, rounds)
        figures["alone"] = time_alone(qvz, os.path.join(os.path.dirname(files[0]), largest), work)
        figures["hyperfine"] = time_batch_with_hyperfine(qvz, files, work, rounds)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    figures["timed_s"] = time.time() - timed_from
    figures["other_cores"] = (cpu_busy_s() - busy_from - (own_cpu_s() - own_from)) / figures["timed_s"]
    return figures


def time_rounds(qvz, files, info, work, scratch, rounds):
    names = [os.path.basename(f) for f in files]
    corpus_dir = os.path.dirname(files[0])
    times = {tool: {n: [] for n in names} for tool in TOOLS}
    rss = {tool: {n: 0 for n in names} for tool in TOOLS}
    quality = {tool: {} for tool in TOOLS}
    batches = []
    for round_ in range(rounds):
        # The floor right after qvz: the two closest figures are taken close together.
        for tool in ["qvz", "floor", "im", "gm", "vips"]:
            log(f"round {round_ + 1}/{rounds}: {LABEL[tool]}")
            if tool == "qvz":
                batch = run_program(qvz, [os.path.join(corpus_dir, WARMUP)] + files, work)
                batches.append(batch)
                for n, t in zip(names, batch["times"][1:]):
                    if t is not None:
                        times["qvz"][n].append(t)
                continue
            for f, n in zip(files, names):
                start = time.perf_counter_ns()
                q, out, peak = size_with(tool, f, scratch, info[n])
                elapsed = (time.perf_counter_ns() - start) / 1e6
                if out is None:
                    continue
                times[tool][n].append(elapsed)
                rss[tool][n] = max(rss[tool][n], peak)
                quality[tool][n] = q
                shutil.move(out, os.path.join(copies_folder(work, tool), copy_name(n)))
    # The copies of the last round are the ones scored.
    for n in names:
        src = os.path.join(corpus_dir, "QVZ_" + n)
        if os.path.exists(src):
            shutil.move(src, os.path.join(copies_folder(work, "qvz"), copy_name(n)))
    return {"times": times, "rss": rss, "quality": quality, "batches": batches}


def time_alone(qvz, photo, work):
    """Memory on the largest photo alone: all cores, then two; twice each."""
    log("qvz alone on the largest photo")
    alone = {}
    for label, prefix in (("all", ()), ("2", ("taskset", "-c", "0,1"))):
        alone[label] = [run_program(qvz, [photo], work, prefix) for _ in range(2)]
    remove_copies(os.path.dirname(photo))
    return alone


def time_batch_with_hyperfine(qvz, files, work, rounds):
    """An independent timer of the whole batch."""
    log("hyperfine: the qvz batch")
    corpus_dir = os.path.dirname(files[0])
    hyper_json = os.path.join(work, "hyperfine.json")
    env, runtime = program_env(work)
    with open(os.path.join(work, "hyperfine.stderr"), "w") as hyper_errors:
        subprocess.run(["hyperfine", "-N", "--style", "none", "--runs", str(rounds), "--export-json",
                        hyper_json, "--prepare", f"find {corpus_dir} -maxdepth 1 -name QVZ_* -delete",
                        " ".join([qvz, os.path.join(corpus_dir, WARMUP)] + files)],
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=hyper_errors)
    shutil.rmtree(runtime, ignore_errors=True)
    remove_copies(corpus_dir)
    with open(hyper_json) as f:
        return json.load(f)["results"][0]
