#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: release.sh [--allow-dirty] [FOLDER]
# Makes the release of the current commit in FOLDER (release/ in the
# project by default; a relative FOLDER is taken from where it is run): the
# Debian source package and the one binary package for every Debian
# release, built with dpkg-buildpackage in the debian-build environment
# (scripts/lib/release_deb.sh), with its .buildinfo record; the Windows ZIP
# and installer (scripts/build_windows.sh), with a .buildinfo that records
# the windows-build environment that built them (scripts/lib/buildinfo.sh);
# the web ZIP (scripts/build_web.sh), with a .buildinfo of the web-build
# environment; and SHA256SUMS over them all. scripts/lib/environment.sh
# makes the environments and says where they run; scripts/web_qt.sh readies
# Qt for WebAssembly first.
# It builds the commit's files, exported into a folder of their own, at the
# commit's time (SOURCE_DATE_EPOCH, unless one is set) and with umask 022,
# so that the same commit, built with the same tools, gives the same bytes
# wherever, whenever and by whomever it is released. It refuses a tree with
# uncommitted changes; --allow-dirty releases the files of the working tree
# instead. Of what FOLDER holds, it replaces only the files that an earlier
# release wrote there, as that release's SHA256SUMS lists them. The new
# FOLDER is made beside it and takes its place at the end, so a release that
# fails leaves FOLDER as it was.
# With a PKCS#12 certificate in KELVARA_SIGNING_CERT (its password in the
# file KELVARA_SIGNING_PASSWORD_FILE names, if it has one, and a time-stamp
# server in KELVARA_SIGNING_TIMESTAMP_URL, if one is to be asked), it signs
# kelvara.exe, the installer and the installer's uninstaller with
# Authenticode (packaging/windows/sign.sh).
# With an OpenPGP secret key in the file KELVARA_APT_KEY, it also adds the
# Debian packages to the apt repository in FOLDER/debian, signed with that
# key (scripts/lib/apt_repository.sh). The repository and the Windows
# installer's winget manifests, in FOLDER/winget, name the download
# address in KELVARA_DOWNLOAD_URL (https://kelvara.org/download by default).
set -euo pipefail

usage() { echo "usage: $0 [--allow-dirty] [FOLDER]" >&2; exit 2; }
allow_dirty=false
folder=
for argument; do
    case $argument in
        --allow-dirty) allow_dirty=true ;;
        -*) usage ;;
        *) [ -z "$folder" ] || usage; folder=$(realpath -m -- "$argument") ;;
    esac
done

# A certificate the user named but that cannot be used would give an
# unsigned release, so it ends the release before any work.
for variable in KELVARA_SIGNING_CERT KELVARA_SIGNING_PASSWORD_FILE KELVARA_APT_KEY; do
    file=${!variable:-}
    [ -n "$file" ] || continue
    if [ ! -f "$file" ] || [ ! -r "$file" ]; then
        echo "$variable names '$file', which is not a file that can be read: no release was made." >&2
        exit 1
    fi
    file=$(realpath -- "$file")
    printf -v "$variable" %s "$file"
done
if [ -n "${KELVARA_SIGNING_PASSWORD_FILE:-}" ] && [ -z "${KELVARA_SIGNING_CERT:-}" ]; then
    echo "KELVARA_SIGNING_PASSWORD_FILE is set but KELVARA_SIGNING_CERT is not: no release was made." >&2
    exit 1
fi

cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
source scripts/lib/windows_env.sh
source scripts/lib/web_env.sh
folder=${folder:-$PWD/release}

