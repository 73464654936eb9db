#!/usr/bin/env bash
# The one entry script: ./fx setup | build | test | demo | bench
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
build="$root/build"
packages=(g++-mingw-w64-i686 wine wine32:i386 xvfb xauth cmake ninja-build googletest
          libgtest-dev libbenchmark-dev clang fonts-dejavu-core lv2-dev lilv-utils sordi
          libsndfile1-dev libmpfr-dev ladspa-sdk tap-plugins swh-plugins sox pkg-config liblilv-dev
          libcairo2-dev libx11-dev xdotool libsuil-dev)
# LV2 hosts the tests run the bundles in, and ImageMagick, which grabs and
# compares the LV2 UIs' pictures, without what they recommend (desktop
# packages).
lean_packages=(ecasound lv2file jalv jackd2 emscripten imagemagick)
# The browser the page's test runs in; a visitor brings their own, so only
# ./fx test installs it.
browser_packages=(chromium)

usage() {
    cat <<EOF
usage: ./fx COMMAND
  setup   install what is missing (Debian packages, i386 architecture)
  build   set up, then build the native and the win32 trees
  test    build, then run every test (native, and under Wine and Xvfb)
  demo    build, then render the demo material through every plug-in, picture
          every setup window, plot what a setting of each does and validate one
          plug-in, into demo/out/; and builds the web page into build/web/
  web [--port N]  build, then serve the web page on 127.0.0.1 (port 8000) until Ctrl-C
  bench [--peers]  build, then run the native benchmarks (eight LV2 instances on one
          thread against eight threads among them); with --peers, time each
          plug-in under Wine against native LADSPA peers of its kind instead,
          with AVX2, without, and on the exact kernels alone
  verify  build, then run the long forms of the fast paths' checks natively:
          the fast kernels against MPFR (10^7 arguments a range) and every
          fast path against the exact one (over 10^9 samples an effect)
  fuzz [SECONDS]  fuzz every library's block reader and interface, and fxrack's WAV
          reader beside libsndfile, with libFuzzer (clang), SECONDS per target (30),
          and print coverage and findings
EOF
}

missing_packages() {
    local p
    for p in "${packages[@]}" "${lean_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
    done
}

# With arguments, those packages too (installed without what they recommend).
cmd_setup() {
    local need_arch=0 missing extra=("$@")
    dpkg --print-foreign-architectures | grep -qx i386 || need_arch=1
    missing=$(missing_packages "${extra[@]}" | tr '\n' ' ')
    if [ "$need_arch" = 0 ] && [ -z "${missing// }" ]; then
        return 0
    fi
    local lean="apt-get install -y --no-install-recommends ${lean_packages[*]} ${extra[*]}"
    local install="apt-get update && apt-get install -y ${packages[*]} && $lean"
    [ "$need_arch" = 1 ] && install="dpkg --add-architecture i386 && $install"
    if [ "$(id -u)" != 0 ]; then
        echo "fx: missing build tools; as root run:" >&2
        echo "  $install" >&2
        exit 1
    fi
    echo "fx: installing: ${missing:-i386 architecture}"
    [ "$need_arch" = 1 ] && dpkg --add-architecture i386
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${lean_packages[@]}" "${extra[@]}" \
        >/dev/null
}

configure() {
    local tree=$1; shift
    [ -f "$build/$tree/build.ninja" ] && return 0
    cmake -S "$root" -B "$build/$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# emcc's JavaScript tools find Debian's acorn only here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

cmd_build() {
    cmd_setup "$@"
    configure native
    configure win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
    # The page: the effects built to WebAssembly, into build/web/.
    configure wasm -DCMAKE_BUILD_TYPE=Release -DFX_WEB_DIR="$build/web" \
        -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
    # FX_JOBS caps ninja's jobs where several trees build on one machine.
    ninja -C "$build/native" --quiet ${FX_JOBS:+-j "$FX_JOBS"}
    ninja -C "$build/win32" --quiet ${FX_JOBS:+-j "$FX_JOBS"}
    ninja -C "$build/wasm" --quiet ${FX_JOBS:+-j "$FX_JOBS"}
    # The page's built-in sample is the demo material.
    [ "$build/web/sample.wav" -nt "$build/native/tools/demo_signal" ] ||
        "$build/native/tools/demo_signal" "$build/web/sample.wav" 16 >/dev/null
}

# Xvfb on a free display and one Wine prefix and wineserver for the run;
# stopped by PID when the script exits.
xvfb_pid=""
wineserver_pid=""
stop_platform() {
    if [ -n "$wineserver_pid" ]; then
        wineserver -k >/dev/null 2>&1 || true  # ends the Wine processes this run started
        kill "$wineserver_pid" 2>/dev/null || true
        wait "$wineserver_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}

# Wine's services can outlive the run that starts them; they must not keep
# open what our caller handed us (a pipe it reads to its end, a lock it holds).
close_inherited_fds() {
    local fd
    for fd in $(ls /proc/$$/fd); do
        case "$fd" in 0|1|2|255) ;; *) eval "exec $fd>&-" 2>/dev/null || true ;; esac
    done
}

