#!/usr/bin/python3 -B
"""The README's picture of the panel (docs/panel.png, taken by scripts/screenshot.sh) is the live
panel that the run command shows: its Active lamp is green, as only a live panel's is.

Usage: test_readme_picture.py PICTURE.png
"""

import shutil
import subprocess
import sys

from panel_driver import live_lamp_pixels
from xsession import Image

# The lamp's green covers more than this many of the picture's pixels (a disc about 10 across).
LAMP_PIXELS = 40


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if shutil.which("convert") is None:
        sys.exit("FAILED: ImageMagick's convert is not installed (bash scripts/setup.sh installs it)")
    ppm = subprocess.run(["convert", sys.argv[1], "-depth", "8", "ppm:-"], capture_output=True, check=True,
                         timeout=60).stdout
    picture = Image.from_ppm(ppm)
    green = live_lamp_pixels(picture, (0, 0, picture.width, picture.height))
    if green < LAMP_PIXELS:
        sys.exit(f"FAILED: {sys.argv[1]} shows {green} pixels of the live lamp's green, wanted more than "
                 f"{LAMP_PIXELS}: a non-live panel (take it again with bash scripts/screenshot.sh)")
    print(f"{sys.argv[1]}: the live panel, its lamp {green} pixels of green")


if __name__ == "__main__":
    main()
