#!/usr/bin/python3
"""Judges where the program puts a BODY tag by a WHATWG parser, html5lib.

Pages: every #data record of the html5lib tree-construction corpus (not the #document-fragment
ones), as an LF page and as a CR LF page, and pages made at random from tricky pieces. The program
applies known colours to all of them in one call over a folder; html5lib (scripting on, as in
browsers) then parses each page before and after:
- changed: the body element carries the new colours, on the first BODY tag the parser took, and
  its other attributes as before; the rest of the tree is the same, whitespace aside; every byte
  outside the tag's lines is as it was;
- not changed: the page is byte-identical, and the parser took no BODY start tag.
The only disagreements allowed are the program's own deliberate rules, listed in ALLOWED.

usage: bodyoracle.py --program TINTWRIGHT --corpus DIR [--reference HELPER] [--random N] [--seed S]
A missing corpus skips the test (exit code 77).
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import time

import shutil

import html5lib
from html5lib.constants import tokenTypes

COLOURS = {"bgcolor": "#0A0B0C", "text": "#1D1E1F", "link": "#2A2B2C", "alink": "#3D3E3F", "vlink": "#4A4B4C"}
BUILT = set(COLOURS) | {"background"}
NEW_TAG = ('<BODY BGCOLOR="%s" TEXT="%s" LINK="%s" ALINK="%s" VLINK="%s"'
           % tuple(COLOURS[k] for k in ("bgcolor", "text", "link", "alink", "vlink"))).encode()


def quote_across_lines(old, start):
    """The tag at start has a quoted value that does not close on the line where it opens."""
    i = start + 5
    while i < len(old) and old[i:i + 1] != b">":
        if old[i:i + 1] == b"=":
            i += 1
            while old[i:i + 1] in (b" ", b"\t", b"\n", b"\r", b"\f"):
                i += 1
            quote = old[i:i + 1]
            if quote in (b'"', b"'"):
                close = old.find(quote, i + 1)
                line = min([n for n in (old.find(b"\n", i), old.find(b"\r", i)) if n >= 0] or [len(old)])
                if close < 0 or close > line:
                    return True
                i = close
            else:
                while i < len(old) and old[i:i + 1] not in (b" ", b"\t", b"\n", b"\r", b"\f", b">"):
                    i += 1
                continue
        i += 1
    return False


# Where the program departs from a browser on purpose, with the test that tells such a page
# (from the page and where the program found the tag, or None).
ALLOWED = {
    # A quoted value of the BODY tag that does not close on its line: the tag ends at its first ">".
    "quoted value across lines": lambda old, start: start is not None and quote_across_lines(old, start),
}

MARK = "data-oracle-"
START_TAG = tokenTypes["StartTag"]
END_TAG = tokenTypes["EndTag"]
HTML_NS = "http://www.w3.org/1999/xhtml"


class Parse:
    """A page as html5lib builds it, with the BODY start tags it saw and the ones it took."""

    def __init__(self, data):
        parser = html5lib.HTMLParser(tree=html5lib.treebuilders.getTreeBuilder("etree"),
                                     namespaceHTMLElements=False)
        self.tokens = []
        tokens = self.tokens
        original = parser.mainLoop

        def mainLoop():
            inner = parser.tokenizer

            class Marked:
                # Every BODY start tag gets an attribute of its own: the body element then shows
                # which of them the tree builder took.
                def __iter__(self):
                    templates = 0
                    for token in inner:
                        # html5lib 1.1 has no template element: the standard's parser drops a
                        # BODY start tag in a template's contents, so the oracle drops it too.
                        # Whether a template start tag made an HTML template shows once the parser
                        # has taken it; an end tag closes the nearest one, whatever it holds.
                        if token["type"] in (START_TAG, END_TAG) and token["name"] == "template":
                            open_ = parser.tree.openElements
                            if token["type"] == START_TAG:
                                yield token
                                if open_ and open_[-1].name == "template" and open_[-1].namespace in (None, HTML_NS):
                                    templates += 1
                                continue
                            if templates:
                                nearest = next((e for e in reversed(open_) if e.name == "template"), None)
                                if nearest is None or nearest.namespace in (None, HTML_NS):
                                    templates -= 1
                        if token["type"] == START_TAG and token["name"] == "body" and templates:
                            continue
                        if token["type"] == START_TAG and token["name"] == "body":
                            attrs = dict(token["data"]) if not isinstance(token["data"], dict) else token["data"]
                            tokens.append(dict(attrs))
                            mark = MARK + str(len(tokens) - 1)
                            if isinstance(token["data"], dict):
                                token["data"][mark] = ""
                            else:
                                token["data"].append([mark, ""])
                        yield token

                def __getattr__(self, name):
                    return getattr(inner, name)

                def __setattr__(self, name, value):
                    setattr(inner, name, value)

            parser.tokenizer = Marked()
            try:
                original()
            finally:
                parser.tokenizer = inner

        parser.mainLoop = mainLoop
        document = parser.parse(data, scripting=True, override_encoding="utf-8")
        self.body = None
        for html in document.iter("html"):
            for child in html:
                if child.tag == "body":
                    self.body = child
                    break
            break
        self.taken = []
        self.attributes = {}
        if self.body is not None:
            for name, value in list(self.body.attrib.items()):
                if name.startswith(MARK):
                    self.taken.append(int(name[len(MARK):]))
                else:
                    self.attributes[name] = value
            self.body.attrib.clear()
        self.taken.sort()
        # Whitespace aside: a text node of white space only goes too.
        self.tree = re.sub(r"\s+", "", parser.tree.testSerializer(document)).replace('|""', "")


def records(corpus):
    """The #data of every record that is a whole page."""
    for name in sorted(os.listdir(corpus)):
        if not name.endswith(".dat"):
            continue
        with open(os.path.join(corpus, name), encoding="utf-8", newline="") as f:
            lines = f.read().split("\n")
        i = 0
        while i < len(lines):
            if lines[i] != "#data":
                i += 1
                continue
            j = i + 1
            while j < len(lines) and not lines[j].startswith("#errors"):
                j += 1
            data = "\n".join(lines[i + 1:j])
            k = j
            fragment = False
            while k < len(lines) and lines[k] != "#data":
                if lines[k] == "#document-fragment":
                    fragment = True
                k += 1
            if not fragment:
                yield "%s:%d" % (name, i + 1), data
            i = k


