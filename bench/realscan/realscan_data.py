"""Where the shared real-scan sets lie, for the bench's scripts."""
import os
import sys


def data_folder(given):
    """`given` (--data) if set, else shared/data/realscan found above the checkout."""
    if given is not None:
        return given
    here = os.path.dirname(os.path.abspath(__file__))
    for up in ("../../..", "../../../.."):
        cand = os.path.normpath(os.path.join(here, up, "shared/data/realscan"))
        if os.path.isdir(cand):
            return cand
    sys.exit("no data folder: give --data")
