// The exports, FXInit and the host record, and the slots.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/loader.h"
#include "validate/checks.h"
#include "validate/support.h"

namespace fxrack {

namespace {

// Takes each character as unsigned because toupper is undefined for negative values, which letters
// outside ASCII can have in a plain char.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// ---- exports

Verdict exportNames(const Options& o, int)
{
    // Loads the library without an Instance, so no export is called. The names are compared both
    // ways: expected ones that are absent or at another ordinal fail the check, names beyond them
    // give a warning.
    std::string why;
    HMODULE module = loadLibrary(o.plugin, &why);
    if (!module)
        return fail(why);
    const std::vector<ExportEntry> exports = moduleExports(module);
    std::vector<std::string> missing, wrong, extra;
    for (const FXExportName& expected : fxExportNames) {
        auto found = std::find_if(exports.begin(), exports.end(),
                                  [&](const ExportEntry& e) { return e.name == expected.name; });
        // An absent name has no ordinal to compare, so it is listed as missing and not as wrong
        // too.
        if (found == exports.end())
            missing.push_back(expected.name);
        else if (found->ordinal != expected.ordinal)
            wrong.push_back(std::string(expected.name) + " @" + std::to_string(found->ordinal) + " (expected @" +
                            std::to_string(expected.ordinal) + ")");
    }
    for (const ExportEntry& e : exports)
        if (std::none_of(std::begin(fxExportNames), std::end(fxExportNames),
                         [&](const FXExportName& n) { return e.name == n.name; }))
            extra.push_back(e.name);
    FreeLibrary(module);
    // The missing names become one entry at the front of wrong, so a single failure text covers
    // both kinds.
    if (!missing.empty())
        wrong.insert(wrong.begin(), "missing " + joined(missing));
    if (!wrong.empty())
        return fail(joined(wrong));
    // Reached when nothing is missing or misplaced, so the text may say that the twenty names are
    // there.
    if (!extra.empty())
        return warn("the twenty names at their ordinals, and also " + joined(extra));
    return pass("the twenty names at their ordinals");
}

// A DLL counts as a system DLL when the loader took it from the system folder.
Verdict systemImports(const Options& o, int)
{
    // Loading the library brings its imports into the process, where their paths show which folder
    // each came from.
    std::string why;
    HMODULE module = loadLibrary(o.plugin, &why);
    if (!module)
        return fail(why);
    char systemFolder[MAX_PATH];
    GetSystemDirectoryA(systemFolder, sizeof systemFolder);
    // Upper case because Windows ignores case in paths. The closing backslash keeps out a folder
    // whose name merely begins the same way, such as SYSTEM32X beside SYSTEM32.
    const std::string folder = upper(systemFolder) + "\\";
    std::vector<std::string> imports = moduleImports(module), others;
    for (const std::string& dll : imports) {
        // Adds no reference, so there is nothing to free. A DLL that is not in the process gets an
        // empty path and lands in others.
        HMODULE loaded = GetModuleHandleA(dll.c_str());
        const std::string path = loaded ? upper(modulePath(loaded)) : "";
        // The first test wants the folder at the very start of the path, the second wants no
        // further backslash: a DLL in a subfolder such as SYSTEM32\DRIVERS counts among the
        // others.
        if (path.rfind(folder, 0) != 0 || path.find('\\', folder.size()) != std::string::npos)
            others.push_back(dll);
    }
    // Freed after the loop, since imports that nothing else holds would go with the library and no
    // longer be found.
    FreeLibrary(module);
    if (!others.empty())
        return warn("imports from libraries a host may lack: " + joined(others));
    return pass(joined(imports));
}

// ---- init

Verdict initName(const Options& o, int)
{
    // The host window is declared before the Instance and so destroyed after it: the library is
    // shut down while its host window still exists.
    HostWindow host;
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, host.window, host.focusTarget, &why))
        return fail(why);
    if (!in.name)
        return fail("FXInit returned null");
    // Both sides are addresses; the same text at another place does not satisfy this.
    if (in.name != in.info->effectName)
        return fail("FXInit returned " + hex(uint32_t(uintptr_t(in.name))) + ", not the record's effectName field");
    // Bounded by the field's size, so a name without a NUL gives 40 and is refused below, before
    // std::string would read past the field.
    const size_t length = strnlen(in.info->effectName, sizeof in.info->effectName);
    if (length == sizeof in.info->effectName)
        return fail("the effect name has no NUL within the field's 40 bytes");
    if (length == 0)
        return fail("the effect name is empty");
    return pass("\"" + std::string(in.info->effectName) + "\"");
}

