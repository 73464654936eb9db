// fxrack play: the host while it plays. A processing thread keeps a bounded
// number of buffers processed ahead of what is heard; an output thread hands
// them to the sound device (or to the clock) and keeps what was heard for
// --out; the UI thread owns the setup window, receives the plug-in's
// notifications and moves playPosition along as the audio is heard.
#include "fxrack_play.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_output.h"
#include "fxrack_window.h"
#include "hostlib.h"

using namespace fxhost;

namespace {

// The exit status behind each failure runPlay reports, whether it comes before playing or while
// saving afterwards.
constexpr int badInput = 2;

int fail(const std::string& message)
{
    std::fprintf(stderr, "fxrack: %s\n", message.c_str());
    return badInput;
}

// What the command line asks for, filled by parsePlayOptions. deviceGiven tells an absent --device
// from one given with an empty name.
struct PlayOptions {
    WindowOptions window;  // the plug-in, --slot, --track, --set, --params, --save-params
    std::string input, heardFile, device;
    bool deviceGiven = false;
    uint32_t bufferFrames = 4096;
    double startSeconds = 0;
    bool loop = false;
    bool noWindow = false;
};

// argv starts at the first argument after the command, so i begins at 0. On false, *why holds the
// text for the user and *o may be partly filled.
bool parsePlayOptions(int argc, char** argv, PlayOptions* o, std::string* why)
{
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        // The shared window options get first look at each argument. Below zero ends the parsing,
        // above zero means the argument was taken, and zero leaves it to the options below.
        const int taken = takeWindowOption(argc, argv, &i, &o->window, why);
        if (taken < 0)
            return false;
        if (taken > 0)
            continue;
        const std::string arg = argv[i];
        const bool takesValue = arg == "--out" || arg == "--params" || arg == "--save-params" ||
                                arg == "--buffer" || arg == "--start" || arg == "--device";
        // Checked once here, so that none of the argv[++i] reads below can run past the end.
        if (takesValue && i + 1 >= argc) {
            *why = arg + ": needs a value";
            return false;
        }
        if (arg == "--out") {
            o->heardFile = argv[++i];
        } else if (arg == "--params") {
            o->window.paramsFile = argv[++i];
        } else if (arg == "--save-params") {
            o->window.saveParams = argv[++i];
        } else if (arg == "--device") {
            o->device = argv[++i];
            o->deviceGiven = true;
        } else if (arg == "--buffer") {
            const std::string v = argv[++i];
            char* end = nullptr;
            errno = 0;
            const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
            // strtoull accepts a minus sign and wraps the number, hence the look at the first
            // character. *end catches a tail as in "4096x", and errno a number too large for the
            // type.
            if (v.empty() || v[0] == '-' || *end != 0 || errno != 0 || n < 1 || n > (1u << 20)) {
                *why = "--buffer " + v + ": expected a frame count from 1 to 1048576";
                return false;
            }
            o->bufferFrames = static_cast<uint32_t>(n);
        } else if (arg == "--start") {
            const std::string v = argv[++i];
            char* end = nullptr;
            const double seconds = std::strtod(v.c_str(), &end);
            // Written as a negated range so that "nan" is refused too: each comparison with it is
            // false. The upper limit is 86400 seconds.
            if (end == v.c_str() || *end != 0 || !(seconds >= 0 && seconds <= 86400)) {
                *why = "--start " + v + ": expected seconds from 0";
                return false;
            }
            o->startSeconds = seconds;
        } else if (arg == "--loop") {
            o->loop = true;
        } else if (arg == "--no-window") {
            o->noWindow = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            *why = arg + ": unknown option";
            return false;
        } else {
            // A lone "-" lands here as well, since an option needs at least one more character.
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        *why = "play needs PLUGIN.dll IN.wav (fxrack --help for usage)";
        return false;
    }
    // Order decides the meaning: the plug-in comes first, then the WAV file to play.
    o->window.plugin = positional[0];
    o->input = positional[1];
    return true;
}

// Tried before playing, so that a long session is not lost at the end to a
// folder that does not exist.
bool canReplace(const std::string& path, std::string* why)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = path + ": is a folder";
        return false;
    }
    // A neighbour of the target is created instead of the target itself, so a file already there
    // is not opened or cut short by the test.
    const std::string probe = path + ".fxrack-tmp";
    // CREATE_NEW refuses to touch a file that already has the probe's name, and the
    // delete-on-close flag removes the probe again with its handle.
    HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // A probe name that is already taken still shows that the folder exists, so that one error
    // passes.
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
        *why = path + ": cannot write";
        return false;
    }
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return true;
}

