"""The README's benchmark block, which each run with --update-readme rewrites."""

import os

from commands import log

README_BEGIN = "<!-- bench:begin (bench/run.sh --update-readme rewrites this block) -->"
README_END = "<!-- bench:end -->"


def update_readme(path, block):
    """Puts block between the README's markers; a README without them is left as it is."""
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
