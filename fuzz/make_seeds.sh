#!/usr/bin/env bash
# Writes the fuzz seeds into fuzz/seeds/<effect>/: for the block target, each
# library's blocks as `fxrack render --save-params` writes them, the same with
# more slots and with odd flag bytes, and in every older format the library
# reads; for the interface target, runs of calls that start from those blocks
# (the call bytes of interface_fuzz.cpp). Needs the win32 build and Wine with
# a display, as ./fx test sets them up:
#   fuzz/make_seeds.sh [BUILD_FOLDER]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
fxrack="$build/win32/fxrack/fxrack.exe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A WAV of four silent stereo frames: --save-params needs a render.
printf 'RIFF\x34\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00data\x10\x00\x00\x00' >"$work/in.wav"
head -c 16 /dev/zero >>"$work/in.wav"

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
byte() { printf "\\x$(printf %02x $(($1 & 255)))"; }
bytes_of() { dd if="$1" bs=1 skip="$2" count="$3" status=none; }  # file, offset, count
zeros() { head -c "$1" /dev/zero; }

# The call bytes of interface_fuzz.cpp, after a first byte for the rate.
at_rate() { byte "$1"; }                               # index: 0 is 44100, 2 is 32000, 4 is 8000
op_reserve() { byte 0; }
op_reset() { byte 1; byte "$1"; }
op_receive() { byte 2; le16 "$(stat -c %s "$1")"; cat "$1"; }
op_send() { byte 4; }
op_reopen() { byte 5; }
op_rate() { byte 6; byte "$1"; }
op_begin() { byte 7; byte "$1"; byte "$2"; byte "$3"; }  # slot, width, process mode
op_end() { byte 8; byte "$1"; }
op_process() {  # slot, channels byte, width byte, frames, extra, position, signal
    byte 9; byte "$1"; byte "$2"; byte "$3"; le16 "$4"; byte "$5"; le32 "$6"; byte "$7"; le32 12345
}
op_bypass() { byte 10; byte "$1"; byte "$2"; }
op_shutdown() { byte 11; }
op_init() { byte 12; }
op_others() { byte 13; byte "$1"; }
op_setfield() { byte 14; byte "$1"; byte "$2"; le16 "$3"; }  # slot, field index, value
op_reserve_many() { byte 15; byte "$1"; }

