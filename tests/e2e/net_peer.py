"""A scripted TCP peer on 127.0.0.1 for the network built-ins: it records every byte a client
sends and plays its steps to each connection in turn, and a runner for command-line pages."""

import os
import socket
import struct
import subprocess
import tempfile
import threading

from karvis_site import BUILD


class ScriptedPeer:
    """Steps, played to each accepted connection (one list per connection, the last repeated):
      ("send", bytes)        send the bytes
      ("line",)              read up to and including the next LF
      ("request",)           read an HTTP request: its head and Content-Length bytes of body
      ("until", bytes)       read until the bytes have arrived
      ("drip", bytes, s)     send the bytes one at a time, s seconds apart (until the client goes)
      ("reset",)             end the connection with a reset instead of a close
      ("hold",)              keep the connection open until the client closes it
      ("after", i)           wait until the client has closed connection i
      ("close",)             close (also the end of the steps)
    `received[i]` is everything connection i sent, read until it closed or the steps ended."""

    def __init__(self, *connections, address="127.0.0.1", port=0):
        self.connections = [list(c) for c in connections] or [[]]
        self.received = []
        self.ended = []  # set when a connection's steps are over
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, port))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def _serve(self):
        index = 0
        self.listener.settimeout(0.2)
        while not self.done.is_set():
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            steps = self.connections[min(index, len(self.connections) - 1)]
            self.received.append(b"")
            self.ended.append(threading.Event())
            threading.Thread(target=self._play, args=(conn, index, steps), daemon=True).start()
            index += 1

    def _read_until(self, conn, index, done):
        while not done(self.received[index]):
            try:
                chunk = conn.recv(65536)
            except OSError:
                return False
            if not chunk:
                return False
            self.received[index] += chunk
        return True

    def _play(self, conn, index, steps):
        try:
            self._steps(conn, index, steps)
        finally:
            self.ended[index].set()

    def _steps(self, conn, index, steps):
        with conn:
            conn.settimeout(60)
            start = 0
            for step in steps:
                kind = step[0]
                if kind == "send":
                    try:
                        conn.sendall(step[1])
                    except OSError:
                        return
                elif kind == "line":
                    mark = len(self.received[index])
                    self._read_until(conn, index, lambda got: b"\n" in got[mark:])
                elif kind == "until":
                    mark = len(self.received[index])
                    self._read_until(conn, index, lambda got: step[1] in got[mark:])
                elif kind == "request":
                    self._read_until(conn, index, lambda got: request_complete(got[start:]))
                    start = len(self.received[index])
                elif kind == "drip":
                    for i in range(len(step[1])):
                        try:
                            conn.sendall(step[1][i:i + 1])
                        except OSError:
                            return
                        if self.done.wait(step[2]):
                            return
                elif kind == "reset":
                    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    return
                elif kind == "hold":
                    self._read_until(conn, index, lambda got: False)
                elif kind == "after":
                    while len(self.ended) <= step[1]:
                        threading.Event().wait(0.01)
                    self.ended[step[1]].wait(60)
                elif kind == "close":
                    break

    def close(self):
        self.done.set()
        self.listener.close()
        self.thread.join(5)


def request_complete(data):
    head, sep, body = data.partition(b"\r\n\r\n")
    if not sep:
        return False
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return len(body) >= int(value.strip() or b"0")
    return True


def free_port():
    """A port on 127.0.0.1 that nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_page(code, files=None, timeout=120, args=(), prefix=()):
    """Runs code as a command-line page in a fresh directory, with the further arguments `args`
    (a configuration file) and behind the command `prefix` (one that runs its arguments); "${ROOT}"
    in a file's content stands for the directory. Returns (stdout bytes, directory contents by
    name). Fails on a non-zero exit or anything on standard error."""
    with tempfile.TemporaryDirectory(prefix="karvis-net-") as folder:
        with open(os.path.join(folder, "page.html"), "w", encoding="latin-1") as f:
            f.write(code)
        for name, content in (files or {}).items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content.replace(b"${ROOT}", folder.encode()))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        done = subprocess.run(list(prefix) + [os.path.join(BUILD, "karvis"), "page.html"] + list(args), cwd=folder,
                              env=env,
                              capture_output=True, timeout=timeout)
        if done.returncode != 0 or done.stderr:
            raise AssertionError("karvis ended %d: %s %s" % (done.returncode, done.stdout[-2000:],
                                                              done.stderr[-4000:]))
        left = {}
        for base, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(base, name)
                with open(path, "rb") as f:
                    left[os.path.relpath(path, folder)] = f.read()
        return done.stdout, left
