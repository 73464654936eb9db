#!/usr/bin/env bash
# The one entry script: ./fx setup | build | test | demo | bench
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
build="$root/build"
packages=(g++-mingw-w64-i686 wine wine32:i386 xvfb xauth cmake ninja-build googletest
          libgtest-dev libbenchmark-dev clang fonts-dejavu-core lv2-dev lilv-utils sordi
          libsndfile1-dev libmpfr-dev ladspa-sdk tap-plugins swh-plugins sox)

usage() {
    cat <<EOF
usage: ./fx COMMAND
  setup   install what is missing (Debian packages, i386 architecture)
  build   set up, then build the native and the win32 trees
  test    build, then run every test (native, and under Wine and Xvfb)
  demo    build, then render the demo material through every plug-in, picture
          every setup window, plot what a setting of each does and validate one
          plug-in, into demo/out/
  bench [--peers]  build, then run the native benchmarks; with --peers, time each
          plug-in under Wine against native LADSPA peers of its kind instead,
          with AVX2 and again without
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
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
    done
}

cmd_setup() {
    local need_arch=0 missing
    dpkg --print-foreign-architectures | grep -qx i386 || need_arch=1
    missing=$(missing_packages | tr '\n' ' ')
    if [ "$need_arch" = 0 ] && [ -z "${missing// }" ]; then
        return 0
    fi
    local install="apt-get update && apt-get install -y ${missing:-${packages[*]}}"
    [ "$need_arch" = 1 ] && install="dpkg --add-architecture i386 && apt-get update && apt-get install -y ${packages[*]}"
    if [ "$(id -u)" != 0 ]; then
        echo "fx: missing build tools; as root run:" >&2
        echo "  $install" >&2
        exit 1
    fi
    echo "fx: installing: ${missing:-i386 architecture}"
    [ "$need_arch" = 1 ] && dpkg --add-architecture i386
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" >/dev/null
}

