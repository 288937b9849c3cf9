#!/usr/bin/python3
"""Checks a scan of a static documentation site against the site's own files.

Reads the scan's results file and holds every broken row up against a reading of the pages as a
browser does (Python's HTML parser, which decodes character references, and urljoin with the
page's BASE): a broken link or missing bookmark that the scan reports must be one that a page
really holds and that the files really lack. A broken row that no page holds as written is a link
the scan misread; a link to a missing file that the scan did not report is one it missed. Prints
the counts, each broken link with a page that holds it, and every misread or missed link.

    doc-site-check.py ROOT SITE RESULTS [--wget-log FILE] [--list N]

Exit status: 0 every reported broken link is confirmed and none is missed; 1 otherwise.
"""
import argparse
import csv
import html.parser
import multiprocessing
import os
import re
import sys
import urllib.parse

# Elements whose links a browser follows or loads, as the scan takes them.
LINK_ATTRS = {"a": "href", "area": "href", "img": "src", "script": "src", "frame": "src", "iframe": "src"}


class PageReader(html.parser.HTMLParser):
    """The links (absolute, fragment kept) and the anchor names of one page."""

    def __init__(self, url):
        super().__init__(convert_charrefs=True)
        self.base = url
        self.links = []
        self.anchors = set()
        self._keys = None

    def keys(self):
        if self._keys is None:
            self._keys = {key(link) for link in self.links}
        return self._keys

    def handle_starttag(self, tag, attrs):
        values = dict(attrs)
        if tag == "base" and values.get("href"):
            self.base = urllib.parse.urljoin(self.base, values["href"].strip())
            return
        ident = values.get("id")
        if ident:
            self.anchors.add(ident.strip())
        if tag == "a" and values.get("name"):
            self.anchors.add(values["name"].strip())
        attr = LINK_ATTRS.get(tag)
        if tag == "link" and "stylesheet" in (values.get("rel") or "").lower().split():
            attr = "href"
        value = values.get(attr) if attr else None
        if value is not None and value.strip():
            self.links.append(urllib.parse.urljoin(self.base, value.strip()))

    handle_startendtag = handle_starttag


def same_site(url, site):
    return url.lower().startswith(site.lower() + "/") or url.lower() == site.lower()


def file_of(root, site, url):
    """The file that nginx serves for a URL of the site, or None when there is none."""
    path = urllib.parse.unquote(urllib.parse.urlsplit(url).path, errors="surrogateescape")
    full = os.path.normpath(os.path.join(root, path.lstrip("/")))
    if os.path.isdir(full):
        full = os.path.join(full, "index.html")
    return full if os.path.isfile(full) and os.access(full, os.R_OK) else None


def key(url):
    """A URL compared as a server reads it: percent-escapes decoded, query kept, fragment apart."""
    u, _, frag = url.partition("#")
    return (urllib.parse.unquote(u, errors="surrogateescape"),
            urllib.parse.unquote(frag, errors="surrogateescape"))


def read_page(root, site, url):
    reader = PageReader(url)
    name = file_of(root, site, url)
    if name and name.endswith((".html", ".htm")):
        with open(name, encoding="utf-8", errors="surrogateescape") as f:
            reader.feed(f.read())
        reader.close()
    reader.rawdata = ""
    return reader


