#!/usr/bin/env python3
"""The page of `tarvos report` as a browser shows it, in headless Chromium.

On the demo payroll, liquidated for February and March, with a TAB_N row
whose codes are markup:

- the totals the page shows are SUM(VALOR) of TAB_N, concept by concept and
  all together;
- the markup codes show as text, and the page holds no script element, and
  its policy forbids scripts and every outside source;
- without a run record table the page says that no run was recorded, and
  with one it lists the period's runs only;
- the screenshot's chart is drawn (its bars' colour covers part of it);
- at 1200 and at 400 pixels wide the page needs no sideways scrolling and no
  table cell clips its text, a long code and a large amount among them;
- amounts are to the cent in groups of three, and the page names no table
  or column of the database;
- the page's size does not grow with the payroll's.

Usage: report_in_browser.py TARVOS [--browser chromium]
"""

import argparse
import html.parser
import json
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zlib

BAR_COLOUR = (0x2F, 0x6D, 0xB5)
HOSTILE_EMPLOYEE = '<script>alert("x")</script>'
HOSTILE_LOAN = "'&\"<b>"
HOSTILE_CONCEPT = "<i>"
LONG_EMPLOYEE = "E" * 78
LONG_LOAN = "P" * 40
DATABASE_NAMES = ("TAB_N", "MSP", "CPTO", "EMPLEADO", "N_PRESTAMO", "VALOR")
# Put at the end of a copy of the page whose policy was taken out: sends
# what the layout measures to the page that holds it in a frame of the width
# tested (a headless window is never narrower than 500 pixels).
MEASURE = """<script>
const clipped = [...document.querySelectorAll("td, th")].filter(c => c.scrollWidth > c.clientWidth)
  .map(c => c.textContent.slice(0, 40));
parent.postMessage(JSON.stringify({scrollWidth: document.documentElement.scrollWidth, innerWidth: innerWidth,
                                   clipped: clipped}), "*");
</script>"""
FRAME = """<!DOCTYPE html><html><body style="margin:0">
<iframe src="measured.html" style="border:0;width:%dpx;height:900px"></iframe>
<script>
addEventListener("message", event => {
  const out = document.createElement("pre");
  out.id = "measured";
  out.textContent = event.data;
  document.body.appendChild(out);
});
</script></body></html>"""

RUNS_TABLE = """CREATE TABLE TARVOS_RUNS (
  RUN_AT TEXT, OS_USER TEXT, CPR_ID TEXT, TNM_ID TEXT, EMPLEADO TEXT, SHARD TEXT, LOANS INTEGER,
  LOANS_WITH_ROWS INTEGER, ROWS_WRITTEN INTEGER, THREADS INTEGER, TOTALS TEXT, VERSION TEXT)"""

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


class Page(html.parser.HTMLParser):
    """The elements, texts and tables (by id) of a dumped DOM."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.metas = []
        self.texts = []
        self.tables = {}
        self._table = None
        self._cell = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        attrs = dict(attrs)
        if tag == "meta":
            self.metas.append(attrs)
        elif tag == "table":
            self._table = self.tables.setdefault(attrs.get("id", ""), [])
        elif tag == "tr" and self._table is not None:
            self._table.append([])
        elif tag in ("td", "th") and self._table is not None:
            self._cell = []

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self._table[-1].append("".join(self._cell))
            self._cell = None
        elif tag == "table":
            self._table = None

    def handle_data(self, data):
        self.texts.append(data)
        if self._cell is not None:
            self._cell.append(data)

    def text(self):
        return "".join(self.texts)


def chromium(browser, profile, *args):
    command = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    done = subprocess.run(command + list(args), capture_output=True, text=True, timeout=180)
    if done.returncode != 0:
        sys.exit("chromium failed: " + done.stderr[-2000:])
    return done.stdout


def png_pixels(path):
    """Width, height and the rows of RGB(A) bytes of an 8-bit PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "an unexpected PNG format"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    step = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(step, stride):
                line[i] = (line[i] + line[i - step]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - step] if i >= step else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - step] if i >= step else 0
                b = previous[i]
                c = previous[i - step] if i >= step else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        previous = line
    return width, height, step, rows


def bar_pixels(path):
    _, _, step, rows = png_pixels(path)
    count = 0
    for line in rows:
        for i in range(0, len(line), step):
            if all(abs(line[i + k] - BAR_COLOUR[k]) <= 8 for k in range(3)):
                count += 1
    return count


