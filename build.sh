#!/usr/bin/env bash
# Builds and starts KAVREL, or builds and runs every test.
#   ./build.sh run    install what is missing, build, start the emulator
#   ./build.sh test   install what is missing, build twice (build-test/, and
#                     build-sanitize/ with AddressSanitizer and
#                     UndefinedBehaviorSanitizer), run all tests in both
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

run_packages=(g++ cmake make pkg-config libsdl1.2-compat-dev libsdl-ttf2.0-dev ttf-bitstream-vera)
test_packages=(libgtest-dev xvfb xdotool)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

build() { # build DIR [cmake options...]
    local dir=$1; shift
    cmake -S "$top" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
run)
    install_missing "${run_packages[@]}"
    build "$top/build" -DCMAKE_BUILD_TYPE=Release -DKAVREL_BUILD_TESTS=OFF
    # The sample media go into software/ beside the program's working folder;
    # files already there are kept.
    mkdir -p "$top/software"
    if [ -d "$top/build/software" ]; then
        cp -n "$top/build/software/"* "$top/software/" 2>/dev/null || true
    fi
    cd "$top"
    exec "$top/build/kavrel"
    ;;
test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    build "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    (cd "$top/build-test" && ctest --output-on-failure -j "$jobs")
    build "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DKAVREL_SANITIZE=ON
    (cd "$top/build-sanitize" && ctest --output-on-failure -j "$jobs")
    ;;
*)
    echo "usage: ./build.sh run | ./build.sh test" >&2
    exit 2
    ;;
esac
