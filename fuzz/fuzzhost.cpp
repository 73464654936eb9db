/*
 * Plays the host around the library's exports and aborts when a result breaks a rule. Facts about
 * the loaded library are learnt once from a block it writes, and later checks of blocks and
 * buffers rest on them. The host record is shared with the library from FXInit on, so a method
 * fills in its fields before the export that reads them. While the library is down the same calls
 * may still be made, and a guard then compares the framework's state before and after. Parameters
 * are read and changed through stored blocks, as a project would do it.
 */
#include "fuzzhost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fxhost.h"
#include "paramblock.h"
#include "slots.h"

namespace {
// Blocks are filled with this byte before FXSendParams, so a place that still holds it counts as
// not written.
constexpr uint8_t canary = 0xa5;

// Facts the exports cannot tell: where each library keeps its bypass flag,
// what FXProcessBuffer reports, and the delay's 16-bit output rule.
struct KnownLibrary {
    const char* tag;
    // Byte offset of the flag within a slot's record; the flag is read as 16 bits.
    int bypassOffset;
    int processedResult;
    bool neverMostNegative16;
};
constexpr KnownLibrary knownLibraries[] = {
    {"Delay 1.1", 18, 1, true},
    {"Sat 1.1", 4, 0, false},
    {"TREMOLO/PAN 1.4", 6, 0, false},
    {"RING MOD 1.4", 4, 0, false},
};

// Runs one short session with a host record of its own. A slot has to be reserved, since with none
// in use FXSendParams writes nothing. With just the first slot in use the block is 208 bytes of
// tag, flags and gap plus one record, so the length less 208 is the record size. A tag not in
// knownLibraries keeps -1 for offset and result, which turns the checks that depend on them off.
LibraryFacts learnFacts()
{
    FXHostInfo info{};
    info.sampleRate = 44100;
    FXInit(&info);
    FXGetNextParams();
    std::vector<uint8_t> block(FuzzHost::blockRoom);
    const uint32_t length = FXSendParams(block.data());
    // The reserved slot is freed before shutting down, so the session leaves none in use behind
    // it.
    FXResetParams(-1);
    FXShutDown();
    LibraryFacts facts{reinterpret_cast<const char*>(block.data()), length - 208, -1, -1, false};
    FUZZ_CHECK(length > 208, "one slot in use gives a block with its record");
    for (const auto& known : knownLibraries)
        if (facts.tag == known.tag) {
            facts.bypassOffset = known.bypassOffset;
            facts.processedResult = known.processedResult;
            facts.neverMostNegative16 = known.neverMostNegative16;
        }
    return facts;
}

// Everything an export may change in the framework, and the host's record.
std::vector<uint8_t> frameworkState(const FXHostInfo& info)
{
    std::vector<uint8_t> bytes;
    auto add = [&](const void* p, size_t n) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    add(SlotTable, sizeof SlotTable);
    add(&inUseCount, sizeof inUseCount);
    add(windowX.data(), sizeof windowX);
    add(windowY.data(), sizeof windowY);
    for (const uint32_t* v : {&librarySampleRate, &bufferSize, &playPositionCopy, &smptePositionCopy})
        add(v, sizeof *v);
    add(&processingFlag, sizeof processingFlag);
    add(&info, sizeof info);
    return bytes;
}

// Only an entry of 1 counts as in use. An entry of 0 is free, and other values are neither, which
// is why callers test inUseCount separately.
bool anyInUse()
{
    return std::any_of(SlotTable, SlotTable + slotCount, [](int32_t e) { return e == 1; });
}

// Without a host record nothing may change: checked around each export.
class NothingChanges {
public:
    // The snapshot is taken only when the library is down. The member initialisers run in
    // declaration order, so watching_ must stay declared before before_.
    NothingChanges(const FXHostInfo& info, bool up, const char* what)
        : info_(info), what_(what), watching_(!up), before_(watching_ ? frameworkState(info) : std::vector<uint8_t>{})
    {
    }
    // The comparison happens when the scope ends, so whatever the method itself changes in the
    // record must be put back by then.
    ~NothingChanges()
    {
        if (watching_)
            FUZZ_CHECK(frameworkState(info_) == before_, std::string(what_) + " without a host record");
    }

private:
    const FXHostInfo& info_;
    const char* what_;
    bool watching_;
    std::vector<uint8_t> before_;
};

// Fills the buffer with one of seven signals chosen by signal % 7; the same seed gives the same
// samples. A one-byte Sample uses the 32-bit range and keeps the low byte of each value.
template <class Sample>
void fillSamples(Sample* s, size_t count, uint8_t signal, uint32_t seed)
{
    constexpr int64_t lowest = sizeof(Sample) == 2 ? -32768 : INT32_MIN;
    constexpr int64_t highest = sizeof(Sample) == 2 ? 32767 : INT32_MAX;
    uint32_t noise = seed | 1;
    for (size_t i = 0; i < count; ++i) {
        // The unsigned product wraps modulo 2^32 by design, giving a repeatable noise sequence.
        noise = noise * 1664525u + 1013904223u;
        int64_t v = 0;
        switch (signal % 7) {
        case 0: v = 0; break;
        // Dividing by 2 keeps both samples of a stereo frame equal: samples 0 and 1 are highest, 2
        // and 3 lowest.
        case 1: v = (i / 2) % 2 ? lowest : highest; break;                          // full-scale square
        // A sawtooth in steps of 977 that spans the whole range. For 16 bits the factor is 1, so
        // sample 1 is -32768 + 977 = -31791; for 32 bits it is 65537, and 65535 * 65537 reaches
        // exactly from lowest to highest.
        case 2: v = lowest + static_cast<int64_t>((i * 977) % 65536) * ((highest - lowest) / 65535); break;
        // The 16-bit case takes the upper half of the noise, as the low bits of such a generator
        // repeat after short periods.
        case 3: v = static_cast<int32_t>(noise) >> (sizeof(Sample) == 2 ? 16 : 0); break;
        case 4: v = i % 997 < 2 ? highest : 0; break;                                 // sparse impulses
        case 5: v = lowest; break;
        default: v = static_cast<int32_t>(seed) >> (sizeof(Sample) == 2 ? 16 : 8); break;
        }
        s[i] = static_cast<Sample>(v);
    }
}
}  // namespace

