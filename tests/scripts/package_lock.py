"""apt_get (scripts/site-lib.sh) against a private apt state with a local repository: it waits
while another process holds the package lists' lock and goes on once it is released; any other
failure ends it at once with apt-get's message.
    python3 tests/scripts/package_lock.py SOURCE-DIR"""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
BOUND = 300  # seconds; generous, as the machine may be busy


class AptLockTest(unittest.TestCase):
    def setUp(self):
        if not shutil.which("apt-get"):
            self.skipTest("no apt-get")
        self.root = tempfile.mkdtemp(prefix="karvis-apt-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        for d in ("lists/partial", "cache/archives/partial", "dpkg", "parts", "repo"):
            os.makedirs(os.path.join(self.root, d))
        open(os.path.join(self.root, "dpkg", "status"), "w").close()
        open(os.path.join(self.root, "repo", "Packages"), "w").close()
        self.sources = os.path.join(self.root, "sources.list")
        self.write_sources("deb [trusted=yes] file:%s/repo ./\n" % self.root)

    def write_sources(self, text):
        with open(self.sources, "w") as f:
            f.write(text)

    def start(self):
        """apt_get update on the private state, in the background; (process, its stderr file)."""
        r = self.root
        options = ["-o", "Dir::State::Lists=%s/lists" % r, "-o", "Dir::State::status=%s/dpkg/status" % r,
                   "-o", "Dir::Cache=%s/cache" % r, "-o", "Dir::Etc::sourcelist=" + self.sources,
                   "-o", "Dir::Etc::sourceparts=%s/parts" % r]
        err = open(os.path.join(r, "stderr"), "w+")
        self.addCleanup(err.close)
        process = subprocess.Popen(["bash", "-c", '. "$0/scripts/site-lib.sh" && apt_get "$@" update', SOURCE]
                                   + options, stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process, err

    def stderr(self, err):
        err.seek(0)
        return err.read()

    def test_waits_for_the_lock_and_then_goes_on(self):
        fd = os.open(os.path.join(self.root, "lists", "lock"), os.O_RDWR | os.O_CREAT, 0o640)
        fcntl.lockf(fd, fcntl.LOCK_EX)
        process, err = self.start()
        end = time.monotonic() + BOUND
        while "waiting for another process" not in self.stderr(err):
            self.assertIsNone(process.poll(), "apt_get ended while the lock was held: " + self.stderr(err))
            self.assertLess(time.monotonic(), end, "apt_get never said it waits")
            time.sleep(0.1)
        os.close(fd)
        self.assertEqual(process.wait(BOUND), 0, self.stderr(err))

    def test_another_failure_ends_it_at_once_with_the_message(self):
        self.write_sources("deb\n")
        process, err = self.start()
        self.assertEqual(process.wait(BOUND), 100)
        self.assertIn("Malformed", self.stderr(err))
        self.assertNotIn("waiting", self.stderr(err))


if __name__ == "__main__":
    unittest.main()
