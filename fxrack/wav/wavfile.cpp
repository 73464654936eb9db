/*
 * Walks a WAV file chunk by chunk to find its format and audio, then hands out raw frames, and
 * writes such a file strictly in order with its sizes worked out beforehand. A Reader must be
 * opened first; its chunk list and its source then serve Writer::begin, which copies the chunks
 * that go before the audio, and Writer::finish, which copies those that go after it. Between the
 * two calls, raw blocks pass from Reader::read through decode16 or decode24 to the caller, and
 * back through encode16 or encode24 to Writer::write. The Writer keeps pointers to the sink and
 * the Reader, so both must outlive finish. The level structures gather their peaks and counts over
 * successive blocks.
 */
#include "wav/wavfile.h"

#include "samples24.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fxrack {

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is made unsigned before the shift, because a byte of 0x80 or more shifted by 24 as
// an int would reach the sign bit. The unsigned result also lets get64 join two halves without
// sign extension.
uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint64_t get64(const uint8_t* p) { return get32(p) | (uint64_t(get32(p + 4)) << 32); }

void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}
void put64(uint8_t* p, uint64_t v)
{
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}

bool isId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Bytes outside printable ASCII become '?', so a damaged chunk name cannot put control characters
// or line breaks into a one-line message.
std::string idText(const uint8_t* p)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += p[i] >= 0x20 && p[i] < 0x7f ? char(p[i]) : '?';
    return text;
}

constexpr uint16_t formatPcm = 1;
constexpr uint16_t formatFloat = 3;
constexpr uint16_t formatExtensible = 0xfffe;
// WAVE_FORMAT_EXTENSIBLE sub-formats of the plain formats share these last
// 14 bytes; the first two carry the plain format tag.
constexpr uint8_t subFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
constexpr uint32_t largestFmtChunk = 64 * 1024;
constexpr uint32_t unsetSize = 0xffffffffu;
// Three 64-bit sizes and a 32-bit table count: 3 * 8 + 4 bytes, the ds64 contents without any
// table entries.
constexpr uint32_t ds64Size = 28;

}  // namespace

// The byte rate and frame size are derived, not stored in Format: 44100 Hz stereo at 16 bits gives
// 4 bytes per frame and 176400 bytes per second.
std::vector<uint8_t> canonicalFmtChunk(const Format& format)
{
    std::vector<uint8_t> fmt(16);
    put16(&fmt[0], format.isFloat ? formatFloat : formatPcm);
    put16(&fmt[2], format.channels);
    put32(&fmt[4], format.sampleRate);
    put32(&fmt[8], format.sampleRate * format.bytesPerFrame());
    put16(&fmt[12], format.bytesPerFrame());
    put16(&fmt[14], format.bitsPerSample);
    return fmt;
}

uint32_t streamDataSize(uint32_t bytesPerFrame)
{
    const uint32_t most = 0x7ffff000u;
    // Rounded down to whole frames, so the value never announces a partial one: at 6 bytes per
    // frame 2147479552 leaves a remainder of 4 and becomes 2147479548. The zero case avoids a
    // division by zero.
    return bytesPerFrame == 0 ? most : most - most % bytesPerFrame;
}

Format stereoFormat(const Format& mono)
{
    Format stereo = mono;
    stereo.channels = 2;
    return stereo;
}

// Sets the kind and the text together and returns false, so that open can leave with a single
// return statement.
bool Reader::refuse(Refusal kind, const std::string& reason, std::string* why)
{
    refusal_ = kind;
    *why = reason;
    return false;
}