// FXProcessBuffer with the record as the caller left it, through a copy.
void processCopyUnwatched(Instance& in, std::vector<uint8_t>& audio)
{
    // Room for a write of up to 4096 bytes past the audio, so that it does not damage the heap
    // while the record is being checked.
    std::vector<uint8_t> room(audio.size() + 4096);
    std::copy(audio.begin(), audio.end(), room.begin());
    in.fx().FXProcessBuffer(0, room.data());
    // Takes back the audio's own length, so the next block works on processed sound and the spare
    // bytes are dropped.
    std::copy(room.begin(), room.begin() + audio.size(), audio.begin());
}

// The library may write effectName (FXInit) and slot (FXGetNextParams) and
// nothing else; every call is watched, the setup window's own messages too.
Verdict initRecord(const Options& o, int)
{
    HostWindow host;
    Instance in;
    std::string why;
    if (!in.load(o.plugin, false, &why))
        return fail(why);
    std::vector<std::string> faults;
    // One wrapper for all calls: copy the record and its guards, run, then report the first
    // changed byte that lies outside the allowed range. The range excludes allowedTo, and none for
    // both ends allows no byte. A write that leaves the same value goes unnoticed.
    auto watch = [&](const char* call, size_t allowedFrom, size_t allowedTo, const std::function<void()>& run) {
        const std::vector<uint8_t> before = in.recordRoom;
        run();
        for (size_t i = 0; i < before.size(); ++i) {
            if (in.recordRoom[i] == before[i])
                continue;
            // Signed, since the guard before the record gives negative offsets: index 255 is -1
            // and index 256 is the record's first byte.
            const long offset = long(i) - long(recordGuard);
            if (offset >= long(allowedFrom) && offset < long(allowedTo))
                continue;
            const std::string fault = std::string(call) + " wrote " +
                                      (offset < 0 ? std::to_string(-offset) + " bytes before the record"
                                                  : recordFieldAt(size_t(offset)));
            if (std::find(faults.begin(), faults.end(), fault) == faults.end())
                faults.push_back(fault);
            // Puts back the former bytes, so that one stray write is not carried into the next
            // call; an allowed write made by the same call is undone with it.
            in.recordRoom = before;  // one report per call and place
            break;
        }
    };
    const auto& fx = in.fx();
    constexpr size_t none = 0;
    // Written before the first watch takes its copy. The same goes for each field set below: the
    // host writes between watches, the library inside them.
    in.describeHost(host.window, host.focusTarget);
    // The allowed range runs from effectName up to the next field used here, slot; the lines below
    // allow slot up to track in the same way.
    watch("FXInit", offsetof(FXHostInfo, effectName), offsetof(FXHostInfo, slot), [&] { in.name = fx.FXInit(in.info); });
    // load() leaves this false; set here, it lets the destructor shut the library down.
    in.initialised = true;
    for (int i = 0; i < 3; ++i)
        watch("FXGetNextParams", offsetof(FXHostInfo, slot), offsetof(FXHostInfo, track), [&] { fx.FXGetNextParams(); });
    std::vector<uint8_t> block(blockBufferSize);
    uint32_t length = 0;
    watch("FXSendParams", none, none, [&] { length = fx.FXSendParams(block.data()); });
    watch("FXResetParams", none, none, [&] { fx.FXResetParams(-1); });
    // Hands back the block just taken, after a reset of all slots, with the length FXSendParams
    // gave.
    watch("FXReceiveParams", none, none, [&] { fx.FXReceiveParams(block.data(), int32_t(length)); });
    in.info->sampleRate = 48000;
    watch("FXChangeRate", none, none, [&] { fx.FXChangeRate(); });
    // Runs the processing calls in four formats, each with its own begin and end, since a library
    // may take a different path for each.
    for (Shape shape : {stereo16, stereo32, Shape{1, 2}, Shape{2, 1}}) {
        std::vector<uint8_t> audio = noiseBytes(512, shape, 7);
        in.info->channels = shape.channels;
        in.info->bytesPerSample = shape.bytesPerSample;
        watch("FXBegProcess", none, none, [&] { fx.FXBegProcess(0); });
        // The block at 512 continues the one at 0, so the call is also watched when it is not the
        // first after FXBegProcess.
        for (uint32_t position : {0u, 512u}) {
            in.info->bufferBytes = uint32_t(audio.size());
            in.info->bufferPosition = position;
            watch("FXProcessBuffer", none, none, [&] { processCopyUnwatched(in, audio); });
        }
        watch("FXEndProcess", none, none, [&] { fx.FXEndProcess(0); });
    }
    watch("FXBegPreScan", none, none, [&] { fx.FXBegPreScan(1); });
    watch("FXEndPreScan", none, none, [&] { fx.FXEndPreScan(1); });
    in.info->playPosition = 123456;
    watch("FXChangeSamplePos", none, none, [&] { fx.FXChangeSamplePos(); });
    in.info->smptePosition = 0x01020304;
    watch("FXChangeSMPTEPos", none, none, [&] { fx.FXChangeSMPTEPos(); });
    watch("FXChangePalette", none, none, [&] { fx.FXChangePalette(); });
    watch("FXLoadParams", none, none, [&] { fx.FXLoadParams(); });
    watch("FXSaveParams", none, none, [&] { fx.FXSaveParams(); });
    watch("FXReCueMT", none, none, [&] { fx.FXReCueMT(); });
    in.info->track = 3;
    watch("FXOpenSetup", none, none, [&] { fx.FXOpenSetup(0); });
    // The setup windows' procedures run on messages and not through an export. Repainting at once
    // and a right click make them run inside this watch, and pumpMessages() handles what they
    // posted.
    watch("the setup window", none, none, [&] {
        for (HWND w : ownedWindows(host.window)) {
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            SendMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
        }
        pumpMessages();
    });
    watch("FXChangePalette", none, none, [&] { fx.FXChangePalette(); });
    // Asks for slot 1's window with no close after slot 0's, then closes once.
    watch("FXOpenSetup", none, none, [&] { fx.FXOpenSetup(1); });
    watch("FXCloseSetup", none, none, [&] { fx.FXCloseSetup(); });
    watch("FXResetParams", none, none, [&] { fx.FXResetParams(1); });
    watch("FXResetParams", none, none, [&] { fx.FXResetParams(-1); });
    watch("FXShutDown", none, none, [&] { fx.FXShutDown(); });
    // The shutdown above bypassed Instance::shutDown(), which would otherwise call FXCloseSetup
    // and FXShutDown again from the destructor.
    in.initialised = false;
    if (!faults.empty())
        return fail(joined(faults));
    return pass("nothing written but effectName and slot, over every export");
}

