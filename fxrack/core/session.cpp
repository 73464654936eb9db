/*
 * Brings a loaded plug-in to the state a command works from, and adds further slots for a chain.
 * Values travel as one block: sendBlock() fetches it from the plug-in, single records are changed
 * in memory, and the whole block goes back through FXReceiveParams. start() has to succeed before
 * addSlot(), which relies on the table and the initialised plug-in it leaves behind. Failures
 * return false with the reason in why, and the destructor then shuts down whatever start() had
 * brought up.
 */
#include "core/session.h"

#include <algorithm>
#include <cstring>

#include "core/paramsfile.h"
#include "core/report.h"
#include "paramtext.h"
#include "slots.h"
#include "suitetables.h"

namespace fxrack {

namespace {

// Joins slot numbers for a message: {0, 2, 5} becomes "0, 2 and 5", a single slot stands alone and
// an empty list gives an empty text.
std::string slotList(const std::vector<int>& slots)
{
    std::string text;
    for (size_t i = 0; i < slots.size(); ++i)
        text += (i == 0 ? "" : i + 1 == slots.size() ? " and " : ", ") + std::to_string(slots[i]);
    return text;
}

// A slot counts as in use only when its flag byte is exactly 1. The result is in ascending order,
// so front() is the lowest slot.
std::vector<int> slotsInUse(const std::vector<uint8_t>& block)
{
    std::vector<int> used;
    for (int s = 0; s < slotCount; ++s)
        if (block[blockFlagsOffset + s] == 1)
            used.push_back(s);
    return used;
}

// Stops at the first value that differs. Fields are read at the places of the table's current
// format, so the block must be in that format, as one fetched by sendBlock() is.
bool holdsDefaults(const ParamTable& table, const std::vector<uint8_t>& block, int slot)
{
    for (int i = 0; i < table.rowCount; ++i)
        if (blockFieldValue(table.rows[i], currentFormat(table), block.data(), slot) != table.rows[i].defaultValue)
            return false;
    return true;
}

// Values a block holds outside the ranges the window keeps to are used as
// they stand, as the plug-in takes them; the user hears of each.
void noteValuesOutOfRange(const std::string& path, const ParamTable& table, const std::vector<uint8_t>& block,
                          int slot)
{
    for (int i = 0; i < table.rowCount; ++i) {
        const ParamRow& row = table.rows[i];
        const int value = blockFieldValue(row, currentFormat(table), block.data(), slot);
        // Both limits are inclusive: a value equal to the minimum or the maximum raises no notice.
        if (value < row.number.minimum || value > row.number.maximum)
            notice(path + ": " + row.name + " is " + paramValueText(row, value) + ", outside " +
                   paramRangeText(row) + "; used as it stands");
    }
}

// A block saved from another slot would otherwise be heard as the defaults.
void noteValuesInOtherSlots(const std::string& path, const ParamTable& table, const std::vector<uint8_t>& block,
                            int slot)
{
    if (!holdsDefaults(table, block, slot))
        return;
    std::vector<int> others;
    for (int s : slotsInUse(block))
        if (s != slot && !holdsDefaults(table, block, s))
            others.push_back(s);
    // With slot 0 at its defaults and slots 2 and 3 changed, the text names "slots 2 and 3" and
    // proposes --slot 2, the lowest of them.
    if (!others.empty())
        notice(path + ": slot " + std::to_string(slot) + " holds the defaults; slot" + (others.size() > 1 ? "s " : " ") +
               slotList(others) + " hold" + (others.size() > 1 ? "" : "s") + " other values (--slot " +
               std::to_string(others.front()) + " uses them)");
}

}  // namespace

bool takePluginOption(CommandLine& line, PluginChoice* choice)
{
    // False leaves choice untouched, so a caller can go on to try options of its own. The file
    // names and settings are only stored here; start() and addSlot() read and check them.
    if (line.is("--set"))
        line.assignment(&choice->sets);
    else if (line.is("--preset"))
        choice->preset = line.text();
    else if (line.is("--params"))
        choice->paramsFile = line.text();
    else if (line.is("--save-params"))
        choice->saveParams = line.text();
    else if (line.is("--slot"))
        choice->slotGiven = line.count(&choice->slot);
    else if (line.is("--track"))
        line.count(&choice->track);
    else
        return false;
    return true;
}

Session::~Session()
{
    // The plug-in goes down while the host window still exists. Members are destroyed after this
    // body, so plugin is still whole when end() calls into it.
    end();
    if (hostWindow)
        DestroyWindow(hostWindow);
}

void Session::end()
{
    // Covers a second call as well as a start() that failed before FXInit, where there is nothing
    // to shut down.
    if (!initialised_)
        return;
    plugin.fx.FXCloseSetup();
    plugin.fx.FXShutDown();
    initialised_ = false;
}

uint32_t Session::sendBlock(std::vector<uint8_t>* block)
{
    // Bytes the plug-in doesn't write stay zero, so a slot it leaves out reads as not in use.
    block->assign(blockBufferSize, 0);
    return plugin.fx.FXSendParams(block->data());
}

bool Session::start(const PluginChoice& choice, std::string* why)
{
    ParamsFile params;
    std::vector<uint8_t> bytes;
    // The file is read and checked before the library is loaded, so a bad one fails without
    // running any plug-in code.
    if (!choice.paramsFile.empty() && (!readFileBytes(choice.paramsFile, &bytes, why) ||
                                       !takeParamsFile(choice.paramsFile, std::move(bytes), &params, why)))
        return false;
    const std::vector<uint8_t>& received = params.block;
    if (!plugin.load(choice.plugin, why))
        return false;
    slot = int32_t(choice.slot);
    // The track has to be in the record before FXInit receives it.
    info.track = choice.track;
    plugin.fx.FXInit(&info);
    initialised_ = true;
    std::vector<uint8_t> block;
    if (!received.empty()) {
        plugin.fx.FXReceiveParams(received.data(), 0);
        // Whether the plug-in took the block shows only in what it sends back: a length of 0 means
        // no slot came into use. The checks below also read this returned block, not the file's.
        if (sendBlock(&block) == 0) {
            *why = choice.paramsFile + ": " + choice.plugin + " does not take this block (tag \"" +
                   blockTag(received) + "\")";
            return false;
        }
        const std::vector<int> used = slotsInUse(block);
        if (std::find(used.begin(), used.end(), slot) == used.end()) {
            *why = choice.paramsFile + ": slot " + std::to_string(slot) + " is not in use; slot" +
                   (used.size() > 1 ? "s " : " ") + slotList(used) + (used.size() > 1 ? " are" : " is") +
                   " (--slot picks one)";
            return false;
        }
    } else {
        // The loop includes slot itself: --slot 2 makes three calls, for slots 0, 1 and 2.
        for (int32_t s = 0; s <= slot; ++s)
            plugin.fx.FXGetNextParams();
        sendBlock(&block);
    }
    table = paramTableFor(blockTag(block).c_str());
    if (table && !received.empty()) {
        noteValuesOutOfRange(choice.paramsFile, *table, block, slot);
        noteValuesInOtherSlots(choice.paramsFile, *table, block, slot);
    }
    std::vector<std::string> sets;
    if (!runSettings(choice.plugin, block, choice.paramsFile, params, choice.preset, choice.sets, &sets, why))
        return false;
    // Without settings to apply, the plug-in already holds the right values and needs no reset.
    if (sets.empty())
        return true;
    if (!applySets(sets, choice.plugin, block, slot, why))
        return false;
    // As when a project opens: the instances come back from their block.
    plugin.fx.FXResetParams(-1);
    plugin.fx.FXReceiveParams(block.data(), 0);
    return true;
}

bool Session::addSlot(const PluginChoice& choice, int32_t* added, std::string* why)
{
    std::vector<uint8_t> block;
    // Fetched before any reset, because this copy is what brings back the slots the chain already
    // uses.
    sendBlock(&block);
    if (!table) {
        *why = choice.plugin + ": fxrack has no parameter names for block tag \"" + blockTag(block) +
               "\", so a chain takes it once";
        return false;
    }
    const std::vector<int> used = slotsInUse(block);
    int32_t next = int32_t(choice.slot);
    // Takes the first number missing from used: with 0, 1 and 3 in use it is 2. When none is free
    // the loop ends at slotCount, which the next check reports.
    if (!choice.slotGiven)
        for (next = 0; next < slotCount && std::find(used.begin(), used.end(), next) != used.end(); ++next) {
        }
    if (next >= slotCount) {
        *why = choice.plugin + ": all " + std::to_string(slotCount) + " slots of the library are in use";
        return false;
    }
    ParamsFile params;
    std::vector<uint8_t> bytes;
    if (!choice.paramsFile.empty() && (!readFileBytes(choice.paramsFile, &bytes, why) ||
                                       !takeParamsFile(choice.paramsFile, std::move(bytes), &params, why)))
        return false;
    // Its record: the defaults, or its block's as the plug-in reads it.
    const BlockFormat& format = currentFormat(*table);
    std::vector<uint8_t> record(format.recordSize);
    recordSetDefaults(*table, record.data());
    if (!params.block.empty()) {
        // The slot number picks the record in the file too: with --slot 3, the file's record 3
        // goes into slot 3.
        const int32_t source = choice.slotGiven ? next : 0;
        // The plug-in serves as the reader of the file's block here, so its own instances give way
        // for a moment. The chain's values wait in block until the end of the method.
        plugin.fx.FXResetParams(-1);
        plugin.fx.FXReceiveParams(params.block.data(), 0);
        std::vector<uint8_t> received;
        // sendBlock() must come first in this condition, as it gives received the size that the
        // flag lookup needs.
        const bool taken = sendBlock(&received) != 0 && received[blockFlagsOffset + source] == 1;
        if (!taken) {
            *why = choice.paramsFile + ": " + choice.plugin + " does not take this block (tag \"" +
                   blockTag(params.block) + "\") or its slot " + std::to_string(source) + " is not in use";
            return false;
        }
        noteValuesOutOfRange(choice.paramsFile, *table, received, source);
        std::memcpy(record.data(), &received[blockRecordOffset(format, source)], format.recordSize);
    }
    std::memcpy(&block[blockRecordOffset(format, next)], record.data(), format.recordSize);
    // The record alone isn't enough: this flag is what marks the slot as in use in the block
    // handed back.
    block[blockFlagsOffset + next] = 1;
    std::vector<std::string> sets;
    // The settings come after the record is in place, so they change single values on top of it.
    // runSettings() fills sets, which applySets() then needs.
    if (!runSettings(choice.plugin, block, choice.paramsFile, params, choice.preset, choice.sets, &sets, why) ||
        !applySets(sets, choice.plugin, block, next, why))
        return false;
    // As when a project opens: the instances come back from their block.
    plugin.fx.FXResetParams(-1);
    plugin.fx.FXReceiveParams(block.data(), 0);
    *added = next;
    return true;
}

}  // namespace fxrack
