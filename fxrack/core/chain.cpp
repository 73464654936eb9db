/*
 * Runs audio buffers through a row of plug-ins while keeping one session per library, however
 * often that library appears in the row. Parsed choices go to start, which fills the sessions and
 * an ordered list of links, each a session plus a slot. begin, process and end then call the
 * plug-ins in link order, while shutDown walks the sessions, so that a library used twice is ended
 * once.
 */
#include "core/chain.h"

namespace fxrack {

bool ChainLine::take(CommandLine& line)
{
    if (!line.positional())
        return takePluginOption(line, &choices.back());
    if (line.text() == "+") {
        if (pluginFollows)
            line.refuse("a plug-in must follow");
        choices.emplace_back();
        pluginFollows = true;
    } else if (pluginFollows) {
        choices.back().plugin = line.text();
        pluginFollows = false;
    } else if (choices.size() > 1) {
        line.refuse("a plug-in after + takes one argument, its library (" + choices.back().plugin + ")");
    } else {
        return false;
    }
    return true;
}

bool ChainLine::complete(std::string* why) const
{
    if (!pluginFollows)
        return true;
    *why = "+: a plug-in must follow (A.dll ... + B.dll ...)";
    return false;
}

bool Chain::start(const std::vector<PluginChoice>& choices, const FXHostInfo& record, std::string* why)
{
    for (size_t i = 0; i < choices.size(); ++i) {
        const PluginChoice& choice = choices[i];
        // A library is known by its module: two paths to one file are one library.
        Plugin probe;
        if (!probe.load(choice.plugin, why))
            return false;
        Session* same = nullptr;
        for (const auto& s : sessions_)
            if (s->plugin.module == probe.module)
                same = s.get();
        if (!same) {
            // Links keep raw session pointers; these stay valid while sessions_ grows because each
            // Session is allocated on its own.
            sessions_.push_back(std::make_unique<Session>());
            Session& session = *sessions_.back();
            session.info = record;
            // A session that fails to start stays in sessions_ without a link, so shutDown still
            // reaches it.
            if (!session.start(choice, why))
                return false;
            links_.push_back({&session, session.slot});
            continue;
        }
        for (size_t j = 0; j < links_.size(); ++j)
            if (choice.slotGiven && links_[j].session == same && links_[j].slot == int32_t(choice.slot)) {
                *why = choice.plugin + ": --slot " + std::to_string(choice.slot) + " is already that of plug-in " +
                       std::to_string(j + 1) + " of the chain";
                return false;
            }
        int32_t added = 0;
        if (!same->addSlot(choice, &added, why))
            return false;
        links_.push_back({same, added});
    }
    return true;
}

void Chain::begin(uint32_t channels, uint32_t bytesPerSample)
{
    for (const auto& s : sessions_) {
        s->info.channels = channels;
        s->info.bytesPerSample = bytesPerSample;
    }
    for (const Link& link : links_)
        link.session->plugin.fx.FXBegProcess(link.slot);
}

double Chain::process(void* samples, uint32_t frames, uint32_t channels, uint32_t bytesPerSample, uint32_t position)
{
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    double seconds = 0;
    for (const Link& link : links_) {
        FXHostInfo& info = link.session->info;
        // Plug-ins of one library share this record, so it is filled again before each call; 512
        // frames of 2 channels at 2 bytes give 2048.
        info.bufferBytes = frames * channels * bytesPerSample;
        info.channels = channels;
        info.bytesPerSample = bytesPerSample;
        info.bufferPosition = position;
        QueryPerformanceCounter(&before);
        link.session->plugin.fx.FXProcessBuffer(link.slot, samples);
        QueryPerformanceCounter(&after);
        seconds += double(after.QuadPart - before.QuadPart) / double(frequency.QuadPart);
    }
    return seconds;
}

void Chain::end()
{
    for (const Link& link : links_)
        link.session->plugin.fx.FXEndProcess(link.slot);
}

void Chain::shutDown()
{
    for (const auto& s : sessions_)
        s->end();
}

}  // namespace fxrack
