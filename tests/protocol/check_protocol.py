#!/usr/bin/env python3
"""Checks the protocol's files of a report folder from outside the program.

  check_protocol.py figures <report folder>
      Works the figures of every test out again from the record files with Python's csv and
      statistics modules and compares them with the rows of Сводка.csv.

  check_protocol.py norms <report folder>
      Places every test among the lab's subjects again from Сводка.csv and Испытуемые.csv alone
      (each person's first clean test before it, the subject left out, narrowed by sex and age
      band while 30 persons remain, none below 20; R's type 7 percentiles; the mid-rank) and
      compares the group, its n, every figure's n, percentiles and rank with the section of each
      protocol page, and the norm table with Нормы.csv, field by field.

  check_protocol.py print <report folder>
      Prints the newest protocol of each kind and the index to PDF with Debian's chromium,
      headless, and checks with poppler's pdfinfo and pdftotext: one A4 page, the subject, the
      hits totals, the balance line (worked out here with an exact binomial test), and where the
      lab's norms place the test, its group and ranks; the index links every protocol file, and
      Нормы.html prints on A4 with every group of Нормы.csv. Exits with 77 (skipped) when chromium or poppler is missing.
"""

import csv
import datetime
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import urllib.parse

KINDS = ["Круговая", "Линейная", "Вспышка"]
ACCURATE = 16.7


def number(text):
    return float(text.replace(",", "."))


def read_csv(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.DictReader(f, delimiter=";"))


def check_figures(folder):
    summary = read_csv(os.path.join(folder, "Сводка.csv"))
    if not summary:
        sys.exit("Сводка.csv holds no test")
    presses = {}
    for kind in KINDS:
        path = os.path.join(folder, kind + ".csv")
        if os.path.exists(path):
            for r in read_csv(path):
                presses.setdefault((kind, r["Испытуемый"], r["Дата и время"]), []).append(r)
    failures = 0
    for row in summary:
        key = (row["Испытание"], row["Испытуемый"], row["Дата и время"])
        rows = [r for r in presses.get(key, []) if r["Итог"] != "не учтено"]
        for hand in ("левая", "правая"):
            mine = [r for r in rows if r["Рука"] == hand]
            e = [number(r["Отклонение, мс"]) for r in mine if r["Отклонение, мс"]]
            want = {"Ответов": len(mine)}
            if key[0] == "Вспышка":
                rt = [x for x in e if 100 <= x < 500]
                want["Упреждений"] = sum(x < 100 for x in e)
                want["Пропусков"] = sum(x >= 500 for x in e)
                if rt:
                    want["Время реакции, мс"] = statistics.mean(rt)
                    want["Медиана времени реакции, мс"] = statistics.median(rt)
                if len(rt) > 1:
                    want["Стандартное отклонение времени реакции, мс"] = statistics.stdev(rt)
            else:
                want["Точных"] = sum(abs(x) <= ACCURATE for x in e)
                want["Опережений"] = sum(x < -ACCURATE for x in e)
                want["Запаздываний"] = sum(x > ACCURATE for x in e)
                if e:
                    want["Постоянная ошибка, мс"] = statistics.mean(e)
                    want["Абсолютная ошибка, мс"] = statistics.mean(abs(x) for x in e)
                    want["Размах, мс"] = max(e) - min(e)
                    want["Сумма опережений, мс"] = sum(x for x in e if x < -ACCURATE)
                if len(e) > 1:
                    want["Переменная ошибка, мс"] = statistics.stdev(e)
            for column, value in want.items():
                got = row[f"{column}, {hand}"]
                ok = (got == str(value)) if isinstance(value, int) else \
                    (got != "" and abs(number(got) - value) <= 0.05 + 1e-9)
                if not ok:
                    failures += 1
                    print(f"{key} {hand}: {column} is {got!r}, worked out {value!r}")
    print(f"check_protocol: {len(summary)} summary rows against the record files, "
          f"{failures} differences")
    return 1 if failures else 0