// ---- slots

constexpr int32_t unwritten = 0x5a5a5a5a;

// Puts a marker in the slot field first, so that a call which writes nothing is told from one that
// gives the former number again.
int reserveWatched(Instance& in)
{
    in.info->slot = unwritten;
    return in.reserve();
}

Verdict slotHandout(const Options& o, int)
{
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, nullptr, nullptr, &why))
        return fail(why);
    // Slots must come in order from 0, the lowest first, until all 44 are taken.
    for (int expected = 0; expected < 44; ++expected) {
        const int got = reserveWatched(in);
        if (got != expected)
            return fail("reservation " + std::to_string(expected + 1) + " gave slot " +
                        (got == unwritten ? std::string("(slot not written)") : std::to_string(got)) +
                        ", expected " + std::to_string(expected));
    }
    // Asks twice, so that a refusal which holds just once is caught too.
    for (int extra = 0; extra < 2; ++extra)
        if (const int got = reserveWatched(in); got != -1)
            return fail("with 44 slots in use a reservation gave " +
                        (got == unwritten ? std::string("nothing (slot not written)") : std::to_string(got)) +
                        ", expected -1");
    return pass("0 to 43 in order, then -1");
}

Verdict slotReset(const Options& o, int)
{
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, nullptr, nullptr, &why))
        return fail(why);
    // Takes all 44, so that after a reset the slot just freed is the one left to give.
    for (int i = 0; i < 44; ++i)
        in.reserve();
    // Each step frees and then takes again: after reset 5 the next reservation must give 5, which
    // leaves the table full for 43. The last step, -1, frees all and takes 0.
    const struct {
        int reset, expected;
    } steps[] = {{5, 5}, {43, 43}, {0, 0}, {-1, 0}};
    for (const auto& step : steps) {
        in.fx().FXResetParams(step.reset);
        // A slot field left unwritten shows in this text as 1515870810, the marker in decimal.
        if (const int got = reserveWatched(in); got != step.expected)
            return fail("after FXResetParams(" + std::to_string(step.reset) + ") the next reservation gave " +
                        std::to_string(got) + ", expected " + std::to_string(step.expected));
    }
    // Starts at 1 because the last step above already took slot 0; slot 1 is therefore called
    // reservation 2.
    for (int expected = 1; expected < 44; ++expected)
        if (const int got = reserveWatched(in); got != expected)
            return fail("after a reset of every slot, reservation " + std::to_string(expected + 1) + " gave " +
                        std::to_string(got));
    // Slot 0 and the 43 from the loop make 44, so this is the 45th and must be refused.
    if (const int got = reserveWatched(in); got != -1)
        return fail("after a reset of every slot, a 45th reservation gave " + std::to_string(got));
    return pass("a slot reset is handed out again, a reset of all starts from 0");
}

