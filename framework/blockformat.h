// The layout of the parameter block the host stores: a tag, one flag byte
// per slot and one fixed-size record per slot at a fixed position, its 16-bit
// fields little-endian. The block unit and the parameter tables both read it.
#pragma once

#include <cstdint>

struct BlockFormat {
    const char* tag;        // NUL-terminated, matched as a whole, case-sensitive
    int slotsCovered;       // 44 for the current format, 32 for the older ones
    uint32_t recordStart;   // byte offset of slot 0's record
    uint32_t recordSize;
};

inline constexpr uint32_t blockTagArea = 32;
inline constexpr uint32_t blockFlagsOffset = 32;
inline constexpr uint32_t currentRecordStart = 208;
inline constexpr uint32_t olderRecordStart = 160;

// Byte offset of a slot's record in the block.
inline constexpr uint32_t blockRecordOffset(const BlockFormat& f, int slot)
{
    return f.recordStart + f.recordSize * static_cast<uint32_t>(slot);
}

// Bytes a host must provide for FXSendParams: every slot's record position.
inline constexpr uint32_t blockCapacity(const BlockFormat& f) { return blockRecordOffset(f, f.slotsCovered); }

// Little-endian record fields.
inline int16_t readLe16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
inline void writeLe16(uint8_t* p, int16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xff);
    p[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xff);
}
