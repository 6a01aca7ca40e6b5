#!/usr/bin/env python3
"""Measures zufra on generated walks and writes docs/performance.md.

Builds the release and bench presets, and the release preset of three
baseline commits, each from `git archive` in a temporary folder (or taken
from PREBUILT/REV/zufra where --prebuilt names a folder that has it).
Generates each shape and layout, times the executables over the same files
in interleaved runs (median wall time of the process itself, peak memory
from /usr/bin/time, the same count), with a second copy of this tree's
build as the noise control, back to back and for a few shapes after a
pause before every run, runs the phase and scaling benchmarks (medians of
repetitions), and draws the scaling plot as docs/scaling.svg. With --core,
everything timed runs pinned to that core.

Usage: python3 tools/perf_report.py [--runs N] [--repetitions N] [--baseline REV]
                                    [--previous REV] [--last REV] [--pause-runs N]
                                    [--pause SECONDS] [--fault-runs N] [--core N]
                                    [--prebuilt DIR]
"""

import argparse
import json
import math
import os
import platform
import random
import shutil
import statistics
import subprocess
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
RELEASE = os.path.join(ROOT, "build", "release")
SHAPES = ["random", "box", "spiral", "comb", "straight", "wide", "two_lines", "u_turns", "lattice",
          "column"]
SCALING_SHAPES = SHAPES[:5]
# zufra-draw against zufra on the same files, every shape at capacity.
DRAW_SHAPES = SHAPES + ["turns"]
LAYOUTS = ["zeros", "blank", "spaced", "packed", "crlf", "tabs", "mixed"]
CAPACITY_MOVES = 600_000
TURNS = 5_000_000
SMALL_MOVES = 1_000
PAUSE_SHAPES = ["random", "spiral", "comb"]
# What reads a file and does nothing with its bytes.
CAT = shutil.which("cat") or "/bin/cat"
BASELINE = "69c3db2"
# The main this round of work started from: the later baseline.
PREVIOUS = "f843fdc"
# The last commit before this tree's work: what no shape may lose against.
LAST = "0944618"
# A run after a pause counts as slow where it took more than this many
# times its build's back-to-back median on the same file: a slow 2 MB
# fault costs 4 to 7 ms, above the spread of back-to-back runs and below
# what one such fault adds to the shortest of these shapes (comb, 15 ms).
SLOW_AFTER_PAUSE = 1.15
# Back-to-back runs per shape and build that count page faults.
FAULT_RUNS = 200
FAULT_SHAPES = ["random", "spiral", "comb", "wide"]
# Untimed rounds per file that measure peak memory.
PEAK_RUNS = 3


# How far the medians of the first and the second half of a file's rounds
# lie apart, relative to the whole median: one per executable and file.
SPREADS = []


def half_spread(walls):
    half = len(walls) // 2
    if half == 0:
        return 0.0
    first, second = statistics.median(walls[:half]), statistics.median(walls[half:])
    return abs(first - second) / statistics.median(walls)


def layout_costs(folders, binary, runs):
    """What each layout adds to the same walk in lines: `folders` maps each
    layout to its folder, lines among them; in `runs` rounds that run every
    file once in a fresh order, so that every difference is taken over the
    same moments of the machine. Per layout: milliseconds added (median of
    the layout's runs less the median of the lines' runs), their ratio, how
    far each half of the rounds moved the milliseconds added, and the
    milliseconds that reading the file alone adds (`cat`, in the same
    rounds), a floor that no reader of the bytes goes below."""
    walls = {layout: [] for layout in folders}
    reads = {layout: [] for layout in folders}
    for _ in range(runs):
        order = [(layout, reader) for layout in folders for reader in (False, True)]
        random.shuffle(order)
        for layout, reader in order:
            if reader:
                reads[layout].append(time_process(folders[layout], CAT, ["zufra.dat"],
                                                  subprocess.DEVNULL))
            else:
                walls[layout].append(time_process(folders[layout], binary))
    base = statistics.median(walls["lines"])
    read_base = statistics.median(reads["lines"])
    costs = {}
    half = runs // 2
    for layout, w in walls.items():
        if layout == "lines":
            continue
        added = statistics.median(w) - base
        halves = [statistics.median(w[:half]) - statistics.median(walls["lines"][:half]),
                  statistics.median(w[half:]) - statistics.median(walls["lines"][half:])]
        costs[layout] = (added, statistics.median(w) / base, max(abs(h - added) for h in halves),
                         statistics.median(reads[layout]) - read_base)
    return base, costs


