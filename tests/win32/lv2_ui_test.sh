#!/bin/bash
# The LV2 UIs in jalv.gtk3 on a private Xvfb and JACK dummy server: each
# UI's control list (FXSUITE_UI_CONTROLS) against the setup window's
# (window_list_test), at the defaults and at one setting of each that moves
# values, enable states and texts; then a click on a trackbar, typed values
# with their enable rule, and a preset loaded by the host, read back from the
# list; the saturation's painted panel, which has no controls to compare, by
# a lamp press and a thumb drag. Then the tests' own host (lv2_ui_host,
# lilv and suil): a click, typed text and a drag reach the port buffers the
# plug-in reads. The pictures the UIs drew stay in the working folder
# (ui-BUNDLE.png, ui-BUNDLE-CASE.png); in pictures/, each UI as the X server
# shows it beside fxrack shot's picture of the setup window and their
# difference, to look at (the fonts differ), not a check.
# Usage: lv2_ui_test.sh LV2_DIR LISTS_DIR UI_HOST FXRACK.exe PLUGIN_DIR.
# Exits 77 (skipped) when a tool is missing or a server cannot start.
set -u
lv2_dir=$1 lists=$2 ui_host=$3 fxrack=$4 plugins=$5
work=$PWD
skip() { echo "SKIP: $*"; exit 77; }
for tool in Xvfb jackd jalv.gtk3 xdotool; do
    command -v "$tool" >/dev/null || skip "$tool not installed"
done
[ -d "$lv2_dir" ] || skip "no LV2 bundles in $lv2_dir"

# The settings each UI is shown at: bundle, library and case ("-" for the
# defaults, else window_list_test's name for it), then the values as the
# UI's ports take them (the bypass is the inverted "enabled" port, a choice
# its number) and as fxrack shot's --set takes them, in the DLL's terms.
bundles="delay:TALVEN tremolo:LUMBARON ringmod:PELKO saturation:VIREL"
settings=(
    "delay TALVEN - | |"
    "tremolo LUMBARON - | |"
    "ringmod PELKO - | |"
    "saturation VIREL - | |"
    "delay TALVEN no-delay | delayTime=0 | delayTime=0"
    "tremolo LUMBARON square-pan | modFunction=2 modMode=1 modSpeed=0.25 | modFunction=square modMode=autopan modSpeed=0.25"
    "ringmod PELKO bypassed | enabled=0 lfoSpeed=0.25 | bypass=on lfoSpeed=0.25"
    "saturation VIREL tube | satType=2 satThreshold=-12.5 | satType=tube satThreshold=-12.5"
)
# The setting's fields into bundle, library, ui_case ("" at the defaults),
# port_values, dll_sets and name (the bundle, and the case after a dash).
read_setting() {
    local head
    IFS='|' read -r head port_values dll_sets <<<"$1"
    read -r bundle library ui_case <<<"$head"
    [ "$ui_case" = - ] && ui_case=""
    name=$bundle${ui_case:+-$ui_case}
}

# fxrack's pictures of the windows, on the Wine session's display while the
# UIs run on ours; one window at a time, as each is copied from the screen.
# Once a picture is written its window is gone, though its fxrack waits 2 s
# more at the end for a window manager that Xvfb lacks.
pictures="$work/pictures" picture_note="" shots_pid=""
for tool in import compare montage wine; do
    command -v "$tool" >/dev/null || picture_note="$tool not installed"
done
rm -rf "$pictures"
mkdir -p "$pictures"
if [ -z "$picture_note" ]; then
    (
        for setting in "${settings[@]}"; do
            read_setting "$setting"
            shot="$pictures/fxrack-$name.png" set_args=()
            for value in $dll_sets; do set_args+=(--set "$value"); done
            wine "$fxrack" shot "$plugins/$library.dll" "$shot" "${set_args[@]}" >"$pictures/fxrack-$name.log" 2>&1 \
                </dev/null &
            for _ in $(seq 200); do
                { [ -s "$shot" ] || ! kill -0 $! 2>/dev/null; } && break
                sleep 0.05
            done
        done
        wait
    ) &
    shots_pid=$!