void fuzzFailure(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    // Aborting raises SIGABRT, on which the fuzz driver's handler saves the current input.
    std::abort();
}

std::vector<uint8_t> ByteReader::bytes(size_t n)
{
    // Near the end fewer bytes come back than asked for: with size 10 and at 8, a request for 5
    // gives 2, and the next one gives none.
    const size_t take = std::min(n, size - std::min(at, size));
    std::vector<uint8_t> out(data + at, data + at + take);
    at += take;
    return out;
}

FuzzHost::FuzzHost(uint32_t rate)
{
    // Learning runs its own FXInit and FXShutDown, so it must come before this host's init. The
    // effect state is then cleared so that nothing left by an earlier input affects this one.
    facts();
    effectStateForget();
    info_.sampleRate = rate;
    info_.trackCount = 8;
    init();
}

FuzzHost::~FuzzHost()
{
    if (up_)
        FXShutDown();
}

const LibraryFacts& FuzzHost::facts() const
{
    // Learnt on the first call and kept for the life of the process.
    static const LibraryFacts learnt = learnFacts();
    return learnt;
}

void FuzzHost::init()
{
    char* name = FXInit(&info_);
    up_ = true;
    FUZZ_CHECK(name == info_.effectName, "FXInit returns the name field");
    FUZZ_CHECK(inUseCount == 0 && !anyInUse(), "FXInit frees every slot");
}

