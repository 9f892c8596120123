#!/usr/bin/env python3
"""Draws the program's pictures with ImageMagick, so that all artwork is our own.

    python3 scripts/make_assets.py

writes assets/images/app-icon.png (512 x 512), assets/images/top-logo.png
(80 px high, shown at 40) and assets/images/placeholder.jpg (400 x 400).
The results are committed; run this again only to change the drawings.
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "images")
PRIMARY = "#3B6939"
SEED = "#4CAF50"
CONVERT = "convert"


def run(*args):
    subprocess.run([CONVERT, *args], check=True)


def app_icon(path):
    # A green rounded tile holding a white till receipt with a tick badge.
    receipt = (
        "path 'M 150,112 L 362,112 L 362,404 "
        "L 335,380 L 309,404 L 282,380 L 256,404 L 229,380 L 203,404 L 176,380 L 150,404 Z'"
    )
    with tempfile.TemporaryDirectory() as tmp:
        tile = os.path.join(tmp, "tile.png")
        mask = os.path.join(tmp, "mask.png")
        run("-size", "512x512", "gradient:" + SEED + "-" + PRIMARY, tile)
        run("-size", "512x512", "xc:none", "-fill", "white",
            "-draw", "roundrectangle 16,16 495,495 112,112", mask)
        run(tile, mask, "-alpha", "off", "-compose", "CopyOpacity", "-composite",
            # soft shadow of the receipt
            "-fill", "rgba(0,0,0,0.18)", "-draw", "translate 8,12 " + receipt,
            "-fill", "white", "-draw", receipt,
            # printed lines
            "-stroke", "#B7C9B3", "-strokewidth", "16", "-draw", "line 190,170 322,170",
            "-draw", "line 190,222 322,222", "-draw", "line 190,274 270,274",
            "-stroke", "none",
            # tick badge
            "-fill", "#2E5A2C", "-draw", "circle 352,360 352,282",
            "-fill", "white", "-draw", "circle 352,360 352,296",
            "-fill", "#2E5A2C", "-draw", "circle 352,360 352,306",
            "-stroke", "white", "-strokewidth", "20", "-fill", "none",
            "-draw", "stroke-linecap round stroke-linejoin round path 'M 318,362 L 342,386 L 388,338'",
            path)


def top_logo(path, icon_path):
    # The app icon beside the name, on a transparent background.
    with tempfile.TemporaryDirectory() as tmp:
        small = os.path.join(tmp, "small.png")
        word = os.path.join(tmp, "word.png")
        run(icon_path, "-resize", "80x80", small)
        run("-background", "none", "-fill", PRIMARY, "-font", "DejaVu-Sans-Bold",
            "-pointsize", "46", "label:Tillvane", "-trim", "+repage", word)
        run("-background", "none", "-gravity", "center", small,
            "(", "-size", "18x80", "xc:none", ")", word, "+append", "-strip", path)


def placeholder(path):
    # A quiet picture frame for products without a picture.
    run("-size", "400x400", "xc:#EEF3EA",
        "-fill", "none", "-stroke", "#A9B4A5", "-strokewidth", "12",
        "-draw", "roundrectangle 110,110 290,290 18,18",
        "-stroke", "none", "-fill", "#A9B4A5",
        "-draw", "polygon 135,262 180,200 212,238 238,208 268,262",
        "-draw", "circle 242,158 242,174",
        "-quality", "90", "-strip", path)


def main():
    os.makedirs(OUT, exist_ok=True)
    icon = os.path.join(OUT, "app-icon.png")
    app_icon(icon)
    top_logo(os.path.join(OUT, "top-logo.png"), icon)
    placeholder(os.path.join(OUT, "placeholder.jpg"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
