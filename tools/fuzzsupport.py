"""What the fuzzers of this folder share: the signs of a sanitizer's report on the error stream,
the count line of a spectrum file, and the text of a one-deme model."""

import re

SANITIZER = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:")
COUNT_LINE = re.compile(rb"^ *(\d+) observation")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def oneDemeModel(size, sample, chromosomes, block):
    """A parameter file (or template, with a name for `size`) of one deme without events and
    `chromosomes` chromosomes of one block line."""
    return ("// one deme\n1\n// size\n%s\n// sample\n%d\n// growth\n0\n// matrices\n0\n// events\n0\n"
            "// chromosomes\n%d 0\n// blocks\n1\n// block\n%s\n" % (size, sample, chromosomes, block))
