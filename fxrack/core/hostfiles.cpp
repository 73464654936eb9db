/*
 * Reads input and writes output for the command line, with "-" standing for the standard streams,
 * and turns UTF-8 paths into the wide ones Windows wants. Input is either a file with random
 * access, standard input copied to a temporary file, or a forward-only stream seen through a
 * sliding window. Output collects in a buffer, goes to a temporary file beside the target and
 * replaces the target only in commit, after complete has checked its size. The console handler
 * shares a list of live temporaries and an interrupt flag with the main thread, so both are
 * reached through a lock or interlocked calls.
 */
#include "core/hostfiles.h"

#include <shellapi.h>

#include "core/pluginguard.h"

#include <algorithm>
#include <cstring>

namespace fxrack {

namespace {

// Set by the console handler and never reset here, so an interrupt stays visible to every later
// interruptedByUser call.
volatile LONG interruptFlag = 0;
// Zero until watchInterrupts is called; up to then nobody is taken to poll the flag, and Ctrl+C
// goes to endInterrupted.
volatile LONG interruptsWatched = 0;

// Temporary outputs alive now, for a console close that ends the process
// before the main thread gets back to them.
struct Temporaries {
    CRITICAL_SECTION lock;
    std::vector<std::wstring> paths;
    Temporaries() { InitializeCriticalSection(&lock); }
};

Temporaries& temporaries()
{
    // Built on first use, so the lock exists before either thread can enter it.
    static Temporaries alive;
    return alive;
}

void rememberTemporary(const std::wstring& path, bool alive)
{
    Temporaries& t = temporaries();
    // Windows runs the console handler on a thread of its own, which may walk the list while the
    // main thread changes it.
    EnterCriticalSection(&t.lock);
    if (alive)
        t.paths.push_back(path);
    else
        t.paths.erase(std::remove(t.paths.begin(), t.paths.end(), path), t.paths.end());
    LeaveCriticalSection(&t.lock);
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    InterlockedExchange(&interruptFlag, 1);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        // The main thread stops at its next buffer and cleans up, unless the
        // plug-in keeps it.
        if (!interruptsWatched)
            endInterrupted();
        stopUnlessPluginStuck();
        return TRUE;
    }
    // Close, log-off, shut-down: the process ends when this returns.
    Temporaries& t = temporaries();
    // A completed output that is not yet committed has lost its delete-on-close mark and its
    // handle, so this list is what removes it here.
    EnterCriticalSection(&t.lock);
    for (const std::wstring& path : t.paths)
        DeleteFileW(path.c_str());
    LeaveCriticalSection(&t.lock);
    return FALSE;
}

// Marks an open file for deletion when its last handle closes, or takes the
// mark back: a temporary output thus disappears even when the process is
// killed.
bool setDeleteOnClose(HANDLE h, bool remove)
{
    // Windows accepts this only on a handle opened with DELETE access, which is why create asks
    // for it besides GENERIC_WRITE.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition);
}

// The buffer is flushed on reaching exactly this size, 1048576 bytes, and write never lets it grow
// beyond that.
constexpr size_t outputBufferBytes = 1 << 20;

// A console answers GetConsoleMode; NUL, /dev/null and other character
// devices, files and pipes do not, and are read and written like files.
bool isTerminal(HANDLE h)
{
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) != 0;
}

// Why a standard handle cannot carry audio, or empty when it can.
std::string standardStreamRefusal(HANDLE h, bool input)
{
    const char* name = input ? "standard input" : "standard output";
    // This test must come before isTerminal: GetConsoleMode fails on a bad handle too, and a
    // closed stream would then pass as a file or pipe.
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return std::string("-: there is no ") + name + " (it was closed)";
    if (isTerminal(h))
        return std::string("-: ") + name + " is a terminal; " +
               (input ? "pipe a WAV file into it" : "send it to a file or a pipe");
    return "";
}

}  // namespace

