// Any bytes as a parameter block: reading it, writing it back and processing
// every slot it puts in use must stay inside the library's memory, whatever
// the block holds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fxhost.h"
#include "paramblock.h"
#include "slots.h"

namespace {
constexpr size_t blockBytes = 4096;

template <class Sample>
void processSlot(FXHostInfo& info, int slot, uint32_t position, uint32_t frames)
{
    std::vector<Sample> buffer(2 * frames);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<Sample>((i & 1 ? -1 : 1) * static_cast<int64_t>(i * 977));
    buffer[0] = std::numeric_limits<Sample>::min();
    info.bufferBytes = static_cast<uint32_t>(buffer.size() * sizeof(Sample));
    info.channels = 2;
    info.bytesPerSample = sizeof(Sample);
    info.bufferPosition = position;
    FXProcessBuffer(slot, buffer.data());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FXHostInfo info{};
    info.sampleRate = size > 0 ? 8000u + data[0] * 400u : 44100u;
    FXInit(&info);
    std::vector<uint8_t> block(blockBytes, 0);
    std::memcpy(block.data(), data, std::min(size, blockBytes));
    FXReceiveParams(block.data(), 0);
    std::vector<uint8_t> written(blockBytes, 0);
    FXSendParams(written.data());
    uint32_t position = 0;
    if (size >= 8)
        std::memcpy(&position, data + 4, 4);
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!slotInUse(slot))
            continue;
        FXBegProcess(slot);
        processSlot<int16_t>(info, slot, position, 1500);
        processSlot<int32_t>(info, slot, position + 1500, 700);
        FXEndProcess(slot);
    }
    FXResetParams(-1);
    FXShutDown();
    return 0;
}