// Starts from a fresh state, so one Reader can be opened again. The source is kept by pointer and
// must live as long as the Reader is used. The format, frame count and chunks are fit for use only
// after a true result.
bool Reader::open(ByteSource& source, std::string* why)
{
    *this = Reader();
    source_ = &source;
    const uint64_t fileSize = source.size();
    const bool stream = fileSize == unknownSize;
    bool streamUntold = false;  // a stream whose header does not give its length
    // Room for the 12-byte file header, one chunk header and the smallest ds64 contents, 48 bytes
    // in all. A plain RIFF file needs just the first 12 of them here, so a short read is not yet
    // an error.
    uint8_t header[12 + 8 + ds64Size];
    size_t got = 0;
    if (!source.readAt(0, header, sizeof header, &got))
        return refuse(Refusal::readError, "cannot read", why);
    if (got < 12 || !isId(header + 8, "WAVE") || !(isId(header, "RIFF") || isId(header, "RF64"))) {
        if (got >= 12 && isId(header, "RIFX") && isId(header + 8, "WAVE"))
            return refuse(Refusal::unsupported, "a big-endian (RIFX) WAV file; fxrack reads little-endian WAV", why);
        return refuse(Refusal::notWav, "not a WAV file", why);
    }
    const bool rf64 = isId(header, "RF64");
    uint64_t rf64DataSize = 0;
    uint64_t position = 12;
    if (rf64) {
        // The ds64 chunk has to come first, since the size of the audio is taken from it when the
        // data chunk is met.
        if (got < sizeof header || !isId(header + 12, "ds64") || get32(header + 16) < ds64Size)
            return refuse(Refusal::malformed, "an RF64 file without its ds64 chunk", why);
        rf64DataSize = get64(header + 28);
        // Each table entry takes 12 bytes, so one entry means a chunk of 40 bytes. The sum is made
        // in 64 bits because a large count would wrap in 32.
        if (ds64Size + 12 * uint64_t(get32(header + 44)) != get32(header + 16))
            return refuse(Refusal::malformed, "an RF64 ds64 chunk whose size disagrees with its table", why);
        position = 20 + get32(header + 16) + (get32(header + 16) & 1);
    }

    bool haveFormat = false, haveData = false;
    uint64_t dataBytes = 0;
    // For a stream fileSize is the largest 64-bit value, so this test does not end the walk there;
    // a short read or the data chunk does.
    while (position + 8 <= fileSize) {
        uint8_t chunk[8];
        if (!source.readAt(position, chunk, 8, &got))
            return refuse(Refusal::readError, "cannot read", why);
        // A stream that ends between chunks is no read error; the checks after the loop decide
        // whether enough was found.
        if (got != 8 && stream)
            break;
        if (got != 8)
            return refuse(Refusal::readError, "cannot read", why);
        const uint32_t size = get32(chunk + 4);
        const uint64_t body = position + 8;
        // The loop condition guarantees body <= fileSize, so this cannot wrap below zero.
        const uint64_t available = fileSize - body;
        if (isId(chunk, "data") && haveData)  // which of them is the audio?
            return refuse(Refusal::malformed, "two data chunks", why);
        if (isId(chunk, "data")) {
            // The frame size is needed from here on. A format that got this far has 1 or 2
            // channels and at least 16 bits, so the divisions by bytesPerFrame() below cannot be
            // by zero.
            if (!haveFormat)
                return refuse(Refusal::malformed, "the data chunk comes before the format chunk", why);
            haveData = true;
            dataOffset_ = body;
            // In RF64 the ds64 chunk holds the size, whatever the 32-bit field says.
            const uint64_t declared = rf64 ? rf64DataSize : size;
            // RF64 marks an open size with all 64 bits set, RIFF with all 32 set. The conventional
            // streamDataSize() value counts as open in RIFF alone.
            const bool unset = declared == (rf64 ? ~uint64_t(0) : unsetSize);
            const bool untold = unset || (!rf64 && declared == streamDataSize(format_.bytesPerFrame()));
            // A stream is read as it comes: what follows the audio cannot be
            // copied before it, and a length left open needs no notice.
            if (stream) {
                // In a stream a size of zero is also taken as an open length, so the audio is
                // tried instead of being refused as empty.
                streamUntold = untold || declared == 0;
                dataBytes = declared;
                if (!streamUntold && dataBytes % format_.bytesPerFrame() != 0)
                    notices_.push_back("the audio ends in a partial frame of " +
                                       std::to_string(dataBytes % format_.bytesPerFrame()) + " bytes, left out");
                break;
            }
            // Here the size of the source is known although the bytes came through a pipe, so the
            // rest of it is the audio and no notice is due. A file that did not come through a
            // pipe and declares the streamDataSize() value is held to it like any other size.
            if (untold && source.fromStream()) {
                dataBytes = available;
            } else if (unset || declared > available) {
                notices_.push_back(unset ? std::string(rf64 ? "the ds64 data size" : "the data size") +
                                               " is unset; reading the audio to the end of the file"
                                         : "the data chunk claims " + std::to_string(declared) +
                                               " bytes but the file holds " + std::to_string(available) +
                                               "; reading the audio to the end of the file");
                dataBytes = available;
            } else {
                dataBytes = declared;
            }
            // The frame count is rounded down later: 1002 bytes at 4 per frame give 250 frames and
            // a notice about 2 bytes.
            if (dataBytes % format_.bytesPerFrame() != 0)
                notices_.push_back("the audio ends in a partial frame of " +
                                   std::to_string(dataBytes % format_.bytesPerFrame()) + " bytes, left out");
            // The audio was stretched or cut to the end of the source, so there is no trustworthy
            // position for a further chunk.
            if (dataBytes != declared)
                break;
            // Chunks start on even offsets, and the pad byte is not part of the declared size:
            // 1001 bytes of audio are followed by a chunk 1002 bytes on.
            position = body + declared + (declared & 1);
            continue;
        }
        // Before the audio this is fatal, as the audio cannot be found past it. After the audio
        // only an extra is lost, so a notice is enough.
        if (uint64_t(size) > available) {
            if (!haveData || !haveFormat)
                return refuse(Refusal::malformed,
                              "the '" + idText(chunk) + "' chunk runs past the end of the file", why);
            notices_.push_back("the '" + idText(chunk) + "' chunk after the audio runs past the end of the file; left out");
            break;
        }
        if (isId(chunk, "fmt ")) {
            if (haveFormat && haveData) {  // says nothing about the audio
                notices_.push_back("a second format chunk after the audio is left out");
                position = body + size + (size & 1);
                continue;
            }
            if (haveFormat)  // which of them describes the audio?
                return refuse(Refusal::malformed, "two format chunks", why);
            // The lower limit covers the fields read below; the upper one bounds the memory that a
            // header can make the resize take.
            if (size < 16 || size > largestFmtChunk)
                return refuse(Refusal::malformed, "a format chunk of " + std::to_string(size) + " bytes", why);
            fmt_.resize(size);
            if (!source.readAt(body, fmt_.data(), size, &got) || got != size)
                return refuse(Refusal::readError, "cannot read", why);
            haveFormat = true;
            const uint8_t* f = fmt_.data();
            uint16_t tag = get16(f);
            // An extensible chunk carries the plain format tag in the first two bytes of its
            // 16-byte sub-format at offset 24. Those and the 14 bytes after them end at 40, hence
            // the size check. The tag is then replaced, so the checks below treat both kinds
            // alike.
            if (tag == formatExtensible) {
                if (size < 40)
                    return refuse(Refusal::malformed, "an extensible format chunk of " + std::to_string(size) + " bytes",
                                  why);
                if (std::memcmp(f + 26, subFormatTail, 14) != 0)
                    return refuse(Refusal::unsupported, "an extensible WAV sub-format fxrack does not read", why);
                tag = get16(f + 24);
            }
            format_.channels = get16(f + 2);
            format_.sampleRate = get32(f + 4);
            format_.bitsPerSample = get16(f + 14);
            const uint16_t bits = format_.bitsPerSample;
            const bool pcm = tag == formatPcm && (bits == 16 || bits == 24 || bits == 32);
            format_.isFloat = tag == formatFloat && bits == 32;
            if (!pcm && !format_.isFloat)
                return refuse(Refusal::unsupported,
                              "unsupported WAV encoding (format " + std::to_string(tag) + ", " + std::to_string(bits) +
                                  " bits); fxrack reads 16-, 24- and 32-bit PCM and 32-bit float",
                              why);
            if (format_.channels == 0 || format_.sampleRate == 0 || format_.sampleRate > 0x7fffffffu)
                return refuse(Refusal::malformed,
                              "inconsistent WAV format chunk (" + std::to_string(format_.channels) + " channels, " +
                                  std::to_string(format_.sampleRate) + " Hz)",
                              why);
            if (format_.channels > 2)
                return refuse(Refusal::unsupported,
                              std::to_string(format_.channels) + " channels; fxrack reads mono and stereo", why);
            // The frame size follows from channels and width; the output gets
            // a format chunk that agrees.
            if (get16(f + 12) != format_.bytesPerFrame())
                notices_.push_back("the format chunk says " + std::to_string(get16(f + 12)) + " bytes per frame; reading " +
                                   std::to_string(format_.bytesPerFrame()) + " (" + std::to_string(format_.channels) +
                                   " channels of " + std::to_string(bits) + " bits)");
            // fmt_ is what callers can pass to Writer::begin, so its derived fields are brought
            // into line with the frame size used for reading. Any bytes past the first 16, such as
            // the extensible part, stay as they were.
            put16(fmt_.data() + 12, format_.bytesPerFrame());
            put32(fmt_.data() + 8, format_.sampleRate * format_.bytesPerFrame());
        }
        // The format chunk is listed too, so that the writer can put its own at the same place in
        // the order.
        Chunk kept{};
        std::memcpy(kept.id, chunk, 4);
        kept.offset = body;
        kept.size = size;
        kept.afterData = haveData;
        chunks_.push_back(kept);
        position = body + size + (size & 1);
    }
    if (!haveFormat)
        return refuse(Refusal::malformed, "WAV file without a format chunk", why);
    // A data chunk whose size is cut off.
    uint8_t last[4];
    // Between 4 and 7 bytes are left, too few for a chunk header but enough for its name. A file
    // cut off there counts as one without audio, not as malformed.
    if (!stream && position + 8 > fileSize && position + 4 <= fileSize && source.readAt(position, last, 4, &got) && got == 4 &&
        isId(last, "data")) {
        if (haveData)
            return refuse(Refusal::malformed, "two data chunks", why);
        return refuse(Refusal::unsupported, "the WAV file holds no audio", why);
    }
    if (!haveData)
        return refuse(Refusal::malformed, "WAV file without a data chunk", why);
    frames_ = streamUntold ? unknownSize : dataBytes / format_.bytesPerFrame();
    // Also reached when the data holds less than one whole frame.
    if (frames_ == 0)
        return refuse(Refusal::unsupported, "the WAV file holds no audio", why);
    return true;
}

