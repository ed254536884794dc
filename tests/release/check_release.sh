#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: check_release.sh make PROJECT_DIR RELEASES
#        check_release.sh next RELEASES
#        check_release.sh reproducible RELEASES SPDX_SCHEMA COMPONENT,... WEB_COMPONENT,...
#        check_release.sh tampered RELEASES
#        check_release.sh signed RELEASES
# make: commits the project's working tree in a clone of it
#   (RELEASES/clone), shows that the release refuses the clone with an
#   uncommitted file, then releases the commit into the clone's release/,
#   which must leave the clone's status as git sees it alone, signed with a
#   code-signing certificate from a throwaway certificate authority given by
#   relative paths with spaces, and moves it to RELEASES/first; and lays out
#   RELEASES/signed-program as a Windows build for tst_windows_program. Last,
#   it raises the version in a commit after the first, with a new entry in
#   the Debian changelog, which also drops a file from the Windows packages.
# next: releases that commit, run from RELEASES, into "next release", a
#   copy of the first release with a file of the user's, which must
#   survive. Before that, a commit whose Windows resources do not compile
#   fails to release there, while its Debian package is built, and must
#   leave the folder as it was.
# Each release makes the apt repository, with a throwaway OpenPGP key, for
# a server on 127.0.0.1 at the port that RELEASES/port names.
# reproducible: the first release holds the Debian source package and
#   every package with its SPDX document and .buildinfo record, SHA256SUMS
#   checks out, each package's SPDX document checks out (check_spdx.py),
#   those of the Windows packages naming each COMPONENT and that of the
#   web ZIP each WEB_COMPONENT; each record names its Qt; the Debian
#   record lists the build's environment and not the releasing machine's;
#   the Debian package holds the program, its data and its menu entry,
#   depends on what it needs and lintian finds nothing in it or in the
#   source package; its program has the protections of Debian's own and
#   uses no private symbol of Qt; and scripts/rebuild.sh, run from
#   another folder minutes later under umask 077, in another time zone and
#   the C locale, finds it reproduced, the signed kelvara.exe being its
#   unsigned rebuild with the signature moved over; given a copy with a
#   changed byte it stops at the checksums.
# tampered: given the next release, unsigned, with its ZIP and its Debian
#   record changed along with SHA256SUMS, scripts/rebuild.sh names the ZIP
#   alone and the package, every other file being its rebuild's bytes.
# signed: osslsigncode, trusting that authority, accepts kelvara.exe from
#   the ZIP, the installer and the uninstaller it installs under Wine, and
#   refuses kelvara.exe with one byte changed or without its signature.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

