"""Database built-ins on a database of another member host (hostb:shop) answer as the same calls
made on that host itself: every request type travels, and the searches bring their DBRESULTS
and their records back."""

from karvis_site import curl
from member_sites import MemberSiteTest

SCHEMA = "WHO,STR,Y,10\nAGE,INT,Y,3\nNOTE,STR,N,20\n"
# Every database request once, each answer shown; D names the database.
PAGE = r"""<< D = '%s' F = '%s'
FUNCTION st(r) DO RETURN r[1,1] + ',' + r[2,1] + ',' + r[1,2] + ';' /RETURN /FUNCTION
out = st(DBCREATE(D))
who = 'Smith' age = 30 note = 'red car' out = out + st(DBADD(D, 'who,age,note'))
who = 'Jones' age = 35 note = 'blue van' out = out + st(DBADD(D, 'who,age,note'))
who = 'Brown' age = 41 note = '' out = out + st(DBADD(D, 'who,age,note'))
out = out + st(DBINDEX(D, 10))
age = 36 out = out + st(DBEDIT(D, 2, 'age'))
found = DBSEARCH(D, 'age > 31', 1, 10)
out = out + ROWS(found) + ',' + found[1,1] + ',' + found[2,2] + ',' + st(DBRESULTS)
who = '' age = '' out = out + st(DBGETREC(D, 2, 'CURR')) + who + ',' + age + ';'
x = DBINDEX(D, 10) who = '' out = out + st(DBGETSORT(D, '', 1, 'age', 'Y')) + who + ';'
u = DBUNIQUE(D, '', 'who') out = out + ROWS(u) + ',' + u[1,1] + ',' + st(DBRESULTS)
out = out + st(DBPOKE(D, 1, 'note', 'green'))
out = out + st(DBFILL(D, 'who = jones', 'note', 'grey'))
found = DBSEARCH(D, 'age > 0', 1, 10) out = out + found[1,1] + ',' + found[2,1] + ',' + found[2,2] + ';'
out = out + st(DBDELETE(D, 3)) + st(DBREMOVE(D, 'who = jones'))
s = DBSTATUS(D) out = out + s[1,1] + ';'
out = out + st(DBEXPORT(D, F)) + st(DBIMPORT(D, F, ',"^', ',who,age,note', 'N'))
found = DBSEARCH(D, 'who = smith', 1, 10) out = out + ROWS(found) + ';'
out = out + st(DBPURGE(D)) + st(DBKILL(D))
who = 'x' out = out + st(DBADD(D, 'who'))
>><html><body><p id="out"><< out >></p></body></html>
"""


# Each of the page's some 25 calls is a whole run of the engine on the other host, about half a
# second of processor time each in the sanitizer build (most of it the start): on a machine busy
# with a whole test run that is minutes, not the minute a page and curl are given by default.
PAGE_SECONDS = 600


class MemberDatabaseTest(MemberSiteTest):
    def setUp(self):
        super().setUp()
        for site in self.sites:
            site.set_conf("RunLimit", str(PAGE_SECONDS))
        self.a.put_page("remote.html", PAGE % ("hostb:shop", "hostb:/dump.csv"))
        self.b.put_page("local.html", PAGE % ("/shop", "/dump.csv"))

    def schema(self):
        """The schema on b; DBKILL removes it with the database."""
        with open(self.b.private("shop.conf"), "w") as f:
            f.write(SCHEMA)

    def run_page(self, site, page):
        response = curl(site.start_url(page), timeout=PAGE_SECONDS)
        self.assertEqual(response.status, 200, response)
        self.assertNotIn("Karvis Error", response.text)
        return response.page.text("out")

    def test_every_request_type_answers_as_the_call_on_that_host(self):
        self.schema()
        remote = self.run_page(self.a, "remote.html")
        self.schema()
        local = self.run_page(self.b, "local.html")
        self.assertEqual(remote, local)
        self.assertIn("Smith", remote)
        self.assertIn("TRUE,1,OK;TRUE,1,", remote)  # one record exported, one imported back

    def test_database_rows_grant_what_the_write_permission_does_not(self):
        cases = [
            # write permission, database fallback, further rows: what a read and a write answer
            ("N", "r", [], "TRUE", "FALSE"),
            ("N", "-", [], "FALSE", "FALSE"),
            ("N", "-", [["DB", "/shop", "w"]], "TRUE", "TRUE"),
            ("N", "-", [["DB", "/shop", "r"]], "TRUE", "FALSE"),
            # "d" takes back what the rows grant
            ("N", "d", [["DB", "/shop", "w"]], "FALSE", "FALSE"),
            ("Y", "-", [], "TRUE", "TRUE"),
        ]
        self.schema()
        self.b.put_page("make.html", "<< x = DBCREATE('shop') >><html><body><p id=out>made</p></body></html>")
        self.a.put_page("rw.html", "<< r = DBSTATUS('hostb:shop') w = DBPURGE('hostb:shop') >>"
                                   "<html><body><p id=out><< r[1,1] >>,<< w[1,1] >>,<< w[1,2] >></p></body></html>")
        self.run_page(self.b, "make.html")
        for write, db, rows, read_answer, write_answer in cases:
            with self.subTest(write=write, db=db, rows=rows):
                self.b.write_mbr(self.a, write=write, db=db, rows=rows)
                got = self.run_page(self.a, "rw.html").split(",")
                self.assertEqual((got[0], got[1]), (read_answer, write_answer), got)
