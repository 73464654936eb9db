// Any bytes as a WAV file, read by fxrack's reader and by libsndfile. Where
// libsndfile reads a WAV, ours must read the same format and the same frames
// or refuse it for a reason listed below; what libsndfile refuses, ours must
// refuse too, unless a listed reason says why it reads it.
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wav/wavfile.h"

namespace {

struct Bytes : fxrack::ByteSource {
    const uint8_t* data;
    size_t length;
    sf_count_t at = 0;  // libsndfile's position
    Bytes(const uint8_t* d, size_t n) : data(d), length(n) {}
    uint64_t size() override { return length; }
    bool readAt(uint64_t offset, void* out, size_t count, size_t* got) override
    {
        *got = offset >= length ? 0 : std::min<size_t>(count, length - size_t(offset));
        if (*got)
            std::memcpy(out, data + offset, *got);
        return true;
    }
};

sf_count_t byteLength(void* user) { return sf_count_t(static_cast<Bytes*>(user)->length); }
sf_count_t byteSeek(sf_count_t offset, int whence, void* user)
{
    auto b = static_cast<Bytes*>(user);
    const sf_count_t base = whence == SEEK_CUR ? b->at : whence == SEEK_END ? sf_count_t(b->length) : 0;
    b->at = std::max<sf_count_t>(0, base + offset);
    return b->at;
}
sf_count_t byteRead(void* out, sf_count_t count, void* user)
{
    auto b = static_cast<Bytes*>(user);
    size_t got = 0;
    b->readAt(uint64_t(b->at), out, size_t(count), &got);
    b->at += sf_count_t(got);
    return sf_count_t(got);
}
sf_count_t byteWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t byteTell(void* user) { return static_cast<Bytes*>(user)->at; }

struct Audio {
    int channels = 0, rate = 0, bits = 0;
    bool isFloat = false;
    std::vector<double> samples;  // 1.0 = full scale, as libsndfile reads doubles
    std::string error;            // why libsndfile refused it
    std::string raw;              // the audio's bytes, as ours read them
};

// Where the two readers may part, and why. Reasons are parts of our reader's
// refusal or notices.
struct Parting {
    fxrack::Refusal refusal;  // ours refused in this way, or none: ours read it
    const char* saying;
    const char* why;
};

const Parting partings[] = {
    {fxrack::Refusal::unsupported, "",
     "well-formed, in an encoding, channel count or byte order fxrack has no use for, or without audio"},
    {fxrack::Refusal::none, "after the audio runs past the end of the file",
     "what follows the audio is broken: libsndfile may give up on the whole file, fxrack keeps the audio and says "
     "what it leaves out"},
    {fxrack::Refusal::none, "a second format chunk after the audio is left out",
     "libsndfile reads on inside a second format chunk and may take its audio from there; fxrack keeps to the "
     "first data chunk"},
    {fxrack::Refusal::none, "the ds64 data size is unset",
     "libsndfile fails on an RF64 data size of all ones; fxrack reads to the end of the file, as for RIFF"},
    {fxrack::Refusal::malformed, "two data chunks", "which is the audio? libsndfile takes the last one or gives up"},
    {fxrack::Refusal::malformed, "two format chunks", "which describes the audio? libsndfile takes the first or gives up"},
    {fxrack::Refusal::malformed, "chunk runs past the end of the file",
     "a chunk before the audio whose size is broken: libsndfile searches on for chunks it knows, fxrack does not "
     "guess where the next one starts"},
    {fxrack::Refusal::malformed, "ds64 chunk whose size disagrees with its table",
     "RF64 sizes that contradict themselves: libsndfile reads on or gives up"},
    {fxrack::Refusal::malformed, "RF64 file without its ds64",
     "an RF64 file whose ds64 chunk is short or missing has no sizes to trust; libsndfile searches on"},
};

bool allowed(fxrack::Refusal refusal, const std::string& said)
{
    for (const Parting& p : partings)
        if (p.refusal == refusal && said.find(p.saying) != std::string::npos)
            return true;
    return false;
}

const uint8_t* input;
size_t inputSize;

// Stops with the input kept in wav_fuzz-disagreement.wav.
[[noreturn]] void disagree(const char* what, const std::string& ours, size_t size)
{
    std::fprintf(stderr, "wav_fuzz: %s (%zu bytes, kept in wav_fuzz-disagreement.wav; ours: %s)\n", what, size,
                 ours.c_str());
    if (FILE* f = std::fopen("wav_fuzz-disagreement.wav", "wb")) {
        std::fwrite(input, 1, inputSize, f);
        std::fclose(f);
    }
    std::abort();
}

bool readOurs(Bytes& bytes, fxrack::Reader& reader, Audio* audio, std::string* why)
{
    if (!reader.open(bytes, why))
        return false;
    const fxrack::Format& f = reader.format();
    audio->channels = f.channels;
    audio->rate = int(f.sampleRate);
    audio->bits = f.bitsPerSample;
    audio->isFloat = f.isFloat;
    std::vector<uint8_t> raw(size_t(reader.frames()) * f.bytesPerFrame());
    if (reader.read(raw.data(), size_t(reader.frames()), why) != reader.frames())
        return false;
    audio->raw.assign(raw.begin(), raw.end());
    const uint8_t* p = raw.data();
    for (size_t i = 0; i < size_t(reader.frames()) * f.channels; ++i) {
        if (f.bitsPerSample == 16) {
            audio->samples.push_back(int16_t(p[0] | (p[1] << 8)) / 32768.0);
            p += 2;
        } else if (f.bitsPerSample == 24) {
            audio->samples.push_back(((int32_t(p[0] | (p[1] << 8) | (p[2] << 16)) ^ 0x800000) - 0x800000) / 8388608.0);
            p += 3;
        } else {
            uint32_t v;
            std::memcpy(&v, p, 4);
            float x;
            std::memcpy(&x, p, 4);
            audio->samples.push_back(f.isFloat ? double(x) : int32_t(v) / 2147483648.0);
            p += 4;
        }
    }
    return true;
}

bool readTheirs(Bytes& bytes, Audio* audio)
{
    // libsndfile takes a file for a WAV by these marks alone; anything else
    // would go to its other readers (MPEG among them, slow on noise).
    static const char* const marks[] = {"RIFF", "RIFX", "RF64", "BW64"};
    bool marked = false;
    for (const char* mark : marks)
        marked = marked || (bytes.length >= 4 && std::memcmp(bytes.data, mark, 4) == 0);
    if (!marked) {
        audio->error = "not marked as a WAV file";
        return false;
    }
    SF_VIRTUAL_IO io{byteLength, byteSeek, byteRead, byteWrite, byteTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &bytes);
    if (!file) {
        audio->error = sf_strerror(nullptr);
        return false;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const bool wave = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
    audio->channels = info.channels;
    audio->rate = info.samplerate;
    audio->bits = sub == SF_FORMAT_PCM_16 ? 16 : sub == SF_FORMAT_PCM_24 ? 24 : sub == SF_FORMAT_PCM_32 ? 32
                : sub == SF_FORMAT_FLOAT ? 32 : 0;
    audio->isFloat = sub == SF_FORMAT_FLOAT;
    if (wave && audio->bits && info.channels > 0 && info.frames > 0 && info.frames < (1 << 24)) {
        audio->samples.resize(size_t(info.frames) * info.channels);
        audio->samples.resize(size_t(sf_readf_double(file, audio->samples.data(), info.frames)) * info.channels);
    }
    sf_close(file);
    return wave;
}

// libsndfile in a child process, asked one input at a time under a time
// limit: Debian's 1.2.0 loops for ever on some broken chunk sizes, and a hang
// of libsndfile's says nothing of ours; it counts as a refusal, and a new
// child takes over.
bool writeAll(int fd, const void* data, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, static_cast<const char*>(data) + done, size - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads exactly `size` bytes, waiting at most `milliseconds` for each piece.
bool readAll(int fd, void* data, size_t size, int milliseconds)
{
    for (size_t done = 0; done < size;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, milliseconds) <= 0)
            return false;
        const ssize_t n = read(fd, static_cast<char*>(data) + done, size - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

struct Answer {
    int32_t read, channels, rate, bits, isFloat, errorSize;
    uint64_t samples;
};

[[noreturn]] void serveSndfile(int requests, int answers)
{
    for (;;) {
        uint64_t size = 0;
        if (!readAll(requests, &size, sizeof size, -1))
            _exit(0);
        std::vector<uint8_t> data(size_t(size) + 1);
        if (!readAll(requests, data.data(), size_t(size), -1))
            _exit(0);
        Bytes bytes(data.data(), size_t(size));
        Audio a;
        const Answer answer{readTheirs(bytes, &a), a.channels, a.rate, a.bits, a.isFloat,
                            int32_t(a.error.size()), a.samples.size()};
        if (!writeAll(answers, &answer, sizeof answer) || !writeAll(answers, a.error.data(), a.error.size()) ||
            !writeAll(answers, a.samples.data(), a.samples.size() * sizeof(double)))
            _exit(1);
    }
}

bool readTheirsInAChild(const Bytes& bytes, Audio* audio)
{
    static pid_t child = 0;
    static int requests = -1, answers = -1;
    if (child == 0) {
        signal(SIGPIPE, SIG_IGN);  // a child that died is noticed by its answer
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            std::abort();
        child = fork();
        if (child == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            serveSndfile(toChild[0], fromChild[1]);
        }
        close(toChild[0]);
        close(fromChild[1]);
        requests = toChild[1];
        answers = fromChild[0];
    }
    const uint64_t size = bytes.length;
    Answer answer{};
    if (writeAll(requests, &size, sizeof size) && writeAll(requests, bytes.data, bytes.length) &&
        readAll(answers, &answer, sizeof answer, 5000)) {
        audio->error.resize(size_t(answer.errorSize));
        audio->samples.resize(size_t(answer.samples));
        if (readAll(answers, audio->error.data(), audio->error.size(), 5000) &&
            readAll(answers, audio->samples.data(), audio->samples.size() * sizeof(double), 5000)) {
            audio->channels = answer.channels;
            audio->rate = answer.rate;
            audio->bits = answer.bits;
            audio->isFloat = answer.isFloat != 0;
            return answer.read != 0;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(requests);
    close(answers);
    child = 0;
    *audio = Audio();
    audio->error = "libsndfile did not finish within 5 s";
    return false;
}

}  // namespace

namespace {
// The format chunk and the audio that `reader` found, as a file of their own.
std::string audioAlone(const fxrack::Reader& reader, const std::string& audio)
{
    auto le32 = [](uint64_t v) {
        std::string s;
        for (int i = 0; i < 4; ++i)
            s += char(v >> (8 * i));
        return s;
    };
    const std::vector<uint8_t>& fmt = reader.fmtChunk();
    std::string chunks = "fmt " + le32(fmt.size()) + std::string(fmt.begin(), fmt.end()) +
                         (fmt.size() % 2 ? std::string(1, '\0') : "") + "data" + le32(audio.size()) + audio;
    return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    input = data;
    inputSize = size;
    Bytes ourBytes(data, size), theirBytes(data, size);
    fxrack::Reader reader;
    Audio ours, theirs;
    std::string why;
    const bool weRead = readOurs(ourBytes, reader, &ours, &why);
    const bool theyRead = readTheirsInAChild(theirBytes, &theirs);
    std::string said = why;
    for (const std::string& n : reader.notices())
        said += "; " + n;

    if (theyRead && !weRead) {
        if (!allowed(reader.refusal(), said))
            disagree("libsndfile reads a WAV that ours refuses without a listed reason", said, size);
        return 0;
    }
    if (!theyRead && weRead) {
        if (allowed(fxrack::Refusal::none, said))
            return 0;
        // libsndfile reads some chunks that fxrack only passes on (LIST, cue
        // and the like) and refuses a file whose such chunk is malformed:
        // then the audio alone, in a file of its own, must read the same.
        if (reader.chunks().size() == 1)
            disagree(("ours reads a WAV that libsndfile refuses: " + theirs.error).c_str(), said, size);
        std::string alone = audioAlone(reader, ours.raw);
        Bytes aloneBytes(reinterpret_cast<const uint8_t*>(alone.data()), alone.size());
        if (!readTheirsInAChild(aloneBytes, &theirs))
            disagree(("ours reads a WAV whose audio alone libsndfile refuses: " + theirs.error).c_str(), said, size);
    }
    if (!weRead || allowed(fxrack::Refusal::none, said))
        return 0;
    if (theirs.bits == 0) {  // an encoding fxrack does not read, yet ours took it
        disagree("ours reads what libsndfile reads in another encoding", said, size);
    }
    if (ours.channels != theirs.channels || ours.rate != theirs.rate || ours.bits != theirs.bits ||
        ours.isFloat != theirs.isFloat)
        disagree("the format differs", said, size);
    if (ours.samples.size() != theirs.samples.size())
        disagree(("the frame count differs: libsndfile reads " +
                  std::to_string(theirs.samples.size() / std::max(1, theirs.channels)) + ", ours " +
                  std::to_string(ours.samples.size() / std::max(1, ours.channels)))
                     .c_str(),
                 said, size);
    for (size_t i = 0; i < ours.samples.size(); ++i) {
        const double a = ours.samples[i], b = theirs.samples[i];
        if (!(a == b || (std::isnan(a) && std::isnan(b))))
            disagree(("sample " + std::to_string(i) + " differs").c_str(), said, size);
    }
    return 0;
}
