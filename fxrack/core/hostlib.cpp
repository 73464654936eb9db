/*
 * Binds a plug-in's exports into a table of function pointers, walks the headers of mapped
 * modules, and turns WAV files into sample vectors and back. Plugin::load must succeed before fx
 * is called, and the Plugin must outlive those calls, since its destructor unloads the module. The
 * table readers add offsets to the module's base and give an empty list when a header or directory
 * is absent. readWav and writeWav choose the sample vector by the same bit-depth test, so what one
 * fills the other can write.
 */
#include "core/hostlib.h"

#include "core/hostfiles.h"
#include "core/loader.h"
#include "core/plugincall.h"
#include "core/pluginguard.h"

#include <cmath>
#include <cstring>

namespace fxrack {

namespace {

// Takes the handle as the base address of the mapped image, so the module must stay loaded while
// the result is used. Null when either signature is wrong.
const IMAGE_NT_HEADERS* ntHeaders(HMODULE module)
{
    auto base = reinterpret_cast<const uint8_t*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

}  // namespace

Plugin::~Plugin()
{
    // Runs for a Plugin that never loaded too, and before FreeLibrary, while the module's code is
    // still mapped.
    releaseCalls(&fx);
    if (module)
        FreeLibrary(module);
}

bool Plugin::load(const std::string& path, std::string* why)
{
    module = loadLibrary(path, why);
    if (!module)
        return false;
    // Fills the struct as an array, so its members must stand in the order of fxExportNames; the
    // static_assert beside the struct checks the size, not the order.
    auto slots = reinterpret_cast<FARPROC*>(&fx);
    for (int i = 0; i < fxExportCount; ++i) {
        slots[i] = GetProcAddress(module, fxExportNames[i].name);
        if (!slots[i])
            missing.push_back(fxExportNames[i].name);
    }
    // The loop runs on past a missing export so that the message can count them: with three
    // missing it names the first and adds "2 more". The module stays loaded until the destructor
    // frees it.
    if (!missing.empty()) {
        *why = "not a plug-in of this interface: " + path + " lacks " +
               (missing.size() == 1 ? missing.front()
                                    : missing.front() + " and " + std::to_string(missing.size() - 1) + " more") +
               " of the " + std::to_string(fxExportCount) + " exports";
        return false;
    }
    routeCalls(&fx, module);
    keepConsoleTextOf(module);
    return true;
}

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
    // Exports by ordinal alone are not in the name table and are left out. The ordinal table holds
    // indexes counted from Base: with Base 1, an index of 4 gives ordinal 5.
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
    // The descriptor table carries no count; an entry whose Name is zero ends it.
    for (auto d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d)
        dlls.push_back(reinterpret_cast<const char*>(base + d->Name));
    return dlls;
}

bool readWav(const std::string& path, WavAudio* audio, std::string* why)
{
    InputFile file;
    Reader reader;
    if (!file.open(path, why))
        return false;
    if (!reader.open(file, why)) {
        *why = path + ": " + *why;
        return false;
    }
    const Format& f = reader.format();
    // Keeps the file's audio bytes within 32 bits, so that neither the cast of the frame count nor
    // the size of raw overflows, even with a 32-bit size_t. At 6 bytes a frame, up to 715827882
    // frames pass, which is 4294967292 bytes.
    if (reader.frames() > 0xffffffffu / f.bytesPerFrame()) {
        *why = path + ": too long to be read whole";
        return false;
    }
    audio->format = reader.fmtChunk();
    audio->channels = f.channels;
    audio->sampleRate = f.sampleRate;
    audio->bitsPerSample = f.bitsPerSample;
    audio->isFloat = f.isFloat;
    audio->frames = uint32_t(reader.frames());
    std::vector<uint8_t> raw(size_t(audio->frames) * f.bytesPerFrame());
    if (reader.read(raw.data(), audio->frames, why) != audio->frames) {
        *why = path + ": " + *why;
        return false;
    }
    const size_t count = size_t(audio->frames) * f.channels;
    ReadLevels levels;
    if (f.bitsPerSample == 16) {
        audio->samples16.resize(count);
        decode16(raw.data(), count, audio->samples16.data(), &levels);
    } else {
        audio->samples32.resize(count);
        decode24(f, raw.data(), count, audio->samples32.data(), &levels);
    }
    return true;
}

bool writeWav(const std::string& path, const WavAudio& audio, std::string* why)
{
    Format f;
    f.channels = audio.channels;
    f.sampleRate = audio.sampleRate;
    f.bitsPerSample = audio.bitsPerSample;
    f.isFloat = audio.isFloat;
    const size_t count = size_t(audio.frames) * audio.channels;
    std::vector<uint8_t> raw(size_t(audio.frames) * f.bytesPerFrame());
    WriteLevels levels;
    if (f.bitsPerSample == 16)
        encode16(audio.samples16.data(), count, raw.data(), &levels);
    else
        encode24(f, audio.samples32.data(), count, raw.data(), &levels);
    OutputFile file;
    Writer writer;
    if (!file.create(path, why))
        return false;
    // The steps stop at the first failure. A write error of the file is preferred and already
    // carries the path; other reasons get it put in front. Returning early leaves the temporary
    // file to OutputFile's destructor.
    if (!writer.begin(file, f, audio.format.empty() ? canonicalFmtChunk(f) : audio.format, audio.frames,
                      nullptr, why) ||
        !writer.write(raw.data(), audio.frames, why) || !writer.finish(why)) {
        *why = file.writeError().empty() ? path + ": " + *why : file.writeError();
        return false;
    }
    return file.commit(writer.fileSize(), why);
}

bool leaveWindowsUnmanagedUnderWine(const std::string& programName)
{
    // Wine's ntdll.dll exports this name and Windows' own does not, so on Windows the registry is
    // left alone.
    if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        return false;
    const std::string path = "Software\\Wine\\AppDefaults\\" + programName + "\\X11 Driver";
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The 2 bytes are the letter N and its closing null, which a REG_SZ length includes.
    const bool set = RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

FXHostInfo defaultHostInfo(uint32_t sampleRate)
{
    FXHostInfo info{};
    info.sampleRate = sampleRate;
    info.trackCount = 8;
    info.processMode = 1;
    return info;
}

}  // namespace fxrack
