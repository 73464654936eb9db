# ./fx demo: renders the demo material (renders/*.txt) through every plug-in,
# pictures the setup windows (shots.txt), plots what a setting of each does
# (plots.txt), validates one plug-in and compares the LV2 bundles with their
# DLLs (lv2.txt), into demo/out/. Sourced by fx, which has built the trees and
# started the platform; $root and $build are fx's.

fxrack() { wine "$build/win32/fxrack/fxrack.exe" "$@"; }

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

demo_run() {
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