def read_results(path):
    rows = []
    # Bytes that are not UTF-8 are kept as they are, in and out.
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if "<||>" not in line:
                continue
            url, rest = line.split("<||>", 1)
            fields = next(csv.reader([rest]))
            referrers = [r[:-3] for r in fields[14:] if r.endswith("<|>")]
            rows.append({"url": url, "description": fields[0], "status": fields[1], "kind": fields[9],
                         "referrers": referrers})
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("site")
    ap.add_argument("results")
    ap.add_argument("--wget-log")
    ap.add_argument("--list", type=int, default=20, help="broken links listed at most")
    a = ap.parse_args()
    sys.stdout.reconfigure(errors="surrogateescape")
    site = a.site.rstrip("/")

    rows = read_results(a.results)
    broken = [r for r in rows if r["status"] != "OK"]
    # Every page the checks read, parsed once, on all processors.
    wanted = {r["url"].partition("#")[0] for r in rows if r["kind"] == "htm" and r["status"] == "OK"}
    for r in broken:
        wanted.update(r["referrers"])
        wanted.add(r["url"].partition("#")[0])
    wanted = sorted(u for u in wanted if same_site(u, site))
    with multiprocessing.Pool() as pool:
        parsed = pool.starmap(read_page, [(a.root, site, u) for u in wanted], chunksize=8)
    pages = {key(u)[0]: p for u, p in zip(wanted, parsed)}

    def page(url):
        k = key(url)[0]
        if k not in pages:
            pages[k] = read_page(a.root, site, url.partition("#")[0])
        return pages[k]

    confirmed, misread = [], []
    for r in broken:
        target, frag = key(r["url"])
        holder = None
        for ref in r["referrers"]:
            if (target, frag) in page(ref).keys():
                holder = ref
                break
        if r["kind"] == "bkmrk":
            real = file_of(a.root, site, r["url"]) is None or frag not in page(r["url"]).anchors
        else:
            real = file_of(a.root, site, r["url"]) is None
        (confirmed if holder and real else misread).append((r, holder))

    # Every link of every scanned page to a missing file must be among the broken rows.
    reported = {key(r["url"]) for r in broken}
    missed = set()
    for r in rows:
        if r["kind"] == "htm" and r["status"] == "OK" and same_site(r["url"], site):
            for link in page(r["url"]).links:
                if same_site(link, site) and file_of(a.root, site, link) is None:
                    if (key(link)[0], "") not in reported:
                        missed.add((link.partition("#")[0], r["url"]))

    kinds = {}
    for r in rows:
        kinds[r["kind"]] = kinds.get(r["kind"], 0) + 1
    files = sum(1 for r in broken if r["kind"] != "bkmrk")
    print("Rows: %d (%s)" % (len(rows), ", ".join("%s %d" % kv for kv in sorted(kinds.items()))))
    print("Broken links reported: %d (%d files, %d bookmarks)" % (len(broken), files, len(broken) - files))
    # Broken files first, then missing anchors of existing pages; bookmarks into a missing page
    # are counted by page.
    into_missing = {}
    shown = []
    for r, holder in confirmed:
        if r["kind"] == "bkmrk" and file_of(a.root, site, r["url"]) is None:
            p = r["url"].partition("#")[0]
            into_missing[p] = into_missing.get(p, 0) + 1
        else:
            shown.append((r["kind"] == "bkmrk", r, holder))
    shown.sort(key=lambda t: t[0])
    for _, r, holder in shown[: a.list]:
        print("  %s %s  <- %s" % (r["status"], r["url"], holder))
    if len(shown) > a.list:
        print("  ... and %d more" % (len(shown) - a.list))
    for p, n in sorted(into_missing.items()):
        print("  %d bookmarks into the missing page %s" % (n, p))
    if a.wget_log:
        with open(a.wget_log, encoding="latin-1") as f:
            log = f.read()
        m = re.search(r"Found (\d+|no) broken links?\.\n\n(.*?)\n\n", log + "\n\n", re.S)
        wget_broken = sorted(set(m.group(2).split())) if m and m.group(1) != "no" else []
        ours = {key(r["url"])[0] for r in broken if r["kind"] != "bkmrk"}
        print("wget's broken links: %d; reported by the scan too: %d"
              % (len(wget_broken), sum(1 for u in wget_broken if key(u)[0] in ours)))
    print("Confirmed by the site's files: %d; misread: %d; missed: %d" % (len(confirmed), len(misread), len(missed)))
    for r, holder in misread:
        print("MISREAD %s %s (%s), referrers %s" % (r["status"], r["url"], r["description"], r["referrers"][:3]))
    for link, ref in sorted(missed):
        print("MISSED %s  <- %s" % (link, ref))
    return 0 if not misread and not missed else 1


if __name__ == "__main__":
    sys.exit(main())