make_releases() {
    local project=$1 releases=$2 output
    rm -rf --one-file-system "$releases"
    mkdir -p "$releases/signing keys"

    # A release is of a commit: the working tree's changes, committed.
    git clone -q --no-local "$project" "$releases/clone"
    "$project/scripts/lib/working_tree.sh" | tar -x -C "$releases/clone"
    git -C "$releases/clone" add -A
    git -C "$releases/clone" diff --cached --quiet \
        || git -C "$releases/clone" -c user.name=Kelvara -c user.email=developers@kelvara.org \
            commit -q -m "The working tree under test"

    (
        cd "$releases/signing keys"
        openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
            -subj "/CN=Kelvara test CA" -addext basicConstraints=critical,CA:TRUE \
            -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
        openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
            -subj "/CN=Kelvara test signer" 2>/dev/null
        printf '%s\n' extendedKeyUsage=codeSigning keyUsage=critical,digitalSignature \
            basicConstraints=CA:FALSE >signer.ext
        openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile signer.ext -out signer.pem 2>/dev/null
        echo "a throwaway password" >password
        openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem \
            -passout file:password -out signer.p12
        # The repository's key, and another that apt must not trust.
        for key in apt-key other-apt-key; do
            mkdir -m 700 "gnupg-$key"
            GNUPGHOME="gnupg-$key" gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
                --quick-generate-key "Kelvara test archive ($key)" ed25519 sign 2d
            GNUPGHOME="gnupg-$key" gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
                --export-secret-keys --armor >"$key.asc"
            GNUPGHOME="gnupg-$key" gpgconf --kill gpg-agent
        done
    )
    export KELVARA_APT_KEY="$releases/signing keys/apt-key.asc"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    echo "$port" >"$releases/port"
    export KELVARA_DOWNLOAD_URL=http://127.0.0.1:$port
    touch "$releases/clone/uncommitted"
    if output=$(cd "$releases/clone" && scripts/release.sh "$releases/refused" 2>&1); then
        fail "a tree with an uncommitted file was released"
    fi
    [[ $output == *"uncommitted changes"*"?? uncommitted"* ]] \
        || fail "the refusal of an uncommitted file does not say why: $output"
    [ ! -e "$releases/refused" ] || fail "the refused release made its folder"
    rm "$releases/clone/uncommitted"

    # Into the clone's own release/, which the tree as git sees it must not
    # gain, so that the next release is not refused.
    git -C "$releases/clone" status --porcelain >"$releases/clone-status"
    (cd "$releases/clone" && KELVARA_SIGNING_CERT="../signing keys/signer.p12" \
        KELVARA_SIGNING_PASSWORD_FILE="../signing keys/password" scripts/release.sh)
    git -C "$releases/clone" status --porcelain | diff "$releases/clone-status" - >&2 \
        || fail "the release left files that git sees in the tree (above)"
    mv "$releases/clone/release" "$releases/first"

    mkdir "$releases/signed-program"
    ln -s "$releases"/first/kelvara-*-win64.zip "$releases"/first/kelvara-*-win64.exe "$releases/signed-program/"
    unzip -j -q "$releases"/first/kelvara-*-win64.zip '*/bin/kelvara.exe' -d "$releases/signed-program"

    # A later commit of the next version, which no longer ships the
    # licences' README.
    git clone -q "$releases/clone" "$releases/clone-next"
    (
        cd "$releases/clone-next"
        version=$(dpkg-parsechangelog --show-field Version)
        next=${version%.*}.$((${version##*.} + 1))
        printf 'kelvara (%s) unstable; urgency=medium\n\n  * The next version.\n\n -- %s  %s\n\n' \
            "$next" "The Kelvara developers <developers@kelvara.org>" "$(LC_ALL=C date -R)" \
            | cat - debian/changelog >changelog.next
        mv changelog.next debian/changelog
        sed -i '/install(FILES ${CMAKE_CURRENT_BINARY_DIR}\/licenses.txt DESTINATION licenses RENAME README.txt)/d' \
            packaging/CMakeLists.txt
        git -c user.name=Kelvara -c user.email=developers@kelvara.org \
            commit -q -a -m "Kelvara $next"
    )
}

# The next version, released into a copy of the first release, which holds
# the repository, and a file of the user's.
make_next_release() {
    local releases=$1
    export KELVARA_APT_KEY="$releases/signing keys/apt-key.asc"
    export KELVARA_DOWNLOAD_URL=http://127.0.0.1:$(cat "$releases/port")
    cp -r "$releases/first" "$releases/next release"
    echo "the user's own notes" >"$releases/next release/kelvara-notes.txt"

    # A release that fails half-way, its Windows resources not compiling
    # while its Debian package is built, leaves the folder as it was.
    git clone -q "$releases/clone-next" "$releases/clone-broken"
    echo "not a resource" >>"$releases/clone-broken/packaging/windows/kelvara.rc"
    git -C "$releases/clone-broken" -c user.name=Kelvara -c user.email=developers@kelvara.org \
        commit -q -a -m "Resources that do not compile"
    cp -a "$releases/next release" "$releases/before"
    if (cd "$releases" && clone-broken/scripts/release.sh "next release") >"$releases/broken.log" 2>&1; then
        fail "a release whose Windows build fails reported success"
    fi
    grep -q "== Release: the Windows ZIP" "$releases/broken.log" \
        || fail "the failing release stopped before its builds: $(tail -n 5 "$releases/broken.log")"
    diff -r "$releases/before" "$releases/next release" >&2 || fail "a failed release changed its folder (above)"
    [ -z "$(find "$releases" -maxdepth 1 -name '.next release*')" ] \
        || fail "a failed release left $(find "$releases" -maxdepth 1 -name '.next release*')"

    (cd "$releases" && clone-next/scripts/release.sh "next release")
    [ "$(cat "$releases/next release/kelvara-notes.txt")" = "the user's own notes" ] \
        || fail "the release did not keep a file it had not made"
    (cd "$releases/next release" && ls | grep -v -x kelvara-notes.txt) \
        | diff <(cd "$releases/first" && ls | sed "s/$(dpkg-parsechangelog -l "$releases/clone/debian/changelog" \
            --show-field Version)/$(dpkg-parsechangelog -l "$releases/clone-next/debian/changelog" \
            --show-field Version)/") - >&2 \
        || fail "the next release's folder does not hold the files of one release and the user's (above)"
}

# Runs rebuild.sh of the clone $1 as a user would, from another folder, on
# the download in $2; the output goes to $3.
rebuild() {
    (cd "$releases" && umask 077 && TZ=Asia/Tokyo LC_ALL=C "$1/scripts/rebuild.sh" "$2") >"$3" 2>&1
}

check_reproducible() {
    local releases=$1 schema=$2 components=$3 web_components=$4 package file record program deb extracted remarks
    local protection protections
    for package in 'kelvara-*-win64.zip' 'kelvara-*-win64.exe' 'kelvara-*-web.zip' 'kelvara_*_amd64.deb'; do
        for file in "$package" "$package.spdx.json" "${package%.*}.buildinfo"; do
            compgen -G "$releases/first/$file" >/dev/null || fail "the release has no $file"
        done
    done
    for file in 'kelvara_*.dsc' 'kelvara_*.tar.xz'; do
        compgen -G "$releases/first/$file" >/dev/null || fail "the release has no $file"
    done
    (cd "$releases/first" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS of the release"
    python3 "$here/../system/check_spdx.py" "$schema" "$releases"/first/*.deb "$releases"/first/*.exe || status=1
    python3 "$here/../system/check_spdx.py" "$schema" --expect "$components" \
        "$releases"/first/*-win64.zip || status=1
    python3 "$here/../system/check_spdx.py" "$schema" --expect "$web_components" \
        "$releases"/first/*-web.zip || status=1

    # What each record says built it: the exact versions of the tools. The
    # Debian package's lists its clean build environment, which holds
    # none of the test tools of the machine that released it.
    for record in "$releases"/first/*.buildinfo; do
        grep -qE '^ (cmake|g\+\+|qt6-base-dev(:amd64)?) \(= [^ ]+\),$' "$record" \
            || fail "${record##*/} names no exact version of the compiler, CMake or Qt"
    done
    grep -q '^X-Kelvara-Windows-Qt: Qt [0-9.]*, sha256 [0-9a-f]\{64\} over its files$' \
        "$releases"/first/kelvara-*-win64.buildinfo || fail "the Windows record does not name its Qt for Windows"
    grep -q '^X-Kelvara-Web-Qt: Qt [0-9.]*, sha256 [0-9a-f]\{64\} over its files$' \
        "$releases"/first/kelvara-*-web.buildinfo || fail "the web record does not name its Qt for WebAssembly"
    ! grep -E '^ (lintian|wine|xvfb) \(' "$releases"/first/kelvara_*_amd64.buildinfo \
        || fail "the Debian package's record lists packages of the releasing machine (above)"

    # What the Debian package holds and needs, as Debian asks.
    deb=$(echo "$releases"/first/kelvara_*_amd64.deb)
    extracted=$(mktemp -d)
    dpkg-deb -x "$deb" "$extracted"
    for file in usr/bin/kelvara usr/libexec/kelvara/kelvara usr/share/kelvara/assets/shaders/default.vert \
        usr/share/kelvara/assets/shaders/default.frag usr/share/applications/org.kelvara.kelvara.desktop \
        usr/share/metainfo/org.kelvara.kelvara.metainfo.xml \
        usr/share/icons/hicolor/scalable/apps/org.kelvara.kelvara.svg usr/share/man/man1/kelvara.1.gz \
        usr/share/doc/kelvara/copyright usr/share/doc/kelvara/changelog.gz; do
        [ -f "$extracted/$file" ] || fail "the Debian package has no /$file"
    done
    grep -qx 'Exec=/usr/bin/kelvara' "$extracted"/usr/share/applications/*.desktop \
        && grep -qx 'Path=/usr/share/kelvara' "$extracted"/usr/share/applications/*.desktop \
        || fail "the Debian package's menu entry does not name its files under /usr"
    for package in libqt6widgets6 libqt6openglwidgets6 libqt6opengl6 libqt6gui6 libqt6core6 libc6 qt6-qpa-plugins; do
        dpkg-deb --field "$deb" Depends | grep -qw "$package" || fail "the Debian package does not depend on $package"
    done
    remarks=$(lintian --fail-on error,warning "$deb" "$releases"/first/kelvara_*.dsc 2>&1) \
        || fail "lintian: $remarks"

    # The protections that Debian's compiler flags give, and Qt's public
    # API alone, which is what lets one package serve every Qt 6.4 and later.
    program=$extracted/usr/libexec/kelvara/kelvara
    protections=$(hardening-check "$program" || true)
    for protection in "Stack protected" "Immediate binding"; do
        grep -q "^ $protection: yes" <<<"$protections" || fail "the program lacks '$protection': $protections"
    done
    ! objdump -T "$program" | grep Qt_6_PRIVATE_API || fail "the program uses Qt's private API (above)"
    rm -rf "$extracted"

    if rebuild clone first "$releases/rebuilt.txt"; then
        echo "scripts/rebuild.sh: $(tail -n 1 "$releases/rebuilt.txt")"
    else
        fail "scripts/rebuild.sh did not reproduce the release:"
        cat "$releases/rebuilt.txt" >&2
    fi
    tail -n 1 "$releases/rebuilt.txt" | grep -q '^Reproduced: .*the signed program in kelvara-.*-win64.zip is the rebuilt one signed' \
        || fail "its last line does not say it is reproduced, with the signed program its rebuild signed"

    # A download that is not what its checksums say stops before any build.
    cp -r "$releases/first" "$releases/changed download"
    printf 'X' | dd of="$(echo "$releases/changed download"/kelvara-*-win64.zip)" bs=1 seek=2000 conv=notrunc status=none
    ! rebuild clone "changed download" "$releases/changed.txt" \
        && grep -q 'kelvara-.*-win64.zip: FAILED' "$releases/changed.txt" \
        && ! grep -q '== Releasing' "$releases/changed.txt" \
        || fail "a download that its checksums do not match was not refused at once: $(cat "$releases/changed.txt")"
}

# The next release, which is unsigned, with its ZIP and its Debian record
# saying other than their build, and checksums to match, as a mirror that
# serves both would: rebuild.sh names those two, and so every other file,
# the installer among them, is its rebuild's bytes.
check_tampered() {
    releases=$1
    mkdir "$releases/tampered download"
    while read -r _ name; do
        cp "$releases/next release/${name#\*}" "$releases/tampered download/"
    done <"$releases/next release/SHA256SUMS"
    (
        cd "$releases/tampered download"
        printf 'X' | dd of="$(echo kelvara-*-win64.zip)" bs=1 seek=2000 conv=notrunc status=none
        sed -i 's/^ cmake (= \(.*\)),$/ cmake (= \1+other),/' kelvara_*_amd64.buildinfo
        sha256sum kelvara[-_]* >SHA256SUMS
    )
    if rebuild clone-next "tampered download" "$releases/tampered.txt"; then
        fail "scripts/rebuild.sh reproduced a tampered release"
    fi
    tail -n 1 "$releases/tampered.txt" | grep -q '^Not reproduced: kelvara-.*-win64.zip differs.*_amd64.buildinfo (cmake)' \
        || fail "scripts/rebuild.sh did not name the changed ZIP alone and the package: $(cat "$releases/tampered.txt")"
    [ $status -ne 0 ] || echo "scripts/rebuild.sh named the changed file and package: $(tail -n 1 "$releases/tampered.txt")"
}

verify() {
    osslsigncode verify -CAfile "$releases/signing keys/ca.pem" -in "$1" >"$work/verify.txt" 2>&1
}

check_signed() {
    local releases=$1 file
    work=$(mktemp -d)
    trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT

    unzip -j -q "$releases"/first/kelvara-*-win64.zip '*/bin/kelvara.exe' -d "$work/signed"
    verify "$work/signed/kelvara.exe" || fail "kelvara.exe from the ZIP does not verify: $(cat "$work/verify.txt")"
    verify "$releases"/first/kelvara-*-win64.exe || fail "the installer does not verify: $(cat "$work/verify.txt")"
    osslsigncode remove-signature -in "$work/signed/kelvara.exe" -out "$work/unsigned.exe" >/dev/null
    ! verify "$work/unsigned.exe" || fail "kelvara.exe without its signature verifies"

    source "$here/../../scripts/lib/windows_env.sh"
    make_wine_prefix "$work/prefix"
    wine "$(echo "$releases"/first/kelvara-*-win64.exe)" /S '/D=C:\Kelvara'
    wineserver -w
    file=$work/prefix/drive_c/Kelvara/Uninstall.exe
    if [ ! -f "$file" ]; then
        fail "the installer wrote no uninstaller"
    else
        verify "$file" || fail "the uninstaller does not verify: $(cat "$work/verify.txt")"
    fi

    # One byte changed in the middle of the program's code.
    cp "$work/signed/kelvara.exe" "$work/changed.exe"
    printf '\x5a' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc status=none
    cmp -s "$work/changed.exe" "$work/signed/kelvara.exe" && printf '\x5b' \
        | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc status=none
    ! verify "$work/changed.exe" || fail "kelvara.exe with a byte changed still verifies"

    [ $status -ne 0 ] || echo "kelvara.exe, the installer and the uninstaller are signed; a changed byte" \
        "or a removed signature fails"
}

case ${1:-} in
    make) make_releases "$2" "$3" ;;
    next) make_next_release "$2" ;;
    reproducible) check_reproducible "$2" "$3" "$4" "$5" ;;
    tampered) check_tampered "$2" ;;
    signed) check_signed "$2" ;;
    *) echo "usage: see the head of $0" >&2; exit 2 ;;
esac
exit $status
