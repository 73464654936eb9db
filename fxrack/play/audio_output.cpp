/*
 * Gives playback two interchangeable outputs: one that only counts time by the performance
 * counter, and one that feeds a Windows wave device. The caller hands over buffers with submit()
 * and asks heardFrames() how far the listener has got. Both classes keep a total of frames handed
 * over and never report more than that as heard. The functions at the end create them, and a wave
 * output is handed out only once its device is open and its buffers are prepared.
 */
#include "play/audio_output.h"

#include <mmreg.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "samples24.h"

namespace fxrack {

namespace {

// ---- the clock

class ClockOutput : public AudioOutput {
public:
    explicit ClockOutput(const OutputFormat& format) : rate_(format.sampleRate)
    {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        ticksPerSecond_ = double(f.QuadPart);
    }
    std::string name() const override { return "the clock (no sound device)"; }
    uint64_t heardFrames() override
    {
        // Part frames are dropped and the result stops at what was handed over: at 48000 Hz with
        // 24000 frames submitted, 0.25 s gives 12000, and 1 s still gives 24000.
        const double frames = std::floor(framesAt(now()));
        return frames >= double(handed_) ? handed_ : static_cast<uint64_t>(frames);
    }
    void submit(const void*, uint32_t frames) override
    {
        const int64_t t = now();
        // If 1000 frames were handed over and the clock stands at 1500, the new buffer starts at
        // 1000 now; otherwise its first 500 frames would count as heard at once. A paused clock
        // keeps its anchor.
        if (!running_ || (!paused_ && framesAt(t) >= double(handed_))) {
            // The start, or the clock ran out of audio: it plays on from now.
            anchorFrames_ = double(handed_);
            anchorTicks_ = t;
            running_ = true;
        }
        handed_ += frames;
    }
    void pause() override
    {
        if (paused_)
            return;
        // The position must be taken before paused_ is set, because framesAt() returns the old
        // anchor once it is.
        anchorFrames_ = double(heardFrames());
        paused_ = true;
    }
    void resume() override
    {
        if (!paused_)
            return;
        // Counting restarts at the present tick, so the time spent paused is not heard as audio.
        anchorTicks_ = now();
        paused_ = false;
    }
    void stop() override
    {
        // Frames not yet heard are forgotten by lowering handed_ to the position. The clock stays
        // paused, so it needs resume() before it moves again.
        pause();
        handed_ = heardFrames();
    }

private:
    static int64_t now()
    {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        return t.QuadPart;
    }
    double framesAt(int64_t t) const
    {
        if (!running_ || paused_)
            return anchorFrames_;
        // Elapsed ticks turned into frames: 5,000,000 ticks at 10,000,000 a second are 0.5 s,
        // which at 44100 Hz adds 22050 frames.
        return anchorFrames_ + double(t - anchorTicks_) / ticksPerSecond_ * rate_;
    }
    double rate_;
    double ticksPerSecond_ = 1;
    uint64_t handed_ = 0;
    // The position at the tick anchorTicks_; before the start and during a pause it is the
    // position itself.
    double anchorFrames_ = 0;
    int64_t anchorTicks_ = 0;
    bool running_ = false;
    bool paused_ = false;
};

// ---- the wave output

constexpr GUID pcmSubFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// deviceBits is the size of a sample's container. At 16 the plain PCM format is enough; 32 needs
// the extensible one to say that 24 of the bits are valid. Stereo in 32 bits gives blocks of 8
// bytes, at 48000 Hz 384000 bytes a second.
WAVEFORMATEXTENSIBLE waveFormat(const OutputFormat& f, uint16_t deviceBits)
{
    WAVEFORMATEXTENSIBLE w{};
    w.Format.wFormatTag = deviceBits == 16 ? WAVE_FORMAT_PCM : WAVE_FORMAT_EXTENSIBLE;
    w.Format.nChannels = f.channels;
    w.Format.nSamplesPerSec = f.sampleRate;
    w.Format.wBitsPerSample = deviceBits;
    w.Format.nBlockAlign = static_cast<WORD>(f.channels * deviceBits / 8);
    w.Format.nAvgBytesPerSec = f.sampleRate * w.Format.nBlockAlign;
    if (deviceBits != 16) {
        // The size of what follows the basic header, not of the whole structure.
        w.Format.cbSize = sizeof w - sizeof w.Format;
        w.Samples.wValidBitsPerSample = 24;
        w.dwChannelMask = f.channels == 2 ? SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT : SPEAKER_FRONT_CENTER;
        w.SubFormat = pcmSubFormat;
    }
    return w;
}

std::string mmText(MMRESULT result)
{
    char text[MAXERRORLENGTH] = "";
    waveOutGetErrorTextA(result, text, sizeof text);
    // Falls back to the bare number when the system has no text for the code.
    return text[0] ? text : "error " + std::to_string(result);
}

class WaveOutput : public AudioOutput {
public:
    WaveOutput(const std::string& name, const OutputFormat& format) : name_(name), format_(format) {}
    ~WaveOutput() override
    {
        if (!device_)
            return;
        // The reset takes queued buffers back from the device; while they are queued, neither
        // unpreparing nor closing would succeed. The flag check below skips headers that open()
        // never got to.
        waveOutReset(device_);
        for (WAVEHDR& h : headers_)
            if (h.dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(device_, &h, sizeof h);
        waveOutClose(device_);
    }

    bool open(UINT device, uint32_t bufferFrames, int queueLength, std::string* why)
    {
        // 24-bit audio goes out as 24 bits in 32 where the device takes it.
        const uint16_t choices[2] = {uint16_t(format_.hostBytesPerSample == 2 ? 16 : 32), 16};
        MMRESULT result = MMSYSERR_NOERROR;
        for (uint16_t bits : choices) {
            WAVEFORMATEXTENSIBLE w = waveFormat(format_, bits);
            // No callback is asked for, so submit() finds free buffers by looking at the header
            // flags.
            result = waveOutOpen(&device_, device, &w.Format, 0, 0, CALLBACK_NULL);
            if (result == MMSYSERR_NOERROR) {
                deviceBits_ = bits;
                break;
            }
        }
        if (result != MMSYSERR_NOERROR) {
            // Keeps the destructor from closing a device that was never opened.
            device_ = nullptr;
            *why = "cannot open the sound device \"" + name_ + "\" for " + std::to_string(format_.sampleRate) +
                   " Hz (" + mmText(result) + ")";
            return false;
        }
        // Spare headers: the position can report a buffer heard a little
        // before the device marks it done.
        const size_t bytes = size_t(bufferFrames) * format_.channels * (deviceBits_ / 8);
        // Both lists get their final size before the first header is prepared, since the device
        // keeps using the headers and data at these addresses.
        headers_.resize(size_t(queueLength) + 4);
        data_.resize(headers_.size());
        for (size_t i = 0; i < headers_.size(); ++i) {
            data_[i].resize(bytes);
            headers_[i] = WAVEHDR{};
            headers_[i].lpData = reinterpret_cast<LPSTR>(data_[i].data());
            headers_[i].dwBufferLength = static_cast<DWORD>(bytes);
            result = waveOutPrepareHeader(device_, &headers_[i], sizeof headers_[i]);
            if (result != MMSYSERR_NOERROR) {
                *why = "cannot prepare the sound device's buffers (" + mmText(result) + ")";
                return false;
            }
        }
        return true;
    }

    std::string name() const override { return name_; }

    uint64_t heardFrames() override
    {
        MMTIME t{};
        t.wType = TIME_SAMPLES;
        if (waveOutGetPosition(device_, &t, sizeof t) == MMSYSERR_NOERROR) {
            uint32_t samples = t.u.sample;
            // A driver may answer in another unit than the one asked for and says so in wType;
            // bytes are turned into frames here.
            if (t.wType == TIME_BYTES)
                samples = t.u.cb / (format_.channels * (deviceBits_ / 8));
            // Unsigned subtraction carries over the wrap: from 4294967290 to 10 is a step of 16
            // frames.
            heard_ += uint32_t(samples - lastPosition_);  // the device's count wraps at 2^32
            lastPosition_ = samples;
        }
        return std::min(heard_, handed_);
    }

    void submit(const void* samples, uint32_t frames) override
    {
        WAVEHDR* h = nullptr;
        // Blocks the caller until a buffer is free, for at most 2000 rounds of Sleep(1).
        for (int waited = 0; !h && waited < 2000; ++waited) {
            for (WAVEHDR& candidate : headers_)
                if (!(candidate.dwFlags & WHDR_INQUEUE)) {
                    h = &candidate;
                    break;
                }
            if (!h)
                Sleep(1);
        }
        handed_ += frames;
        if (!h) {
            heard_ += frames;  // a device that plays nothing for seconds: the buffer is lost, not waited for
            return;
        }
        const size_t count = size_t(frames) * format_.channels;
        if (format_.hostBytesPerSample == 2) {
            std::memcpy(h->lpData, samples, count * 2);
        } else {
            const auto* in = static_cast<const int32_t*>(samples);
            for (size_t i = 0; i < count; ++i) {
                // Clamping comes first, so the shifts below cannot push a sample beyond the
                // container. 0x123456 becomes 0x12345600 in 32 bits and 0x1234 in 16. The left
                // shift is done unsigned, as negative values had no defined result before C++20.
                const int32_t v = std::clamp(in[i], min24, max24);
                if (deviceBits_ == 32)
                    reinterpret_cast<int32_t*>(h->lpData)[i] = static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
                else
                    reinterpret_cast<int16_t*>(h->lpData)[i] = static_cast<int16_t>(v >> 8);
            }
        }
        // Set each time, so a short buffer plays only its own frames. frames must not exceed the
        // bufferFrames given to open(), which fixed the memory behind lpData.
        h->dwBufferLength = static_cast<DWORD>(count * (deviceBits_ / 8));
        // Clears the done mark alone; the prepared mark must stay, or waveOutWrite refuses the
        // header.
        h->dwFlags &= ~WHDR_DONE;
        waveOutWrite(device_, h, sizeof *h);
    }

    void pause() override { waveOutPause(device_); }
    void resume() override { waveOutRestart(device_); }
    void stop() override
    {
        handed_ = heardFrames();
        waveOutReset(device_);
    }

private:
    std::string name_;
    OutputFormat format_;
    HWAVEOUT device_ = nullptr;
    // The container size the device accepted, which can be 16 even when the host's samples are
    // 24-bit.
    uint16_t deviceBits_ = 16;
    std::vector<WAVEHDR> headers_;
    std::vector<std::vector<uint8_t>> data_;
    uint64_t handed_ = 0;
    uint64_t heard_ = 0;
    uint32_t lastPosition_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> openClockOutput(const OutputFormat& format)
{
    return std::make_unique<ClockOutput>(format);
}

std::vector<std::string> waveOutputNames()
{
    std::vector<std::string> names;
    const UINT count = waveOutGetNumDevs();
    // The position in the list is the device number, so a device whose name can't be read keeps
    // its place with an empty text.
    for (UINT i = 0; i < count; ++i) {
        WAVEOUTCAPSA caps{};
        names.push_back(waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR ? caps.szPname : "");
    }
    return names;
}

std::unique_ptr<AudioOutput> openWaveOutput(UINT device, const std::string& name, const OutputFormat& format,
                                            uint32_t bufferFrames, int queueLength, std::string* why)
{
    auto output = std::make_unique<WaveOutput>(name, format);
    // On failure the half-opened output is destroyed on return, and its destructor gives back the
    // headers and the device.
    if (!output->open(device, bufferFrames, queueLength, why))
        return nullptr;
    return output;
}

}  // namespace fxrack
