# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# What the browser build links into kelvara.wasm besides Kelvara's own
# code, each named by its Debian source package: the SPDX document, the
# licences in the web ZIP and the release's tests read it from here. For
# each it sets KELVARA_<name>_LICENSE (an SPDX expression), _ORIGINATOR,
# _FILES (a regular expression for the files of the ZIP built from it) and
# _PACKAGE (the Debian package whose copyright file, listing the licences
# of all the source holds, the ZIP carries), and lists the names in
# KELVARA_WEB_COMPONENTS.
set(KELVARA_WEB_COMPONENTS qt6-base emscripten fonts-dejavu)
set(KELVARA_qt6-base_LICENSE "LGPL-3.0-only OR GPL-2.0-only OR GPL-3.0-only")
set(KELVARA_qt6-base_ORIGINATOR "The Qt Company")
set(KELVARA_qt6-base_FILES "qtloader\\.js")
set(KELVARA_qt6-base_PACKAGE libqt6core6t64)
# Emscripten's own code, and the C and C++ libraries it builds from musl
# and LLVM.
set(KELVARA_emscripten_LICENSE "(MIT OR NCSA) AND MIT AND Apache-2.0 WITH LLVM-exception")
set(KELVARA_emscripten_ORIGINATOR "The Emscripten authors")
set(KELVARA_emscripten_FILES "kelvara\\.js")
set(KELVARA_emscripten_PACKAGE emscripten)
set(KELVARA_fonts-dejavu_LICENSE Bitstream-Vera)
set(KELVARA_fonts-dejavu_ORIGINATOR "The DejaVu fonts team")
set(KELVARA_fonts-dejavu_PACKAGE fonts-dejavu-core)
