"""Interpreter speed of the release engine against Perl, php-cgi and Lua 5.4, whole process each
time. Run by bench/speed.sh, which builds the engine first:
    python3 bench/speed_bench.py BUILD-DIR [--runs N] [--only WORD] [--smoke]
The programs of one case run in turn within each round, so a busy machine slows them alike. For
each program the table shows medians of the wall time and of the processor time (user and
system) of the whole process, the processor time with the program's own start-up taken out
(run_s), and the engine's processor time as a multiple of each peer's, whole (cpu_x) and with
start-up taken out on both sides (run_x). The target is for run_x against Perl. On a shared
machine the processor times are the steadier. Lua builds its text in a table and joins it once,
as Lua programs do; the others append to the text.

A last part times CGI requests that resume a session of 10,000 variables against one of none
and shows the processor time per variable. Exits non-zero when a program prints a wrong answer.
--smoke runs every case once at a thousandth of its size (a peer that is not installed is left
out, and said so), checking the answers and judging no time."""

import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

def loop(count):
    return {
        "karvis": "i = 0 WHILE i < %d DO i = i + 1 /WHILE DISPLAY i /DISPLAY\n" % count,
        "perl": "my $i = 0; while ($i < %d) { $i = $i + 1; } print $i;\n" % count,
        "php": "<?php $i = 0; while ($i < %d) { $i = $i + 1; } echo $i;\n" % count,
        "lua": "local i = 0 while i < %d do i = i + 1 end io.write(i)\n" % count,
    }


def calls(count):
    return {
        "karvis": ("FUNCTION twice(n) DO RETURN n + n /RETURN /FUNCTION\n"
                   "i = 0 t = 0 WHILE i < %d DO i = i + 1 t = t + twice(i) /WHILE DISPLAY t /DISPLAY\n" % count),
        "perl": ("sub twice { my ($n) = @_; return $n + $n; }\n"
                 "my $i = 0; my $t = 0; while ($i < %d) { $i = $i + 1; $t = $t + twice($i); } print $t;\n" % count),
        "php": ("<?php function twice($n) { return $n + $n; }\n"
                "$i = 0; $t = 0; while ($i < %d) { $i = $i + 1; $t = $t + twice($i); } echo $t;\n" % count),
        "lua": ("local function twice(n) return n + n end\n"
                "local i = 0 local t = 0 while i < %d do i = i + 1 t = t + twice(i) end io.write(t)\n" % count),
    }


def table(count):
    return {
        "karvis": ("FOR NAME=r VALUE=1 TO %d DO cells[1, r] = r cells[2, r] = r * 3 /FOR\n"
                   "s = 0 FOR NAME=cells ROWNUM=r DO s = s + cells[2, r] /FOR\n"
                   "DISPLAY CONCAT(CONCAT(ROWS(cells), ' '), s) /DISPLAY\n" % count),
        "perl": ("my @cells; for my $r (1 .. %d) { $cells[$r - 1] = [$r, $r * 3]; }\n"
                 "my $s = 0; for my $r (0 .. $#cells) { $s = $s + $cells[$r][1]; }\n"
                 "print scalar(@cells), ' ', $s;\n" % count),
        "php": ("<?php $cells = []; for ($r = 1; $r <= %d; $r++) { $cells[] = [$r, $r * 3]; }\n"
                "$s = 0; for ($r = 0; $r < count($cells); $r++) { $s = $s + $cells[$r][1]; }\n"
                "echo count($cells), ' ', $s;\n" % count),
        "lua": ("local cells = {} for r = 1, %d do cells[r] = {r, r * 3} end\n"
                "local s = 0 for r = 1, #cells do s = s + cells[r][2] end io.write(#cells, ' ', s)\n" % count),
    }


