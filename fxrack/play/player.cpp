/*
 * Carries audio from a source through a chain of plug-ins to an output and on to an optional sink,
 * as numbered pieces that name their buffers by index. The processing thread reads a piece,
 * processes a copy of its input and queues it in ready_; the feeding thread moves it to playing_,
 * submits it, and recycles its buffer once heard. A re-cue moves ready pieces to replay_, so they
 * pass through the chain again without being read again. One mutex guards the queues, free lists
 * and counters, and is released around reading, processing and appending. Call start() once, then
 * finish() before relying on summary().
 */
#include "play/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace fxrack {

// At 44100 Hz, 512-frame buffers give 2205 / 512 = 4.3, so 5; 4096-frame buffers give 0.54, raised
// to the minimum of 2.
int outputQueueLength(uint32_t bufferFrames, uint32_t rate)
{
    // In time, not in buffers: tiny buffers need many to cover the moments
    // a thread waits to be scheduled.
    return std::clamp(int(std::ceil(0.05 * rate / bufferFrames)), 2, 1 << 16);
}

double secondsNow()
{
    // The counter's zero point is arbitrary, so only differences between two calls mean anything.
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

Player::Player(Chain& chain, const OutputFormat& format, uint32_t frames, PlaySource& source,
               HeardSink* heard, uint32_t bufferFrames, uint32_t start, bool loop, AudioOutput& output,
               int queueLength)
    : chain_(chain), format_(format), end_(frames), source_(source), heard_(heard),
      bufferFrames_(bufferFrames), loop_(loop), output_(output), queueLength_(queueLength),
      frameBytes_(format.channels * format.hostBytesPerSample), readPosition_(start), handedNext_(start),
      handedEnd_(start)
{
    // A quarter of a second processed ahead, at least four buffers.
    ahead_ = std::clamp(int(std::ceil(0.25 * format.sampleRate / bufferFrames)), 4, 1 << 18);
    // Inputs are kept until handed over: those ready, the one in flight,
    // those to process again. Processed buffers also wait in the output's
    // queue, and one on its way to the sink.
    inputs_.resize(size_t(ahead_) + 2);
    // With 512-frame buffers at 44100 Hz, ahead_ is 22; a queue of 5 then gives 24 inputs and 29
    // processed buffers. The pools are never resized afterwards, which lets both threads use a
    // buffer by index without the lock.
    processed_.resize(size_t(ahead_) + queueLength_ + 2);
    for (auto* pool : {&inputs_, &processed_})
        for (std::vector<uint8_t>& b : *pool)
            b.resize(size_t(bufferFrames) * frameBytes_);
    for (int i = 0; i < int(inputs_.size()); ++i)
        freeInputs_.push_back(i);
    for (int i = 0; i < int(processed_.size()); ++i)
        freeProcessed_.push_back(i);
    // Reading is taken to begin at frame 0, so only another start needs a seek before the first
    // read.
    seekPending_ = start != 0;
}

Player::~Player() { finish(); }

void Player::start()
{
    startSeconds_ = secondsNow();
    processor_ = std::thread([this] { processLoop(); });
    feeder_ = std::thread([this] { feedLoop(); });
}

void Player::finish()
{
    {
        // Set under the lock, so that a thread between testing its condition and going to sleep
        // cannot miss it.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // A pause still open is closed here, or its time would be missing from the summary.
        if (paused_)
            pausedSeconds_ += secondsNow() - pauseBegan_;
        paused_ = false;
    }
    wake_.notify_all();
    if (processor_.joinable())
        processor_.join();
    if (feeder_.joinable())
        feeder_.join();
    // The feeder stamps the end itself; this covers a player whose threads never ran. The
    // joinable() tests likewise let the destructor call finish() again.
    if (endSeconds_ == 0)
        endSeconds_ = secondsNow();
}

bool Player::finished()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_ || !failure_.empty();
}

std::string Player::failure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void Player::fail(const std::string& why)
{
    // Call with mutex_ held. The first reason wins, and since an empty failure_ means no failure,
    // `why` must not be empty.
    if (failure_.empty())
        failure_ = why;
    wake_.notify_all();
}

// Pieces to process again stay in playing order.
void Player::keepForReplay(const Piece& p)
{
    // Appending would not do: with 5 and 6 ready, 7 in flight and 8 and 9 still in replay_, a
    // re-cue makes it 5, 6, 8, 9, and 7 must go between 6 and 8 when it comes back.
    auto at = std::find_if(replay_.begin(), replay_.end(), [&](const Piece& r) { return r.order > p.order; });
    Piece kept = p;
    kept.buffer = -1;
    replay_.insert(at, kept);
}