// Needs a successful open and room in `raw` for `count` frames. At the end of audio of known
// length it returns 0 and leaves `why` untouched.
size_t Reader::read(void* raw, size_t count, std::string* why)
{
    const uint32_t frameBytes = format_.bytesPerFrame();
    // With an unknown length frames_ is the largest 64-bit value, so the difference stays huge and
    // `count` decides.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, frames_ - next_));
    size_t got = 0;
    // Everything before the next frame is given up here, including the chunks ahead of the audio.
    // With a stream, Writer::begin must therefore have copied them before the first read.
    source_->release(dataOffset_ + next_ * frameBytes);
    if (!source_->readAt(dataOffset_ + next_ * frameBytes, raw, wanted * frameBytes, &got)) {
        *why = "cannot read the audio";
        return 0;
    }
    // Only whole frames count; next_ does not move past the bytes of an incomplete one.
    const size_t frames = got / frameBytes;
    if (frames < wanted && lengthKnown())
        *why = source_->size() == unknownSize ? "the stream ended before its audio did"
                                              : "the file ended before its audio did (was it cut short while fxrack read it?)";
    next_ += frames;
    return frames;
}

// Needs a known length, as the end of the audio is computed from frames_. It releases the audio,
// so it belongs after the last read. For 5 mono frames of 24 bits, 15 bytes, one more byte is just
// padding and two or more mean that something follows.
bool Reader::streamGoesOn()
{
    const uint64_t end = dataOffset_ + frames_ * format_.bytesPerFrame();
    uint8_t next[8];
    size_t got = 0;
    source_->release(end);
    // Only the pad byte of an odd-sized chunk is no chunk.
    return source_->readAt(end, next, sizeof next, &got) && got > ((frames_ * format_.bytesPerFrame()) & 1);
}