def tarvos(binary, *args, cwd):
    done = subprocess.run([binary] + list(args), capture_output=True, text=True, cwd=cwd, timeout=300)
    if done.returncode != 0:
        sys.exit("tarvos %s failed: %s" % (" ".join(args), done.stderr))


def report(binary, folder, db, name, period="2023-03"):
    path = os.path.join(folder, name)
    tarvos(binary, "report", db, "--period", period, "--payroll-type", "M", "-o", path, cwd=folder)
    return path


def people_amount(text):
    """An amount as the page shows it, 1,234,567.89, or None."""
    if not re.fullmatch(r"-?\d{1,3}(,\d{3})*\.\d\d", text):
        return None
    return float(text.replace(",", ""))


def check_totals(page, db):
    rows = page.tables.get("concept-totals", [])
    check(len(rows) > 2, "the page has a table of totals per concept")
    check(all(people_amount(cells[2]) is not None for cells in rows[1:]),
          "every total to the cent in groups of three: %s" % [cells[2] for cells in rows[1:]])
    shown = {cells[0]: (int(cells[1]), people_amount(cells[2]) or 0.0) for cells in rows[1:]}
    with sqlite3.connect(db) as connection:
        sums = connection.execute("SELECT coalesce(CPTO, ''), count(*), sum(VALOR) FROM TAB_N "
                                  "WHERE CPR_ID = '2023-03' AND TNM_ID = 'M' GROUP BY 1").fetchall()
        all_rows, all_total = connection.execute("SELECT count(*), sum(VALOR) FROM TAB_N "
                                                 "WHERE CPR_ID = '2023-03' AND TNM_ID = 'M'").fetchone()
    check(len(shown) == len(sums) + 1, "one line per concept and one for all: %s" % sorted(shown))
    for code, count, total in sums + [("all concepts", all_rows, all_total)]:
        got = shown.get(code)
        check(got is not None and got[0] == count and abs(got[1] - total) < 0.006,
              "concept %r: the page shows %s, TAB_N holds %d rows summing to %.6f" % (code, got, count, total))


