#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# The browser pass: builds Kelvara for the browser as scripts/build_web.sh
# does, then, in the web-tests environment, configures the browser's tests
# (tests/web) in build-web-tests and runs them through CTest in Debian 13's
# headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/run_ctest.sh

if [ "${KELVARA_ENVIRONMENT:-}" != web-tests ]; then
    scripts/build_web.sh
    exec scripts/lib/environment.sh web-tests "$PWD/scripts/lib/test_web.sh"
fi
cmake -S tests/web -B build-web-tests -G Ninja -DKELVARA_WEB_BUILD="$PWD/build-web" >/dev/null
run_pass "Qt 6.8.2 for WebAssembly, Chromium" ctest --test-dir build-web-tests
