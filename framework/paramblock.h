// The parameter block the host stores in its project: a tag, one flag byte
// per slot and one fixed-size record per slot at a fixed position.
#pragma once

#include <cstdint>
#include <cstring>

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

// Bytes a host must provide for FXSendParams: every slot's record position.
inline constexpr uint32_t blockCapacity(const BlockFormat& f)
{
    return f.recordStart + f.recordSize * static_cast<uint32_t>(f.slotsCovered);
}

// Writes the block; returns its length, or 0 (block untouched) with no slot in use.
uint32_t paramBlockWrite(uint8_t* block);
// Reads a block; a tag that matches no accepted format changes nothing.
void paramBlockRead(const uint8_t* block);
// The accepted format whose tag equals the block's, or null.
const BlockFormat* paramBlockFormatOf(const uint8_t* block);

// Little-endian record fields.
inline int16_t readLe16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
inline void writeLe16(uint8_t* p, int16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xff);
    p[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xff);
}
