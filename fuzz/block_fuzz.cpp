// Any bytes as a parameter block: reading it, writing it back, reading that
// back, and processing every slot it puts in use must stay inside the
// library's memory and keep every check of fuzzhost.h, whatever the block
// holds.
#include <cstdint>
#include <vector>

#include "fuzzhost.h"
#include "slots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzHost host(size > 0 ? 8000u + data[0] * 400u : 44100u);
    host.receive(std::vector<uint8_t>(data, data + std::min(size, FuzzHost::blockRoom)));
    host.send();
    host.reopen();
    uint32_t position = 0;
    for (size_t i = 4; i < 8 && i < size; ++i)
        position |= uint32_t{data[i]} << (8 * (i - 4));
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!slotInUse(slot))
            continue;
        host.begin(slot, 2, 0);
        host.process(slot, 2, 2, 1500, 1, position, 3, uint32_t(slot));
        host.process(slot, 2, 4, 700, 0, position + 1500, 1, 0);
        host.end(slot);
    }
    return 0;
}
