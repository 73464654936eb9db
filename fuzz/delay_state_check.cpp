// The delay keeps a filter history and two lines per slot: a value in them
// that is not finite, or a line value beyond what the routine lets in,
// would stay there and silence the slot.
#include <cmath>

#include "delay_instance.h"
#include "delay_state.h"
#include "fuzzhost.h"

bool effectStateSound(int slot, std::string* why)
{
    const EqHistory& h = slotInstance<DelayInstance>(slot).history;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
            if (!std::isfinite(h.in[c][k]) || !std::isfinite(h.out[c][k])) {
                *why = "the feedback filter's history stays finite";
                return false;
            }
    // Every 31st value: a line that went wrong goes wrong in runs, and a
    // full scan of every slot after every buffer would slow the fuzzer down.
    const DelayLinePair* lines = delayLinesOf(slot);
    if (!lines)
        return true;
    for (const double* line : lines->line)
        for (uint32_t i = slot % 31; i < lines->length; i += 31)
            if (!(std::fabs(line[i]) <= 1073741824.0)) {
                *why = "delay lines hold finite values within 2^30";
                return false;
            }
    return true;
}

void effectStateForget()
{
    for (int slot = 0; slot < slotCount; ++slot) {
        delayClearHistory(slot);
        slotInstance<DelayInstance>(slot).gate = gateClosedLongAgo;
    }
}
