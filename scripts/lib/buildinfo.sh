#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: buildinfo.sh RECORD PACKAGE...
# Writes RECORD, a record of what built the PACKAGEs (the Windows ZIP and
# installer, or the web ZIP) in Debian's .buildinfo format: the commit they
# come from, their checksums, the build's date, the environment variables
# that shape the bytes, every package installed on the system that built
# them, with its exact version, and the Qt for Windows or for WebAssembly
# they were built against, by a checksum over its files. Run where the
# packages were built, as the release does.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/windows_env.sh
source scripts/lib/web_env.sh

record=${1:?usage: $0 RECORD PACKAGE...}
shift
[ $# -gt 0 ] || { echo "usage: $0 RECORD PACKAGE..." >&2; exit 2; }
: "${SOURCE_DATE_EPOCH:?is not set: the record's date is the build's}"

checksums() {
    local tool=$1 package
    for package in "${@:2}"; do
        printf ' %s %s %s\n' "$("$tool" <"$package" | cut -d' ' -f1)" "$(stat -c %s "$package")" "${package##*/}"
    done
}

version=${1##*/kelvara-}
case $version in
    *-web.zip)
        version=${version%-web.zip} architecture=wasm32 platform=Web
        qt=$KELVARA_WEB_QT qt_version=$web_qt_version qt_sources="qt6-base $web_qt_source" ;;
    *)
        version=${version%-win64.*} architecture=windows-amd64 platform=Windows
        qt=$KELVARA_WINDOWS_QT qt_version=$windows_qt_version qt_sources=$windows_qt_sources ;;
esac

{
    echo "Format: 1.0"
    echo "Source: kelvara"
    echo "Binary: kelvara"
    echo "Architecture: $architecture"
    echo "Version: $version"
    echo "X-Kelvara-Commit: ${KELVARA_COMMIT:-unknown}"
    echo "Checksums-Md5:"
    checksums md5sum "$@"
    echo "Checksums-Sha1:"
    checksums sha1sum "$@"
    echo "Checksums-Sha256:"
    checksums sha256sum "$@"
    echo "Build-Origin: $(. /etc/os-release && echo "$NAME" | sed 's: GNU/Linux$::')"
    echo "Build-Architecture: $(dpkg --print-architecture)"
    echo "Build-Date: $(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")"
    qt_checksum=$(cd "$qt" && find . \( -type f -o -type l \) -print0 | LC_ALL=C sort -z \
        | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)
    echo "X-Kelvara-$platform-Qt: Qt $qt_version, sha256 $qt_checksum over its files"
    echo "X-Kelvara-$platform-Qt-Sources: $qt_sources"
    echo "Installed-Build-Depends:"
    dpkg-query --show --showformat '${db:Status-Abbrev}${binary:Package} (= ${Version})\n' \
        | sed -n 's/^ii *\(.*\)/ \1,/p' | LC_ALL=C sort | sed '$ s/,$//'
    echo "Environment:"
    for variable in DEB_BUILD_MAINT_OPTIONS SOURCE_DATE_EPOCH; do
        [ -z "${!variable:-}" ] || echo " $variable=\"${!variable}\""
    done
} >"$record"
