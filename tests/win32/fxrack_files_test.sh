#!/bin/sh
# fxrack's output where only the Linux side can set the scene: a disk that
# fills up during the render, and Ctrl-C in the middle of one, also while the
# plug-in never returns from a call. Either way the run fails with one line,
# the user's file keeps its bytes and no temporary file is left; play --out
# keeps what was heard. And a render between two sox processes, from a pipe
# into a pipe, which gives the samples of a render from file to file.
#   fxrack_files_test.sh FXRACK.exe PLUGIN_DIR full-disk|interrupt|interrupt-hung|pipe
# Exit 77 (skipped) where the scene cannot be set.
set -u
fxrack=$1
plugins=$2
scene=$3
work=$(mktemp -d)
small="$work/small"
mounted=0
cleanup() {
    [ "$mounted" = 1 ] && umount "$small"
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
# A 16-bit stereo 44.1 kHz WAV of FRAMES frames of noise.
noise_wav() {
    bytes=$(($1 * 4))
    printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16; le16 1; le16 2; le32 44100; le32 176400
    le16 4; le16 16; printf 'data'; le32 $bytes
    head -c $bytes /dev/urandom
}

failed=0
check() {  # CONDITION... MESSAGE
    message=$1; shift
    if ! "$@"; then
        echo "FAILED: $message"
        failed=1
    fi
}
one_line_saying() { [ "$(wc -l < log)" -eq 1 ] && grep -q "$1" log; }
# Waits for a file matching the pattern, at most 20 s.
wait_for() {
    for _ in $(seq 200); do
        ls $1 >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
# Ctrl-C to the run PID; its exit code in $status, its time in ms in $took.
interrupt_run() {
    begun=$(date +%s%N)
    kill -INT "$1"
    wait "$1"
    status=$?
    took=$((($(date +%s%N) - begun) / 1000000))
}
# fxrack with ARGS in the background, Ctrl-C SECONDS after a temporary file
# matching PATTERN appeared; then its output.
interrupt_after() {
    pattern=$1 pause=$2
    shift 2
    wine "$fxrack" "$@" > log 2>&1 </dev/null &
    run=$!
    check "a temporary file while running $1" wait_for "$pattern"
    sleep "$pause"
    interrupt_run "$run"
    cat log
}
# The four bytes at OFFSET of FILE as a little-endian number.
le32_at() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
# A RIFF size that covers the file, and a data chunk that holds something.
whole_wav() { [ "$(le32_at "$1" 4)" = $(($(wc -c < "$1") - 8)) ] && [ "$(le32_at "$1" 40)" -gt 0 ]; }

noise_wav 200000 > in.wav
case "$scene" in
full-disk)
    mkdir "$small"
    if ! mount -t tmpfs -o size=300k fxtest "$small" 2>/dev/null; then
        echo "skipped: cannot mount a small tmpfs here (it needs root)"
        exit 77
    fi
    mounted=1
    echo "previous output" > small/out.wav
    wine "$fxrack" render "$plugins/PELKO.dll" in.wav small/out.wav --set ringDepth=50 > log 2>&1 </dev/null
    status=$?
    cat log
    check "exit code 1, not $status" [ "$status" = 1 ]
    check "one line naming the output and the failed write" one_line_saying "small/out.wav: cannot write"
    check "the output kept its bytes" [ "$(cat small/out.wav)" = "previous output" ]
    check "nothing else left on the disk" [ "$(ls -A small)" = "out.wav" ]
    ;;
interrupt)
    echo "previous output" > out.wav
    # Ten minutes of tail: several seconds of work to interrupt.
    wine "$fxrack" render "$plugins/PELKO.dll" in.wav out.wav --tail 600 > log 2>&1 </dev/null &
    pid=$!
    for _ in $(seq 200); do
        ls ./*.fxrack-tmp >/dev/null 2>&1 && break
        sleep 0.1
    done
    check "a temporary file while rendering" ls ./*.fxrack-tmp
    kill -INT "$pid"
    wait "$pid"
    status=$?
    cat log
    check "exit code 130, not $status" [ "$status" = 130 ]
    check "one line saying so" one_line_saying "interrupted; out.wav is left as it was"
    check "the output kept its bytes" [ "$(cat out.wav)" = "previous output" ]
    check "no temporary file left" [ "$(ls -A | sort | tr '\n' ' ')" = "in.wav log out.wav " ]

    # A batch interrupted with every job started, the interrupt sent to fxrack
    # alone: the running renders end with it, their temporary files go.
    mkdir into
    cp in.wav a.wav
    cp in.wav b.wav
    echo "previous output" > into/a.wav
    wine "$fxrack" render "$plugins/PELKO.dll" a.wav b.wav --into into --jobs 2 --tail 600 > log 2>&1 </dev/null &
    pid=$!
    for _ in $(seq 200); do
        [ "$(ls into/*.fxrack-tmp 2>/dev/null | wc -l)" = 2 ] && break
        sleep 0.1
    done
    check "--into: both temporary files while rendering" [ "$(ls into/*.fxrack-tmp | wc -l)" = 2 ]
    interrupt_run "$pid"
    cat log
    check "--into: exit code 130, not $status" [ "$status" = 130 ]
    check "--into: ended within 2 s of the interrupt, not $took ms" [ "$took" -le 2000 ]
    check "--into: says what each render leaves" grep -q "a.wav: interrupted; into/a.wav is left as it was" log
    check "--into: and what is not written" grep -q "b.wav: interrupted; into/b.wav is not written" log
    check "--into: the output kept its bytes, no temporary file left" [ "$(ls into)" = "a.wav" ]
    check "--into: and so did the first" [ "$(cat into/a.wav)" = "previous output" ]
    rm -r into a.wav b.wav

    # The same rule in a command that is not rendering: a long validate.
    wine "$fxrack" validate "$plugins/PELKO.dll" > log 2>&1 </dev/null &
    pid=$!
    sleep 3
    interrupt_run "$pid"
    cat log
    check "validate: exit code 130, not $status" [ "$status" = 130 ]
    check "validate: ended within 2 s of Ctrl-C, not $took ms" [ "$took" -le 2000 ]
    check "validate: says so" grep -q "^fxrack: interrupted" log
    ;;
interrupt-hung)
    # The plug-in never returns from its 30th buffer.
    hangs="$plugins/test/TESTFX_HANGS_IN_PROCESS.dll"
    echo "previous output" > out.wav
    interrupt_after "./*.fxrack-tmp" 1 render "$hangs" in.wav out.wav --buffer 512
    check "render: exit code 130, not $status" [ "$status" = 130 ]
    check "render: ended within 2 s of Ctrl-C, not $took ms" [ "$took" -le 2000 ]
    check "render: one line naming the call" \
        one_line_saying "interrupted; TESTFX_HANGS_IN_PROCESS.dll did not return from FXProcessBuffer; out.wav is left as it was"
    check "render: the output kept its bytes" [ "$(cat out.wav)" = "previous output" ]

    interrupt_after "./heard.wav.*.fxrack-tmp" 2 play "$hangs" in.wav --out heard.wav --device none --buffer 512 --no-window
    check "play: exit code 130, not $status" [ "$status" = 130 ]
    check "play: ended within 2 s of Ctrl-C, not $took ms" [ "$took" -le 2000 ]
    check "play: one line saying what was kept" one_line_saying "; heard.wav holds the "
    check "play: what was heard, as a whole WAV file" whole_wav heard.wav
    check "no temporary file left" [ "$(ls -A | sort | tr '\n' ' ')" = "heard.wav in.wav log out.wav " ]
    ;;
pipe)
    if ! command -v sox >/dev/null; then
        echo "skipped: sox is not installed (./fx setup installs it)"
        exit 77
    fi
    set -- "$plugins/TALVEN.dll" --set delayTime=20 --set feedback=60
    # Devices are files, not terminals: output thrown away, an empty input.
    wine "$fxrack" render "$@" in.wav - > /dev/null 2> log
    status=$?
    cat log
    check "output to /dev/null: exit code 0, not $status" [ "$status" = 0 ]
    wine "$fxrack" render "$@" - out.wav < /dev/null > log 2>&1
    cat log
    check "input from /dev/null: read as an empty file" one_line_saying "^fxrack: -: standard input is empty"
    raw() { sox "$1" -t raw - | md5sum; }
    at() { od -An -tx1 -j"$2" -N4 "$1" | tr -d ' '; }
    # sox's stream of unknown length, streamed on as one.
    sox -n -r 44100 -c 2 -b 16 -t wav - synth 4 whitenoise 2> /dev/null | cat > stream.wav
    wine "$fxrack" render "$@" stream.wav direct.wav > /dev/null 2>&1 </dev/null
    wine "$fxrack" render "$@" - - < stream.wav 2> log | tee streamed.wav | sox -t wav - piped.wav 2> sox.log
    cat log sox.log
    check "a render from file to file" [ -s direct.wav ]
    check "the samples of the render from file to file" [ "$(raw piped.wav)" = "$(raw direct.wav)" ]
    check "the summary and the clipping on stderr, no notice" [ "$(grep -c . log)" = 2 ]
    check "the summary" grep -q "^176400 frames" log
    check "the clipping, as sox warns of it" grep -q "^fxrack: warning: the standard output: [0-9]* samples clipped" log
    check "sox's sizes of a stream of unknown length" [ "$(at streamed.wav 4) $(at streamed.wav 40)" = "24f0ff7f 00f0ff7f" ]
    check "sox reads them without a warning" [ ! -s sox.log ]
    # A file's length is known: exact sizes.
    wine "$fxrack" render "$@" in.wav - 2> /dev/null | tee streamed.wav | sox -t wav - piped.wav 2> sox.log
    check "exact sizes from a file" whole_wav streamed.wav
    check "sox reads those without a warning" [ ! -s sox.log ]
    # A producer that sends half a second and waits for audio to come out of
    # the other end before it sends the rest: a render that waited for the
    # whole input would never start.
    half=$((44 + 22050 * 4))
    { head -c $half stream.wav
      wait_for heard || echo "no audio came out while the input went on" > waited
      tail -c +$((half + 1)) stream.wav
    } | wine "$fxrack" render "$@" - - 2> /dev/null | { head -c 45 > /dev/null; touch heard; cat > /dev/null; }
    check "the audio streams: $(cat waited 2>/dev/null)" [ ! -e waited ]
    ;;
*)
    echo "unknown scene $scene" >&2
    exit 2
    ;;
esac
exit $failed