void Player::reCue()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Marks the piece in flight as stale; processLoop compares this number when the chain
        // returns and puts that piece into replay_ itself.
        ++generation_;
        droppedBuffers_ += ready_.size();
        for (const Piece& p : ready_) {
            freeProcessed_.push_back(p.buffer);
            keepForReplay(p);
        }
        ready_.clear();
        // Going back to the first piece not handed over makes canProcess() choose replays until
        // nextOrder_ catches up with readOrder_.
        nextOrder_ = handedOrder_;
        // With nothing left to process the edit can never be heard, so it is not counted.
        // Otherwise the delay is what the output still holds: 2560 frames handed over and 1000
        // heard give 1560.
        if (inFlight_ || !replay_.empty() || !sourceDone_) {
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

void Player::togglePause()
{
    // Holding the lock across the output's call keeps paused_ in step with it, so the feeder does
    // not take a pause for a dry output. Processing goes on meanwhile until ahead_ buffers are
    // ready.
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

uint32_t Player::heardPosition()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stream frames count on across loops while positions start again, so the piece translates
    // between them: one at stream 1000 and position 0 gives position 100 when 1100 frames are
    // heard.
    const uint64_t h = output_.heardFrames();
    for (const Piece& p : playing_)
        if (h < p.stream + p.frames)
            return p.position + static_cast<uint32_t>(h > p.stream ? h - p.stream : 0);
    return handedEnd_;
}

Player::Status Player::status()
{
    std::lock_guard<std::mutex> lock(mutex_);
    double seconds = 0, frames = 0;
    // Slots of the ring not filled yet hold zeros and add nothing to either sum.
    for (const Timing& t : recent_) {
        seconds += t.seconds;
        frames += t.frames;
    }
    return {paused_, int(ready_.size() + playing_.size()), frames > 0 ? seconds / (frames / format_.sampleRate) : 0,
            underruns_};
}

Player::Summary Player::summary()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const double audioSeconds = double(processedFrames_) / format_.sampleRate;
    return {heardFrames_,      endSeconds_ - startSeconds_,
            pausedSeconds_,    pauseCount_,
            audioSeconds > 0 ? processSeconds_ / audioSeconds : 0,
            processedBuffers_, droppedBuffers_,
            underruns_,        lateHandOvers_,
            reCues_};
}

void Player::wakeProcessor()
{
    // Call with mutex_ held: the flag is set under the same lock before the wait, so skipping the
    // notification cannot lose a wake-up.
    if (processorWaiting_)
        wake_.notify_all();
}

bool Player::canProcess() const
{
    if (int(ready_.size()) >= ahead_ || freeProcessed_.empty())
        return false;
    // Kept pieces come before new reads. Matching the order number stops a later piece from
    // overtaking one that is not back in replay_ yet.
    if (nextOrder_ < readOrder_)
        return !replay_.empty() && replay_.front().order == nextOrder_;
    return !sourceDone_ && !freeInputs_.empty();
}

void Player::processLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!(stopping_ || !failure_.empty() || canProcess())) {
            processorWaiting_ = true;
            wake_.wait(lock, [this] { return stopping_ || !failure_.empty() || canProcess(); });
            processorWaiting_ = false;
        }
        if (stopping_ || !failure_.empty())
            return;
        Piece p;
        const bool fresh = nextOrder_ == readOrder_;
        if (fresh) {
            p.input = freeInputs_.back();
            freeInputs_.pop_back();
            p.order = readOrder_++;
            p.position = readPosition_;
            // A piece never crosses the end: with end_ 1000 and 512-frame buffers the second has
            // 488 frames, and a loop starts a new piece at 0.
            p.frames = std::min(bufferFrames_, end_ - readPosition_);
            readPosition_ += p.frames;
            if (readPosition_ >= end_) {
                if (loop_)
                    readPosition_ = 0;
                else
                    sourceDone_ = true;
            }
        } else {
            p = replay_.front();
            replay_.pop_front();
        }
        ++nextOrder_;
        p.buffer = freeProcessed_.back();
        freeProcessed_.pop_back();
        // Remembered under the lock, to tell afterwards whether a re-cue came while the chain was
        // working.
        const uint64_t generation = generation_;
        inFlight_ = true;
        // The piece's buffers are out of the free lists and in no queue, so no other thread
        // touches them while the lock is open.
        lock.unlock();

        std::string why;
        bool read = true;
        if (fresh) {
            uint8_t* input = inputs_[p.input].data();
            if (seekPending_)
                read = source_.seek(p.position, &why);
            read = read && source_.read(input, p.frames, &why);
            seekPending_ = p.position + p.frames >= end_;  // the next piece starts the loop again
        }
        double seconds = 0;
        if (read) {
            // The chain works in place, so it gets a copy; the input must stay unprocessed for a
            // re-cue.
            std::memcpy(processed_[p.buffer].data(), inputs_[p.input].data(), size_t(p.frames) * frameBytes_);
            seconds = chain_.process(processed_[p.buffer].data(), p.frames, format_.channels,
                                     format_.hostBytesPerSample, p.position);
        }

        lock.lock();
        inFlight_ = false;
        if (!read) {
            fail(why);
            return;
        }
        // Buffers dropped below count too, so the load reflects the work done, not just what was
        // played.
        processSeconds_ += seconds;
        processedFrames_ += p.frames;
        ++processedBuffers_;
        recent_[recentNext_++ % recentCount] = {seconds, p.frames};
        if (generation != generation_) {
            // Re-cued meanwhile: it may hold the values from before the edit.
            freeProcessed_.push_back(p.buffer);
            keepForReplay(p);
            ++droppedBuffers_;
        } else {
            ready_.push_back(p);
        }
        // The feeder looks every few milliseconds; waking it per buffer would
        // cost more than tiny buffers take to process.
    }
}