fi

xvfb_pid="" jack_pid="" jalv_pid=""
stop() {
    for pid in $jalv_pid $shots_pid $jack_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap stop EXIT

displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.05; done
[ -s "$displayfile" ] || skip "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$displayfile")"
rm -f "$displayfile"

export JACK_DEFAULT_SERVER="fxsuite-ui-test-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 100); do timeout 5 jack_lsp >/dev/null 2>&1 && break; sleep 0.05; done
timeout 5 jack_lsp >/dev/null 2>&1 || skip "the JACK dummy server did not start"

export LV2_PATH=$lv2_dir
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# jalv.gtk3 with a bundle's UI until its control list is written; the UI's
# window id in $ui_window. Files are named after the bundle and $ui_case.
list="" ui_case=""
open_ui() {
    local bundle=$1; shift
    local name=$bundle${ui_case:+-$ui_case}
    list="$work/ui-$name.txt"
    rm -f "$list"
    FXSUITE_UI_CONTROLS=$list FXSUITE_UI_PICTURE="$work/ui-$name.png" \
        jalv.gtk3 "$@" "urn:fxsuite:$bundle" >"$work/jalv-$name.log" 2>&1 &
    jalv_pid=$!
    for _ in $(seq 200); do [ -s "$list" ] && break; sleep 0.05; done
    ui_window=$(xdotool search --name "^fxsuite-$bundle\$" 2>/dev/null | head -n 1)
    [ -s "$list" ] && [ -n "$ui_window" ]
}
close_ui() {
    kill "$jalv_pid" 2>/dev/null
    wait "$jalv_pid" 2>/dev/null
    jalv_pid=""
}
# The line of the list for the control at x y: "kind x y w h enabled value text".
line_at() { awk -v x="$1" -v y="$2" '$2 == x && $3 == y' "$list"; }
# Input and port events reach the list a moment later: waits up to 5 s.
expect_line() {
    local got
    for _ in $(seq 100); do
        got=$(line_at "$1" "$2")
        [ "$got" = "$3" ] && return 0
        sleep 0.05
    done
    fail "$4: control at $1,$2 is \"$got\", expected \"$3\""
}

# Kinds, rectangles within 2 pixels, enabled states, values and texts.
compare_lists() {
    local ui=$1 win=$2 name=$3 n=0
    local uk ux uy uw uh ue uv ut wk wx wy ww wh we wv wt
    [ "$(wc -l <"$ui")" = "$(wc -l <"$win")" ] || fail "$name: $(wc -l <"$ui") controls, the window has $(wc -l <"$win")"
    while IFS=' ' read -r uk ux uy uw uh ue uv ut <&3 && IFS=' ' read -r wk wx wy ww wh we wv wt <&4; do
        n=$((n + 1))
        near() { local d=$(($1 - $2)); [ "${d#-}" -le 2 ]; }
        if [ "$uk" != "$wk" ] || [ "$ue" != "$we" ] || [ "$uv" != "$wv" ] || [ "$ut" != "$wt" ] ||
            ! near "$ux" "$wx" || ! near "$uy" "$wy" || ! near "$uw" "$ww" || ! near "$uh" "$wh"; then
            fail "$name control $n: UI \"$uk $ux $uy $uw $uh $ue $uv $ut\", window \"$wk $wx $wy $ww $wh $we $wv $wt\""
        fi
    done 3<"$ui" 4<"$win"
}

