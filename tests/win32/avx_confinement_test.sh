#!/bin/sh
# No AVX instruction in a plug-in outside the code of its *_avx2.cpp units:
# the linker map gives the address ranges each object contributed to the
# code sections, and every VEX-encoded instruction of the disassembly must
# lie in the code section of one of those units. An inline helper compiled
# in an AVX2 unit with external linkage would let the linker hand its AVX2
# copy to every caller: such a copy comes in a section of its own
# (.text$NAME, shared between units), which does not count, and is named
# here.
#
#   avx_confinement_test.sh OBJDUMP LIBRARY.dll LIBRARY.map
set -eu
objdump=$1 dll=$2 map=$3
[ -f "$map" ] || { echo "$map: no linker map"; exit 1; }

ranges=$(awk '
    # A section line holds its name, or its name then address, size and object.
    function take(start, size, object) {
        if (object ~ /_avx2\.cpp\.obj$/ && strtonum(size) > 0)
            printf "%d %d\n", strtonum(start), strtonum(start) + strtonum(size)
    }
    function strtonum(h,   n, i, c) {
        n = 0; h = tolower(h); sub(/^0x/, "", h)
        for (i = 1; i <= length(h); i++) { c = index("0123456789abcdef", substr(h, i, 1)); n = n * 16 + c - 1 }
        return n
    }
    pending && $1 ~ /^0x/ && NF >= 3 { take($1, $2, $3); pending = 0; next }
    { pending = 0 }
    $1 == ".text" && NF == 1 { pending = 1; next }
    $1 == ".text" && $2 ~ /^0x/ && NF >= 4 { take($2, $3, $4) }
' "$map")

"$objdump" -d --no-show-raw-insn "$dll" | awk -v ranges="$ranges" '
    function strtonum(h,   n, i, c) {
        n = 0; h = tolower(h)
        for (i = 1; i <= length(h); i++) { c = index("0123456789abcdef", substr(h, i, 1)); n = n * 16 + c - 1 }
        return n
    }
    BEGIN {
        count = split(ranges, r, "\n")
        for (i = 1; i <= count; i++) { split(r[i], p, " "); lo[i] = p[1]; hi[i] = p[2] }
    }
    /^[0-9a-f]+ <.*>:$/ { name = $2; next }
    /^ *[0-9a-f]+:\t/ {
        split($0, f, "\t")
        mnemonic = f[2]
        if (mnemonic !~ /^v/ && mnemonic !~ /%ymm/)
            next
        address = $1; sub(/:$/, "", address); a = strtonum(address)
        inside = 0
        for (i = 1; i <= count; i++) if (a >= lo[i] && a < hi[i]) { inside = 1; break }
        if (!inside && !(name in named)) { named[name] = 1; print "AVX outside the AVX2 units: " name " at " address ": " mnemonic; bad = 1 }
        vex++
    }
    END {
        if (vex == 0 && count > 0) { print "no AVX instruction at all in the AVX2 units"; exit 1 }
        if (!bad)
            printf "%d AVX instructions, all inside the code of the %d AVX2 units\n", vex, count
        exit bad
    }
'
