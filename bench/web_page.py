#!/usr/bin/env python3
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

"""Usage: web_page.py [--runs N] FOLDER

Measures the browser build in FOLDER (its files as the web ZIP holds them):
what a browser downloads to show the page, raw and compressed as a web
server sends it (gzip at its highest level, and Brotli), and the time from
opening the page to the first frame that shows the house, in Debian 13's
headless Chromium, with SwiftShader's WebGL, from a local server and an
empty cache, N times (5 unless given): the median and the range."""

import argparse
import gzip
import pathlib
import statistics
import sys
import time

import brotli

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "web"))
from served_page import ServedPage  # noqa: E402

# What the page loads.
PAGE_FILES = ("index.html", "icon.png", "qtloader.js", "kelvara.js", "kelvara.wasm", "kelvara.data")

# Runs in the page before its own scripts: after each animation frame, in
# which Qt draws and composes the window, reads the frame back and notes
# the time of the first that holds the house's green.
FIRST_HOUSE_FRAME = """
(() => {
  // Qt keeps its canvas out of the page's reach, so its WebGL contexts are
  // noted as it makes them.
  const contexts = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    const context = getContext.call(this, type, ...rest);
    if (context && type.startsWith('webgl') && !contexts.includes(context))
      contexts.push(context);
    return context;
  };
  const showsHouse = gl => {
    const pixels = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
    gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    for (let i = 0; i < pixels.length; i += 4)
      if (pixels[i] === 0 && pixels[i + 1] === 178 && pixels[i + 2] === 0)
        return true;
    return false;
  };
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = callback => request(time => {
    callback(time);
    if (window.kelvaraHouseShownAt === undefined && contexts.some(showsHouse))
      window.kelvaraHouseShownAt = performance.now();
  });
})();
"""

# Bounds the wait for one first frame; only a hang runs past it.
HANG_TIMEOUT = 120


def first_house_frame(folder):
    """Milliseconds from opening the page to the house's first frame."""
    page = ServedPage(folder, before_load=FIRST_HOUSE_FRAME)
    try:
        deadline = time.monotonic() + HANG_TIMEOUT
        while time.monotonic() < deadline:
            shown = page.driver.execute_script("return window.kelvaraHouseShownAt;")
            if shown is not None:
                return shown
            time.sleep(0.1)
        raise SystemExit("The page showed no house within %d s" % HANG_TIMEOUT)
    finally:
        page.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[1])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("folder", type=pathlib.Path)
    arguments = parser.parse_args()
    if arguments.runs < 1:
        parser.error("--runs needs at least 1")
    missing = [name for name in PAGE_FILES if not (arguments.folder / name).is_file()]
    if missing:
        parser.error("%s has no %s: build it with scripts/build_web.sh" % (arguments.folder, ", ".join(missing)))

    print("%-14s %12s %12s %12s" % ("file", "bytes", "gzip -9", "brotli"))
    totals = [0, 0, 0]
    for name in PAGE_FILES:
        data = (arguments.folder / name).read_bytes()
        sizes = (len(data), len(gzip.compress(data, 9, mtime=0)), len(brotli.compress(data, quality=11)))
        totals = [t + s for t, s in zip(totals, sizes)]
        print("%-14s %12d %12d %12d" % ((name,) + sizes))
    print("%-14s %12d %12d %12d" % (("the page",) + tuple(totals)))

    times = [first_house_frame(arguments.folder) for _ in range(arguments.runs)]
    print("first frame with the house: median %.0f ms, %.0f to %.0f ms over %d runs"
          % (statistics.median(times), min(times), max(times), len(times)))


if __name__ == "__main__":
    main()