# The lab's norms, worked out again as the README describes them.
CLEAN = "в порядке"
MIN_PERSONS, NARROW_PERSONS = 20, 30
PERCENTILES = (0.05, 0.25, 0.5, 0.75, 0.95)
BANDS = ("до 18 лет", "18-29 лет", "30-44 лет", "45-59 лет", "60 лет и старше")
# (name in Нормы.csv, name on the page, summary column, the column it is a per cent of, decimals)
FIGURES = {
    "moving": [("Попаданий", "Попаданий", "Попаданий", None, 0),
               ("Точных, %", "Точных, %", "Точных", "Ответов", 1),
               ("Постоянная ошибка, мс", "Постоянная", "Постоянная ошибка, мс", None, 1),
               ("Абсолютная ошибка, мс", "Абсолютная", "Абсолютная ошибка, мс", None, 1),
               ("Переменная ошибка, мс", "Переменная", "Переменная ошибка, мс", None, 1)],
    "flash": [("Попаданий", "Попаданий", "Попаданий", None, 0),
              ("Время реакции, мс", "Время реакции", "Время реакции, мс", None, 1),
              ("Ст. откл. времени реакции, мс", "Ст. откл.",
               "Стандартное отклонение времени реакции, мс", None, 1),
              ("Упреждений", "Упреждений", "Упреждений", None, 0),
              ("Пропусков", "Пропусков", "Пропусков", None, 0)],
}
HANDS = ("левая", "правая")


def figures_of(kind):
    return FIGURES["flash" if kind == "Вспышка" else "moving"]


def decimal(x, places):
    text = f"{x:.{places}f}".replace(".", ",")
    return text[1:] if text.startswith("-") and not re.search(r"[1-9]", text) else text


def parse_date(text):
    m = re.fullmatch(r"(\d{1,2})\.(\d{1,2})\.(\d{4})", text)
    if not m:
        return None
    day, month, year = int(m.group(1)), int(m.group(2)), int(m.group(3))
    try:
        datetime.date(year, month, day)
    except ValueError:
        return None
    return year, month, day


def age_on(birth, day):
    if birth is None or day is None:
        return -1
    year, month, mday = birth
    leap = day[0] % 4 == 0 and (day[0] % 100 != 0 or day[0] % 400 == 0)
    if (month, mday) == (2, 29) and not leap:
        month, mday = 3, 1
    age = day[0] - year - (0 if (day[1], day[2]) >= (month, mday) else 1)
    return age if age >= 0 else -1


def band_of(age):
    if age < 0:
        return -1
    return 0 if age < 18 else 1 if age < 30 else 2 if age < 45 else 3 if age < 60 else 4


def read_subjects(folder):
    """Испытуемые.csv by column name, as the program reads it: {name: (sex, birth)}."""
    path = os.path.join(folder, "Испытуемые.csv")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    if not rows or "Испытуемый" not in rows[0]:
        return {}
    at = {name: rows[0].index(name) for name in ("Испытуемый", "Дата рождения", "Пол")
          if name in rows[0]}
    subjects = {}
    for row in rows[1:]:
        def field(name):
            i = at.get(name)
            return row[i] if i is not None and i < len(row) else ""
        name = field("Испытуемый")
        if not name or name in subjects:
            continue
        sex = {"м": "м", "М": "м", "ж": "ж", "Ж": "ж"}.get(field("Пол"))
        subjects[name] = (sex, parse_date(field("Дата рождения")))
    return subjects


def quantile7(x, p):
    # R's own steps: index from 1, lo its floor, (1 - h) x[lo] + h x[lo + 1] where they differ.
    index = 1 + (len(x) - 1) * p
    lo = math.floor(index)
    h = index - lo
    q = x[lo - 1]
    if h > 0 and lo < len(x) and x[lo] != q:
        q = (1 - h) * q + h * x[lo]
    return q


def mid_rank(x, value):
    below, equal = sum(v < value for v in x), sum(v == value for v in x)
    return ((2 * below + equal) * 100 * 2 + 2 * len(x)) // (4 * len(x))


def group_text(sex, band):
    if sex is None:
        return "все испытуемые"
    return ("мужчины" if sex == "м" else "женщины") + ("" if band < 0 else " " + BANDS[band])


