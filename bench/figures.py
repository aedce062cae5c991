"""A run's results as the report and the targets read them."""

from tables import med


class Figures:
    """The photos, each tool's best time per photo, the scores and the rest of
    a run's results (see bench.py for what results.json holds)."""

    def __init__(self, results):
        self.results = results
        self.run = results["run"]
        self.corpus = results["corpus"]
        self.names = [photo["name"] for photo in self.corpus]
        self.info = results["info"]
        self.largest = results["largest"]
        self.times = results["times_ms"]
        self.rss = results["rss_kb"]
        self.quality = results["quality"]
        self.facts = results["facts"]
        self.scores = results["scores"]
        self.quality_check = results["quality_check"]
        self.batches = results["batches"]
        self.alone = results["alone"]
        self.hyper = results["hyperfine"]
        # A photo's time: the best of its rounds. Other work on the machine only
        # ever adds time, so the best is the closest to what the tool costs.
        self.per = {tool: {n: (min(times[n]) if times[n] else None) for n in self.names}
                    for tool, times in self.times.items()}
        self.jpegs = [n for n in self.names if self.per["floor"][n] is not None]

    def median_time(self, tool, names=None):
        """The tool's median over the photos named (default: all) of its best times, in ms."""
        return med(self.per[tool][n] for n in (names if names is not None else self.names))

    def tool_scores(self, tool, key):
        """The tool's scores of one kind, one per photo scored."""
        return [self.scores[tool][n][key] for n in self.names if n in self.scores.get(tool, {})]

    def median_score(self, tool, key):
        return med(self.tool_scores(tool, key))

    def megapixels(self, name):
        width, height = self.info[name]["size"]
        return width * height / 1e6