// All output goes through here, which keeps bytes_ equal to what the sink accepted; fileSize()
// relies on that for a stream of unknown length.
bool Writer::put(const void* data, size_t count, std::string* why)
{
    if (sink_->write(data, count)) {
        bytes_ += count;
        return true;
    }
    *why = "cannot write";
    return false;
}

// Works out all sizes first, then writes everything up to and including the data chunk's header.
// `keep` is used again in finish, and its source must still be able to deliver the chunks.
bool Writer::begin(ByteSink& sink, const Format& format, const std::vector<uint8_t>& fmtChunk, uint64_t frames,
                   const Reader* keep, std::string* why, Sizes sizes)
{
    *this = Writer();
    toTheEnd_ = sizes == Sizes::toTheEnd;
    sink_ = &sink;
    format_ = format;
    frames_ = frames;
    keep_ = keep;
    auto padded = [](uint64_t size) { return size + (size & 1); };
    const uint64_t dataBytes = toTheEnd_ ? streamDataSize(format.bytesPerFrame()) : frames * format.bytesPerFrame();
    // Audio read to the end of the file is not padded: nothing follows it.
    uint64_t body = 4 + 8 + padded(fmtChunk.size()) + 8 + (toTheEnd_ ? dataBytes : padded(dataBytes));
    // The input's format chunk is skipped because body already counts `fmtChunk`, which may have
    // another length.
    if (keep)
        for (const Chunk& c : keep->chunks())
            if (!isId(reinterpret_cast<const uint8_t*>(c.id), "fmt "))
                body += 8 + padded(c.size);
    // Decided before the ds64 chunk is added, on the whole body and not just the audio: large kept
    // chunks can also push a file into RF64.
    rf64_ = !toTheEnd_ && (body > 0xffffffffu || dataBytes > 0xffffffffu);
    if (rf64_)
        body += 8 + ds64Size;
    // The size field leaves out the file's first 8 bytes. For 100 stereo frames of 16 bits with a
    // 16-byte format chunk, body is 4 + 8 + 16 + 8 + 400 = 436 and the file 444 bytes.
    fileSize_ = 8 + body;

    uint8_t header[12 + 8 + ds64Size];
    std::memcpy(header, rf64_ ? "RF64" : "RIFF", 4);
    // RF64 sets this field to all ones and gives the true size in ds64. The clamp keeps a stream
    // header with very large kept chunks from wrapping round.
    put32(header + 4, rf64_ ? unsetSize : uint32_t(std::min<uint64_t>(body, unsetSize)));
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "ds64", 4);
    put32(header + 16, ds64Size);
    put64(header + 20, body);
    put64(header + 28, dataBytes);
    put64(header + 36, frames);
    put32(header + 44, 0);  // no table of other large chunks
    // The ds64 part of the buffer is filled in either way but sent for RF64 alone; otherwise the
    // first 12 bytes are the whole header.
    if (!put(header, rf64_ ? sizeof header : 12, why))
        return false;

    auto putFmt = [&] {
        uint8_t head[8];
        std::memcpy(head, "fmt ", 4);
        put32(head + 4, uint32_t(fmtChunk.size()));
        const uint8_t pad = 0;
        return put(head, 8, why) && put(fmtChunk.data(), fmtChunk.size(), why) &&
               (fmtChunk.size() % 2 == 0 || put(&pad, 1, why));
    };
    bool fmtWritten = false;
    if (keep) {
        for (const Chunk& c : keep->chunks()) {
            // The chunks are in file order, so the first one after the audio ends this pass, and
            // finish writes the rest. For a stream of unknown length they all go here, since
            // nothing can follow its audio.
            if (c.afterData && !toTheEnd_)
                break;
            const bool isFmt = isId(reinterpret_cast<const uint8_t*>(c.id), "fmt ");
            if (!(isFmt ? putFmt() : copyChunk(c, why)))
                return false;
            fmtWritten = fmtWritten || isFmt;
        }
    }
    // Without a Reader to copy from, no format chunk has been written yet, and it must come before
    // the data.
    if (!fmtWritten && !putFmt())
        return false;
    uint8_t head[8];
    std::memcpy(head, "data", 4);
    put32(head + 4, rf64_ ? unsetSize : uint32_t(dataBytes));
    return put(head, 8, why);
}

