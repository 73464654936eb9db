/*
 * Reads the whole file into memory, checks the header fields and that the colour table and pixel
 * rows lie inside it, then expands each pixel's table index into a 32-bit pixel of a new cairo
 * surface. The bundle form only builds the path and hands it on. Each refusal gives null, and the
 * caller owns the surface it gets.
 */
#include "ui_bitmap.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui_face.h"

namespace {
constexpr uint32_t largestSide = 4096;

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
}  // namespace

cairo_surface_t* uiLoadBitmap(const char* path)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    std::vector<uint8_t> file;
    uint8_t chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && file.size() < (64u << 20);)
        file.insert(file.end(), chunk, chunk + got);
    std::fclose(f);
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the fixed offsets read
    // below lie inside the file.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
        return nullptr;
    const uint32_t bitsOffset = le32(&file[10]), headerSize = le32(&file[14]);
    const int32_t height = static_cast<int32_t>(le32(&file[22]));
    const uint32_t width = le32(&file[18]), bitCount = le16(&file[28]), compression = le32(&file[30]);
    uint32_t colours = le32(&file[46]);
    if (colours == 0)
        colours = 256;
    // Negated as unsigned, so the lowest int32_t does not overflow; it gives 2^31, which the size
    // limit then refuses.
    const uint32_t rows = height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
    if (bitCount != 8 || compression != 0 || colours > 256 || width == 0 || width > largestSide || rows == 0 ||
        rows > largestSide || headerSize < 40)
        return nullptr;
    const uint64_t tableAt = 14 + uint64_t(headerSize);
    // Rows are padded to whole groups of four bytes: a width of 5 takes 8.
    const uint32_t stride = (width + 3) / 4 * 4;
    if (tableAt + 4 * uint64_t(colours) > file.size() || bitsOffset + uint64_t(stride) * rows > file.size())
        return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(rows));
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    cairo_surface_flush(image);
    uint8_t* out = cairo_image_surface_get_data(image);
    const int outStride = cairo_image_surface_get_stride(image);
    for (uint32_t y = 0; y < rows; ++y) {
        // A positive height means the bottom row comes first: of 3 rows, y = 0 reads stored row 2.
        const uint8_t* in = &file[bitsOffset + uint64_t(stride) * (height < 0 ? y : rows - 1 - y)];
        auto* pixel = reinterpret_cast<uint32_t*>(out + uint64_t(outStride) * y);
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t index = in[x] < colours ? in[x] : 0;
            const uint8_t* entry = &file[tableAt + 4 * index];  // blue, green, red, reserved
            pixel[x] = uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
        }
    }
    cairo_surface_mark_dirty(image);
    return image;
}

cairo_surface_t* uiBundleBitmap(const char* bundlePath, const char* name)
{
    if (!bundlePath || !name)
        return nullptr;
    return uiLoadBitmap((std::string(bundlePath) + "/" + name + ".bmp").c_str());
}
