#!/usr/bin/python3
"""Reads a report's HTML export the way a browser does.

html --file F [--screenshot PNG] [--probe X,Y,RRGGBB ...]
    Loads the file in headless Chromium and reads the DOM it built: the
    document must declare UTF-8 and a content policy, hold no script and no
    image, and consist of fixed-size page blocks. Prints one line per placed
    object: page number, kind, its text (line breaks as \\n). With
    --screenshot, takes a screenshot of the first page and checks the colour
    at each probe point (within 6 per channel).

Problems are printed as lines starting with "PROBLEM" and end the script
with exit code 1.
"""

import argparse
import os
import sys

# Chromium run as the pivot export tests run it, and their problem list.
from read_exports import chromium, line_text, problem, problems


def text_of(div):
    """The text of an object with <br> as a line break."""
    parts = [div.text or ""]
    for child in div:
        if child.tag == "br":
            parts.append("\n")
        else:
            problem(f"an object holds an element <{child.tag}>")
            parts.append(child.text_content())
        parts.append(child.tail or "")
    return "".join(parts)


def check_html(opts):
    import lxml.html

    raw = open(opts.file, "rb").read().decode("utf-8")
    url = "file://" + os.path.abspath(opts.file)
    dom = chromium(["--dump-dom"], url).decode("utf-8")
    doc = lxml.html.document_fromstring(dom)

    if doc.xpath("//script") or "<script" in raw.lower():
        problem("the document holds a script")
    if doc.xpath("//img") or doc.xpath("//b") or doc.xpath("//iframe"):
        problem("a text became an element")
    if not doc.xpath("//meta[@charset='utf-8']"):
        problem("no UTF-8 declaration")
    if not doc.xpath("//meta[@http-equiv='Content-Security-Policy']"):
        problem("no content security policy")

    body = doc.xpath("//body")[0]
    pages = [e for e in body if e.tag == "div"]
    if len(pages) != len(body):
        problem("the body holds more than page blocks")
    for number, page in enumerate(pages, 1):
        if page.get("class") != "page":
            problem(f"page {number} is not a page block")
        style = page.get("style", "")
        if "width:" not in style or "height:" not in style or "background" in style:
            problem(f"page {number} has no fixed size, or a background: {style}")
        for div in page:
            classes = div.get("class", "").split()
            if div.tag != "div" or "o" not in classes or len(classes) < 2:
                problem(f"page {number} holds something that is no object: {div.tag}")
                continue
            print(f"{number}\t{classes[1]}\t{line_text(text_of(div))}")

    if opts.screenshot:
        chromium(["--screenshot=" + opts.screenshot, "--window-size=816,1056",
                  "--hide-scrollbars"], url)
        from PIL import Image
        image = Image.open(opts.screenshot).convert("RGB")
        if image.convert("L").getextrema()[0] > 128:
            problem("the screenshot is blank")
        for probe in opts.probe or []:
            x, y, colour = probe.split(",")
            want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
            got = image.getpixel((int(x), int(y)))
            if any(abs(a - b) > 6 for a, b in zip(got, want)):
                problem(f"pixel {x},{y} is {got}, not {want}")


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    html = sub.add_parser("html")
    html.add_argument("--file", required=True)
    html.add_argument("--screenshot")
    html.add_argument("--probe", action="append")
    opts = parser.parse_args()
    if opts.command == "html":
        check_html(opts)
    for p in problems:
        print("PROBLEM " + p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