void FuzzHost::shutDown()
{
    // The guard takes up_ before it is cleared below, so a real shutdown may change state and only
    // a repeated one is watched.
    NothingChanges guard(info_, up_, "FXShutDown");
    FXShutDown();
    up_ = false;
}

void FuzzHost::reserve()
{
    NothingChanges guard(info_, up_, "FXGetNextParams");
    const uint32_t count = inUseCount;
    const int32_t* free = std::find(SlotTable, SlotTable + slotCount, 0);
    // The expected slot is worked out before the call. Entries 1, 1, 0, 1 give 2; a full count or
    // a table without a 0 gives -1.
    const int32_t expected = count >= slotCount || free == SlotTable + slotCount ? -1 : int32_t(free - SlotTable);
    FXGetNextParams();
    if (!up_)
        return;
    FUZZ_CHECK(info_.slot == expected, "FXGetNextParams hands out the lowest free slot");
    if (expected >= 0)
        FUZZ_CHECK(SlotTable[expected] == 1 && inUseCount == count + 1, "a reserved slot is in use and counted");
}

void FuzzHost::reset(int slot)
{
    NothingChanges guard(info_, up_, "FXResetParams");
    FXResetParams(slot);
    if (!up_)
        return;
    // A slot number that is neither -1 nor valid has no outcome to check here; the call just has
    // to survive it.
    if (slot == -1)
        FUZZ_CHECK(inUseCount == 0 && std::count(SlotTable, SlotTable + slotCount, 0) == slotCount,
                   "a reset of every slot frees them all");
    else if (isSlot(slot))
        FUZZ_CHECK(SlotTable[slot] == 0, "a reset slot is free");
}

void FuzzHost::receive(const std::vector<uint8_t>& block)
{
    NothingChanges guard(info_, up_, "FXReceiveParams");
    // The host hands back at least what it stored; the rest reads as zeros.
    std::vector<uint8_t> room(std::max(block.size(), blockRoom), 0);
    std::copy(block.begin(), block.end(), room.begin());
    FXReceiveParams(room.data(), 0x7fffffff);
}

std::vector<uint8_t> FuzzHost::send()
{
    NothingChanges guard(info_, up_, "FXSendParams");
    // The block starts as all canary, and gaps the library leaves keep it in the returned copy.
    // Two blocks of the same slots therefore agree in the gaps too, which reopen relies on when it
    // compares them whole.
    std::vector<uint8_t> block(blockRoom, canary);
    const uint32_t length = FXSendParams(block.data());
    const auto untouched = [&](size_t from, size_t to) {
        return std::all_of(block.begin() + from, block.begin() + to, [](uint8_t b) { return b == canary; });
    };
    if (!up_ || (inUseCount == 0 && !anyInUse())) {
        FUZZ_CHECK(length == 0 && untouched(0, blockRoom), "FXSendParams with no slot in use writes nothing");
        return {};
    }
    const LibraryFacts& f = facts();
    int highest = -1;
    for (int s = 0; s < slotCount; ++s)
        if (SlotTable[s] == 1)
            highest = s;
    // Free slots below the highest one still take up room: with records of 20 bytes and slot 2 the
    // highest, the length is 208 + 3 * 20 = 268.
    FUZZ_CHECK(length == 208 + f.recordSize * uint32_t(highest + 1), "the block ends with the highest slot in use");
    FUZZ_CHECK(std::strcmp(reinterpret_cast<const char*>(block.data()), f.tag.c_str()) == 0, "the current tag");
    // Three gaps must be untouched: from the tag's terminating zero to the flags at 32, from the
    // end of the flags at 76 to the records at 208, and behind the block.
    FUZZ_CHECK(untouched(f.tag.size() + 1, 32) && untouched(76, 208) && untouched(length, blockRoom),
               "FXSendParams writes only the tag, the flags and the records");
    for (int s = 0; s < slotCount; ++s) {
        FUZZ_CHECK(block[32 + s] == uint8_t(SlotTable[s] & 0xff), "a flag byte is the low byte of the slot's entry");
        if (SlotTable[s] != 1 && s <= highest)
            FUZZ_CHECK(untouched(208 + f.recordSize * s, 208 + f.recordSize * (s + 1)), "no record for a free slot");
    }
    block.resize(length);
    return block;
}