// Slot numbers no reservation gives, at every export that takes a slot.
Verdict slotOutOfRange(const Options& o, int)
{
    HostWindow host;
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, host.window, host.focusTarget, &why))
        return fail(why);
    // Takes slots 0 to 2, so there are settings to disturb and the next free slot is known to be
    // 3.
    for (int i = 0; i < 3; ++i)
        in.reserve();
    std::vector<uint8_t> before, after;
    const uint32_t lengthBefore = in.send(&before);
    const auto& fx = in.fx();
    std::vector<std::string> faults;
    // -2 lies just below -1, which stands for all slots in FXResetParams; 44 is the first past the
    // last slot, 43, and 1000 is far beyond.
    for (int32_t slot : {-2, 44, 1000}) {
        // 4096 bytes fill a page exactly, so the guards begin directly at both ends and no pattern
        // bytes lie between.
        GuardedBuffer buffer(4096);
        fx.FXBegPreScan(slot);
        fx.FXEndPreScan(slot);
        beginProcess(in, slot, stereo16);
        processBuffer(in, slot, buffer.data(), 4096, stereo16, 0);
        // The 4096 bytes before were 1024 frames of 16-bit stereo, 4 bytes each, so this block
        // starts at 1024, now in the other format.
        processBuffer(in, slot, buffer.data(), 4096, stereo32, 1024);
        fx.FXEndProcess(slot);
        // Judges accesses outside the buffer; what the library did to the bytes inside it is not
        // compared.
        if (!buffer.guardsIntact())
            faults.push_back("FXProcessBuffer(" + std::to_string(slot) + ") " + buffer.guardDamage());
        fx.FXOpenSetup(slot);
        // Lets a window that was opened for such a slot handle its messages before it is closed.
        pumpMessages();
        fx.FXCloseSetup();
        fx.FXResetParams(slot);
    }
    const uint32_t lengthAfter = in.send(&after);
    // Lengths come first: if they differ the bytes are not compared, and if they agree the
    // comparison covers the whole block.
    if (lengthAfter != lengthBefore || !std::equal(before.begin(), before.begin() + lengthBefore, after.begin()))
        faults.push_back("the block changed (" + std::to_string(lengthBefore) + " bytes before, " +
                         std::to_string(lengthAfter) + " after)");
    // Another number would mean that one of the calls above took or freed a slot.
    if (const int got = in.reserve(); got != 3)
        faults.push_back("the next reservation gave " + std::to_string(got) + ", expected 3");
    if (!faults.empty())
        return fail(joined(faults));
    return pass("slots -2, 44 and 1000 changed nothing");
}

