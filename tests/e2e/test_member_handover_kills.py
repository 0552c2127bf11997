"""A session handed from one member host to another by a GOTO, the hand-over killed at each of its
calls on either side: the session stays whole on one host, so the visitor's next request, on
either host, goes on with its variables, and so does the one after it on the other host. So too
when the host that gave the session never heard it was taken and an old link of it asks for the
session back, its run killed at each call. The kill points are the calls of a traced hand-over,
counted (strace), never timed."""

import os
import re
from concurrent.futures import ThreadPoolExecutor

from karvis_site import curl
from member_sites import MemberSiteTest
from test_member_sessions import install_pages

# The calls a kill may stop: those that change files or talk to the other host.
CALLS = "write,pwrite64,rename,renameat2,unlink,ftruncate,mkdir,connect,sendto,recvfrom"
# Replies come in as many pieces as the network makes: a kill at the n-th read may never come.
UNCOUNTABLE = {"recvfrom"}

# karvis.cgi in front of the engine: a run for a session named by a file in kill/ ("page-N" for
# a page request, "req-N" for a member's request) goes once under strace with that file's
# arguments, and strace's log goes beside it; such a run has no leak check, which stops the
# threads with the ptrace that strace holds. With "drop-taken-N" there, the host never hears
# that a hand-over of session N was taken.
WRAPPER = """#!/bin/sh
dir=%s
for order in "$dir"/kill/drop-taken-*; do
  [ -f "$order" ] || continue
  number=${order##*-}
  case "$PATH_INFO?$QUERY_STRING" in /req?*flag=taken*":00$number&"*) printf 'Status: 500\\r\\n\\r\\n'; exit 0 ;; esac
done
for order in "$dir"/kill/page-* "$dir"/kill/req-*; do
  [ -f "$order" ] || continue
  name=${order##*/}
  number=${name#*-}
  case $name in
    page-*) case "$PATH_INFO" in /req) continue ;; *[:/]"00$number."*) ;; *) continue ;; esac ;;
    req-*) case "$PATH_INFO$QUERY_STRING" in "/req"*":00$number&"*) ;; *) continue ;; esac ;;
  esac
  mv "$order" "$order.taken" 2>/dev/null || continue
  ASAN_OPTIONS=detect_leaks=0 exec /usr/bin/strace -f -o "$order.trace" $(cat "$order.taken") "$dir/karvis.real"
done
exec "$dir/karvis.real"
"""


