/*
 * Feeds playing from the input file and keeps what was heard for the output. Input frames are read
 * in blocks, decoded to 16-bit or 32-bit samples and widened from mono when asked. Heard samples
 * are encoded again and appended to a temporary spool, which is copied behind a header into the
 * output only at the end. That copy is made by commit, or by a hasty finish working from static
 * storage prepared beforehand. Both finishes and append share one spool flag, so they do not use
 * the spool at the same time. An output must be created before it is appended to or prepared for
 * haste.
 */
#include "play/play_files.h"

#include <algorithm>
#include <cstring>

#include "core/pluginguard.h"

namespace fxrack {

namespace {

// The hasty finish's state, copied out of the heap before playing starts:
// a plug-in that crashes may have written over anything allocated.
struct Haste {
    volatile LONG spoolBusy;  // an append or the finish holds the spool
    // Set only after the other fields are filled in; while it is false the finish returns without
    // touching a handle.
    bool armed;
    HANDLE spool, output;
    wchar_t temporary[1024], target[1024];
    char name[1024];
    // RIFF header, fmt chunk header, up to 64 bytes of fmt, data chunk header. A 16-byte fmt chunk
    // uses the first 44 bytes.
    uint8_t header[12 + 8 + 64 + 8];
    uint32_t fmtBytes, bytesPerFrame, sampleRate;
    uint8_t copy[64 * 1024];
} haste;

// The exchange returns the old value, so whoever gets 0 holds the spool and others sleep and
// retry. It does not nest: a holder that takes it again waits forever.
void takeSpool()
{
    while (InterlockedExchange(&haste.spoolBusy, 1) != 0)
        Sleep(1);
}
void giveSpool() { InterlockedExchange(&haste.spoolBusy, 0); }

// Least significant byte first, as RIFF wants: 0x01020304 is stored as 04 03 02 01.
void put32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

// A short write counts as a failure even when WriteFile reports success.
bool writeAll(HANDLE file, const void* data, DWORD bytes)
{
    DWORD written = 0;
    return WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
}

// The spool's whole frames behind a header of the input's fmt chunk; the
// spool is never given back, so no append lands after the count is taken.
void finishHeardInHaste(char* note, size_t room)
{
    if (!haste.armed)
        return;
    takeSpool();
    LARGE_INTEGER size{}, start{};
    GetFileSizeEx(haste.spool, &size);
    const uint32_t headerBytes = 12 + 8 + haste.fmtBytes + 8;
    // RIFF sizes are 32-bit, so the frames are capped to fit. With a 44-byte header and 4 bytes
    // per frame, at most 1073741812 frames are kept.
    const uint64_t most = (0xFFFFFFFFull - headerBytes) / haste.bytesPerFrame;
    // The division also drops a last frame that was only partly written.
    const uint64_t frames = std::min<uint64_t>(uint64_t(size.QuadPart) / haste.bytesPerFrame, most);
    const uint32_t dataBytes = uint32_t(frames * haste.bytesPerFrame);
    if (frames == 0) {
        wsprintfA(note, "nothing was heard, %s is left as it was", haste.name);
        return;
    }
    // Chunks are padded to even length. The pad byte counts in the RIFF size but not in the data
    // size: 9 data bytes behind a 44-byte header give 9 and 36 + 9 + 1 = 46.
    const bool odd = dataBytes % 2 != 0;
    put32(haste.header + 4, headerBytes - 8 + dataBytes + (odd ? 1 : 0));
    put32(haste.header + headerBytes - 4, dataBytes);
    bool ok = SetFilePointerEx(haste.spool, start, nullptr, FILE_BEGIN) &&
              writeAll(haste.output, haste.header, headerBytes);
    for (uint32_t done = 0; ok && done < dataBytes;) {
        const DWORD ask = DWORD(std::min<uint32_t>(sizeof haste.copy, dataBytes - done));
        DWORD got = 0;
        ok = ReadFile(haste.spool, haste.copy, ask, &got, nullptr) && got == ask && writeAll(haste.output, haste.copy, got);
        done += got;
    }
    if (ok && odd)
        ok = writeAll(haste.output, "", 1);
    // The delete mark is cleared before the handle is closed, because the move below goes by name
    // and needs the file to survive the close.
    FILE_DISPOSITION_INFO keep{};
    keep.DeleteFile = FALSE;
    ok = ok && FlushFileBuffers(haste.output) &&
         SetFileInformationByHandle(haste.output, FileDispositionInfo, &keep, sizeof keep);
    CloseHandle(haste.output);
    // The target is replaced only here, after the whole file is flushed; a failure at an earlier
    // step leaves it untouched.
    ok = ok && MoveFileExW(haste.temporary, haste.target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(haste.temporary);
        wsprintfA(note, "%s could not be written and is left as it was", haste.name);
        return;
    }
    // Cut off, not rounded: 66150 frames at 44100 Hz give 150, shown as 1.50.
    const uint32_t hundredths = uint32_t(frames * 100 / haste.sampleRate);
    wsprintfA(note, "%s holds the %u.%02u s heard", haste.name, hundredths / 100, hundredths % 100);
    (void)room;
}

}  // namespace

bool InputWav::open(const std::string& path, std::string* why)
{
    path_ = path;
    if (!file_.open(path, why))
        return false;
    if (!reader_.open(file_, why)) {
        *why = path + ": " + *why;
        return false;
    }
    format_ = reader_.format();
    return true;
}

// Call it after open, which sets format_ from the file. From then on format_ says two channels
// while the reader's format stays mono, so code that handles file bytes must use the reader's.
void InputWav::widenToStereo()
{
    widen_ = reader_.format().channels == 1;
    if (widen_)
        format_ = stereoFormat(reader_.format());
}

std::vector<uint8_t> InputWav::fmtChunk() const
{
    return widen_ ? canonicalFmtChunk(format_) : reader_.fmtChunk();
}

// Fills all the frames asked for or fails. With 100 frames left in the file, a request for 256
// gives those 100 and 156 of silence, and still succeeds. When widening, `samples` needs room for
// two channels, as the mono samples are decoded into it first and spread out in place.
bool InputWav::read(void* samples, uint32_t frames, std::string* why)
{
    const Format& f = reader_.format();
    const size_t bytesPerFrame = f.bytesPerFrame();
    raw_.resize(size_t(frames) * bytesPerFrame);
    // From the file a block at a time: under Wine a read costs far more than
    // a buffer of a few frames takes to process, and such buffers read one by
    // one fall behind real time.
    size_t filled = 0;
    while (filled < raw_.size()) {
        if (aheadUsed_ == ahead_.size()) {
            // The min keeps the unsigned subtraction from wrapping.
            const uint64_t left = reader_.frames() - std::min(reader_.frames(), reader_.framesRead());
            if (left == 0)
                break;  // the tail: silence
            const size_t count = size_t(std::min<uint64_t>(readAheadFrames, left));
            ahead_.resize(count * bytesPerFrame);
            aheadUsed_ = 0;
            std::string reason;
            if (reader_.read(ahead_.data(), count, &reason) != count) {
                // With aheadUsed_ at 0 this makes the block count as used up, so a later read
                // cannot hand out bytes of the failed one.
                ahead_.clear();
                *why = path_ + ": " + (reason.empty() ? "ends before its header says" : reason);
                return false;
            }
        }
        const size_t take = std::min(raw_.size() - filled, ahead_.size() - aheadUsed_);
        std::memcpy(raw_.data() + filled, ahead_.data() + aheadUsed_, take);
        filled += take;
        aheadUsed_ += take;
    }
    std::fill(raw_.begin() + filled, raw_.end(), uint8_t(0));
    ReadLevels levels;
    const size_t count = size_t(frames) * f.channels;
    if (f.bitsPerSample == 16)
        decode16(raw_.data(), count, static_cast<int16_t*>(samples), &levels);
    else
        decode24(f, raw_.data(), count, static_cast<int32_t*>(samples), &levels);
    // The qualifier is needed: the member function of the same name hides the free one.
    if (widen_ && f.bitsPerSample == 16)
        fxrack::widenToStereo(static_cast<int16_t*>(samples), frames);
    else if (widen_)
        fxrack::widenToStereo(static_cast<int32_t*>(samples), frames);
    return true;
}

// The reader goes forward only: back to the start, then on to `position`.
bool InputWav::seek(uint32_t position, std::string* why)
{
    // What was read ahead lies past the reader's own position.
    ahead_.clear();
    aheadUsed_ = 0;
    // framesRead includes what was read ahead. If the block reached frame 1000 and only 300 frames
    // were handed out, a seek to 500 still has to reopen the file.
    if (position < reader_.framesRead() && !reader_.open(file_, why)) {
        *why = path_ + ": " + *why;
        return false;
    }
    position = uint32_t(std::min<uint64_t>(position, reader_.frames()));  // the tail needs no reading
    const Format& f = reader_.format();
    raw_.resize(size_t(readAheadFrames) * f.bytesPerFrame());
    // Frames on the way are read into raw_ and discarded.
    while (reader_.framesRead() < position) {
        const size_t count = size_t(std::min<uint64_t>(readAheadFrames, position - reader_.framesRead()));
        std::string reason;
        if (reader_.read(raw_.data(), count, &reason) != count) {
            *why = path_ + ": " + (reason.empty() ? "ends before its header says" : reason);
            return false;
        }
    }
    return true;
}

// The finish is disarmed before the spool is closed, so that it never works on a closed handle.
HeardWav::~HeardWav()
{
    if (haste.armed) {
        haste.armed = false;
        setHastyFinish(nullptr);
    }
    if (spool_ != INVALID_HANDLE_VALUE)
        CloseHandle(spool_);
}

bool HeardWav::create(const std::string& path, const InputWav& input, std::string* why)
{
    path_ = path;
    // Only the pointer is kept, so the input must outlive this object.
    input_ = &input;
    if (!output_.create(path, why))
        return false;
    wchar_t folder[MAX_PATH], name[MAX_PATH];
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"fxp", 0, name) == 0) {
        *why = path + ": no room for the temporary file of what is heard (" + lastErrorText() + ")";
        return false;
    }
    // GetTempFileNameW has already made an empty file of this name, hence CREATE_ALWAYS. Closing
    // the handle deletes the spool.
    spool_ = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (spool_ == INVALID_HANDLE_VALUE) {
        *why = path + ": cannot create the temporary file of what is heard (" + lastErrorText() + ")";
        return false;
    }
    return true;
}

