#!/usr/bin/env bash
# The game as a player gets it: installed into a temporary prefix (then moved, as a relocated
# install would be), started headless from there with no --res-dir. An installed executable lives
# outside the build tree, so the sources' res/ is out of its reach: once its own data folder is
# gone it must stop, naming that folder and nothing of the sources.
#   installed_game_test.sh BUILD_DIR SOURCE_DIR start|desktop|metainfo|package
# Exit 77 (a skip) when a validator the check needs is not installed.
set -euo pipefail
build=$1 source=$2 what=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tumblet-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
app_id=org.tumblet.Tumblet

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

skip_without() {
    command -v "$1" >/dev/null || {
        echo "SKIPPED: $1 is not installed (scripts/install-deps.sh installs it)"
        exit 77
    }
}

install_to() {
    cmake --install "$build" --prefix "$1" >"$tmp/install.log" || {
        cat "$tmp/install.log" >&2
        fail "cmake --install into $1"
    }
}

# Runs the installed game headless in a sandbox of its own; fills $tmp/out, $tmp/err.
run_game() {
    local exe=$1
    shift
    mkdir -p "$tmp/home"
    env -i PATH="$PATH" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" \
        XDG_DATA_HOME="$tmp/home/data" XDG_CACHE_HOME="$tmp/home/cache" \
        XDG_STATE_HOME="$tmp/home/state" \
        "$exe" --headless --seed 1 "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
}

# The game under this prefix starts on its own into the menu.
starts_from() {
    local exe=$1/bin/tumblet status=0
    [ -x "$exe" ] || fail "no executable in $1/bin/"
    [ -d "$1/share/tumblet/img" ] || fail "no resources in $1/share/tumblet/"
    run_game "$exe" --frames 20 --dump "20:$tmp/dump.json" || status=$?
    [ "$status" -eq 0 ] || { cat "$tmp/err" >&2; fail "the installed game ended with status $status"; }
    grep -q '"scene": "sceneMenu"' "$tmp/dump.json" || fail "the installed game shows no menu"
    grep -qi 'error' "$tmp/err" && { cat "$tmp/err" >&2; fail "the installed game logged an error"; }
    return 0
}

case $what in
start)
    install_to "$tmp/stage"
    mv "$tmp/stage" "$tmp/moved"
    exe="$tmp/moved/bin/tumblet"
    starts_from "$tmp/moved"

    rm -rf "$tmp/moved/share/tumblet"
    status=0
    run_game "$exe" --frames 5 || status=$?
    [ "$status" -ne 0 ] || fail "the installed game started without its data folder"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || { cat "$tmp/err" >&2; fail "not one line on stderr"; }
    grep -qF "$tmp/moved/share/tumblet" "$tmp/err" || { cat "$tmp/err" >&2; fail "the line does not name the data folder"; }
    grep -qF "$source" "$tmp/err" && { cat "$tmp/err" >&2; fail "the installed game looked into the sources"; }
    ;;
desktop)
    skip_without desktop-file-validate
    install_to "$tmp/prefix"
    entry="$tmp/prefix/share/applications/$app_id.desktop"
    desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
    grep -qx "Icon=$app_id" "$entry" || fail "the entry names another icon"
    for size in 16 24 32 48 64 128 256 512; do
        icon="$tmp/prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        [ -f "$icon" ] || fail "no ${size}x${size} icon"
        # A PNG's width and height are the big-endian words at bytes 16 and 20.
        dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')
        [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
    done
    ;;
metainfo)
    skip_without appstreamcli
    install_to "$tmp/prefix"
    appstreamcli validate --no-net --pedantic "$tmp/prefix/share/metainfo/$app_id.metainfo.xml" ||
        fail "appstreamcli validate"
    ;;
package)
    skip_without dpkg-deb
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" || {
        cat "$tmp/cpack.log" >&2
        fail "cpack"
    }
    deb=$(ls "$tmp"/package/*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for needed in fonts-dejavu-core libsdl2-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 \
        libsdl2-ttf-2.0-0 libbox2d2 libcurl4 libssl3; do
        [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "the package does not depend on $needed"
    done
    [[ "$depends" == *-dev* || "$depends" == *gtest* || "$depends" == *cmake* ]] &&
        fail "the package depends on a build or test package"
    dpkg-deb -c "$deb" >"$tmp/files"
    for file in ./usr/bin/tumblet ./usr/share/tumblet/img/ ./usr/share/applications/$app_id.desktop \
        ./usr/share/metainfo/$app_id.metainfo.xml ./usr/share/icons/hicolor/512x512/apps/$app_id.png; do
        grep -qF " $file" "$tmp/files" || fail "the package has no $file"
    done
    grep -q 'tumblet-server\|_tests' "$tmp/files" && fail "the package carries the server or the tests"
    dpkg-deb -x "$deb" "$tmp/unpacked"
    starts_from "$tmp/unpacked/usr"
    ;;
*)
    fail "unknown check '$what'"
    ;;
esac
echo "passed: $what"
