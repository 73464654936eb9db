// WAV files read and written in blocks over a byte stream, so that memory
// stays the same whatever the length: RIFF and RF64, 16-, 24- and 32-bit PCM
// and 32-bit float, mono and stereo. Chunks that fxrack does not use travel
// from the input to the output. Portable: no Windows API, so it also builds
// natively for its tests and its fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fxrack {

// The size of a stream, known only at its end.
constexpr uint64_t unknownSize = ~uint64_t(0);

// Where a reader gets its bytes: a file, a stream, or memory in tests.
struct ByteSource {
    virtual ~ByteSource() = default;
    // unknownSize for a stream, which is read forward only.
    virtual uint64_t size() = 0;
    // Reads up to `count` bytes from `offset`; false only on a read error
    // (`*got` below `count` at the end of the stream is no error).
    virtual bool readAt(uint64_t offset, void* data, size_t count, size_t* got) = 0;
    // Bytes before `offset` are not asked for again: a stream lets them go.
    virtual void release(uint64_t offset) { (void)offset; }
    // Whether the bytes came through a pipe, also when kept in a file since:
    // a length left open in the header is then what a stream has, no fault.
    virtual bool fromStream() const { return false; }
};

// The data size a writer of a stream of unknown length gives, and its readers
// take for "to the end of the stream" without a warning (sox's value): the
// frames that fit below 2^31 - 4096 bytes.
uint32_t streamDataSize(uint32_t bytesPerFrame);

// Where a writer puts its bytes, in order.
struct ByteSink {
    virtual ~ByteSink() = default;
    // False unless every byte was written.
    virtual bool write(const void* data, size_t count) = 0;
};

struct Format {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;  // 16, 24 or 32
    bool isFloat = false;        // 32-bit IEEE float
    uint32_t bytesPerFrame() const { return channels * (bitsPerSample / 8u); }
};

// The fmt chunk of a canonical file of this format.
std::vector<uint8_t> canonicalFmtChunk(const Format& format);

// A chunk of the input that is passed on: as it stands, but for the format
// chunk (the writer's own) and the frame count of a fact chunk.
struct Chunk {
    char id[4];
    uint64_t offset;   // of its contents in the source
    uint32_t size;
    bool afterData;    // it followed the audio
};

// Why a reader refused a file. `unsupported` files are well-formed WAV that
// fxrack does not take (an encoding or channel count it has no use for).
enum class Refusal { none, readError, notWav, malformed, unsupported };

class Reader {
public:
    // Reads the header and finds the audio. False with a one-line reason
    // (without the file's name) when the file is refused.
    bool open(ByteSource& source, std::string* why);
    Refusal refusal() const { return refusal_; }

    const Format& format() const { return format_; }
    const std::vector<uint8_t>& fmtChunk() const { return fmt_; }
    // unknownSize for a stream whose header does not give its length.
    uint64_t frames() const { return frames_; }
    bool lengthKnown() const { return frames_ != unknownSize; }
    // What was taken leniently ("the data size ... reading to the end of the file").
    const std::vector<std::string>& notices() const { return notices_; }
    // Every chunk but the audio and RF64's sizes, in file order, the format
    // chunk among them.
    const std::vector<Chunk>& chunks() const { return chunks_; }
    ByteSource& source() const { return *source_; }

    // The raw bytes of the next `count` frames at most; returns the frames
    // read. Fewer than asked before the end means a read error: `why` says so;
    // in a stream of unknown length it is the end.
    size_t read(void* raw, size_t count, std::string* why);
    uint64_t framesRead() const { return next_; }
    // Whether bytes follow the audio of a stream, which are not read: a
    // stream cannot go back to copy them before the audio.
    bool streamGoesOn();

private:
    bool refuse(Refusal kind, const std::string& reason, std::string* why);
    ByteSource* source_ = nullptr;
    Refusal refusal_ = Refusal::none;
    Format format_;
    std::vector<uint8_t> fmt_;
    std::vector<Chunk> chunks_;
    std::vector<std::string> notices_;
    uint64_t dataOffset_ = 0;
    uint64_t frames_ = 0;
    uint64_t next_ = 0;
};

// How a writer states the sizes: exactly, or for a stream of unknown length
// as streamDataSize() says, with the chunks that would follow the audio
// written before it.
enum class Sizes { exact, toTheEnd };

// Writes a file of a known number of frames: RIFF, or RF64 when it would
// pass 4 GiB. The header is complete before the first frame, so nothing is
// patched afterwards and the sink can be written strictly in order.
class Writer {
public:
    // `fmtChunk` is written as it stands; `keep`, when given, supplies the
    // chunks to pass on (read from its source before and after the audio).
    // With Sizes::toTheEnd, `frames` is not checked (unknownSize).
    bool begin(ByteSink& sink, const Format& format, const std::vector<uint8_t>& fmtChunk, uint64_t frames,
               const Reader* keep, std::string* why, Sizes sizes = Sizes::exact);
    bool write(const void* raw, size_t frames, std::string* why);
    // The chunks that followed the audio; false unless every frame promised
    // was written.
    bool finish(std::string* why);
    // The length of the whole file, known at begin; of a stream of unknown
    // length, what was written.
    uint64_t fileSize() const { return toTheEnd_ ? bytes_ : fileSize_; }
    bool isRf64() const { return rf64_; }

private:
    bool put(const void* data, size_t count, std::string* why);
    bool copyChunk(const Chunk& chunk, std::string* why);
    ByteSink* sink_ = nullptr;
    const Reader* keep_ = nullptr;
    Format format_;
    uint64_t frames_ = 0;
    uint64_t written_ = 0;
    uint64_t fileSize_ = 0;
    uint64_t bytes_ = 0;
    bool rf64_ = false;
    bool toTheEnd_ = false;
};

// ---- samples as fxrack hands them to a plug-in: 16-bit files as 16-bit
// samples, every wider or float format as 32-bit samples carrying 24-bit
// audio.

struct ReadLevels {
    double peak = 0;         // of the file's own values, before any clipping, 1.0 = full scale
    uint64_t clipped = 0;    // float samples above full scale, held at it
};

void decode16(const uint8_t* raw, size_t samples, int16_t* out, ReadLevels* levels);
void decode24(const Format& format, const uint8_t* raw, size_t samples, int32_t* out, ReadLevels* levels);

struct WriteLevels {
    double peak = 0;         // after processing, 1.0 = full scale
    uint64_t atFullScale = 0;  // samples at or beyond full scale, held at it
};

// Mono frames made stereo ones of two equal channels, in place; `samples`
// has room for 2 × `frames`.
template <class Sample>
void widenToStereo(Sample* samples, size_t frames)
{
    for (size_t i = frames; i-- > 0;)
        samples[2 * i] = samples[2 * i + 1] = samples[i];
}
// The format and format chunk of what a mono file made stereo is written as.
Format stereoFormat(const Format& mono);

void encode16(const int16_t* in, size_t samples, uint8_t* raw, WriteLevels* levels);
void encode24(const Format& format, const int32_t* in, size_t samples, uint8_t* raw, WriteLevels* levels);

}  // namespace fxrack
