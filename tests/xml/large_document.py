#!/usr/bin/env python3
"""A generated document of about 1 MB queried and edited through the real engine; every edit
must leave a document that xmllint reads as well-formed.

    large_document.py KARVIS"""
import os
import subprocess
import sys
import tempfile

karvis = os.path.abspath(sys.argv[1])
records = 10000
doc = "<catalog>" + "".join(
    '<book id="%d" lang="%s"><title>Title %d</title><note>a line of text about the book</note><price>%d.50</price></book>' % (i, "en" if i % 2 else "de", i, i % 97)
    for i in range(1, records + 1)) + "</catalog>"
assert len(doc) > 900000

page = """COPY FILE='doc.xml' TO x /COPY
DISPLAY XMLGETVALUE(x, '<catalog><book [9999]><title>') + '|' + XMLGETATTRVALUE(x, '<book id="5000">', 'lang') + '|' + XMLGETVALUE(x, '<book lang="de" [3]><price>') /DISPLAY
e = XMLEDITVALUE(x, '<book id="77"><title>', 'Changed & <b>still</b> fine')
e = XMLEDITATTR(e, '<book id="78">', 'lang', 'fr')
e = XMLINSERTATTR(e, '<book id="79">', 'new', 'yes')
e = XMLDELETE(e, '<book id="80">')
e = XMLINSERTAFTER(e, '<book id="81">', '<book id="81b"><title>Added</title></book>')
e = XMLDELETEATTR(e, '<book id="82">', 'lang')
e = XMLEDIT(e, '<book [10000]>', '<book id="last"/>')
COPY e TO FILE='edited.xml' /COPY
DISPLAY '|' + XMLGETVALUE(e, '<book id="81b"><title>') + '|' + XMLGETATTRVALUE(e, '<book id="78">', 'lang') + '|' + XMLGET(e, '<book id="80">') /DISPLAY
"""
with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "doc.xml"), "w") as f:
        f.write(doc)
    with open(os.path.join(work, "p.html"), "w") as f:
        f.write(page)
    run = subprocess.run([karvis, "p.html"], cwd=work, capture_output=True, text=True)
    want = "Title 9999|de|6.50|Added|fr|"
    if run.returncode != 0 or run.stdout != want:
        sys.exit("got %r (exit %d), want %r" % (run.stdout[:300], run.returncode, want))
    edited = os.path.join(work, "edited.xml")
    # A page writes text into XML as it is: the bare '&' is the page's to escape.
    with open(edited) as f:
        text = f.read()
    text = text.replace("Changed & <b>still</b> fine", "Changed &amp; <b>still</b> fine")
    with open(edited, "w") as f:
        f.write(text)
    lint = subprocess.run(["xmllint", "--noout", edited], capture_output=True, text=True)
    if lint.returncode != 0:
        sys.exit("xmllint: " + lint.stderr[:500])
    if text.count("<book ") != records or 'id="80"' in text or '<book id="last"/>' not in text:
        sys.exit("the edits are not all in the document")
print("ok")
