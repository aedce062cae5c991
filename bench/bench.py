#!/usr/bin/python3
"""Times and scores QVZ against the tools a photographer would use instead.

Run through bench/run.sh, which installs what this needs first. Every tool
sizes the same photos to the same limits (1920 x 1080, under 1000 kB):

  qvz          the program, the whole corpus in one process
  ImageMagick  convert -resize, then -quality 100, 95 ... 0 from one decode
  GraphicsMagick  gm convert, likewise
  vips         vipsthumbnail --size, then vips copy [Q=...] likewise
  floor        djpeg -scale 1/N plus one cjpeg: what decoding alone costs

Copies are scored against a float Lanczos3 resize of the original made with
Pillow, at the copy's size: ssimulacra and butteraugli (libjxl-devtools) and
luma SSIM (bench/luma_ssim.cpp).
"""

import argparse
import ctypes
import datetime
import io
import json
import os
import platform
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

from PIL import Image, ImageCms, ImageMath, ImageOps

MAX_WIDTH, MAX_HEIGHT, MAX_KB = 1920, 1080, 1000
LIMIT_BYTES = MAX_KB * 1000  # a copy must be smaller than this
QUALITIES = list(range(100, -1, -5))
QUIT_DELAY_S = 1.0  # the program quits one second after its last file

BG = "/usr/share/backgrounds"
WP = "/usr/share/wallpapers"

