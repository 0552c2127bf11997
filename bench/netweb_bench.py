"""NETWEB against curl, whole process: a command-line page of the release engine and curl fetch
the same 1 MB page from lighttpd on 127.0.0.1 into a file, in alternation, and the medians are
compared. Run by bench/netweb.sh, which builds the engine first:
    python3 bench/netweb_bench.py BUILD-DIR [--runs N]
Exits non-zero when a fetch does not bring the page back exactly."""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIGHTTPD = shutil.which("lighttpd") or "/usr/sbin/lighttpd"
SIZE = 1 << 20
TARGET = 1.5  # NETWEB within this factor of curl


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=41)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="karvis-netweb-")
    server = None
    try:
        site, port = os.path.join(work, "site"), free_port()
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "install-site.sh"), site, str(port), args.build],
                       check=True)
        page = bytes((i * 7 + i // 251) % 256 for i in range(SIZE))
        with open(os.path.join(site, "public", "big.gif"), "wb") as f:
            f.write(page)
        server = subprocess.Popen([LIGHTTPD, "-D", "-f", os.path.join(site, "lighttpd.conf")])
        url = "http://127.0.0.1:%d/big.gif" % port
        for _ in range(200):
            if subprocess.run(["curl", "-s", "-o", "/dev/null", url]).returncode == 0:
                break
            time.sleep(0.05)
        run = os.path.join(work, "run")
        os.mkdir(run)
        with open(os.path.join(run, "fetch.html"), "w") as f:
            f.write("t = NETWEB('%s', '', '60', 'GET', '', '', 'got.gif')\n"
                    "DISPLAY GETITEM(t, 1, 1) + ' ' + GETITEM(t, 3, 1) /DISPLAY\n" % url)
        karvis = [os.path.join(args.build, "karvis"), "fetch.html"]
        curl = ["curl", "-s", "-S", "-o", "got.gif", url]
        times = {"netweb": [], "curl": []}
        for i in range(args.runs + 2):
            for name, cmd in (("netweb", karvis), ("curl", curl)):
                os.path.exists(os.path.join(run, "got.gif")) and os.remove(os.path.join(run, "got.gif"))
                start = time.perf_counter()
                done = subprocess.run(cmd, cwd=run, capture_output=True)
                elapsed = time.perf_counter() - start
                with open(os.path.join(run, "got.gif"), "rb") as f:
                    got = f.read()
                if done.returncode != 0 or got != page:
                    print("%s did not fetch the page: %r %r" % (name, done.stdout[-200:], done.stderr[-200:]))
                    return 1
                if name == "netweb" and done.stdout != b"TRUE %d" % SIZE:
                    print("NETWEB answered %r" % done.stdout[-200:])
                    return 1
                if i >= 2:  # two warm-up rounds
                    times[name].append(elapsed)
        netweb, curl_ms = (statistics.median(times[n]) * 1000 for n in ("netweb", "curl"))
        ratio = netweb / curl_ms
        print("%-8s %10s" % ("fetch", "median_ms"))
        print("%-8s %10.2f" % ("NETWEB", netweb))
        print("%-8s %10.2f" % ("curl", curl_ms))
        print("ratio NETWEB/curl %.2f (target %.1f or less)" % (ratio, TARGET))
        return 0
    finally:
        if server:
            server.terminate()
            server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