void FuzzHost::reopen()
{
    if (!up_)
        return;
    const auto stored = send();
    if (stored.empty())
        return;
    // All slots are freed first, so what the second block holds can only come from the stored one.
    reset(-1);
    receive(stored);
    const auto again = send();
    const bool slotsInUse = std::any_of(stored.begin() + 32, stored.begin() + 76, [](uint8_t f) { return f == 1; });
    // A block can be written because inUseCount is not zero although no flag is 1. Reading it back
    // may then leave nothing in use, so an empty second block is accepted in that case.
    FUZZ_CHECK(again == stored || (!slotsInUse && again.empty()), "a block read back is written with the same bytes");
}

// Reads a signed 16-bit value from a freshly written block. The slot must be in use, as a free one
// has no record and may lie beyond the block's end.
int16_t FuzzHost::field(int slot, uint32_t offset)
{
    const auto block = send();
    return readLe16(block.data() + 208 + facts().recordSize * slot + offset);
}

void FuzzHost::setField(int slot, uint32_t offset, int16_t value)
{
    if (!up_ || !slotInUse(slot))
        return;
    auto block = send();
    // The remainder keeps both bytes of the value inside the record: with 20 bytes, offset 18
    // writes bytes 18 and 19, and offset 19 wraps to 0.
    writeLe16(block.data() + 208 + facts().recordSize * slot + offset % (facts().recordSize - 1), value);
    // As a project opened with the value stored in it.
    reset(-1);
    receive(block);
}

void FuzzHost::editBlock(const std::vector<std::pair<uint32_t, uint8_t>>& edits)
{
    if (!up_)
        return;
    auto block = send();
    // With nothing in use there is no block to edit, so a zeroed one with the current tag is made
    // and the edits act on that.
    if (block.empty()) {
        block.assign(facts().capacity(), 0);
        std::memcpy(block.data(), facts().tag.c_str(), facts().tag.size() + 1);
    }
    // Growing to full capacity lets an edit reach the records of slots above the highest one in
    // use.
    block.resize(facts().capacity(), 0);
    for (const auto& [offset, value] : edits)
        block[offset % block.size()] = value;
    reset(-1);
    receive(block);
}

void FuzzHost::changeRate(uint32_t rate)
{
    NothingChanges guard(info_, up_, "FXChangeRate");
    const uint32_t before = info_.sampleRate;
    // The export takes no argument, so the rate goes through the host record. The guard has
    // already copied the old rate; without a host it must be restored below, or the guard would
    // report the host's own change.
    info_.sampleRate = rate;
    FXChangeRate();
    if (!up_) {
        info_.sampleRate = before;
        return;
    }
    FUZZ_CHECK(librarySampleRate == rate, "FXChangeRate takes the rate");
}

void FuzzHost::begin(int slot, uint32_t bytesPerSample, uint32_t processMode)
{
    // The record is filled before the guard looks at it, and only while the library holds it.
    if (up_) {
        info_.bytesPerSample = bytesPerSample;
        info_.processMode = processMode;
    }
    NothingChanges guard(info_, up_, "FXBegProcess");
    FXBegProcess(slot);
    if (up_)
        FUZZ_CHECK(processingFlag == int32_t(processMode), "FXBegProcess takes the process mode");
}

void FuzzHost::end(int slot)
{
    NothingChanges guard(info_, up_, "FXEndProcess");
    FXEndProcess(slot);
    if (up_)
        FUZZ_CHECK(processingFlag == 0, "FXEndProcess clears the processing flag");
}