# Pieces of pages that put the tokenizer and the tree builder to the test.
PIECES = [
    "<body>", "<BODY class=home bgcolor=red>", "<body\ttext=blue>", "<body/>", "<body\fid=x>", "<bodyx>",
    "<bodyd>", "<body\x0b>", "< body>", "<body\r\nlink=red>", '<body title="a>b" onload="go()">',
    "<body a='1'b=2>", "<body =x>", '<body class="x" BACKGROUND="p.gif">', "<body lang=en\n dir=rtl>",
    '<body title="broken\n>', "<body\n>", "<BoDy Alink=#fff>", "<body class=a class=b>",
    '<a title="<body>">', "<img alt='<body>'>", "<a title=<body>>", "<div <body>>", "<x<body>", "<frameset<body>",
    '</div title="<body>">', '<?php echo "<body x>"; ?>', "<?<body>", "</3<body>>", "<![CDATA[<body>]]>",
    "<!-- x --!><body>", "<!--><body>", "<!---><body>", "<!-- <body> -->", "<!--", "-->", "--!>", "<!DOCTYPE html>",
    '<!DOCTYPE x "<body>">', "<!x<body>>", "<title><body></title>", "<textarea><body></textarea>",
    "<style><body></style>", "<xmp><body></xmp>", "<iframe><body></iframe>", "<noembed><body></noembed>",
    "<noframes><body></noframes>", "<noscript><body></noscript>", "<script><body></script>",
    "<script><!--<script><body></script>--></script>", "<script><!--</script><body>", "<plaintext><body>",
    "<template><body></template>", "<template>", "</template>", "<svg><title><body></title></svg>",
    "<svg><style><body x=1></style></svg>", "<math><mi><style><body></style></mi></math>",
    "<svg><foreignObject><style><body></style></foreignObject></svg>", "<svg>", "</svg>", "<math>", "</math>",
    "<svg><![CDATA[<body>]]></svg>", "<svg><font color=red><style><body></style>", "<select><body></select>",
    "<select>", "</select>", "<frameset>", "<frameset></frameset>", "<table><body>", "<p>text</p>", "text",
    " ", "\n", "\r\n", "\t", "<", ">", "'", '"', "=", "/", "-", "!", "x", "<html>", "<head>", "</head>", "</body>",
    "<div>", "</div>", "</title>", "</script>", "</style>", "<SCRIPT>", "</SCRIPT >", "<title>", "<textarea>",
]


def random_pages(count, seed):
    rng = random.Random(seed)
    for n in range(count):
        yield "random:%d" % n, "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 10)))


def judge(old, new):
    """The kinds of disagreement of one page (empty when it is right)."""
    faults = []
    before = Parse(old)
    if old == new:
        if before.taken:
            faults.append("not changed, but a browser takes a BODY tag")
        return faults, None
    if not before.taken:
        faults.append("changed a page whose BODY tags a browser drops")
    after = Parse(new)
    if not after.taken or after.tokens[after.taken[0]].get("bgcolor") != COLOURS["bgcolor"]:
        faults.append("the new tag is not the first BODY tag a browser takes")
    else:
        for name, value in COLOURS.items():
            if after.attributes.get(name) != value:
                faults.append("colours not on the body element")
                break
    kept_before = {k: v for k, v in before.attributes.items() if k not in BUILT}
    kept_after = {k: v for k, v in after.attributes.items() if k not in BUILT}
    if kept_before != kept_after:
        faults.append("other attributes of the body element changed")
    if before.tree != after.tree:
        faults.append("the rest of the tree changed")
    start = outside_kept(old, new)
    if start is None:
        faults.append("bytes outside the tag's lines changed")
    return faults, start