install_missing git gpg
export KELVARA_DOWNLOAD_URL=${KELVARA_DOWNLOAD_URL:-https://kelvara.org/download}
repository=$folder/debian
if [ -n "${KELVARA_APT_KEY:-}" ]; then
    # The key signs in a keyring of the release's own, which holds nothing
    # else.
    keyring=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-gnupg.XXXXXX")
    export GNUPGHOME=$keyring
    trap 'gpgconf --kill gpg-agent 2>/dev/null; rm -rf "$keyring"' EXIT
    signers=$(gpg --batch --quiet --import "$KELVARA_APT_KEY" 2>/dev/null \
        && gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "sec" && $12 ~ /S/' | wc -l || true)
    if [ "$signers" != 1 ]; then
        echo "KELVARA_APT_KEY names '$KELVARA_APT_KEY', which does not hold one OpenPGP secret key" \
             "that can sign: no release was made." >&2
        exit 1
    fi
    # Users trust the key the repository was first signed with, and apt
    # keeps the newest Release it has seen.
    if [ -f "$repository/kelvara-archive-keyring.pgp" ] \
        && ! gpg --batch --export | cmp -s - "$repository/kelvara-archive-keyring.pgp"; then
        echo "The apt repository in $repository is signed with another key than KELVARA_APT_KEY's:" \
             "no release was made." >&2
        exit 1
    fi
    echo "The apt repository in $repository will be signed with the key in $KELVARA_APT_KEY."
else
    echo "No apt repository will be made or changed: KELVARA_APT_KEY names no OpenPGP key."
fi

commit=$(git rev-parse HEAD)
dirty=
[ -z "$(git status --porcelain)" ] || dirty=-dirty
if ! $allow_dirty && [ -n "$dirty" ]; then
    echo "The tree has uncommitted changes, and a release is a commit: commit them," \
         "or give --allow-dirty to release the working tree's files as they are." >&2
    git status --short >&2
    exit 1
fi
require_windows_qt
scripts/web_qt.sh

# The files that an earlier release wrote into the folder: those its
# SHA256SUMS lists, as long as they are still what it wrote. Anything else
# there is the user's, and the release neither deletes nor overwrites it.
earlier=()
if [ -f "$folder/SHA256SUMS" ]; then
    while read -r sum name; do
        name=${name#\*}
        if [[ $name != kelvara[-_]* || $name == */* ]]; then
            echo "$folder/SHA256SUMS lists $name, which no release makes: it is not a release's" \
                 "folder. Give another FOLDER." >&2
            exit 1
        fi
        [ -f "$folder/$name" ] && echo "$sum  $folder/$name" | sha256sum --check --status \
            && earlier+=("$name")
    done <"$folder/SHA256SUMS"
fi

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
# apt ignores an index older than the one it has seen, so the repository
# only moves to later commits.
for release_file in "$repository"/dists/*/Release; do
    [ -n "${KELVARA_APT_KEY:-}" ] && [ -f "$release_file" ] || continue
    if [ "$(date -d "$(sed -n 's/^Date: //p' "$release_file")" +%s)" -gt "$SOURCE_DATE_EPOCH" ]; then
        echo "$release_file is dated after this commit, which apt would ignore:" \
             "release a later commit. Nothing was released." >&2
        exit 1
    fi
done
# What the packages' SPDX documents and build records name as their source.
export KELVARA_COMMIT=$commit$dirty
# Every file and folder the build makes takes its mode from the umask,
# and the packages carry those modes.
umask 022

work=$(mktemp -d "${TMPDIR:-/var/tmp}/kelvara-release.XXXXXX")
# What the chroot builds is root's, so a user who is not root removes it
# with sudo, as the chroot ran; a Debian build still running is stopped
# first.
trap '[ -z "${debian_build:-}" ] || { kill -- -"$debian_build" 2>/dev/null; wait "$debian_build"; }
      rm -rf --one-file-system "$work" 2>/dev/null || sudo rm -rf --one-file-system "$work"
      [ -z "${staging:-}" ] || rm -rf "$staging"
      [ -z "${keyring:-}" ] || { gpgconf --kill gpg-agent 2>/dev/null; rm -rf "$keyring"; }' EXIT
source=$work/kelvara
mkdir "$source"
if $allow_dirty; then
    scripts/lib/working_tree.sh | tar -x -C "$source"
else
    git archive HEAD | tar -x -C "$source"
fi

# The build may run in a chroot, which sees only the sources' folder.
if [ -n "${KELVARA_SIGNING_CERT:-}" ]; then
    mkdir -m 700 "$source/.signing"
    cp "$KELVARA_SIGNING_CERT" "$source/.signing/certificate.p12"
    export KELVARA_SIGNING_CERT=$source/.signing/certificate.p12
    if [ -n "${KELVARA_SIGNING_PASSWORD_FILE:-}" ]; then
        cp "$KELVARA_SIGNING_PASSWORD_FILE" "$source/.signing/password"
        export KELVARA_SIGNING_PASSWORD_FILE=$source/.signing/password
    fi
    signing="signed with Authenticode"
else
    signing="unsigned: KELVARA_SIGNING_CERT names no certificate"
fi
echo "The Windows program and installer will be $signing."

# The Debian build runs one job, and the Windows installer's compression
# one thread, so the two builds share the machine's cores.
echo "== Release: the Debian source and binary packages, built on Debian ${debian_releases[0]} beside the Windows ones"
setsid "$source/scripts/lib/environment.sh" debian-build scripts/lib/release_deb.sh build-deb \
    >"$work/debian.log" 2>&1 &
debian_build=$!
echo "== Release: the Windows ZIP and installer"
"$source/scripts/build_windows.sh"
windows=("$source"/build-windows/kelvara-*-win64.{zip,exe})
windows_record=${windows[0]%.zip}.buildinfo
"$source/scripts/lib/environment.sh" windows-build scripts/lib/buildinfo.sh "$windows_record" "${windows[@]}"
outputs=("${windows[@]}" "${windows[@]/%/.spdx.json}" "$windows_record")
echo "== Release: the web ZIP"
"$source/scripts/build_web.sh"
web=("$source"/build-web/kelvara-*-web.zip)
web_record=${web[0]%.zip}.buildinfo
"$source/scripts/lib/environment.sh" web-build scripts/lib/buildinfo.sh "$web_record" "${web[@]}"
outputs+=("${web[@]}" "${web[@]/%/.spdx.json}" "$web_record")
if ! wait "$debian_build"; then
    debian_build=
    cat "$work/debian.log" >&2
    echo "Building the Debian packages failed (above): nothing was released." >&2
    exit 1
fi
debian_build=
debian=("$source"/build-deb/kelvara_*.{dsc,tar.xz,deb})
outputs+=("${debian[@]}" "$source"/build-deb/kelvara_*.{deb.spdx.json,buildinfo})

# Nothing is replaced unless all can be: a file of the user's that has the
# name of a new one stops the release with the earlier one whole.
for file in "${outputs[@]}" SHA256SUMS; do
    name=${file##*/}
    if [ -e "$folder/$name" ] && [[ " ${earlier[*]} SHA256SUMS " != *" $name "* ]]; then
        echo "$folder/$name is not a file an earlier release made, and the release would" \
             "overwrite it: move it away, or give another FOLDER. Nothing was released." >&2
        exit 1
    fi
done
# The new folder is a copy of the earlier one with the release's files,
# made beside it, on its file system, so that it takes the earlier one's
# place by renaming.
mkdir -p "$(dirname "$folder")"
staging=$(mktemp -d "$(dirname "$folder")/.${folder##*/}.XXXXXX")
if [ -d "$folder" ]; then
    cp -a "$folder/." "$staging/"
    chmod "$(stat -c %a "$folder")" "$staging"
else
    chmod 755 "$staging"
fi
[ -z "${KELVARA_APT_KEY:-}" ] \
    || "$source/scripts/lib/apt_repository.sh" "$staging/debian" "$KELVARA_DOWNLOAD_URL/debian" "${debian[@]}"
for name in "${earlier[@]}" SHA256SUMS; do
    rm -f "$staging/$name"
done
cp "${outputs[@]}" "$staging/"
(cd "$staging" && LC_ALL=C sha256sum "${outputs[@]##*/}" | LC_ALL=C sort -k 2 >SHA256SUMS)
# The installer's manifests where winget-pkgs keeps them.
version=${windows[0]##*/kelvara-} version=${version%-win64.zip}
rm -rf "$staging/winget/manifests/k/Kelvara/Kelvara/$version"
mkdir -p "$staging/winget/manifests/k/Kelvara/Kelvara/$version"
cp "$source"/build-windows/winget/*.yaml "$staging/winget/manifests/k/Kelvara/Kelvara/$version/"
if [ -d "$folder" ]; then
    mv -T "$folder" "$staging.earlier"
    mv -T "$staging" "$folder" || { mv -T "$staging.earlier" "$folder"; exit 1; }
    rm -rf "$staging.earlier"
else
    mv -T "$staging" "$folder"
fi
staging=
echo "Released ${commit:0:12}${dirty:+ with its uncommitted changes} in $folder:"
cat "$folder/SHA256SUMS"