void FuzzHost::process(int slot, uint32_t channels, uint32_t bytesPerSample, uint32_t frames, uint32_t extraBytes,
                       uint32_t position, uint8_t signal, uint32_t seed)
{
    const LibraryFacts& f = facts();
    // Audio is expected to be processed only for stereo samples of 2 or 4 bytes in a valid slot
    // with the library up; anything else must pass through.
    const bool processed = up_ && channels == 2 && (bytesPerSample == 2 || bytesPerSample == 4) && isSlot(slot);
    const bool bypassKnown = processed && slotInUse(slot) && f.bypassOffset >= 0;
    // Read before the buffer is processed, and through send, so the block checks run here as well.
    const bool bypassed = bypassKnown && field(slot, f.bypassOffset) != 0;

    // For example, 1500 stereo frames of 2 bytes make 6000 bytes. With 1 extra byte the buffer has
    // 6002, the host announces 6001, and the last 2 must come back unchanged.
    const size_t whole = size_t{frames} * channels * bytesPerSample;
    // One byte more than the host says, so that even an empty buffer has an
    // address; the routine must not touch it.
    std::vector<uint8_t> buffer(whole + extraBytes + 1);
    if (bytesPerSample == 2)
        fillSamples(reinterpret_cast<int16_t*>(buffer.data()), buffer.size() / 2, signal, seed);
    else if (bytesPerSample == 4)
        fillSamples(reinterpret_cast<int32_t*>(buffer.data()), buffer.size() / 4, signal, seed);
    else
        fillSamples(buffer.data(), buffer.size(), signal, seed);
    const auto input = buffer;

    int result;
    {
        if (up_) {
            info_.bufferBytes = static_cast<uint32_t>(buffer.size() - 1);
            info_.channels = channels;
            info_.bytesPerSample = bytesPerSample;
            info_.bufferPosition = position;
        }
        // The inner braces end the guard right after the export, before the result is judged.
        NothingChanges guard(info_, up_, "FXProcessBuffer");
        result = FXProcessBuffer(slot, buffer.data());
    }
    if (!processed) {
        FUZZ_CHECK(result == 0 && buffer == input, "a buffer that is not processed passes through");
        return;
    }
    if (f.processedResult >= 0)
        FUZZ_CHECK(result == f.processedResult, "FXProcessBuffer's result for a processed buffer");
    FUZZ_CHECK(std::equal(buffer.begin() + whole, buffer.end(), input.begin() + whole),
               "the bytes after the whole frames stay as they are");
    if (bypassed)
        FUZZ_CHECK(buffer == input, "a bypassed slot leaves the audio unchanged");
    // A buffer it passes through, as a slot without lines does, may hold it.
    if (bytesPerSample == 2 && f.neverMostNegative16 && buffer != input) {
        const int16_t* s = reinterpret_cast<const int16_t*>(buffer.data());
        FUZZ_CHECK(std::find(s, s + whole / 2, int16_t(-32768)) == s + whole / 2, "16-bit output never holds -32768");
    }
    std::string why;
    // The effect's own state is examined only for a slot in use, after the audio checks.
    if (slotInUse(slot))
        FUZZ_CHECK(effectStateSound(slot, &why), why);
}

void FuzzHost::others(int slot)
{
    NothingChanges guard(info_, up_, "a notification");
    // These calls may change other state while the library is up, so only the slot table and its
    // count are compared; without a host the guard covers the rest.
    const auto slots = std::vector<int32_t>(SlotTable, SlotTable + slotCount);
    const uint32_t count = inUseCount;
    FXBegPreScan(slot);
    FXEndPreScan(slot);
    FXOpenSetup(slot);
    FXCloseSetup();
    FXLoadParams();
    FXSaveParams();
    FXChangeSamplePos();
    FXChangeSMPTEPos();
    FXChangePalette();
    FXReCueMT();
    FUZZ_CHECK(slots == std::vector<int32_t>(SlotTable, SlotTable + slotCount) && count == inUseCount,
               "notifications leave the slots alone");
}
