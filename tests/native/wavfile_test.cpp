// fxrack's WAV unit: what it reads from well-formed, lenient and malformed
// headers, that what it writes is what it read, RF64 past 4 GiB, and the
// levels it counts on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "wavfile.h"

namespace {

struct MemorySource : wav::ByteSource {
    std::string bytes;
    uint64_t size() override { return bytes.size(); }
    bool readAt(uint64_t offset, void* data, size_t count, size_t* got) override
    {
        *got = offset >= bytes.size() ? 0 : std::min<size_t>(count, bytes.size() - offset);
        std::memcpy(data, bytes.data() + offset, *got);
        return true;
    }
};

struct MemorySink : wav::ByteSink {
    std::string bytes;
    bool write(const void* data, size_t count) override
    {
        bytes.append(static_cast<const char*>(data), count);
        return true;
    }
};

std::string le(uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(v >> (8 * i));
    return s;
}

std::string chunk(const std::string& id, const std::string& body, uint32_t declared = 0xdeadbeef)
{
    const uint32_t size = declared == 0xdeadbeef ? uint32_t(body.size()) : declared;
    return id + le(size, 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string fmtBody(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t rate = 48000, int alignDelta = 0)
{
    const uint16_t align = uint16_t(channels * bits / 8 + alignDelta);
    return le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
}

std::string riff(const std::string& chunks) { return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks; }

std::string samples(size_t bytes)
{
    std::string s;
    for (size_t i = 0; i < bytes; ++i)
        s += char(i * 37 + 11);
    return s;
}

struct HeaderCase {
    const char* label;
    std::string file;
    wav::Refusal refusal;
    const char* text;      // part of the reason or of a notice
    uint64_t frames;       // when read
};

class WavHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeaders, AreReadOrRefusedWithAReason)
{
    const HeaderCase& c = GetParam();
    MemorySource source;
    source.bytes = c.file;
    wav::Reader reader;
    std::string why;
    const bool read = reader.open(source, &why);
    EXPECT_EQ(reader.refusal(), c.refusal) << why;
    std::string said = why;
    for (const std::string& n : reader.notices())
        said += "|" + n;
    EXPECT_NE(said.find(c.text), std::string::npos) << said;
    if (read) {
        EXPECT_EQ(reader.frames(), c.frames);
    }
}

const std::string stereo16 = fmtBody(1, 2, 16);
const std::string extensible24 = le(0xfffe, 2) + fmtBody(1, 2, 24).substr(2) + le(22, 2) + le(24, 2) + le(3, 4) +
                                 le(1, 2) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);

INSTANTIATE_TEST_SUITE_P(
    Cases, WavHeaders,
    ::testing::Values(
        HeaderCase{"canonical", riff(chunk("fmt ", stereo16) + chunk("data", samples(400))), wav::Refusal::none, "", 100},
        HeaderCase{"extensible", riff(chunk("fmt ", extensible24) + chunk("data", samples(60))), wav::Refusal::none, "",
                   10},
        HeaderCase{"streamed_size_unset", riff(chunk("fmt ", stereo16) + chunk("data", samples(40), 0xffffffff)),
                   wav::Refusal::none, "data size is unset", 10},
        HeaderCase{"size_past_the_end", riff(chunk("fmt ", stereo16) + chunk("data", samples(40), 4000)),
                   wav::Refusal::none, "claims 4000 bytes but the file holds 40", 10},
        HeaderCase{"partial_frame", riff(chunk("fmt ", stereo16) + chunk("data", samples(42))), wav::Refusal::none,
                   "partial frame of 2 bytes", 10},
        HeaderCase{"chunks_before_and_after",
                   riff(chunk("LIST", "INFOIART\x05\0\0\0name\0") + chunk("fmt ", stereo16) +
                        chunk("data", samples(8)) + chunk("cue ", samples(4))),
                   wav::Refusal::none, "", 2},
        HeaderCase{"rf64", "RF64" + le(0xffffffff, 4) + "WAVE" +
                               chunk("ds64", le(0, 8) + le(80, 8) + le(20, 8) + le(0, 4)) + chunk("fmt ", stereo16) +
                               chunk("data", samples(80), 0xffffffff),
                   wav::Refusal::none, "", 20},
        HeaderCase{"text", "this is not audio at all", wav::Refusal::notWav, "not a WAV file", 0},
        HeaderCase{"big_endian", "RIFX" + le(4, 4) + "WAVE", wav::Refusal::unsupported, "big-endian", 0},
        HeaderCase{"rf64_without_ds64", "RF64" + le(0xffffffff, 4) + "WAVE" + chunk("fmt ", stereo16),
                   wav::Refusal::malformed, "without its ds64", 0},
        HeaderCase{"data_first", riff(chunk("data", samples(8)) + chunk("fmt ", stereo16)), wav::Refusal::malformed,
                   "before the format chunk", 0},
        HeaderCase{"no_data", riff(chunk("fmt ", stereo16)), wav::Refusal::malformed, "without a data chunk", 0},
        HeaderCase{"no_format", riff(chunk("LIST", "INFO")), wav::Refusal::malformed, "without a format chunk", 0},
        HeaderCase{"format_cut_short", riff(chunk("fmt ", stereo16).substr(0, 14)), wav::Refusal::malformed,
                   "'fmt ' chunk runs past the end", 0},
        HeaderCase{"format_too_small", riff(chunk("fmt ", stereo16.substr(0, 14)) + chunk("data", samples(4))),
                   wav::Refusal::malformed, "format chunk of 14 bytes", 0},
        HeaderCase{"wrong_block_align", riff(chunk("fmt ", fmtBody(1, 2, 16, 48000, 2)) + chunk("data", samples(8))),
                   wav::Refusal::malformed, "inconsistent", 0},
        HeaderCase{"no_channels", riff(chunk("fmt ", fmtBody(1, 0, 16)) + chunk("data", samples(8))),
                   wav::Refusal::malformed, "inconsistent", 0},
        HeaderCase{"eight_bit", riff(chunk("fmt ", fmtBody(1, 2, 8)) + chunk("data", samples(8))),
                   wav::Refusal::unsupported, "unsupported WAV encoding (format 1, 8 bits)", 0},
        HeaderCase{"adpcm", riff(chunk("fmt ", fmtBody(2, 2, 4)) + chunk("data", samples(8))),
                   wav::Refusal::unsupported, "unsupported WAV encoding (format 2", 0},
        HeaderCase{"six_channels", riff(chunk("fmt ", fmtBody(1, 6, 16)) + chunk("data", samples(24))),
                   wav::Refusal::unsupported, "6 channels", 0},
        HeaderCase{"empty", riff(chunk("fmt ", stereo16) + chunk("data", "")), wav::Refusal::unsupported,
                   "holds no audio", 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Reads `file` and writes it again with its own chunks.
std::string rewrite(const std::string& file)
{
    MemorySource source;
    source.bytes = file;
    wav::Reader reader;
    std::string why;
    EXPECT_TRUE(reader.open(source, &why)) << why;
    MemorySink sink;
    wav::Writer writer;
    EXPECT_TRUE(writer.begin(sink, reader.format(), reader.fmtChunk(), reader.frames(), &reader, &why)) << why;
    std::string raw(4 * reader.format().bytesPerFrame(), '\0');
    for (size_t n; (n = reader.read(raw.data(), 4, &why)) > 0;)
        EXPECT_TRUE(writer.write(raw.data(), n, &why)) << why;
    EXPECT_TRUE(writer.finish(&why)) << why;
    EXPECT_EQ(sink.bytes.size(), writer.fileSize());
    return sink.bytes;
}

TEST(WavWriter, WritesBackWhatItReadChunksInTheirPlaces)
{
    const std::string layouts[] = {
        riff(chunk("fmt ", stereo16) + chunk("data", samples(400))),
        riff(chunk("LIST", "INFOINAM\x03\0\0\0ab\0") + chunk("fmt ", fmtBody(1, 1, 24)) + chunk("data", samples(27)) +
             chunk("cue ", samples(5))),
        riff(chunk("fmt ", extensible24) + chunk("fact", le(10, 4)) + chunk("data", samples(60))),
    };
    for (const std::string& file : layouts)
        EXPECT_EQ(rewrite(file), file);
}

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

// Counts what is written, keeping only the start.
struct HeaderSink : wav::ByteSink {
    std::string start;
    uint64_t total = 0;
    bool write(const void* data, size_t count) override
    {
        if (start.size() < 256)
            start.append(static_cast<const char*>(data), std::min<size_t>(count, 256 - start.size()));
        total += count;
        return true;
    }
};

// The header, then silence.
struct SilenceAfter : wav::ByteSource {
    std::string header;
    uint64_t length;
    uint64_t size() override { return length; }
    bool readAt(uint64_t offset, void* data, size_t count, size_t* got) override
    {
        *got = size_t(std::min<uint64_t>(count, length - std::min(offset, length)));
        std::memset(data, 0, *got);
        if (offset < header.size())
            std::memcpy(data, header.data() + offset, std::min<size_t>(*got, header.size() - offset));
        return true;
    }
};

TEST(WavWriter, PastFourGibibytesWritesRf64ThatReadsBack)
{
    const wav::Format format{2, 48000, 24, false};
    const uint64_t frames = (uint64_t(1) << 32) / 6 + 1000;  // just past 4 GiB of audio
    HeaderSink sink;
    wav::Writer writer;
    std::string why;
    ASSERT_TRUE(writer.begin(sink, format, wav::canonicalFmtChunk(format), frames, nullptr, &why)) << why;
    EXPECT_TRUE(writer.isRf64());
    const std::vector<uint8_t> block(6 * 65536);
    for (uint64_t done = 0; done < frames; done += 65536)
        ASSERT_TRUE(writer.write(block.data(), size_t(std::min<uint64_t>(65536, frames - done)), &why));
    ASSERT_TRUE(writer.finish(&why)) << why;
    EXPECT_EQ(sink.total, writer.fileSize());

    SilenceAfter file;
    file.header = sink.start;
    file.length = sink.total;
    wav::Reader reader;
    ASSERT_TRUE(reader.open(file, &why)) << why;
    EXPECT_EQ(reader.frames(), frames);
    EXPECT_TRUE(reader.notices().empty()) << reader.notices()[0];
    EXPECT_EQ(reader.format().bitsPerSample, 24);

    // Only as much as was announced.
    wav::Writer small;
    ASSERT_TRUE(small.begin(sink, format, wav::canonicalFmtChunk(format), 2, nullptr, &why));
    EXPECT_FALSE(small.isRf64());
    EXPECT_FALSE(small.write(block.data(), 3, &why));
    EXPECT_TRUE(small.write(block.data(), 1, &why));
    EXPECT_FALSE(small.finish(&why));
    EXPECT_NE(why.find("1 of 2 frames"), std::string::npos) << why;
}

TEST(WavSamples, FloatAboveFullScaleIsCountedAndItsPeakMeasuredBeforeTheClip)
{
    const float in[] = {0.5f, -2.0f, 1.0f, -1.0f, 1.5f, std::nanf("")};
    int32_t out[6];
    wav::ReadLevels levels;
    wav::decode24({2, 48000, 32, true}, reinterpret_cast<const uint8_t*>(in), 6, out, &levels);
    EXPECT_EQ(levels.clipped, 3u);  // -2, 1.5 and the NaN
    EXPECT_DOUBLE_EQ(levels.peak, 2.0);
    const int32_t expected[] = {4194304, -8388608, 8388607, -8388608, 8388607, 0};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
}

TEST(WavSamples, OutputAtOrBeyondFullScaleIsHeldAndCounted)
{
    const int32_t in[] = {8388607, 9000000, -8388608, -9000000, 100, -100};
    uint8_t raw[18];
    wav::WriteLevels levels;
    wav::encode24({2, 48000, 24, false}, in, 6, raw, &levels);
    EXPECT_EQ(levels.atFullScale, 4u);
    EXPECT_DOUBLE_EQ(levels.peak, 1.0);
    int32_t back[6];
    wav::ReadLevels read;
    wav::decode24({2, 48000, 24, false}, raw, 6, back, &read);
    const int32_t expected[] = {8388607, 8388607, -8388608, -8388608, 100, -100};
    EXPECT_EQ(std::memcmp(back, expected, sizeof back), 0);

    const int16_t narrow[] = {32767, -32768, 5, -5};
    uint8_t raw16[8];
    wav::WriteLevels levels16;
    wav::encode16(narrow, 4, raw16, &levels16);
    EXPECT_EQ(levels16.atFullScale, 2u);
}

}  // namespace
