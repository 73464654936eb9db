#include "delay_edits.h"

#include "delay_instance.h"
#include "delay_params.h"
#include "fxhost.h"

namespace {

struct EditClearing {
    const ParamRow& param;
    bool history;
    bool lines;         // the whole of both lines
    bool beforeStore;   // the lines go before the value is stored
};

// The dry and wet levels act after the lines and the filter: they clear nothing.
const EditClearing clearings[] = {
    {delayTimeParam, true, true, false},
    {feedbackParam, true, false, false},
    {eqFreqParam, true, false, false},
    {eqTypeParam, true, false, false},
    {gateThresholdParam, true, false, false},
    {gateAttackParam, true, false, false},
    {gateReleaseParam, true, false, false},
    {delayBypassParam, true, true, true},
};

// Rows are matched by the array they store into: the table holds copies.
const EditClearing* clearingFor(const ParamRow& param)
{
    for (const EditClearing& c : clearings)
        if (c.param.values == param.values)
            return &c;
    return nullptr;
}

}  // namespace

void delayBeforeEdit(const ParamRow& param, int slot)
{
    const EditClearing* c = clearingFor(param);
    if (c && c->lines && c->beforeStore)
        delayClearLines(slot);
}

void delayAfterEdit(const ParamRow& param, int slot)
{
    const EditClearing* c = clearingFor(param);
    if (!c)
        return;
    if (c->history)
        delayClearHistory(slot);
    if (c->lines && !c->beforeStore)
        delayClearLines(slot);
}

uint64_t delayTimeMoveClearBytes(int delayTime, uint32_t sampleRate)
{
    return delayTime < 0 ? 0 : uint64_t(delayTime / 125) * sampleRate;
}

void delayClearForTimeMove(int slot)
{
    delayClearLineStart(slot, delayTimeMoveClearBytes(delayParams.delayTime[slot], librarySampleRate));
}
