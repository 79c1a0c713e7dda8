#!/usr/bin/env bash
# Installs the Debian packages the game builds, runs and tests with. Does nothing when all are there.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    libsdl2-dev libx11-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev fonts-dejavu-core
    libbox2d-dev nlohmann-json3-dev libssl-dev libcurl4-openssl-dev libspng-dev libturbojpeg0-dev zlib1g-dev
    libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev libsqlite3-dev
    libhttp-parser-dev  # the request reader of tumblet-server
    appstream desktop-file-utils  # the checks of the menu entry and the metainfo
    xvfb openbox xdotool x11-utils imagemagick  # the tests and benchmark on a desktop of their own
)
if [ "${1:-}" = "--art" ]; then
    # The art generator's tools; the game's build and tests never need them.
    here=$(cd "$(dirname "$0")" && pwd)
    [ -x "$here/install-deps-art.sh" ] && exec "$here/install-deps-art.sh"
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