// Copies through a fixed buffer, so memory does not grow with the chunk. The header has already
// announced these bytes, which is why a short read is an error and not an early end.
bool Writer::copyChunk(const Chunk& chunk, std::string* why)
{
    uint8_t head[8];
    std::memcpy(head, chunk.id, 4);
    put32(head + 4, chunk.size);
    if (!put(head, 8, why))
        return false;
    uint8_t buffer[64 * 1024];
    // The first four bytes of a fact chunk are replaced in the first block. For a stream of
    // unknown length at 4 bytes per frame the count becomes 2147479552 / 4 = 536869888, matching
    // the data size in the header.
    const bool isFact = isId(head, "fact");
    for (uint64_t done = 0; done < chunk.size;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, chunk.size - done));
        size_t got = 0;
        if (!keep_->source().readAt(chunk.offset + done, buffer, count, &got) || got != count) {
            *why = "cannot read the input's '" + idText(head) + "' chunk";
            return false;
        }
        // A fact chunk counts the frames: those of this file.
        if (isFact && done == 0 && count >= 4)
            put32(buffer, toTheEnd_ ? streamDataSize(format_.bytesPerFrame()) / format_.bytesPerFrame()
                                    : uint32_t(std::min<uint64_t>(frames_, unsetSize)));
        if (!put(buffer, count, why))
            return false;
        done += count;
    }
    const uint8_t pad = 0;
    return chunk.size % 2 == 0 || put(&pad, 1, why);
}

