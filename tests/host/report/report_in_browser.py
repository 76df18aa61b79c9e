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

Usage: report_in_browser.py TARVOS [--browser chromium] [--shots FOLDER]

--shots keeps the screenshots at 1200 and 400 pixels and the printed pages
as PNG files in FOLDER.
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
WHOLE_WORD = 24  # host/report/html_text.h: longest_whole_word
MEASURE = """<script>
const clipped = [...document.querySelectorAll("td, th")].filter(c => c.scrollWidth > c.clientWidth)
  .map(c => c.textContent.slice(0, 40));
// A word whose characters lie on more than one line, among the words no longer than a line.
const broken = [];
for (const block of document.querySelectorAll("h1, h2, p, dt, dd, th, td, figcaption, .range, .count")) {
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  const nodes = [];
  let text = "";
  for (let n = walker.nextNode(); n; n = walker.nextNode()) { nodes.push([n, text.length]); text += n.data; }
  const at = offset => {
    let i = nodes.length - 1;
    while (i > 0 && nodes[i][1] > offset) --i;
    return [nodes[i][0], offset - nodes[i][1]];
  };
  for (const word of text.matchAll(/\\S+/g)) {
    if ([...word[0]].length > %d) continue;
    const range = document.createRange();
    const [first, from] = at(word.index);
    const [last, to] = at(word.index + word[0].length - 1);
    range.setStart(first, from);
    range.setEnd(last, to + 1);
    const lines = new Set([...range.getClientRects()].filter(r => r.width > 0).map(r => Math.round(r.bottom)));
    if (lines.size > 1) broken.push(word[0]);
  }
}
const size = e => parseFloat(getComputedStyle(e).fontSize);
const chart = [...document.querySelectorAll("#deduction-spread figcaption, #deduction-spread .range, " +
                                            "#deduction-spread .count")];
const counts = [...document.querySelectorAll("#deduction-spread .count")];
parent.postMessage(JSON.stringify({scrollWidth: document.documentElement.scrollWidth, innerWidth: innerWidth,
                                   clipped: clipped, broken: broken, body: size(document.body),
                                   chartSmallest: Math.min(...chart.map(size)),
                                   counts: counts.map(c => c.textContent),
                                   countsOutside: counts.filter(c => c.getBoundingClientRect().right > innerWidth)
                                     .length}), "*");
</script>""" % WHOLE_WORD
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
    check(all(people_amount(cells[3]) is not None and people_amount(cells[4]) is not None for cells in rows[1:]),
          "every total to the cent in groups of three: %s" % [cells[3:] for cells in rows[1:]])
    shown = {cells[0]: (int(cells[2]), people_amount(cells[3]) or 0.0) for cells in rows[1:]}
    roles = {cells[0]: cells[1] for cells in rows[1:]}
    check(rows[0][1:] == ["concept sets", "deductions", "total", "total of '2023-02'"] and
          roles.get("KVIV") == "VIVIENDA capital" and roles.get("IVIV") == "VIVIENDA interest" and
          roles.get("SVIV") == "VIVIENDA additional charge" and roles.get("<i>") == "in no concept set",
          "each concept with its concept set and role: %s %s" % (rows[0], roles))
    with sqlite3.connect(db) as connection:
        sums = connection.execute("SELECT coalesce(CPTO, ''), count(*), sum(VALOR) FROM TAB_N "
                                  "WHERE CPR_ID = '2023-03' AND TNM_ID = 'M' GROUP BY 1").fetchall()
        all_rows, all_total = connection.execute("SELECT count(*), sum(VALOR) FROM TAB_N "
                                                 "WHERE CPR_ID = '2023-03' AND TNM_ID = 'M'").fetchone()
    check(len(shown) == len(sums) + 1, "one line per concept and one for all: %s" % sorted(shown))
    with sqlite3.connect(db) as connection:
        before = dict(connection.execute("SELECT coalesce(CPTO, ''), sum(VALOR) FROM TAB_N "
                                         "WHERE CPR_ID = '2023-02' AND TNM_ID = 'M' GROUP BY 1").fetchall())
    previous = {cells[0]: people_amount(cells[4]) for cells in rows[1:]}
    check(abs(previous.get("KVIV", 0) - before["KVIV"]) < 0.006 and previous.get("<i>") == 0.0,
          "the previous period's totals beside: %s against %s" % (previous, before))
    for code, count, total in sums + [("all concepts", all_rows, all_total)]:
        got = shown.get(code)
        check(got is not None and got[0] == count and abs(got[1] - total) < 0.006,
              "concept %r: the page shows %s, TAB_N holds %d rows summing to %.6f" % (code, got, count, total))