configure() {
    local tree=$1; shift
    [ -f "$build/$tree/build.ninja" ] && return 0
    cmake -S "$root" -B "$build/$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

cmd_build() {
    cmd_setup
    configure native
    configure win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
    # FX_JOBS caps ninja's jobs where several trees build on one machine.
    ninja -C "$build/native" --quiet ${FX_JOBS:+-j "$FX_JOBS"}
    ninja -C "$build/win32" --quiet ${FX_JOBS:+-j "$FX_JOBS"}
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

start_platform() {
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

cmd_test() {
    cmd_build
    start_platform
    local status=0
    echo "== native tests"
    (cd "$build/native" && ctest --output-on-failure --timeout 120 -j2) || status=1
    echo "== win32 tests under Wine"
    # Wine's desktop process may have ended while the native tests ran; start
    # it again now, detached, rather than from a test that holds ctest's pipes.
    wine wineboot >/dev/null 2>&1 </dev/null
    (cd "$build/win32" && ctest --output-on-failure --timeout 300) || status=1
    return $status
}

fxrack() { wine "$build/win32/host/fxrack.exe" "$@"; }

# The last line fxrack prints, taken through a file: a Wine service that the
# plug-in's first window starts would hold a pipe open.
fxrack_summary() {
    local log="$root/demo/out/.fxrack.log"
    fxrack "$@" >"$log" 2>&1 || true
    tail -n 1 "$log"
    rm -f "$log"
}

# One picture per line of a list ("picture library options"), drawn by
# fxrack COMMAND into demo/out/.
draw_pictures() {
    local command=$1 list=$2 out="$root/demo/out" picture library args dll summary
    while read -r picture library args; do
        case "$picture" in ''|'#'*) continue ;; esac
        dll="$build/win32/plugins/$library.dll"
        [ -f "$dll" ] || continue
        # shellcheck disable=SC2086
        summary=$(fxrack_summary "$command" "$dll" "$(winepath -w "$out/$picture")" $args)
        printf '%-34s %-10s %s\n' "$picture" "$library" "${summary#*: }"
    done < "$list"
}

cmd_demo() {
    cmd_build
    start_platform
    local out="$root/demo/out"
    mkdir -p "$out"
    "$build/native/tools/demo_signal" "$out/music16.wav" 16
    "$build/native/tools/demo_signal" "$out/music24.wav" 24
    printf '%-34s %-10s %s\n' "output" "plug-in" "summary"
    local list name input args dll
    for list in "$root"/demo/renders/*.txt; do
        dll="$build/win32/plugins/$(basename "$list" .txt).dll"
        [ -f "$dll" ] || continue
        while read -r name input args; do
            case "$name" in ''|'#'*) continue ;; esac
            # shellcheck disable=SC2086
            summary=$(fxrack_summary render "$dll" "$out/$input" "$out/$name" $args)
            printf '%-34s %-10s %s\n' "$name" "$(basename "$dll" .dll)" "$summary"
        done < "$list"
    done
    draw_pictures shot "$root/demo/shots.txt"
    draw_pictures plot "$root/demo/plots.txt"
    echo "== fxrack validate PELKO.dll"
    local report="$out/.validate.log"
    fxrack validate "$build/win32/plugins/PELKO.dll" --json "$(winepath -w "$out/PELKO-validate.json")" \
        >"$report" 2>&1 </dev/null || true
    cat "$report"
    rm -f "$report"
    demo_lv2 "$out"
}

# Each LV2 bundle beside its DLL on the float demo material.
demo_lv2() {
    local out=$1 stem library uri settings controls sets pair
    command -v lv2apply >/dev/null || { echo "lv2apply not found: LV2 renders skipped"; return 0; }
    "$build/native/tools/demo_signal" "$out/musicf.wav" float
    while read -r stem library uri settings; do
        case "$stem" in ''|'#'*) continue ;; esac
        controls=() sets=()
        for pair in $settings; do
            controls+=(-c "${pair%%=*}" "${pair#*=}")
            sets+=(--set "$pair")
        done
        LV2_PATH="$build/native/lv2" lv2apply -i "$out/musicf.wav" -o "$out/$stem.lv2.wav" "${controls[@]}" "$uri"
        fxrack_summary render "$build/win32/plugins/$library.dll" "$out/musicf.wav" "$out/$stem.dll.wav" \
            --buffer 1 "${sets[@]}" >/dev/null
        printf '%-34s %-10s LV2 against DLL: %s\n' "$stem.lv2.wav" "$library" \
            "$("$build/native/tools/wav_compare" "$out/$stem.lv2.wav" "$out/$stem.dll.wav")"
    done < "$root/demo/lv2.txt"
}

# Both fuzz targets of every library under libFuzzer, from the seeds in
# fuzz/seeds/ and the corpus of earlier runs, with the tags as a dictionary;
# a table of coverage and findings at the end. Findings (the inputs that
# failed) are kept in build/fuzz/findings/, each run's output in build/fuzz/logs/.
# One libFuzzer target for SECONDS from its corpus (where new inputs go) and
# its SEEDS folder, with further libFuzzer FLAGS; a row of the summary table
# is added to $table, and $found set on a finding.
run_fuzzer() {
    local name=$1 seconds=$2 seeds=$3; shift 3
    local log="$build/fuzz/logs/$name.log" findings="$build/fuzz/findings/$name"
    mkdir -p "$build/fuzz/corpus/$name" "$findings"
    echo "== $name, $seconds s"
    (cd "$findings" && "$build/fuzz/fuzz/$name" -max_total_time="$seconds" -max_len=4096 \
        -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$build/fuzz/corpus/$name" "$seeds") >"$log" 2>&1 || true
    local runs edges total corpus failed kept
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    edges=$(grep -o ' cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*')
    total=$(sed -n 's/.*(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -n 1)
    corpus=$(ls "$build/fuzz/corpus/$name" | wc -l)
    failed=$(grep -m 1 -E 'fuzz check failed|^wav_fuzz:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' \
        "$log" || true)
    kept=$(ls "$findings" | wc -l)
    [ -n "$failed" ] && found=1
    table+=$(printf '%-28s %10s %14s %8s %9s  %s' "$name" "${runs:-?}" "${edges:-?}/${total:-?}" \
        "$corpus" "$kept" "${failed:-none}")$'\n'
}

cmd_fuzz() {
    cmd_setup
    local seconds=${1:-30}
    [ -f "$build/fuzz/build.ninja" ] || CXX=clang++ cmake -S "$root" -B "$build/fuzz" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFX_LIBFUZZER=ON >/dev/null
    local effects effect kind
    effects=$(cd "$root/effects" && ls)
    # shellcheck disable=SC2046
    ninja -C "$build/fuzz" --quiet $(for e in $effects; do echo "fuzz/${e}_block_fuzz fuzz/${e}_interface_fuzz"; done) \
        fuzz/wav_fuzz fuzz/wav_seeds
    mkdir -p "$build/fuzz/logs"
    local table="" found=0
    for effect in $effects; do
        for kind in block interface; do
            run_fuzzer "${effect}_${kind}_fuzz" "$seconds" "$root/fuzz/seeds/$effect/$kind" -dict="$root/fuzz/tags.dict"
        done
    done
    # fxrack's WAV reader, from the headers of its tests.
    mkdir -p "$build/fuzz/seeds/wav"
    "$build/fuzz/fuzz/wav_seeds" "$build/fuzz/seeds/wav"
    run_fuzzer wav_fuzz "$seconds" "$build/fuzz/seeds/wav"
    echo
    printf '%-28s %10s %14s %8s %9s  %s\n' "target" "runs" "edges" "corpus" "findings" "this run"
    printf '%s' "$table"
    return $found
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
    bench) shift; cmd_bench "$@" ;;
    fuzz) shift; cmd_fuzz "$@" ;;
    -h|--help|help) usage ;;
    *) usage >&2; exit 2 ;;
esac
