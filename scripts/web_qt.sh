#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Makes ready in KELVARA_WEB_QT (by default
# /var/cache/kelvara/web-qt/qt-6.8.2-wasm, under ~/.cache when not root) the
# Qt for WebAssembly that the browser build needs: Qt 6.8.2 built
# statically, without threads, with Core, Gui, Widgets, OpenGL,
# OpenGLWidgets and the wasm platform plugin. It unpacks the ready build in
# ../shared/wasm-qt/ when that is there and its checksum holds, and
# otherwise builds it once from Debian 13's own qt6-base source with
# Debian's emscripten, in the web-build environment
# (scripts/lib/environment.sh), whose Qt 6.8.2 gives the host tools (about
# 20 minutes on 2 cores). Does nothing when a complete build is there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
source scripts/lib/web_env.sh

if [ -z "$(web_qt_missing)" ]; then
    echo "Qt $web_qt_version for WebAssembly is ready in $KELVARA_WEB_QT"
    exit 0
fi
staging=$KELVARA_WEB_QT.staging

# Moves the build in $staging/qt6-wasm into place whole, or stops.
move_into_place() {
    local missing
    missing=$(qt_build_missing "$staging/qt6-wasm" "$web_qt_version" "${web_qt_files[@]}")
    if [ -n "$missing" ]; then
        echo "The Qt for WebAssembly made in $staging is not complete: it lacks $missing." >&2
        exit 1
    fi
    rm -rf "$KELVARA_WEB_QT"
    mv "$staging/qt6-wasm" "$KELVARA_WEB_QT"
    rm -rf "$staging"
    echo "Qt $web_qt_version for WebAssembly is ready in $KELVARA_WEB_QT"
}

if [ "${KELVARA_ENVIRONMENT:-}" != web-build ] && [ -f "$web_qt_ready" ]; then
    install_missing xz-utils
    if echo "$web_qt_ready_sha256  $web_qt_ready" | sha256sum --check --quiet; then
        echo "== Unpacking the ready Qt $web_qt_version for WebAssembly from $web_qt_ready"
        rm -rf "$staging"
        mkdir -p "$staging"
        tar -xJf "$web_qt_ready" -C "$staging"
        move_into_place
        exit 0
    fi
    echo "$web_qt_ready is not the expected build: building Qt from source instead." >&2
fi
[ "${KELVARA_ENVIRONMENT:-}" = web-build ] \
    || exec scripts/lib/environment.sh web-build "$PWD/scripts/web_qt.sh"

work=$KELVARA_WEB_QT.work
rm -rf "$work" "$staging"
mkdir -p "$work/build" "$staging"
echo "== Fetching Debian's qt6-base $web_qt_source source"
private_apt_with_sources "$work"
(cd "$work" && "${apt[@]}" source "qt6-base=$web_qt_source" >/dev/null)
qt_src=$(echo "$work"/qt6-base-*)

echo "== Building Qt $web_qt_version for WebAssembly (about 20 minutes on 2 cores)"
# Qt keeps its prefix and the paths of a few of its sources in the program.
# The ready build was made from /src for /opt/qt6-wasm; built as if from
# there, Qt gives a program that differs from the ready one's only in the
# build time that Qt writes into its compressed MIME database.
source_map=-ffile-prefix-map=$qt_src=/src/${qt_src##*/}
cd "$work/build"
EMSDK=/usr/share/emscripten "$qt_src/configure" -platform wasm-emscripten -qt-host-path /usr \
    -prefix /opt/qt6-wasm -release -static -no-feature-thread -feature-opengl \
    -nomake examples -nomake tests -no-feature-sql -no-feature-network \
    -no-feature-testlib -no-feature-xml -no-feature-printsupport \
    -no-feature-concurrent -no-feature-dbus \
    -- -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
       -DCMAKE_C_FLAGS="$source_map" -DCMAKE_CXX_FLAGS="$source_map" >"$work/configure.log" 2>&1 \
    || { tail -n 30 "$work/configure.log" >&2; echo "Configuring Qt failed; its log: $work/configure.log" >&2; exit 1; }
cmake --build . --parallel "$(nproc)" >"$work/build.log" 2>&1 \
    || { tail -n 30 "$work/build.log" >&2; echo "Building Qt failed; its log: $work/build.log" >&2; exit 1; }
DESTDIR=$staging cmake --install . >/dev/null
mv "$staging/opt/qt6-wasm" "$staging/qt6-wasm"
cd - >/dev/null
move_into_place
rm -rf "$work"