class Test:
    def __init__(self, row, subjects):
        self.row = row
        self.kind = row["Испытание"]
        self.subject = row["Испытуемый"]
        when = row["Дата и время"]
        self.day = parse_date(when[:10])
        interruptions = row.get("Прерываний", "")
        interrupted = interruptions != "" and \
            (not re.fullmatch(r"-?\d+", interruptions) or int(interruptions) > 0)
        self.clean = row["Хронометраж"] == CLEAN and not interrupted
        sex, birth = subjects.get(self.subject, (None, None))
        self.sex, self.band = sex, band_of(age_on(birth, self.day))
        self.values = {}
        for name, _, column, whole, _ in figures_of(self.kind):
            for hand in HANDS:
                text = row[f"{column}, {hand}"]
                if whole:
                    total = row[f"{whole}, {hand}"]
                    value = 100.0 * int(text) / int(total) if text and total and int(total) > 0 \
                        else None
                else:
                    value = number(text) if text else None
                self.values[(name, hand)] = value

    def groups(self):
        """The groups this person stands in as a reference."""
        if self.sex is None or self.band < 0:
            return [(None, -1)]
        return [(None, -1), (self.sex, -1), (self.sex, self.band)]


def place(test, reference):
    """The page's group, n and figures of `test` among the Test objects of `reference`."""
    others = [t for t in reference if t.subject != test.subject]

    def members(sex, band):
        return [t for t in others if (sex, band) in t.groups()]
    chosen = (None, -1)
    if test.sex is not None and test.band >= 0:
        if len(members(test.sex, test.band)) >= NARROW_PERSONS:
            chosen = (test.sex, test.band)
        elif len(members(test.sex, -1)) >= NARROW_PERSONS:
            chosen = (test.sex, -1)
    group = members(*chosen)
    return chosen, group


def norm(group, key):
    values = sorted(t.values[key] for t in group if t.values[key] is not None)
    return values, [quantile7(values, p) for p in PERCENTILES] if len(values) >= MIN_PERSONS \
        else None


def page_section(html):
    start = html.find("<h2>Место среди испытуемых лаборатории")
    if start < 0:
        return None
    end = html.find("<h2>", start + 4)
    return html[start:end]


def expected_cells(test, group):
    """{(figure, hand): [cells]} as the page's tables show them."""
    cells = {}
    for name, short, _, _, places in figures_of(test.kind):
        for hand in HANDS:
            value = test.values[(name, hand)]
            shown = decimal(value, places) if value is not None else "—"
            values, q = norm(group, (name, hand))
            if q is None:
                cells[(short, hand)] = [shown, f"в группе значений {len(values)}: мало для сравнения"]
                continue
            rank = str(mid_rank(values, value)) if value is not None else "—"
            cells[(short, hand)] = [shown, decimal(q[2], 1), decimal(q[1], 1) + "…" +
                                    decimal(q[3], 1), decimal(q[0], 1) + "…" +
                                    decimal(q[4], 1), rank]
    return cells


def page_cells(section):
    cells = {}
    tables = re.findall(r'<table class="place">(.*?)</table>', section, re.S)
    for hand, table in zip(HANDS, tables):
        for row in re.findall(r"<tr>(.*?)</tr>", table, re.S)[1:]:
            texts = [re.sub(r"<svg.*?</svg>", "", c) for c in
                     re.findall(r"<td[^>]*>(.*?)</td>", row, re.S)]
            texts = [t for t in texts if t != ""]
            cells[(texts[0], hand)] = texts[1:]
    return cells


def norm_rows(tests):
    """Нормы.csv's rows over the first clean test of each person of each kind."""
    rows = []
    for kind in KINDS:
        firsts, seen = [], set()
        for t in tests:
            if t.kind == kind and t.clean and t.subject not in seen:
                seen.add(t.subject)
                firsts.append(t)
        order = [(None, -1), ("м", -1), ("ж", -1)] + [(s, b) for s in "мж" for b in range(5)]
        for sex, band in order:
            group = [t for t in firsts if (sex, band) in t.groups()]
            if not group:
                continue
            for hand in HANDS:
                for name, _, _, _, _ in figures_of(kind):
                    values, q = norm(group, (name, hand))
                    rows.append([kind, group_text(sex, band), hand, name, str(len(values))] +
                                ([decimal(x, 1) for x in q] if q else [""] * 5))
    return rows