bool HeardWav::append(const void* samples, uint32_t frames, std::string* why)
{
    const Format& f = input_->format();
    const size_t count = size_t(frames) * f.channels;
    raw_.resize(size_t(frames) * f.bytesPerFrame());
    WriteLevels levels;
    if (f.bitsPerSample == 16)
        encode16(static_cast<const int16_t*>(samples), count, raw_.data(), &levels);
    else
        encode24(f, static_cast<const int32_t*>(samples), count, raw_.data(), &levels);
    // Held for the write alone; encoding needs no lock.
    takeSpool();
    const bool kept = writeAll(spool_, raw_.data(), DWORD(raw_.size()));
    giveSpool();
    if (!kept) {
        *why = path_ + ": cannot keep what is heard (" + lastErrorText() + ")";
        return false;
    }
    // Counted only once the write has succeeded, since commit copies exactly frames_ frames.
    frames_ += frames;
    return true;
}

void HeardWav::prepareHastyFinish()
{
    const Format& f = input_->format();
    const std::vector<uint8_t>& fmt = input_->reader().fmtChunk();
    const std::wstring target = widePath(path_);
    const std::wstring& temporary = output_.temporaryPath();
    // The limits are those of the fixed arrays, and the header layout leaves no pad byte after an
    // odd fmt chunk. Returning here leaves the finish unarmed.
    if (fmt.size() > 64 || fmt.size() % 2 != 0 || target.size() >= 1024 || temporary.size() >= 1024)
        return;  // beyond what the prepared room holds: the outcome note stands
    haste.spool = spool_;
    haste.output = output_.temporaryHandle();
    std::memcpy(haste.target, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
    std::memcpy(haste.temporary, temporary.c_str(), (temporary.size() + 1) * sizeof(wchar_t));
    lstrcpynA(haste.name, path_.c_str(), sizeof haste.name);
    haste.fmtBytes = uint32_t(fmt.size());
    haste.bytesPerFrame = f.bytesPerFrame();
    haste.sampleRate = f.sampleRate;
    std::memcpy(haste.header, "RIFF\0\0\0\0WAVEfmt ", 16);
    put32(haste.header + 16, haste.fmtBytes);
    std::memcpy(haste.header + 20, fmt.data(), fmt.size());
    // Both sizes stay zero until the finish knows how much was heard.
    std::memcpy(haste.header + 20 + fmt.size(), "data\0\0\0\0", 8);
    haste.armed = true;
    setHastyFinish(finishHeardInHaste);
}

bool HeardWav::commit(std::string* why)
{
    takeSpool();  // from here on the file is this function's to write
    // Taking the flag waits for a running append. Once disarmed, a finish that starts later
    // returns at once and leaves the output to commit.
    haste.armed = false;
    giveSpool();
    const Format& f = input_->format();
    Writer writer;
    // A write error recorded by the output is reported in preference to the writer's own reason,
    // here and below.
    if (!writer.begin(output_, f, input_->fmtChunk(), frames_, &input_->reader(), why)) {
        *why = output_.writeError().empty() ? path_ + ": " + *why : output_.writeError();
        return false;
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(spool_, start, nullptr, FILE_BEGIN)) {
        *why = path_ + ": cannot read back what was heard (" + lastErrorText() + ")";
        return false;
    }
    constexpr size_t blockFrames = 16384;
    raw_.resize(blockFrames * f.bytesPerFrame());
    for (uint64_t done = 0; done < frames_;) {
        const size_t count = size_t(std::min<uint64_t>(blockFrames, frames_ - done));
        DWORD got = 0;
        const DWORD bytes = DWORD(count * f.bytesPerFrame());
        if (!ReadFile(spool_, raw_.data(), bytes, &got, nullptr) || got != bytes) {
            *why = path_ + ": cannot read back what was heard (" + lastErrorText() + ")";
            return false;
        }
        if (!writer.write(raw_.data(), count, why)) {
            *why = output_.writeError().empty() ? path_ + ": " + *why : output_.writeError();
            return false;
        }
        done += count;
    }
    if (!writer.finish(why)) {
        *why = output_.writeError().empty() ? path_ + ": " + *why : output_.writeError();
        return false;
    }
    return output_.commit(writer.fileSize(), why);
}

}  // namespace fxrack