// Reads the performance counter, which does not jump when the system time is set. Only the
// difference between two readings has a meaning.
double secondsNow()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// Rounds to tenths before splitting, so that a carry reaches the minutes: 59.96 s becomes 600
// tenths and prints as 1:00.0, not 0:60.0. Times below zero print as 0:00.0.
std::string clockText(double seconds)
{
    const long tenths = std::lround(std::max(0.0, seconds) * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

// ---- the player

// Buffers the output holds: 50 ms, at least two. What it holds is heard as it
// was processed, so an edit is heard one to two buffers (or 50 ms) after it is
// made, and the processing thread has a buffer's time to process it again.
int outputQueueLength(uint32_t bufferFrames, uint32_t rate)
{
    // At 44100 Hz, 4096-frame buffers need 0.54 of a buffer and get the minimum of 2, while
    // 256-frame ones get 9. The cap wins for tiny buffers: 16 frames would need 138 and get 64,
    // about 23 ms.
    return std::clamp(int(std::ceil(0.05 * rate / bufferFrames)), 2, 64);
}

// The frame figures mean something only when count is above 0; fewestFrames starts at the largest
// value so that the first re-cue replaces it.
struct ReCueStats {
    int count = 0;
    uint32_t firstPosition = 0, lastPosition = 0;
    // From the edit to the first buffer that carries it being heard, in frames.
    uint64_t fewestFrames = UINT64_MAX, mostFrames = 0, sumFrames = 0;
};

// Buffers travel by index: free_, the processing thread, ready_, playing_, then free_ again, and
// an index is in one place at a time. The calls go start(), finish(), then summary() and heard().
// The session, input and output are held by reference and must outlive the player.
class Player {
public:
    Player(HostSession& session, int32_t slot, const WavAudio& input, uint32_t bufferFrames, uint32_t start,
           bool loop, AudioOutput& output, int queueLength)
        : session_(session), slot_(slot), input_(input), bufferFrames_(bufferFrames), end_(input.frames),
          loop_(loop), output_(output), queueLength_(queueLength), nextPosition_(start), handedNext_(start),
          handedEnd_(start)
    {
        // A quarter of a second processed ahead, at least four buffers.
        ahead_ = std::clamp(int(std::ceil(0.25 * input.sampleRate / bufferFrames)), 4, 256);
        frameBytes_ = input.channels * input.hostBytesPerSample();
        // Room for a full ready_, a full output queue and the one buffer being processed. With
        // 4096 frames at 44100 Hz that is 4 + 2 + 1 = 7. The pool is not resized later, so
        // pointers into it stay valid.
        pool_.resize(size_t(ahead_) + queueLength_ + 1);
        for (size_t i = 0; i < pool_.size(); ++i) {
            pool_[i].resize(size_t(bufferFrames) * frameBytes_);
            free_.push_back(int(i));
        }
        // Copied for its format fields, which --out needs; the samples and the frame count are
        // then emptied and grow again in keep().
        heard_ = input;
        heard_.frames = 0;
        heard_.samples16.clear();
        heard_.samples32.clear();
    }
    // Destroying a std::thread that is still joinable ends the program, so a return that skips
    // finish() must stop the threads here. A second call does no harm.
    ~Player() { finish(); }

    void start()
    {
        // Set before either thread exists, so it needs no lock.
        startSeconds_ = secondsNow();
        processor_ = std::thread([this] { processLoop(); });
        feeder_ = std::thread([this] { feedLoop(); });
    }

    // Stops both threads; what is queued and not yet heard is dropped.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            // A pause still running is closed here so that its time is counted. Clearing paused_
            // afterwards keeps a second call from adding it again.
            if (paused_)
                pausedSeconds_ += secondsNow() - pauseBegan_;
            paused_ = false;
        }
        wake_.notify_all();
        // Waits for an FXProcessBuffer call in progress; the mutex is already released, since the
        // thread needs it to see stopping_.
        if (processor_.joinable())
            processor_.join();
        if (feeder_.joinable())
            feeder_.join();
        // Zero means feedLoop recorded no end, as when start() was not called. Both threads are
        // gone by now, so no lock is taken.
        if (endSeconds_ == 0)
            endSeconds_ = secondsNow();
    }

    // Becomes true once the last frame was heard. It stays false while looping, because produced_
    // is then never set, and finish() does not set it either.
    bool finished()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return finished_;
    }

    // What was processed ahead of the output is dropped; processing starts
    // again at the first buffer boundary the output does not hold yet.
    void reCue()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Tells processLoop that the buffer it is working on right now is out of date; that
            // one is in no list and cannot be dropped from here.
            ++generation_;
            droppedBuffers_ += ready_.size();
            for (const Piece& p : ready_)
                free_.push_back(p.buffer);
            ready_.clear();
            nextPosition_ = handedNext_;
            // If the output already holds the last buffer and there is no loop, nothing is left to
            // process again and the re-cue is not counted.
            produced_ = handedNext_ >= end_;
            if (!produced_) {
                // All that the output still holds is heard before the first redone buffer. With
                // 8192 frames handed over and 1000 heard, the edit is heard 7192 frames later,
                // about 163 ms at 44100 Hz. The subtraction is unsigned and counts on
                // heardFrames() not passing handed_.
                const uint64_t frames = handed_ - output_.heardFrames();
                ReCueStats& r = reCues_;
                if (r.count++ == 0)
                    r.firstPosition = handedNext_;
                r.lastPosition = handedNext_;
                r.fewestFrames = std::min(r.fewestFrames, frames);
                r.mostFrames = std::max(r.mostFrames, frames);
                r.sumFrames += frames;
            }
        }
        wake_.notify_all();
    }

    // Pausing stops the output and keeps feedLoop from handing over more, while processing goes on
    // until ready_ is full. No notify is needed, because feedLoop looks again every 2 ms.
    void togglePause()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = !paused_;
        if (paused_) {
            output_.pause();
            pauseBegan_ = secondsNow();
            ++pauseCount_;
        } else {
            output_.resume();
            pausedSeconds_ += secondsNow() - pauseBegan_;
        }
    }

    // The host position being heard.
    uint32_t heardPosition()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint64_t h = output_.heardFrames();
        // Pieces are in the order they are heard, so the first one that ends after h is the one
        // playing. With h at 5000, a piece that starts at output frame 4096 and host frame 20480
        // gives 21384. Pieces already heard but not yet taken off the list are passed over.
        for (const Piece& p : playing_)
            if (h < p.stream + p.frames)
                return p.position + static_cast<uint32_t>(h > p.stream ? h - p.stream : 0);
        // Nothing is left in the output: the answer stays at the end of the last piece, or at the
        // start position before the first one, so the position does not jump.
        return handedEnd_;
    }

    struct Status {
        bool paused;
        int ahead;           // buffers processed and not yet heard
        double recentLoad;   // over the last buffers processed
        int underruns;
    };
    Status status()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        double seconds = 0, frames = 0;
        // Load is processing time over the length of the audio, so 1.0 just keeps pace. A
        // 4096-frame buffer lasts 92.9 ms at 44100 Hz; 9.3 ms spent on it is 0.1. Slots not used
        // yet are zero and add nothing.
        for (const Timing& t : recent_) {
            seconds += t.seconds;
            frames += t.frames;
        }
        return {paused_, int(ready_.size() + playing_.size()), frames > 0 ? seconds / (frames / input_.sampleRate) : 0,
                underruns_};
    }

    // To be read after finish(), when the end time is settled. wallSeconds includes the pauses.
    struct Summary {
        uint64_t heardFrames;
        double wallSeconds, pausedSeconds;
        int pauseCount;
        double load;
        uint64_t processedBuffers, droppedBuffers;
        int underruns;
        ReCueStats reCues;
    };
    Summary summary()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const double audioSeconds = double(processedFrames_) / input_.sampleRate;
        return {heard_.frames,    endSeconds_ - startSeconds_,
                pausedSeconds_,   pauseCount_,
                audioSeconds > 0 ? processSeconds_ / audioSeconds : 0,
                processedBuffers_, droppedBuffers_,
                underruns_,       reCues_};
    }

    // Gives out a reference without the lock, so call it only after finish(), when feedLoop no
    // longer appends.
    const WavAudio& heard() const { return heard_; }