class HandOverKillTest(MemberSiteTest):
    wrapper = WRAPPER

    def setUp(self):
        super().setUp()
        install_pages(self.a, self.b)
        install_pages(self.b, self.a)
        for site in self.sites:
            os.makedirs(site.path("cgi-bin", "kill"))

    def order(self, site, kind, number, arguments):
        """The next `kind` run of session `number` on `site` goes under strace; its log's name."""
        name = os.path.join(site.path("cgi-bin", "kill"), "%s-%s" % (kind, number))
        with open(name, "w") as f:
            f.write(arguments)
        return name + ".trace"

    def hand_over(self, kind, arguments, back=False):
        """A new session on a, sent to b by a GOTO, its hand-over run as `arguments` say (b's page
        run, or a's answer to b). With `back`, a never hears that b took the session, which counts
        on on b, and then the hand-back that an old link of a asks for runs so (a's page run, or
        b's answer to a). Answers the session's first page on a, the link that brought it to b (or
        the link of b's last page), and strace's log, once no run of the session is left."""
        started = self.ok(self.a.start_url("count.html"))
        # The page itself when it is not the count page, so that a failure shows what came.
        self.assertIn('id="again"', started.text, started.text[-2000:])
        first = started.page
        number = re.search(r"/00(\d+)\.", first.href("again")).group(1)
        traced = (self.a if kind == "page" else self.b) if back else (self.b if kind == "page" else self.a)
        if back:
            open(os.path.join(self.a.path("cgi-bin", "kill"), "drop-taken-" + number), "w").close()
        else:
            trace = self.order(traced, kind, number, arguments)
        moved = curl(first.href("away"))
        self.assertIn(moved.status, (301, 302, 303), moved)
        arrival = moved.headers["location"]
        try:
            curl(arrival)
        except AssertionError:
            pass  # a killed run may send no answer at all
        if back:
            arrival = self.ok(arrival).page.href("again")
            trace = self.order(traced, kind, number, arguments)
            try:
                curl(first.href("again"))
            except AssertionError:
                pass
        self.wait_for_runs(number)
        self.release_locks(number)
        with open(trace) as f:
            return first, arrival, f.read()

    def release_locks(self, number):
        """What a killed run held, let go as a later run that finds its holder dead does."""
        for folder in (self.a.cache_dir(), self.b.cache_dir("hosta")):
            for held, free in ((".lck", ".opn"), (".d", ".c")):
                stem = os.path.join(folder, number)
                if os.path.exists(stem + held) and not os.path.exists(stem + free):
                    os.rename(stem + held, stem + free)

    def counted(self, response, host, where):
        went_on = response.status == 200 and "count" in response.page.ids
        self.assertTrue(went_on, "%s: the session did not go on on %s: %r" % (where, host, response))
        self.assertEqual(response.page.text("host"), host, where)
        return int(response.page.text("count"))

    def go_on(self, first, arrival, home_first, where, back=False):
        """The visitor's next request after the kill, on a (the first page's link) or on b (the
        link that brought the session there, asked again), then one on the other host."""
        on_a = lambda: self.counted(curl(first.href("again")), "hosta", where)
        on_b = lambda: self.counted(curl(arrival), "hostb", where)
        steps = (on_a, on_b) if home_first else (on_b, on_a)
        count = steps[0]()
        # 11 when the GOTO left; 12 when b had run its page and saved it before the kill (13 and
        # 14 after a hand-back, from b's 13).
        self.assertIn(count, (14, 15) if back else (12, 13), where)
        self.assertEqual(steps[1](), count + 1, where)

    def kill_points(self, kind, back=False):
        """The calls of a traced hand-over from its first touch of the session cache on, as
        (call, its n-th time)."""
        _, _, log = self.hand_over(kind, "-e trace=" + CALLS, back)
        seen, points, started = {}, [], False
        for line in log.splitlines():
            m = re.match(r"\d+ +(\w+)\(", line)
            if not m:
                continue
            call = m.group(1)
            seen[call] = seen.get(call, 0) + 1
            started = started or "/cache/" in line
            if started:
                points.append((call, seen[call]))
        self.assertTrue(points, log)
        return points

    def killed_at_every_call(self, back):
        # A hand-back's answer lost on b's side is what the loss tests make; here a's run dies.
        kinds = ("page",) if back else ("page", "req")
        with ThreadPoolExecutor(len(kinds)) as pool:
            counted = list(pool.map(lambda kind: self.kill_points(kind, back), kinds))
        cases = [(kind, call, n) for kind, points in zip(kinds, counted) for call, n in points]

        def run(index):
            kind, call, n = cases[index]
            runs = ("a's page", "b's answer") if back else ("b's page", "a's answer")
            where = "%s run killed at %s #%d" % (runs[kinds.index(kind)], call, n)
            first, arrival, log = self.hand_over(
                kind, "-e trace=%s -e inject=%s:signal=KILL:when=%d" % (call, call, n), back)
            killed = "killed by SIGKILL" in log
            if call not in UNCOUNTABLE:
                self.assertTrue(killed, "%s: no kill came\n%s" % (where, log[-2000:]))
            # Both orders of going on, taken in turn.
            self.go_on(first, arrival, index % 2 == 0, where, back)

        with ThreadPoolExecutor(4) as pool:
            runs = [pool.submit(run, i) for i in range(len(cases))]
            try:
                for done in runs:
                    done.result()
            finally:
                for later in runs:
                    later.cancel()

    def test_a_hand_over_killed_at_any_call_leaves_the_session_whole_on_one_host(self):
        self.killed_at_every_call(back=False)

    def test_a_hand_back_killed_at_any_call_after_a_lost_taken_keeps_the_visit(self):
        self.killed_at_every_call(back=True)
