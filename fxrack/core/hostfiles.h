// Files as fxrack reads and writes them on Windows: paths in UTF-8 turned
// into wide-character paths at the API, so that any name works; inputs read
// in blocks; outputs written to a unique temporary file beside them and
// renamed over them only when complete; files told apart by identity rather
// than by name; Ctrl-C noticed so that a run can clean up.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "wav/wavfile.h"

namespace fxrack {

std::wstring widePath(const std::string& utf8);
std::string utf8Text(const std::wstring& wide);
// The system's text for GetLastError(), without the closing full stop.
std::string lastErrorText();

// The program's arguments in UTF-8, from the wide command line.
std::vector<std::string> utf8Arguments();

class InputFile : public ByteSource {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
    // "PATH: cannot open (reason)" on failure. "-" is standard input, read
    // to its end into a temporary file that goes when this closes, so that
    // it can be read like any file.
    bool open(const std::string& path, std::string* why);
    // As open(), but "-" is read as it comes, for a run that streams: its
    // size is unknown and it is read forward only, from what was not yet
    // released.
    bool openStreaming(const std::string& path, std::string* why);
    uint64_t size() override { return streaming_ ? unknownSize : size_; }
    bool readAt(uint64_t offset, void* data, size_t count, size_t* got) override;
    void release(uint64_t offset) override;
    bool fromStream() const override { return fromStream_; }
    HANDLE handle() const { return handle_; }

private:
    bool openStandardInput(std::string* why);
    bool readStream(uint64_t offset, void* data, size_t count, size_t* got);
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
    bool streaming_ = false;
    bool fromStream_ = false;  // standard input, streamed or kept in a temporary file
    // Of a stream: the bytes read and not yet released, from `windowStart_`.
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    bool streamEnded_ = false;
};

// The name that stands for standard input or output.
inline bool isStandardStream(const std::string& path) { return path == "-"; }

// Whether two paths name one file (its volume and file index, so that other
// spellings, links and letter case are seen through). Paths of which one
// does not exist are the same when their full paths are equal. "-" (standard
// input or output) is no file.
bool sameFile(const std::string& a, const std::string& b);

// An output file under construction. create() checks the output and makes
// the temporary file, so that a folder that cannot take the output is found
// before any work is done; complete() flushes and checks the size, commit()
// renames. Outputs that belong together are all completed before any is
// committed.
// Until then, and after any failure, the user's file is untouched, and the
// temporary file goes away with the object, at Ctrl-C, or when the process
// ends without committing. "-" writes standard output as it comes (refused
// on a terminal); complete() then checks the count.
class OutputFile : public ByteSink {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Refuses a folder and a read-only file; "PATH: reason" on failure.
    bool create(const std::string& path, std::string* why);
    bool write(const void* data, size_t count) override;
    // Flushes and closes the temporary file, if all `expectedSize` bytes were
    // written and reached the disk. "PATH: reason" on failure.
    bool complete(uint64_t expectedSize, std::string* why);
    // Makes the temporary file the output, completing it first if need be.
    bool commit(uint64_t expectedSize, std::string* why);
    void discard();
    // Why the first failed write failed ("PATH: cannot write (reason)").
    const std::string& writeError() const { return writeError_; }
    const std::string& path() const { return path_; }
    // For a clean-up prepared ahead: the open temporary file and its name.
    HANDLE temporaryHandle() const { return handle_; }
    const std::wstring& temporaryPath() const { return temporary_; }

private:
    bool flushBuffer();
    std::string path_;
    bool standardOutput_ = false;
    std::wstring temporary_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::vector<uint8_t> buffer_;
    uint64_t written_ = 0;
    std::string writeError_;
};

// What a failed or interrupted run leaves of an output, said before any work:
// "PATH is left as it was", "PATH is not written" when there is none yet, or
// for standard output that what went to it is cut short.
std::string untouchedOutputNote(const std::string& path);

// Whole small files (parameter blocks).
bool readFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* why);
bool writeFileReplacing(const std::string& path, const void* data, size_t size, std::string* why);

// Ctrl-C and console close: after this, interruptedByUser() turns true instead of
// the process ending, and temporary outputs are removed.
void catchInterrupts();
bool interruptedByUser();
// Said by a command that looks at interruptedByUser() as it works and ends
// with 130; in any other, Ctrl-C ends the process at once with 130.
void watchInterrupts();

}  // namespace fxrack