std::wstring widePath(const std::string& utf8)
{
    // The conversion calls treat a zero length as an error, so empty text is answered here.
    if (utf8.empty())
        return std::wstring();
    // The first call only measures. As the length is passed explicitly, no terminator is counted:
    // "é.wav" is 6 bytes of UTF-8 and gives 5 wide characters.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string utf8Text(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

std::string lastErrorText()
{
    // Read before anything else, since later calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    wchar_t text[256] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 256, nullptr);
    std::wstring t = text;
    // System messages end in a full stop and a line break, which would spoil the brackets callers
    // put around them: "Access is denied.\r\n" becomes "Access is denied". If nothing is left, the
    // number is given instead.
    while (!t.empty() && (t.back() == L'\n' || t.back() == L'\r' || t.back() == L'.' || t.back() == L' '))
        t.pop_back();
    return t.empty() ? "error " + std::to_string(code) : utf8Text(t);
}

std::vector<std::string> utf8Arguments()
{
    int count = 0;
    // The wide command line is split again because the argv of main comes in the ANSI code page
    // and can lose characters. The program name stays as the first element; if the split fails,
    // the result is empty.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i)
        args.push_back(utf8Text(wide[i]));
    LocalFree(wide);
    return args;
}

InputFile::~InputFile()
{
    // A streamed handle is the process's own standard input and stays open. Closing the temporary
    // copy of standard input also deletes it, through FILE_FLAG_DELETE_ON_CLOSE.
    if (handle_ != INVALID_HANDLE_VALUE && !streaming_)
        CloseHandle(handle_);
}

// Unlike open, this takes standard input as it arrives, without a copy on disk. The caller must
// then read forward and call release, or the window keeps everything read so far.
bool InputFile::openStreaming(const std::string& path, std::string* why)
{
    if (!isStandardStream(path))
        return open(path, why);
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    *why = standardStreamRefusal(in, true);
    if (!why->empty())
        return false;
    handle_ = in;  // not ours to close
    streaming_ = fromStream_ = true;
    return true;
}

void InputFile::release(uint64_t offset)
{
    if (!streaming_ || offset <= windowStart_)
        return;
    // At most the whole window is dropped. With a window of 500 bytes starting at 1000,
    // release(1200) drops 200 and leaves 300 starting at 1200, while release(2000) empties it and
    // moves the start to 1500, where the next read from the pipe belongs.
    const size_t drop = size_t(std::min<uint64_t>(offset - windowStart_, window_.size()));
    window_.erase(window_.begin(), window_.begin() + drop);
    windowStart_ += drop;
}

// True with fewer bytes than asked, even none, means the stream ended; false means a read error or
// an offset already released.
bool InputFile::readStream(uint64_t offset, void* data, size_t count, size_t* got)
{
    *got = 0;
    if (offset < windowStart_)
        return false;  // released: a stream cannot go back
    // A pipe hands over what it holds; read until the window covers the
    // request or the stream ends.
    while (windowStart_ + window_.size() < offset + count && !streamEnded_) {
        const size_t have = window_.size();
        // Asks for at least 64 KiB, so that small requests do not each cost a system call. With
        // 65536 bytes held from 0, a request for 1000 at 65000 lacks 464 bytes but still asks for
        // 65536.
        const size_t want = std::max<size_t>(size_t(offset + count - (windowStart_ + have)), 64 * 1024);
        window_.resize(have + want);
        DWORD read = 0;
        const BOOL ok = ReadFile(handle_, window_.data() + have, DWORD(want), &read, nullptr);
        // The window was enlarged for the full request; cut it back to what arrived, or the unread
        // tail would count as audio.
        window_.resize(have + (ok ? read : 0));
        // A broken pipe is how Windows reports that the writer has closed its end, so it marks the
        // end of the stream and not a failure.
        if (!ok && GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_HANDLE_EOF)
            return false;
        streamEnded_ = !ok || read == 0;
    }
    const uint64_t end = windowStart_ + window_.size();
    if (offset >= end)
        return true;
    *got = size_t(std::min<uint64_t>(count, end - offset));
    std::memcpy(data, window_.data() + (offset - windowStart_), *got);
    return true;
}

// Copies all of standard input to a temporary file, which gives the caller a known size and reads
// at any offset, neither of which a pipe offers.
bool InputFile::openStandardInput(std::string* why)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    *why = standardStreamRefusal(in, true);
    if (!why->empty())
        return false;
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"fxr", 0, name)) {
        *why = "-: cannot make a temporary file for standard input (" + lastErrorText() + ")";
        return false;
    }
    // GetTempFileNameW has already created the file to reserve its name, so CREATE_ALWAYS opens it
    // again; CREATE_NEW would fail.
    handle_ = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        *why = "-: cannot make a temporary file for standard input (" + lastErrorText() + ")";
        return false;
    }
    std::vector<uint8_t> chunk(1 << 20);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, chunk.data(), DWORD(chunk.size()), &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
                break;
            *why = "-: cannot read standard input (" + lastErrorText() + ")";
            return false;
        }
        if (got == 0)
            break;
        DWORD wrote = 0;
        if (!WriteFile(handle_, chunk.data(), got, &wrote, nullptr) || wrote != got) {
            *why = "-: cannot keep standard input in a temporary file (" + lastErrorText() + ")";
            return false;
        }
        size_ += got;
        // Looked at after each chunk of up to 1 MiB, so an endless input can still be stopped once
        // interrupts are watched.
        if (interruptedByUser()) {
            *why = "-: interrupted while reading standard input";
            return false;
        }
    }
    if (size_ == 0) {
        *why = "-: standard input is empty; pipe a WAV file into it";
        return false;
    }
    return true;
}

