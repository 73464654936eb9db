// The parameter block: its length, tag, flags and record places, what a
// library reads back, and what it survives. The validator does not know the
// library's record contents or its older formats: it learns the record size
// from the lengths the library reports, and feeds it random, cut and
// misnamed blocks under and near its own tag.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "validate/checks.h"
#include "validate/instance.h"
#include "validate/test_audio.h"

namespace fxrack {

namespace {

// Runs a plug-in library's parameter block through nine checks, each of which starts its own
// library in a Subject and learns the tag and record size from it before testing anything.
// sendWatched captures what a send really wrote, and lengthFault judges that capture against the
// flags in it. Survey joins the two for hostile input: it hands over a block, sends again, judges
// the result and processes the slots in use. Checks on content compare bytes instead, within one
// library or through roundTripFault between two. A check ends at its first failure, and the table
// at the end is how the checks are reached.
constexpr uint32_t flagsAt = blockFlagsAt;
constexpr uint32_t recordsAt = blockRecordsAt;
// The flags are one byte a slot, so with flags at 32 they fill offsets 32 to 75, and the bytes
// from 76 up to the records at 208 belong to no field.
constexpr int slotCount = 44;

// Filled in by learnGeometry and relied on by the checks afterwards: the tag is then 1 to 31
// characters long and the record size is above zero.
struct Geometry {
    std::string tag;
    uint32_t recordSize = 0;
    // The length with slot 43 in use, the longest a block can get: records of 100 bytes make it
    // 208 + 100 * 44 = 4608.
    uint32_t capacity() const { return recordsAt + recordSize * slotCount; }
};

// The cast keeps the low byte, so the filling runs 0x5a, 0x67, 0x74 and so on; neighbours differ,
// and a run of equal bytes cannot pass for untouched memory.
uint8_t fillA(size_t i) { return static_cast<uint8_t>(i * 13 + 0x5a); }

// What FXSendParams wrote: sent twice, into buffers of two fillings, so that
// a byte counts as written even where it equals one filling.
struct Sent {
    uint32_t length = 0;
    // The first of the two buffers, filling included: a byte means something only where `written`
    // is true at the same offset.
    std::vector<uint8_t> bytes;
    std::vector<bool> written;
    bool consistent = true;  // both sends agreed
    // Only a written 1 counts as in use. Without the test of `written`, a filling byte that
    // happened to be 1 would pass for a flag; other non-zero values count as free.
    bool flagged(int slot) const { return written[flagsAt + slot] && bytes[flagsAt + slot] == 1; }
};

Sent sendWatched(const Instance& in)
{
    std::vector<uint8_t> a(blockBufferSize), b(blockBufferSize);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = fillA(i);
        // The complement differs from fillA at every offset, so no single value can equal both
        // fillings. A library that writes 0x5a at offset 0 leaves the first buffer looking
        // untouched, but the second held 0xa5 there and shows the write.
        b[i] = static_cast<uint8_t>(~fillA(i));
    }
    Sent sent;
    sent.length = in.fx().FXSendParams(a.data());
    // The library's state must not change between the two sends, as a difference in length or in a
    // written byte is put down to the library.
    sent.consistent = in.fx().FXSendParams(b.data()) == sent.length;
    sent.written.resize(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        sent.written[i] = a[i] != fillA(i) || b[i] != static_cast<uint8_t>(~fillA(i));
        // Unwritten bytes are left out of the comparison, since there the two buffers differ by
        // construction.
        sent.consistent = sent.consistent && (!sent.written[i] || a[i] == b[i]);
    }
    sent.bytes = std::move(a);
    return sent;
}

// Empty when the length and the written bytes agree with the flags.
std::string lengthFault(const Sent& s, const Geometry& g)
{
    if (!s.consistent)
        return "two sends in a row wrote different blocks";
    if (s.length == 0) {
        // A length of 0 promises an untouched buffer, so one written byte is a fault, a flag or
        // the tag included.
        auto first = std::find(s.written.begin(), s.written.end(), true);
        return first == s.written.end() ? ""
                                        : "reported 0 bytes but wrote offset " +
                                              std::to_string(first - s.written.begin());
    }
    // Starting at -1 makes highest + 1 the number of records the block must hold, free slots below
    // the highest one included: slots 0 and 5 in use give 208 + 6R, not 208 + 2R.
    int highest = -1;
    for (int slot = 0; slot < slotCount; ++slot)
        if (s.flagged(slot))
            highest = slot;
    const uint32_t expected = recordsAt + g.recordSize * uint32_t(highest + 1);
    if (s.length != expected)
        return "reported " + std::to_string(s.length) + " bytes where its flags make it " + std::to_string(expected);
    // The watched buffer is longer than the reported length, which is what lets a write past the
    // end show up here.
    for (size_t i = s.length; i < s.written.size(); ++i)
        if (s.written[i])
            return "wrote offset " + std::to_string(i) + ", past the " + std::to_string(s.length) +
                   " bytes it reported";
    return "";
}

// Measures the record size as the growth from one slot in use to two: lengths of 308 and 408 give
// R = 100. This holds only if the library hands out slot 0 and then slot 1, which the length test
// below confirms. On success no slot is left in use, and blockLength counts on that.
bool learnGeometry(Instance& in, Geometry* g, std::string* why)
{
    in.fx().FXResetParams(-1);
    in.reserve();
    std::vector<uint8_t> block;
    const uint32_t one = in.send(&block);
    in.reserve();
    const uint32_t two = in.send(&block);
    in.fx().FXResetParams(-1);
    // The tag must end before the flags at 32, because the next step reads it as a C string and
    // later checks copy it into a 32-byte area.
    if (memchr(block.data(), 0, 32) == nullptr || block[0] == 0) {
        *why = "the block has no tag (an empty string or no NUL within 32 bytes)";
        return false;
    }
    g->tag = reinterpret_cast<const char*>(block.data());
    g->recordSize = two - one;
    // The subtraction is unsigned, so a second length below the first wraps to a huge record size;
    // testing two <= one catches that. The capacity test makes sure a block of 44 slots fits the
    // buffers the checks send into.
    if (two <= one || one != recordsAt + g->recordSize || g->capacity() > blockBufferSize) {
        *why = "lengths " + std::to_string(one) + " and " + std::to_string(two) +
               " for one and two slots are not 208 + R and 208 + 2R";
        return false;
    }
    return true;
}

// A started instance and its block geometry.
struct Subject {
    Instance in;
    Geometry geometry;
    std::string why;
    bool ready = false;
    Subject(const Options& o, bool fresh = false)
    {
        // The && stops at the first step that fails, so `why` holds that step's reason and the
        // geometry is not learned from a library that did not start. Callers must look at `ready`
        // before they use the rest.
        ready = in.start(o.plugin, fresh, nullptr, nullptr, &why) && learnGeometry(in, &geometry, &why);
    }
};

// Exactly the given slots in use, every other slot free.
void useSlots(Instance& in, const std::vector<int>& slots)
{
    in.fx().FXResetParams(-1);
    // reserve takes no slot number, so a set such as {43} is reached by filling all 44 slots and
    // then freeing the unwanted ones one by one.
    for (int i = 0; i < slotCount; ++i)
        in.reserve();
    for (int s = 0; s < slotCount; ++s)
        if (std::find(slots.begin(), slots.end(), s) == slots.end())
            in.fx().FXResetParams(s);
}

std::string slotsText(const std::vector<int>& slots)
{
    std::string text;
    for (int s : slots)
        text += (text.empty() ? "" : ",") + std::to_string(s);
    return "slots " + text;
}

// Processes a short buffer in every slot the library reports in use.
void processFlagged(Instance& in, const Sent& s)
{
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!s.flagged(slot))
            continue;
        // Both sample widths run in each slot, with nothing asked of the sound: the point is that
        // processing returns with whatever parameters the slot was given.
        for (Shape shape : {stereo16, stereo32}) {
            std::vector<uint8_t> audio = noiseBytes(64, shape, uint32_t(slot + 1));
            processRun(in, slot, audio, shape, 64, 1000);
        }
    }
}

