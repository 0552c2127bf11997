"""Mail servers on loopback for the mail built-ins: an SMTP sink (aiosmtpd under Debian's
python3) on port 25 of an address of its own in 127.0.0.0/8, since the senders always use
port 25."""

import base64
import email
import email.policy
import json
import os
import random
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"


def loopback_address():
    """An address of 127.0.0.0/8 whose port 25 is free."""
    for _ in range(50):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255), random.randint(1, 254))
        with socket.socket() as s:
            try:
                s.bind((address, 25))
                return address
            except OSError:
                continue
    raise AssertionError("no free loopback address for port 25")


def wait_for_port(address, port, process=None):
    for _ in range(500):
        if process is not None and process.poll() is not None:
            raise AssertionError("the server ended at start")
        with socket.socket() as s:
            s.settimeout(0.2)
            if s.connect_ex((address, port)) == 0:
                return
        time.sleep(0.02)
    raise AssertionError("nothing answers on %s:%d" % (address, port))


class SmtpSink:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="karvis-smtp-")
        self.address = loopback_address()
        self.process = subprocess.Popen([SYSTEM_PYTHON, os.path.join(HERE, "smtp_sink.py"), self.address,
                                         self.folder], stdin=subprocess.DEVNULL)
        wait_for_port(self.address, 25, self.process)

    def messages(self):
        """(envelope, parsed message) of each message received, in order."""
        out = []
        for name in sorted(n for n in os.listdir(self.folder) if n.endswith(".json")):
            with open(os.path.join(self.folder, name)) as f:
                record = json.load(f)
            raw = base64.b64decode(record["data"])
            record["raw"] = raw
            out.append((record, email.message_from_bytes(raw, policy=email.policy.compat32)))
        return out

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        os.rmdir(self.folder)


def netmail_conf(server, **settings):
    """netmail.conf text: the server and the given keys, each key and value in double quotes."""
    lines = ['"MailServerOut","%s"' % server]
    for key, value in settings.items():
        values = value if isinstance(value, list) else [value]
        lines += ['"%s","%s"' % (key, v) for v in values]
    return ("\r\n".join(lines) + "\r\n").encode()