bool InputFile::open(const std::string& path, std::string* why)
{
    if (isStandardStream(path)) {
        fromStream_ = true;
        return openStandardInput(why);
    }
    handle_ = CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER size{};
    if (handle_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle_, &size)) {
        // Kept before the message is built, because the choice of wording depends on it.
        const DWORD error = GetLastError();
        *why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? path + ": no such file"
                                                                              : path + ": cannot open (" + lastErrorText() + ")";
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle_, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = path + ": is a folder";
        return false;
    }
    size_ = uint64_t(size.QuadPart);
    return true;
}

bool InputFile::readAt(uint64_t offset, void* data, size_t count, size_t* got)
{
    // Streams cannot seek, so they are served from the window and accept only offsets not yet
    // released.
    if (streaming_)
        return readStream(offset, data, count, got);
    *got = 0;
    auto bytes = static_cast<uint8_t*>(data);
    while (*got < count) {
        OVERLAPPED at{};
        const uint64_t position = offset + *got;
        // The position goes with each request, so the file pointer does not matter. It is split in
        // two halves: 5 GiB, 0x140000000, becomes Offset 0x40000000 and OffsetHigh 1.
        at.Offset = DWORD(position);
        at.OffsetHigh = DWORD(position >> 32);
        // Capped at 16 MiB a request, which also keeps a large count within a DWORD; the loop asks
        // for the rest.
        const DWORD ask = DWORD(std::min<size_t>(count - *got, 1 << 24));
        DWORD read = 0;
        // Reaching the end of the file is a success with a short *got, so callers must compare
        // *got with what they asked for.
        if (!ReadFile(handle_, bytes + *got, ask, &read, &at))
            return GetLastError() == ERROR_HANDLE_EOF;
        if (read == 0)
            return true;
        *got += read;
    }
    return true;
}

bool sameFile(const std::string& a, const std::string& b)
{
    if (isStandardStream(a) || isStandardStream(b))
        return false;
    auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
        // Asking for attributes only, with full sharing, lets this work on a file that is open
        // elsewhere; FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder.
        HANDLE h = CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = GetFileInformationByHandle(h, info);
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    // Volume and file index identify the file itself, so hard links and different spellings of a
    // path compare equal.
    if (identity(a, &ia) && identity(b, &ib))
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    // Reached when either file cannot be opened, typically an output that does not exist yet. Full
    // paths are then compared without regard to case, so "OUT.wav" matches ".\out.wav".
    auto full = [](const std::string& path) {
        wchar_t buffer[32768];
        const DWORD n = GetFullPathNameW(widePath(path).c_str(), 32768, buffer, nullptr);
        return n > 0 && n < 32768 ? std::wstring(buffer, n) : widePath(path);
    };
    const std::wstring fa = full(a), fb = full(b);
    return CompareStringOrdinal(fa.c_str(), int(fa.size()), fb.c_str(), int(fb.size()), TRUE) == CSTR_EQUAL;
}