def outside_kept(old, new):
    """Every byte before the tag's line and after it is as it was; the tag's lines are replaced by
    the text before the tag, the new tag and the text after it, each on a line of its own. Gives
    where the old tag began, or None."""
    at = new.find(NEW_TAG)
    if at < 0:
        return None
    end = at
    while end < len(new) and new[end] not in b"\r\n":
        end += 1
    if not new[at:end].endswith(b" >"):
        return None
    head, tail = new[:at], new[end:]
    starts = set()
    if old.startswith(head) and old[len(head):].lstrip(b" ").startswith(b"<"):
        starts.add(len(head) + len(old[len(head):]) - len(old[len(head):].lstrip(b" ")))
    for le in (b"\r\n", b"\n", b"\r"):
        text = head[:len(head) - len(le)]
        if head.endswith(le) and text and text[-1:] not in b"\r\n" and old.startswith(text) \
                and old[len(text):len(text) + 1] == b"<":
            starts.add(len(text))
    stops = set()
    if old.endswith(tail) and old[:len(old) - len(tail)].rstrip(b" ").endswith(b">"):
        stops.add(len(old[:len(old) - len(tail)].rstrip(b" ")))
    for le in (b"\r\n", b"\n", b"\r"):
        text = tail[len(le):]
        if tail.startswith(le) and text and text[:1] not in b"\r\n" and old.endswith(text) \
                and old[len(old) - len(text) - 1:len(old) - len(text)] == b">":
            stops.add(len(old) - len(text))
    return next((start for start in sorted(starts) for stop in stops if start < stop), None)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--reference", help="a helper that writes the second scanner's rewrite of each page")
    ap.add_argument("--random", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=22)
    ap.add_argument("--keep", help="keep the pages in this folder")
    args = ap.parse_args()
    if not os.path.isdir(args.corpus):
        print("SKIP: the html5lib tree-construction corpus is not at %s" % args.corpus)
        return 77

    started = time.monotonic()
    pages = []
    corpus_records = 0
    for name, data in records(args.corpus):
        corpus_records += 1
        raw = data.encode("utf-8", "surrogateescape")
        pages.append((name + " LF", raw))
        pages.append((name + " CRLF", raw.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")))
    for name, data in random_pages(args.random, args.seed):
        pages.append((name, data.encode()))

    work = args.keep or tempfile.mkdtemp(prefix="bodyoracle-")
    os.makedirs(os.path.join(work, "pages"), exist_ok=True)
    paths = []
    for n, (_, data) in enumerate(pages):
        path = os.path.join(work, "pages", "%05d.html" % n)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    command = [args.program, "apply", "--all"]
    for name, value in COLOURS.items():
        command += ["--" + name, value]
    subprocess.run(command + [os.path.join(work, "pages")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    judged = {"program": paths}
    if args.reference:
        ref = os.path.join(work, "reference")
        os.makedirs(ref, exist_ok=True)
        subprocess.run([args.reference, os.path.join(work, "pages"), ref, NEW_TAG.decode() + " >"], check=True)
        judged["second scanner"] = [os.path.join(ref, os.path.basename(p)) for p in paths]

    status = 0
    for who, outputs in judged.items():
        counts = {"changed": 0, "not changed": 0}
        faults = {}
        allowed = {}
        examples = []
        for (name, old), out in zip(pages, outputs):
            with open(out, "rb") as f:
                new = f.read()
            counts["changed" if old != new else "not changed"] += 1
            try:
                kinds, start = judge(old, new)
            except AssertionError:
                # html5lib's own assertions fail on a few pages; they are counted, not judged.
                counts["html5lib failed"] = counts.get("html5lib failed", 0) + 1
                continue
            if not kinds:
                continue
            reason = next((r for r, test in ALLOWED.items() if test(old, start)), None)
            if reason:
                allowed[reason] = allowed.get(reason, 0) + 1
                continue
            for kind in kinds:
                faults[kind] = faults.get(kind, 0) + 1
            if len(examples) < 12:
                examples.append((name, kinds, old, new))
        print("%s: %d corpus records, %d pages (%d changed, %d not changed, %d html5lib could not parse); "
              "disagreements: %s; allowed: %s"
              % (who, corpus_records, len(pages), counts["changed"], counts["not changed"],
                 counts.get("html5lib failed", 0), faults or "none", allowed or "none"))
        for name, kinds, old, new in examples:
            print("  %s: %s\n    old %r\n    new %r" % (name, "; ".join(kinds), old[:300], new[:300]))
        if faults:
            status = 1
    print("%.0f s" % (time.monotonic() - started))
    if not args.keep:
        shutil.rmtree(work)
    return status


if __name__ == "__main__":
    sys.exit(main())
