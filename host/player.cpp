/*
 * Moves a fixed pool of buffers round a circle: processLoop takes an index from free_, fills the
 * buffer and queues it in ready_, and feedLoop hands it to the output, holds it in playing_ until
 * it is heard, then frees it. Both threads sleep on wake_ and share one mutex, which processLoop
 * releases while the plug-in works. Other calls only change state under that mutex, and the
 * threads act on it at their next turn. start comes once, before finish.
 */
#include "player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace fxhost;

// At 48000 Hz, 50 ms is 2400 frames: buffers of 512 give 5, buffers of 4096 give 1, raised to 2,
// and buffers of 32 give 75, cut to 64. bufferFrames must not be 0.
int outputQueueLength(uint32_t bufferFrames, uint32_t rate)
{
    return std::clamp(int(std::ceil(0.05 * rate / bufferFrames)), 2, 64);
}

// The counter's origin is arbitrary, so only differences between two calls mean anything.
double secondsNow()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// The plug-in's exports, info, input and output are kept as references and must outlive the
// player.
Player::Player(const PluginExports& fx, FXHostInfo& info, int32_t slot, const WavAudio& input, uint32_t bufferFrames,
               uint32_t start, bool loop, AudioOutput& output, int queueLength)
    : fx_(fx), info_(info), slot_(slot), input_(input), bufferFrames_(bufferFrames), end_(input.frames), loop_(loop),
      output_(output), queueLength_(queueLength), nextPosition_(start), handedNext_(start), handedEnd_(start)
{
    // A quarter of a second processed ahead, at least four buffers.
    ahead_ = std::clamp(int(std::ceil(0.25 * input.sampleRate / bufferFrames)), 4, 256);
    frameBytes_ = input.channels * input.hostBytesPerSample();
    // Room for a full ready_, a full output queue and the buffer being processed. At 48000 Hz with
    // 512 frames and a queue of 5, that is 24 + 5 + 1 = 30.
    pool_.resize(size_t(ahead_) + queueLength_ + 1);
    for (size_t i = 0; i < pool_.size(); ++i) {
        pool_[i].resize(size_t(bufferFrames) * frameBytes_);
        free_.push_back(int(i));
    }
    heard_.format = input.format;
    heard_.channels = input.channels;
    heard_.sampleRate = input.sampleRate;
    heard_.bitsPerSample = input.bitsPerSample;
    heard_.isFloat = input.isFloat;
}

Player::~Player() { finish(); }

void Player::start()
{
    startSeconds_ = secondsNow();
    processor_ = std::thread([this] { processLoop(); });
    feeder_ = std::thread([this] { feedLoop(); });
}

// Can be called again, as the destructor does: joined threads are skipped and the end time stays.
// A pause still open is added to the paused time first.
void Player::finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        if (paused_)
            pausedSeconds_ += secondsNow() - pauseBegan_;
        paused_ = false;
    }
    // The lock is released by now; both threads need it to see stopping_, so joining under it
    // would hang.
    wake_.notify_all();
    if (processor_.joinable())
        processor_.join();
    if (feeder_.joinable())
        feeder_.join();
    if (endSeconds_ == 0)
        endSeconds_ = secondsNow();
}

bool Player::finished()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

// Buffers already in playing_ are left to sound. One that is being processed is in no queue, so
// the new generation_ tells processLoop to drop it.
void Player::reCue()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        droppedBuffers_ += ready_.size();
        for (const Piece& p : ready_)
            free_.push_back(p.buffer);
        ready_.clear();
        nextPosition_ = handedNext_;
        // Can turn false again after the last buffer was processed, which sets processLoop to work
        // once more.
        produced_ = handedNext_ >= end_;
        if (!produced_) {
            // What the output still has to play before the edit is heard: 9600 frames handed over
            // and 8000 heard give 1600.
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

// While paused, feedLoop hands nothing over, but processing goes on until ahead_ buffers are
// ready.
void Player::togglePause()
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

// Maps the output's running count to a place in the input. A piece at stream 4096 and position 0,
// after a loop, gives 404 when 4500 frames were heard. With no piece left to match, it is the end
// of the last one handed over.
uint32_t Player::heardPosition()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t h = output_.heardFrames();
    for (const Piece& p : playing_)
        if (h < p.stream + p.frames)
            return p.position + static_cast<uint32_t>(h > p.stream ? h - p.stream : 0);
    return handedEnd_;
}

Player::Status Player::status()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Entries of recent_ not filled yet are zero and add nothing to either sum.
    double seconds = 0, frames = 0;
    for (const Timing& t : recent_) {
        seconds += t.seconds;
        frames += t.frames;
    }
    return {paused_, int(ready_.size() + playing_.size()), frames > 0 ? seconds / (frames / input_.sampleRate) : 0,
            underruns_};
}

