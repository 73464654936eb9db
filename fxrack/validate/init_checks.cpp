// FXInit and the host record: the effect's name, and what a library writes in
// the record.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "validate/check_text.h"
#include "core/loader.h"
#include "validate/checks.h"
#include "validate/host_window.h"
#include "validate/instance.h"
#include "validate/test_audio.h"

namespace fxrack {

namespace {

// Judges the pointer FXInit returned before the text, since the text is read from the record's
// field.
Verdict initName(const Options& o, int)
{
    HostWindow host;
    Instance in;
    std::string why;
    if (!in.start(o.plugin, false, host.window, host.focusTarget, &why))
        return fail(why);
    if (!in.name)
        return fail("FXInit returned null");
    // Compares addresses, not text: a library that returns a copy of the name kept elsewhere fails
    // even when the text is equal.
    if (in.name != in.info->effectName)
        return fail("FXInit returned " + hex(uint32_t(uintptr_t(in.name))) + ", not the record's effectName field");
    // The search stops at the end of the field, so a name that fills it gives 40 and is refused
    // before anything reads on for a NUL; 39 characters still pass.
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
    // The 4096 spare bytes take a write past the audio, which would otherwise land in the heap;
    // this check judges the record alone.
    std::vector<uint8_t> room(audio.size() + 4096);
    std::copy(audio.begin(), audio.end(), room.begin());
    in.fx().FXProcessBuffer(0, room.data());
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
    // Copies the record with its guard bytes, makes the call and looks for the first changed byte
    // outside the half-open range from allowedFrom to allowedTo. Equal bounds allow nothing. A
    // write of the value already there does not show.
    auto watch = [&](const char* call, size_t allowedFrom, size_t allowedTo, const std::function<void()>& run) {
        const std::vector<uint8_t> before = in.recordRoom;
        run();
        for (size_t i = 0; i < before.size(); ++i) {
            if (in.recordRoom[i] == before[i])
                continue;
            // Counted from the record's start: with a guard of 256, index 250 is -6, reported as 6
            // bytes before the record, and index 256 is offset 0.
            const long offset = long(i) - long(recordGuard);
            if (offset >= long(allowedFrom) && offset < long(allowedTo))
                continue;
            const std::string fault = std::string(call) + " wrote " +
                                      (offset < 0 ? std::to_string(-offset) + " bytes before the record"
                                                  : recordFieldAt(size_t(offset)));
            if (std::find(faults.begin(), faults.end(), fault) == faults.end())
                faults.push_back(fault);
            // Undoes the whole call, allowed writes too, so the next one starts from the record as
            // the host left it. The sizes match, so the storage in.info points into is reused.
            in.recordRoom = before;  // one report per call and place
            break;
        }
    };
    const auto& fx = in.fx();
    constexpr size_t none = 0;
    // The host's own changes to the record are made between watched calls, here and below; inside
    // one they would count as the library's.
    in.describeHost(host.window, host.focusTarget);
    watch("FXInit", offsetof(FXHostInfo, effectName), offsetof(FXHostInfo, slot), [&] { in.name = fx.FXInit(in.info); });
    // Set by hand because load() does not call FXInit; from here an early end would still shut the
    // library down.
    in.initialised = true;
    for (int i = 0; i < 3; ++i)
        watch("FXGetNextParams", offsetof(FXHostInfo, slot), offsetof(FXHostInfo, track), [&] { fx.FXGetNextParams(); });
    std::vector<uint8_t> block(blockBufferSize);
    uint32_t length = 0;
    watch("FXSendParams", none, none, [&] { length = fx.FXSendParams(block.data()); });
    watch("FXResetParams", none, none, [&] { fx.FXResetParams(-1); });
    // Gives back the block FXSendParams wrote, with the length it returned.
    watch("FXReceiveParams", none, none, [&] { fx.FXReceiveParams(block.data(), int32_t(length)); });
    in.info->sampleRate = 48000;
    watch("FXChangeRate", none, none, [&] { fx.FXChangeRate(); });
    for (Shape shape : {stereo16, stereo32, Shape{1, 2}, Shape{2, 1}}) {
        std::vector<uint8_t> audio = noiseBytes(512, shape, 7);
        in.info->channels = shape.channels;
        in.info->bytesPerSample = shape.bytesPerSample;
        watch("FXBegProcess", none, none, [&] { fx.FXBegProcess(0); });
        // Two blocks in a row, the second starting where the first 512 end and working on the
        // first one's output.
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
    // Painting and a right click run the library's window code outside any export, so they get a
    // watch of their own; pumpMessages() then handles what was posted.
    watch("the setup window", none, none, [&] {
        for (HWND w : ownedWindows(host.window)) {
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            SendMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
        }
        pumpMessages();
    });
    // Repeated now that a setup window has been opened; the call above came before any was.
    watch("FXChangePalette", none, none, [&] { fx.FXChangePalette(); });
    // Opens slot 1 with no FXCloseSetup since slot 0 was opened.
    watch("FXOpenSetup", none, none, [&] { fx.FXOpenSetup(1); });
    watch("FXCloseSetup", none, none, [&] { fx.FXCloseSetup(); });
    watch("FXResetParams", none, none, [&] { fx.FXResetParams(1); });
    watch("FXResetParams", none, none, [&] { fx.FXResetParams(-1); });
    watch("FXShutDown", none, none, [&] { fx.FXShutDown(); });
    // FXShutDown was called directly, so this keeps the destructor of the Instance from calling it
    // a second time.
    in.initialised = false;
    if (!faults.empty())
        return fail(joined(faults));
    return pass("nothing written but effectName and slot, over every export");
}

const Check initChecks[] = {{"init.name", initName, 0}, {"init.record", initRecord, 0}};

}  // namespace

// The 2 is the length of initChecks and has to change with it.
const Group initGroup{"init", initChecks, 2, true};

}  // namespace fxrack