start_platform() {
    close_inherited_fds
    # Xvfb picks a free display itself and writes its number when it listens,
    # so runs started side by side never race for one.
    local displayfile
    displayfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    xvfb_pid=$!
    trap stop_platform EXIT
    for _ in $(seq 100); do
        [ -s "$displayfile" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$displayfile")"
    rm -f "$displayfile"
    export WINEPREFIX="$build/wineprefix"
    export WINEARCH=win32
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    wineserver -f -p >/dev/null 2>&1 &
    wineserver_pid=$!
    if [ ! -f "$WINEPREFIX/.fx-ready" ]; then
        wine wineboot --init >/dev/null 2>&1
        touch "$WINEPREFIX/.fx-ready"
    fi
    # Start Wine's background services now, detached from our output: started
    # by a later program they would hold its pipes open.
    wine wineboot >/dev/null 2>&1 </dev/null
}

# The page's modules against the LV2 bundles, under node and in the browser.
web_tests() {
    local reference="$build/web-reference"
    rm -rf "$reference"
    mkdir -p "$reference"
    node "$root/tests/web/serve_test.mjs" &&
        "$build/native/tests/web/lv2_reference" "$build/native/lv2" "$root/tests/web/cases.txt" \
            "$root/tests/web/plots.txt" "$reference" &&
        node "$root/tests/web/node_identity.mjs" "$build/web" "$root/tests/web/cases.txt" "$root/tests/web/plots.txt" \
            "$reference" &&
        node "$root/tests/web/browser_test.mjs" "$build/web" "$reference" "$build/web-test"
}

# The page on 127.0.0.1 until Ctrl-C.
cmd_web() {
    cmd_build
    exec node "$root/web/serve.mjs" "$build/web" "$@"
}

cmd_test() {
    cmd_build "${browser_packages[@]}"
    start_platform
    local status=0
    echo "== native tests"
    (cd "$build/native" && ctest --output-on-failure --timeout 120 -j2) || status=1
    echo "== win32 tests under Wine"
    # Wine's desktop process may have ended while the native tests ran; start
    # it again now, detached, rather than from a test that holds ctest's pipes.
    wine wineboot >/dev/null 2>&1 </dev/null
    (cd "$build/win32" && ctest --output-on-failure --timeout 300) || status=1
    echo "== web page"
    web_tests || status=1
    return $status
}

cmd_demo() {
    cmd_build
    start_platform
    . "$root/demo/demo.sh"
    demo_run
    echo "== the web page is built in $build/web/; ./fx web [--port N] serves it on 127.0.0.1"
}

cmd_fuzz() {
    cmd_setup
    . "$root/fuzz/fuzz.sh"
    fuzz_run "$@"
}

cmd_bench() {
    cmd_build
    if [ "${1:-}" = --peers ]; then
        # The plug-ins under Wine against native LADSPA effects of their kind.
        start_platform
        "$build/native/bench/peer_bench" wine "$build/win32/bench/dll_timer.exe" "$build/win32/plugins"
        return
    fi
    local b
    for b in "$build"/native/bench/*_bench; do
        [ "$(basename "$b")" = peer_bench ] && continue
        [ -x "$b" ] && "$b" --benchmark_min_time=0.2
    done
    "$build/native/bench/lv2_threads"
}

# The long forms of the checks that ./fx test runs short: each test prints
# what it compared; the summary lines are kept.
cmd_verify() {
    cmd_build
    local log="$build/native/verify.log"
    (cd "$build/native" && FX_LONG_FORM=1 ctest -R '(Bound|FastPath)\.' -j "${FX_JOBS:-$(nproc)}" \
        --timeout 7200 -V >"$log" 2>&1) && status=0 || status=1
    grep -E 'samples compared|arguments, worst|forced AVX2 skipped|tests passed|tests failed|Failure' "$log" |
        sed 's/^[0-9]*: //' | sort -u
    echo "full output: $log"
    return $status
}

case "${1:-}" in
    setup) cmd_setup ;;
    verify) cmd_verify ;;
    build) cmd_build ;;
    test) cmd_test ;;
    demo) cmd_demo ;;
    web) shift; cmd_web "$@" ;;
    bench) shift; cmd_bench "$@" ;;
    fuzz) shift; cmd_fuzz "$@" ;;
    -h|--help|help) usage ;;
    *) usage >&2; exit 2 ;;
esac
