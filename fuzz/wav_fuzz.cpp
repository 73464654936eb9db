// Any bytes as a WAV file, read by fxrack's reader and by libsndfile. Where
// libsndfile reads a WAV, ours must read the same format and the same frames
// or refuse it for a reason listed below; what libsndfile refuses, ours must
// refuse too, unless a listed reason says why it reads it.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wavfile.h"

namespace {

struct Bytes : wav::ByteSource {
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
    wav::Refusal refusal;  // ours refused in this way, or none: ours read it
    const char* saying;
    const char* why;
};

const Parting partings[] = {
    {wav::Refusal::unsupported, "",
     "well-formed, in an encoding, channel count or byte order fxrack has no use for, or without audio"},
    {wav::Refusal::none, "after the audio runs past the end of the file",
     "what follows the audio is broken: libsndfile may give up on the whole file, fxrack keeps the audio and says "
     "what it leaves out"},
    {wav::Refusal::none, "a second format chunk after the audio is left out",
     "libsndfile reads on inside a second format chunk and may take its audio from there; fxrack keeps to the "
     "first data chunk"},
    {wav::Refusal::none, "the ds64 data size is unset",
     "libsndfile fails on an RF64 data size of all ones; fxrack reads to the end of the file, as for RIFF"},
    {wav::Refusal::malformed, "two data chunks", "which is the audio? libsndfile takes the last one or gives up"},
    {wav::Refusal::malformed, "two format chunks", "which describes the audio? libsndfile takes the first or gives up"},
    {wav::Refusal::malformed, "chunk runs past the end of the file",
     "a chunk before the audio whose size is broken: libsndfile searches on for chunks it knows, fxrack does not "
     "guess where the next one starts"},
    {wav::Refusal::malformed, "ds64 chunk whose size disagrees with its table",
     "RF64 sizes that contradict themselves: libsndfile reads on or gives up"},
    {wav::Refusal::malformed, "RF64 file without its ds64",
     "an RF64 file whose ds64 chunk is short or missing has no sizes to trust; libsndfile searches on"},
};

bool allowed(wav::Refusal refusal, const std::string& said)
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

bool readOurs(Bytes& bytes, wav::Reader& reader, Audio* audio, std::string* why)
{
    if (!reader.open(bytes, why))
        return false;
    const wav::Format& f = reader.format();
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

}  // namespace

namespace {
// The format chunk and the audio that `reader` found, as a file of their own.
std::string audioAlone(const wav::Reader& reader, const std::string& audio)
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
    wav::Reader reader;
    Audio ours, theirs;
    std::string why;
    const bool weRead = readOurs(ourBytes, reader, &ours, &why);
    const bool theyRead = readTheirs(theirBytes, &theirs);
    std::string said = why;
    for (const std::string& n : reader.notices())
        said += "; " + n;

    if (theyRead && !weRead) {
        if (!allowed(reader.refusal(), said))
            disagree("libsndfile reads a WAV that ours refuses without a listed reason", said, size);
        return 0;
    }
    if (!theyRead && weRead) {
        if (allowed(wav::Refusal::none, said))
            return 0;
        // libsndfile reads some chunks that fxrack only passes on (LIST, cue
        // and the like) and refuses a file whose such chunk is malformed:
        // then the audio alone, in a file of its own, must read the same.
        if (reader.chunks().size() == 1)
            disagree(("ours reads a WAV that libsndfile refuses: " + theirs.error).c_str(), said, size);
        std::string alone = audioAlone(reader, ours.raw);
        Bytes aloneBytes(reinterpret_cast<const uint8_t*>(alone.data()), alone.size());
        if (!readTheirs(aloneBytes, &theirs))
            disagree(("ours reads a WAV whose audio alone libsndfile refuses: " + theirs.error).c_str(), said, size);
    }
    if (!weRead || allowed(wav::Refusal::none, said))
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