bool Writer::write(const void* raw, size_t frames, std::string* why)
{
    // Checked before anything is sent, so a refused block leaves the output as it was. A frames_
    // of unknownSize lets blocks of ordinary size through.
    if (written_ + frames > frames_) {
        *why = "more audio than the header announced";
        return false;
    }
    if (!put(raw, frames * format_.bytesPerFrame(), why))
        return false;
    written_ += frames;
    return true;
}

// Call once, after the last write. With exact sizes a shortfall is an error, because the header
// already states the full count and is not rewritten.
bool Writer::finish(std::string* why)
{
    if (written_ != frames_ && !toTheEnd_) {
        *why = "the audio ended after " + std::to_string(written_) + " of " + std::to_string(frames_) + " frames";
        return false;
    }
    const uint8_t pad = 0;
    if (!toTheEnd_ && (frames_ * format_.bytesPerFrame()) % 2 != 0 && !put(&pad, 1, why))
        return false;
    // In the other mode begin has already written these chunks, and a second copy would land in
    // the audio.
    if (keep_ && !toTheEnd_)
        for (const Chunk& c : keep_->chunks())
            if (c.afterData && !copyChunk(c, why))
                return false;
    return true;
}

// ---- samples

void decode16(const uint8_t* raw, size_t samples, int16_t* out, ReadLevels* levels)
{
    // The samples are little-endian in the file, so a plain copy gives the right values on a
    // little-endian host. It also makes no demand on the alignment of `raw`.
    std::memcpy(out, raw, samples * 2);
    // Held as an int because the magnitude of -32768 does not fit in 16 bits.
    int peak = 0;
    for (size_t i = 0; i < samples; ++i)
        peak = std::max(peak, std::abs(int(out[i])));
    levels->peak = std::max(levels->peak, peak / fullScale16);
}