// Committed memory of this process's own (heaps, VirtualAlloc), in bytes.
size_t privateBytes()
{
    size_t total = 0;
    MEMORY_BASIC_INFORMATION m;
    // Steps from region to region, starting at 64 KiB, below which Windows gives a process no
    // memory; the query fails past the top of the address space and ends the loop.
    for (uintptr_t at = 0x10000; VirtualQuery(reinterpret_cast<void*>(at), &m, sizeof m) == sizeof m;) {
        // Private memory leaves out mapped files and the images of loaded DLLs.
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE)
            total += m.RegionSize;
        // At the top of the address space the sum can wrap to a lower address, and going on would
        // start the walk over.
        const uintptr_t next = uintptr_t(m.BaseAddress) + m.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

// What a slot takes when it is reserved it gives back when it is reset:
// a host inserts and removes instances all session long.
Verdict slotMemory(const Options& o, int)
{
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, nullptr, nullptr, &why))
        return fail(why);
    // Odd rounds free the slot by its number and even ones by a reset of all, so both ways must
    // give the memory back.
    auto cycle = [&](int i) {
        const int slot = in.reserve();
        if (i % 2)
            in.fx().FXResetParams(slot);
        else
            in.fx().FXResetParams(-1);
    };
    // Two rounds of each kind before measuring, so that what is allocated once on first use does
    // not count as growth.
    for (int i = 0; i < 4; ++i)  // the heaps settle
        cycle(i);
    const size_t before = privateBytes();
    constexpr int cycles = 20;
    for (int i = 0; i < cycles; ++i)
        cycle(i);
    const size_t after = privateBytes();
    char text[160];
    // The sizes are unsigned, so memory that shrank would wrap to a huge number; it counts as 0.
    const double grown = after > before ? double(after - before) / (1 << 20) : 0;
    std::snprintf(text, sizeof text, "%.1f MiB more memory after %d cycles of reserving and resetting a slot "
                  "(%.2f MiB a cycle)", grown, cycles, grown / cycles);
    // 2 MiB over 20 cycles allows about 0.1 MiB each: 128 KiB kept per cycle adds up to 2.5 MiB
    // and fails, 64 KiB comes to 1.25 MiB and passes.
    if (grown > 2)
        return fail(text);
    return pass("memory flat over " + std::to_string(cycles) + " cycles of reserving and resetting a slot");
}

const Check exportChecks[] = {{"exports.names", exportNames, 0}, {"exports.imports", systemImports, 0}};
const Check initChecks[] = {{"init.name", initName, 0}, {"init.record", initRecord, 0}};
const Check slotChecks[] = {{"slots.handout", slotHandout, 0},
                            {"slots.reset", slotReset, 0},
                            {"slots.out-of-range", slotOutOfRange, 0},
                            {"slots.memory", slotMemory, 0}};

}  // namespace

// The 2 here and in the next line are the lengths of their tables, written by hand; a check added
// to a table needs its number raised. The slots group computes its own.
const Group exportsGroup{"exports", exportChecks, 2, false};
const Group initGroup{"init", initChecks, 2, true};
const Group slotsGroup{"slots", slotChecks, int(sizeof slotChecks / sizeof slotChecks[0]), true};

}  // namespace fxrack
