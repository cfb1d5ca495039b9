#!/usr/bin/env python3
"""Measures what pasted-HTML conversion keeps of real pages, beside turndown.

Pages of documentation (Debian's python3.11-doc, cmake-doc and git-doc; any
folders of .html files can be named) are converted to Markdown by our
converter (HTMLToMarkdownBench --convert) and by turndown (the pinned peer,
bench/turndown/convert.mjs --pages). Both results are rendered back to HTML
by cmark-gfm, and the page and each rendering are counted alike with Python's
own HTML parser: words (runs of letters and digits, compared as multisets),
headings, list items, table cells, links and code blocks. A structure is kept
as far as the rendering has as many of it as the page (counted per page).

Both results are also read back by Kelvo's own parser (HTMLToMarkdownBench
--read-back), which counts the same structures and the formulas, highlights
and strikes it finds: a formula or highlight the page lacks (pages have none
of either) or a strike beyond the page's "del", "s" and "strike" elements is
text our converter failed to escape for Kelvo's dialect.

The check fails (exit status 1) when our Markdown, read back either way, keeps
less than 95% of the page's links or table cells, or when Kelvo's parser finds
a formula, highlight or strike the page lacks. Conversion times of both
converters over the same pages are printed beside each other.

Not part of the test run: it needs the documentation packages, node and a
release build. Usage:
  scripts/html-round-trip.py [--build build/release] [--per-folder 100]
                             [--show-worst 5] [folder ...]
"""