// Every branch scales its peak to 1.0 = full scale before it is merged into `levels`, so blocks of
// any width compare alike.
void decode24(const Format& format, const uint8_t* raw, size_t samples, int32_t* out, ReadLevels* levels)
{
    double peak = 0;
    if (format.bitsPerSample == 24) {
        for (size_t i = 0; i < samples; ++i, raw += 3) {
            // Flipping the sign bit and subtracting its weight extends the sign from 24 to 32
            // bits: 0xffffff becomes 0x7fffff, and less 0x800000 that is -1.
            out[i] = int32_t((raw[0] | (raw[1] << 8) | (raw[2] << 16)) ^ 0x800000) - 0x800000;
            peak = std::max(peak, std::fabs(double(out[i])));
        }
        peak /= fullScale24;
    } else if (!format.isFloat) {
        for (size_t i = 0; i < samples; ++i, raw += 4) {
            const int32_t v = int32_t(get32(raw));
            // Drops the low 8 bits, while the peak is taken from the full 32-bit value.
            out[i] = v >> 8;
            peak = std::max(peak, std::fabs(double(v)));
        }
        peak /= 2147483648.0;
    } else {
        uint64_t clipped = 0;
        for (size_t i = 0; i < samples; ++i, raw += 4) {
            float x;
            std::memcpy(&x, raw, 4);
            // Written as a negated range test because comparisons with NaN are false, so NaN is
            // counted too.
            if (!(x >= -1.0f && x <= 1.0f))  // above full scale, or not a number
                ++clipped;
            // Infinities and NaN are counted as clipped but kept out of the peak, which they would
            // make meaningless.
            if (std::isfinite(x))
                peak = std::max(peak, std::fabs(double(x)));
            out[i] = floatTo24(x);
        }
        levels->clipped += clipped;
    }
    levels->peak = std::max(levels->peak, peak);
}

void encode16(const int16_t* in, size_t samples, uint8_t* raw, WriteLevels* levels)
{
    std::memcpy(raw, in, samples * 2);
    int peak = 0;
    uint64_t full = 0;
    for (size_t i = 0; i < samples; ++i) {
        peak = std::max(peak, std::abs(int(in[i])));
        // Adds 1 for a sample at either limit. A 16-bit value cannot show whether it was cut
        // there, so samples that just reach it count as well.
        full += in[i] == 32767 || in[i] == -32768;
    }
    levels->peak = std::max(levels->peak, peak / fullScale16);
    levels->atFullScale += full;
}

void encode24(const Format& format, const int32_t* in, size_t samples, uint8_t* raw, WriteLevels* levels)
{
    int32_t peak = 0;
    uint64_t full = 0;
    for (size_t i = 0; i < samples; ++i) {
        // The 32-bit input can hold values beyond 24 bits; without the clamp their upper bits
        // would be lost and the sample would wrap round.
        const int32_t v = std::clamp(in[i], min24, max24);
        full += v == max24 || v == min24;
        peak = std::max(peak, v == min24 ? -min24 : std::abs(v));
        if (format.bitsPerSample == 24) {
            // Low byte first: -2 is stored as fe ff ff, which decode24 turns back into -2.
            raw[0] = uint8_t(v);
            raw[1] = uint8_t(v >> 8);
            raw[2] = uint8_t(v >> 16);
            raw += 3;
        } else if (format.isFloat) {
            const float x = floatFrom24(v);
            std::memcpy(raw, &x, 4);
            raw += 4;
        } else {
            // Shifted as unsigned, since the value may be negative. -1 becomes 0xffffff00, and the
            // shift by 8 in decode24 restores it.
            put32(raw, static_cast<uint32_t>(v) << 8);
            raw += 4;
        }
    }
    levels->peak = std::max(levels->peak, peak / fullScale24);
    levels->atFullScale += full;
}

}  // namespace fxrack
