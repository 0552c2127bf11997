"""An SMTP sink on ADDRESS port 25 (aiosmtpd, run with Debian's python3): each message is
recorded in FOLDER as one JSON file with its envelope and its bytes.
    /usr/bin/python3 smtp_sink.py ADDRESS FOLDER"""

import base64
import json
import os
import signal
import sys
import threading

from aiosmtpd.controller import Controller


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        record = {"helo": session.host_name, "from": envelope.mail_from, "to": envelope.rcpt_tos,
                  "data": base64.b64encode(envelope.original_content).decode()}
        path = os.path.join(self.folder, "%04d.json" % self.count)
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(path + ".tmp", path)
        return "250 Message accepted"


def main():
    address, folder = sys.argv[1], sys.argv[2]
    controller = Controller(Recorder(folder), hostname=address, port=25)
    controller.start()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
