/*
 * Holds the library-wide GDI objects used for drawing, and makes, uses and releases them. A bitmap
 * goes from a named resource through a bounds check to a device-dependent bitmap, whose handle and
 * size are kept under the same index. Making a palette or a bitmap first releases the former one,
 * so repeated calls do not pile up handles and a failed creation leaves null. Bitmap indices must
 * lie between 0 and maxLibraryBitmaps - 1.
 */
#include "windowresources.h"

#include <cstdint>

HPALETTE palette;
HBITMAP libraryBitmaps[maxLibraryBitmaps];
SIZE bitmapSizes[maxLibraryBitmaps];
HFONT controlFont;

namespace {

int colourTableEntries(WORD bitCount)
{
    // Deeper formats carry the colour in the pixel itself, so no table is counted for them.
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// The header, the colour table and, for uncompressed bitmaps, the pixel rows
// lie inside the resource.
bool dibFits(const BITMAPINFOHEADER* header, DWORD size)
{
    if (size < sizeof(BITMAPINFOHEADER) || header->biSize < sizeof(BITMAPINFOHEADER) || header->biSize > size)
        return false;
    const uint64_t bitsOffset = uint64_t(header->biSize) + 4u * colourTableEntries(header->biBitCount);
    if (bitsOffset > size || header->biWidth <= 0 || header->biHeight == 0)
        return false;
    if (header->biCompression != BI_RGB)
        return true;
    // Rows are padded to whole 32-bit words: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 = 2
    // words, so 8 bytes.
    const uint64_t stride = (uint64_t(header->biWidth) * header->biBitCount + 31) / 32 * 4;
    // A negative height marks a top-down bitmap; in 64 bits even the lowest 32-bit value can be
    // negated.
    const int64_t height = header->biHeight;
    return stride * uint64_t(height < 0 ? -height : height) <= size - bitsOffset;
}

}  // namespace

// ---- the palette

void paletteDeselect(HDC dc)
{
    if (palette && dc)
        SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
}

// Deselected from both DCs before it is deleted: a class DC outlives its
// windows, and a palette still selected there cannot be freed.
void paletteRelease(HDC paletteDc, HDC windowDc)
{
    if (!palette)
        return;
    paletteDeselect(paletteDc);
    paletteDeselect(windowDc);
    DeleteObject(palette);
    palette = nullptr;
}

void paletteMake(const LOGPALETTE* entries, HDC paletteDc, HDC windowDc)
{
    paletteRelease(paletteDc, windowDc);
    if (entries)
        palette = CreatePalette(entries);
}

int paletteRealise(HDC dc)
{
    if (!palette || !dc)
        return 0;
    SelectPalette(dc, palette, FALSE);
    const UINT mapped = RealizePalette(dc);
    if (mapped == 0 || mapped == GDI_ERROR)
        return 0;
    // Remaps the pixels already on the screen to the newly realised colours.
    UpdateColors(dc);
    return 1;
}

// ---- the bitmaps

HBITMAP bitmapFromResource(HDC dc, const char* name)
{
    if (!dc || !name)
        return nullptr;
    HRSRC found = FindResourceA(moduleHandle, name, reinterpret_cast<LPCSTR>(RT_BITMAP));
    HGLOBAL loaded = found ? LoadResource(moduleHandle, found) : nullptr;
    if (!loaded)
        return nullptr;
    // An RT_BITMAP resource has no file header in front, so its data begins with the info header.
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(loaded));
    HBITMAP bitmap = nullptr;
    if (header && dibFits(header, SizeofResource(moduleHandle, found))) {
        const auto* bits =
            reinterpret_cast<const uint8_t*>(header) + header->biSize + 4 * colourTableEntries(header->biBitCount);
        bitmap = CreateDIBitmap(dc, header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(header),
                                DIB_RGB_COLORS);
    }
    FreeResource(loaded);
    return bitmap;
}

void bitmapRelease(int index)
{
    if (libraryBitmaps[index])
        DeleteObject(libraryBitmaps[index]);
    libraryBitmaps[index] = nullptr;
    bitmapSizes[index] = SIZE{0, 0};
}

void bitmapMake(int index, HDC dc, const char* name)
{
    bitmapRelease(index);
    libraryBitmaps[index] = bitmapFromResource(dc, name);
    BITMAP described{};
    // If the query fails, the size stays 0 by 0 as bitmapRelease left it.
    if (libraryBitmaps[index] && GetObjectA(libraryBitmaps[index], sizeof described, &described))
        bitmapSizes[index] = SIZE{described.bmWidth, described.bmHeight};
}

void bitmapCopy(HDC dc, int x, int y, int width, int height, int index, int sourceX, int sourceY)
{
    if (!dc || !libraryBitmaps[index])
        return;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return;
    HGDIOBJ former = SelectObject(memory, libraryBitmaps[index]);
    BitBlt(dc, x, y, width, height, memory, sourceX, sourceY, SRCCOPY);
    // A bitmap can be selected into only one DC at a time, so it must leave this one before the DC
    // goes and the next copy selects it again.
    SelectObject(memory, former);
    DeleteDC(memory);
}

// ---- the control font

void controlFontTake() { controlFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void setControlFont(HWND control)
{
    if (control && controlFont)
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(controlFont), FALSE);
}
