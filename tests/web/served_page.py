# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

"""Kelvara's page, served from a folder on 127.0.0.1 and opened in Debian's
headless Chromium, with SwiftShader's WebGL 2, through chromium-driver.
The browser tests and the page's benchmark share it."""

import functools
import http.server
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# The browser's window, of which the page gets what its frame leaves.
BROWSER_WINDOW = (500, 600)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class ServedPage:
    def __init__(self, folder, before_load=None):
        """Serves folder and opens its page; the script before_load, if
        given, runs in the page before any of its own."""
        handler = functools.partial(QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless", "--no-sandbox", "--enable-unsafe-swiftshader",
                         "--use-angle=swiftshader", "--force-device-scale-factor=1",
                         "--window-size=%d,%d" % BROWSER_WINDOW):
            options.add_argument(argument)
        try:
            self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        except Exception:
            self._stop_server()
            raise
        if before_load:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})
        self.driver.get("http://127.0.0.1:%d/" % self.server.server_address[1])

    def _stop_server(self):
        self.server.shutdown()
        self.server.server_close()

    def close(self):
        self.driver.quit()
        self._stop_server()

    def window_rect(self):
        """The window's place on the page: x, y, width and height."""
        return self.driver.execute_script(
            "const r = document.getElementById('screen').getBoundingClientRect();"
            "return [r.x, r.y, r.width, r.height];")