private:
    // position goes back to 0 when playing loops, while stream only grows; heard frames are
    // therefore matched against stream.
    struct Piece {
        int buffer;         // index into pool_
        uint32_t position;  // host frame of its first frame
        uint32_t frames;
        uint64_t stream;    // output frame it starts at, once handed over
    };
    struct Timing {
        double seconds;
        uint32_t frames;
    };

    // Holds the mutex except while copying and processing, so a slow plug-in call does not hold up
    // the UI thread or the output thread.
    void processLoop()
    {
        FXHostInfo& info = session_.info;
        const PluginExports& fx = session_.plugin.fx;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] {
                return stopping_ || (!produced_ && int(ready_.size()) < ahead_ && !free_.empty());
            });
            if (stopping_)
                return;
            const uint32_t position = nextPosition_;
            // The last buffer is cut short: 10000 frames in buffers of 4096 end with one of 1808.
            // position is below end_ here, since reaching the end either wraps it to 0 or sets
            // produced_, which keeps the wait from passing.
            const uint32_t frames = std::min(bufferFrames_, end_ - position);
            const uint64_t generation = generation_;
            const int buffer = free_.back();
            // Off the list, the buffer belongs to this thread alone, which is what lets it be
            // filled without the lock.
            free_.pop_back();
            lock.unlock();

            // Processing works in place, so it gets a copy. The input stays unprocessed and can be
            // run again after a re-cue or on the next loop.
            uint8_t* data = pool_[buffer].data();
            const size_t count = size_t(frames) * input_.channels;
            if (input_.bitsPerSample == 16)
                std::memcpy(data, input_.samples16.data() + size_t(position) * input_.channels, count * 2);
            else
                std::memcpy(data, input_.samples32.data() + size_t(position) * input_.channels, count * 4);
            // Set again for each buffer, as the size and position change. This must come before
            // the call, which passes only the slot and the samples.
            info.bufferBytes = frames * frameBytes_;
            info.channels = input_.channels;
            info.bytesPerSample = input_.hostBytesPerSample();
            info.bufferPosition = position;
            const double began = secondsNow();
            fx.FXProcessBuffer(slot_, data);
            const double seconds = secondsNow() - began;

            lock.lock();
            // Counted before the generation check, so the load also includes work that is then
            // thrown away.
            processSeconds_ += seconds;
            processedFrames_ += frames;
            ++processedBuffers_;
            // A ring of the last 32 timings. The unsigned counter may wrap without a jump, because
            // 32 divides its range.
            recent_[recentNext_++ % recentCount] = {seconds, frames};
            if (generation != generation_) {
                // Re-cued meanwhile: it may hold the values from before the edit.
                free_.push_back(buffer);
                ++droppedBuffers_;
                continue;
            }
            // The output frame is not known yet; feedLoop fills it in when it hands the piece
            // over.
            ready_.push_back({buffer, position, frames, 0});
            nextPosition_ = position + frames;
            // A buffer does not run across the loop point: the short last one is followed by a
            // full one from frame 0.
            if (nextPosition_ >= end_) {
                if (loop_)
                    nextPosition_ = 0;
                else
                    produced_ = true;
            }
            wake_.notify_all();
        }
    }

    // Appends the first `frames` frames of a heard piece to what --out keeps.
    void keep(const Piece& p, uint32_t frames)
    {
        // Called with the mutex held and before the buffer goes back to free_, after which
        // processLoop could overwrite it. The samples are the processed ones.
        const size_t count = size_t(frames) * input_.channels;
        if (input_.bitsPerSample == 16) {
            const auto* s = reinterpret_cast<const int16_t*>(pool_[p.buffer].data());
            heard_.samples16.insert(heard_.samples16.end(), s, s + count);
        } else {
            const auto* s = reinterpret_cast<const int32_t*>(pool_[p.buffer].data());
            heard_.samples32.insert(heard_.samples32.end(), s, s + count);
        }
        heard_.frames += frames;
    }

    // Each pass retires what was heard, then looks for a stop or the end, then hands over at most
    // one piece. Retiring comes first so that pieces heard in full are kept even when stopping.
    void feedLoop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            uint64_t h = output_.heardFrames();
            // Several short pieces may have been heard since the last pass, so all of them are
            // taken. A piece goes only when its last frame was heard, as the output reads from its
            // buffer until then.
            while (!playing_.empty() && playing_.front().stream + playing_.front().frames <= h) {
                const Piece p = playing_.front();
                playing_.pop_front();
                keep(p, p.frames);
                free_.push_back(p.buffer);
                wake_.notify_all();
            }
            if (stopping_) {
                // Read again just before stop(), so that the cut lies as close as possible to what
                // was heard.
                h = output_.heardFrames();
                output_.stop();
                // The piece cut off midway is kept up to the frame heard: one starting at 8192
                // with h at 10000 gives 1808 frames. Pieces queued behind it are dropped.
                if (!playing_.empty() && h > playing_.front().stream)
                    keep(playing_.front(), static_cast<uint32_t>(h - playing_.front().stream));
                endSeconds_ = secondsNow();
                return;
            }
            // All three must hold: nothing left to process, to hand over or to hear. The thread
            // stays in its loop afterwards until finish() stops it.
            if (produced_ && ready_.empty() && playing_.empty() && !finished_) {
                finished_ = true;
                endSeconds_ = secondsNow();
            }
            if (!paused_ && int(playing_.size()) < queueLength_ && !ready_.empty()) {
                Piece p = ready_.front();
                ready_.pop_front();
                // The test for handed_ above 0 leaves out the very first piece, when 0 frames
                // heard of 0 handed over would look like an underrun.
                if (handed_ > 0 && h >= handed_)
                    ++underruns_;  // the output had played everything before this buffer was ready
                p.stream = handed_;
                handed_ += p.frames;
                handedEnd_ = p.position + p.frames;
                // Where a re-cue starts again: 0 after the last buffer when looping, otherwise
                // end_, which reCue() takes as nothing left.
                handedNext_ = handedEnd_ >= end_ ? (loop_ ? 0 : end_) : handedEnd_;
                playing_.push_back(p);
                output_.submit(pool_[p.buffer].data(), p.frames);
                wake_.notify_all();
                // Back to the top to read heardFrames() afresh before handing over another, until
                // the output has queueLength_ pieces.
                continue;
            }
            // Nothing signals that audio was heard, so the wait has a time limit and the output is
            // asked again every 2 ms.
            wake_.wait_for(lock, std::chrono::milliseconds(2));
        }
    }

    HostSession& session_;
    const int32_t slot_;
    const WavAudio& input_;
    const uint32_t bufferFrames_;
    const uint32_t end_;
    const bool loop_;
    AudioOutput& output_;
    const int queueLength_;
    // Limit for ready_, set in the constructor. 4096 frames at 44100 Hz would need 3 buffers for a
    // quarter of a second, so the minimum of 4 applies.
    int ahead_ = 4;
    uint32_t frameBytes_ = 4;

    std::thread processor_, feeder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Everything below is guarded by mutex_.
    std::vector<std::vector<uint8_t>> pool_;
    // Used as a stack: the buffer freed last is taken first.
    std::vector<int> free_;
    std::deque<Piece> ready_;    // processed, not handed to the output yet
    std::deque<Piece> playing_;  // handed to the output, not all heard yet
    uint32_t nextPosition_;      // the next buffer to process
    uint32_t handedNext_;        // the buffer after the last one handed over
    uint32_t handedEnd_;         // the host position after the last frame handed over
    uint64_t generation_ = 0;    // counts re-cues
    uint64_t handed_ = 0;        // frames handed to the output
    bool produced_ = false;      // the last buffer has been processed
    bool stopping_ = false;
    bool paused_ = false;
    bool finished_ = false;      // everything was heard
    WavAudio heard_;

    static constexpr int recentCount = 32;
    Timing recent_[recentCount] = {};
    unsigned recentNext_ = 0;
    double processSeconds_ = 0;
    uint64_t processedFrames_ = 0, processedBuffers_ = 0, droppedBuffers_ = 0;
    int underruns_ = 0;
    int pauseCount_ = 0;
    // pauseBegan_ has a meaning only while paused_ is set; pausedSeconds_ adds up the pauses that
    // have ended.
    double pauseBegan_ = 0, pausedSeconds_ = 0;
    double startSeconds_ = 0, endSeconds_ = 0;
    ReCueStats reCues_;
};

