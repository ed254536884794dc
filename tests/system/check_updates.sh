#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: check_updates.sh apt RELEASES README
#        check_updates.sh installer RELEASES
#        check_updates.sh winget RELEASES SCHEMAS
# Reads the releases that check_release.sh made: 1.0.0 in RELEASES/first
# and, signed, in "RELEASES/signed release", and 1.0.1 in RELEASES/upgrade.
# apt: two releases of one commit give the same repository but for its
#   signatures; then, served on 127.0.0.1, on a fresh minbase system of
#   each Debian release, README's commands add the repository and install
#   kelvara 1.0.0; apt refuses a repository whose Packages changed after
#   signing, one signed by another key and an InRelease with a changed
#   byte, and upgrades nothing; from the 1.0.1 repository apt-get upgrade
#   brings 1.0.1, whose window on this X display shows the house.
# installer: under Wine, in both scopes, 1.0.1 over 1.0.0 in the same and
#   in another folder leaves one entry and one folder, with exactly
#   1.0.1's files; while Kelvara runs, or over a newer version, the
#   installer fails and changes nothing; a per-user install touches
#   neither HKLM nor Program Files; each uninstall leaves nothing.
# winget: the manifests beside each installer validate against the
#   winget-pkgs schemas in SCHEMAS and name the installer's SHA-256.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/debian_releases.sh"
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# The README's commands that add the repository and install from it, with
# the download address the releases were made for.
readme_commands() {
    awk '/^```sh$/ { block = ""; inside = 1; next }
         /^```$/ { if (block ~ /kelvara\.sources/) print block; inside = 0; next }
         inside { block = block $0 "\n" }' "$1" \
        | sed "s|https://kelvara.org/download|$KELVARA_DOWNLOAD_URL|g"
}

# Waits for a Kelvara window on this X display whose screenshot shows the
# house's three colours and the background, each over at least 100 pixels
# (within 1 of each channel, as the suites compare); prints what it saw
# last when it never does.
window_shows_house() {
    local shot=$1 seen=
    for _ in $(seq 600); do
        if xwininfo -name Kelvara >/dev/null 2>&1 && import -window Kelvara "$shot" 2>/dev/null; then
            seen=$(convert "$shot" -format %c histogram:info:- | awk -F '[:(,)]+' '
                BEGIN { split("196,237,242 0,178,0 89,64,51 0,0,0", wanted, " ") }
                $1 >= 100 { for (i in wanted) { split(wanted[i], c, ",")
                    if (($3 - c[1])^2 <= 1 && ($4 - c[2])^2 <= 1 && ($5 - c[3])^2 <= 1) found[i] = 1 } }
                END { n = 0; for (i in found) n++; print n }')
            [ "$seen" != 4 ] || return 0
        fi
        sleep 0.2
    done
    echo "no window showing the house: ${seen:-no window} of its 4 colours" >&2
    return 1
}

check_apt() {
    local releases=$1 readme=$2 release number suite served work key
    KELVARA_DOWNLOAD_URL=http://127.0.0.1:$(cat "$releases/port")
    work=$(mktemp -d "$releases/apt.XXXXXX")
    served=$work/served
    mkdir "$served"

    diff -r -x InRelease -x Release.gpg "$releases/first/debian" "$releases/signed release/debian" >&2 \
        || fail "two releases of one commit made different repositories (above)"
    for release in "${debian_releases[@]}"; do
        suite=${release#*:}
        grep -qx "Codename: $suite" "$releases/first/debian/dists/$suite/Release" \
            || fail "the $suite suite's Release names another codename"
        [ "$(date -d "$(sed -n 's/^Date: //p' "$releases/first/debian/dists/$suite/Release")" +%s)" \
            = "$(git -C "$releases/clone" log -1 --format=%ct)" ] \
            || fail "the $suite suite's Release is not dated at its commit"
    done

    # The 1.0.1 repository spoilt three ways.
    for variant in packages key inrelease; do
        cp -r "$releases/upgrade/debian" "$work/$variant"
    done
    for release in "${debian_releases[@]}"; do
        suite=${release#*:}
        (
            cd "$work/packages/dists/$suite/main/binary-amd64"
            sed -i '0,/^Maintainer: /s/^Maintainer: The/Maintainer: Thy/' Packages
            gzip -9nc Packages >Packages.gz
            cd "$work/key/dists/$suite"
            export GNUPGHOME="$releases/signing keys/gnupg-other-apt-key"
            key=(gpg --batch --quiet --pinentry-mode loopback --passphrase '' --yes)
            "${key[@]}" --clearsign -o InRelease Release
            "${key[@]}" --armor --detach-sign -o Release.gpg Release
            gpgconf --kill gpg-agent
            sed -i '0,/^Date: .*[0-9]/s/^\(Date: .*\)\([0-9]\)/\1X/' "$work/inrelease/dists/$suite/InRelease"
        )
    done

    timeout 3600 python3 -m http.server --bind 127.0.0.1 --directory "$served" "$(cat "$releases/port")" \
        >"$work/server.log" 2>&1 &
    server=$!
    trap 'kill $server 2>/dev/null || true' EXIT

    cp "$XAUTHORITY" "$work/xauthority"
    for release in "${debian_releases[@]}"; do
        number=${release%%:*} suite=${release#*:}
        ln -sfn "$releases/first/debian" "$served/debian"
        rm -f "$work/seen"
        readme_commands "$readme" >"$work/readme.sh"
        # What a user types on a new system, which has sudo, curl and a
        # yes for apt; then the spoilt repositories, and 1.0.1, whose
        # window this side checks.
        "$here/../../scripts/lib/chroot.sh" --fresh "$suite" bash -c '
            set -u
            work=$1 number=$2 releases=$3
            installed() { dpkg-query -W -f="\${Version}" kelvara 2>/dev/null; }
            export DEBIAN_FRONTEND=noninteractive
            echo "APT::Get::Assume-Yes \"true\";" >/etc/apt/apt.conf.d/90yes
            apt-get update -qq && apt-get install -qq sudo curl >/dev/null || exit 1
            bash -e <"$work/readme.sh" >"$work/readme.log" 2>&1 || { echo "the README'"'"'s commands failed:"; cat "$work/readme.log"; }
            [ "$(installed)" = "1.0.0+deb$number" ] || echo "FAIL: the README installed \"$(installed)\", not 1.0.0+deb$number"
            for variant in packages key inrelease; do
                ln -sfn "$work/$variant" "$work/served/debian"
                if apt-get update >"$work/update.log" 2>&1 && ! grep -q "^[EW]: " "$work/update.log"; then
                    echo "FAIL: apt took the repository spoilt by $variant:"; cat "$work/update.log"
                fi
                apt-get upgrade -qq >/dev/null 2>&1
                [ "$(installed)" = "1.0.0+deb$number" ] || echo "FAIL: apt upgraded to $(installed) from the repository spoilt by $variant"
                grep -h "^[EW]: " "$work/update.log" | head -n 2 | sed "s/^/refused ($variant): /"
            done
            ln -sfn "$releases/upgrade/debian" "$work/served/debian"
            apt-get update -qq && apt-get upgrade -qq >/dev/null
            [ "$(installed)" = "1.0.1+deb$number" ] || echo "FAIL: apt-get upgrade gave \"$(installed)\", not 1.0.1+deb$number"
            DISPLAY=$4 XAUTHORITY=$work/xauthority kelvara >/dev/null 2>&1 &
            for _ in $(seq 600); do [ -e "$work/seen" ] && break; sleep 0.2; done
            kill $! 2>/dev/null
        ' bash "$work" "$number" "$releases" "$DISPLAY" >"$work/$suite.log" 2>&1 &
        local system=$!
        window_shows_house "$work/$suite.png" || fail "Kelvara 1.0.1 from the $suite repository shows no house"
        touch "$work/seen"
        wait "$system" || fail "the $suite system ended with exit code $?"
        cat "$work/$suite.log"
        ! grep -q '^FAIL' "$work/$suite.log" || status=1
        grep -q '^refused (inrelease)' "$work/$suite.log" || fail "$suite: apt said nothing of a changed InRelease"
    done
    [ $status -ne 0 ] || echo "apt installs 1.0.0 and upgrades to 1.0.1 on ${debian_releases[*]}, and refuses the spoilt repositories"
}

# The files below an installed folder, one relative path a line.
files_in() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# Runs an installer or uninstaller as a user would, to its end and that of
# what it started; prints its exit code.
run_windows() {
    local code=0
    wine "$@" >/dev/null 2>&1 || code=$?
    wineserver -w
    echo "$code"
}

# The Apps & features entry's value $2 in the hive $1, or nothing.
entry() {
    wine reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvara" /v "$2" 2>/dev/null \
        | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z]* *//p"
}

kelvara_running() { grep -qsi 'kelvara\.exe' /proc/[0-9]*/cmdline; }

# $1: the scope's switch, $2: its hive, $3: its default folder as Windows
# names it.
check_scope() {
    local scope=$1 hive=$2 default=$3 other='C:\Other' code folder before
    local new=$releases/first/kelvara-1.0.0-win64.exe newer=$releases/upgrade/kelvara-1.0.1-win64.exe
    unix() { winepath -u "$1" | sed 's:/*$::'; }
    # Every trace of Kelvara in the prefix: files, shortcuts, registry.
    leftovers() {
        wineserver -w
        find "$WINEPREFIX/drive_c" -iname '*kelvara*'
        grep -il '\\kelvara\]' "$WINEPREFIX"/*.reg || true
    }
    expect_version() {
        [ "$(entry "$hive" DisplayVersion)" = "$1" ] \
            || fail "$scope, $2: the entry says version '$(entry "$hive" DisplayVersion)', not $1"
        [ "$(entry "$hive" InstallLocation)" = "$3" ] \
            || fail "$scope, $2: the entry's folder is '$(entry "$hive" InstallLocation)', not $3"
        files_in "$(unix "$3")" | diff "$work/$1.files" - >&2 \
            || fail "$scope, $2: $3 does not hold exactly the files of $1 (above)"
    }
    uninstall() {
        local quiet
        quiet=$(entry "$hive" QuietUninstallString)
        code=$(eval "run_windows $quiet")
        [ "$code" = 0 ] || fail "$scope: the uninstaller ended with $code"
        [ -z "$(leftovers)" ] || fail "$scope, uninstalled $1: left $(leftovers | tr '\n' ' ')"
    }

    local failed_before=$status
    make_wine_prefix "$work/prefix-${scope#/}"
    code=$(run_windows "$new" /S "$scope")
    [ "$code" = 0 ] || fail "$scope: installing 1.0.0 ended with $code"
    expect_version 1.0.0 "installed" "$default"
    folder=$(unix "$default")

    wine "$folder/bin/kelvara.exe" >/dev/null 2>&1 &
    timeout 120 bash -c 'until xdotool search --onlyvisible --name "^Kelvara$" >/dev/null; do sleep 0.2; done' \
        || fail "$scope: the installed Kelvara showed no window"
    before=$(sha256sum "$folder/bin/kelvara.exe")
    code=$(wine "$newer" /S "$scope" >/dev/null 2>&1; echo $?)
    [ "$code" != 0 ] || fail "$scope: installing 1.0.1 while Kelvara runs reported success"
    [ "$(sha256sum "$folder/bin/kelvara.exe")" = "$before" ] || fail "$scope: the running kelvara.exe was replaced"
    expect_version 1.0.0 "installer run while Kelvara runs" "$default"
    wine taskkill /F /IM kelvara.exe >/dev/null 2>&1 || true
    timeout 120 bash -c "while $(declare -f kelvara_running); kelvara_running; do sleep 0.2; done"
    wineserver -w

    code=$(run_windows "$newer" /S "$scope")
    [ "$code" = 0 ] || fail "$scope: upgrading to 1.0.1 ended with $code"
    expect_version 1.0.1 "upgraded in its folder" "$default"
    code=$(run_windows "$new" /S "$scope")
    [ "$code" != 0 ] || fail "$scope: installing 1.0.0 over 1.0.1 reported success"
    expect_version 1.0.1 "1.0.0 over 1.0.1" "$default"
    uninstall "1.0.1"

    code=$(run_windows "$new" /S "$scope")
    code=$code$(run_windows "$newer" /S "$scope" "/D=$other")
    [ "$code" = 00 ] || fail "$scope: 1.0.0, then 1.0.1 into another folder, ended with $code"
    expect_version 1.0.1 "upgraded into another folder" "$other"
    [ ! -e "$folder" ] || fail "$scope: the upgrade into another folder left $default"
    uninstall "1.0.1 from another folder"
    [ "$status" != "$failed_before" ] \
        || echo "$scope: upgrades in place and into another folder, refuses while running and to downgrade, uninstalls clean"
}

check_installer() {
    releases=$1
    work=$(mktemp -d)
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
    source "$here/../../scripts/lib/windows_env.sh"
    local version top
    for version in 1.0.0:first 1.0.1:upgrade; do
        top=$(unzip -Z1 "$releases/${version#*:}/kelvara-${version%%:*}-win64.zip" | sed -n '1s|/.*||p')
        { unzip -Z1 "$releases/${version#*:}/kelvara-${version%%:*}-win64.zip" | grep -v '/$' \
            | sed "s|^$top/||"; echo Uninstall.exe; } | LC_ALL=C sort >"$work/${version%%:*}.files"
    done
    comm -23 "$work/1.0.0.files" "$work/1.0.1.files" | grep -qx licenses/README.txt \
        || fail "1.0.1 does not drop licenses/README.txt, which the upgrade must remove"
    check_scope /AllUsers HKLM 'C:\Program Files\Kelvara'
    check_scope /CurrentUser HKCU "$(wine cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')\\Programs\\Kelvara"
    # The per-user install needs no administrator: it writes nothing
    # under HKLM or Program Files.
    make_wine_prefix "$work/per-user"
    local code
    code=$(run_windows "$releases/first/kelvara-1.0.0-win64.exe" /S /CurrentUser)
    [ "$code" = 0 ] || fail "the per-user install ended with $code"
    ! grep -qi kelvara "$WINEPREFIX/system.reg" || fail "the per-user install wrote to HKLM: $(grep -i kelvara "$WINEPREFIX/system.reg")"
    [ -z "$(find "$WINEPREFIX/drive_c/Program Files" "$WINEPREFIX/drive_c/ProgramData" -iname '*kelvara*')" ] \
        || fail "the per-user install wrote to Program Files or ProgramData"
}

case ${1:-} in
    apt) check_apt "$2" "$3" ;;
    installer) check_installer "$2" ;;
    winget) python3 "$here/check_winget.py" "$3" "$2/first" "$2/signed release" "$2/upgrade" || status=1 ;;
    *) echo "usage: see the head of $0" >&2; exit 2 ;;
esac
exit $status