def appends(count):
    return {
        "karvis": ("s = '' i = 0 WHILE i < %d DO i = i + 1 s = CONCAT(s, 'ab') /WHILE DISPLAY LENGTH(s) /DISPLAY\n"
                   % count),
        "perl": "my $s = ''; my $i = 0; while ($i < %d) { $i = $i + 1; $s = $s . 'ab'; } print length($s);\n" % count,
        "php": "<?php $s = ''; $i = 0; while ($i < %d) { $i = $i + 1; $s = $s . 'ab'; } echo strlen($s);\n" % count,
        "lua": ("local t = {} local i = 0 while i < %d do i = i + 1 t[#t + 1] = 'ab' end\n"
                "io.write(#table.concat(t))\n" % count),
    }


EMPTY = {"karvis": "x = 1\n", "perl": "my $x = 1;\n", "php": "<?php $x = 1;\n", "lua": "local x = 1\n"}


def cases(scale):
    """(case, programs, expected output, target of run_x against Perl), every count divided by
    scale."""
    n = {count: count // scale for count in (1000000, 100000, 200000, 10000)}
    return [
        ("start-up only", EMPTY, "", None),
        ("{:,}-pass loop".format(n[1000000]), loop(n[1000000]), str(n[1000000]), 5.0),
        ("{:,} function calls".format(n[100000]), calls(n[100000]), str(n[100000] * (n[100000] + 1)), 2.5),
        ("{:,}-row table".format(n[10000]), table(n[10000]), "%d %d" % (n[10000], 3 * n[10000] * (n[10000] + 1) // 2),
         1.0),
        ("{:,} appends".format(n[100000]), appends(n[100000]), str(2 * n[100000]), 3.0),
        ("{:,} appends".format(n[200000]), appends(n[200000]), str(2 * n[200000]), None),
    ]


SUFFIX = {"karvis": ".html", "perl": ".pl", "php": ".php", "lua": ".lua"}
PEER_COMMAND = {"perl": "perl", "php": "php-cgi", "lua": "lua5.4"}


def command(build, peer, path):
    if peer == "karvis":
        return [os.path.join(build, "karvis"), os.path.basename(path)]
    if peer == "php":
        return ["php-cgi", "-q", path]
    return [PEER_COMMAND[peer], path]


def run_once(argv, cwd, env=None):
    """Wall time, processor time (user + system) of the process, its output and exit code."""
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        child = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                 env=env)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(status)
        out.seek(0)
        output = out.read().decode("latin-1").strip()
    return elapsed, usage.ru_utime + usage.ru_stime, output, code


def ratio(a, b):
    return a / b if b > 0 else float("inf")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def session_rows(build, runs, work, variables):
    """Processor time of a CGI request resuming a session of `variables` variables against one
    of none; the difference over their number is the cost of one variable."""
    pages = os.path.join(work, "pages")
    os.makedirs(os.path.join(pages, "private", "system", "conf"))
    texts = {
        "many.html": ("<< IF V1 = \"ERROR\" THEN i = 0 WHILE i < %d DO i = i + 1 n = CONCAT('V', i) "
                      "@n = CONCAT('value ', i) /WHILE /IF >>\n<p>last: << V%d >></p>\n"
                      "<a href=\"many.html\">again</a>\n" % (variables, variables)),
        "none.html": "<p>last: none</p>\n<a href=\"none.html\">again</a>\n",
    }
    for name, text in texts.items():
        with open(os.path.join(pages, "private", name), "w") as f:
            f.write(text)
    with open(os.path.join(pages, "private", "system", "conf", "access.conf"), "w") as f:
        f.write("\n".join(texts) + "\n")
    site = os.path.join(work, "site")
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "install-site.sh"), site, str(free_port()), build, pages],
                   check=True, stdout=subprocess.DEVNULL)
    cgi = os.path.join(site, "cgi-bin")

    def request(program, path_info):
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.1", "REQUEST_METHOD": "GET",
               "QUERY_STRING": "", "REMOTE_ADDR": "127.0.0.1", "SERVER_NAME": "127.0.0.1", "SERVER_PORT": "80",
               "SCRIPT_NAME": "/cgi-bin/" + program, "PATH_INFO": path_info}
        return run_once([os.path.join(cgi, program)], cgi, env)

    cpu = {}
    failed = False
    for name, expect in (("none.html", "last: none"), ("many.html", "last: value %d" % variables)):
        out = request("start.cgi", "/" + name)[2]
        link = re.search(r"/cgi-bin/karvis\.cgi(/[0-9.]+)", out)
        if not link:
            print("session %s: no session link in %r" % (name, out[:200]), file=sys.stderr)
            return True
        times = []
        for _ in range(runs):
            _, spent, out, code = request("karvis.cgi", link.group(1))
            if code != 0 or expect not in out:
                print("session %s: exit %d, printed %r" % (name, code, out[:200]), file=sys.stderr)
                failed = True
            times.append(spent)
        cpu[name] = statistics.median(times)
    per_variable = (cpu["many.html"] - cpu["none.html"]) / variables
    print()
    print("%-34s %9s %9s %12s" % ("resumed session", "none_s", "many_s", "us_per_var"))
    print("%-34s %9.4f %9.4f %12.3f" % ("%d variables against none" % variables, cpu["none.html"],
                                         cpu["many.html"], per_variable * 1e6))
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--only", default="", help="run only the cases whose name holds this word")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    scale = 1000 if args.smoke else 1
    if args.smoke:
        args.runs = 1
    present = {peer: bool(shutil.which(cmd)) for peer, cmd in PEER_COMMAND.items()}
    for peer, cmd in PEER_COMMAND.items():
        if not present[peer]:
            print("%s is not installed: the %s runs are left out" % (cmd, peer), file=sys.stderr)
    all_cases = cases(scale)
    shorter, longer = all_cases[-2][0], all_cases[-1][0]
    failed = False
    startup = {}
    karvis_run = {}
    with tempfile.TemporaryDirectory() as work:
        print("%-24s %-7s %9s %9s %9s %8s %8s %7s"
              % ("case", "program", "wall_s", "cpu_s", "run_s", "cpu_x", "run_x", "target"))
        for index, (name, programs, expect, target) in enumerate(all_cases):
            if args.only and args.only not in name and name != "start-up only":
                continue
            paths = {}
            for peer, text in programs.items():
                if peer != "karvis" and not present[peer]:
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
                        print("%s, %s: exit %d, printed %r, expected %r" % (name, peer, code, output[:80], expect),
                              file=sys.stderr)
                        failed = True
                    walls[peer].append(elapsed)
                    cpus[peer].append(cpu)
            wall = {peer: statistics.median(values) for peer, values in walls.items()}
            cpu = {peer: statistics.median(values) for peer, values in cpus.items()}
            if not startup:
                startup = dict(cpu)
                for peer in paths:
                    print("%-24s %-7s %9.4f %9.4f" % (name, peer, wall[peer], cpu[peer]))
                continue
            run = {peer: max(cpu[peer] - startup.get(peer, 0.0), 0.0) for peer in paths}
            karvis_run[name] = run["karvis"]
            for peer in paths:
                if peer == "karvis":
                    print("%-24s %-7s %9.4f %9.4f %9.4f" % (name, peer, wall[peer], cpu[peer], run[peer]))
                else:
                    shown = "%.1f" % target if target and peer == "perl" else "-"
                    print("%-24s %-7s %9.4f %9.4f %9.4f %8.2f %8.2f %7s"
                          % (name, peer, wall[peer], cpu[peer], run[peer], ratio(cpu["karvis"], cpu[peer]),
                             ratio(run["karvis"], run[peer]), shown))
        if shorter in karvis_run and longer in karvis_run:
            print("%-24s %-7s %37.2f %7s" % ("%s / %s" % (longer.split()[0], shorter.split()[0]), "karvis",
                                             ratio(karvis_run[longer], karvis_run[shorter]), "2.2"))
        if not args.only or args.only in "resumed session":
            failed = session_rows(args.build, args.runs, work, 10000 // scale) or failed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
