/*
 * Runs a chain of plug-ins over one sample buffer, each link working on what the link before it
 * left there. Links that name the same module share one library, with one host info and one
 * parameter block, and differ by their slot. start loads the libraries, settles the slots and has
 * startLibrary initialise each library and give it its settings; only then may begin, process for
 * each buffer, and end be called, in that order. The plug-in gets the address of the host info
 * once, at FXInit, and later calls just change its fields, so a library must stay where it is in
 * memory.
 */
#include "chain.h"

#include <algorithm>
#include <cstring>

#include "paramsfile.h"
#include "paramtext.h"
#include "slots.h"
#include "suitetables.h"

namespace fxrack {

namespace {

// Records lie one after another from recordStart: with a record size of 10, slot 3 begins 30 bytes
// after it.
size_t recordAt(const ParamTable& table, int32_t slot)
{
    const BlockFormat& f = currentFormat(table);
    return f.recordStart + size_t(f.recordSize) * slot;
}

// Values a block holds outside the ranges the window keeps to are used as
// they stand, as the plug-in takes them; the user hears of each.
void noteValuesOutOfRange(const std::string& path, const ParamTable& table, const std::vector<uint8_t>& block,
                          int32_t slot, std::vector<std::string>* notices)
{
    for (int i = 0; i < table.rowCount; ++i) {
        const ParamRow& row = table.rows[i];
        const int value = blockFieldValue(row, currentFormat(table), block.data(), slot);
        // Both limits belong to the range, so a value equal to either gives no notice.
        if (value < row.number.minimum || value > row.number.maximum)
            notices->push_back(path + ": " + row.name + " is " + paramValueText(row, value) + ", outside " +
                               paramRangeText(row) + "; used as it stands");
    }
}

}  // namespace

Chain::~Chain() { shutDown(); }

void Chain::shutDown()
{
    // The flag is set right after FXInit, so a start that failed halfway shuts down just the
    // libraries it had initialised, and a second call does nothing.
    for (auto& library : libraries_) {
        if (library->initialised) {
            library->plugin.fx.FXShutDown();
            library->initialised = false;
        }
    }
}

bool Chain::start(const std::vector<LinkChoice>& links, uint32_t rate, std::vector<std::string>* notices,
                  std::string* why)
{
    // Each library once, known by its module: two paths to one file are one library.
    std::vector<int> libraryOf;
    // The module is known only after loading, so each link loads its plug-in first and drops the
    // new object if the library is already listed. For links A, B, A, libraryOf becomes 0, 1, 0.
    for (const LinkChoice& choice : links) {
        auto plugin = std::make_unique<Library>();
        if (!plugin->plugin.load(choice.plugin, why))
            return false;
        int found = -1;
        for (size_t l = 0; l < libraries_.size(); ++l)
            if (libraries_[l]->plugin.module == plugin->plugin.module)
                found = int(l);
        if (found < 0) {
            plugin->info = fxhost::defaultHostInfo(rate);
            libraries_.push_back(std::move(plugin));
            found = int(libraries_.size() - 1);
        }
        libraryOf.push_back(found);
    }
    // Slots: those given, then the lowest free one for each link of a library without one.
    std::vector<int32_t> slots(links.size(), -1);
    // Given slots are settled before any free one is handed out, so an earlier link cannot take a
    // slot that a later one asks for. With three links of one library and --slot 0 on the last,
    // this pass leaves -1, -1, 0 and the next one makes it 1, 2, 0.
    for (size_t i = 0; i < links.size(); ++i) {
        if (!links[i].slotGiven)
            continue;
        for (size_t j = 0; j < i; ++j)
            if (libraryOf[j] == libraryOf[i] && slots[j] == int32_t(links[i].slot)) {
                *why = links[i].plugin + ": --slot " + std::to_string(links[i].slot) +
                       " is already that of plug-in " + std::to_string(j + 1) + " of the chain";
                return false;
            }
        slots[i] = int32_t(links[i].slot);
    }
    for (size_t i = 0; i < links.size(); ++i) {
        for (int32_t s = 0; slots[i] < 0; ++s) {
            bool taken = false;
            for (size_t j = 0; j < links.size(); ++j)
                taken = taken || (libraryOf[j] == libraryOf[i] && slots[j] == s);
            if (!taken)
                slots[i] = s;
        }
        if (slots[i] >= slotCount) {
            *why = links[i].plugin + ": more plug-ins of this library in the chain than its " +
                   std::to_string(slotCount) + " slots";
            return false;
        }
    }
    for (size_t l = 0; l < libraries_.size(); ++l) {
        // Both lists run in chain order and match index by index. Neither is empty, since a
        // library is listed only on behalf of a link; startLibrary relies on that for its name and
        // its highest slot.
        std::vector<const LinkChoice*> choices;
        std::vector<int32_t> chosen;
        for (size_t i = 0; i < links.size(); ++i)
            if (libraryOf[i] == int(l)) {
                choices.push_back(&links[i]);
                chosen.push_back(slots[i]);
            }
        if (!startLibrary(*libraries_[l], choices, chosen, notices, why))
            return false;
    }
    // The plain pointers stay valid because libraries_ holds each library through a unique_ptr.
    for (size_t i = 0; i < links.size(); ++i)
        links_.push_back({libraries_[libraryOf[i]].get(), slots[i]});
    return true;
}

bool Chain::startLibrary(Library& library, const std::vector<const LinkChoice*>& choices,
                         const std::vector<int32_t>& slots, std::vector<std::string>* notices, std::string* why)
{
    const fxhost::PluginExports& fx = library.plugin.fx;
    const std::string& name = choices[0]->plugin;
    // All the parameter files are read and checked before FXInit, so an unusable one stops the
    // chain before this library is initialised.
    std::vector<ParamsFile> files(choices.size());
    for (size_t i = 0; i < choices.size(); ++i) {
        const std::string& path = choices[i]->paramsFile;
        std::vector<uint8_t> bytes;
        if (!path.empty() && (!fxhost::readFileBytes(path, &bytes, why) ||
                              !takeParamsFile(path, std::move(bytes), &files[i], why)))
            return false;
    }
    fx.FXInit(&library.info);
    library.initialised = true;
    // The defaults, slots 0 to the highest one used reserved.
    const int32_t highest = *std::max_element(slots.begin(), slots.end());
    // One call per slot up to the highest: slots 0 and 3 take four calls, though 1 and 2 have no
    // link.
    for (int32_t s = 0; s <= highest; ++s)
        fx.FXGetNextParams();
    std::vector<uint8_t> defaults(fxhost::blockBufferSize), block;
    fx.FXSendParams(defaults.data());
    const ParamTable* table = paramTableFor(blockTag(defaults).c_str());
    // Merging the records of several links needs the block's layout, which comes from the table; a
    // single link can do without it.
    if (!table && choices.size() > 1) {
        *why = name + ": fxrack has no parameter names for block tag \"" + blockTag(defaults) +
               "\", so a chain takes it once";
        return false;
    }
    // The library's block: the first --params block as the plug-in read it
    // (its other slots come too, as when a project opens), or the defaults;
    // each link's record, with its settings, then goes to its slot.
    block = defaults;
    bool anySettings = false;
    for (size_t i = 0; i < choices.size(); ++i) {
        const LinkChoice& choice = *choices[i];
        std::vector<uint8_t> received = defaults;
        int32_t source = slots[i];
        if (!files[i].block.empty()) {
            // Without --slot the file's slot 0 is the source, wherever the link itself ended up: a
            // second link placed in slot 1 gets the record of slot 0.
            source = choice.slotGiven ? int32_t(choice.slot) : 0;
            fx.FXResetParams(-1);
            fx.FXReceiveParams(files[i].block.data(), 0);
            received.assign(fxhost::blockBufferSize, 0);
            // The block is read back from the plug-in instead of being used from the file, so what
            // counts is what the plug-in accepted: a length other than 0 and the source slot
            // marked as in use.
            if (fx.FXSendParams(received.data()) == 0 || received[blockFlagsOffset + source] != 1) {
                *why = choice.paramsFile + ": the plug-in does not take this block (tag \"" +
                       blockTag(files[i].block) + "\") or its slot " + std::to_string(source) + " is not in use";
                return false;
            }
            if (table)
                noteValuesOutOfRange(choice.paramsFile, *table, received, source, notices);
            if (i == 0 && source == slots[i])
                block = received;
        }
        std::vector<std::string> settings;
        if (!runSettings(choice.plugin, defaults, choice.paramsFile, files[i], choice.preset, choice.sets, &settings,
                         why))
            return false;
        anySettings = anySettings || !settings.empty();
        if (!table) {
            if (!settings.empty())
                return applySets(settings, choice.plugin, block, slots[i], why);  // which names the unknown tag
            continue;
        }
        // Just this link's record moves from its source to its slot, and the slot is marked as in
        // use; the settings then go on top, so they win over the file.
        std::memcpy(&block[recordAt(*table, slots[i])], &received[recordAt(*table, source)],
                    currentFormat(*table).recordSize);
        block[blockFlagsOffset + slots[i]] = 1;
        if (!applySets(settings, choice.plugin, block, slots[i], why))
            return false;
    }
    // A single link without settings needs no second transfer: the plug-in already holds the
    // defaults or the file's block, and source and slot are the same there. With several links it
    // may hold just the last file's block, so the merged one must be sent.
    if (anySettings || choices.size() > 1) {
        // As when a project opens: the instances come back from their block.
        fx.FXResetParams(-1);
        fx.FXReceiveParams(block.data(), 0);
    }
    return true;
}

void Chain::begin(uint32_t channels, uint32_t bytesPerSample)
{
    for (auto& library : libraries_) {
        library->info.channels = channels;
        library->info.bytesPerSample = bytesPerSample;
    }
    for (const Link& link : links_)
        link.library->plugin.fx.FXBegProcess(link.slot);
}

// Returns the seconds spent inside the plug-ins alone. The host info is filled in before each
// call, as the plug-in gets only the slot and the samples as arguments; 512 stereo frames of
// 16-bit samples make bufferBytes 2048.
double Chain::process(void* samples, uint32_t frames, uint32_t channels, uint32_t bytesPerSample, uint32_t position)
{
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    double seconds = 0;
    for (const Link& link : links_) {
        FXHostInfo& info = link.library->info;
        info.bufferBytes = frames * channels * bytesPerSample;
        info.channels = channels;
        info.bytesPerSample = bytesPerSample;
        info.bufferPosition = position;
        QueryPerformanceCounter(&before);
        link.library->plugin.fx.FXProcessBuffer(link.slot, samples);
        QueryPerformanceCounter(&after);
        seconds += double(after.QuadPart - before.QuadPart) / double(frequency.QuadPart);
    }
    return seconds;
}

void Chain::end()
{
    for (const Link& link : links_)
        link.library->plugin.fx.FXEndProcess(link.slot);
}

// The block is the whole library's, so two links of one library get the same one. The buffer has
// its full size and is zeroed first; the returned length tells how much of it counts. `link` must
// be the index of a started link.
uint32_t Chain::sendBlock(size_t link, std::vector<uint8_t>* block)
{
    block->assign(fxhost::blockBufferSize, 0);
    return links_[link].library->plugin.fx.FXSendParams(block->data());
}

}  // namespace fxrack
