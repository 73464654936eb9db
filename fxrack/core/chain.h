// Plug-ins in a row, as a host's effect rack runs them: every buffer goes
// through each in turn, as the one before left it, with the same position
// and the same calls. Each library is one session, loaded and initialised
// once; two plug-ins of one library use two of its slots.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/session.h"

namespace fxrack {

// The plug-ins of a command line: PLUGIN.dll [options] + PLUGIN.dll
// [options]..., each plug-in's options after it.
struct ChainLine {
    std::vector<PluginChoice> choices = std::vector<PluginChoice>(1);
    bool pluginFollows = false;  // after a +
    // Takes the current argument when it is the chain's: a +, the plug-in
    // after it, or an option of the plug-in it follows. The first plug-in
    // and the command's other positionals are the command's to take.
    bool take(CommandLine& line);
    // After the walk: false when a + ends the line.
    bool complete(std::string* why) const;
};

class Chain {
public:
    // Starts a session for each library from `record` (rate, windows,
    // track), and gives every plug-in its slot and values. False with a
    // one-line reason.
    bool start(const std::vector<PluginChoice>& choices, const FXHostInfo& record, std::string* why);
    size_t size() const { return links_.size(); }
    Session& session(size_t link) const { return *links_[link].session; }
    int32_t slot(size_t link) const { return links_[link].slot; }
    // Each library once, whatever its plug-ins.
    const std::vector<std::unique_ptr<Session>>& sessions() const { return sessions_; }

    // FXBegProcess of every plug-in, the buffers described first: the delay
    // and the saturation take their full scale from it.
    void begin(uint32_t channels, uint32_t bytesPerSample);
    // One buffer through every plug-in in turn, in place; the seconds spent in them.
    double process(void* samples, uint32_t frames, uint32_t channels, uint32_t bytesPerSample, uint32_t position);
    void end();
    // FXCloseSetup and FXShutDown of every library, once.
    void shutDown();

private:
    struct Link {
        Session* session;
        int32_t slot;
    };
    std::vector<std::unique_ptr<Session>> sessions_;
    std::vector<Link> links_;
};

}  // namespace fxrack
