"""Medians, numbers and Markdown tables as the report writes them."""

import statistics


def med(values):
    """The median of the values that are not None; None when there are none."""
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, digits=0, none="-"):
    if value is None:
        return none
    return f"{value:.{digits}f}"


def table(header, rows, align=None):
    """A Markdown table, columns padded; align holds "l" or "r" per column
    (default: the first left, the others right)."""
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    align = align or ["l"] + ["r"] * (len(header) - 1)

    def line(cells):
        return "| " + " | ".join(str(c).ljust(w) if a == "l" else str(c).rjust(w)
                                 for c, w, a in zip(cells, widths, align)) + " |"

    rule = "|" + "|".join(("-" * (w + 1) + ":" if a == "r" else ":" + "-" * (w + 1)) for w, a in zip(widths, align)) + "|"
    return "\n".join([line(header), rule] + [line(r) for r in rows])


def histogram(qualities):
    """Qualities as "95x14 90x3", highest first; None left out."""
    counts = {}
    for q in qualities:
        if q is not None:
            counts[q] = counts.get(q, 0) + 1
    return " ".join(f"{q}x{counts[q]}" for q in sorted(counts, reverse=True))


def histogram_str(values):
    """Values as "1x3 2x14", in ascending order."""
    counts = {}
    for v in values:
        counts[v] = counts.get(v, 0) + 1
    return " ".join(f"{v}x{counts[v]}" for v in sorted(counts))
