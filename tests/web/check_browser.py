#!/usr/bin/env python3
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

"""Kelvara's page in headless Chromium, driven through chromium-driver as a
person would use it, with real key and mouse events.

Usage: check_browser.py FOLDER

Serves FOLDER, the files of the browser build as they ship, on 127.0.0.1,
opens the page and checks that it shows the window at its fixed size in the
middle, that the house's parts stand where the view's 200 by 200 scene puts
them, within a pixel, with smoothed edges, and that typed coordinates and a
press of the button move the house, text that is no number to 0. With the
shaders broken, the view shows its background alone.
"""

import io
import pathlib
import shutil
import sys
import tempfile
import time
import unittest

from PIL import Image
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from served_page import ServedPage

# Bounds a wait on the browser; only a hang runs past it, even on a machine
# loaded to twice its cores.
HANG_TIMEOUT = 120
WINDOW = (312, 400)

# Colours as the 8-bit framebuffer holds them inside a shape.
BACKGROUND = (196, 237, 242)
GREEN = (0, 178, 0)
BROWN = (89, 64, 51)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)


def same_color(a, b):
    return all(abs(x - y) <= 1 for x, y in zip(a, b))


def coverage(pixel, inside, outside):
    """How much of a pixel is of the colour inside rather than outside, as
    multisampling blends the two at an edge: 0 to 1."""
    d = [i - o for i, o in zip(inside, outside)]
    return sum((p - o) * di for p, o, di in zip(pixel, outside, d)) / sum(di * di for di in d)


def wait_for(condition, what):
    """Polls condition until it returns an empty text; fails with the last
    text it returned after HANG_TIMEOUT."""
    deadline = time.monotonic() + HANG_TIMEOUT
    while True:
        failure = condition()
        if not failure:
            return
        if time.monotonic() > deadline:
            raise AssertionError("%s: %s" % (what, failure))
        time.sleep(0.2)


def bounds(image, color):
    """The smallest (left, top, right, bottom) box, right and bottom
    excluded, holding every pixel of the colour; None if there is none."""
    pixels = image.load()
    width, height = image.size
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            if same_color(pixels[x, y], color):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


class View:
    """The house view on the screen: where it is, and the scene in it."""

    def __init__(self, shot, box):
        self.shot = shot
        self.left, self.top, right, bottom = box
        self.width, self.height = right - self.left, bottom - self.top

    def edges(self, horizontal, across, inside, part, outside):
        """The run of pixels at least half of the colour part (against
        outside) on the line at scene coordinate across, through the scene
        point inside on it: its start and end in pixels from the view's
        edge, or None if that point is not of the part."""
        pixels = self.shot.load()
        length = self.width if horizontal else self.height
        if horizontal:
            line = self.top + int(across * self.height / 200)
            covered = lambda i: coverage(pixels[self.left + i, line], part, outside) >= 0.5
        else:
            line = self.left + int(across * self.width / 200)
            covered = lambda i: coverage(pixels[line, self.top + i], part, outside) >= 0.5
        start = int(inside * length / 200)
        if not covered(start):
            return None
        end = start + 1
        while start > 0 and covered(start - 1):
            start -= 1
        while end < length and covered(end):
            end += 1
        return start, end

    def house_mismatch(self, x, y):
        """Where the parts of the house at (x, y) are not where the scene puts
        them, within a pixel, as text; empty when all are."""
        # Part, line (horizontal or not, at which scene coordinate), a point
        # of the part on it, the colour beside the edges measured, and the
        # scene coordinates of those edges (None for one not measured).
        parts = [
            ("body", True, y + 80, x + 10, GREEN, BACKGROUND, x, x + 100),
            ("body", False, x + 90, y + 50, GREEN, BROWN, y, y + 100),
            ("roof", True, y - 20, x + 50, BROWN, BACKGROUND, x + 14, x + 86),
            ("roof", False, x + 50, y - 10, BROWN, BACKGROUND, y - 50, None),
            ("window", True, y + 30, x + 25, BLACK, GREEN, x + 20, x + 50),
            ("window", False, x + 25, y + 25, BLACK, GREEN, y + 20, y + 38),
            ("frame", False, x + 25, y + 40, WHITE, BLACK, y + 38, y + 42),
            ("frame", True, y + 55, x + 35, WHITE, BLACK, x + 33, x + 37),
        ]
        mismatches = []
        for name, horizontal, across, inside, part, outside, start, end in parts:
            if not (0 <= across < 200 and 0 <= inside < 200):
                continue
            length = self.width if horizontal else self.height
            run = self.edges(horizontal, across, inside, part, outside)
            expected = [None if e is None else min(max(e, 0), 200) * length / 200 for e in (start, end)]
            if run is None or any(e is not None and abs(r - e) > 1 for r, e in zip(run, expected)):
                mismatches.append("%s along %s %g: %s, not %s" % (
                    name, "y" if horizontal else "x", across, run,
                    ["-" if e is None else round(e, 1) for e in expected]))
        return "; ".join(mismatches)

    def roof_is_smoothed(self, x, y):
        """Whether along a row across the roof's slopes some pixel lies
        strictly between the background and the roof colour on every
        channel, as multisampling blends them."""
        pixels = self.shot.load()
        row = self.top + int((y - 20) * self.height / 200)
        return any(all(b < c < a for b, c, a in zip(BROWN, pixels[self.left + i, row], BACKGROUND))
                   for i in range(self.width))


