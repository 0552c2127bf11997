"""Interpreter speed of the release engine against Perl and php-cgi, whole process each time.
Run by bench/speed.sh, which builds the engine first:
    python3 bench/speed_bench.py BUILD-DIR [--runs N]
The programs of one case run in turn within each round, so a busy machine slows them alike; the
table shows medians of the wall time and of the processor time (user and system) of each
process, and the engine's as a multiple of each peer's (wall_x, cpu_x): on a shared machine the
processor times are the steadier. Exits non-zero when a program prints a wrong answer."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LOOP = {
    "karvis": "i = 0 WHILE i < 100000 DO i = i + 1 /WHILE DISPLAY i /DISPLAY\n",
    "perl": "my $i = 0; while ($i < 100000) { $i = $i + 1; } print $i;\n",
    "php": "<?php $i = 0; while ($i < 100000) { $i = $i + 1; } echo $i;\n",
}
CALLS = {
    "karvis": ("FUNCTION twice(n) DO RETURN n + n /RETURN /FUNCTION\n"
               "i = 0 t = 0 WHILE i < 10000 DO i = i + 1 t = t + twice(i) /WHILE DISPLAY t /DISPLAY\n"),
    "perl": ("sub twice { my ($n) = @_; return $n + $n; }\n"
             "my $i = 0; my $t = 0; while ($i < 10000) { $i = $i + 1; $t = $t + twice($i); } print $t;\n"),
}
TABLE = {
    "karvis": ("FOR NAME=r VALUE=1 TO 2000 DO cells[1, r] = r cells[2, r] = r * 3 /FOR\n"
               "s = 0 FOR NAME=cells ROWNUM=r DO s = s + cells[2, r] /FOR\n"
               "DISPLAY CONCAT(CONCAT(ROWS(cells), ' '), s) /DISPLAY\n"),
    "perl": ("my @cells; for my $r (1 .. 2000) { $cells[$r - 1] = [$r, $r * 3]; }\n"
             "my $s = 0; for my $r (0 .. $#cells) { $s = $s + $cells[$r][1]; }\n"
             "print scalar(@cells), ' ', $s;\n"),
}
EMPTY = {"karvis": "x = 1\n", "perl": "my $x = 1;\n", "php": "<?php $x = 1;\n"}
# case, programs, expected output, target ratio of the engine to Perl
CASES = [
    ("start-up only", EMPTY, "", None),
    ("100,000-pass loop", LOOP, "100000", 1.5),
    ("10,000 function calls", CALLS, "100010000", 2.0),
    ("2,000-row table", TABLE, "2000 6003000", 2.0),
]
SUFFIX = {"karvis": ".html", "perl": ".pl", "php": ".php"}


def command(build, peer, path):
    if peer == "karvis":
        return [os.path.join(build, "karvis"), os.path.basename(path)]
    if peer == "perl":
        return ["perl", path]
    return ["php-cgi", "-q", path]


def run_once(argv, cwd):
    """Wall time, processor time (user + system) of the process, its output and exit code."""
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        child = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        output = out.read().decode("latin-1").strip()
    return elapsed, usage.ru_utime + usage.ru_stime, output, child.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    peers_present = {"perl": bool(shutil.which("perl")), "php": bool(shutil.which("php-cgi"))}
    failed = False
    with tempfile.TemporaryDirectory() as work:
        print("%-24s %-7s %9s %9s %8s %8s %7s" % ("case", "program", "wall_s", "cpu_s", "wall_x", "cpu_x", "target"))
        for index, (name, programs, expect, target) in enumerate(CASES):
            paths = {}
            for peer, text in programs.items():
                if peer != "karvis" and not peers_present[peer]:
                    continue
                paths[peer] = os.path.join(work, "case%d%s" % (index, SUFFIX[peer]))
                with open(paths[peer], "w") as out:
                    out.write(text)
            walls = {peer: [] for peer in paths}
            cpus = {peer: [] for peer in paths}
            for _ in range(args.runs):
                for peer, path in paths.items():
                    elapsed, cpu, output, code = run_once(command(args.build, peer, path), work)
                    if code != 0 or output != expect:
                        print("%s, %s: exit %d, printed %r, expected %r" % (name, peer, code, output, expect),
                              file=sys.stderr)
                        failed = True
                    walls[peer].append(elapsed)
                    cpus[peer].append(cpu)
            wall = {peer: statistics.median(values) for peer, values in walls.items()}
            cpu = {peer: statistics.median(values) for peer, values in cpus.items()}
            for peer in paths:
                if peer == "karvis":
                    print("%-24s %-7s %9.4f %9.4f" % (name, peer, wall[peer], cpu[peer]))
                else:
                    shown = "%.1f" % target if target and peer == "perl" else "-"
                    cpu_ratio = cpu["karvis"] / cpu[peer] if cpu[peer] > 0 else float("inf")
                    print("%-24s %-7s %9.4f %9.4f %8.2f %8.2f %7s"
                          % (name, peer, wall[peer], cpu[peer], wall["karvis"] / wall[peer], cpu_ratio, shown))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
