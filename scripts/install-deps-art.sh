#!/bin/sh
# Tools the art generator needs (art/, `make art`). The game itself needs none of them:
# the generated files under res/ are committed.
set -e

PACKAGES="python3 python3-cairo python3-numpy python3-pil python3-freetype optipng sox lame make
fonts-dejavu-core fonts-comic-neue fonts-lobster fonts-urw-base35 fonts-crosextra-carlito
fonts-leckerli-one fonts-cantarell"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