// ---- the UI thread

std::atomic<bool> interrupted{false};

// Windows calls this on a thread of its own, so it only sets an atomic flag for the main loop.
// TRUE keeps Ctrl+C from ending the process at once, so the summary and the saving still happen.
BOOL WINAPI onConsoleBreak(DWORD)
{
    interrupted = true;
    return TRUE;
}

// Used by the UI thread alone, which also runs the window procedure, so it has no lock.
struct PlayUi {
    Player* player = nullptr;
    bool edited = false;        // "OrlSetEDLModify" arrived
    bool accelerators = true;   // "OrlToggleAccel" turns them off and on
    bool stopRequested = false;
    bool statusShown = false;
    size_t statusWidth = 0;
};
// The window procedure's way to the state. It is null until the player exists and again after
// playing, and playHostProc then leaves messages to the default handling.
PlayUi* ui;

// A line of its own, above the status line.
void logLine(const std::string& line)
{
    // Overwrites the status line with as many spaces as it was wide and returns to column 0, so
    // none of it is left behind the message.
    if (ui->statusShown)
        std::fprintf(stderr, "\r%*s\r", int(ui->statusWidth), "");
    std::fprintf(stderr, "fxrack: %s\n", line.c_str());
    ui->statusShown = false;
}

void onHostMessage(const char* name)
{
    if (std::strcmp(name, "OrlReCueMT") == 0)
        ui->player->reCue();
    else if (std::strcmp(name, "OrlToggleMTPlay") == 0)
        ui->player->togglePause();
    else if (std::strcmp(name, "OrlSetEDLModify") == 0)
        ui->edited = true;
    else if (std::strcmp(name, "OrlToggleAccel") == 0)
        ui->accelerators = !ui->accelerators;
    else
        logLine(std::string("the plug-in sent \"") + name + "\", which no host acts on");
}