# How long any one command may take: a build, the benchmarks, or one run of
# a tool, which takes well under a second.
BUILD_LIMIT = 3600
RUN_LIMIT = 60


def run(cmd, limit=BUILD_LIMIT, check=True, **kwargs):
    try:
        return subprocess.run(cmd, check=check, timeout=limit, **kwargs)
    except subprocess.TimeoutExpired:
        where = f"{kwargs['cwd']}: " if "cwd" in kwargs else ""
        raise SystemExit(f"{where}{' '.join(cmd)}: still running after {limit} s, stopped")


def tree_commit():
    """This tree's commit, marked where files differ from it; None outside git."""
    head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=ROOT, text=True,
                          capture_output=True, timeout=RUN_LIMIT)
    if head.returncode != 0:
        return None
    status = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"], cwd=ROOT,
                            text=True, capture_output=True, timeout=RUN_LIMIT)
    return head.stdout.strip() + (" with changes" if status.stdout.strip() else "")


def build(folder, presets):
    for preset in presets:
        run(["cmake", "--preset", preset], cwd=folder, stdout=subprocess.DEVNULL)
        run(["cmake", "--build", "--preset", preset], cwd=folder, stdout=subprocess.DEVNULL)


def build_baseline(rev, tmp, prebuilt=None):
    """The release executable of commit `rev`: prebuilt/rev/zufra where that
    exists, else built from the commit's files (git archive) under tmp."""
    binary = os.path.join(tmp, f"zufra-{rev}")
    if prebuilt and os.path.isfile(os.path.join(prebuilt, rev, "zufra")):
        shutil.copy(os.path.join(prebuilt, rev, "zufra"), binary)
        return binary
    tree = os.path.join(tmp, f"baseline-{rev}")
    os.makedirs(tree)
    archive = run(["git", "archive", "--format=tar", rev], cwd=ROOT, stdout=subprocess.PIPE)
    run(["tar", "-x", "-C", tree], input=archive.stdout)
    build(tree, ["release"])
    shutil.copy(os.path.join(tree, "build", "release", "zufra"), binary)
    shutil.rmtree(tree)
    return binary


def generate(folder, shape, moves, layout):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "zufra.dat"), "wb") as out:
        run([os.path.join(BUILD, "zufra-walk"), shape, str(moves), "1", layout], RUN_LIMIT,
            stdout=out)
    return os.path.getsize(os.path.join(folder, "zufra.dat"))


def run_process(folder, binary, arguments=(), stdout=None):
    """Wall time (ms) from start to exit of one run of `binary` in `folder`,
    started and reaped directly, so that no wrapper's own start is timed
    (/usr/bin/time's takes about 2 ms here), and its minor page faults."""
    start = time.perf_counter()
    child = subprocess.Popen([binary, *arguments], cwd=folder, stdout=stdout)
    # wait4 takes no time limit: a timer kills a run that hangs.
    hung = threading.Event()
    limit = threading.Timer(RUN_LIMIT, lambda: (hung.set(), child.kill()))
    limit.start()
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    limit.cancel()
    if hung.is_set():
        raise SystemExit(f"{folder}: {binary} still running after {RUN_LIMIT} s, stopped")
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"{folder}: {binary} exited with {child.returncode}")
    return wall, usage.ru_minflt


