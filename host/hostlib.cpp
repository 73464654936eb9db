/*
 * Loads a plug-in DLL and binds its exports by name, lists what a loaded module exports and
 * imports, and moves WAV audio and whole files between disk and memory. The bool functions return
 * false with a one-line reason in *why. readWav keeps the format chunk byte for byte beside the
 * decoded samples, and writeWav puts those bytes back, so audio that was read and processed goes
 * out in the encoding it came in. Samples lie interleaved in samples16 for 16-bit files, and in
 * samples32, scaled to 24 bits, for the rest. Both writers fill a temporary file beside the target
 * and then rename it over the target.
 */
#include "hostlib.h"

#include "samples24.h"

#include <mmsystem.h>
#include <mmreg.h>

#include <cmath>
#include <cstring>

namespace fxhost {

namespace {

// Reads GetLastError, so it has to run before another Windows call replaces the code.
std::string lastErrorText()
{
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                   text, sizeof text, nullptr);
    size_t n = std::strlen(text);
    // System messages end in a full stop and a line break; "Access is denied.\r\n" is cut to
    // "Access is denied" so that it fits inside brackets. If FormatMessageA finds no text, n is 0
    // and the fallback is returned.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.'))
        text[--n] = 0;
    return n ? text : "unknown error";
}

// The handle of a loaded module is its base address, so the headers can be read in place. Null if
// either signature is wrong.
const IMAGE_NT_HEADERS* ntHeaders(HMODULE module)
{
    auto base = reinterpret_cast<const uint8_t*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

// WAVE_FORMAT_EXTENSIBLE sub-formats share these last 12 bytes; the first
// four carry the plain format tag.
constexpr uint8_t subFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                       0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};


// Closes the file on each early return of readWav and writeWav. Whoever closes h by hand must set
// it to null.
struct Mmio {
    HMMIO h = nullptr;
    ~Mmio()
    {
        if (h)
            mmioClose(h, 0);
    }
};

}  // namespace

// Unloading makes the function pointers in fx invalid. A module that loaded but lacked exports is
// released here too.
Plugin::~Plugin()
{
    if (module)
        FreeLibrary(module);
}

bool Plugin::load(const std::string& path, std::string* why)
{
    module = LoadLibraryA(path.c_str());
    if (!module) {
        *why = path + ": cannot load the library (" + lastErrorText() + ")";
        return false;
    }
    // Treats fx as a plain array of function pointers: its members must be exactly fxExportCount
    // pointers in the order of fxExportNames, or calls would reach the wrong function.
    auto slots = reinterpret_cast<FARPROC*>(&fx);
    for (int i = 0; i < fxExportCount; ++i) {
        // The loop goes on after a missing name, so that the message can give the full count.
        slots[i] = GetProcAddress(module, fxExportNames[i].name);
        if (!slots[i])
            missing.push_back(fxExportNames[i].name);
    }
    if (!missing.empty()) {
        *why = path + ": not a plug-in, it lacks " + std::to_string(missing.size()) + " of the " +
               std::to_string(fxExportCount) + " exports (first: " + missing.front() + ")";
        return false;
    }
    return true;
}

// Lists named exports in the order of the name table; a function exported by ordinal alone does
// not appear. A module without an export directory gives an empty list.
std::vector<ExportEntry> moduleExports(HMODULE module)
{
    std::vector<ExportEntry> entries;
    const IMAGE_NT_HEADERS* nt = ntHeaders(module);
    if (!nt)
        return entries;
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0)
        return entries;
    auto base = reinterpret_cast<const uint8_t*>(module);
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    auto ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    // names and ordinals run in parallel. The ordinal table holds indexes from 0, so Base is
    // added: Base 1 and index 4 make ordinal 5.
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        entries.push_back({reinterpret_cast<const char*>(base + names[i]),
                           static_cast<int>(exports->Base + ordinals[i])});
    return entries;
}

std::vector<std::string> moduleImports(HMODULE module)
{
    std::vector<std::string> dlls;
    const IMAGE_NT_HEADERS* nt = ntHeaders(module);
    if (!nt)
        return dlls;
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return dlls;
    auto base = reinterpret_cast<const uint8_t*>(module);
    // The descriptor array carries no count; an entry whose Name is 0 ends it.
    for (auto d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d)
        dlls.push_back(reinterpret_cast<const char*>(base + d->Name));
    return dlls;
}

