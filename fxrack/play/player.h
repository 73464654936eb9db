// The host's playing engine behind fxrack play. A processing thread keeps a
// bounded number of buffers processed ahead of what is heard; an output
// thread hands them to an AudioOutput and passes what was heard on. A re-cue
// drops what was processed ahead and processes again from the first buffer
// the output does not hold yet, from the input it kept. The plug-in's other
// exports, and the setup window, stay with the thread that owns the player.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/chain.h"
#include "core/hostlib.h"
#include "play/audio_output.h"

namespace fxrack {

// Buffers the output holds: 50 ms, at least two. What it holds is heard as it
// was processed, so an edit is heard one to two buffers (or 50 ms) after it is
// made, and the processing thread has a buffer's time to process again.
int outputQueueLength(uint32_t bufferFrames, uint32_t rate);

double secondsNow();

// The input, read in order in the host's samples; a loop starts it again.
struct PlaySource {
    virtual ~PlaySource() = default;
    // The next `frames` frames; false with a one-line reason.
    virtual bool read(void* samples, uint32_t frames, std::string* why) = 0;
    // The next read starts at frame `position`.
    virtual bool seek(uint32_t position, std::string* why) = 0;
};

// Where what was heard goes, in the host's samples, in order.
struct HeardSink {
    virtual ~HeardSink() = default;
    virtual bool append(const void* samples, uint32_t frames, std::string* why) = 0;
};

struct ReCueStats {
    int count = 0;
    uint32_t firstPosition = 0, lastPosition = 0;  // host frames processing started again at
    // From the edit to the first buffer that carries it being heard, in frames.
    uint64_t fewestFrames = UINT64_MAX, mostFrames = 0, sumFrames = 0;
};

class Player {
public:
    // Plays frames `start` to `frames` of the source (again from 0 with
    // `loop`) through the chain of plug-ins; FXBegProcess has been called.
    // `heard` may be null.
    Player(Chain& chain, const OutputFormat& format, uint32_t frames, PlaySource& source, HeardSink* heard,
           uint32_t bufferFrames, uint32_t start, bool loop, AudioOutput& output, int queueLength);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void start();
    // Stops both threads; what is queued and not yet heard is dropped.
    void finish();
    // Everything was processed and heard, or the input or the sink failed.
    bool finished();
    // Why the input or the sink failed, or empty.
    std::string failure();
    // Drops what was processed ahead of the output; processing starts again
    // at the first buffer boundary the output does not hold yet.
    void reCue();
    void togglePause();
    // The host position being heard.
    uint32_t heardPosition();

    struct Status {
        bool paused;
        int ahead;           // buffers processed and not yet heard
        double recentLoad;   // processing time over audio time, the last buffers processed
        int underruns;
    };
    Status status();

    struct Summary {
        uint64_t heardFrames;
        double wallSeconds, pausedSeconds;
        int pauseCount;
        double load;         // processing time over audio time, every buffer processed
        uint64_t processedBuffers, droppedBuffers;
        int underruns;       // the output ran dry with nothing processed: the plug-in was late
        int lateHandOvers;   // it ran dry with a buffer ready: fxrack was late
        ReCueStats reCues;
    };
    Summary summary();

private:
    struct Piece {
        int input = -1;       // its input, index into inputs_; kept until it is handed over
        int buffer = -1;      // its processed samples, index into processed_
        uint64_t order = 0;   // the how-manieth buffer of the playback
        uint32_t position = 0;  // host frame of its first frame
        uint32_t frames = 0;
        uint64_t stream = 0;  // output frame it starts at, once handed over
    };
    struct Timing {
        double seconds;
        uint32_t frames;
    };

    void processLoop();
    void feedLoop();
    bool canProcess() const;
    void wakeProcessor();
    void keepForReplay(const Piece& p);
    void fail(const std::string& why);

    Chain& chain_;
    const OutputFormat format_;
    const uint32_t end_;
    PlaySource& source_;
    HeardSink* const heard_;
    const uint32_t bufferFrames_;
    const bool loop_;
    AudioOutput& output_;
    const int queueLength_;
    const uint32_t frameBytes_;
    int ahead_ = 4;
    bool seekPending_ = false;   // processing thread only: the next read starts the loop again

    std::thread processor_, feeder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Everything below is guarded by mutex_.
    std::vector<std::vector<uint8_t>> inputs_, processed_;
    std::vector<int> freeInputs_, freeProcessed_;
    std::deque<Piece> replay_;   // read, to be processed again (after a re-cue), in order
    std::deque<Piece> ready_;    // processed, not handed to the output yet
    std::deque<Piece> playing_;  // handed to the output, not all heard yet
    bool inFlight_ = false;      // a piece is being processed
    uint64_t nextOrder_ = 0;     // the next piece to process
    uint64_t handedOrder_ = 0;   // the next piece to hand to the output
    uint64_t readOrder_ = 0;     // the next piece to read from the source
    uint32_t readPosition_;      // and its host position
    bool sourceDone_ = false;    // the last piece has been read
    uint32_t handedNext_;        // the host position after the last piece handed over, wrapped for a loop
    uint32_t handedEnd_;         // the host position after the last frame handed over
    uint64_t generation_ = 0;    // counts re-cues
    uint64_t handed_ = 0;        // frames handed to the output
    uint64_t heardFrames_ = 0;   // frames passed to the sink
    bool stopping_ = false;
    bool paused_ = false;
    bool finished_ = false;
    std::string failure_;

    static constexpr int recentCount = 32;
    Timing recent_[recentCount] = {};
    unsigned recentNext_ = 0;
    double processSeconds_ = 0;
    uint64_t processedFrames_ = 0, processedBuffers_ = 0, droppedBuffers_ = 0;
    int underruns_ = 0, lateHandOvers_ = 0;
    bool dryNoticed_ = false, dryWhileReady_ = false;
    bool processorWaiting_ = false;
    int pauseCount_ = 0;
    double pauseBegan_ = 0, pausedSeconds_ = 0;
    double startSeconds_ = 0, endSeconds_ = 0;
    ReCueStats reCues_;
};

}  // namespace fxrack