def placed(folder):
    """Every test of the summary with its group's key and the reference group before it."""
    subjects = read_subjects(folder)
    tests = [Test(row, subjects) for row in read_csv(os.path.join(folder, "Сводка.csv"))]
    firsts = {}  # kind: the first clean test of each person so far, in order
    out = []
    for test in tests:
        mine = firsts.setdefault(test.kind, {})
        out.append((test, *place(test, list(mine.values()))))
        if test.clean and test.subject not in mine:
            mine[test.subject] = test
    return tests, out


def place_head(chosen, group):
    return f"Место среди испытуемых лаборатории: {group_text(*chosen)}, n = {len(group)}"


def check_norms(folder):
    tests, out = placed(folder)
    failures, compared, kinds = [], 0, {}
    for test, chosen, group in out:
        path = os.path.join(folder, "Протоколы", test.row["Протокол"])
        section = page_section(open(path, encoding="utf-8").read())
        if section is None:
            failures.append(f"{path}: no section on the lab's norms")
        elif len(group) < MIN_PERSONS:
            want = f"сейчас {len(group)}, нужно ещё {MIN_PERSONS - len(group)}"
            if want not in section:
                failures.append(f"{path}: the page does not say «{want}»")
        else:
            compared += 1
            kinds[group_text(*chosen)] = kinds.get(group_text(*chosen), 0) + 1
            if place_head(chosen, group) not in section:
                failures.append(f"{path}: the page does not say «{place_head(chosen, group)}»")
            want, got = expected_cells(test, group), page_cells(section)
            for key, cells in want.items():
                if got.get(key) != cells:
                    failures.append(f"{path}: {key} is {got.get(key)}, worked out {cells}")
    with open(os.path.join(folder, "Нормы.csv"), encoding="utf-8-sig", newline="") as f:
        table = list(csv.reader(f, delimiter=";"))
    want = [["Испытание", "Группа", "Рука", "Показатель", "n", "P5", "P25", "P50", "P75", "P95"]]
    want += norm_rows(tests)
    for i in range(max(len(want), len(table))):
        w = want[i] if i < len(want) else None
        g = table[i] if i < len(table) else None
        if w != g:
            failures.append(f"Нормы.csv, row {i + 1}: {g}, worked out {w}")
    for f in failures[:40]:
        print("check_protocol:", f)
    print(f"check_protocol: {len(tests)} tests, {compared} compared "
          f"({', '.join(f'{k}: {v}' for k, v in sorted(kinds.items()))}), "
          f"{len(table) - 1} rows of Нормы.csv; {len(failures)} differences")
    return 1 if failures or not compared else 0


def sign_test(a, b):
    n, k = a + b, min(a, b)
    if n == 0:
        return 1.0
    return min(1.0, 2 * sum(math.comb(n, i) for i in range(k + 1)) / 2 ** n)


def p_text(p):
    if p < 0.001:
        return "p < 0,001"
    return "p = " + (f"{p:.3f}" if p < 0.01 else f"{p:.2f}").replace(".", ",")


def balance(early, late):
    p = sign_test(early, late)
    if p < 0.05 and early != late:
        return ("опережения преобладают" if early > late else "запаздывания преобладают") + \
            ", " + p_text(p)
    return "преобладания нет, " + p_text(p)


def print_pdf(chromium, html, pdf):
    profile = tempfile.mkdtemp(prefix="tavrik-chromium-")
    try:
        subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                        "--disable-background-networking", "--disable-component-update",
                        "--disable-sync", "--user-data-dir=" + profile, "--no-pdf-header-footer",
                        "--print-to-pdf=" + pdf, "file://" + os.path.abspath(html)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=180)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def printed(chromium, html, pdf, name, failures):
    """Prints `html` to `pdf` on A4 (a failure when not): its number of pages and its text."""
    print_pdf(chromium, html, pdf)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    text = flat(subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout)
    pages = re.search(r"Pages:\s+(\d+)", info)
    print(f"{name}: {pages.group(1) if pages else '?'} page(s), "
          f"{re.search(r'Page size:.*', info).group(0)}")
    if "(A4)" not in info:
        failures.append(f"{name}: not A4")
    return pages.group(1) if pages else None, text