def time_process(folder, binary, arguments=(), stdout=None):
    return run_process(folder, binary, arguments, stdout)[0]


def page_faults(folder, binaries, runs):
    """Per executable: the minor page faults of `runs` back-to-back runs,
    the executables taken in turn, sorted."""
    faults = {b: [] for b in binaries}
    for _ in range(runs):
        for b in binaries:
            faults[b].append(run_process(folder, b)[1])
    return {b: sorted(f) for b, f in faults.items()}


def peak_memory(folder, binary):
    """Peak resident memory (MiB) of one run, from /usr/bin/time -f %M: a
    process forked from this script would count the script's own memory,
    which it holds until its exec, in its peak."""
    done = run(["/usr/bin/time", "-f", "%M", binary], RUN_LIMIT, cwd=folder,
               stderr=subprocess.PIPE, text=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


def time_processes(folder, binaries, runs, pause=0.0, peak_runs=PEAK_RUNS):
    """Per executable: median wall time (ms), median peak RSS (MB) and the count,
    from `runs` rounds that run every executable once, in a fresh order, each
    run after `pause` seconds of idling; the peaks from `peak_runs` more rounds
    (untimed)."""
    walls = {b: [] for b in binaries}
    peaks = {b: [] for b in binaries}
    counts = {}
    for _ in range(runs):
        order = list(binaries)
        random.shuffle(order)
        for b in order:
            time.sleep(pause)
            walls[b].append(time_process(folder, b))
            with open(os.path.join(folder, "zufra.rez")) as result:
                counts[b] = result.read().strip()
    for _ in range(peak_runs):
        for b in binaries:
            peaks[b].append(peak_memory(folder, b))
    if len(set(counts.values())) != 1:
        raise SystemExit(f"{folder}: the executables disagree: {counts}")
    for b in binaries:
        SPREADS.append(half_spread(walls[b]))
    return {b: (statistics.median(walls[b]), statistics.median(peaks[b]) if peaks[b] else None,
                walls[b])
            for b in binaries}, counts[binaries[0]]


def least_address_space(folder, command):
    """The smallest `ulimit -v` (KiB, to 256 KiB) under which `command` run
    in `folder` exits 0."""
    def runs(kib):
        shell = f"ulimit -v {kib}; exec " + " ".join(command)
        done = run(["bash", "-c", shell], RUN_LIMIT, check=False, cwd=folder,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return done.returncode == 0
    low, high = 1024, 1024 * 1024
    if not runs(high):
        return None
    while high - low > 256:
        mid = (low + high) // 2
        if runs(mid):
            high = mid
        else:
            low = mid
    return high


def benchmarks(repetitions):
    """Per benchmark: the median of the repetitions, and the repetition of
    least CPU time."""
    done = run([os.path.join(BUILD, "zufra_bench"), "--benchmark_format=json",
                f"--benchmark_repetitions={repetitions}", "--benchmark_min_time=0.2",
                "--benchmark_enable_random_interleaving=true"],
               stdout=subprocess.PIPE, text=True)
    # With one repetition Google Benchmark writes no aggregates: that run is
    # its own median.
    medians = {}
    least = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        name = b["run_name"]
        if b.get("aggregate_name") == "median" or (repetitions == 1
                                                   and b.get("run_type") == "iteration"):
            medians[name] = b
        if b.get("run_type") == "iteration" and (name not in least
                                                 or b["cpu_time"] < least[name]["cpu_time"]):
            least[name] = b
    return medians, least


def scaling_svg(medians, path):
    width, height, left, right, top, bottom = 720, 420, 70, 130, 30, 50
    series = {}
    for name, b in medians.items():
        if name.startswith("scaling/"):
            _, shape, moves = name.split("/")
            series.setdefault(shape, []).append((int(moves), b["time_per_move"] * 1e9))
    xs = [m for points in series.values() for m, _ in points]
    ys = [v for points in series.values() for _, v in points]
    x_lo, x_hi = math.log10(min(xs)), math.log10(max(xs))
    step = 10 ** math.floor(math.log10(max(ys) / 4))
    for factor in (1, 2, 5, 10):
        if max(ys) / (step * factor) <= 6:
            step *= factor
            break
    ticks = math.ceil(max(ys) / step)
    y_hi = ticks * step

    def px(m):
        return left + (math.log10(m) - x_lo) / (x_hi - x_lo) * (width - left - right)

    def py(v):
        return height - bottom - v / y_hi * (height - top - bottom)

    colors = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e"]
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{width / 2}" y="18" text-anchor="middle">Whole pipeline: ns per move '
           f'against moves (log scale)</text>']
    for i in range(ticks + 1):
        v = step * i
        out.append(f'<line x1="{left}" y1="{py(v):.1f}" x2="{width - right}" y2="{py(v):.1f}" '
                   f'stroke="#ddd"/><text x="{left - 6}" y="{py(v) + 4:.1f}" '
                   f'text-anchor="end">{v:.0f}</text>')
    for m in [1000, 10_000, 100_000, 600_000]:
        out.append(f'<line x1="{px(m):.1f}" y1="{top}" x2="{px(m):.1f}" y2="{height - bottom}" '
                   f'stroke="#ddd"/><text x="{px(m):.1f}" y="{height - bottom + 16}" '
                   f'text-anchor="middle">{m:,}</text>')
    out.append(f'<text x="{(left + width - right) / 2}" y="{height - 12}" '
               f'text-anchor="middle">moves</text>')
    for i, shape in enumerate(SCALING_SHAPES):
        points = sorted(series.get(shape, []))
        if not points:
            continue
        line = " ".join(f"{px(m):.1f},{py(v):.1f}" for m, v in points)
        out.append(f'<polyline points="{line}" fill="none" stroke="{colors[i]}" '
                   f'stroke-width="2"/>')
        out.append(f'<text x="{width - right + 10}" y="{top + 20 + 18 * i}" '
                   f'fill="{colors[i]}">{shape}</text>')
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--repetitions", type=int, default=9)
    parser.add_argument("--baseline", default=BASELINE)
    parser.add_argument("--previous", default=PREVIOUS)
    parser.add_argument("--last", default=LAST)
    parser.add_argument("--fault-runs", type=int, default=FAULT_RUNS)
    parser.add_argument("--pause-runs", type=int, default=21)
    parser.add_argument("--pause", type=float, default=2.5)
    parser.add_argument("--core", type=int, help="pin every timed run to this core")
    parser.add_argument("--prebuilt", help="folder of REV/zufra baseline executables")
    args = parser.parse_args()
    commit = tree_commit()
    build(ROOT, ["release", "bench"])
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)

    cases = [(s, CAPACITY_MOVES, "lines") for s in SHAPES]
    cases += [("random", CAPACITY_MOVES, layout) for layout in LAYOUTS]
    cases += [("turns", TURNS, "lines"), ("random", SMALL_MOVES, "lines")]
    process_rows = []
    pause_rows = []
    draw_rows = []
    space_rows = []
    fault_rows = []
    with tempfile.TemporaryDirectory() as tmp:
        baseline = build_baseline(args.baseline, tmp, args.prebuilt)
        previous = build_baseline(args.previous, tmp, args.prebuilt)
        last = build_baseline(args.last, tmp, args.prebuilt)
        ours = os.path.join(RELEASE, "zufra")
        # The same executable under another name: how far two runs of one
        # build differ in the same rounds.
        copy = os.path.join(tmp, "zufra-copy")
        shutil.copy(ours, copy)
        if args.core is not None:
            # Inherited by every process started from here on.
            os.sched_setaffinity(0, {args.core})
        for shape, moves, layout in cases:
            folder = os.path.join(tmp, f"{shape}-{moves}-{layout}")
            size = generate(folder, shape, moves, layout)
            # Written back before timing: a rename over zufra.rez waits on a
            # journal still busy with the new command file.
            os.sync()
            timed, count = time_processes(folder, [baseline, previous, last, ours, copy],
                                          args.runs)
            process_rows.append((shape, moves, layout, size, timed[baseline], timed[previous],
                                 timed[last], timed[ours], timed[copy], count))
            if layout == "lines" and moves != SMALL_MOVES and shape in DRAW_SHAPES:
                draw = os.path.join(RELEASE, "zufra-draw")
                picture = ["zufra.dat", "-o", "picture.svg"]
                zufra_walls, draw_walls = [], []
                for _ in range(max(3, args.runs // 3)):
                    zufra_walls.append(time_process(folder, ours))
                    draw_walls.append(time_process(folder, draw, picture))
                draw_rows.append((shape, moves, statistics.median(zufra_walls),
                                  statistics.median(draw_walls),
                                  os.path.getsize(os.path.join(folder, "picture.svg"))))
            if layout == "lines" and shape in ("random", "wide") and moves != TURNS:
                draw = os.path.join(RELEASE, "zufra-draw")
                space_rows.append((shape, moves, least_address_space(folder, [ours]),
                                   least_address_space(folder, [draw, "zufra.dat", "-o",
                                                                "/dev/null"])))
            if (moves, layout) == (CAPACITY_MOVES, "lines") and shape in PAUSE_SHAPES:
                paused, _ = time_processes(folder, [previous, last, ours], args.pause_runs,
                                           args.pause, peak_runs=0)
                pause_rows.append((shape, [(paused[build][2], timed[build][0])
                                           for build in (previous, last, ours)]))
            if (moves, layout) == (CAPACITY_MOVES, "lines") and shape in FAULT_SHAPES:
                faults = page_faults(folder, [previous, last, ours], args.fault_runs)
                fault_rows.append((shape, faults[previous], faults[last], faults[ours]))
        layout_folders = {layout: os.path.join(tmp, f"random-{CAPACITY_MOVES}-{layout}")
                          for layout in ["lines"] + LAYOUTS}
        lines_base, costs = layout_costs(layout_folders, ours, args.runs)
    medians, least = benchmarks(args.repetitions)
    scaling_svg(medians, os.path.join(docs, "scaling.svg"))

    def ms(name):
        b = medians.get(name)
        return f"{b['cpu_time']:.1f}" if b else "-"

    def mbs(name):
        b = medians.get(name)
        return f"{b['bytes_per_second'] / 1e6:.0f}" if b else "-"

    cpu = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    lines = [
        "# Performance",
        "",
        "Made by `python3 tools/perf_report.py` (Release build"
        + (f" of commit {commit}" if commit else "") + ", single thread) on "
        f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}, "
        f"{time.strftime('%Y-%m-%d')}. Walks from `zufra-walk SHAPE MOVES 1 lines`; "
        "the machine is shared, so every figure is a median"
        + (f", and every timed run was pinned to core {args.core}." if args.core is not None
           else "."),
        "",
        "## Whole process, against the baselines",
        "",
        f"This tree's release build against commit {args.baseline}'s, commit "
        f"{args.previous}'s (the main this round of work started from) and commit "
        f"{args.last}'s (the last before this tree's work), with a second copy of this "
        "tree's build as the noise control (`copy`), on the same files: "
        f"{args.runs} rounds that run each once, in a fresh random order. Median wall time "
        "from start to exit, each process started and reaped directly (no wrapper's start "
        "timed), and median peak resident memory (MiB) from `/usr/bin/time -f %M` over "
        f"{PEAK_RUNS} more rounds; all wrote the same count on every "
        "file. Layouts: `lines` one command a line, `zeros` 12 leading zeros on every "
        "distance, `blank` 40 spaces after every command, `spaced` a space after each "
        "command, `packed` letters run together, `crlf` lines ended by CR LF, `tabs` a "
        "tab after T, `mixed` a mix of these (`src/shapes/walk_shapes.hpp`).",
        "",
        f"| shape | moves | layout | file MB | {args.baseline} ms | {args.previous} ms "
        f"| {args.last} ms | now ms | copy ms | vs {args.baseline} | vs {args.previous} "
        f"| vs {args.last} | copy vs now | {args.previous} MiB | {args.last} MiB | now MiB "
        "| count |",
        "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for (shape, moves, layout, size, (b_wall, _, _), (p_wall, p_peak, _), (l_wall, l_peak, _),
         (wall, peak, _), (c_wall, _, _), count) in process_rows:
        lines.append(f"| {shape} | {moves:,} | {layout} | {size / 1e6:.1f} | {b_wall:.1f} | "
                     f"{p_wall:.1f} | {l_wall:.1f} | {wall:.1f} | {c_wall:.1f} | "
                     f"{b_wall / wall:.2f}x | {p_wall / wall:.2f}x | {l_wall / wall:.2f}x | "
                     f"{c_wall / wall:.2f}x | {p_peak:.1f} | {l_peak:.1f} | {peak:.1f} "
                     f"| {count} |")
    lines += [
        "",
        "`turns` is 5,000,000 turns and no move: memory stays that of an empty walk. "
        "The 1,000-move walk shows what a small walk pays.",
        "",
        f"Between the first and the second half of a file's rounds, the medians moved by up "
        f"to {100 * max(SPREADS):.0f} % (half of them by {100 * statistics.median(SPREADS):.1f} % "
        "or less): differences smaller than that are not shown to hold.",
        "",
        "What a layout costs the whole process: the random walk at capacity in each "
        f"layout against the same walk in lines, {args.runs} rounds that run every layout's "
        "file once in a fresh order, so that both figures come from the same moments of "
        f"the machine. The lines file took {lines_base:.1f} ms; ± is how far either half "
        "of the rounds moved the milliseconds added. Read alone: what `cat` of the same "
        "file to /dev/null adds over the lines file, in the same rounds, the least that "
        "taking the layout's bytes into the process costs.",
        "",
        "| layout | file MB | ms added | ± | ratio | read alone |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for shape, moves, layout, size, *_ in process_rows:
        if shape == "random" and moves == CAPACITY_MOVES and layout in costs:
            added, ratio, moved, read = costs[layout]
            lines.append(f"| {layout} | {size / 1e6:.1f} | {added:+.1f} | {moved:.1f} | "
                         f"{ratio:.2f}x | {read:+.1f} |")
    lines += [
        "",
        "## Page faults, back to back",
        "",
        f"Minor page faults of {args.fault_runs} back-to-back runs of each build at capacity, "
        "the builds taken in turn: a run that takes 2 MB pages faults about 100 times. A run "
        "whose timed 2 MB faults came slow twice in a row takes 4 KB pages for the rest, and "
        "thousands of faults.",
        "",
        f"| shape | {args.previous} median | p99 | max | over 1,000 | {args.last} median | p99 "
        "| max | over 1,000 | now median | p99 | max | over 1,000 |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]

    def fault_cells(faults):
        p99 = faults[max(0, math.ceil(0.99 * len(faults)) - 1)]
        return (f"{statistics.median(faults):.0f} | {p99} | {faults[-1]} | "
                f"{sum(f > 1000 for f in faults)}")

    for shape, *builds in fault_rows:
        lines.append(f"| {shape} | " + " | ".join(fault_cells(f) for f in builds) + " |")
    lines += [
        "",
        "## Whole process, after a pause",
        "",
        f"The builds of the first table but {args.baseline}'s on the same files, "
        f"{args.pause_runs} rounds, each run after {args.pause:g} s of idling, as a walk run "
        "now and then meets the machine. A virtual machine whose host takes back free memory "
        "(free page reporting) hands such a run either pages it still backs, and the run is "
        "as fast as back to back, or pages it must back again, where a 2 MB page faults in "
        "4 to 7 ms against under 1 ms for its 512 pages of 4 KB: so the runs fall in two "
        "groups, and one median of both says little. A run counts as slow where it took "
        f"more than {SLOW_AFTER_PAUSE:g}x its build's back-to-back median (the first "
        "table); beside the median of all, the number of fast and slow runs and the median "
        "of each.",
        "",
        "| shape | build | fast | fast ms | slow | slow ms | median ms | back to back | ratio |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for shape, builds in pause_rows:
        for name, (walls, warm) in zip([args.previous, args.last, "now"], builds):
            fast = [w for w in walls if w <= SLOW_AFTER_PAUSE * warm]
            slow = [w for w in walls if w > SLOW_AFTER_PAUSE * warm]

            def group(ws):
                return f"{len(ws)} | {statistics.median(ws):.1f}" if ws else "0 | -"

            median = statistics.median(walls)
            lines.append(f"| {shape} | {name} | {group(fast)} | {group(slow)} | {median:.1f} | "
                         f"{warm:.1f} | {median / warm:.2f}x |")
    lines += [
        "",
        "## zufra-draw",
        "",
        f"This tree's zufra-draw against its zufra on the same files, {max(3, args.runs // 3)} "
        "rounds that run each once: median wall time of the whole process, and the picture's "
        "size. The lattice holds 30 million crossings, which cost the picture nothing more.",
        "",
        "| shape | moves | zufra ms | zufra-draw ms | ratio | picture KB |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for shape, moves, zufra_wall, draw_wall, picture_size in draw_rows:
        lines.append(f"| {shape} | {moves:,} | {zufra_wall:.1f} | {draw_wall:.1f} | "
                     f"{draw_wall / zufra_wall:.2f}x | {picture_size / 1e3:.0f} |")
    lines += [
        "",
        "## Address space",
        "",
        "The smallest `ulimit -v` under which each tool finishes (to 256 KiB): below "
        "it, zufra's static blocks do not fit and the program loader fails before zufra "
        "runs (zufra(1) gives the band in which the loader says so, and what it prints), "
        "and zufra-draw says it is out of memory for the picture, down to where its own "
        "static blocks no longer fit and the loader fails for it too.",
        "",
        "| shape | moves | zufra MiB | zufra-draw MiB |",
        "|---|---:|---:|---:|",
    ]
    for shape, moves, zufra_kib, draw_kib in space_rows:
        lines.append(f"| {shape} | {moves:,} | {zufra_kib / 1024:.1f} | {draw_kib / 1024:.1f} |")
    lines += [
        "",
        "## Phases at capacity",
        "",
        f"CPU time, median of {args.repetitions} interleaved repetitions of Google "
        "Benchmark. Parse: "
        "the tracer over the file in memory, and the same file through `fscanf` with "
        "`\"%u\"` and `\" %c\"`. Sort+merge: one store (about 300,000 runs), this "
        "project's sort against `std::sort`. Crossings: the count on the merged stores. "
        "Beside each phase its floor, what no way of doing its job spends less than, on "
        "the same data (`bench/zufra_bench.cpp`): parse, the file's digits and newlines "
        "counted by vector compares (every byte looked at once); sort+merge, one radix "
        "sort of the store's lines (no run moved, no merge), or for a store that comes in "
        "order the pass that finds so; crossings, one radix sort of each store's end keys "
        "(no merge, no sweep), the floor of the ways that sort: where the queries come "
        "near one another (spiral, comb, lattice) an index serves them for less.",
        "",
        "| shape | parse MB/s | fscanf MB/s | parse ms | floor | sort+merge ms | floor "
        "| std::sort+merge ms | crossings ms | floor | pipeline ms |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for shape in SHAPES:
        lines.append(f"| {shape} | {mbs('parse/' + shape)} | {mbs('parse_formatted/' + shape)} | "
                     f"{ms('parse/' + shape)} | {ms('parse_floor/' + shape)} | "
                     f"{ms('sort_merge/' + shape)} | {ms('sort_floor/' + shape)} | "
                     f"{ms('std_sort_merge/' + shape)} | {ms('crossings/' + shape)} | "
                     f"{ms('crossings_floor/' + shape)} | {ms('pipeline/' + shape)} |")
    lines.append(f"| turns (5,000,000) | {mbs('parse/turns')} | | {ms('parse/turns')} "
                 "| | | | | | | |")
    lines += [
        "",
        "Parse of the random walk at capacity in each layout: what the bytes that carry "
        "no command cost, as the bytes a layout adds to one command a line over the time "
        "it adds. The least CPU time of the repetitions, since the rate comes from a "
        "difference of two timings, which a busy neighbour during either would swamp.",
        "",
        "| layout | MB | parse MB/s | parse ms | added bytes skipped at |",
        "|---|---:|---:|---:|---:|",
    ]
    base_parse = least.get("parse/random")
    for layout in ["lines"] + LAYOUTS:
        b = base_parse if layout == "lines" else least.get(f"parse_layout/{layout}")
        if not b or not base_parse:
            continue
        size = b["bytes_per_second"] * b["cpu_time"] / 1e3
        base_size = base_parse["bytes_per_second"] * base_parse["cpu_time"] / 1e3
        extra_bytes = size - base_size
        extra_ms = b["cpu_time"] - base_parse["cpu_time"]
        # Sizes come back from rates, so a layout of the same bytes (spaced)
        # can show a few bytes more: only a layout that adds 1 % counts.
        adds = extra_bytes > 0.01 * base_size and extra_ms > 0
        rate = f"{extra_bytes / extra_ms / 1e6:.1f} GB/s" if adds else "-"
        lines.append(f"| {layout} | {size / 1e6:.1f} | {b['bytes_per_second'] / 1e6:.0f} | "
                     f"{b['cpu_time']:.1f} | {rate} |")
    lines += [
        "",
        "## Scaling",
        "",
        "The whole pipeline (parse, sort, merge, count) from 1,000 moves to capacity, "
        "doubling: nanoseconds per move. A flat or slowly rising line is O(n log n) "
        "overall; a cost growing with the product of the stores would rise linearly "
        "on this log-scaled axis for the comb.",
        "",
        "![scaling](scaling.svg)",
        "",
        "| moves | " + " | ".join(SCALING_SHAPES) + " |",
        "|---:|" + "---:|" * len(SCALING_SHAPES),
    ]
    moves_list = sorted({int(n.split("/")[2]) for n in medians if n.startswith("scaling/")})
    for m in moves_list:
        cells = []
        for shape in SCALING_SHAPES:
            b = medians.get(f"scaling/{shape}/{m}")
            cells.append(f"{b['time_per_move'] * 1e9:.0f}" if b else "-")
        lines.append(f"| {m:,} | " + " | ".join(cells) + " |")
    ratios = [medians[f"std_sort_merge/{x}"]["cpu_time"] / medians[f"sort_merge/{x}"]["cpu_time"]
              for x in SHAPES if f"sort_merge/{x}" in medians and f"std_sort_merge/{x}" in medians]
    if ratios:
        lines += ["", f"The run sort with merge is {min(ratios):.1f} to {max(ratios):.1f} times "
                  "as fast as `std::sort` with merge on these shapes."]
    lines += [
        "",
        "The levers tried while building, with their own A/B figures, are in "
        "[levers.md](levers.md).",
    ]
    with open(os.path.join(docs, "performance.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