// Checks the format fully before it touches the sample data. The audio is filled in as the reading
// goes on, so after a false return its contents are not to be used.
bool readWav(const std::string& path, WavAudio* audio, std::string* why)
{
    // Asked first because a missing file then gets the system's reason; the mmioOpenA message
    // below has none.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        *why = path + ": cannot open (" + lastErrorText() + ")";
        return false;
    }
    Mmio file;
    file.h = mmioOpenA(const_cast<char*>(path.c_str()), nullptr, MMIO_READ | MMIO_ALLOCBUF | MMIO_DENYWRITE);
    if (!file.h) {
        *why = path + ": cannot open for reading";
        return false;
    }
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file.h, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        *why = path + ": not a WAV file";
        return false;
    }
    MMCKINFO fmt{};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    // 16 bytes reach up to and including wBitsPerSample, the least that is needed below. The upper
    // limit keeps a wrong size in the file from causing a huge allocation.
    if (mmioDescend(file.h, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || fmt.cksize < 16 ||
        fmt.cksize > 4096) {
        *why = path + ": WAV file without a valid format chunk";
        return false;
    }
    audio->format.resize(fmt.cksize);
    if (mmioRead(file.h, reinterpret_cast<HPSTR>(audio->format.data()), fmt.cksize) != LONG(fmt.cksize)) {
        *why = path + ": truncated format chunk";
        return false;
    }
    // Moves to the end of the format chunk, from where the search for the data chunk starts. A
    // data chunk that lies ahead of the format chunk is therefore not found.
    mmioAscend(file.h, &fmt, 0);

    WAVEFORMATEX wf{};
    // A plain PCM chunk may be 16 bytes long, shorter than WAVEFORMATEX, so only the common part
    // is copied and cbSize stays 0.
    std::memcpy(&wf, audio->format.data(), 16);
    uint16_t tag = wf.wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        const uint8_t* ext = audio->format.data();
        // The 16-byte sub-format starts at byte 24, hence the minimum of 40; its last 12 bytes
        // start at 28.
        if (fmt.cksize < 40 || std::memcmp(ext + 28, subFormatTail, 12) != 0) {
            *why = path + ": unsupported extensible WAV sub-format";
            return false;
        }
        // Little-endian: bytes 03 00 give 3, WAVE_FORMAT_IEEE_FLOAT, and the checks below then
        // treat the file like one with a plain tag.
        tag = static_cast<uint16_t>(ext[24] | (ext[25] << 8));
    }
    const bool pcm = tag == WAVE_FORMAT_PCM &&
                     (wf.wBitsPerSample == 16 || wf.wBitsPerSample == 24 || wf.wBitsPerSample == 32);
    const bool flt = tag == WAVE_FORMAT_IEEE_FLOAT && wf.wBitsPerSample == 32;
    if (!pcm && !flt) {
        *why = path + ": unsupported WAV encoding (format " + std::to_string(tag) + ", " +
               std::to_string(wf.wBitsPerSample) +
               " bits); fxrack reads 16-, 24- and 32-bit PCM and 32-bit float";
        return false;
    }
    if (wf.nChannels != 1 && wf.nChannels != 2) {
        *why = path + ": " + std::to_string(wf.nChannels) + " channels; fxrack reads mono and stereo";
        return false;
    }
    // Frames must be packed without padding, since the decoding steps through them by sample size:
    // 24-bit stereo has 2 * 3 = 6 bytes. The checks above keep this from being 0, so it can divide
    // the data size.
    const uint32_t blockAlign = wf.nChannels * (wf.wBitsPerSample / 8);
    if (wf.nBlockAlign != blockAlign || wf.nSamplesPerSec == 0) {
        *why = path + ": inconsistent WAV format chunk";
        return false;
    }
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file.h, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        *why = path + ": WAV file without a data chunk";
        return false;
    }
    audio->channels = wf.nChannels;
    audio->sampleRate = wf.nSamplesPerSec;
    audio->bitsPerSample = wf.wBitsPerSample;
    audio->isFloat = flt;
    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
    audio->frames = data.cksize / blockAlign;
    if (audio->frames == 0) {
        *why = path + ": the WAV file holds no audio";
        return false;
    }
    std::vector<uint8_t> bytes(size_t(audio->frames) * blockAlign);
    if (mmioRead(file.h, reinterpret_cast<HPSTR>(bytes.data()), LONG(bytes.size())) != LONG(bytes.size())) {
        *why = path + ": the data chunk is shorter than its header says";
        return false;
    }
    const size_t count = size_t(audio->frames) * audio->channels;
    const uint8_t* p = bytes.data();
    if (audio->bitsPerSample == 16) {
        audio->samples16.resize(count);
        std::memcpy(audio->samples16.data(), p, count * 2);
        return true;
    }
    audio->samples32.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (audio->bitsPerSample == 24) {
            const int32_t v = p[3 * i] | (p[3 * i + 1] << 8) | (p[3 * i + 2] << 16);
            // Extends the sign of bit 23: 0xFFFFFF becomes 0x7FFFFF - 0x800000 = -1, and 0x7FFFFF
            // stays 8388607.
            audio->samples32[i] = (v ^ 0x800000) - 0x800000;
        } else if (audio->isFloat) {
            float x;
            std::memcpy(&x, p + 4 * i, 4);
            audio->samples32[i] = floatTo24(x);
        } else {
            int32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            // Keeps the upper 24 bits, so 0x12345678 becomes 0x123456; the lowest 8 bits of a
            // 32-bit PCM file are lost.
            audio->samples32[i] = v >> 8;
        }
    }
    return true;
}