for pair in $bundles; do
    bundle=${pair%%:*} library=${pair#*:}
    if ! open_ui "$bundle"; then
        fail "$bundle: no UI drawn (jalv-$bundle.log)"
        close_ui
        continue
    fi
    [ -z "$picture_note" ] && import -window "$ui_window" "$pictures/ui-$bundle.png"
    if [ "$bundle" = saturation ]; then
        :  # a painted panel: no controls of the system's to compare with
    elif [ -f "$lists/controls-$library.txt" ]; then
        compare_lists "$list" "$lists/controls-$library.txt" "$bundle"
    else
        fail "$bundle: no control list of $library's window in $lists"
    fi
    case $bundle in
    tremolo)
        # A press left of the speed trackbar's thumb moves it a page
        # (a fifth of 1..2000) down; typed 75 and Tab store the depth.
        xdotool mousemove --window "$ui_window" 170 60 click 1
        expect_line 150 45 "trackbar 150 45 155 30 1 601 Speed" "tremolo press"
        expect_line 304 50 "field 304 50 35 20 1 - 6.01" "tremolo press"
        xdotool mousemove --window "$ui_window" 320 140 click 1
        xdotool key --window "$ui_window" BackSpace BackSpace BackSpace 7 5 Tab
        expect_line 150 125 "trackbar 150 125 155 30 1 750 Depth" "tremolo typed depth"
        expect_line 304 130 "field 304 130 35 20 1 - 75" "tremolo typed depth"
        ;;
    delay)
        # No delay: the dry level and the feedback are without effect.
        xdotool mousemove --window "$ui_window" 160 58 click 1
        xdotool key --window "$ui_window" BackSpace BackSpace BackSpace BackSpace 0 Return
        expect_line 13 53 "trackbar 13 53 135 30 1 0 DelayTime" "delay typed time"
        expect_line 193 53 "trackbar 193 53 138 30 0 250 DelayFeed" "delay enable rule"
        expect_line 333 53 "field 333 53 31 19 0 - 25" "delay enable rule"
        ;;
    saturation)
        # The tube lamp chooses the curve; the threshold's thumb dragged 20
        # pixels down lowers it by 20 pixels' worth (2 tenths of a dB each).
        expect_line 291 41 "lamp 291 41 15 15 1 1 tape" "saturation defaults"
        xdotool mousemove --window "$ui_window" 300 78 click 1
        expect_line 291 71 "lamp 291 71 15 15 1 1 tube" "saturation lamp"
        expect_line 291 41 "lamp 291 41 15 15 1 0 tape" "saturation lamp"
        xdotool mousemove --window "$ui_window" 160 150 mousedown 1 sleep 0.1 mousemove --window "$ui_window" 160 160 \
            sleep 0.1 mousemove --window "$ui_window" 160 170 sleep 0.1 mouseup 1
        expect_line 149 151 "slider 149 151 22 38 1 -240 satThreshold" "saturation drag"
        ;;
    esac
    close_ui
done

# At the other settings, given to jalv as port values: the list against
# the window's at the same setting; the saturation's panel has none, and its
# picture is taken once its thumb has moved.
for setting in "${settings[@]}"; do
    read_setting "$setting"
    [ -z "$ui_case" ] && continue
    win="$lists/controls-$library-$ui_case.txt"
    control_args=()
    for value in $port_values; do control_args+=(-c "$value"); done
    if ! open_ui "$bundle" "${control_args[@]}"; then
        fail "$bundle $ui_case: no UI drawn (jalv-$name.log)"
    elif [ "$bundle" = saturation ]; then
        for _ in $(seq 100); do
            grep -q " -125 satThreshold\$" "$list" && break
            sleep 0.05
        done
        grep -q " -125 satThreshold\$" "$list" || fail "$bundle $ui_case: the threshold's thumb did not move"
    elif [ ! -f "$win" ]; then
        fail "$bundle $ui_case: no control list of $library's window in $lists"
    else
        # The values reach the list as port events, a moment after it is first written.
        for _ in $(seq 100); do
            [ -z "$(compare_lists "$list" "$win" "$bundle $ui_case")" ] && break
            sleep 0.05
        done
        compare_lists "$list" "$win" "$bundle $ui_case"
    fi
    [ -z "$picture_note" ] && [ -n "$ui_window" ] && import -window "$ui_window" "$pictures/ui-$name.png"
    close_ui
done
ui_case=""