LRESULT CALLBACK playHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lParam is 0 when the command comes from no control. A number without a known name is
    // swallowed.
    if (ui && message == WM_COMMAND && lParam == 0) {
        if (const char* name = hostMessageName(wParam))
            onHostMessage(name);
        return 0;
    }
    if (ui && message == WM_CLOSE) {
        // Only asks the main loop to stop. The default handling would destroy the window while the
        // plug-in's setup window still belongs to it.
        ui->stopRequested = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Space and q from the console, while the accelerators are on.
void readKeys(HANDLE console)
{
    DWORD waiting = 0;
    // ReadConsoleInputA blocks when nothing is waiting, which would stall the message loop, so the
    // count is checked before each read.
    while (GetNumberOfConsoleInputEvents(console, &waiting) && waiting > 0) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputA(console, &record, 1, &got) || got == 0)
            return;
        // Events are taken off the queue even while the accelerators are off, so keys typed then
        // do not act later.
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown || !ui->accelerators)
            continue;
        const char key = record.Event.KeyEvent.uChar.AsciiChar;
        if (key == ' ')
            ui->player->togglePause();
        else if (key == 'q' || key == 'Q')
            ui->stopRequested = true;
    }
}

void showStatus(Player& player, uint32_t position, const WavAudio& audio, bool keys)
{
    const Player::Status s = player.status();
    char line[200];
    std::snprintf(line, sizeof line, "%s / %s  %-7s  ahead %2d  load %.3f  underruns %d%s",
                  clockText(double(position) / audio.sampleRate).c_str(),
                  clockText(double(audio.frames) / audio.sampleRate).c_str(), s.paused ? "paused" : "playing",
                  s.ahead, s.recentLoad, s.underruns,
                  !keys ? "" : ui->accelerators ? "  [space] pause  [q] stop" : "  (keys off: setup window open)");
    const size_t width = std::strlen(line);
    // Pads with spaces when the line got shorter: after 80 characters, one of 72 is followed by 8
    // spaces, which wipe out the old tail.
    std::fprintf(stderr, "\r%s%*s", line, int(ui->statusWidth > width ? ui->statusWidth - width : 0), "");
    ui->statusWidth = width;
    ui->statusShown = true;
}

