// What every command that drives a plug-in shares: the plug-in loaded and
// initialised with the host record, slots 0 to N reserved or the block of
// --params received and checked, slot N given a settings file's, the
// preset's and the --set values, the slot the command then uses.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/hostlib.h"
#include "core/options.h"
#include "effectparams.h"

namespace fxrack {

// The options that choose a plug-in's slot and its values.
struct PluginChoice {
    std::string plugin;
    uint32_t slot = 0;
    bool slotGiven = false;  // --slot was given
    uint32_t track = 0;
    std::vector<std::string> sets;
    std::string preset;      // applied before the --set values
    std::string paramsFile;  // a block received instead of reserving slots 0 to N, or settings text for slot N
    std::string saveParams;
};

// Takes --set, --preset, --params, --save-params, --slot and --track (those
// the command's table has); false when the option is none of them.
bool takePluginOption(CommandLine& line, PluginChoice* choice);

class Session {
public:
    Plugin plugin;
    FXHostInfo info = defaultHostInfo(44100);  // may be filled in before start()
    int32_t slot = 0;
    const ParamTable* table = nullptr;  // null when fxrack has no names for the plug-in's tag
    HWND hostWindow = nullptr;          // destroyed after the plug-in is shut down

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    bool start(const PluginChoice& choice, std::string* why);
    // One more slot of the library for another plug-in of a chain: the slot
    // --slot names, or the lowest one free, with the choice's values (its
    // --params block's record of its --slot, or 0, then its settings).
    bool addSlot(const PluginChoice& choice, int32_t* added, std::string* why);
    // The plug-in's block as it stands; its length, 0 when no slot is in use.
    uint32_t sendBlock(std::vector<uint8_t>* block);
    // FXCloseSetup and FXShutDown, once.
    void end();

private:
    bool initialised_ = false;
};

}  // namespace fxrack