def shot(page):
    return Image.open(io.BytesIO(page.driver.get_screenshot_as_png())).convert("RGB")


def view_of(page):
    """The house view in the page's window; None while there is none."""
    x, y, width, height = (round(v) for v in page.window_rect())
    window = shot(page).crop((x, y, x + width, y + height))
    box = bounds(window, BACKGROUND)
    return View(window, box) if box else None


class BrowserTest(unittest.TestCase):
    # The tests run in the order of their names, on one page: the house at
    # its first place is checked before coordinates are typed.
    @classmethod
    def setUpClass(cls):
        cls.page = ServedPage(FOLDER)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def shot(self):
        return shot(self.page)

    def view(self):
        return view_of(self.page)

    def wait_for_house(self, x, y):
        def mismatch():
            view = self.view()
            if view is None:
                return "no view of the house on the page"
            return view.house_mismatch(x, y) or ("" if y < 20 or view.roof_is_smoothed(x, y)
                                                 else "the roof's edges are not smoothed")
        wait_for(mismatch, "the house at (%d, %d)" % (x, y))

    def test_1_page_shows_the_window_in_the_middle(self):
        wait_for(lambda: "" if self.view() else "no view yet", "the view")
        x, y, width, height = self.page.window_rect()
        self.assertEqual((width, height), WINDOW)
        viewport = self.page.driver.execute_script("return [innerWidth, innerHeight];")
        self.assertGreaterEqual(viewport[1], WINDOW[1])
        self.assertEqual((x, y), tuple((v - w) / 2 for v, w in zip(viewport, WINDOW)))
        # The form fills the window above the view: a prompt and labels in
        # dark text over the window's colour, and the white fields.
        view = self.view()
        form = self.shot().crop((int(x), int(y), int(x + width), int(y + view.top)))
        self.assertGreater(view.top, 90)
        self.assertEqual(view.width, WINDOW[0] - 2 * view.left)
        self.assertIsNotNone(bounds(form, WHITE), "no field in the form")
        self.assertGreater(sum(1 for p in form.getdata() if max(p) < 80), 200, "no text in the form")

    def test_2_house_stands_at_its_first_place(self):
        self.wait_for_house(75, 100)

    def test_3_typed_coordinates_move_the_house(self):
        view = self.view()
        # A press on the view, which takes no focus, brings the window
        # forward with the x field focused, as the first in the form.
        body = self.page.driver.find_element("id", "screen")
        _, _, width, height = self.page.window_rect()
        actions = ActionChains(self.page.driver)
        actions.move_to_element_with_offset(body, view.left + 5 - width / 2, view.top + 5 - height / 2)
        actions.click().perform()
        for x, y, shown in (("20", "40", (20, 40)), ("abc", "abc", (0, 0))):
            ActionChains(self.page.driver) \
                .key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).send_keys(x) \
                .send_keys(Keys.TAB) \
                .key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).send_keys(y) \
                .send_keys(Keys.TAB).send_keys(Keys.SPACE) \
                .key_down(Keys.SHIFT).send_keys(Keys.TAB).send_keys(Keys.TAB).key_up(Keys.SHIFT) \
                .perform()
            self.wait_for_house(*shown)


    def test_4_broken_shaders_leave_the_background_alone(self):
        # kelvara.data holds the shaders' text; the same number of other
        # bytes leaves the program reading shaders that do not compile.
        with tempfile.TemporaryDirectory() as folder:
            copy = pathlib.Path(folder, "page")
            shutil.copytree(FOLDER, copy)
            data = copy / "kelvara.data"
            data.write_bytes(b"#" * data.stat().st_size)
            page = ServedPage(copy)
            try:
                wait_for(lambda: "" if view_of(page) else "no view yet", "the view")
                view = view_of(page)
                window = view.shot.crop((view.left, view.top, view.left + view.width, view.top + view.height))
                self.assertEqual([p for p in window.getdata() if not same_color(p, BACKGROUND)][:5], [])
                self.assertEqual((view.width, view.height), (self.view().width, self.view().height))
            finally:
                page.close()


if __name__ == "__main__":
    FOLDER = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
