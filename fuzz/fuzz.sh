# ./fx fuzz [SECONDS]: the fuzz targets of this folder under libFuzzer. Sourced
# by fx, which has set up the machine; $root and $build are fx's.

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

fuzz_run() {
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