// A block under `tag` with random flags and random bytes everywhere else.
std::vector<uint8_t> randomBlock(const std::string& tag, Noise& noise, bool plainFlags)
{
    // The buffer has its full size, so random bytes also lie past the last record the flags call
    // for.
    std::vector<uint8_t> block(blockBufferSize);
    for (uint8_t& b : block)
        b = static_cast<uint8_t>(noise.next() >> 24);
    // Copies the NUL too, otherwise the random bytes behind the tag would become part of it. This
    // comes after the random fill, which would overwrite it.
    std::memcpy(block.data(), tag.c_str(), tag.size() + 1);
    for (int slot = 0; slot < slotCount; ++slot) {
        const uint32_t r = noise.next() % 10;
        // Of the ten values of r, 0 to 5 leave the slot free and 6 to 8 set it in use. A 9 gives a
        // 1 with plainFlags and otherwise a random byte, so about one flag in ten may be neither 0
        // nor 1.
        block[flagsAt + slot] = r < 6 ? 0 : (r < 9 || plainFlags) ? 1 : static_cast<uint8_t>(noise.next());
    }
    return block;
}

// Memory that ends where a page the process may not touch begins.
struct PageEndBlock {
    uint8_t* base = nullptr;
    size_t room = 0;
    explicit PageEndBlock(const std::vector<uint8_t>& bytes, size_t length)
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        const size_t page = system.dwPageSize;
        // Rounds the length up to whole pages: 308 bytes with pages of 4096 give a room of 4096,
        // and data(308) starts at 3788, so that its last byte is the last one before the barred
        // page.
        room = (length + page - 1) / page * page;
        base = static_cast<uint8_t*>(VirtualAlloc(nullptr, room + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD former;
        // VirtualProtect fails without a place for the former protection, so `former` is passed
        // although nothing reads it.
        VirtualProtect(base + room, page, PAGE_NOACCESS, &former);
        std::memcpy(data(length), bytes.data(), length);
    }
    // MEM_RELEASE takes a size of 0 and gives back the whole reservation, the barred page with it.
    ~PageEndBlock() { VirtualFree(base, 0, MEM_RELEASE); }
    // Must be given the length the constructor got; another one would move the start away from the
    // copied bytes.
    uint8_t* data(size_t length) { return base + room - length; }
};

// ---- checks

Verdict emptyBlock(const Options& o, int)
{
    Subject s(o);
    if (!s.ready)
        return fail(s.why);
    s.in.fx().FXResetParams(-1);
    const Sent sent = sendWatched(s.in);
    if (sent.length != 0)
        return fail("with no slot in use FXSendParams returned " + std::to_string(sent.length) + ", expected 0");
    if (const std::string fault = lengthFault(sent, s.geometry); !fault.empty())
        return fail(fault);
    return pass("no slot in use: 0 bytes, nothing written");
}

// Tests the length in two ways: slots added one at a time, and single slots with free ones below
// them. Together they tell a length set by the highest slot in use from one set by the number of
// slots.
Verdict blockLength(const Options& o, int)
{
    Subject s(o);
    if (!s.ready)
        return fail(s.why);
    const uint32_t R = s.geometry.recordSize;
    for (int n = 1; n <= slotCount; ++n) {
        // Each round adds one slot to those of the rounds before, so after n rounds slots 0 to n -
        // 1 should be in use.
        s.in.reserve();
        const Sent sent = sendWatched(s.in);
        if (sent.length != recordsAt + R * n)
            return fail("with " + std::to_string(n) + " slots in use: " + std::to_string(sent.length) +
                        " bytes, expected " + std::to_string(recordsAt + R * n));
        if (const std::string fault = lengthFault(sent, s.geometry); !fault.empty())
            return fail(std::to_string(n) + " slots in use: " + fault);
    }
    // The first slot, one in between and the last: slot 5 alone must still give 208 + 6R, the five
    // free records below it included.
    for (int only : {0, 5, 43}) {
        useSlots(s.in, {only});
        const Sent sent = sendWatched(s.in);
        if (sent.length != recordsAt + R * (only + 1))
            return fail("with slot " + std::to_string(only) + " alone in use: " + std::to_string(sent.length) +
                        " bytes, expected " + std::to_string(recordsAt + R * (only + 1)));
        if (const std::string fault = lengthFault(sent, s.geometry); !fault.empty())
            return fail("slot " + std::to_string(only) + " alone: " + fault);
    }
    return pass("208 + " + std::to_string(R) + " bytes a slot, up to the highest slot in use");
}

// The tag, the flags and each record where the framing puts them; bytes the
// framing leaves alone only warn, since no host reads them.
Verdict blockLayout(const Options& o, int)
{
    Subject s(o);
    if (!s.ready)
        return fail(s.why);
    const Geometry& g = s.geometry;
    std::vector<std::string> stray;
    // The sets cover free records before a used one, a run without gaps, the last slot alone and
    // gaps between used slots.
    const std::vector<std::vector<int>> sets = {{5}, {0, 1, 2}, {43}, {0, 20, 43}};
    for (const std::vector<int>& set : sets) {
        useSlots(s.in, set);
        const Sent sent = sendWatched(s.in);
        const std::string where = slotsText(set) + " in use: ";
        if (std::string(reinterpret_cast<const char*>(sent.bytes.data())) != g.tag)
            return fail(where + "the tag changed");
        // The <= takes in the tag's NUL, which a library must write too, as the host's buffer may
        // hold anything.
        for (size_t i = 0; i <= g.tag.size(); ++i)
            if (!sent.written[i])
                return fail(where + "the tag's byte " + std::to_string(i) + " was not written");
        for (int slot = 0; slot < slotCount; ++slot) {
            const bool inUse = std::find(set.begin(), set.end(), slot) != set.end();
            // A free slot's flag has to be written as 0, not just left alone; whatever the buffer
            // held before would otherwise be read as the flag.
            if (!sent.written[flagsAt + slot] || sent.bytes[flagsAt + slot] != (inUse ? 1 : 0))
                return fail(where + "flag byte " + std::to_string(flagsAt + slot) + " is " +
                            (sent.written[flagsAt + slot] ? std::to_string(sent.bytes[flagsAt + slot])
                                                          : std::string("not written")) +
                            ", expected " + (inUse ? "1" : "0"));
            const uint32_t at = recordsAt + g.recordSize * slot;
            // Records past the reported length are not part of the block: with {5} in use the loop
            // looks at slots 0 to 5 and finds nothing to do for 6 to 43.
            for (uint32_t i = at; i < at + g.recordSize && i < sent.length; ++i) {
                if (inUse && !sent.written[i])
                    return fail(where + "byte " + std::to_string(i - at) + " of slot " + std::to_string(slot) +
                                "'s record (offset " + std::to_string(i) + ") was not written");
                // Stops collecting at four places over all the sets, which keeps the warning to
                // one readable line.
                if (!inUse && sent.written[i] && stray.size() < 4)
                    stray.push_back("offset " + std::to_string(i) + " in free slot " + std::to_string(slot) +
                                    "'s record");
            }
        }
        // Looks at what lies between the tag's NUL and the records, leaving out the 44 flag bytes,
        // which were checked above.
        for (size_t i = g.tag.size() + 1; i < recordsAt; ++i)
            if (sent.written[i] && (i < flagsAt || i >= flagsAt + slotCount) && stray.size() < 4)
                stray.push_back("offset " + std::to_string(i));
    }
    const std::string layout = "tag \"" + g.tag + "\", flags at 32, " + std::to_string(g.recordSize) +
                               "-byte records from 208";
    if (!stray.empty()) {
        std::string text;
        for (const std::string& place : stray)
            text += (text.empty() ? "" : ", ") + place;
        return warn(layout + "; also writes bytes no one reads: " + text);
    }
    return pass(layout);
}

// Leaves gaps at 3 to 6 and 8 to 42 on purpose: the comparison runs over the whole length, so the
// records of free slots must repeat as well.
Verdict blockResend(const Options& o, int)
{
    Subject s(o);
    if (!s.ready)
        return fail(s.why);
    useSlots(s.in, {0, 1, 2, 7, 43});
    std::vector<uint8_t> first, second;
    const uint32_t a = s.in.send(&first), b = s.in.send(&second);
    if (a != b || !std::equal(first.begin(), first.begin() + a, second.begin()))
        return fail("two sends in a row differ");
    return pass(std::to_string(a) + " bytes, the same both times");
}

// A block one library wrote, read into another and sent again, is the same.
std::string roundTripFault(const Instance& writer, const Instance& reader)
{
    std::vector<uint8_t> written, again;
    const uint32_t length = writer.send(&written);
    // The reader may still hold slots from an earlier round, as in blockRandom, and those could
    // lengthen or alter what it sends back.
    reader.fx().FXResetParams(-1);
    reader.receive(written);
    const uint32_t resent = reader.send(&again);
    if (resent != length)
        return std::to_string(length) + " bytes sent, " + std::to_string(resent) + " after another library read them";
    // The lengths are known to be equal by now, so the comparison stays within both blocks.
    auto differ = std::mismatch(written.begin(), written.begin() + length, again.begin());
    if (differ.first != written.begin() + length)
        return "another library sends offset " + std::to_string(differ.first - written.begin()) + " differently";
    return "";
}

Verdict blockFresh(const Options& o, int)
{
    Subject s(o);
    if (!s.ready)
        return fail(s.why);
    useSlots(s.in, {0, 1, 2, 7, 43});
    Instance fresh;
    std::string why;
    // The first library stays loaded while the second reads, so the parameters can reach the
    // second one only through the block.
    if (!fresh.start(o.plugin, true, nullptr, nullptr, &why))
        return fail(why);
    if (const std::string fault = roundTripFault(s.in, fresh); !fault.empty())
        return fail(fault);
    return pass("5 slots read into a fresh library come back byte for byte");
}

// Blocks read into the subject: after each, the block it sends must agree
// with its flags and end where it says, and every slot it uses must process.
struct Survey {
    Subject& s;
    std::string fault;
    // Content is not compared here, as a damaged block has no right answer. With resetFirst false
    // the block goes in on top of the slots already in use, and the library may take it or ignore
    // it as long as its next send is consistent.
    bool read(const std::vector<uint8_t>& block, bool resetFirst, const std::string& what)
    {
        if (resetFirst)
            s.in.fx().FXResetParams(-1);
        s.in.receive(block);
        const Sent sent = sendWatched(s.in);
        if (const std::string f = lengthFault(sent, s.geometry); !f.empty()) {
            fault = what + ": " + f;
            return false;
        }
        // Comes after the length check, so that slots are processed only on the word of flags
        // already found to agree with the block.
        processFlagged(s.in, sent);
        return true;
    }
};

Verdict blockTruncated(const Options& o, int)
{
    Subject s(o);
    if (!s.ready)
        return fail(s.why);
    std::vector<int> all(slotCount);
    for (int slot = 0; slot < slotCount; ++slot)
        all[slot] = slot;
    useSlots(s.in, all);
    std::vector<uint8_t> whole;
    const uint32_t length = s.in.send(&whole);
    Survey survey{s, ""};
    const uint32_t R = s.geometry.recordSize;
    // The cuts fall inside the tag area (1 to 31), at its end (32), among the flags (33, 40),
    // right after them (76), in the unused stretch (100), and then before, inside and after
    // records. The last one loses a single byte.
    for (uint32_t cut : {1u, 8u, 16u, 31u, 32u, 33u, 40u, 76u, 100u, recordsAt, recordsAt + R / 2, recordsAt + R,
                         recordsAt + 17 * R + 1, length - 1}) {
        if (cut >= length)
            continue;
        // The buffer keeps its full size and only the content stops, with zeros from there on. Cut
        // to 40 bytes, the block has flags for slots 0 to 7 but nothing in their records.
        std::vector<uint8_t> block(blockBufferSize, 0);
        std::copy(whole.begin(), whole.begin() + cut, block.begin());
        if (!survey.read(block, true, "cut to " + std::to_string(cut) + " bytes"))
            return fail(survey.fault);
    }
    return pass("a " + std::to_string(length) + "-byte block cut at 14 places");
}

// Tags one letter, one case or one character away from the library's; one of
// them may be an older tag the library reads, so only survival is required.
Verdict blockNearMiss(const Options& o, int)
{
    Subject s(o);
    if (!s.ready)
        return fail(s.why);
    const std::string tag = s.geometry.tag;
    useSlots(s.in, {0, 1, 2, 3});
    std::vector<uint8_t> valid;
    s.in.send(&valid);
    // The 31 letters and their NUL fill the 32-byte tag area exactly.
    std::vector<std::string> tags = {tag + " ", tag + "x", tag.substr(0, tag.size() - 1), "", std::string(31, 'A')};
    std::string flipped = tag, bumped = tag;
    for (char& c : flipped)
        c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
    // back() needs a tag that is not empty, which learnGeometry has made sure of.
    bumped.back() = char(bumped.back() + 1);
    tags.push_back(flipped);
    tags.push_back(bumped);
    Survey survey{s, ""};
    for (const std::string& other : tags) {
        std::vector<uint8_t> block = valid;
        // Clears the old tag first, so that a shorter one is not followed by the remains of the
        // longer.
        std::fill(block.begin(), block.begin() + 32, 0);
        std::memcpy(block.data(), other.c_str(), other.size() + 1);
        // No reset before reading: slots from earlier rounds may still be in use, so a library
        // that ignores the tag also has something to send and process.
        if (!survey.read(block, false, "tag \"" + other + "\""))
            return fail(survey.fault);
    }
    // A tag area without its NUL: the string runs on into the flags.
    std::vector<uint8_t> block = valid;
    // The flags of slots 0 to 3 are 1 and that of slot 4 is 0, so a string read from the start of
    // this block runs to offset 36.
    std::fill(block.begin(), block.begin() + 32, 'B');
    if (!survey.read(block, false, "a tag area with no NUL"))
        return fail(survey.fault);
    return pass(std::to_string(tags.size() + 1) + " tags near \"" + tag + "\"");
}

// Blocks handed over in exactly their own length, with unreadable memory
// right after them, and blocks with foreign bytes after their end.
Verdict blockOtherLengths(const Options& o, int)
{
    Subject s(o);
    if (!s.ready)
        return fail(s.why);
    Noise noise(17);
    for (int n : {1, 2, 17, 44}) {
        std::vector<int> set(n);
        for (int i = 0; i < n; ++i)
            set[i] = i;
        useSlots(s.in, set);
        std::vector<uint8_t> block, again;
        const uint32_t length = s.in.send(&block);
        PageEndBlock exact(block, length);
        s.in.fx().FXResetParams(-1);
        // Calls the library directly, since the block has to be read in place: a read of one byte
        // past `length` hits the barred page and faults.
        s.in.fx().FXReceiveParams(exact.data(length), int32_t(length));
        if (s.in.send(&again) != length || !std::equal(block.begin(), block.begin() + length, again.begin()))
            return fail("a " + std::to_string(length) + "-byte block in a buffer of its own length did not come back");
        // The foreign bytes start after the last used slot's record; the flags before them still
        // say how many records count, so the block sent back must not change.
        for (size_t i = length; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(noise.next());
        s.in.fx().FXResetParams(-1);
        s.in.receive(block);
        if (s.in.send(&again) != length || !std::equal(block.begin(), block.begin() + length, again.begin()))
            return fail("a " + std::to_string(length) + "-byte block followed by other bytes did not come back");
    }
    return pass("blocks of 1, 2, 17 and 44 slots in buffers of their own length and longer ones");
}

Verdict blockRandom(const Options& o, int)
{
    Subject s(o);
    if (!s.ready)
        return fail(s.why);
    Instance fresh;
    if (!fresh.start(o.plugin, true, nullptr, nullptr, &s.why))
        return fail(s.why);
    const int count = o.quick ? 40 : 400;
    Noise noise(2024);
    Survey survey{s, ""};
    for (int i = 0; i < count; ++i) {
        const std::string what = "random block " + std::to_string(i + 1);
        // Every other block has flags of 0 and 1 only, whose records another
        // library must read back as the first one sends them.
        const bool plainFlags = i % 2 == 1;
        // Blocks with plain flags and every fourth one go in after a reset; the rest, i = 2, 6, 10
        // and so on, land on the slots the block before left in use. Of 400 blocks that makes 200
        // plain, 100 random after a reset and 100 random on top.
        if (!survey.read(randomBlock(s.geometry.tag, noise, plainFlags), plainFlags || i % 4 == 0, what))
            return fail(survey.fault);
        // Blocks with other flag values skip the round trip, as nothing here settles how a library
        // must take a flag that is neither 0 nor 1.
        if (plainFlags)
            if (const std::string fault = roundTripFault(s.in, fresh); !fault.empty())
                return fail(what + ": " + fault);
    }
    s.in.fx().FXResetParams(-1);
    return pass(std::to_string(count) + " random blocks under \"" + s.geometry.tag +
                "\" read, sent, read back by a fresh library and processed in every slot they use");
}

// The checks share no library state, so rows can be added or moved freely.
const Check blockChecks[] = {
    {"block.empty", emptyBlock, 0},         {"block.length", blockLength, 0},
    {"block.layout", blockLayout, 0},       {"block.resend", blockResend, 0},
    {"block.fresh", blockFresh, 0},         {"block.truncated", blockTruncated, 0},
    {"block.near-miss", blockNearMiss, 0},  {"block.other-lengths", blockOtherLengths, 0},
    {"block.random", blockRandom, 0},
};

}  // namespace

// The count comes from the array itself, so a new row in the table needs no change here.
const Group blockGroup{"block", blockChecks, int(sizeof blockChecks / sizeof blockChecks[0]), false};

}  // namespace fxrack
