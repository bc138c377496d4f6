#!/usr/bin/env bash
# Builds and starts KAVREL, or builds and runs every test.
#   ./build.sh run    install what is missing, build, start the emulator
#   ./build.sh test   install what is missing, build twice (build-test/, and
#                     build-sanitize/ with AddressSanitizer and
#                     UndefinedBehaviorSanitizer), run all tests in both,
#                     then build the fuzzers (build-fuzz/, clang) and run
#                     each for a few seconds, then build the web page and
#                     run its tests (in Node, and in headless Chromium)
#   ./build.sh web    install what is missing, build the native tools and
#                     firmware, then the machine for the browser and the
#                     web page (build-web/site/), and serve it on 127.0.0.1
#   ./build.sh fuzz [NAME [SECONDS [JOBS]]]
#                     build the fuzzers and run one (or each in turn) for
#                     SECONDS (default 60) in JOBS processes (default 1)
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

run_packages=(g++ cmake make pkg-config libsdl1.2-compat-dev libsdl-ttf2.0-dev libx11-dev libpng-dev ttf-bitstream-vera)
test_packages=(libgtest-dev xvfb xdotool clang libclang-rt-14-dev)
# A window manager for the full-screen test (full screen is the window
# manager's to grant), without its recommended packages.
window_manager_packages=(openbox)
# The web page: Debian's Emscripten (and Node.js, which it runs on); its
# tests drive Debian's Chromium with playwright-core from npm.
web_packages=(emscripten)
web_test_packages=(chromium)

install_missing() {
    local apt_options=()
    if [ "${1:-}" = --lean ]; then
        apt_options=(--no-install-recommends)
        shift
    fi
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${apt_options[@]}" "${missing[@]}"
}

# Emscripten and npm, with Node.js (Debian's, unless one is installed).
install_web_tools() {
    install_missing --lean "${web_packages[@]}"
    command -v node >/dev/null || install_missing --lean nodejs
    command -v npm >/dev/null || install_missing --lean npm
}

# build_web NATIVE-BUILD WEB-BUILD: the machine for the browser and the
# page, with the native build's tools. Emscripten finds its own JavaScript
# packages through NODE_PATH, and Debian's Emscripten brings a prebuilt
# cache of its own: EM_CACHE must not point elsewhere.
build_web() {
    local native=$1 web=$2
    cmake --build "$native" -j "$jobs" --target web_host_tools
    (
        unset EM_CACHE
        export NODE_PATH=/usr/share/nodejs
        emcmake cmake -S "$top" -B "$web" -DCMAKE_BUILD_TYPE=Release -DKAVREL_BUILD_TESTS=OFF \
            -DKAVREL_HOST_TOOLS="$native/tools" >/dev/null
        cmake --build "$web" -j "$jobs"
    )
}

# The web tests: in Node beside the native machine, then in Chromium.
run_web_tests() {
    (cd "$top/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
    KAVREL_WEB_SITE="$top/build-web/site" KAVREL_WEB_SCRIPT="$top/build-test/web/kavrel-web-script" \
        node --test "$top/tests/web/"
}

jobs=$(nproc 2>/dev/null || echo 2)

build() { # build DIR [cmake options...]
    local dir=$1; shift
    cmake -S "$top" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

build_fuzzers() {
    CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKAVREL_FUZZ=ON -DKAVREL_BUILD_TESTS=OFF >/dev/null
    cmake --build "$top/build-fuzz" -j "$jobs" --target fuzzers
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
    install_missing --lean "${window_manager_packages[@]}"
    build "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    (cd "$top/build-test" && ctest --output-on-failure -j "$jobs")
    build "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DKAVREL_SANITIZE=ON
    (cd "$top/build-sanitize" && ctest --output-on-failure -j "$jobs")
    build_fuzzers
    (cd "$top/build-fuzz" && ctest --output-on-failure -j "$jobs" -R '^fuzz_')
    install_web_tools
    install_missing --lean "${web_test_packages[@]}"
    build_web "$top/build-test" "$top/build-web"
    run_web_tests
    ;;
web)
    install_missing "${run_packages[@]}"
    install_web_tools
    cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DKAVREL_BUILD_TESTS=OFF >/dev/null
    build_web "$top/build" "$top/build-web"
    exec node "$top/web/serve.mjs" "$top/build-web/site"
    ;;
fuzz)
    install_missing "${run_packages[@]}" clang libclang-rt-14-dev
    build_fuzzers
    seconds=${3:-60}
    workers=${4:-1}
    names=${2:-"settings tape disk cartridge machine_code assembler typing snapshot"}
    for name in $names; do
        program="$top/build-fuzz/tests/fuzz/fuzz_$name"
        [ -x "$program" ] || { echo "no fuzzer $name" >&2; exit 2; }
        # The run grows a corpus of its own in the build folder, seeded from
        # the one kept in the project, which it never writes to.
        mkdir -p "$top/build-fuzz/tests/fuzz/corpus/$name"
        cp -u "$top/tests/fuzz/corpus/$name"/* "$top/build-fuzz/tests/fuzz/corpus/$name/"
        (cd "$top/build-fuzz/tests/fuzz" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
            LSAN_OPTIONS="suppressions=$top/tests/lsan.supp" "$program" \
            -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -jobs="$workers" -workers="$workers" "corpus/$name")
    done
    ;;
*)
    echo "usage: ./build.sh run | ./build.sh test | ./build.sh web | ./build.sh fuzz [NAME [SECONDS [JOBS]]]" >&2
    exit 2
    ;;
esac