bool OutputFile::create(const std::string& path, std::string* why)
{
    // Lets one object be used again: an earlier output that was not committed is removed first.
    discard();
    path_ = path;
    standardOutput_ = isStandardStream(path);
    if (standardOutput_) {
        handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
        *why = standardStreamRefusal(handle_, false);
        if (!why->empty()) {
            handle_ = INVALID_HANDLE_VALUE;
            return false;
        }
        buffer_.reserve(outputBufferBytes);
        return true;
    }
    const std::wstring target = widePath(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = path + ": is a folder";
        return false;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        *why = path + ": the file is read-only; fxrack does not replace it";
        return false;
    }
    // Beside the output, so that the rename stays on one volume; named after
    // it, so that a user who finds one knows where it came from.
    static LONG counter = 0;
    const std::wstring stem = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For out.wav in process 1234 the first name is out.wav.1234-1.fxrack-tmp; the counter
        // keeps outputs of one process apart.
        const std::wstring name = stem + std::to_wstring(InterlockedIncrement(&counter)) + L".fxrack-tmp";
        // CREATE_NEW fails when the name is taken instead of emptying somebody's file; only that
        // failure is worth another number, and any other ends the loop.
        handle_ = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            temporary_ = name;
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (handle_ == INVALID_HANDLE_VALUE) {
        *why = path + ": cannot create a file in its folder (" + lastErrorText() + ")";
        return false;
    }
    rememberTemporary(temporary_, true);
    // From here until complete takes the mark back, the file vanishes with its handle, however the
    // process ends.
    setDeleteOnClose(handle_, true);
    buffer_.reserve(outputBufferBytes);
    return true;
}

bool OutputFile::flushBuffer()
{
    size_t done = 0;
    while (done < buffer_.size()) {
        DWORD wrote = 0;
        // WriteFile may take only part of the buffer, so the loop goes on from what was accepted,
        // and written_ counts only that. Zero bytes taken is an error, or the loop would never
        // end.
        if (!WriteFile(handle_, buffer_.data() + done, DWORD(buffer_.size() - done), &wrote, nullptr) || wrote == 0) {
            // The first error is kept; once it is set, write refuses further data, so output with
            // a gap is not continued.
            if (writeError_.empty())
                writeError_ = path_ + ": cannot write (" + lastErrorText() + ")";
            buffer_.clear();
            return false;
        }
        done += wrote;
        written_ += wrote;
    }
    buffer_.clear();
    return true;
}

bool OutputFile::write(const void* data, size_t count)
{
    if (handle_ == INVALID_HANDLE_VALUE || !writeError_.empty())
        return false;
    auto bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        // With 1048000 bytes buffered, a write of 1000 fills the remaining 576, flushes, and
        // leaves 424 in the empty buffer.
        const size_t room = outputBufferBytes - buffer_.size();
        const size_t n = std::min(room, count);
        buffer_.insert(buffer_.end(), bytes, bytes + n);
        bytes += n;
        count -= n;
        if (buffer_.size() == outputBufferBytes && !flushBuffer())
            return false;
    }
    // A reader at the other end of a pipe gets each buffer as it is made.
    return !standardOutput_ || flushBuffer();
}

