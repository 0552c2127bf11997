"""An installation of the engine (scripts/install-site.sh) whose CGI programs a test runs as the
web server would, one request at a time."""
import os
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Site:
    def __init__(self, work, karvis, pages):
        """Installs `karvis` (karvis-patch beside it) in `work`/site with the private pages
        `pages` (name: text)."""
        tools = tempfile.mkdtemp(dir=work)
        directory = os.path.dirname(os.path.abspath(karvis))
        os.symlink(os.path.abspath(karvis), os.path.join(tools, "karvis"))
        os.symlink(os.path.join(directory, "karvis-patch"), os.path.join(tools, "karvis-patch"))
        tree = os.path.join(tools, "pages", "private")
        for name, text in pages.items():
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            with open(os.path.join(tree, name), "w") as f:
                f.write(text)
        site = os.path.join(tempfile.mkdtemp(dir=work), "site")
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "install-site.sh"), site, "18080", tools,
                        os.path.join(tools, "pages")], check=True, stdout=subprocess.DEVNULL)
        self.cgi = os.path.join(site, "cgi-bin")
        self.cache = os.path.join(site, "cache")

    def request(self, program, path_info, under=()):
        """A GET request of `program` (start.cgi or karvis.cgi), run under the command `under`:
        its output and exit status."""
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.1", "REQUEST_METHOD": "GET",
               "QUERY_STRING": "", "REMOTE_ADDR": "127.0.0.1", "SERVER_NAME": "127.0.0.1", "SERVER_PORT": "80",
               "SCRIPT_NAME": "/cgi-bin/" + program, "PATH_INFO": path_info, "ASAN_OPTIONS": "detect_leaks=0"}
        run = subprocess.run(list(under) + [os.path.join(self.cgi, program)], cwd=self.cgi, env=env,
                             capture_output=True, stdin=subprocess.DEVNULL)
        return run.stdout.decode("latin-1"), run.returncode
