// fxrack play's files: the input read in blocks as it is played, and what was
// heard spooled to a temporary file and written as a WAV file at the end, so
// that memory stays the same however long the input and the session.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/hostfiles.h"
#include "play/player.h"
#include "wav/wavfile.h"

namespace fxrack {

class InputWav : public PlaySource {
public:
    // "PATH: reason" on failure.
    bool open(const std::string& path, std::string* why);
    // A mono file played as stereo of two equal channels (--stereo).
    void widenToStereo();
    // What is played: the file's format, or stereo when widened.
    const Format& format() const { return format_; }
    // The format chunk of what is played.
    std::vector<uint8_t> fmtChunk() const;
    // Silence after the file, so that echoes ring out: counted in frames(),
    // read after the file's own.
    void setTail(uint64_t frames) { tail_ = frames; }
    uint64_t frames() const { return reader_.frames() + tail_; }
    const Reader& reader() const { return reader_; }
    bool read(void* samples, uint32_t frames, std::string* why) override;
    bool seek(uint32_t position, std::string* why) override;

private:
    std::string path_;
    InputFile file_;
    Reader reader_;
    Format format_;
    bool widen_ = false;
    std::vector<uint8_t> raw_;
    // The file is read this many frames at a time; what is not played yet
    // waits in `ahead_` from `aheadUsed_` bytes on.
    static constexpr uint64_t readAheadFrames = 8192;
    std::vector<uint8_t> ahead_;
    size_t aheadUsed_ = 0;
    uint64_t tail_ = 0;
};

// What was heard: encoded in the input's format into a temporary file that
// goes away with the process, then written as the output.
class HeardWav : public HeardSink {
public:
    HeardWav() = default;
    HeardWav(const HeardWav&) = delete;
    HeardWav& operator=(const HeardWav&) = delete;
    ~HeardWav();
    // Checks the output's folder and makes both temporary files now.
    bool create(const std::string& path, const InputWav& input, std::string* why);
    bool append(const void* samples, uint32_t frames, std::string* why) override;
    uint64_t frames() const { return frames_; }
    // Writes the output from the spool and renames it over `path`.
    bool commit(std::string* why);
    // Prepares, before playing, the clean-up that writes what was heard as a
    // plain WAV file should the plug-in crash or not return at Ctrl-C.
    void prepareHastyFinish();

private:
    std::string path_;
    const InputWav* input_ = nullptr;
    OutputFile output_;
    HANDLE spool_ = INVALID_HANDLE_VALUE;
    std::vector<uint8_t> raw_;
    uint64_t frames_ = 0;
};

}  // namespace fxrack
