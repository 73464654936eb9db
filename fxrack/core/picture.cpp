/*
 * Encodes a GDI+ bitmap to PNG in a memory stream and copies the result into a vector, whose
 * contents count only when pngBytes() returns true.
 */
#include "core/picture.h"

#include <cwchar>

namespace fxrack {

namespace {

bool pngEncoder(CLSID* clsid)
{
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    // Sized in bytes, not entries: GDI+ puts the strings that the entries point to in the same
    // buffer.
    std::vector<uint8_t> room(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(room.data());
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i)
        if (std::wcscmp(encoders[i].MimeType, L"image/png") == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    return false;
}

}  // namespace

bool pngBytes(Gdiplus::Bitmap& picture, std::vector<uint8_t>* png)
{
    CLSID encoder;
    IStream* stream = nullptr;
    // The encoder is looked up first, so a failure there leaves no stream to release; TRUE frees
    // the memory with the stream.
    if (!pngEncoder(&encoder) || CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK)
        return false;
    bool ok = picture.Save(stream, &encoder, nullptr) == Gdiplus::Ok;
    STATSTG stat{};
    ok = ok && stream->Stat(&stat, STATFLAG_NONAME) == S_OK;
    if (ok) {
        png->resize(static_cast<size_t>(stat.cbSize.QuadPart));
        // Saving moved the stream's position, so reading must first go back to the start.
        LARGE_INTEGER start{};
        ULONG read = 0;
        ok = stream->Seek(start, STREAM_SEEK_SET, nullptr) == S_OK &&
             stream->Read(png->data(), ULONG(png->size()), &read) == S_OK && read == png->size();
    }
    stream->Release();
    return ok;
}

}  // namespace fxrack
