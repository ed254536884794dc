#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Kelvara developers
# SPDX-License-Identifier: BSD-3-Clause

# Usage: check_updates.sh apt RELEASES README
#        check_updates.sh installer RELEASES
#        check_updates.sh winget RELEASES SCHEMAS
# Reads the releases that check_release.sh made: the first version in
# RELEASES/first and the next in "RELEASES/next release".
# apt: the release's packages, added again to a new repository, give the
#   release's repository but for its signatures; then, served on 127.0.0.1, on a fresh minbase system of
#   each Debian release, README's commands add the repository and install
#   kelvara, which shows the house, and apt-get source gives its source
#   package; apt refuses a repository whose Packages changed after
#   signing, one signed by another key and an InRelease with a changed
#   byte, and upgrades nothing; from the next version's repository apt-get
#   upgrade brings it, and it shows the house too. The oldest system,
#   upgraded to the next Debian release by its own sources alone, keeps
#   Kelvara, which still shows the house. Adding to the repository with a
#   key that cannot sign leaves it as it was.
# installer: under Wine, in both scopes, the next version over the first in
#   the same and in another folder leaves one entry and one folder, with
#   exactly the next version's files; while Kelvara runs, or over a newer
#   version, the installer fails and changes nothing; a per-user install touches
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
    local releases=$1 readme=$2 suite served work variant locked
    KELVARA_DOWNLOAD_URL=http://127.0.0.1:$(cat "$releases/port")
    work=$(mktemp -d "$releases/apt.XXXXXX")
    served=$work/served
    mkdir "$served"

    GNUPGHOME="$releases/signing keys/gnupg-apt-key" SOURCE_DATE_EPOCH=$(git -C "$releases/clone" log -1 --format=%ct) \
        "$here/../../scripts/lib/apt_repository.sh" "$work/again" "$KELVARA_DOWNLOAD_URL/debian" \
        "$releases"/first/kelvara_"$first"{.dsc,.tar.xz,_amd64.deb} >"$work/again.log" 2>&1 \
        || fail "the release's packages could not be added to a new repository: $(cat "$work/again.log")"
    GNUPGHOME="$releases/signing keys/gnupg-apt-key" gpgconf --kill gpg-agent
    diff -r -x InRelease -x Release.gpg "$releases/first/debian" "$work/again" >&2 \
        || fail "the same packages made a different repository (above)"
    grep -qx "Codename: stable" "$releases/first/debian/dists/stable/Release" \
        || fail "the repository's Release names another codename than stable"
    [ "$(date -d "$(sed -n 's/^Date: //p' "$releases/first/debian/dists/stable/Release")" +%s)" \
        = "$(git -C "$releases/clone" log -1 --format=%ct)" ] \
        || fail "the repository's Release is not dated at its commit"

    # Adding the next version with a key that cannot sign, as one whose
    # passphrase is not given, fails and leaves the repository as it was.
    cp -a "$releases/first/debian" "$work/unsigned"
    locked=$work/gnupg-locked
    mkdir -m 700 "$locked"
    GNUPGHOME=$locked gpg --batch --quiet --pinentry-mode loopback --passphrase 'not given' \
        --quick-generate-key "Kelvara test archive (locked)" ed25519 sign 2d
    if GNUPGHOME=$locked SOURCE_DATE_EPOCH=$(git -C "$releases/clone-next" log -1 --format=%ct) \
        "$here/../../scripts/lib/apt_repository.sh" "$work/unsigned" "$KELVARA_DOWNLOAD_URL/debian" \
        "$releases/next release"/kelvara_"$next"{.dsc,.tar.xz,_amd64.deb} >"$work/unsigned.log" 2>&1; then
        fail "adding to the repository with a key that cannot sign reported success"
    fi
    GNUPGHOME=$locked gpgconf --kill gpg-agent
    diff -r "$releases/first/debian" "$work/unsigned" >&2 \
        || fail "a failed signing changed the repository (above)"
    [ -z "$(find "$work" -maxdepth 1 -name '.unsigned*')" ] || fail "a failed signing left $(find "$work" -maxdepth 1 -name '.unsigned*')"

    # The next version's repository spoilt three ways.
    for variant in packages key inrelease; do
        cp -r "$releases/next release/debian" "$work/$variant"
    done
    (
        cd "$work/packages/dists/stable/main/binary-amd64"
        sed -i '0,/^Maintainer: /s/^Maintainer: The/Maintainer: Thy/' Packages
        gzip -9nc Packages >Packages.gz
        cd "$work/key/dists/stable"
        export GNUPGHOME="$releases/signing keys/gnupg-other-apt-key"
        key=(gpg --batch --quiet --pinentry-mode loopback --passphrase '' --yes)
        "${key[@]}" --clearsign -o InRelease Release
        "${key[@]}" --armor --detach-sign -o Release.gpg Release
        gpgconf --kill gpg-agent
        sed -i '0,/^Date: .*[0-9]/s/^\(Date: .*\)\([0-9]\)/\1X/' "$work/inrelease/dists/stable/InRelease"
    )

    timeout 3600 python3 -m http.server --bind 127.0.0.1 --directory "$served" "$(cat "$releases/port")" \
        >"$work/server.log" 2>&1 &
    server=$!
    trap 'kill $server 2>/dev/null || true' EXIT

    cp "$XAUTHORITY" "$work/xauthority"
    readme_commands "$readme" >"$work/readme.sh"
    local index later shown
    for index in "${!debian_releases[@]}"; do
        suite=${debian_releases[$index]}
        # The oldest system is upgraded to the next Debian release too.
        later=
        [ "$index" -ne 0 ] || later=${debian_releases[1]}
        ln -sfn "$releases/first/debian" "$served/debian"
        rm -f "$work"/showing-* "$work"/seen-*
        # What a user types on a new system, which has sudo, curl and a
        # yes for apt; the source package; then the spoilt repositories;
        # the system upgraded to a later Debian release, changing only
        # Debian's own sources, where there is one; and the next version.
        # This side checks the window of each.
        "$here/../../scripts/lib/environment.sh" "minbase-$suite" bash -c '
            set -u
            work=$1 first=$2 next=$3 releases=$4 display=$5 suite=$6 later=$7
            installed() { dpkg-query -W -f="\${Version}" kelvara 2>/dev/null; }
            show() {
                touch "$work/showing-$1"
                DISPLAY=$display XAUTHORITY=$work/xauthority kelvara >/dev/null 2>&1 &
                for _ in $(seq 600); do [ -e "$work/seen-$1" ] && break; sleep 0.2; done
                kill $! 2>/dev/null
                wait $! || true
            }
            export DEBIAN_FRONTEND=noninteractive
            echo "APT::Get::Assume-Yes \"true\";" >/etc/apt/apt.conf.d/90yes
            apt-get update -qq && apt-get install -qq sudo curl >/dev/null || exit 1
            bash -e <"$work/readme.sh" >"$work/readme.log" 2>&1 || { echo "the README'"'"'s commands failed:"; cat "$work/readme.log"; }
            [ "$(installed)" = "$first" ] || echo "FAIL: the README installed \"$(installed)\", not $first"
            show first
            (cd "$(mktemp -d)" && apt-get source --download-only kelvara >"$work/source.log" 2>&1 \
                && [ -f "kelvara_$first.dsc" ] && [ -f "kelvara_$first.tar.xz" ]) \
                || { echo "FAIL: apt-get source gave no kelvara $first:"; cat "$work/source.log"; }
            for variant in packages key inrelease; do
                ln -sfn "$work/$variant" "$work/served/debian"
                if apt-get update >"$work/update.log" 2>&1 && ! grep -q "^[EW]: " "$work/update.log"; then
                    echo "FAIL: apt took the repository spoilt by $variant:"; cat "$work/update.log"
                fi
                apt-get upgrade -qq >/dev/null 2>&1
                [ "$(installed)" = "$first" ] || echo "FAIL: apt upgraded to $(installed) from the repository spoilt by $variant"
                grep -h "^[EW]: " "$work/update.log" | head -n 2 | sed "s/^/refused ($variant): /"
            done
            ln -sfn "$releases/first/debian" "$work/served/debian"
            if [ -n "$later" ]; then
                sed -i "s/ $suite / $later /" /etc/apt/sources.list
                apt-get update -qq && apt-get full-upgrade -qq -o Dpkg::Options::=--force-confnew \
                    >"$work/system-upgrade.log" 2>&1 \
                    || { echo "FAIL: the upgrade to $later failed:"; tail -n 20 "$work/system-upgrade.log"; }
                [ "$(. /etc/os-release && echo "$VERSION_CODENAME")" = "$later" ] \
                    || echo "FAIL: the system upgraded to $later is $(. /etc/os-release && echo "$VERSION_CODENAME")"
                [ "$(installed)" = "$first" ] \
                    || echo "FAIL: upgrading the system to $later left kelvara \"$(installed)\", not $first"
                show system
            fi
            ln -sfn "$releases/next release/debian" "$work/served/debian"
            apt-get update -qq && apt-get upgrade -qq >/dev/null
            [ "$(installed)" = "$next" ] || echo "FAIL: apt-get upgrade gave \"$(installed)\", not $next"
            show next
        ' bash "$work" "$first" "$next" "$releases" "$DISPLAY" "$suite" "$later" >"$work/$suite.log" 2>&1 &
        local system=$!
        for shown in first ${later:+system} next; do
            while [ ! -e "$work/showing-$shown" ] && kill -0 $system 2>/dev/null; do sleep 0.2; done
            if [ ! -e "$work/showing-$shown" ]; then
                fail "the $suite system ended before it started Kelvara ($shown)"
            elif ! window_shows_house "$work/$suite-$shown.png"; then
                fail "Kelvara ($shown) from the repository shows no house on $suite"
            fi
            touch "$work/seen-$shown"
        done
        wait "$system" || fail "the $suite system ended with exit code $?"
        cat "$work/$suite.log"
        ! grep -q '^FAIL' "$work/$suite.log" || status=1
        grep -q '^refused (inrelease)' "$work/$suite.log" || fail "$suite: apt said nothing of a changed InRelease"
    done
    # Each system ran on an overlay of its environment, which stays as
    # debootstrap made it.
    local environment
    for environment in "${KELVARA_ENVIRONMENT_CACHE:-/var/cache/kelvara/environments}"/minbase-*/; do
        [ ! -e "$environment/usr/bin/kelvara" ] && [ ! -e "$environment/usr/bin/sudo" ] \
            || fail "the systems that used $environment changed it"
    done
    [ $status -ne 0 ] || echo "apt installs $first and upgrades to $next on ${debian_releases[*]}, each" \
        "showing the house, keeps it through the upgrade from ${debian_releases[0]} to ${debian_releases[1]}," \
        "gives the source package, and refuses the spoilt repositories and a failed signing"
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
    local new=$releases/first/kelvara-$first-win64.exe newer="$releases/next release/kelvara-$next-win64.exe"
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
    [ "$code" = 0 ] || fail "$scope: installing $first ended with $code"
    expect_version $first "installed" "$default"
    folder=$(unix "$default")

    wine "$folder/bin/kelvara.exe" >/dev/null 2>&1 &
    timeout 120 bash -c 'until xdotool search --onlyvisible --name "^Kelvara$" >/dev/null; do sleep 0.2; done' \
        || fail "$scope: the installed Kelvara showed no window"
    before=$(sha256sum "$folder/bin/kelvara.exe")
    code=$(wine "$newer" /S "$scope" >/dev/null 2>&1; echo $?)
    [ "$code" != 0 ] || fail "$scope: installing $next while Kelvara runs reported success"
    [ "$(sha256sum "$folder/bin/kelvara.exe")" = "$before" ] || fail "$scope: the running kelvara.exe was replaced"
    expect_version $first "installer run while Kelvara runs" "$default"
    wine taskkill /F /IM kelvara.exe >/dev/null 2>&1 || true
    timeout 120 bash -c "while $(declare -f kelvara_running); kelvara_running; do sleep 0.2; done"
    wineserver -w

    code=$(run_windows "$newer" /S "$scope")
    [ "$code" = 0 ] || fail "$scope: upgrading to $next ended with $code"
    expect_version $next "upgraded in its folder" "$default"
    code=$(run_windows "$new" /S "$scope")
    [ "$code" != 0 ] || fail "$scope: installing $first over $next reported success"
    expect_version $next "$first over $next" "$default"
    uninstall "$next"

    code=$(run_windows "$new" /S "$scope")
    code=$code$(run_windows "$newer" /S "$scope" "/D=$other")
    [ "$code" = 00 ] || fail "$scope: $first, then $next into another folder, ended with $code"
    expect_version $next "upgraded into another folder" "$other"
    [ ! -e "$folder" ] || fail "$scope: the upgrade into another folder left $default"
    uninstall "$next from another folder"
    [ "$status" != "$failed_before" ] \
        || echo "$scope: upgrades in place and into another folder, refuses while running and to downgrade, uninstalls clean"
}

