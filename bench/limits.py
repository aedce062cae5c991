"""The limits every tool sizes the photos to: the program's defaults."""

MAX_WIDTH, MAX_HEIGHT, MAX_KB = 1920, 1080, 1000
LIMIT_BYTES = MAX_KB * 1000  # a copy must be smaller than this
QUALITIES = list(range(100, -1, -5))
QUIT_DELAY_S = 1.0  # the program quits one second after its last file
