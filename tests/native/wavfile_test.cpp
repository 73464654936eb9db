// fxrack's WAV unit: what it reads from well-formed, lenient and malformed
// headers, that what it writes is what it read, RF64 past 4 GiB, and the
// levels it counts on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "wav/wavfile.h"
#include "wav_cases.h"

namespace {

// Runs the WAV reader, writer and sample converters against sources and sinks held in memory. The
// sources differ in what they allow: a whole file, a pipe that cannot go back, or a header
// followed by made-up silence. The round trips open a reader, hand its format and chunks to a
// writer, copy frames across and finish, in that order. The sample tests call the converters
// directly and check the levels they count.
struct MemorySource : fxrack::ByteSource {
    std::string bytes;
    uint64_t size() override { return bytes.size(); }
    // Reading at or past the end succeeds with a count of 0; false is kept for failure, as
    // StreamSource uses it.
    bool readAt(uint64_t offset, void* data, size_t count, size_t* got) override
    {
        *got = offset >= bytes.size() ? 0 : std::min<size_t>(count, bytes.size() - offset);
        std::memcpy(data, bytes.data() + offset, *got);
        return true;
    }
};

struct MemorySink : fxrack::ByteSink {
    std::string bytes;
    bool write(const void* data, size_t count) override
    {
        bytes.append(static_cast<const char*>(data), count);
        return true;
    }
};

class WavHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeaders, AreReadOrRefusedWithAReason)
{
    const HeaderCase& c = GetParam();
    MemorySource source;
    source.bytes = c.file;
    fxrack::Reader reader;
    std::string why;
    const bool read = reader.open(source, &why);
    EXPECT_EQ(reader.refusal(), c.refusal) << why;
    // A refusal explains itself in why and a lenient read in its notices, so both are joined and
    // searched as one text.
    std::string said = why;
    for (const std::string& n : reader.notices())
        said += "|" + n;
    EXPECT_NE(said.find(c.text), std::string::npos) << said;
    if (read) {
        EXPECT_EQ(reader.frames(), c.frames);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WavHeaders, ::testing::ValuesIn(wavHeaderCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Reads `file` and writes it again with its own chunks.
std::string rewrite(const std::string& file, fxrack::Sizes sizes = fxrack::Sizes::exact)
{
    MemorySource source;
    source.bytes = file;
    fxrack::Reader reader;
    std::string why;
    // EXPECT and not ASSERT here: ASSERT returns without a value, which a function that returns a
    // string cannot do.
    EXPECT_TRUE(reader.open(source, &why)) << why;
    MemorySink sink;
    fxrack::Writer writer;
    // Passing the reader brings the other chunks along. It must be open by now, since the format
    // and frame count come from it as well.
    EXPECT_TRUE(writer.begin(sink, reader.format(), reader.fmtChunk(), reader.frames(), &reader, &why, sizes)) << why;
    std::string raw(4 * reader.format().bytesPerFrame(), '\0');
    // Counts are in frames, not bytes. Four at a time makes a 100-frame file take many rounds, so
    // the joins between reads are tested too.
    for (size_t n; (n = reader.read(raw.data(), 4, &why)) > 0;)
        EXPECT_TRUE(writer.write(raw.data(), n, &why)) << why;
    EXPECT_TRUE(writer.finish(&why)) << why;
    EXPECT_EQ(sink.bytes.size(), writer.fileSize());
    return sink.bytes;
}

TEST(WavWriter, WritesBackWhatItReadChunksInTheirPlaces)
{
    // The second layout has audio of 27 bytes and a cue chunk of 5, odd lengths that RIFF pads to
    // even ones. The third keeps an extensible format and a fact chunk placed before the audio.
    const std::string layouts[] = {
        riff(chunk("fmt ", stereo16) + chunk("data", samples(400))),
        riff(chunk("LIST", "INFOINAM\x03\0\0\0ab\0") + chunk("fmt ", fmtBody(1, 1, 24)) + chunk("data", samples(27)) +
             chunk("cue ", samples(5))),
        riff(chunk("fmt ", extensible24) + chunk("fact", le(10, 4)) + chunk("data", samples(60))),
    };
    for (const std::string& file : layouts)
        EXPECT_EQ(rewrite(file), file);
}

// What is written follows from what was read and not from the sizes the file claimed: 40 bytes of
// audio give a data size of 40, whatever the field said.
TEST(WavWriter, MendsWhatItReadLeniently)
{
    // A streamed file: its sizes are written as they are.
    EXPECT_EQ(rewrite(riff(chunk("fmt ", stereo16) + chunk("data", samples(40), 0xffffffff))),
              riff(chunk("fmt ", stereo16) + chunk("data", samples(40))));
    // RF64 small enough for RIFF is written as RIFF.
    EXPECT_EQ(rewrite("RF64" + le(0xffffffff, 4) + "WAVE" + chunk("ds64", le(0, 8) + le(8, 8) + le(2, 8) + le(0, 4)) +
                      chunk("fmt ", stereo16) + chunk("data", samples(8), 0xffffffff)),
              riff(chunk("fmt ", stereo16) + chunk("data", samples(8))));
}

// For a pipe of unknown length: the sizes sox writes and reads without a
// warning (whole frames below 2^31 - 4096 bytes), the chunks after the audio
// moved before it, no pad byte after odd audio; it reads back as it was.
TEST(WavWriter, WritesAStreamWithItsSizesToTheEnd)
{
    const std::string list = chunk("LIST", "INFOINAM\x03\0\0\0ab\0");
    const std::string mono24 = fmtBody(1, 1, 24);
    const std::string streamed = rewrite(riff(chunk("fmt ", mono24) + list + chunk("data", samples(27)) +
                                              chunk("cue ", samples(5))),
                                         fxrack::Sizes::toTheEnd);
    // The largest multiple of the 3-byte frame within 0x7ffff000: 2147479552 leaves a remainder of
    // 1, so the size is 2147479551.
    const uint32_t open = 0x7ffff000 - 0x7ffff000 % 3;
    const std::string before = chunk("fmt ", mono24) + list + chunk("cue ", samples(5));
    // The RIFF size counts the four bytes of "WAVE", the chunks before the audio, the 8-byte data
    // header and the open size. The audio ends the file without a pad byte.
    const std::string expected =
        "RIFF" + le(4 + before.size() + 8 + open, 4) + "WAVE" + before + "data" + le(open, 4) + samples(27);
    EXPECT_EQ(streamed, expected);
    MemorySource source;
    source.bytes = streamed;
    fxrack::Reader reader;
    std::string why;
    ASSERT_TRUE(reader.open(source, &why)) << why;
    // 27 bytes at 3 per frame, although the header claims about 2 GiB.
    EXPECT_EQ(reader.frames(), 9u);
    EXPECT_EQ(reader.chunks().size(), 3u);
}

// A pipe: no size, and no going back before what was released.
struct StreamSource : fxrack::ByteSource {
    std::string bytes;
    uint64_t released = 0;
    uint64_t size() override { return fxrack::unknownSize; }
    bool readAt(uint64_t offset, void* data, size_t count, size_t* got) override
    {
        // Stands in for a pipe's lost bytes: a reader that looks back past what it released fails
        // here instead of quietly getting its data.
        if (offset < released)
            return false;
        *got = offset >= bytes.size() ? 0 : std::min<size_t>(count, bytes.size() - offset);
        std::memcpy(data, bytes.data() + offset, *got);
        return true;
    }
    // Taking the maximum means a smaller offset cannot bring released bytes back.
    void release(uint64_t offset) override { released = std::max(released, offset); }
};

// A stream is read forward to the end its header gives, or to its end when
// the header leaves the length open, without a notice; what follows the
// audio is seen but not read.
TEST(WavReader, ReadsAStreamForwardToItsEnd)
{
    // Three sizes count as open: 0x7ffff000, 0xffffffff and 0. For those the reader reports an
    // unknown frame count, though the loop below still finds the 100 frames present.
    const struct {
        const char* label;
        uint32_t dataSize;
        std::string after;
        uint64_t frames;  // that the header gives
        bool goesOn;
    } cases[] = {
        {"sox's open length", 0x7ffff000, "", fxrack::unknownSize, false},
        {"unset", 0xffffffff, "", fxrack::unknownSize, false},
        {"zero", 0, "", fxrack::unknownSize, false},
        {"exact", 400, "", 100, false},
        {"exact, a chunk after", 400, chunk("cue ", samples(5)), 100, true},
    };
    for (const auto& c : cases) {
        StreamSource source;
        source.bytes = "RIFF" + le(0xffffffff, 4) + "WAVE" + chunk("fmt ", stereo16) + "data" + le(c.dataSize, 4) +
                       samples(400) + c.after;
        fxrack::Reader reader;
        std::string why;
        ASSERT_TRUE(reader.open(source, &why)) << c.label << ": " << why;
        // GoogleTest builds the message after a failure, so notices()[0] is reached just when
        // there is a notice.
        EXPECT_TRUE(reader.notices().empty()) << c.label << ": " << reader.notices()[0];
        EXPECT_EQ(reader.frames(), c.frames) << c.label;
        std::string raw(64 * 4, '\0');
        uint64_t frames = 0;
        for (size_t n; (n = reader.read(raw.data(), 64, &why)) > 0;)
            frames += n;
        EXPECT_EQ(frames, 100u) << c.label;
        // A count of 0 ends the loop on failure as well as at the end; an empty why tells the two
        // apart.
        EXPECT_TRUE(why.empty()) << c.label << ": " << why;
        // Asked after the audio has been read to its end, which is when what follows it comes into
        // view.
        EXPECT_EQ(reader.streamGoesOn(), c.goesOn) << c.label;
    }
}

// Counts what is written, keeping only the start.
struct HeaderSink : fxrack::ByteSink {
    std::string start;
    uint64_t total = 0;
    bool write(const void* data, size_t count) override
    {
        // The first 256 bytes hold the header and the start of the audio. That audio is zero, so
        // SilenceAfter can play them back unchanged.
        if (start.size() < 256)
            start.append(static_cast<const char*>(data), std::min<size_t>(count, 256 - start.size()));
        total += count;
        return true;
    }
};

// The header, then silence.
struct SilenceAfter : fxrack::ByteSource {
    std::string header;
    uint64_t length;
    uint64_t size() override { return length; }
    bool readAt(uint64_t offset, void* data, size_t count, size_t* got) override
    {
        *got = size_t(std::min<uint64_t>(count, length - std::min(offset, length)));
        // Zeros first and then the header over them, so a read that straddles the header's end
        // gets both parts.
        std::memset(data, 0, *got);
        if (offset < header.size())
            std::memcpy(data, header.data() + offset, std::min<size_t>(*got, header.size() - offset));
        return true;
    }
};

TEST(WavWriter, PastFourGibibytesWritesRf64ThatReadsBack)
{
    const fxrack::Format format{2, 48000, 24, false};
    // Comes to 715828882 frames of 6 bytes, or 4294973292 bytes: 5996 more than 32 bits can count.
    const uint64_t frames = (uint64_t(1) << 32) / 6 + 1000;  // just past 4 GiB of audio
    HeaderSink sink;
    fxrack::Writer writer;
    std::string why;
    ASSERT_TRUE(writer.begin(sink, format, fxrack::canonicalFmtChunk(format), frames, nullptr, &why)) << why;
    EXPECT_TRUE(writer.isRf64());
    // One block of zeros is written again and again, so gigabytes pass through without being held
    // in memory.
    const std::vector<uint8_t> block(6 * 65536);
    for (uint64_t done = 0; done < frames; done += 65536)
        ASSERT_TRUE(writer.write(block.data(), size_t(std::min<uint64_t>(65536, frames - done)), &why));
    ASSERT_TRUE(writer.finish(&why)) << why;
    EXPECT_EQ(sink.total, writer.fileSize());

    SilenceAfter file;
    file.header = sink.start;
    // The true length is carried over, so the reader sees a file of full size although 256 bytes
    // of it were kept.
    file.length = sink.total;
    fxrack::Reader reader;
    ASSERT_TRUE(reader.open(file, &why)) << why;
    EXPECT_EQ(reader.frames(), frames);
    EXPECT_TRUE(reader.notices().empty()) << reader.notices()[0];
    EXPECT_EQ(reader.format().bitsPerSample, 24);

    // Only as much as was announced.
    fxrack::Writer small;
    ASSERT_TRUE(small.begin(sink, format, fxrack::canonicalFmtChunk(format), 2, nullptr, &why));
    EXPECT_FALSE(small.isRf64());
    // Three frames where two were announced are refused as a whole: the single frame written next
    // is still accepted, and finish then counts 1 of 2.
    EXPECT_FALSE(small.write(block.data(), 3, &why));
    EXPECT_TRUE(small.write(block.data(), 1, &why));
    EXPECT_FALSE(small.finish(&why));
    EXPECT_NE(why.find("1 of 2 frames"), std::string::npos) << why;
}

TEST(WavSamples, FloatAboveFullScaleIsCountedAndItsPeakMeasuredBeforeTheClip)
{
    const float in[] = {0.5f, -2.0f, 1.0f, -1.0f, 1.5f, std::nanf("")};
    int32_t out[6];
    fxrack::ReadLevels levels;
    // The 6 counts samples, not frames. Floats are scaled by 2^23, so 0.5 becomes 4194304.
    fxrack::decode24({2, 48000, 32, true}, reinterpret_cast<const uint8_t*>(in), 6, out, &levels);
    EXPECT_EQ(levels.clipped, 3u);  // -2, 1.5 and the NaN
    EXPECT_DOUBLE_EQ(levels.peak, 2.0);
    // 1.0 would be 8388608, one more than 24 bits hold, so it comes out as 8388607 but is not
    // counted as clipped. The NaN is counted and becomes 0.
    const int32_t expected[] = {4194304, -8388608, 8388607, -8388608, 8388607, 0};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

TEST(WavSamples, OutputAtOrBeyondFullScaleIsHeldAndCounted)
{
    const int32_t in[] = {8388607, 9000000, -8388608, -9000000, 100, -100};
    uint8_t raw[18];
    fxrack::WriteLevels levels;
    fxrack::encode24({2, 48000, 24, false}, in, 6, raw, &levels);
    // The two samples exactly at the limits count along with the two beyond them.
    EXPECT_EQ(levels.atFullScale, 4u);
    // Measured after the hold, unlike the reader's peak: 9000000 would otherwise give about 1.07.
    EXPECT_DOUBLE_EQ(levels.peak, 1.0);
    int32_t back[6];
    fxrack::ReadLevels read;
    // Decoding the bytes again shows that the values were held and did not wrap to the other sign.
    fxrack::decode24({2, 48000, 24, false}, raw, 6, back, &read);
    const int32_t expected[] = {8388607, 8388607, -8388608, -8388608, 100, -100};
    EXPECT_EQ(std::memcmp(back, expected, sizeof back), 0);

    const int16_t narrow[] = {32767, -32768, 5, -5};
    uint8_t raw16[8];
    fxrack::WriteLevels levels16;
    // The 16-bit writer has its own limits, 32767 and -32768, and counts the samples that sit on
    // them.
    fxrack::encode16(narrow, 4, raw16, &levels16);
    EXPECT_EQ(levels16.atFullScale, 2u);
}

}  // namespace