check_installer() {
    releases=$1
    work=$(mktemp -d)
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
    source "$here/../../scripts/lib/windows_env.sh"
    local zip version top
    for zip in "$releases/first/kelvara-$first-win64.zip" "$releases/next release/kelvara-$next-win64.zip"; do
        version=${zip##*/kelvara-} version=${version%-win64.zip}
        top=$(unzip -Z1 "$zip" | sed -n '1s|/.*||p')
        { unzip -Z1 "$zip" | grep -v '/$' | sed "s|^$top/||"; echo Uninstall.exe; } \
            | LC_ALL=C sort >"$work/$version.files"
    done
    comm -23 "$work/$first.files" "$work/$next.files" | grep -qx licenses/README.txt \
        || fail "$next does not drop licenses/README.txt, which the upgrade must remove"
    check_scope /AllUsers HKLM 'C:\Program Files\Kelvara'
    check_scope /CurrentUser HKCU "$(wine cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')\\Programs\\Kelvara"
    # The per-user install needs no administrator: it writes nothing
    # under HKLM or Program Files.
    make_wine_prefix "$work/per-user"
    local code
    code=$(run_windows "$releases/first/kelvara-$first-win64.exe" /S /CurrentUser)
    [ "$code" = 0 ] || fail "the per-user install ended with $code"
    ! grep -qi kelvara "$WINEPREFIX/system.reg" || fail "the per-user install wrote to HKLM: $(grep -i kelvara "$WINEPREFIX/system.reg")"
    [ -z "$(find "$WINEPREFIX/drive_c/Program Files" "$WINEPREFIX/drive_c/ProgramData" -iname '*kelvara*')" ] \
        || fail "the per-user install wrote to Program Files or ProgramData"
}

# The version released first, and the next.
first=$(dpkg-parsechangelog -l "$2/clone/debian/changelog" --show-field Version)
next=$(dpkg-parsechangelog -l "$2/clone-next/debian/changelog" --show-field Version)
case ${1:-} in
    apt) check_apt "$2" "$3" ;;
    installer) check_installer "$2" ;;
    winget) python3 "$here/check_winget.py" "$3" "$2/first" "$2/next release" || status=1 ;;
    *) echo "usage: see the head of $0" >&2; exit 2 ;;
esac
exit $status
