// Any bytes as a run of calls a host makes, in any order: reserving and
// resetting slots, blocks received, sent and read back, rate changes, begin
// and end, buffers of any channel count, sample width and size, shut-down
// and init. Every call's outcome is checked as it happens (fuzzhost.h), and
// the run ends as a project that is saved and opened again.
#include <cstdint>

#include "fuzzhost.h"

namespace {
constexpr uint32_t rates[] = {44100, 48000, 32000, 22050, 8000, 96000, 11025, 16000,
                              2000,  1500,  1000,  3,     2,     1,    0,     88200};

int slotFrom(uint8_t b) { return b == 255 ? -1 : b % 48; }  // 44 to 47 are not slots
}  // namespace

// After the rate, one byte chooses each call; the bytes after it are its
// arguments.
enum Op : uint8_t {
    opReserve,
    opReset,      // slot
    opReceive,    // length (16 bits), that many bytes of block
    opEditBlock,  // count, then per edit an offset (16 bits) and a byte
    opSend,
    opReopen,
    opRate,       // index into rates
    opBegin,      // slot, width, process mode
    opEnd,        // slot
    opProcess,    // slot, channels, width, frames (16 bits), extra bytes, position (32 bits), signal, seed (32 bits)
    opBypass,     // slot, on
    opShutDown,
    opInit,
    opOthers,     // slot
    opSetField,   // slot, offset, value (16 bits)
    opReserveMany,  // count
    opCount
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader in{data, size};
    FuzzHost host(rates[in.byte() % 16]);  // the first byte: the rate at FXInit
    for (int calls = 0; calls < 256 && !in.empty(); ++calls) {
        switch (in.byte() % opCount) {
        case opReserve: host.reserve(); break;
        case opReset: host.reset(slotFrom(in.byte())); break;
        case opReceive: host.receive(in.bytes(in.u16() % (FuzzHost::blockRoom + 1))); break;
        case opEditBlock: {
            std::vector<std::pair<uint32_t, uint8_t>> edits(in.byte() % 8);
            for (auto& e : edits) {
                e.first = in.u16();
                e.second = in.byte();
            }
            host.editBlock(edits);
            break;
        }
        case opSend: host.send(); break;
        case opReopen: host.reopen(); break;
        case opRate: host.changeRate(rates[in.byte() % 16]); break;
        case opBegin: {
            const int slot = slotFrom(in.byte());
            const uint32_t width = in.byte() % 6;
            host.begin(slot, width, in.byte() % 3);
            break;
        }
        case opEnd: host.end(slotFrom(in.byte())); break;
        case opProcess: {
            const int slot = slotFrom(in.byte());
            const uint8_t c = in.byte(), w = in.byte();
            // Mostly stereo 16 or 32 bits, the buffers that are processed.
            const uint32_t channels = c < 160 ? 2 : c % 9;
            const uint32_t width = w < 160 ? (w & 1 ? 4 : 2) : w % 6;
            const uint32_t frames = in.u16() % 9000;
            const uint32_t extra = in.byte() % 4;
            const uint32_t position = in.u32();
            const uint8_t signal = in.byte();
            host.process(slot, channels, width, frames, extra, position, signal, in.u32());
            break;
        }
        case opBypass: {
            const int slot = slotFrom(in.byte());
            host.setField(slot, uint32_t(host.facts().bypassOffset), in.byte() & 1);
            break;
        }
        case opShutDown: host.shutDown(); break;
        case opInit: host.init(); break;
        case opOthers: host.others(slotFrom(in.byte())); break;
        case opSetField: {
            const int slot = slotFrom(in.byte());
            const uint32_t offset = in.byte() * 2u;
            host.setField(slot, offset, static_cast<int16_t>(in.u16()));
            break;
        }
        case opReserveMany:
            for (int n = in.byte() % 45; n > 0; --n)
                host.reserve();
            break;
        }
    }
    host.reopen();
    return 0;
}