// For example, 7192 frames at 44100 Hz in buffers of 4096 give "163 ms (1.8 buffers)".
std::string latencyText(uint64_t frames, uint32_t rate, uint32_t bufferFrames)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f ms (%.1f buffers)", 1000.0 * double(frames) / rate,
                  double(frames) / bufferFrames);
    return text;
}

}  // namespace

// Locals are destroyed in reverse order, so player must stay declared after session, audio and
// output: its destructor stops the threads that use them.
int runPlay(int argc, char** argv)
{
    PlayOptions o;
    std::string why;
    if (!parsePlayOptions(argc, argv, &o, &why))
        return fail(why);
    WavAudio audio;
    if (!readWav(o.input, &audio, &why))
        return fail(why);
    const double startFrame = std::floor(o.startSeconds * audio.sampleRate);
    // Also refuses a file without frames, as 0 >= 0. Past this test the start fits a 32-bit frame
    // number and lies inside the audio.
    if (startFrame >= audio.frames) {
        char text[160];
        std::snprintf(text, sizeof text, "--start %g: %s is only %.3f s long", o.startSeconds, o.input.c_str(),
                      double(audio.frames) / audio.sampleRate);
        return fail(text);
    }
    if (!o.heardFile.empty() && !canReplace(o.heardFile, &why))
        return fail(why);
    if (!o.window.saveParams.empty() && !canReplace(o.window.saveParams, &why))
        return fail(why);

    // The sound device: --device NAME, or the system's own when there is one.
    const bool noDevice = o.deviceGiven && o.device == "none";
    const std::vector<std::string> devices = noDevice ? std::vector<std::string>() : waveOutputNames();
    UINT device = WAVE_MAPPER;
    std::string deviceName = "the default sound device";
    // The clock is chosen when asked for, or when there is no device and none was named. A named
    // device that is missing is an error below instead.
    const bool byClock = noDevice || (!o.deviceGiven && devices.empty());
    if (o.deviceGiven && !byClock) {
        auto lower = [](std::string s) {
            for (char& c : s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        // Stands for not found. WAVE_MAPPER has the same value, so the return below must come
        // before anything is opened with it.
        device = UINT_MAX;
        // The first device whose name begins with the given text wins, whatever the case of the
        // letters. Its index in the list serves as the device number.
        for (UINT i = 0; i < devices.size() && device == UINT_MAX; ++i)
            if (lower(devices[i]).rfind(lower(o.device), 0) == 0)
                device = i;
        if (device == UINT_MAX) {
            std::string list;
            for (const std::string& d : devices)
                list += (list.empty() ? "" : ", ") + ("\"" + d + "\"");
            return fail("--device " + o.device + ": no such sound device (" +
                        (devices.empty() ? std::string("there is none") : "devices: " + list) + "; none plays by the clock)");
        }
        deviceName = devices[device];
    }

    PlayUi state;
    HWND host = nullptr;
    if (!o.noWindow) {
        host = createHostWindow("FXRACKPLAYHOST", playHostProc, "fxrack play", WS_OVERLAPPEDWINDOW, 200, 100);
        if (!host)
            return fail("cannot create a window (is there a display?); --no-window plays without one");
    }
    HostSession session;
    session.info = defaultHostInfo(audio.sampleRate);
    if (!session.start(o.window, host, host, &why))
        return fail(why);
    const int32_t slot = static_cast<int32_t>(o.window.slot);
    const PluginExports& fx = session.plugin.fx;

    const OutputFormat format{audio.sampleRate, audio.channels, audio.hostBytesPerSample()};
    const int queueLength = outputQueueLength(o.bufferFrames, audio.sampleRate);
    std::unique_ptr<AudioOutput> output;
    if (!byClock) {
        output = openWaveOutput(device, deviceName, format, o.bufferFrames, queueLength, &why);
        // Only a device asked for by name makes this fatal; otherwise playing goes on by the
        // clock.
        if (!output && o.deviceGiven)
            return fail("--device " + o.device + ": " + why);
        if (!output)
            std::fprintf(stderr, "fxrack: %s; playing by the clock\n", why.c_str());
    }
    if (!output)
        output = openClockOutput(format);
    Player player(session, slot, audio, o.bufferFrames, static_cast<uint32_t>(startFrame), o.loop, *output,
                  queueLength);
    // Set before ui, because a notification arriving through the window procedure uses the player
    // at once.
    state.player = &player;
    ui = &state;

    if (audio.channels == 1)
        std::fprintf(stderr, "fxrack: %s is mono; plug-ins pass mono audio through unchanged\n", o.input.c_str());
    if (host) {
        session.info.track = o.window.track;
        fx.FXOpenSetup(slot);
        if (!setupWindowOwnedBy(host)) {
            // state is about to go out of scope, so the window procedure must not reach it any
            // more.
            ui = nullptr;
            return fail(o.window.plugin + ": the setup window did not open");
        }
    }

    HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD consoleMode = 0;
    // Fails when input is redirected, and then no keys are read. On success the old mode is kept
    // to be put back after playing.
    const bool keys = GetConsoleMode(console, &consoleMode) != 0;
    if (keys)
        SetConsoleMode(console, consoleMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    // With stderr going to a file the status line is left out, as its carriage returns would only
    // fill the file.
    const bool terminal = _isatty(_fileno(stderr)) != 0;
    SetConsoleCtrlHandler(onConsoleBreak, TRUE);

    // As the host starts playing: the mode, the buffers' format, FXBegProcess.
    session.info.processMode = 1;
    // Filled in before FXBegProcess so that the plug-in can find the format there, and before
    // player.start(), after which the processing thread writes these fields.
    session.info.channels = audio.channels;
    session.info.bytesPerSample = audio.hostBytesPerSample();
    session.info.playPosition = static_cast<uint32_t>(startFrame);
    fx.FXChangeSamplePos();
    fx.FXBegProcess(slot);
    player.start();
    double lastStatus = 0;
    while (!player.finished() && !state.stopRequested && !interrupted) {
        // Returns when a message arrives or after 10 ms, so the setup window stays responsive and
        // the position, keys and status are still looked after when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        // The queue is emptied each time, because the wait above does not return for messages that
        // were already seen and left there.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const uint32_t position = player.heardPosition();
        // Told to the plug-in only when it has moved, so a pause does not cause repeated calls.
        if (position != session.info.playPosition) {
            session.info.playPosition = position;
            fx.FXChangeSamplePos();
        }
        if (keys)
            readKeys(console);
        if (terminal && secondsNow() - lastStatus >= 0.2) {
            showStatus(player, position, audio, keys);
            lastStatus = secondsNow();
        }
    }
    // Must come before FXEndProcess, so that no FXProcessBuffer call is still running then. It
    // also settles the figures and samples read below.
    player.finish();
    fx.FXEndProcess(slot);
    if (state.statusShown)
        std::fprintf(stderr, "\r%*s\r", int(state.statusWidth), "");
    if (keys)
        SetConsoleMode(console, consoleMode);
    SetConsoleCtrlHandler(onConsoleBreak, FALSE);
    ui = nullptr;

    const Player::Summary s = player.summary();
    const uint32_t rate = audio.sampleRate;
    std::printf("played %llu frames (%.2f s of audio) in %.2f s through %s; processing load %.3f; %d underrun%s\n",
                static_cast<unsigned long long>(s.heardFrames), double(s.heardFrames) / rate, s.wallSeconds,
                output->name().c_str(), s.load, s.underruns, s.underruns == 1 ? "" : "s");
    if (s.pauseCount > 0)
        std::printf("paused %d time%s, %.2f s in all\n", s.pauseCount, s.pauseCount == 1 ? "" : "s",
                    s.pausedSeconds);
    // With no re-cue the mean would divide by 0 and the smallest latency would still be its
    // starting value.
    if (s.reCues.count > 0)
        std::printf("%d re-cue%s, the first at frame %u, the last at frame %u; %llu buffers processed ahead dropped; "
                    "edit to first buffer heard: %s to %s, mean %s\n",
                    s.reCues.count, s.reCues.count == 1 ? "" : "s", s.reCues.firstPosition, s.reCues.lastPosition,
                    static_cast<unsigned long long>(s.droppedBuffers),
                    latencyText(s.reCues.fewestFrames, rate, o.bufferFrames).c_str(),
                    latencyText(s.reCues.mostFrames, rate, o.bufferFrames).c_str(),
                    latencyText(s.reCues.sumFrames / s.reCues.count, rate, o.bufferFrames).c_str());

    // A failed save sets this and goes on, so the heard audio is still written when the parameters
    // could not be, and the failure still shows in the exit status.
    int status = 0;
    if (!o.window.saveParams.empty()) {
        std::vector<uint8_t> block(blockBufferSize);
        // The plug-in fills the block and returns how many bytes of it count; only those are
        // written.
        const uint32_t length = fx.FXSendParams(block.data());
        if (!writeFileReplacing(o.window.saveParams, block.data(), length, &why))
            status = fail(why);
        else
            std::printf("parameters %s, saved to %s\n", state.edited ? "edited in the setup window" : "unchanged",
                        o.window.saveParams.c_str());
    } else if (state.edited) {
        std::printf("parameters edited in the setup window and not saved (--save-params FILE keeps them)\n");
    }
    if (!o.heardFile.empty()) {
        // A stop before the first frame was heard leaves an earlier recording under that name as
        // it was.
        if (s.heardFrames == 0)
            std::printf("%s: nothing was heard, the file is left alone\n", o.heardFile.c_str());
        else if (!writeWav(o.heardFile, player.heard(), &why))
            status = fail(why);
    }
    return status;
}