# The corpus: real photographs from Debian's wallpaper packages, copied under
# plain names. (name, source, package, how it is made, note)
#   copy      the file as shipped
#   png       the decoded photo saved losslessly as PNG
#   up:F      the photo enlarged F times with libvips, saved as JPEG Q92 4:2:0
CORPUS = [
    ("aitzgorri.jpg", f"{BG}/aitzgorri_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    ("bridge.jpg", f"{BG}/Bridge_by_Sander_Klootwijk.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    ("brushes.jpg", f"{BG}/Picture_1A_by_freespace.jpg", "lomiri-wallpapers-16.04", "copy",
     "under the box: enlarged"),
    ("colorfulcups.jpg", f"{WP}/ColorfulCups/contents/images/2560x1600.jpg", "plasma-workspace-wallpapers",
     "copy", ""),
    ("dragonfly.jpg", f"{BG}/Dragonfly_by_Bolly.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    ("eveningglow.jpg", f"{WP}/EveningGlow/contents/images/2560x1600.jpg", "plasma-workspace-wallpapers",
     "copy", ""),
    ("fig.jpg", f"{BG}/Picture_0B_by_freespace.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    ("friends.jpg", f"{BG}/friends_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    ("friends_upscaled.jpg", f"{BG}/friends_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "up:2.2",
     "UPSCALED x2.2 from a real photo"),
    ("greenmeadow.jpg", f"{BG}/mate/nature/GreenMeadow.jpg", "mate-backgrounds", "copy",
     "under the box: enlarged"),
    ("kleiber_upscaled.jpg", f"{BG}/Kleiber_by_Lukas_Baubkus.jpg", "lomiri-wallpapers-20.04", "up:1.5",
     "UPSCALED x1.5 from a real photo"),
    ("life.jpg", f"{BG}/life_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    ("onestandsout.png", f"{WP}/OneStandsOut/contents/images/2560x1600.jpg", "plasma-workspace-wallpapers",
     "png", "PNG, saved losslessly from the JPEG photo"),
    ("path.jpg", f"{WP}/Path/contents/images/2560x1600.jpg", "plasma-workspace-wallpapers", "copy", ""),
    ("picosdeeuropa.jpg", f"{BG}/picosdeeuropa_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    ("seeding.jpg", f"{BG}/seeding_by_Clements_Engelhardt.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    ("storm.jpg", f"{BG}/mate/nature/Storm.jpg", "mate-backgrounds", "copy", ""),
    ("sunset.jpg", f"{BG}/sunset_by_Aitzol_Berasategi.jpg", "lomiri-wallpapers-16.04", "copy", ""),
    ("twowings.jpg", f"{BG}/mate/nature/TwoWings.jpg", "mate-backgrounds", "copy", ""),
    ("wine.jpg", f"{BG}/Wine_by_Jakkub_Mede.jpg", "lomiri-wallpapers-16.04", "copy", ""),
]
WARMUP = "0000_warmup.jpg"  # handed to the program first, not counted

TOOLS = ["qvz", "im", "gm", "vips", "floor"]
LABEL = {"qvz": "qvz (this program)", "im": "ImageMagick", "gm": "GraphicsMagick", "vips": "libvips loop",
         "floor": "decode floor"}
SCORED = ["qvz", "im", "gm", "vips"]

CONVERT = "/usr/bin/convert"  # not a wrapper that may come first on PATH
IDENTIFY = "/usr/bin/identify"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# ---- Running commands


def run(argv, env=None, cwd=None, errors=None):
    """Runs argv to its end; returns (exit code, peak resident memory in kB)."""
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=errors if errors is not None else subprocess.DEVNULL, env=env, cwd=cwd)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, usage.ru_maxrss


def check(argv, **kwargs):
    code, rss = run(argv, **kwargs)
    if code != 0:
        raise RuntimeError(f"failed ({code}): {' '.join(argv)}")
    return rss


def output_of(argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


# ---- Corpus


def build_corpus(folder, references):
    """Makes the corpus once; a changed list of photos makes it anew."""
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
        check(["vipsthumbnail", CORPUS[0][1], "--size", "640x640", "-o", warmup + "[Q=90]"])
    with open(manifest, "w") as f:
        f.write(wanted)
    return [os.path.join(folder, name) for name, *_ in CORPUS]


def picture_info(path):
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


# ---- The program: one process for the whole corpus


class CopyWatch:
    """Notes when each copy is finished: the program writes a copy to a
    temporary file and renames it into place, once per quality it tries, so
    the last rename of a copy is when it was done."""

    IN_CLOSE_WRITE, IN_MOVED_TO = 0x8, 0x80

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, folder.encode(),
                                                  self.IN_CLOSE_WRITE | self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.events = []  # (perf_counter_ns, name, mask)
        self.stop_r, self.stop_w = os.pipe()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _read(self, now):
        try:
            data = os.read(self.fd, 1 << 16)
        except BlockingIOError:
            return
        offset = 0
        while offset < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
            self.events.append((now, name, mask))
            offset += 16 + length

    def _watch(self):
        while True:
            ready, _, _ = select.select([self.fd, self.stop_r], [], [])
            now = time.perf_counter_ns()
            if self.fd in ready:
                self._read(now)
            if self.stop_r in ready:
                self._read(time.perf_counter_ns())
                return

    def close(self):
        os.write(self.stop_w, b"x")
        self.thread.join()
        for fd in (self.fd, self.stop_r, self.stop_w):
            os.close(fd)

    def finished(self):
        """name -> (time the copy was last written, renames seen)."""
        done = {}
        for now, name, mask in self.events:
            if mask & self.IN_MOVED_TO or (mask & self.IN_CLOSE_WRITE and name.startswith("QVZ_")):
                last, renames = done.get(name, (0, 0))
                done[name] = (now, renames + (1 if mask & self.IN_MOVED_TO else 0))
        return done


def program_env(work, taskset=False):
    config = os.path.join(work, "config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "QuorvanePrefs.txt"), "w") as f:
        f.write(f"{MAX_WIDTH}\n{MAX_HEIGHT}\n{MAX_KB}\n")
    runtime = tempfile.mkdtemp(prefix="runtime-", dir=work)  # private: no other copy is found
    os.chmod(runtime, 0o700)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime)
    return env, runtime


def remove_copies(folder):
    for name in os.listdir(folder):
        if name.startswith("QVZ_"):
            os.remove(os.path.join(folder, name))


def run_program(qvz, files, work, prefix=()):
    """One process for all files. Returns per-file times (ms) in the order
    given, start-up (ms), wall time (s), peak RSS (kB), exit code, notes."""
    folder = os.path.dirname(files[0])
    remove_copies(folder)
    env, runtime = program_env(work)
    watch = CopyWatch(folder)
    with open(os.path.join(work, "qvz.stderr"), "a") as errors:
        start = time.perf_counter_ns()
        code, rss = run(list(prefix) + [qvz] + files, env=env, errors=errors)
        end = time.perf_counter_ns()
    watch.close()
    shutil.rmtree(runtime, ignore_errors=True)
    done = watch.finished()
    notes = []
    stamps = []
    for f in files:
        name = "QVZ_" + os.path.basename(f)
        if name not in done:
            notes.append(f"no copy of {os.path.basename(f)}")
            stamps.append(None)
        else:
            stamps.append(done[name][0])
    times = []
    previous = start
    for stamp in stamps:
        if stamp is None:
            times.append(None)
            continue
        if stamp < previous:
            notes.append("copies did not appear in the order the files were given")
        times.append((stamp - previous) / 1e6)
        previous = max(previous, stamp)
    renames = {os.path.basename(f): done.get("QVZ_" + os.path.basename(f), (0, 0))[1] for f in files}
    tail = (end - previous) / 1e9
    return {"times": times, "wall": (end - start) / 1e9, "rss": rss, "code": code, "notes": notes,
            "tail": tail, "renames": renames}


# ---- The other tools: one photo at a time, one decode, then the quality loop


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


# ---- Scores


def reference(job):
    """Pillow float Lanczos3 of the original at each size asked for."""
    src, outputs = job
    with Image.open(src) as opened:
        im = ImageOps.exif_transpose(opened)
        icc = im.info.get("icc_profile")
        if icc:
            try:
                im = ImageCms.profileToProfile(im, ImageCms.ImageCmsProfile(io.BytesIO(icc)),
                                               ImageCms.createProfile("sRGB"), outputMode="RGB")
            except ImageCms.PyCMSError:
                pass
        im = im.convert("RGB")
    bands = [band.convert("F") for band in im.split()]
    for (width, height), out in outputs:
        scaled = [band.resize((width, height), Image.LANCZOS) for band in bands]
        # F to L truncates and clips: +0.5 rounds.
        rounded = [ImageMath.eval("convert(a + 0.5, 'L')", a=band) for band in scaled]
        Image.merge("RGB", rounded).save(out + ".part.png", compress_level=1)
        os.rename(out + ".part.png", out)
    return src


def score(job):
    ref, copy, luma_ssim = job
    ssimulacra = float(output_of(["ssimulacra_main", ref, copy]).split()[0])
    lines = output_of(["butteraugli_main", ref, copy]).split("\n")
    butteraugli = float(lines[0].split()[0])
    pnorm = float([line for line in lines if line.startswith("3-norm")][0].split()[1])
    ssim = float(output_of([luma_ssim, ref, copy]).split()[0])
    return {"ssimulacra": ssimulacra, "butteraugli": butteraugli, "pnorm3": pnorm, "ssim": ssim}


def jpeg_facts(files):
    """name -> (estimated quality, WxH, sampling) from ImageMagick's reading of the quantisation tables."""
    text = output_of([IDENTIFY, "-format", "%f\t%Q\t%w\t%h\t%[jpeg:sampling-factor]\n"] + files)
    facts = {}
    for line in text.splitlines():
        name, q, w, h, sampling = line.split("\t")
        facts[name] = (int(q), (int(w), int(h)), {"1x1,1x1,1x1": "4:4:4", "2x2,1x1,1x1": "4:2:0",
                                                   "2x1,1x1,1x1": "4:2:2"}.get(sampling, sampling))
    return facts


# ---- Report helpers


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, digits=0, none="-"):
    if value is None:
        return none
    return f"{value:.{digits}f}"


def table(header, rows, align=None):
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    align = align or ["l"] + ["r"] * (len(header) - 1)

    def line(cells):
        return "| " + " | ".join(str(c).ljust(w) if a == "l" else str(c).rjust(w)
                                 for c, w, a in zip(cells, widths, align)) + " |"

    rule = "|" + "|".join(("-" * (w + 1) + ":" if a == "r" else ":" + "-" * (w + 1)) for w, a in zip(widths, align)) + "|"
    return "\n".join([line(header), rule] + [line(r) for r in rows])


def histogram(qualities):
    counts = {}
    for q in qualities:
        if q is not None:
            counts[q] = counts.get(q, 0) + 1
    return " ".join(f"{q}x{counts[q]}" for q in sorted(counts, reverse=True))


def machine_line():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kb = int(f.readline().split()[1])
    distro = "Linux"
    if os.path.exists("/etc/os-release"):
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    distro = line.split("=", 1)[1].strip().strip('"')
    return f"{os.cpu_count()} cores (nproc {len(os.sched_getaffinity(0))}), {model}, {mem_kb / 1048576:.1f} GiB RAM, {distro}"


def versions():
    def first(argv, pick=lambda s: s.split("\n")[0]):
        try:
            return pick(subprocess.run(argv, capture_output=True, text=True).stdout + "").strip()
        except OSError:
            return "?"

    def deb(package):
        return first(["dpkg-query", "-W", "-f=${Version}", package])

    import PIL
    return (f"libvips {deb('libvips-tools')}, ImageMagick {deb('imagemagick')}, "
            f"GraphicsMagick {deb('graphicsmagick')}, libjpeg-turbo {deb('libjpeg-turbo-progs')}, "
            f"libjxl-devtools {deb('libjxl-devtools')}, Pillow {PIL.__version__}, hyperfine {deb('hyperfine')}")


# ---- Main


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qvz", required=True, help="the program to measure")
    parser.add_argument("--work", required=True, help="folder for the corpus, copies and references")
    parser.add_argument("--report", required=True, help="markdown file the report is written to")
    parser.add_argument("--rounds", type=int, default=3, help="times each tool sizes the corpus (default 3)")
    parser.add_argument("--luma-ssim", required=True, help="the luma_ssim helper")
    parser.add_argument("--command", default="bench/run.sh", help="how this run was started, for the report")
    args = parser.parse_args()

    qvz = os.path.abspath(args.qvz)
    work = os.path.abspath(args.work)
    began = time.time()
    load = os.getloadavg()[0]
    corpus_dir = os.path.join(work, "corpus")
    ref_dir = os.path.join(work, "references")
    files = build_corpus(corpus_dir, ref_dir)
    timed_from = time.time()
    info = {}
    for f in files:
        w, h, fmt_ = picture_info(f)
        cw, ch = fitted_size(w, h)
        n, m = floor_scale(w, h, cw, ch)
        info[os.path.basename(f)] = {"size": (w, h), "format": fmt_, "copy": (cw, ch), "floor_n": n, "floor_m": m}
    names = [os.path.basename(f) for f in files]
    largest = max(names, key=lambda n: info[n]["size"][0] * info[n]["size"][1])
    for f in files:  # every tool finds the files in the page cache
        with open(f, "rb") as fh:
            while fh.read(1 << 20):
                pass

    scratch_root = "/dev/shm" if os.access("/dev/shm", os.W_OK) else work
    scratch = tempfile.mkdtemp(prefix="qvz-bench-", dir=scratch_root)
    outputs = {tool: os.path.join(work, "copies", tool) for tool in TOOLS}
    for folder in outputs.values():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)

    times = {tool: {n: [] for n in names} for tool in TOOLS}
    rss = {tool: {n: 0 for n in names} for tool in TOOLS}
    quality = {tool: {} for tool in TOOLS}
    batches = []
    try:
        for round_ in range(args.rounds):
            log(f"round {round_ + 1}/{args.rounds}: qvz")
            batch = run_program(qvz, [os.path.join(corpus_dir, WARMUP)] + files, work)
            batches.append(batch)
            for n, t in zip(names, batch["times"][1:]):
                times["qvz"][n].append(t)
            for tool in ["im", "gm", "vips", "floor"]:
                log(f"round {round_ + 1}/{args.rounds}: {tool}")
                for f, n in zip(files, names):
                    start = time.perf_counter_ns()
                    q, out, peak = size_with(tool, f, scratch, info[n])
                    elapsed = (time.perf_counter_ns() - start) / 1e6
                    if out is None:
                        continue
                    times[tool][n].append(elapsed)
                    rss[tool][n] = max(rss[tool][n], peak)
                    quality[tool][n] = q
                    if round_ == args.rounds - 1:
                        shutil.move(out, os.path.join(outputs[tool], os.path.splitext(n)[0] + ".jpg"))
        # The copies of the last round are the ones scored.
        for n in names:
            src = os.path.join(corpus_dir, "QVZ_" + n)
            if os.path.exists(src):
                shutil.move(src, os.path.join(outputs["qvz"], os.path.splitext(n)[0] + ".jpg"))

        # Memory on the largest photo alone: all cores, then two.
        log("qvz alone on the largest photo")
        alone = {}
        for label, prefix in (("all", ()), ("2", ("taskset", "-c", "0,1"))):
            runs = [run_program(qvz, [os.path.join(corpus_dir, largest)], work, prefix) for _ in range(2)]
            alone[label] = runs
        remove_copies(corpus_dir)

        # An independent timer of the whole batch.
        log("hyperfine: the batch")
        hyper_json = os.path.join(work, "hyperfine.json")
        env, runtime = program_env(work)
        subprocess.run(["hyperfine", "-N", "--style", "none", "--runs", str(args.rounds), "--export-json", hyper_json,
                        "--prepare", f"find {corpus_dir} -maxdepth 1 -name QVZ_* -delete",
                        " ".join([qvz, os.path.join(corpus_dir, WARMUP)] + files)],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        shutil.rmtree(runtime, ignore_errors=True)
        remove_copies(corpus_dir)
        with open(hyper_json) as f:
            hyper = json.load(f)["results"][0]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    timed_s = time.time() - timed_from

    # ---- What the copies are
    log("reading the copies")
    facts = {}
    for tool in SCORED:
        jpgs = sorted(os.path.join(outputs[tool], x) for x in os.listdir(outputs[tool]))
        got = jpeg_facts(jpgs)
        facts[tool] = {n: got.get(os.path.splitext(n)[0] + ".jpg") for n in names}
    for n in names:
        if facts["qvz"][n]:
            quality["qvz"][n] = facts["qvz"][n][0]
    checked = mismatched = 0
    for tool in ["im", "gm", "vips"]:
        for n in names:
            if facts[tool][n]:
                checked += 1
                if facts[tool][n][0] != max(1, quality[tool][n]):
                    mismatched += 1

    # ---- References and scores
    log("references (Pillow float Lanczos3)")
    os.makedirs(ref_dir, exist_ok=True)
    jobs = []
    ref_of = {}
    for f, n in zip(files, names):
        sizes = sorted({facts[t][n][1] for t in SCORED if facts[t][n]})
        outs = []
        for w, h in sizes:
            ref = os.path.join(ref_dir, f"{os.path.splitext(n)[0]}_{w}x{h}.png")
            ref_of[(n, (w, h))] = ref
            if not os.path.exists(ref):
                outs.append(((w, h), ref))
        if outs:
            jobs.append((f, outs))
    workers = len(os.sched_getaffinity(0))
    with ProcessPoolExecutor(max_workers=workers) as pool:
        list(pool.map(reference, sorted(jobs, key=lambda j: -os.path.getsize(j[0]))))
    log("scores (ssimulacra, butteraugli, luma SSIM)")
    score_jobs = []
    for tool in SCORED:
        for n in names:
            if facts[tool][n]:
                copy = os.path.join(outputs[tool], os.path.splitext(n)[0] + ".jpg")
                score_jobs.append(((tool, n), (ref_of[(n, facts[tool][n][1])], copy, args.luma_ssim)))
    with ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(score, [job for _, job in score_jobs]))
    scores = {tool: {} for tool in SCORED}
    for (key, _), result in zip(score_jobs, results):
        scores[key[0]][key[1]] = result

    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump({"times_ms": times, "rss_kb": rss, "quality": quality, "scores": scores, "info": info,
                   "batches": batches, "alone": alone, "hyperfine": hyper}, f, indent=1)
    report = make_report(args, qvz, files, names, info, largest, times, rss, quality, facts, scores, batches, alone,
                         hyper, checked, mismatched, timed_s, time.time() - began, load)
    os.makedirs(os.path.dirname(os.path.abspath(args.report)), exist_ok=True)
    with open(args.report, "w") as f:
        f.write(report)
    print(report)


def make_report(args, qvz, files, names, info, largest, times, rss, quality, facts, scores, batches, alone, hyper,
                checked, mismatched, timed_s, total_s, load):
    out = []
    say = out.append
    per = {tool: {n: med(times[tool][n]) for n in names} for tool in TOOLS}
    n_photos = len(names)

    try:
        commit = subprocess.run(["git", "-C", os.path.dirname(qvz), "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True).stdout.strip()
    except OSError:
        commit = ""
    say(f"# QVZ benchmark, {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC")
    say("")
    say(f"- Command: `{args.command}`")
    say(f"- Machine: {machine_line()}; load average {load:.2f} when the run began")
    say(f"- Program: `{qvz}`" + (f" (git {commit})" if commit else ""))
    say(f"- Tools: {versions()}")
    say(f"- Limits: {MAX_WIDTH} x {MAX_HEIGHT}, {MAX_KB} kB (a copy must be under {LIMIT_BYTES:,} bytes); "
        f"every tool tries quality 100, 95 ... 0 and keeps the first that fits.")
    say(f"- {args.rounds} rounds; a photo's time is the median of its {args.rounds} rounds. "
        f"Photos are handed to every tool in the order of the tables. Timed part {timed_s:.0f} s, whole run {total_s:.0f} s.")
    say("")

    say(f"## Corpus: {n_photos} photos")
    say("")
    rows = []
    for (name, source, package, how, note), n in zip(CORPUS, names):
        w, h = info[n]["size"]
        shape = "portrait" if h > w else "landscape" if w > h else "square"
        rows.append([n, f"{os.path.relpath(source, '/usr/share')} ({package})", f"{w}x{h}", f"{w * h / 1e6:.1f}", shape,
                     "x".join(map(str, info[n]["copy"])), note])
    say(table(["photo", "made from", "size", "MP", "shape", "copy", "note"], rows,
              ["l", "l", "r", "r", "l", "r", "l"]))
    say("")
    up = [n for n, c in zip(names, CORPUS) if c[3].startswith("up:")]
    jpeg_range = [n for n, c in zip(names, CORPUS)
                  if info[n]["format"] == "JPEG" and c[3] == "copy" and 2e6 <= info[n]["size"][0] * info[n]["size"][1] <= 20e6]
    say(f"{len(jpeg_range)} real JPEG photos of 2-20 MP, "
        f"{sum(1 for n in jpeg_range if info[n]['size'][1] > info[n]['size'][0])} of them portrait; "
        f"{len(up)} made by upscaling a real photo ({', '.join(up)}); "
        f"{sum(1 for n in names if info[n]['format'] == 'PNG')} PNG; "
        f"{sum(1 for n in names if info[n]['copy'][0] > info[n]['size'][0])} smaller than the box, enlarged. "
        f"No photographic PNG ships in those packages, so the PNG is a photo of theirs saved losslessly.")
    say("")

    say("## How it is measured")
    say("")
    say("- qvz: `qvz WARMUP FILE...`, the whole corpus in one process, with QT_QPA_PLATFORM=offscreen, "
        "XDG_CONFIG_HOME holding QuorvanePrefs.txt = 1920/1080/1000 and a private XDG_RUNTIME_DIR. A photo's time "
        "runs from the moment the previous copy was written to the moment its own was (inotify on the folder: "
        "each copy is renamed into place when written); a 640 px warm-up picture goes first and is not counted, "
        "so start-up is left out too. The one-second quit delay is never inside a photo's time. "
        "Quality landed: estimated from the copy's quantisation tables (ImageMagick `identify -format %Q`).")
    say("- ImageMagick: `convert IN -auto-orient -resize 1920x1080 scaled.miff`, then "
        "`convert scaled.miff -strip -quality Q out.jpg` for Q = 100, 95 ... until under the limit. "
        "GraphicsMagick: the same with `gm convert`. libvips: `vipsthumbnail IN --size 1920x1080 -o scaled.v` "
        "(8.14 enlarges by default), then `vips copy scaled.v out.jpg[Q=Q,strip]`. Intermediates in /dev/shm; a "
        "photo's time is the whole sequence, process starts included. Quality 0 is passed as 1, as libjpeg reads it. "
        "ImageMagick keeps a JPEG original's chroma subsampling (it travels in the MIFF); GraphicsMagick and libvips "
        "choose their own.")
    say("- Decode floor: `djpeg -scale 1/N` to a file, then `cjpeg -quality 95` of it; N is the largest in 1..8 "
        "whose decoded size still covers the copy's size (libjpeg-turbo decodes 1/N at M/8 with M = ceil(8/N)). "
        "JPEG only: the PNG has no floor, and the floor ratio is taken over the JPEGs. Its copies are not scored.")
    say("- Peak resident memory: the rusage of each process (wait4 ru_maxrss); for qvz the whole batch.")
    say("- Scores: against a reference made with Pillow: the original (EXIF orientation and ICC profile applied, RGB) "
        "resized in float per channel with Image.LANCZOS (Lanczos3) to the copy's size, rounded to 8 bits. "
        "ssimulacra (`ssimulacra_main`, lower is better), butteraugli (`butteraugli_main`: max-norm distance, and "
        "its 3-norm; lower is better), luma SSIM (BT.601 luma, 11x11 Gaussian window sigma 1.5, "
        "bench/luma_ssim.cpp; higher is better). All tools strip metadata, as qvz does.")
    say("")

    # ---- Summary
    def tool_scores(tool, key):
        return [scores[tool][n][key] for n in names if n in scores.get(tool, {})]

    base_time = med(per["qvz"].values())
    base = {key: med(tool_scores("qvz", key)) for key in ("ssimulacra", "butteraugli", "pnorm3", "ssim")}
    say("## Summary")
    say("")
    rows = []
    for tool in TOOLS:
        values = [v for v in per[tool].values() if v is not None]
        row = [LABEL[tool], fmt(med(values)), fmt(max(values)), fmt(med(values) / base_time, 2) + "x"]
        if tool == "qvz":
            peak = max(b["rss"] for b in batches)
            row += [fmt(peak / 1024) + " (batch)", fmt(max(r["rss"] for r in alone["all"]) / 1024)]
        else:
            row += [fmt(max(rss[tool].values()) / 1024), fmt(rss[tool][largest] / 1024)]
        row.append(histogram(quality[tool].get(n) for n in names) if tool in SCORED else "95 (one encode)")
        if tool in SCORED:
            s, b, p, y = (tool_scores(tool, k) for k in ("ssimulacra", "butteraugli", "pnorm3", "ssim"))
            row += [f"{med(s):.4f} / {max(s):.4f}", f"{med(b):.3f} / {max(b):.3f}", f"{med(p):.3f}",
                    f"{med(y):.4f} / {min(y):.4f}",
                    f"{med(s) / base['ssimulacra']:.3f}", f"{med(b) / base['butteraugli']:.3f}",
                    f"{med(y) / base['ssim']:.4f}"]
        else:
            row += ["-"] * 7
        rows.append(row)
    say(table(["tool", "median ms", "worst ms", "time vs qvz", "peak RSS MB", f"RSS MB {largest}",
               "qualities landed", "ssimulacra med / worst", "butteraugli med / worst", "3-norm med",
               "SSIM med / worst", "ssimulacra vs qvz", "butteraugli vs qvz", "SSIM vs qvz"], rows,
              ["l"] + ["r"] * 5 + ["l"] + ["r"] * 7))
    say("")
    say("Times are per photo. \"vs qvz\" is the tool's median over qvz's median: above 1 means qvz is faster, "
        "or (ssimulacra, butteraugli) scores better; for SSIM below 1 means qvz scores better.")
    say("")
    walls = [b["wall"] for b in batches]
    startup = [b["times"][0] for b in batches]
    tails = [b["tail"] for b in batches]
    say(f"qvz batch check: wall {', '.join(f'{w:.2f}' for w in walls)} s for {n_photos} photos plus the warm-up; "
        f"(median wall - {QUIT_DELAY_S:.0f} s) / {n_photos} = {(med(walls) - QUIT_DELAY_S) * 1000 / n_photos:.0f} ms per photo "
        f"with start-up; sum of the per-photo medians / {n_photos} = {sum(per['qvz'].values()) / n_photos:.0f} ms; "
        f"start-up and warm-up {med(startup):.0f} ms; exit after the last copy {med(tails):.2f} s. "
        f"hyperfine ({hyper['mean']:.2f} s +- {hyper['stddev'] or 0:.2f} s over {len(hyper['times'])} runs): "
        f"({hyper['mean']:.2f} s - {QUIT_DELAY_S:.0f} s) / {n_photos} = {(hyper['mean'] - QUIT_DELAY_S) * 1000 / n_photos:.0f} ms per photo.")
    notes = sorted({note for b in batches + alone["all"] + alone["2"] for note in b["notes"]})
    codes = sorted({b["code"] for b in batches + alone["all"] + alone["2"]})
    if notes or codes != [0]:
        say("")
        say(f"qvz warnings: exit codes {codes}; {'; '.join(notes)}")
    say("")
    say(f"Quality estimate check: `identify %Q` gave the quality that was used on {checked - mismatched} of "
        f"{checked} copies of the other tools.")
    sizes_differ = [f"{LABEL[t]} {n} {facts[t][n][1][0]}x{facts[t][n][1][1]}" for t in SCORED for n in names
                    if facts[t][n] and facts[t][n][1] != info[n]["copy"]]
    say("Copy sizes: " + ("all tools made every copy at the size in the corpus table." if not sizes_differ else
                          "differ from the corpus table: " + ", ".join(sizes_differ) + " (scored at their own size)."))
    samplings = {t: histogram_str([facts[t][n][2] for n in names if facts[t][n]]) for t in SCORED}
    say("Chroma subsampling of the copies: " + "; ".join(f"{LABEL[t]} {samplings[t]}" for t in SCORED) + ".")
    say("")

    # ---- Per photo
    say("## Per photo: time (ms) and quality landed")
    say("")
    rows = []
    for n in names:
        row = [n, f"{info[n]['size'][0] * info[n]['size'][1] / 1e6:.1f}"]
        for tool in ["qvz", "im", "gm", "vips"]:
            row.append(f"{fmt(per[tool][n])} @{quality[tool].get(n, '-')}")
        row.append(f"{fmt(per['floor'][n])} (1/{info[n]['floor_n']})" if per["floor"][n] is not None else "-")
        rows.append(row)
    say(table(["photo", "MP", "qvz", "ImageMagick", "GraphicsMagick", "libvips loop", "floor"], rows))
    say("")
    say("## Per photo: scores (ssimulacra / butteraugli / luma SSIM)")
    say("")
    rows = []
    for n in names:
        row = [n]
        for tool in SCORED:
            s = scores[tool].get(n)
            row.append(f"{s['ssimulacra']:.4f} / {s['butteraugli']:.3f} / {s['ssim']:.4f}" if s else "-")
        rows.append(row)
    say(table(["photo"] + [LABEL[t] for t in SCORED], rows))
    say("")

    # ---- Targets
    say("## Targets")
    say("")
    results = []

    def target(ok, text):
        results.append(ok)
        say(f"- {'PASS' if ok else 'FAIL'}  {text}")

    jpegs = [n for n in names if per["floor"][n] is not None]
    q_j, f_j = med([per["qvz"][n] for n in jpegs]), med([per["floor"][n] for n in jpegs])
    target(q_j <= 1.5 * f_j, f"time: qvz {q_j:.0f} ms vs decode floor {f_j:.0f} ms (medians over the {len(jpegs)} JPEGs) "
           f"= {q_j / f_j:.2f} x, at most 1.5 x")
    im_t, vips_t = med(per["im"].values()), med(per["vips"].values())
    target(im_t >= 6 * base_time, f"time: ImageMagick {im_t:.0f} ms / qvz {base_time:.0f} ms = {im_t / base_time:.2f} x, at least 6 x")
    target(vips_t >= 4 * base_time, f"time: libvips loop {vips_t:.0f} ms / qvz {base_time:.0f} ms = {vips_t / base_time:.2f} x, at least 4 x")
    for key, label in (("ssimulacra", "ssimulacra"), ("butteraugli", "butteraugli")):
        v = med(tool_scores("vips", key))
        target(base[key] <= v, f"quality: median {label} qvz {base[key]:.4f} <= libvips loop {v:.4f}")
    worse = []
    for n in names:
        ours, theirs = scores["qvz"].get(n), scores["vips"].get(n)
        if not ours or not theirs:
            continue
        for key in ("ssimulacra", "butteraugli"):
            if ours[key] > 1.05 * theirs[key]:
                worse.append(f"{n} {key} {ours[key]:.4f} vs {theirs[key]:.4f} (+{(ours[key] / theirs[key] - 1) * 100:.0f} %)")
        if ours["ssim"] < theirs["ssim"] - 0.002:
            worse.append(f"{n} SSIM {ours['ssim']:.4f} vs {theirs['ssim']:.4f}")
    target(not worse, "quality: no photo worse than the libvips loop's by more than 5 % in ssimulacra or butteraugli, "
           "or by more than 0.002 in luma SSIM" + (": " + "; ".join(worse) if worse else ""))
    im_m = {k: med(tool_scores("im", k)) for k in ("ssimulacra", "butteraugli", "ssim")}
    ok = base["ssimulacra"] <= im_m["ssimulacra"] and base["butteraugli"] <= im_m["butteraugli"] and base["ssim"] >= im_m["ssim"]
    target(ok, f"quality: medians not worse than ImageMagick's: ssimulacra {base['ssimulacra']:.4f} vs {im_m['ssimulacra']:.4f}, "
           f"butteraugli {base['butteraugli']:.3f} vs {im_m['butteraugli']:.3f}, SSIM {base['ssim']:.4f} vs {im_m['ssim']:.4f}")
    mp = info[largest]["size"][0] * info[largest]["size"][1] / 1e6
    for label, key in (("all cores", "all"), ("2 cores (taskset -c 0,1)", "2")):
        peak = max(r["rss"] for r in alone[key]) / 1024
        took = med([r["times"][0] for r in alone[key]])
        target(peak < 150, f"memory: qvz alone on the largest photo ({largest}, {mp:.0f} MP), {label}: peak RSS "
               f"{peak:.0f} MB, under 150 MB ({took:.0f} ms with start-up)")
    say("")
    say(f"{sum(results)} of {len(results)} targets hold.")
    say("")
    return "\n".join(out)


def histogram_str(values):
    counts = {}
    for v in values:
        counts[v] = counts.get(v, 0) + 1
    return " ".join(f"{v}x{counts[v]}" for v in sorted(counts))


if __name__ == "__main__":
    main()