// The load counts dropped buffers too, as their time was spent. endSeconds_ is 0 until playing
// ends, so the wall time has a meaning only after that.
Player::Summary Player::summary()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const double audioSeconds = double(processedFrames_) / input_.sampleRate;
    return {heard_.frames,    endSeconds_ - startSeconds_,
            pausedSeconds_,   pauseCount_,
            audioSeconds > 0 ? processSeconds_ / audioSeconds : 0,
            processedBuffers_, droppedBuffers_,
            underruns_,       reCues_};
}

void Player::processLoop()
{
    FXHostInfo& info = info_;
    const PluginExports& fx = fx_;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return stopping_ || (!produced_ && int(ready_.size()) < ahead_ && !free_.empty());
        });
        if (stopping_)
            return;
        const uint32_t position = nextPosition_;
        // The last buffer can be short: of 10000 frames in buffers of 4096, it starts at 8192 and
        // has 1808.
        const uint32_t frames = std::min(bufferFrames_, end_ - position);
        const uint64_t generation = generation_;
        const int buffer = free_.back();
        free_.pop_back();
        lock.unlock();

        // With its index out of free_, the buffer belongs to this thread and needs no lock. The
        // plug-in works on a copy, so a re-cue finds the input unchanged.
        uint8_t* data = pool_[buffer].data();
        const size_t count = size_t(frames) * input_.channels;
        if (input_.bitsPerSample == 16)
            std::memcpy(data, input_.samples16.data() + size_t(position) * input_.channels, count * 2);
        else
            std::memcpy(data, input_.samples32.data() + size_t(position) * input_.channels, count * 4);
        info.bufferBytes = frames * frameBytes_;
        info.channels = input_.channels;
        info.bytesPerSample = input_.hostBytesPerSample();
        info.bufferPosition = position;
        const double began = secondsNow();
        fx.FXProcessBuffer(slot_, data);
        const double seconds = secondsNow() - began;

        lock.lock();
        processSeconds_ += seconds;
        processedFrames_ += frames;
        ++processedBuffers_;
        recent_[recentNext_++ % recentCount] = {seconds, frames};
        // reCue has already set nextPosition_, so this path must not advance it.
        if (generation != generation_) {
            // Re-cued meanwhile: it may hold the values from before the edit.
            free_.push_back(buffer);
            ++droppedBuffers_;
            continue;
        }
        ready_.push_back({buffer, position, frames, 0});
        nextPosition_ = position + frames;
        if (nextPosition_ >= end_) {
            if (loop_)
                nextPosition_ = 0;
            else
                produced_ = true;
        }
        wake_.notify_all();
    }
}

// Must run before the buffer goes back to free_, where processLoop could overwrite it.
void Player::keep(const Piece& p, uint32_t frames)
{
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

void Player::feedLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        uint64_t h = output_.heardFrames();
        // A piece at stream 2048 with 1024 frames is done once 3072 frames were heard.
        while (!playing_.empty() && playing_.front().stream + playing_.front().frames <= h) {
            const Piece p = playing_.front();
            playing_.pop_front();
            keep(p, p.frames);
            free_.push_back(p.buffer);
            wake_.notify_all();
        }
        // The piece being heard is cut where the output stopped: 4500 heard with its start at 4096
        // keeps 404 frames.
        if (stopping_) {
            h = output_.heardFrames();
            output_.stop();
            if (!playing_.empty() && h > playing_.front().stream)
                keep(playing_.front(), static_cast<uint32_t>(h - playing_.front().stream));
            endSeconds_ = secondsNow();
            return;
        }
        // The thread runs on after this, until finish sets stopping_.
        if (produced_ && ready_.empty() && playing_.empty() && !finished_) {
            finished_ = true;
            endSeconds_ = secondsNow();
        }
        if (!paused_ && int(playing_.size()) < queueLength_ && !ready_.empty()) {
            Piece p = ready_.front();
            ready_.pop_front();
            // The first buffer is no underrun, as nothing was handed over before it.
            if (handed_ > 0 && h >= handed_)
                ++underruns_;  // the output had played everything before this buffer was ready
            p.stream = handed_;
            handed_ += p.frames;
            handedEnd_ = p.position + p.frames;
            // At the end this is 0 with loop, else end_, which reCue takes as nothing left to
            // process.
            handedNext_ = handedEnd_ >= end_ ? (loop_ ? 0 : end_) : handedEnd_;
            playing_.push_back(p);
            output_.submit(pool_[p.buffer].data(), p.frames);
            wake_.notify_all();
            continue;
        }
        // The output's progress does not signal wake_, so it is polled every 2 ms.
        wake_.wait_for(lock, std::chrono::milliseconds(2));
    }
}
