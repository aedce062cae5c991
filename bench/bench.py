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
"""

import argparse
import ctypes
import datetime
import io
import json
import os
import select
import shutil
import signal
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
                _, renames = done.get(name, (0, 0))
                done[name] = (now, renames + (1 if mask & self.IN_MOVED_TO else 0))
        return done


def program_env(work):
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


def cpu_busy_s():
    """CPU time the whole machine has spent busy, in seconds."""
    with open("/proc/stat") as f:
        fields = [int(x) for x in f.readline().split()[1:]]
    idle = fields[3] + fields[4]
    return (sum(fields[:8]) - idle) / os.sysconf("SC_CLK_TCK")


def own_cpu_s():
    """CPU time of this script and every command it ran and waited for."""
    t = os.times()
    return t.user + t.system + t.children_user + t.children_system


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
    parser.add_argument("--readme", help="README whose benchmark block gets the new figures")
    parser.add_argument("--program-note", default="", help="what the program is (revision), for the report")
    parser.add_argument("--command", default="bench/run.sh", help="how this run was started, for the report")
    args = parser.parse_args()
    # Stopped with kill: still remove the scratch folder on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    r = argparse.Namespace(args=args, qvz=os.path.abspath(args.qvz), began=time.time(), load=os.getloadavg()[0])
    work = os.path.abspath(args.work)
    corpus_dir = os.path.join(work, "corpus")
    ref_dir = os.path.join(work, "references")
    files = build_corpus(corpus_dir, ref_dir)
    names = [os.path.basename(f) for f in files]
    info = {}
    for f, n in zip(files, names):
        w, h, kind = picture_info(f)
        cw, ch = fitted_size(w, h)
        info[n] = {"size": (w, h), "format": kind, "copy": (cw, ch), "floor_n": floor_scale(w, h, cw, ch)[0]}
    largest = max(names, key=lambda n: info[n]["size"][0] * info[n]["size"][1])
    for f in files:  # every tool finds the files in the page cache
        with open(f, "rb") as fh:
            while fh.read(1 << 20):
                pass

    scratch = tempfile.mkdtemp(prefix="qvz-bench-", dir="/dev/shm" if os.access("/dev/shm", os.W_OK) else work)
    outputs = {tool: os.path.join(work, "copies", tool) for tool in TOOLS}
    for folder in outputs.values():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)

    timed_from = time.time()
    busy_from, own_from = cpu_busy_s(), own_cpu_s()
    times = {tool: {n: [] for n in names} for tool in TOOLS}
    rss = {tool: {n: 0 for n in names} for tool in TOOLS}
    quality = {tool: {} for tool in TOOLS}
    batches = []
    try:
        for round_ in range(args.rounds):
            # The floor right after qvz: the two closest figures are taken close together.
            for tool in ["qvz", "floor", "im", "gm", "vips"]:
                log(f"round {round_ + 1}/{args.rounds}: {LABEL[tool]}")
                if tool == "qvz":
                    batch = run_program(r.qvz, [os.path.join(corpus_dir, WARMUP)] + files, work)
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
            alone[label] = [run_program(r.qvz, [os.path.join(corpus_dir, largest)], work, prefix) for _ in range(2)]
        remove_copies(corpus_dir)

        # An independent timer of the whole batch.
        log("hyperfine: the qvz batch")
        hyper_json = os.path.join(work, "hyperfine.json")
        env, runtime = program_env(work)
        with open(os.path.join(work, "hyperfine.stderr"), "w") as hyper_errors:
            subprocess.run(["hyperfine", "-N", "--style", "none", "--runs", str(args.rounds), "--export-json",
                            hyper_json, "--prepare", f"find {corpus_dir} -maxdepth 1 -name QVZ_* -delete",
                            " ".join([r.qvz, os.path.join(corpus_dir, WARMUP)] + files)],
                           check=True, env=env, stdout=subprocess.DEVNULL, stderr=hyper_errors)
        shutil.rmtree(runtime, ignore_errors=True)
        remove_copies(corpus_dir)
        with open(hyper_json) as f:
            hyper = json.load(f)["results"][0]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    r.timed_s = time.time() - timed_from
    r.other_cores = (cpu_busy_s() - busy_from - (own_cpu_s() - own_from)) / r.timed_s

    # ---- What the copies are
    log("reading the copies")
    facts = {}
    for tool in SCORED:
        got = jpeg_facts(sorted(os.path.join(outputs[tool], x) for x in os.listdir(outputs[tool])))
        facts[tool] = {n: got.get(os.path.splitext(n)[0] + ".jpg") for n in names}
    for n in names:
        if facts["qvz"][n]:
            quality["qvz"][n] = facts["qvz"][n][0]
    known = [(facts[t][n][0], max(1, quality[t][n])) for t in ["im", "gm", "vips"] for n in names if facts[t][n]]
    r.q_checked, r.q_matched = len(known), sum(1 for a, b in known if a == b)

    # ---- References and scores
    log("references (Pillow float Lanczos3)")
    os.makedirs(ref_dir, exist_ok=True)
    jobs, ref_of = [], {}
    for f, n in zip(files, names):
        outs = []
        for w, h in sorted({facts[t][n][1] for t in SCORED if facts[t][n]}):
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
    score_jobs = [((t, n), (ref_of[(n, facts[t][n][1])], os.path.join(outputs[t], os.path.splitext(n)[0] + ".jpg"),
                            args.luma_ssim))
                  for t in SCORED for n in names if facts[t][n]]
    with ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(score, [job for _, job in score_jobs]))
    scores = {tool: {} for tool in SCORED}
    for ((tool, n), _), result in zip(score_jobs, results):
        scores[tool][n] = result

    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump({"times_ms": times, "rss_kb": rss, "quality": quality, "scores": scores, "info": info,
                   "batches": batches, "alone": alone, "hyperfine": hyper}, f, indent=1)
    r.__dict__.update(files=files, names=names, info=info, largest=largest, times=times, rss=rss, quality=quality,
                      facts=facts, scores=scores, batches=batches, alone=alone, hyper=hyper)
    r.total_s = time.time() - r.began
    report, summary = make_report(r)
    os.makedirs(os.path.dirname(os.path.abspath(args.report)), exist_ok=True)
    with open(args.report, "w") as f:
        f.write(report)
    if args.readme:
        update_readme(args.readme, summary)
    print(report)


README_BEGIN = "<!-- bench:begin (bench/run.sh --update-readme rewrites this block) -->"
README_END = "<!-- bench:end -->"


def update_readme(path, block):
    with open(path) as f:
        text = f.read()
    if README_BEGIN not in text or README_END not in text:
        log(f"{path} has no benchmark block: left as it is")
        return
    head, rest = text.split(README_BEGIN, 1)
    _, tail = rest.split(README_END, 1)
    with open(path + ".part", "w") as f:
        f.write(head + README_BEGIN + "\n" + block + "\n" + README_END + tail)
    os.rename(path + ".part", path)


def make_report(r):
    """Returns the whole report and the part of it the README shows."""
    names, info, scores, largest = r.names, r.info, r.scores, r.largest
    n_photos = len(names)
    # A photo's time: the best of its rounds. Other work on the machine only
    # ever adds time, so the best is the closest to what the tool costs.
    per = {tool: {n: (min(r.times[tool][n]) if r.times[tool][n] else None) for n in names} for tool in TOOLS}

    def tool_scores(tool, key):
        return [scores[tool][n][key] for n in names if n in scores.get(tool, {})]

    base_time = med(per["qvz"].values())
    base = {key: med(tool_scores("qvz", key)) for key in ("ssimulacra", "butteraugli", "pnorm3", "ssim")}
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    shown = os.path.relpath(r.qvz, repo) if r.qvz.startswith(repo + os.sep) else r.qvz
    program = f"`{shown}`" + (f", {r.args.program_note}" if r.args.program_note else "")
    when = f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC"
    machine = (f"{machine_line()}. Load average {r.load:.2f} when the run began; while it timed, other processes kept "
               f"{r.other_cores:.1f} cores busy on average" +
               (" (the times are noisier for it)" if r.other_cores > 0.5 else ""))

    # ---- Summary tables
    speed = []
    for tool in TOOLS:
        values = [v for v in per[tool].values() if v is not None]
        row = [LABEL[tool], fmt(med(values)), fmt(max(values)), f"{med(values) / base_time:.2f}"]
        if tool == "qvz":
            row += [fmt(max(b["rss"] for b in r.batches) / 1024) + " (batch)",
                    fmt(max(x["rss"] for x in r.alone["all"]) / 1024)]
        else:
            row += [fmt(max(r.rss[tool].values()) / 1024), fmt(r.rss[tool][largest] / 1024)]
        row.append(histogram(r.quality[tool].get(n) for n in names) if tool in SCORED else "95 (one encode)")
        speed.append(row)
    quality_rows = []
    for tool in SCORED:
        s, b, p, y = (tool_scores(tool, k) for k in ("ssimulacra", "butteraugli", "pnorm3", "ssim"))
        quality_rows.append([LABEL[tool], f"{med(s):.4f} / {max(s):.4f}", f"{med(s) / base['ssimulacra']:.3f}",
                             f"{med(b):.3f} / {max(b):.3f}", f"{med(b) / base['butteraugli']:.3f}", f"{med(p):.3f}",
                             f"{med(y):.4f} / {min(y):.4f}", f"{med(y) / base['ssim']:.4f}"])
    summary_tables = "\n".join([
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

    # ---- Targets
    lines, results = [], []

    def target(ok, text):
        results.append(ok)
        lines.append(f"- {'PASS' if ok else 'FAIL'}  {text}")

    jpegs = [n for n in names if per["floor"][n] is not None]
    q_j, f_j = med([per["qvz"][n] for n in jpegs]), med([per["floor"][n] for n in jpegs])
    target(q_j <= 1.5 * f_j, f"time: qvz {q_j:.0f} ms / decode floor {f_j:.0f} ms (medians over the {len(jpegs)} "
                             f"JPEGs) = {q_j / f_j:.2f} x, at most 1.5 x")
    im_t, vips_t = med(per["im"].values()), med(per["vips"].values())
    target(im_t >= 6 * base_time, f"time: ImageMagick {im_t:.0f} ms / qvz {base_time:.0f} ms = {im_t / base_time:.2f} x, "
                                  f"at least 6 x")
    target(vips_t >= 4 * base_time, f"time: libvips loop {vips_t:.0f} ms / qvz {base_time:.0f} ms = "
                                    f"{vips_t / base_time:.2f} x, at least 4 x")
    for key in ("ssimulacra", "butteraugli"):
        v = med(tool_scores("vips", key))
        target(base[key] <= v, f"quality: median {key} qvz {base[key]:.4f} <= libvips loop {v:.4f}")
    worse = []
    for n in names:
        ours, theirs = scores["qvz"].get(n), scores["vips"].get(n)
        if not ours or not theirs:
            continue
        for key in ("ssimulacra", "butteraugli"):
            if ours[key] > 1.05 * theirs[key]:
                worse.append(f"{n} {key} {ours[key]:.4f} vs {theirs[key]:.4f} "
                             f"(+{(ours[key] / theirs[key] - 1) * 100:.0f} %)")
        if ours["ssim"] < theirs["ssim"] - 0.002:
            worse.append(f"{n} SSIM {ours['ssim']:.4f} vs {theirs['ssim']:.4f}")
    target(not worse, "quality: no photo worse than the libvips loop's by more than 5 % in ssimulacra or butteraugli, "
                      "or by more than 0.002 in luma SSIM" + (": " + "; ".join(worse) if worse else ""))
    im_m = {k: med(tool_scores("im", k)) for k in ("ssimulacra", "butteraugli", "ssim")}
    # Judged on the colour-aware scores, as against the libvips loop. Luma SSIM
    # cannot see colour: ImageMagick keeps a JPEG original's chroma
    # subsampling, which spends the bytes on luma and scores a little higher
    # there for colour it loses; it is shown for what it is worth.
    target(base["ssimulacra"] <= im_m["ssimulacra"] and base["butteraugli"] <= im_m["butteraugli"],
           f"quality: median ssimulacra and butteraugli no worse than ImageMagick's: ssimulacra "
           f"{base['ssimulacra']:.4f} vs {im_m['ssimulacra']:.4f}, butteraugli {base['butteraugli']:.3f} vs "
           f"{im_m['butteraugli']:.3f} (luma SSIM, colour-blind: {base['ssim']:.4f} vs {im_m['ssim']:.4f})")
    mp = info[largest]["size"][0] * info[largest]["size"][1] / 1e6
    for label, key in (("all cores", "all"), ("2 cores (taskset -c 0,1)", "2")):
        peak = max(x["rss"] for x in r.alone[key]) / 1024
        took = min(x["times"][0] for x in r.alone[key])
        target(peak < 150, f"memory: qvz alone on the largest photo ({largest}, {mp:.0f} MP), {label}: peak RSS "
                           f"{peak:.0f} MB, under 150 MB ({took:.0f} ms from start)")
    lines += ["", f"{sum(results)} of {len(results)} targets hold."]
    targets = "\n".join(lines)

    command = r.args.command.strip()
    summary = "\n".join([
        f"Latest figures, {when}: `{command}`; program {program}. Machine: {machine}. "
        f"Full report: [bench/results/latest.md](bench/results/latest.md).", "",
        summary_tables, "", targets])

    out = []
    say = out.append
    say(f"# QVZ benchmark, {when}")
    say("")
    say(f"- Command: `{command}`")
    say(f"- Machine: {machine}")
    say(f"- Program: {program}")
    say(f"- Tools: {versions()}")
    say(f"- Limits: {MAX_WIDTH} x {MAX_HEIGHT}, {MAX_KB} kB (a copy must be under {LIMIT_BYTES:,} bytes); "
        f"every tool tries quality 100, 95 ... 0 and keeps the first that fits.")
    say(f"- {r.args.rounds} rounds, each tool in turn on the whole corpus (qvz, floor, ImageMagick, GraphicsMagick, "
        f"libvips); a photo's time is the best of its {r.args.rounds}. Photos go to every tool in the order of the "
        f"tables. Timed part {r.timed_s:.0f} s, whole run {r.total_s:.0f} s.")
    say("")

    say(f"## Corpus: {n_photos} photos")
    say("")
    rows = []
    for (name, source, package, how, note), n in zip(CORPUS, names):
        w, h = info[n]["size"]
        shape = "portrait" if h > w else "landscape" if w > h else "square"
        rows.append([n, f"{os.path.relpath(source, '/usr/share')} ({package})", f"{w}x{h}", f"{w * h / 1e6:.1f}",
                     shape, "x".join(map(str, info[n]["copy"])), note])
    say(table(["photo", "made from (/usr/share/...)", "size", "MP", "shape", "copy", "note"], rows,
              ["l", "l", "r", "r", "l", "r", "l"]))
    say("")
    up = [n for n, c in zip(names, CORPUS) if c[3].startswith("up:")]
    in_range = [n for n, c in zip(names, CORPUS) if info[n]["format"] == "JPEG" and c[3] == "copy"
                and 2e6 <= info[n]["size"][0] * info[n]["size"][1] <= 20e6]
    say(f"{len(in_range)} real JPEG photos of 2-20 MP, "
        f"{sum(1 for n in in_range if info[n]['size'][1] > info[n]['size'][0])} of them portrait; "
        f"{len(up)} made by upscaling a real photo to 30-50 MP ({', '.join(up)}); "
        f"{sum(1 for n in names if info[n]['format'] == 'PNG')} PNG photo; "
        f"{sum(1 for n in names if info[n]['copy'][0] > info[n]['size'][0])} smaller than the box, so enlarged. "
        f"No photographic PNG ships in those packages: the PNG is one of their photos saved losslessly.")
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
        "JPEG only: the PNG has no floor, and the floor ratio is taken over the JPEGs. Its copies are not scored. "
        "It encodes the picture as decoded, which is larger than the copy unless N = 1, in one thread, and starts "
        "two processes: a program that scales in one process on several threads can come in under it.")
    say("- Peak resident memory: the rusage of each process (wait4 ru_maxrss), the largest over the rounds; for qvz "
        "the whole batch, and qvz alone on the largest photo (twice with all cores, twice under taskset -c 0,1).")
    say("- Scores: against a reference made with Pillow: the original (EXIF orientation and ICC profile applied, RGB) "
        "resized in float per channel with Image.LANCZOS (Lanczos3) to the copy's size, rounded to 8 bits. "
        "ssimulacra (`ssimulacra_main`), butteraugli (`butteraugli_main`: the max-norm distance, and its 3-norm), "
        "both lower is better; luma SSIM (BT.601 luma, 11x11 Gaussian window sigma 1.5, bench/luma_ssim.cpp), "
        "higher is better. All tools strip metadata, as qvz does.")
    say("")

    say("## Summary")
    say("")
    say(summary_tables)
    say("")
    walls = [b["wall"] for b in r.batches]
    hyper = r.hyper
    say(f"qvz batch check: wall {', '.join(f'{w:.2f}' for w in walls)} s for {n_photos} photos plus the warm-up; "
        f"(best wall - {QUIT_DELAY_S:.0f} s) / {n_photos} = {(min(walls) - QUIT_DELAY_S) * 1000 / n_photos:.0f} ms "
        f"per photo with start-up; the per-photo times add up to {sum(per['qvz'].values()) / n_photos:.0f} ms per "
        f"photo; start-up with the warm-up picture {min(b['times'][0] for b in r.batches):.0f} ms; exit "
        f"{min(b['tail'] for b in r.batches):.2f} s after the last copy. hyperfine: {hyper['mean']:.2f} s "
        f"+- {hyper['stddev'] or 0:.2f} s (min {hyper['min']:.2f} s) over {len(hyper['times'])} runs of the batch, "
        f"(min - {QUIT_DELAY_S:.0f} s) / {n_photos} = {(hyper['min'] - QUIT_DELAY_S) * 1000 / n_photos:.0f} ms per photo.")
    everything = r.batches + r.alone["all"] + r.alone["2"]
    notes = sorted({note for b in everything for note in b["notes"]})
    codes = sorted({b["code"] for b in everything})
    if notes or codes != [0]:
        say("")
        say(f"qvz WARNINGS: exit codes {codes}; {'; '.join(notes)}")
    say("")
    say(f"Quality estimate check: `identify %Q` gave the quality that was used on {r.q_matched} of "
        f"{r.q_checked} copies of the other tools.")
    renames = r.batches[-1]["renames"]
    agree = sum(1 for n in names if r.quality["qvz"].get(n) == 105 - 5 * renames.get(n, 0))
    say(f"Renames of each qvz copy into place (renames x photos): {histogram_str([renames.get(n, 0) for n in names])}; "
        f"read as one rename per quality tried, they give the estimated quality for {agree} of {n_photos} photos.")
    differ = [f"{LABEL[t]} {n} {r.facts[t][n][1][0]}x{r.facts[t][n][1][1]}" for t in SCORED for n in names
              if r.facts[t][n] and r.facts[t][n][1] != info[n]["copy"]]
    say("Copy sizes: " + ("every tool made every copy at the size in the corpus table." if not differ else
                          "these differ from the corpus table: " + ", ".join(differ) + " (scored at their own size)."))
    say("Chroma subsampling of the copies: " + "; ".join(
        f"{LABEL[t]} {histogram_str([r.facts[t][n][2] for n in names if r.facts[t][n]])}" for t in SCORED) + ".")
    say("")

    say("## Per photo: time (ms, best of the rounds) @ quality landed")
    say("")
    rows = []
    for n in names:
        row = [n, f"{info[n]['size'][0] * info[n]['size'][1] / 1e6:.1f}"]
        for tool in SCORED:
            row.append(f"{fmt(per[tool][n])} @{r.quality[tool].get(n, '-')}")
        row.append(f"{fmt(per['floor'][n])} (1/{info[n]['floor_n']})" if per["floor"][n] is not None else "-")
        rows.append(row)
    say(table(["photo", "MP"] + [LABEL[t] for t in SCORED] + ["floor (1/N)"], rows))
    say("")
    say("## Per photo: ssimulacra / butteraugli / luma SSIM")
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
    say("## Targets")
    say("")
    say(targets)
    say("")
    return "\n".join(out), summary


def histogram_str(values):
    counts = {}
    for v in values:
        counts[v] = counts.get(v, 0) + 1
    return " ".join(f"{v}x{counts[v]}" for v in sorted(counts))


if __name__ == "__main__":
    main()