# A preset the host loads moves the controls.
if open_ui tremolo --preset urn:fxsuite:tremolo#slow-pan; then
    expect_line 10 130 "radio 10 130 105 20 1 1 Autopan" "tremolo preset"
    expect_line 150 125 "trackbar 150 125 155 30 1 800 Depth" "tremolo preset"
    expect_line 304 50 "field 304 50 35 20 1 - 0.25" "tremolo preset"
    expect_line 304 130 "field 304 130 35 20 1 - 80" "tremolo preset"
else
    fail "tremolo with a preset: no UI drawn"
fi
close_ui

# The tests' own host: what the UI writes is in the port buffers the
# plug-in reads (PORTS_FILE of lv2_ui_host).
ports=""
host_ui() {
    local bundle=$1
    ports="$work/ports-$bundle.txt"
    rm -f "$ports"
    "$ui_host" "$lv2_dir" "urn:fxsuite:$bundle" "$ports" >"$work/host-$bundle.log" 2>&1 &
    jalv_pid=$!
    ui_window=""
    for _ in $(seq 200); do
        [ -s "$ports" ] && ui_window=$(xdotool search --name "^fxsuite-$bundle\$" 2>/dev/null | head -n 1)
        [ -n "$ui_window" ] && return 0
        sleep 0.05
    done
    return 1
}
# Waits up to 5 s for the port's value.
expect_port() {
    local got
    for _ in $(seq 100); do
        got=$(awk -v s="$1" '$1 == s { print $2 }' "$ports")
        [ "$got" = "$2" ] && return 0
        sleep 0.05
    done
    fail "$3: port $1 is \"$got\", expected \"$2\" (host-$bundle.log)"
}
for bundle in tremolo saturation; do
    if ! host_ui "$bundle"; then
        fail "$bundle: no UI in lv2_ui_host (host-$bundle.log)"
        close_ui
        continue
    fi
    case $bundle in
    tremolo)
        expect_port modSpeed 10 "tremolo in the host at the defaults"
        xdotool mousemove --window "$ui_window" 170 60 click 1
        expect_port modSpeed 6.01 "tremolo press in the host"
        xdotool mousemove --window "$ui_window" 320 140 click 1
        xdotool key --window "$ui_window" BackSpace BackSpace BackSpace 7 5 Tab
        expect_port modDepth 75 "tremolo typed depth in the host"
        ;;
    saturation)
        xdotool mousemove --window "$ui_window" 300 78 click 1
        expect_port satType 2 "saturation lamp in the host"
        xdotool mousemove --window "$ui_window" 160 150 mousedown 1 sleep 0.1 mousemove --window "$ui_window" 160 160 \
            sleep 0.1 mousemove --window "$ui_window" 160 170 sleep 0.1 mouseup 1
        expect_port satThreshold -24 "saturation drag in the host"
        ;;
    esac
    close_ui
done

# Each UI beside fxrack's picture of the window and their difference
# (pixels further apart than a fifth of full scale, in red).
if [ -n "$shots_pid" ]; then
    wait "$shots_pid"
    shots_pid=""
fi
for setting in "${settings[@]}"; do
    [ -n "$picture_note" ] && break
    read_setting "$setting"
    shot="$pictures/fxrack-$name.png" ui="$pictures/ui-$name.png"
    if [ ! -s "$shot" ] || [ ! -s "$ui" ]; then
        echo "pictures: $name: no $( [ -s "$shot" ] || echo "fxrack shot (pictures/fxrack-$name.log)"; [ -s "$ui" ] || echo "screen grab")"
        continue
    fi
    differing=$(compare -metric AE -fuzz 20% "$shot" "$ui" "$pictures/difference-$name.png" 2>&1 >/dev/null)
    size=$(identify -format '%w x %h' "$shot")
    montage "$shot" "$ui" "$pictures/difference-$name.png" -tile 3x1 -geometry +4+4 "$pictures/$name.png" 2>/dev/null
    echo "pictures: $name: $differing of $size pixels differ (pictures/$name.png: fxrack, UI, difference)"
done
[ -n "$picture_note" ] && echo "pictures: none taken: $picture_note"

[ "$failures" = 0 ] && echo "LV2 UIs: control lists, input, presets and ports as expected"
[ "$failures" = 0 ]
