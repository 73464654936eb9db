// Plug-ins in a row, as a host's effect rack runs them: every buffer goes
// through each in turn, as the one before left it, with the same position
// and the same calls. Each library is loaded and initialised once; two
// plug-ins of one library use two of its slots.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostlib.h"

namespace fxrack {

// The options that belong to one plug-in of a chain.
struct LinkChoice {
    std::string plugin;
    uint32_t slot = 0;        // the slot used (and the one read from a --params block)
    bool slotGiven = false;   // without --slot, a second plug-in of a library takes the next free slot
    std::vector<std::string> sets;
    std::string preset;
    std::string paramsFile;
    std::string saveParams;
};

class Chain {
public:
    Chain() = default;
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    ~Chain();

    // Loads the libraries, initialises each at `rate`, and gives every link
    // its slot and its values: the --params block's record or the defaults,
    // then a settings file's, the preset's and the --set values. False with
    // a one-line reason; `notices` gets what was taken leniently.
    bool start(const std::vector<LinkChoice>& links, uint32_t rate, std::vector<std::string>* notices,
               std::string* why);
    size_t size() const { return links_.size(); }
    int32_t slot(size_t link) const { return links_[link].slot; }
    const fxhost::PluginExports& exports(size_t link) const { return links_[link].library->plugin.fx; }

    // FXBegProcess for every link, with the buffers described first: the
    // delay and the saturation take their full scale from it.
    void begin(uint32_t channels, uint32_t bytesPerSample);
    // One buffer through every link in turn, in place. Returns the seconds
    // spent in the plug-ins.
    double process(void* samples, uint32_t frames, uint32_t channels, uint32_t bytesPerSample, uint32_t position);
    void end();
    // The block of the link's library as the host would store it; its length.
    uint32_t sendBlock(size_t link, std::vector<uint8_t>* block);
    // FXShutDown of every library, once.
    void shutDown();

private:
    struct Library {
        fxhost::Plugin plugin;
        FXHostInfo info{};
        bool initialised = false;
    };
    struct Link {
        Library* library;
        int32_t slot;
    };
    bool startLibrary(Library& library, const std::vector<const LinkChoice*>& choices,
                      const std::vector<int32_t>& slots, std::vector<std::string>* notices, std::string* why);
    std::vector<std::unique_ptr<Library>> libraries_;
    std::vector<Link> links_;
};

}  // namespace fxrack
