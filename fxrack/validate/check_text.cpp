#include "validate/check_text.h"

#include <cstdio>

#include "validate/instance.h"

namespace fxrack {

std::string recordFieldAt(size_t offset)
{
    static const struct {
        size_t offset, size;
        const char* name;
    } fields[] = {
        {0, 4, "hostWindow"},   {4, 4, "gdiObject"},      {8, 4, "logPalette"},      {12, 4, "trackCount"},
        {16, 4, "sampleRate"},  {20, 40, "effectName"},   {60, 4, "slot"},           {64, 4, "track"},
        {68, 4, "processMode"}, {72, 4, "bufferBytes"},   {76, 4, "channels"},       {80, 4, "bytesPerSample"},
        {84, 4, "offset 84"},   {88, 4, "bufferPosition"}, {92, 4, "playPosition"}, {96, 4, "smptePosition"},
        {100, 8, "offsets 100 to 107"}, {108, 4, "focusWindow"},
    };
    for (const auto& f : fields)
        if (offset >= f.offset && offset < f.offset + f.size)
            return "offset " + std::to_string(offset) + " (" + f.name + ")";
    return "offset " + std::to_string(offset) + ", past the record's " + std::to_string(recordSize) + " bytes";
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace fxrack
