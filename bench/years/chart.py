#!/usr/bin/env python3
"""Draws the years benchmark as a chart: open time, resident memory and the
first-screen times against years of history, the median of the runs of each
shop, with an earlier log beside it when given.

  python3 bench/years/chart.py years.log out.png [--before before.log]

Reads the RESULT lines of bench/years/run.sh (or of bench_core runs after a
line "== years N"). Writes the drawing in ImageMagick's vector language
(.mvg) into a temporary folder and turns it into the PNG with convert."""
import os
import re
import statistics
import subprocess
import sys
import tempfile


def read(path):
    runs = {}
    years = None
    for line in open(path, encoding="utf-8"):
        m = re.match(r"== years (\d+)", line)
        if m:
            years = int(m.group(1))
        if not line.startswith("RESULT"):
            continue
        fields = dict(f.split("=", 1) for f in line.split()[1:])
        y = int(fields.get("years", years))
        runs.setdefault(y, []).append({k: v for k, v in fields.items()})
    out = {}
    for y, rs in runs.items():
        out[y] = {k: statistics.median(float(r[k]) for r in rs)
                  for k in rs[0] if k not in ("years", "load")}
    return out


# Each panel: its title, its series, and its target (drawn as a dashed line
# when it is within three times the largest value; otherwise named under the
# legend, so that small figures are not squashed against the axis).
PANELS = [
    ("Open the seven boxes (ms)", [("open_ms", "open")], 1000),
    ("Resident memory after the first screens (MiB)", [("rss_mib", "resident")], 400),
    ("First screens (ms)", [("first_page_ms", "first sales page"), ("first_reports_ms", "four reports"),
                            ("first_scan_ms", "first scan")], 300),
]
# The memory goal relative to the one-year shop.
MEMORY_GROWTH = 1.3
COLOURS = ["#1b7f3b", "#c0392b", "#2e5fa8", "#8e44ad"]


def mvg(now, before):
    """The chart in ImageMagick's vector language (MVG)."""
    w, h = 1200, 420
    pw, ph = 330, 270
    out = [f"viewbox 0 0 {w} {h}", "fill white", f"rectangle 0,0 {w},{h}", "font-size 13"]

    def text(x, y, t, colour="black", size=13):
        t = t.replace("'", "")
        out.extend(["push graphic-context", "stroke none", f"fill {colour}", f"font-size {size}",
                    f"text {x:.0f},{y:.0f} '{t}'", "pop graphic-context"])

    def line(points, colour="black", width=1, dash=None):
        out.extend(["push graphic-context", "fill none", f"stroke {colour}", f"stroke-width {width}"])
        if dash:
            out.append(f"stroke-dasharray {dash}")
        out.append("polyline " + " ".join(f"{x:.1f},{y:.1f}" for x, y in points))
        out.append("pop graphic-context")

    for p, (title, series, target) in enumerate(PANELS):
        x0, y0 = 70 + p * 390, 60
        sets = [(now, "", COLOURS)] + ([(before, " (before)", ["#9bc9a9", "#e3a39c", "#a3b9dc"])] if before else [])
        values = [d[y][k] for d, _, _ in sets for y in d for k, _ in series if k in d[y]]
        drawTarget = not values or target <= 3 * max(values)
        # Room above the lines for the legend.
        top = (max(values + [target]) * 1.1 if drawTarget else max(values) * 1.6) if values else target
        years = sorted({y for d, _, _ in sets for y in d})
        xmax = max(years) if years else 10
        sx = lambda y: x0 + pw * y / xmax
        sy = lambda v: y0 + ph - ph * v / top
        text(x0 - 40, y0 - 25, title, size=14)
        line([(x0, y0), (x0, y0 + ph), (x0 + pw, y0 + ph)])
        for y in years:
            text(sx(y) - 4, y0 + ph + 18, str(y))
        text(x0 + pw / 2 - 20, y0 + ph + 36, "years of history")
        for i in range(5):
            v = top * i / 4
            text(x0 - 55, sy(v) + 4, f"{v:.0f}")
        if drawTarget:
            line([(x0, sy(target)), (x0 + pw, sy(target))], "#888888", 1, "6 4")
            text(x0 + pw - 75, sy(target) - 5, f"target {target}", "#666666", 11)
        if series[0][0] == "rss_mib" and 1 in now and "rss_mib" in now[1]:
            relative = MEMORY_GROWTH * now[1]["rss_mib"]
            line([(x0, sy(relative)), (x0 + pw, sy(relative))], "#bbbbbb", 1, "2 3")
            text(x0 + 100, sy(relative) - 5, f"goal: {MEMORY_GROWTH} x one year", "#888888", 11)
        # The legend starts below the target line's label.
        legend = 2
        for d, suffix, colours in sets:
            for c, (key, label) in enumerate(series):
                pts = [(y, d[y][key]) for y in sorted(d) if key in d[y]]
                if not pts:
                    continue
                colour = colours[c % len(colours)]
                line([(sx(y), sy(v)) for y, v in pts], colour, 2, "5 3" if suffix else None)
                for y, v in pts:
                    out.extend(["push graphic-context", "stroke none", f"fill {colour}",
                                f"circle {sx(y):.1f},{sy(v):.1f} {sx(y) + 3:.1f},{sy(v):.1f}", "pop graphic-context"])
                text(x0 + 10, y0 + 14 + legend * 16, label + suffix, colour)
                legend += 1
        if not drawTarget:
            text(x0 + 10, y0 + 14 + legend * 16, f"target {target}: off the chart", "#666666", 11)
    return "\n".join(out) + "\n"


def main():
    args = sys.argv[1:]
    before = None
    if "--before" in args:
        i = args.index("--before")
        before = read(args[i + 1])
        del args[i:i + 2]
    now = read(args[0])
    for d in (now, before or {}):
        for y in d:
            if "first_scan_us" in d[y]:
                d[y]["first_scan_ms"] = d[y]["first_scan_us"] / 1000
    out = args[1]
    with tempfile.TemporaryDirectory() as tmp:
        mvg_path = os.path.join(tmp, "chart.mvg")
        with open(mvg_path, "w", encoding="utf-8") as f:
            f.write(mvg(now, before))
        subprocess.run(["convert", "mvg:" + mvg_path, out], check=True)
    for y in sorted(now):
        print(y, {k: round(v, 2) for k, v in now[y].items()})


if __name__ == "__main__":
    main()