// The format bytes are written as they stand, so they must agree with channels, bitsPerSample and
// isFloat, and the sample vector in use must hold frames * channels values.
bool writeWav(const std::string& path, const WavAudio& audio, std::string* why)
{
    const size_t count = size_t(audio.frames) * audio.channels;
    const uint32_t bytesPerSample = audio.bitsPerSample / 8;
    std::vector<uint8_t> bytes(count * bytesPerSample);
    uint8_t* p = bytes.data();
    if (audio.bitsPerSample == 16) {
        std::memcpy(p, audio.samples16.data(), count * 2);
    } else {
        for (size_t i = 0; i < count; ++i) {
            // Processing may leave the 24-bit range. Cut to three bytes, 8388608 would read back
            // as -8388608, a loud click.
            const int32_t v = clamp24(audio.samples32[i]);
            if (audio.bitsPerSample == 24) {
                p[3 * i] = uint8_t(v);
                p[3 * i + 1] = uint8_t(v >> 8);
                p[3 * i + 2] = uint8_t(v >> 16);
            } else if (audio.isFloat) {
                const float x = floatFrom24(v);
                std::memcpy(p + 4 * i, &x, 4);
            } else {
                // Reverses the shift in readWav. It is done unsigned because shifting a negative
                // int left is undefined before C++20; -1 becomes -256.
                const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
                std::memcpy(p + 4 * i, &w, 4);
            }
        }
    }

    // In the target's own directory, so the rename stays on one volume, and the old file remains
    // until the new one is complete.
    const std::string temp = path + ".fxrack-tmp";
    {
        Mmio file;
        file.h = mmioOpenA(const_cast<char*>(temp.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
        if (!file.h) {
            *why = path + ": cannot create the output file";
            return false;
        }
        MMCKINFO riff{}, fmt{}, data{};
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
        data.ckid = mmioFOURCC('d', 'a', 't', 'a');
        // The first failure skips the rest. Ascending from a created chunk writes its final size
        // into the header, so data has to be closed before the RIFF chunk around it.
        bool ok = mmioCreateChunk(file.h, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR &&
                  mmioCreateChunk(file.h, &fmt, 0) == MMSYSERR_NOERROR &&
                  mmioWrite(file.h, reinterpret_cast<const char*>(audio.format.data()), LONG(audio.format.size())) ==
                      LONG(audio.format.size()) &&
                  mmioAscend(file.h, &fmt, 0) == MMSYSERR_NOERROR &&
                  mmioCreateChunk(file.h, &data, 0) == MMSYSERR_NOERROR &&
                  mmioWrite(file.h, reinterpret_cast<const char*>(bytes.data()), LONG(bytes.size())) ==
                      LONG(bytes.size()) &&
                  mmioAscend(file.h, &data, 0) == MMSYSERR_NOERROR &&
                  mmioAscend(file.h, &riff, 0) == MMSYSERR_NOERROR;
        // The close stands first so that it also runs after a failure. It flushes the buffer, so
        // its own failure counts as a failed write.
        ok = mmioClose(file.h, 0) == MMSYSERR_NOERROR && ok;
        // Keeps the destructor from closing the handle a second time.
        file.h = nullptr;
        if (!ok) {
            DeleteFileA(temp.c_str());
            *why = path + ": writing the output failed";
            return false;
        }
    }
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *why = path + ": cannot replace the file (" + lastErrorText() + ")";
        // Comes after the message, because this call could change the last error.
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

// Reads a whole file of up to 16 MiB. An empty file succeeds with an empty vector.
bool readFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* why)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = path + ": cannot open (" + lastErrorText() + ")";
        return false;
    }
    const DWORD size = GetFileSize(h, nullptr);
    bool ok = size != INVALID_FILE_SIZE && size <= 16 * 1024 * 1024;
    DWORD got = 0;
    if (ok) {
        bytes->resize(size);
        // A short read counts as a failure. Size 0 skips ReadFile, as there is no buffer to read
        // into.
        ok = size == 0 || (ReadFile(h, bytes->data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(h);
    if (!ok)
        *why = path + ": cannot read";
    return ok;
}

bool writeFileReplacing(const std::string& path, const void* data, size_t size, std::string* why)
{
    const std::string temp = path + ".fxrack-tmp";
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = path + ": cannot create (" + lastErrorText() + ")";
        return false;
    }
    DWORD written = 0;
    // Compared with the full size, so a size that does not fit in a DWORD ends as a failure, not
    // as a cut file.
    const bool ok = WriteFile(h, data, DWORD(size), &written, nullptr) && written == size;
    // The file was opened without sharing, so the rename would fail while this handle is open.
    CloseHandle(h);
    if (!ok || !MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp.c_str());
        *why = path + ": cannot write";
        return false;
    }
    return true;
}

FXHostInfo defaultHostInfo(uint32_t sampleRate)
{
    // Fields not set below stay zero.
    FXHostInfo info{};
    info.sampleRate = sampleRate;
    info.trackCount = 8;
    info.processMode = 1;
    return info;
}

}  // namespace fxhost