def check_layout(browser, profile, folder, page_path):
    """At each width: no sideways scrolling, no table cell that clips its text."""
    text = open(page_path, encoding="utf-8").read()
    text = re.sub(r'<meta http-equiv="Content-Security-Policy"[^>]*>', "", text)
    measured_path = os.path.join(folder, "measured.html")
    with open(measured_path, "w", encoding="utf-8") as out:
        out.write(text.replace("</body>", MEASURE + "</body>"))
    frame_path = os.path.join(folder, "frame.html")
    for width in (1200, 400):
        with open(frame_path, "w", encoding="utf-8") as out:
            out.write(FRAME % width)
        dom = chromium(browser, profile, "--dump-dom", "--window-size=1300,1000", "--virtual-time-budget=5000",
                       "file://" + frame_path)
        found = re.search(r'<pre id="measured">(.*?)</pre>', dom, re.S)
        check(found is not None, "the layout was measured at %d pixels" % width)
        if found is None:
            continue
        measured = json.loads(html.unescape(found.group(1)))
        check(measured["innerWidth"] == width, "the window is %d pixels wide: %s" % (width, measured))
        check(measured["scrollWidth"] <= measured["innerWidth"],
              "no sideways scrolling at %d pixels: %s" % (width, measured))
        check(not measured["clipped"], "no cell clips its text at %d pixels: %s" % (width, measured["clipped"]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tarvos")
    parser.add_argument("--browser", default="chromium")
    options = parser.parse_args()
    binary = os.path.abspath(options.tarvos)
    browser = shutil.which(options.browser)
    if browser is None:
        sys.exit("no %s to render the page in (scripts/install-deps.sh installs it)" % options.browser)

    folder = tempfile.mkdtemp(prefix="tarvos-report-")
    try:
        profile = os.path.join(folder, "profile")
        db = os.path.join(folder, "payroll.db")
        tarvos(binary, "init", "--demo", db, cwd=folder)
        for period in ("2023-02", "2023-03"):
            tarvos(binary, "liquidate", db, "--period", period, "--payroll-type", "M", "--trace", "trace.txt",
                   cwd=folder)
        with sqlite3.connect(db) as connection:
            # The liquidations recorded themselves; the page is looked at first without any record.
            connection.execute("DROP TABLE TARVOS_RUNS")
            connection.execute("INSERT INTO TAB_N VALUES ('2023-03', 'M', ?, ?, 1, ?, 9876543.21)",
                               (HOSTILE_EMPLOYEE, HOSTILE_LOAN, HOSTILE_CONCEPT))
            connection.execute("INSERT INTO TAB_N VALUES ('2023-03', 'M', ?, ?, 1, 'KVIV', 123456789012.34)",
                               (LONG_EMPLOYEE, LONG_LOAN))

        # No run record table yet.
        page = Page(chromium(browser, profile, "--dump-dom", "file://" + report(binary, folder, db, "first.html")))
        check("No run was recorded" in page.text(), "without TARVOS_RUNS the page says no run was recorded")
        check_totals(page, db)
        check("script" not in page.tags, "no script element in the page: %s" % sorted(set(page.tags)))
        check("i" not in page.tags and "b" not in page.tags, "a code's markup makes no element")
        changes = page.tables.get("largest-changes", [])
        check(len(changes) >= 3 and changes[1][1:3] == [LONG_EMPLOYEE, LONG_LOAN] and
              changes[1][5] == "123,456,789,012.34",
              "the long codes and the large amount whole in the largest change: %s" % changes[1:2])
        check(len(changes) >= 3 and changes[2][1:4] == [HOSTILE_EMPLOYEE, HOSTILE_LOAN, HOSTILE_CONCEPT] and
              changes[2][5] == "9,876,543.21",
              "the markup codes show as text in the next change: %s" % changes[2:3])
        check(len(changes) == 21, "twenty largest changes and the header: %d rows" % len(changes))
        policies = [m.get("content", "") for m in page.metas if m.get("http-equiv", "").lower() ==
                    "content-security-policy"]
        check(len(policies) == 1 and "default-src 'none'" in policies[0] and "script-src" not in policies[0],
              "the policy forbids every outside source and every script: %s" % policies)

        for name in DATABASE_NAMES:
            check(name not in page.text(), "the page names no table or column of the database: %s" % name)
        check_layout(browser, profile, folder, os.path.join(folder, "first.html"))

        # The chart is drawn: its bars' colour covers part of the screenshot.
        shot = os.path.join(folder, "page.png")
        chromium(browser, profile, "--screenshot=" + shot, "--window-size=1000,1400",
                 "file://" + os.path.join(folder, "first.html"))
        drawn = bar_pixels(shot)
        check(drawn > 2000, "the chart's bars cover %d pixels of the screenshot" % drawn)

        # With a run record table: the period's runs, escaped.
        with sqlite3.connect(db) as connection:
            connection.execute(RUNS_TABLE)
            connection.executemany(
                "INSERT INTO TARVOS_RUNS VALUES (?, ?, ?, 'M', NULL, NULL, 279, 265, 538, 4, ?, '1.0')",
                [("2023-04-01T10:00:00Z", "<img src=x>", "2023-03", '{"KVIV": 42818600, "IVIV": 35817418}'),
                 ("2023-03-01T10:00:00Z", "someone", "2023-02", "{}")])
        page = Page(chromium(browser, profile, "--dump-dom", "file://" + report(binary, folder, db, "second.html")))
        runs = page.tables.get("latest-runs", [])
        check(len(runs) == 2 and runs[1][1] == "<img src=x>" and "KVIV 42,818,600.00" in runs[1][7],
              "the one run of the period, its user as text: %s" % runs)
        check("img" not in page.tags, "a user name's markup makes no element")
        check_layout(browser, profile, folder, os.path.join(folder, "second.html"))

        # The page's size is the same whatever the payroll's.
        sizes = []
        for loans in (2000, 20000):
            big = os.path.join(folder, "synthetic-%d.db" % loans)
            tarvos(binary, "init", "--synthetic", str(loans), big, cwd=folder)
            for period in ("2023-02", "2023-03"):
                tarvos(binary, "liquidate", big, "--period", period, "--payroll-type", "M", "--trace",
                       "synthetic-trace.txt", cwd=folder)
            sizes.append(os.path.getsize(report(binary, folder, big, "synthetic-%d.html" % loans)))
        check(sizes[1] < 64 * 1024 and sizes[1] < 1.2 * sizes[0],
              "ten times the loans, about the same page: %s bytes" % sizes)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    if failures:
        sys.exit("%d checks failed" % len(failures))
    print("the report's page renders as it should")


if __name__ == "__main__":
    main()