import argparse
import collections
import html.parser
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_FOLDERS = ["/usr/share/doc/python3.11/html", "/usr/share/doc/cmake-doc/html", "/usr/share/doc/git-doc"]
STRUCTURES = ["headings", "list items", "table cells", "links", "code blocks"]
# Columns of HTMLToMarkdownBench --read-back.
READ_BACK = STRUCTURES + ["formulas", "highlights", "strikes"]
CHECKED = ["links", "table cells"]
MINIMUM_KEPT = 95.0
WORD = re.compile(r"\w+")
HIDDEN = {"script", "style", "head", "title", "template"}
# Elements that separate words as a browser lays them out; inline ones do not.
BLOCKS = set("""address article aside blockquote body br caption center dd details dialog div dl dt fieldset
figcaption figure footer form h1 h2 h3 h4 h5 h6 header hr html li main nav ol option p pre section select
summary table tbody td tfoot th thead tr ul""".split())
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Counter(html.parser.HTMLParser):
    """Words of the text a browser shows, and the structures counted."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.hidden = 0
        self.open = []
        self.text = []
        self.counts = collections.Counter()

    def handle_starttag(self, tag, attrs):
        if tag in HIDDEN:
            self.hidden += 1
        if tag not in VOID:
            self.open.append(tag)
        if self.hidden:
            return
        if re.fullmatch(r"h[1-6]", tag):
            self.counts["headings"] += 1
        elif tag == "li":
            self.counts["list items"] += 1
        elif tag in ("td", "th"):
            self.counts["table cells"] += 1
        elif tag == "a" and dict(attrs).get("href"):
            self.counts["links"] += 1
        elif tag == "pre":
            self.counts["code blocks"] += 1
        elif tag == "mark":
            self.counts["highlights"] += 1
        elif tag in ("del", "s", "strike"):
            self.counts["strikes"] += 1
        elif tag == "math":
            self.counts["formulas"] += 1
        if tag in BLOCKS:
            self.text.append(" ")

    def handle_endtag(self, tag):
        if tag in self.open:
            while self.open:
                closed = self.open.pop()
                if closed in HIDDEN:
                    self.hidden = max(0, self.hidden - 1)
                if closed == tag:
                    break
        if tag in BLOCKS:
            self.text.append(" ")

    def handle_data(self, data):
        if not self.hidden:
            self.text.append(data)


def count(html_text):
    counter = Counter()
    counter.feed(html_text)
    counter.close()
    words = collections.Counter(WORD.findall("".join(counter.text)))
    return words, counter.counts


def pages_of(folder, per_folder):
    found = sorted(p for p in pathlib.Path(folder).rglob("*.html") if p.is_file())
    if per_folder and len(found) > per_folder:
        step = len(found) / per_folder
        found = [found[int(i * step)] for i in range(per_folder)]
    return found


def read_page(path):
    data = path.read_bytes()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def render(markdown_path):
    result = subprocess.run(
        ["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist",
         str(markdown_path)], capture_output=True, check=True)
    return result.stdout.decode("utf-8", "replace")


def read_back(converter, paths, work):
    """Kelvo's parser's counts for each Markdown file, as dictionaries."""
    listing = work / "read-back.txt"
    listing.write_text("".join(f"{path}\n" for path in paths))
    result = subprocess.run([str(converter), "--read-back", str(listing)], capture_output=True, check=True, text=True)
    rows = [line.split("\t") for line in result.stdout.splitlines()]
    if len(rows) != len(paths):
        sys.exit("the read-back gave a line per file")
    return [dict(zip(READ_BACK, map(int, row))) for row in rows]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folders", nargs="*", default=DEFAULT_FOLDERS)
    parser.add_argument("--build", default=str(ROOT / "build/release"))
    parser.add_argument("--per-folder", type=int, default=100, help="pages per folder, evenly spread (0: all)")
    parser.add_argument("--show-worst", type=int, default=5, help="pages with the fewest words kept, per converter")
    args = parser.parse_args()

    converter = pathlib.Path(args.build) / "bin/HTMLToMarkdownBench"
    if not converter.exists():
        sys.exit(f"{converter} not found: build the release preset first")
    pages = []
    for folder in args.folders:
        if not pathlib.Path(folder).is_dir():
            sys.exit(f"{folder} not found: install the documentation package")
        pages += pages_of(folder, args.per_folder)

    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        lists = {"ours": work / "ours.tsv", "turndown": work / "turndown.tsv"}
        for name, listing in lists.items():
            (work / name).mkdir()
            listing.write_text("".join(f"{page}\t{work / name / f'{index}.md'}\n" for index, page in enumerate(pages)))
        milliseconds = {
            "ours": subprocess.run([str(converter), "--convert", str(lists["ours"])], check=True,
                                   capture_output=True, text=True).stdout,
            "turndown": subprocess.run(["node", str(ROOT / "bench/turndown/convert.mjs"), "--pages",
                                        str(lists["turndown"])], check=True, cwd=ROOT, capture_output=True,
                                       text=True).stdout,
        }
        milliseconds = {name: float(text.strip()) for name, text in milliseconds.items()}
        kelvo = {name: read_back(converter, [work / name / f"{index}.md" for index in range(len(pages))], work)
                 for name in lists}

        totals = {name: collections.Counter() for name in lists}
        kelvo_totals = {name: collections.Counter() for name in lists}
        false_spans = {name: collections.Counter() for name in lists}
        false_pages = {name: collections.Counter() for name in lists}
        page_totals = collections.Counter()
        per_page = {name: [] for name in lists}
        losses = {name: collections.defaultdict(list) for name in lists}
        for index, page in enumerate(pages):
            page_words, page_counts = count(read_page(page))
            page_totals["words"] += sum(page_words.values())
            for structure in STRUCTURES:
                page_totals[structure] += page_counts[structure]
            for name in lists:
                words, counts = count(render(work / name / f"{index}.md"))
                kept_words = sum(min(n, words[w]) for w, n in page_words.items())
                totals[name]["words"] += kept_words
                for structure in STRUCTURES:
                    totals[name][structure] += min(counts[structure], page_counts[structure])
                    lost = page_counts[structure] - min(counts[structure], page_counts[structure])
                    if lost:
                        losses[name][structure].append((lost, str(page)))
                share = kept_words / max(1, sum(page_words.values()))
                per_page[name].append((share, str(page)))
                read = kelvo[name][index]
                for structure in STRUCTURES:
                    kelvo_totals[name][structure] += min(read[structure], page_counts[structure])
                    lost = page_counts[structure] - min(read[structure], page_counts[structure])
                    if lost:
                        losses[name]["Kelvo " + structure].append((lost, str(page)))
                for span in ("formulas", "highlights", "strikes"):
                    extra = max(0, read[span] - page_counts[span])
                    if extra:
                        false_spans[name][span] += extra
                        false_pages[name][span] += 1
                        losses[name]["false " + span].append((extra, str(page)))

    print(f"{len(pages)} pages, {page_totals['words']} words")
    print(f"conversion time: ours {milliseconds['ours']:.1f} ms, turndown {milliseconds['turndown']:.1f} ms "
          f"({milliseconds['turndown'] / max(milliseconds['ours'], 1e-9):.1f}x turndown's speed)")
    print(f"{'kept':<14}{'ours':>10}{'turndown':>10}{'page':>10}   rendered by cmark-gfm")
    for what in ["words"] + STRUCTURES:
        row = [100.0 * totals[name][what] / max(1, page_totals[what]) for name in lists]
        print(f"{what:<14}{row[0]:>9.2f}%{row[1]:>9.2f}%{page_totals[what]:>10}")
    print(f"{'kept':<14}{'ours':>10}{'turndown':>10}{'page':>10}   read back by Kelvo's parser")
    for what in STRUCTURES:
        row = [100.0 * kelvo_totals[name][what] / max(1, page_totals[what]) for name in lists]
        print(f"{what:<14}{row[0]:>9.2f}%{row[1]:>9.2f}%{page_totals[what]:>10}")
    print(f"{'the page lacks':<14}{'ours':>16}{'turndown':>16}   spans Kelvo's parser finds (count on pages)")
    for span in ("formulas", "highlights", "strikes"):
        cells = [f"{false_spans[name][span]} on {false_pages[name][span]}" for name in lists]
        print(f"{span:<14}{cells[0]:>16}{cells[1]:>16}")
    for name in lists:
        for share, page in sorted(per_page[name])[:args.show_worst]:
            print(f"  {name} keeps {100 * share:.1f}% of the words of {page}")
        for structure in sorted(losses[name]):
            verb = "makes" if structure.startswith("false") else "loses"
            for lost, page in sorted(losses[name][structure], reverse=True)[:args.show_worst]:
                print(f"  {name} {verb} {lost} {structure} of {page}")

    failures = []
    for what in CHECKED:
        for label, kept in (("cmark-gfm", totals["ours"][what]), ("Kelvo", kelvo_totals["ours"][what])):
            share = 100.0 * kept / max(1, page_totals[what])
            if share < MINIMUM_KEPT:
                failures.append(f"{what} read back by {label}: {share:.2f}% kept, below {MINIMUM_KEPT:.0f}%")
    for span in ("formulas", "highlights", "strikes"):
        if false_spans["ours"][span]:
            failures.append(f"{false_spans['ours'][span]} {span} the pages lack")
    print("check: " + ("passed" if not failures else "failed: " + "; ".join(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
