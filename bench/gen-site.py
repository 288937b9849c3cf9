#!/usr/bin/python3
"""Writes a static test site for bench/site-bench.

The site has N pages (index.html plus pages in ten section folders) with about 20 links each:
a tree of page links (every page within 4 links of index.html, so a 5-level crawl reaches every
page and checks every link on it), cross links, links back home, small real PNG images, one style
sheet, some links to missing pages and images, and #bookmarks to anchors that exist and to
anchors that do not. Links mix relative ("../sec3/page13.html"), root-relative and "./" forms.

Besides the site it writes, into the folder named by --expect:
  urls.txt     every URL path (fragment removed) that a 5-level crawl from "/" meets, sorted;
  counts.txt   name=value lines: pages, images, broken_pages, broken_images, bookmarks_found,
               bookmarks_missing, urls.
The generator is deterministic for a given --pages and --seed.
"""

import argparse
import os
import random
import struct
import sys
import zlib
from collections import deque

TREE_DEPTH = 4        # deepest page of the tree, in links from index.html
CRAWL_LEVELS = 5      # depth of the crawl whose URL set urls.txt describes
SECTIONS = 10
PAGE_LINKS = 14       # page links per page (tree, home, cross links)
IMAGES_PER_PAGE = 3


def branching(pages):
    """Smallest branching factor whose tree of TREE_DEPTH levels holds `pages` pages."""
    b = 1
    while sum(b ** d for d in range(TREE_DEPTH + 1)) < pages:
        b += 1
    return b


def page_path(i):
    return "/index.html" if i == 0 else "/sec%d/page%d.html" % (i % SECTIONS, i)


def png_bytes(seed):
    """A valid 4x4 RGB PNG whose colour depends on `seed`, so every image file differs."""
    r, g, b = (seed * 37) % 256, (seed * 91) % 256, (seed * 53) % 256
    raw = b"".join(b"\x00" + bytes((r, g, b)) * 4 for _ in range(4))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def relative(from_path, to_path, style):
    """The link text for `to_path` written on the page at `from_path` in one of three forms."""
    if style == 0:
        return to_path                                  # root-relative
    from_dir = from_path.rsplit("/", 1)[0]              # "" for the root, "/secN" otherwise
    if style == 2 and to_path.startswith(from_dir + "/"):
        return "./" + to_path[len(from_dir) + 1:]
    if from_dir == "":
        return to_path[1:]
    if to_path.startswith(from_dir + "/"):
        return to_path[len(from_dir) + 1:]
    return ".." + to_path                               # one folder up, then down