def check_layout(browser, profile, folder, page_path, loans, shots=None):
    """At each width: no sideways scrolling, no table cell that clips its text, no word broken, the chart's
    labels at the body's size and its counts printed; with `shots`, a screenshot of the page at each width."""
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
        if shots:
            chromium(browser, profile, "--screenshot=" + os.path.join(shots, "screen-%d.png" % width),
                     "--window-size=%d,3000" % width, "--hide-scrollbars", "file://" + page_path)
        check(measured["innerWidth"] == width, "the window is %d pixels wide: %s" % (width, measured))
        check(measured["scrollWidth"] <= measured["innerWidth"],
              "no sideways scrolling at %d pixels: %s" % (width, measured))
        check(not measured["clipped"], "no cell clips its text at %d pixels: %s" % (width, measured["clipped"]))
        check(not measured["broken"], "no word breaks across lines at %d pixels: %s" % (width, measured["broken"]))
        check(measured["chartSmallest"] >= measured["body"],
              "the chart's labels at %d pixels are %spx, the body's text %spx" %
              (width, measured["chartSmallest"], measured["body"]))
        check(len(measured["counts"]) > 1 and all(re.fullmatch(r"\d+ loans?", c) for c in measured["counts"]) and
              sum(int(c.split()[0]) for c in measured["counts"]) == loans,
              "each bar's count printed at %d pixels, %d loans in all: %s" % (width, loans, measured["counts"]))
        check(measured["countsOutside"] == 0, "every count inside the window at %d pixels" % width)


def check_print(browser, profile, folder, page_path, shots=None):
    """The page printed to PDF: the title and "N of M" on every page, the runs' header row on every page with
    runs, and no run's row cut across two pages."""
    if shutil.which("pdftotext") is None:
        sys.exit("no pdftotext to read the printed page with (scripts/install-deps.sh installs poppler-utils)")
    pdf = os.path.join(folder, "printed.pdf")
    chromium(browser, profile, "--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + page_path)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=60).stdout
    count = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    check(count >= 2 and re.search(r"^Page size:\s+59[45](\.\d+)? x 84[12]", info, re.M) is not None,
          "the page prints on more than one A4 portrait page: %s" % info)
    page_of = {}
    for number in range(1, count + 1):
        text = subprocess.run(["pdftotext", "-f", str(number), "-l", str(number), pdf, "-"], capture_output=True,
                              text=True, timeout=60).stdout
        check("Loan deductions of period '2023-03', payroll type 'M'" in text,
              "the title on printed page %d: %s" % (number, text[:200]))
        check("%d of %d" % (number, count) in text, "\"%d of %d\" on printed page %d" % (number, count, number))
        runs_here = re.findall(r"officer\d\d", text)
        check(not runs_here or "run at" in text, "the runs' header row on printed page %d" % number)
        for word in runs_here + re.findall(r"KF\d\d", text):
            page_of.setdefault(word, set()).add(number)
    for n in range(10):
        pages = page_of.get("officer%02d" % n, set()) | page_of.get("KF%02d" % n, set())
        check(len(pages) == 1, "the row of run %d on one printed page: %s" % (n, sorted(pages)))
    if shots:
        subprocess.run(["pdftoppm", "-r", "60", "-png", pdf, os.path.join(shots, "printed")], check=True, timeout=120)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tarvos")
    parser.add_argument("--browser", default="chromium")
    parser.add_argument("--shots")
    options = parser.parse_args()
    binary = os.path.abspath(options.tarvos)
    browser = shutil.which(options.browser)
    if browser is None:
        sys.exit("no %s to render the page in (scripts/install-deps.sh installs it)" % options.browser)

    if options.shots:
        options.shots = os.path.abspath(options.shots)
        os.makedirs(options.shots, exist_ok=True)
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
        loans = sqlite3.connect(db).execute("SELECT count(*) FROM (SELECT DISTINCT EMPLEADO, N_PRESTAMO FROM TAB_N "
                                            "WHERE CPR_ID = '2023-03' AND TNM_ID = 'M')").fetchone()[0]
        check_layout(browser, profile, folder, os.path.join(folder, "first.html"), loans)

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
        check_layout(browser, profile, folder, os.path.join(folder, "second.html"), loans, options.shots)

        # Ten runs more, each row several lines high, so that the runs run over more than one printed page.
        with sqlite3.connect(db) as connection:
            connection.executemany(
                "INSERT INTO TARVOS_RUNS VALUES (?, ?, '2023-03', 'M', NULL, NULL, 279, 265, 538, 4, ?, '1.0')",
                [("2023-04-02T10:%02d:00Z" % n, "officer%02d" % n,
                  json.dumps({"K%s%02d" % (letter, n): 1000 * n for letter in "ABCDEF"})) for n in range(10)])
        # Concepts added before the runs move their rows down the printed pages, across a page's end.
        for added in range(4):
            if added:
                with sqlite3.connect(db) as connection:
                    connection.executemany("INSERT INTO TAB_N VALUES ('2023-03', 'M', 'E0001', ?, 1, ?, 1)",
                                           [("X%d%02d" % (added, n),) * 2 for n in range(9)])
            check_print(browser, profile, folder, report(binary, folder, db, "printed-%d.html" % added),
                        options.shots if added == 0 else None)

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
