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


DOVECOT = "/usr/sbin/dovecot"
DOVECOT_CONF = """\
base_dir = {root}/run
state_dir = {root}/state
log_path = {root}/dovecot.log
info_log_path = {root}/dovecot.log
protocols = pop3
listen = {address}
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
default_internal_user = {user}
default_internal_group = {group}
default_login_user = {user}
first_valid_uid = {uid}
mail_location = maildir:{root}/mail/%u
pop3_uidl_format = %08Xu%08Xv
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {root}/passwd
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={root}/mail/%u
}}
service pop3-login {{
  inet_listener pop3 {{
    address = {address}
    port = 110
  }}
}}
service anvil {{
  chroot =
}}
service pop3-login {{
  chroot =
}}
"""


class Pop3Server:
    """Dovecot serving one maildir by POP3 on port 110 of an address of its own, for the user
    "reader" with the password "secret"; started and stopped by the test."""

    USER, PASSWORD = "reader", "secret"

    def __init__(self, messages):
        import pwd
        self.root = tempfile.mkdtemp(prefix="karvis-pop3-")
        os.chmod(self.root, 0o755)  # the servers' processes run as nobody
        self.address = loopback_address110()
        nobody = pwd.getpwnam("nobody")
        maildir = os.path.join(self.root, "mail", self.USER)
        for sub in ("new", "cur", "tmp"):
            os.makedirs(os.path.join(maildir, sub))
        for i, message in enumerate(messages):
            with open(os.path.join(maildir, "new", "%d.%d.karvis" % (1700000000 + i, i)), "wb") as f:
                f.write(message)
        with open(os.path.join(self.root, "passwd"), "w") as f:
            f.write("%s:{PLAIN}%s\n" % (self.USER, self.PASSWORD))
        for base, dirs, files in os.walk(os.path.join(self.root, "mail")):
            for name in dirs + files:
                os.chown(os.path.join(base, name), nobody.pw_uid, nobody.pw_gid)
        os.chown(os.path.join(self.root, "mail"), nobody.pw_uid, nobody.pw_gid)
        conf = os.path.join(self.root, "dovecot.conf")
        with open(conf, "w") as f:
            f.write(DOVECOT_CONF.format(root=self.root, address=self.address, user="nobody", group="nogroup",
                                        uid=nobody.pw_uid, gid=nobody.pw_gid))
        self.process = subprocess.Popen([DOVECOT, "-F", "-c", conf], stdin=subprocess.DEVNULL)
        try:
            wait_for_port(self.address, 110, self.process)
        except AssertionError:
            raise AssertionError("dovecot did not start: %s" % self.log())

    def log(self):
        try:
            with open(os.path.join(self.root, "dovecot.log"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def left(self):
        """How many messages the mailbox still holds."""
        maildir = os.path.join(self.root, "mail", self.USER)
        return sum(len(os.listdir(os.path.join(maildir, sub))) for sub in ("new", "cur"))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        subprocess.run(["rm", "-rf", self.root])


def loopback_address110():
    for _ in range(50):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255), random.randint(1, 254))
        with socket.socket() as s:
            try:
                s.bind((address, 110))
                return address
            except OSError:
                continue
    raise AssertionError("no free loopback address for port 110")
