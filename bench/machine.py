"""What the machine is, which versions of the tools it has, and how busy it was."""

import os
import subprocess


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


def machine_line():
    """Cores, CPU model, memory and distribution, in one line."""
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
    """The Debian versions of the tools compared and of the scorers, in one line."""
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
