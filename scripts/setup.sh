#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the content tools need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git ca-certificates
    mold  # the linker (CMake picks it when present): links the whole system in a fraction of the time
    libsdl2-dev libsdl2-mixer-dev libepoxy-dev
    libgl1-mesa-dri libegl-mesa0
    libbullet-dev
    libsqlite3-dev libssl-dev libcurl4-openssl-dev
    nlohmann-json3-dev libfmt-dev libcli11-dev
    libfreetype-dev libharfbuzz-dev fonts-noto-core fonts-noto-cjk
    libstb-dev libtinygltf-dev librsvg2-dev libcairo2-dev
    libimgui-dev libcpp-httplib-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libpq-dev postgresql
    pgbouncer  # the tests run the server behind it in transaction mode
    libboost-dev  # the server's HTTP layer: Asio and Beast
    haproxy nftables  # scripts/scale-drill.sh: the load balancer and the cut from the database
    sqlite3  # scripts/backup-server.sh: SQLite's online backup
    libhowardhinnant-date-dev tzdata  # the server's local days and clocks
    fontconfig libfontconfig-dev  # the text engine finds its faces through fontconfig
    help2man librsvg2-bin lintian  # the Debian packages: manual pages, icon sizes, their check (rsvg-convert also draws docs/difficulty.png)
    clang libclang-rt-14-dev  # the sanitizer build and its fuzz targets: libFuzzer, ASan, UBSan
    chromium chromium-driver python3-selenium  # the operator console's test in a real browser
    python3-cryptography python3-prometheus-client  # that test's game client and its reader of /metrics
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}"