# library, effect folder, older formats as TAG:RECORD_SIZE, then --set lists
seed_library() {
    local library=$1 effect=$2 older=$3; shift 3
    local dll="$build/win32/plugins/$library.dll" out="$root/fuzz/seeds/$effect"
    rm -rf "$out"
    mkdir -p "$out/block" "$out/interface"
    local n=0 sets
    for sets in "$@"; do
        local args=() s
        for s in $sets; do args+=(--set "$s"); done
        wine "$fxrack" render "$dll" "$(winepath -w "$work/in.wav")" "$(winepath -w "$work/out.wav")" \
            "${args[@]}" --save-params "$(winepath -w "$out/block/saved-$n.blk")" >/dev/null 2>&1 </dev/null
        n=$((n + 1))
    done
    local base="$out/block/saved-0.blk" extreme="$out/block/saved-2.blk"
    local size; size=$(stat -c %s "$base")
    local R=$((size - 208))
    # Slots 0, 1, 5, 31 and 43 in use, each with slot 0's record of the extreme settings.
    {
        bytes_of "$extreme" 0 32
        for s in $(seq 0 43); do case $s in 0|1|5|31|43) byte 1 ;; *) byte 0 ;; esac; done
        zeros 132
        for s in $(seq 0 43); do
            case $s in 0|1|5|31|43) bytes_of "$extreme" 208 "$R" ;; *) zeros "$R" ;; esac
        done
    } >"$out/block/slots.blk"
    # Flag bytes other than 0 and 1 beside a slot in use.
    { bytes_of "$base" 0 32; byte 1; byte 2; byte 255; byte 128; zeros 40; zeros 132; bytes_of "$base" 208 "$R"; } \
        >"$out/block/odd-flags.blk"
    # Every older format: 32 slots, records from offset 160, the first bytes of each.
    local format
    for format in $older; do
        local tag=${format%:*} size_old=${format##*:}
        tag=${tag//_/ }
        {
            printf '%s' "$tag"; zeros $((32 - ${#tag}))
            bytes_of "$out/block/slots.blk" 32 32
            zeros 96
            for s in $(seq 0 31); do bytes_of "$out/block/slots.blk" $((208 + R * s)) "$size_old"; done
        } >"$out/block/older-${tag//[^A-Za-z0-9.]/_}.blk"
    done

    # A project opened, played and saved.
    { at_rate 0; op_receive "$base"; op_begin 0 2 1; op_process 0 0 0 4096 0 0 3; op_process 0 0 0 4096 0 4096 1
      op_send; op_reopen; op_end 0; } >"$out/interface/open-play-save.ops"
    # Instances inserted and removed, one reset twice, bypass, a rate change,
    # and calls after shut-down.
    { at_rate 0; op_reserve_many 3; op_reset 1; op_reset 1; op_send; op_bypass 0 1; op_begin 0 4 0
      op_process 0 0 1 3000 0 100 3; op_bypass 0 0; op_rate 2; op_begin 2 2 0; op_process 2 0 0 9000 1 4294967000 1
      op_shutdown; op_receive "$out/block/slots.blk"; op_send; op_process 0 0 0 64 0 0 3; op_reserve; op_init
      op_reserve; op_reopen; } >"$out/interface/instances.ops"
    # Buffers of every kind: mono, three channels, odd widths, partial frames.
    { at_rate 4; op_receive "$out/block/slots.blk"; op_begin 1 2 0; op_process 1 163 0 100 0 0 3; op_process 1 165 0 100 2 0 3
      op_process 1 0 161 100 0 0 3; op_process 1 0 0 8193 3 0 5; op_process 44 0 0 10 0 0 1; op_others 1
      op_setfield 1 2 -1; op_process 1 0 1 2048 0 77 2; op_end 1; } >"$out/interface/buffers.ops"
    local older_block
    for older_block in "$out"/block/older-*.blk; do
        { at_rate 3; op_receive "$older_block"; op_begin 5 2 0; op_process 5 0 0 2000 0 0 3; op_reopen
        } >"$out/interface/$(basename "$older_block" .blk).ops"
    done
    echo "$library: $(ls "$out/block" | wc -l) blocks, $(ls "$out/interface" | wc -l) call runs"
}

seed_library TALVEN delay "TALVEN:20" "" "bypass=on" \
    "delayTime=2500 feedback=125 eqFreq=20000 eqType=lowpass gateThreshold=-20 gateAttack=1 gateRelease=5000 dryLevel=12 wetLevel=12" \
    "delayTime=0 eqType=highpass eqFreq=20 gateThreshold=-100 dryLevel=-inf wetLevel=-inf" \
    "delayTime=10 feedback=100 eqType=lowpass eqFreq=16500"
seed_library PELKO ringmod "RING_MOD_1.2:10 RING_MOD:6" "" "bypass=on" \
    "ringFreq=5000 ringDepth=100 lfoSpeed=50 lfoDepth=100" "ringFreq=0 ringDepth=0 lfoSpeed=0.01 lfoDepth=0"
seed_library LUMBARON tremolo "TREMOLO/PAN_1.2:8 TREMOLO/PAN:8" "" "bypass=on" \
    "modSpeed=20 modDepth=100 modFunction=square modMode=autopan" "modSpeed=0.01 modDepth=0 modFunction=triangle"
seed_library VIREL saturation "DIST_1.0:12" "" "bypass=on" \
    "satThreshold=-40 satDrive=100 satType=tube meterPoint=output outVolume=10" \
    "satThreshold=0 satDrive=0 satType=tape meterPoint=input outVolume=-30"