void Player::feedLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Read once per round; pieces that end at or before this frame are complete and go to the
        // sink in playing order.
        uint64_t h = output_.heardFrames();
        // What was heard goes on to the sink, outside the lock.
        while (!playing_.empty() && playing_.front().stream + playing_.front().frames <= h) {
            const Piece p = playing_.front();
            playing_.pop_front();
            lock.unlock();
            std::string why;
            const bool kept = !heard_ || heard_->append(processed_[p.buffer].data(), p.frames, &why);
            lock.lock();
            heardFrames_ += p.frames;
            // Only now may the processing thread overwrite the buffer; freeing it before append()
            // returned would let new samples into what the sink is reading.
            freeProcessed_.push_back(p.buffer);
            wakeProcessor();
            if (!kept)
                fail(why);
        }
        if (stopping_ || !failure_.empty()) {
            h = output_.heardFrames();
            output_.stop();
            if (!playing_.empty() && h > playing_.front().stream) {
                const uint32_t frames = static_cast<uint32_t>(h - playing_.front().stream);
                std::string why;
                if (heard_ && !heard_->append(processed_[playing_.front().buffer].data(), frames, &why))
                    fail(why);
                heardFrames_ += frames;
            }
            endSeconds_ = secondsNow();
            return;
        }
        // Empty queues are not enough: a piece in flight is in none of them. The loop keeps
        // running after this until finish() stops it.
        if (sourceDone_ && replay_.empty() && !inFlight_ && ready_.empty() && playing_.empty() &&
            nextOrder_ == readOrder_ && !finished_) {
            finished_ = true;
            endSeconds_ = secondsNow();
        }
        // The output ran dry: the plug-in's fault when nothing was ready,
        // fxrack's own when the feeder came too late to hand it over.
        if (!dryNoticed_ && !paused_ && handed_ > 0 && h >= handed_ && !(sourceDone_ && ready_.empty())) {
            // The cause is fixed when the dry spell is first seen and counted at the next
            // hand-over, so one spell counts once however many rounds it lasts.
            dryNoticed_ = true;
            dryWhileReady_ = !ready_.empty();
        }
        if (!paused_ && int(playing_.size()) < queueLength_ && !ready_.empty()) {
            Piece p = ready_.front();
            ready_.pop_front();
            if (dryNoticed_)
                ++(dryWhileReady_ ? lateHandOvers_ : underruns_);
            dryNoticed_ = false;
            freeInputs_.push_back(p.input);  // no re-cue reaches back past it now
            p.input = -1;
            ++handedOrder_;
            // The piece starts where the frames handed over so far end, so handed_ may grow only
            // after this.
            p.stream = handed_;
            handed_ += p.frames;
            handedEnd_ = p.position + p.frames;
            // With end_ 1000, a piece of 488 frames at 512 sets handedEnd_ to 1000, and
            // handedNext_ to 0 when looping.
            handedNext_ = handedEnd_ >= end_ ? (loop_ ? 0 : end_) : handedEnd_;
            playing_.push_back(p);
            output_.submit(processed_[p.buffer].data(), p.frames);
            wakeProcessor();
            continue;
        }
        // The timeout is what notices progress in the output and new ready buffers, as neither
        // notifies; a re-cue, a failure or finish() ends the wait early.
        wake_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

}  // namespace fxrack