// Finishes the data without touching the target: flush, check the size, take back the deletion
// mark, close. On success temporary_ stays set and remembered, because commit still has to rename
// the file or discard has to delete it.
bool OutputFile::complete(uint64_t expectedSize, std::string* why)
{
    if (standardOutput_) {
        // A pipe has no size to check, and flushing one waits for its reader.
        const bool whole = flushBuffer() && written_ == expectedSize;
        if (!whole)
            *why = writeError_.empty() ? "-: wrote " + std::to_string(written_) + " bytes instead of " +
                                             std::to_string(expectedSize)
                                       : writeError_;
        handle_ = INVALID_HANDLE_VALUE;
        return whole;
    }
    LARGE_INTEGER size{};
    if (!flushBuffer() || !FlushFileBuffers(handle_)) {
        *why = writeError_.empty() ? path_ + ": cannot write (" + lastErrorText() + ")" : writeError_;
        discard();
        return false;
    }
    // Both the size on disk and the count of bytes written must match, so a short or overlong file
    // never replaces the target.
    if (!GetFileSizeEx(handle_, &size) || uint64_t(size.QuadPart) != expectedSize || written_ != expectedSize) {
        *why = path_ + ": the written file holds " + std::to_string(size.QuadPart) + " bytes instead of " +
               std::to_string(expectedSize);
        discard();
        return false;
    }
    // Must come before CloseHandle, since closing a file that still carries the mark deletes it.
    if (!setDeleteOnClose(handle_, false)) {
        *why = path_ + ": cannot keep the written file (" + lastErrorText() + ")";
        discard();
        return false;
    }
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return true;
}

bool OutputFile::commit(uint64_t expectedSize, std::string* why)
{
    // An open handle means complete has not run yet. Callers may run it earlier themselves, for
    // example to finish several outputs before renaming the first.
    if (handle_ != INVALID_HANDLE_VALUE && !complete(expectedSize, why))
        return false;
    if (standardOutput_)
        return true;
    if (temporary_.empty()) {
        *why = path_ + ": nothing written";
        return false;
    }
    // The temporary lies in the target's folder, so this is a rename and not a copy; until it
    // succeeds, the old file keeps its content.
    if (!MoveFileExW(temporary_.c_str(), widePath(path_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        *why = path_ + ": cannot replace the file (" + lastErrorText() + ")";
        discard();
        return false;
    }
    // Forgotten only after the rename, so that a console close before it still removes the
    // temporary.
    rememberTemporary(temporary_, false);
    temporary_.clear();
    return true;
}

void OutputFile::discard()
{
    if (standardOutput_) {
        handle_ = INVALID_HANDLE_VALUE;  // not ours to close
        standardOutput_ = false;
    }
    if (handle_ != INVALID_HANDLE_VALUE) {
        setDeleteOnClose(handle_, true);
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    if (!temporary_.empty()) {
        // Needed when complete has already closed the handle, as the file then no longer deletes
        // itself.
        DeleteFileW(temporary_.c_str());
        rememberTemporary(temporary_, false);
        temporary_.clear();
    }
    buffer_.clear();
    written_ = 0;
}

std::string untouchedOutputNote(const std::string& path)
{
    if (isStandardStream(path))
        return "what went to the standard output is cut short";
    // Relies on create and write leaving the target alone: before commit, a missing target means
    // nothing was written, and an existing one still has its old content.
    if (GetFileAttributesW(widePath(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return path + " is not written";
    return path + " is left as it was";
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* why)
{
    InputFile file;
    if (!file.open(path, why))
        return false;
    // Tested before the resize, so a wrong path to a huge file does not allocate its size; exactly
    // 16777216 bytes still pass.
    if (file.size() > 16 * 1024 * 1024) {
        *why = path + ": too large for a parameter block (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    bytes->resize(size_t(file.size()));
    size_t got = 0;
    if (!file.readAt(0, bytes->data(), bytes->size(), &got) || got != bytes->size()) {
        *why = path + ": cannot read (" + lastErrorText() + ")";
        return false;
    }
    return true;
}

bool writeFileReplacing(const std::string& path, const void* data, size_t size, std::string* why)
{
    OutputFile file;
    if (!file.create(path, why))
        return false;
    if (!file.write(data, size)) {
        *why = file.writeError();
        return false;
    }
    // The handle is still open here, so commit runs complete first and checks that exactly size
    // bytes were written.
    return file.commit(size, why);
}

void catchInterrupts() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

// Exchanging 0 for 0 changes nothing and serves as an atomic read.
bool interruptedByUser() { return InterlockedCompareExchange(&interruptFlag, 0, 0) != 0; }

// Call this once the main thread polls interruptedByUser; from then on Ctrl+C leaves the clean-up
// to that thread.
void watchInterrupts() { InterlockedExchange(&interruptsWatched, 1); }

}  // namespace fxrack
