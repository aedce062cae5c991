"""Running the tools: to their end, with their peak memory, or for their output."""

import os
import subprocess
import sys


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def run(argv, env=None, cwd=None, errors=None):
    """Runs argv to its end; returns (exit code, peak resident memory in kB)."""
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=errors if errors is not None else subprocess.DEVNULL, env=env, cwd=cwd)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, usage.ru_maxrss


def check(argv, **kwargs):
    """Runs argv like run(), raising unless it succeeds; returns its peak resident memory in kB."""
    code, rss = run(argv, **kwargs)
    if code != 0:
        raise RuntimeError(f"failed ({code}): {' '.join(argv)}")
    return rss


def output_of(argv):
    """What argv prints on stdout; raises unless it succeeds."""
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout
