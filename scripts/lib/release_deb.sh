#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: release_deb.sh OUTPUT_DIR
# Builds the Debian source package of the project's files and the binary
# package from it with dpkg-buildpackage, and writes into OUTPUT_DIR the
# source package (.dsc and its tarball), the binary package with a copy of
# its SPDX document beside it, and the .buildinfo record of the build. The
# release runs it in the debian-build environment, a chroot that holds only
# what the build needs, so that the record lists that and nothing of the
# machine around it.
set -euo pipefail
cd "$(dirname "$0")/../.."

output=$(realpath -m -- "${1:?usage: $0 OUTPUT_DIR}")
: "${SOURCE_DATE_EPOCH:?is not set: the packages' times are the commit's}"
version=$(dpkg-parsechangelog --show-field Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The project's files alone, in a folder named as Debian's tools expect.
tree=$work/kelvara-$version
mkdir "$tree"
tar -c --exclude=./.signing --exclude='./build*' . | tar -x -C "$tree"

# The record lists these variables, so they are the same for every build:
# neither the caller's time zone and locale nor the machine's number of
# cores reach it.
(cd "$tree" && env -u TZ -u LC_ALL LANG=C.UTF-8 dpkg-buildpackage --build=full --jobs=1 \
    --no-sign >"$work/build.log" 2>&1) \
    || { tail -n 30 "$work/build.log" >&2; echo "dpkg-buildpackage failed (above)." >&2; exit 1; }

mkdir -p "$output"
package=$work/kelvara_${version}_$(dpkg --print-architecture).deb
record=${package%.deb}.buildinfo
cp "$work/kelvara_$version.dsc" "$work/kelvara_$version.tar.xz" "$package" "$output/"
dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/doc/kelvara/kelvara.spdx.json \
    >"$output/${package##*/}.spdx.json"
# dpkg-genbuildinfo dates the record by the clock; it takes the commit's
# time, as every other file of the release, so that the same commit gives
# the same record.
sed "s/^Build-Date: .*/Build-Date: $(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")/" "$record" \
    >"$output/${record##*/}"