class Site:
    def __init__(self, pages, seed):
        self.pages = pages
        self.rng = random.Random(seed)
        self.b = branching(pages)
        self.images = max(10, pages // 20)
        self.links = {}          # page index -> list of (href, kind) with kind page/img/css
        self.broken_pages = set()
        self.broken_images = set()
        self.bookmarks_found = set()
        self.bookmarks_missing = set()

    def children(self, i):
        first = self.b * i + 1
        return [c for c in range(first, first + self.b) if c < self.pages]

    def plan(self):
        rng = self.rng
        for i in range(self.pages):
            me = page_path(i)
            targets = []
            if i > 0:
                targets.append((i - 1) // self.b)       # parent
                if targets[0] != 0:
                    targets.append(0)                   # home
            targets.extend(self.children(i))
            while len(targets) < min(PAGE_LINKS, self.pages) and self.pages > 1:
                t = rng.randrange(self.pages)
                if t != i and t not in targets:
                    targets.append(t)
            links = [(relative(me, page_path(t), rng.randrange(3)), "page") for t in targets]
            if i > 0:
                links.append(("/", "page"))             # the start URL itself
            for k in rng.sample(range(self.images), min(IMAGES_PER_PAGE, self.images)):
                links.append((relative(me, "/img/pic%d.png" % k, rng.randrange(3)), "img"))
            links.append((relative(me, "/style.css", rng.randrange(3)), "css"))
            if i % 7 == 3:
                gone = "/sec%d/gone%d.html" % (i % SECTIONS, i)
                self.broken_pages.add(gone)
                links.append((relative(me, gone, rng.randrange(3)), "page"))
            if i % 11 == 5:
                missing = "/img/missing%d.png" % i
                self.broken_images.add(missing)
                links.append((relative(me, missing, rng.randrange(3)), "img"))
            if self.pages > 1:
                t = targets[rng.randrange(len(targets))]
                anchor = ("part1", "part2", "notes")[rng.randrange(3)]
                links.append((relative(me, page_path(t), 1) + "#" + anchor, "page"))
                self.bookmarks_found.add(page_path(t) + "#" + anchor)
                if i % 3 == 1:
                    links.append((relative(me, page_path(t), 0) + "#nosuch", "page"))
                    self.bookmarks_missing.add(page_path(t) + "#nosuch")
            links.append(("#top", "page"))              # a bookmark within the page
            self.bookmarks_found.add(me + "#top")
            self.links[i] = links

    def html(self, i):
        items, pictures = [], []
        for n, (href, kind) in enumerate(self.links[i]):
            if kind == "img":
                pictures.append('<img src="%s" alt="picture %d">' % (href, n))
            elif kind == "page":
                items.append('<li><a href="%s">link %d</a></li>' % (href, n))
        css = next(h for h, k in self.links[i] if k == "css")
        half = len(items) // 2
        return ("<!DOCTYPE html>\n<html>\n<head>\n<title>Page %d</title>\n"
                '<link rel="stylesheet" href="%s">\n</head>\n<body>\n<div id="top"></div>\n'
                '<h1>Page %d</h1>\n<h2 id="part1">Part one</h2>\n<ul>\n%s\n</ul>\n'
                '<div class="pictures">\n%s\n</div>\n'
                '<h2 id="part2">Part two</h2>\n<ul>\n%s\n</ul>\n'
                '<p><a name="notes">Notes</a>: generated for the scan benchmark.</p>\n'
                "</body>\n</html>\n" % (i, css, i, "\n".join(items[:half]), "\n".join(pictures),
                                         "\n".join(items[half:])))

    def write(self, root):
        os.makedirs(os.path.join(root, "img"), exist_ok=True)
        for s in range(SECTIONS):
            os.makedirs(os.path.join(root, "sec%d" % s), exist_ok=True)
        for i in range(self.pages):
            with open(root + page_path(i), "w", encoding="ascii") as f:
                f.write(self.html(i))
        for k in range(self.images):
            with open(os.path.join(root, "img", "pic%d.png" % k), "wb") as f:
                f.write(png_bytes(k))
        with open(os.path.join(root, "style.css"), "w", encoding="ascii") as f:
            f.write("body { font-family: sans-serif; margin: 2em; }\nh2 { color: #335; }\n")

    def resolve(self, page, href):
        """The URL path that `href` on `page` names, fragment removed."""
        href = href.split("#", 1)[0]
        if href == "":
            return page
        if href.startswith("/"):
            return href
        folder = page.rsplit("/", 1)[0]
        while href.startswith("../"):
            href = href[3:]
            folder = folder.rsplit("/", 1)[0]
        if href.startswith("./"):
            href = href[2:]
        return folder + "/" + href

    def crawl_set(self):
        """URL paths a crawl of CRAWL_LEVELS levels from "/" meets: pages fewer than
        CRAWL_LEVELS links away are read, every link on them is checked."""
        by_path = {page_path(i): i for i in range(self.pages)}
        by_path["/"] = 0
        seen = {"/": 0}
        queue = deque(["/"])
        while queue:
            path = queue.popleft()
            depth = seen[path]
            if depth >= CRAWL_LEVELS or path not in by_path:
                continue
            for href, kind in self.links[by_path[path]]:
                url = self.resolve(page_path(by_path[path]), href)
                if url not in seen:
                    seen[url] = depth + 1
                    if kind == "page":
                        queue.append(url)
        return seen

    def check(self, seen):
        """Every page and image must be met, and every page within TREE_DEPTH links."""
        for i in range(self.pages):
            p = page_path(i)
            if p not in seen or (i > 0 and seen[p] > TREE_DEPTH):
                sys.exit("gen-site: page %s is not reached within %d links" % (p, TREE_DEPTH))


def main():
    ap = argparse.ArgumentParser(description="Write a static site for the scan benchmark.")
    ap.add_argument("root", help="folder to write the site into (created)")
    ap.add_argument("--pages", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=12)
    ap.add_argument("--expect", help="folder for urls.txt and counts.txt (default: root/..)")
    args = ap.parse_args()
    if args.pages < 1 or args.pages > 1000000:
        sys.exit("gen-site: --pages must be between 1 and 1000000")

    site = Site(args.pages, args.seed)
    site.plan()
    site.write(args.root)
    seen = site.crawl_set()
    site.check(seen)

    expect = args.expect or os.path.dirname(os.path.abspath(args.root))
    urls = sorted(seen)
    with open(os.path.join(expect, "urls.txt"), "w", encoding="ascii") as f:
        f.write("".join(u + "\n" for u in urls))
    met = set(urls)
    images = sum(1 for u in met if u.startswith("/img/pic"))
    counts = {
        "pages": args.pages,
        "images": images,
        "broken_pages": len(site.broken_pages & met),
        "broken_images": len(site.broken_images & met),
        "bookmarks_found": len(site.bookmarks_found),
        "bookmarks_missing": len(site.bookmarks_missing),
        "urls": len(urls),
    }
    with open(os.path.join(expect, "counts.txt"), "w", encoding="ascii") as f:
        f.write("".join("%s=%d\n" % kv for kv in counts.items()))


if __name__ == "__main__":
    main()
