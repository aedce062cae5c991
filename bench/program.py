"""The program under test: one process sizes a whole list of photos, and
each photo's time is read from when its copy lands in the folder."""

import ctypes
import os
import select
import shutil
import struct
import tempfile
import threading
import time

from commands import run
from limits import MAX_HEIGHT, MAX_KB, MAX_WIDTH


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
    """The program's environment: the limits in its preferences file, and a
    runtime folder of its own, which the caller removes. Returns (env, runtime folder)."""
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
    given, wall time (s), peak RSS (kB), exit code, notes, the time from the
    last copy to the exit (s) and the renames of each copy."""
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