def flat(text):
    return re.sub(r"\s+", " ", text)


def check_print(folder):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium or not shutil.which("pdfinfo") or not shutil.which("pdftotext"):
        print("check_protocol: SKIPPED, chromium or poppler-utils is missing "
              "(apt-get install chromium poppler-utils)")
        return 77
    summary = read_csv(os.path.join(folder, "Сводка.csv"))
    places = {test.row["Протокол"]: (test, chosen, group) for test, chosen, group in
              placed(folder)[1]}
    out = tempfile.mkdtemp(prefix="tavrik-print-")
    failures = []
    try:
        for kind in KINDS:
            rows = [r for r in summary if r["Испытание"] == kind]
            if not rows:
                continue
            row = max(rows, key=lambda r: re.sub(r"(\d\d)\.(\d\d)\.(\d{4})", r"\3\2\1",
                                                 r["Дата и время"]))
            html = os.path.join(folder, "Протоколы", row["Протокол"])
            pdf = os.path.join(out, kind + ".pdf")
            pages, text = printed(chromium, html, pdf, kind, failures)
            if pages != "1":
                failures.append(f"{kind}: not one page")
            wanted = [flat(row["Испытуемый"]), row["Дата и время"]]
            wanted += [f"{row['Попаданий, ' + h]} из 40" for h in ("левая", "правая")]
            if kind != "Вспышка":
                for h, name in (("левая", "Левая рука"), ("правая", "Правая рука")):
                    early, late = int(row["Опережений, " + h]), int(row["Запаздываний, " + h])
                    wanted.append(f"{name}: опережений {early}, запаздываний {late} — "
                                  f"{balance(early, late)}")
            for w in wanted:
                if w not in text:
                    failures.append(f"{kind}: the printed page lacks «{w}»")
            # The lab's norms, row by row as printed: each hand's figures in a table of its own,
            # the two side by side.
            test, chosen, group = places[row["Протокол"]]
            if len(group) < MIN_PERSONS:
                failures.append(f"{kind}: the fullest page has no comparison to print")
                continue
            rows = flat(subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                                       text=True).stdout)
            wanted = [place_head(chosen, group)]
            wanted += [" ".join([short] + cells)
                       for (short, _), cells in expected_cells(test, group).items()]
            for w in wanted:
                if w not in rows:
                    failures.append(f"{kind}: the printed page lacks «{w}»")
        # The norm table: A4, every group of Нормы.csv with its number of persons.
        _, text = printed(chromium, os.path.join(folder, "Нормы.html"),
                          os.path.join(out, "norms.pdf"), "Нормы.html", failures)
        with open(os.path.join(folder, "Нормы.csv"), encoding="utf-8-sig", newline="") as f:
            groups = {(r[0], r[1]) for r in list(csv.reader(f, delimiter=";"))[1:]}
        for kind in KINDS:
            if any(k == kind for k, _ in groups) and kind not in text:
                failures.append(f"Нормы.html: the printed table lacks the test «{kind}»")
        for _, group in sorted(groups):
            if group not in text:
                failures.append(f"Нормы.html: the printed table lacks the group «{group}»")
        index = os.path.join(folder, "Протоколы.html")
        print_pdf(chromium, index, os.path.join(out, "index.pdf"))
        if not os.path.getsize(os.path.join(out, "index.pdf")):
            failures.append("the index did not print")
        links = {urllib.parse.unquote(h) for h in
                 re.findall(r'href="([^"]+)"', open(index, encoding="utf-8").read())}
        files = {"Протоколы/" + f for f in os.listdir(os.path.join(folder, "Протоколы"))}
        if files - links:
            failures.append(f"the index does not link {sorted(files - links)}")
    finally:
        shutil.rmtree(out, ignore_errors=True)
    for f in failures:
        print("check_protocol:", f)
    print(f"check_protocol: {len(failures)} failures")
    return 1 if failures else 0


def main():
    checks = {"figures": check_figures, "norms": check_norms, "print": check_print}
    if len(sys.argv) != 3 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    sys.exit(checks[sys.argv[1]](sys.argv[2]))


if __name__ == "__main__":
    main()
