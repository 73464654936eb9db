/*
 * Reads a WAV file forward in blocks of host samples, and gathers what was heard in a temporary
 * file until it can be written out as a WAV in the input's format. An InputWav is opened first and
 * then, if wanted, widened to stereo. A HeardWav keeps a pointer to it and takes its format in
 * append and commit, so the input must outlive it and keep one format from the first append on.
 * The calls go create, append for each block, then commit.
 */
#include "play_files.h"

#include <algorithm>

using namespace fxhost;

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

// Call this after open, which sets format_ to the file's own. Only a mono file changes.
// reader_.format() still has one channel, and read sizes the file's bytes by that one.
void InputWav::widenToStereo()
{
    widen_ = reader_.format().channels == 1;
    if (widen_)
        format_ = wav::stereoFormat(reader_.format());
}

std::vector<uint8_t> InputWav::fmtChunk() const
{
    return widen_ ? wav::canonicalFmtChunk(format_) : reader_.fmtChunk();
}

// On success `samples` holds exactly `frames` frames, with silence past the end of the file: with
// 1000 frames left and 4096 asked for, the last 3096 are zero. Once widened, it needs room for two
// channels.
bool InputWav::read(void* samples, uint32_t frames, std::string* why)
{
    const wav::Format& f = reader_.format();
    raw_.resize(size_t(frames) * f.bytesPerFrame());
    const uint64_t left = reader_.frames() - std::min(reader_.frames(), reader_.framesRead());
    const size_t fromFile = size_t(std::min<uint64_t>(frames, left));
    std::string reason;
    if (fromFile > 0 && reader_.read(raw_.data(), fromFile, &reason) != fromFile) {
        *why = path_ + ": " + (reason.empty() ? "ends before its header says" : reason);
        return false;
    }
    // raw_ is reused between calls, so the part past the end of the file can still hold an earlier
    // block.
    std::fill(raw_.begin() + fromFile * f.bytesPerFrame(), raw_.end(), uint8_t(0));
    wav::ReadLevels levels;
    const size_t count = size_t(frames) * f.channels;
    if (f.bitsPerSample == 16)
        wav::decode16(raw_.data(), count, static_cast<int16_t*>(samples), &levels);
    else
        wav::decode24(f, raw_.data(), count, static_cast<int32_t*>(samples), &levels);
    // Decoding mono fills just the first `frames` samples; widening spreads them in place over
    // twice that.
    if (widen_ && f.bitsPerSample == 16)
        wav::widenToStereo(static_cast<int16_t*>(samples), frames);
    else if (widen_)
        wav::widenToStereo(static_cast<int32_t*>(samples), frames);
    return true;
}

// The reader goes forward only: back to the start, then on to `position`.
bool InputWav::seek(uint32_t position, std::string* why)
{
    if (position < reader_.framesRead() && !reader_.open(file_, why)) {
        *why = path_ + ": " + *why;
        return false;
    }
    position = uint32_t(std::min<uint64_t>(position, reader_.frames()));  // the tail needs no reading
    const wav::Format& f = reader_.format();
    constexpr uint64_t blockFrames = 8192;
    raw_.resize(size_t(blockFrames) * f.bytesPerFrame());
    // Going from frame 0 to 10000 reads 8192 frames, then 1808, and drops them.
    while (reader_.framesRead() < position) {
        const size_t count = size_t(std::min<uint64_t>(blockFrames, position - reader_.framesRead()));
        std::string reason;
        if (reader_.read(raw_.data(), count, &reason) != count) {
            *why = path_ + ": " + (reason.empty() ? "ends before its header says" : reason);
            return false;
        }
    }
    return true;
}

// Closing the handle also deletes the temporary file, committed or not.
HeardWav::~HeardWav()
{
    if (spool_ != INVALID_HANDLE_VALUE)
        CloseHandle(spool_);
}

bool HeardWav::create(const std::string& path, const InputWav& input, std::string* why)
{
    path_ = path;
    input_ = &input;
    if (!output_.create(path, why))
        return false;
    wchar_t folder[MAX_PATH], name[MAX_PATH];
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"fxp", 0, name) == 0) {
        *why = path + ": no room for the temporary file of what is heard (" + lastErrorText() + ")";
        return false;
    }
    // GetTempFileNameW has already made the file to reserve its name, so CREATE_ALWAYS replaces an
    // existing one.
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
    const wav::Format& f = input_->format();
    const size_t count = size_t(frames) * f.channels;
    raw_.resize(size_t(frames) * f.bytesPerFrame());
    wav::WriteLevels levels;
    if (f.bitsPerSample == 16)
        wav::encode16(static_cast<const int16_t*>(samples), count, raw_.data(), &levels);
    else
        wav::encode24(f, static_cast<const int32_t*>(samples), count, raw_.data(), &levels);
    DWORD written = 0;
    if (!WriteFile(spool_, raw_.data(), DWORD(raw_.size()), &written, nullptr) || written != raw_.size()) {
        *why = path_ + ": cannot keep what is heard (" + lastErrorText() + ")";
        return false;
    }
    // Counted only when the whole block is stored, since commit reads back exactly this many
    // frames.
    frames_ += frames;
    return true;
}

// The writer is given the total frame count at the start, and that is known only now. On failure,
// an error of the output file itself is reported before the writer's reason.
bool HeardWav::commit(std::string* why)
{
    const wav::Format& f = input_->format();
    wav::Writer writer;
    if (!writer.begin(output_, f, input_->fmtChunk(), frames_, &input_->reader(), why)) {
        *why = output_.writeError().empty() ? path_ + ": " + *why : output_.writeError();
        return false;
    }
    // The appends left the file pointer at the end, where a read would get nothing.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(spool_, start, nullptr, FILE_BEGIN)) {
        *why = path_ + ": cannot read back what was heard (" + lastErrorText() + ")";
        return false;
    }
    constexpr size_t blockFrames = 16384;
    raw_.resize(blockFrames * f.bytesPerFrame());
    // 40000 frames go over as 16384, 16384 and 7232.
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
