"""Headless Chromium through Debian's chromedriver, spoken to over the W3C WebDriver protocol."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from karvis_site import SiteTest, free_port, port_open, stop_process

CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
# A click may load a page whose request does much work: the setup wizard's install writes the
# engine programs (some 90 MB each in the sanitizer build), which takes most of a minute on a
# machine busy with a whole test run.
PAGE_LOAD_SECONDS = 180

# The browser talks to nothing but this machine's loopback: every other host name fails to
# resolve, any other traffic goes to a closed local port, and background services are off.
BROWSER_ARGS = [
    "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
    "--no-first-run", "--no-default-browser-check", "--disable-extensions",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-default-apps", "--disable-domain-reliability", "--dns-prefetch-disable",
    "--disable-client-side-phishing-detection", "--metrics-recording-only", "--no-pings",
    "--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication",
    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
    "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=127.0.0.1",
    "--window-size=1024,768",
]


class WebDriverError(AssertionError):
    pass


class Browser:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="karvis-chromium-")
        self.port = free_port()
        self.driver = subprocess.Popen([CHROMEDRIVER, "--port=%d" % self.port],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.session = None
        for _ in range(250):
            if port_open(self.port):
                break
            if self.driver.poll() is not None:
                raise WebDriverError("chromedriver did not start")
            time.sleep(0.02)
        options = {"binary": CHROMIUM, "args": BROWSER_ARGS + ["--user-data-dir=" + self.profile]}
        answer = self._call("POST", "/session", {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": options, "pageLoadStrategy": "normal"}}})
        self.session = answer["sessionId"]
        self._call("POST", self._s("/timeouts"), {"implicit": 5000, "pageLoad": PAGE_LOAD_SECONDS * 1000})

    def close(self):
        try:
            if self.session:
                self._call("DELETE", self._s(""))
        finally:
            self.session = None
            stop_process(self.driver)
            shutil.rmtree(self.profile, ignore_errors=True)

    def _s(self, path):
        return "/session/%s%s" % (self.session, path)

    def _call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=data,
                                         method=method, headers={"Content-Type": "application/json"})
        try:
            # A command that loads a page may take the whole page-load bound.
            with urllib.request.urlopen(request, timeout=PAGE_LOAD_SECONDS + 60) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as e:
            raise WebDriverError("%s %s: %s" % (method, path, e.read().decode(errors="replace")))

    def open(self, url):
        self._call("POST", self._s("/url"), {"url": url})

    def back(self):
        """The browser's Back button."""
        self._call("POST", self._s("/back"), {})

    def reload(self):
        """The browser's reload: a page a form's POST answered is posted again."""
        self._call("POST", self._s("/refresh"), {})

    @property
    def url(self):
        return self._call("GET", self._s("/url"))

    @property
    def title(self):
        return self._call("GET", self._s("/title"))

    @property
    def source(self):
        """The markup of the current frame's document."""
        return self._call("GET", self._s("/source"))

    def find(self, css):
        return Element(self, self._call("POST", self._s("/element"),
                                        {"using": "css selector", "value": css})[ELEMENT])

    def wait_for(self, test, what, seconds=10):
        end = time.time() + seconds
        while True:
            try:
                if test():
                    return
            except WebDriverError:
                pass
            if time.time() > end:
                raise WebDriverError("timed out waiting for " + what)
            time.sleep(0.05)

    def screenshot(self, path):
        with open(path, "wb") as f:
            f.write(base64.b64decode(self._call("GET", self._s("/screenshot"))))


class Element:
    def __init__(self, browser, element_id):
        self.browser = browser
        self.path = "/element/%s" % element_id

    def _call(self, method, path, body=None):
        return self.browser._call(method, self.browser._s(self.path + path), body)

    def click(self):
        self._call("POST", "/click", {})

    def type(self, text):
        self._call("POST", "/value", {"text": text})

    def clear(self):
        self._call("POST", "/clear", {})

    @property
    def text(self):
        return self._call("GET", "/text")

    def prop(self, name):
        return self._call("GET", "/property/" + name)

    def attr(self, name):
        return self._call("GET", "/attribute/" + name)


class BrowserSiteTest(SiteTest):
    """One browser for the class (starting it takes seconds); each test its own site. The engine
    keeps the session in the links, so nothing a test leaves in the browser reaches the next."""

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def shows(self, css, text):
        self.browser.wait_for(lambda: self.browser.find(css).text == text,
                              "%s to show %r (page %s)" % (css, text, self.browser.url))
