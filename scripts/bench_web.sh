#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: bench_web.sh [RUNS]
# Builds Kelvara for the browser (scripts/build_web.sh) and measures its
# page (bench/web_page.py) in the web-tests environment: what a browser
# downloads, raw, with gzip and with Brotli, and the time from opening the
# page to the house's first frame in Debian 13's headless Chromium, RUNS
# times (5 by default) from an empty cache.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [RUNS], where RUNS is a number of runs, 1 or more" >&2
    exit 2
fi
scripts/build_web.sh >/dev/null
exec scripts/lib/environment.sh web-tests python3 -B bench/web_page.py --runs "$runs" build-web/install
