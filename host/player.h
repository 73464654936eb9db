// The host's playing engine behind fxrack play. A processing thread keeps a
// bounded number of buffers processed ahead of what is heard; an output
// thread hands them to an AudioOutput and keeps what was heard. A re-cue
// drops what was processed ahead and processes again from the first buffer
// the output does not hold yet. The plug-in's other exports, and the
// setup window, stay with the thread that owns the player.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_output.h"
#include "hostlib.h"

// Buffers the output holds: 50 ms, at least two. What it holds is heard as it
// was processed, so an edit is heard one to two buffers (or 50 ms) after it is
// made, and the processing thread has a buffer's time to process again.
int outputQueueLength(uint32_t bufferFrames, uint32_t rate);

double secondsNow();

struct ReCueStats {
    int count = 0;
    uint32_t firstPosition = 0, lastPosition = 0;  // host frames processing started again at
    // From the edit to the first buffer that carries it being heard, in frames.
    uint64_t fewestFrames = UINT64_MAX, mostFrames = 0, sumFrames = 0;
};

class Player {
public:
    // Plays `input` from host frame `start` to its end (again from 0 with
    // `loop`) through slot `slot` of the plug-in; FXBegProcess has been called.
    Player(const fxhost::PluginExports& fx, FXHostInfo& info, int32_t slot, const fxhost::WavAudio& input,
           uint32_t bufferFrames, uint32_t start, bool loop, AudioOutput& output, int queueLength);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void start();
    // Stops both threads; what is queued and not yet heard is dropped.
    void finish();
    // Everything was processed and heard.
    bool finished();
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
        int underruns;
        ReCueStats reCues;
    };
    Summary summary();

    // What was heard, in the input's format; complete once finish() returned.
    const fxhost::WavAudio& heard() const { return heard_; }

private:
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

    void processLoop();
    void feedLoop();
    void keep(const Piece& p, uint32_t frames);

    const fxhost::PluginExports& fx_;
    FXHostInfo& info_;
    const int32_t slot_;
    const fxhost::WavAudio& input_;
    const uint32_t bufferFrames_;
    const uint32_t end_;
    const bool loop_;
    AudioOutput& output_;
    const int queueLength_;
    int ahead_ = 4;
    uint32_t frameBytes_ = 4;

    std::thread processor_, feeder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Everything below is guarded by mutex_.
    std::vector<std::vector<uint8_t>> pool_;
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
    bool finished_ = false;
    fxhost::WavAudio heard_;

    static constexpr int recentCount = 32;
    Timing recent_[recentCount] = {};
    unsigned recentNext_ = 0;
    double processSeconds_ = 0;
    uint64_t processedFrames_ = 0, processedBuffers_ = 0, droppedBuffers_ = 0;
    int underruns_ = 0;
    int pauseCount_ = 0;
    double pauseBegan_ = 0, pausedSeconds_ = 0;
    double startSeconds_ = 0, endSeconds_ = 0;
    ReCueStats reCues_;
};
