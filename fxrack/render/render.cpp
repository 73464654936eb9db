// fxrack render: a WAV file through a plug-in, buffer by buffer, as the host
// renders; with --into, several files, each in a child process.
#include "render/render.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/chain.h"
#include "core/hostlib.h"
#include "core/options.h"
#include "core/outputs.h"
#include "core/paramsfile.h"
#include "core/pluginguard.h"
#include "core/report.h"
#include "core/session.h"
#include "paramsettings.h"
#include "paramtext.h"
#include "render/batch.h"
#include "slots.h"
#include "suitetables.h"
#include "wav/wavfile.h"

namespace fxrack {

namespace {

// A level with its sign, to a tenth of a decibel; one that rounds to zero
// has none ("0.0", never "-0.0").
std::string dbfs(double peak)
{
    if (peak <= 0)
        return "-Inf dBFS";
    const double level = std::round(200 * std::log10(peak)) / 10;
    return printed(level == 0 ? "0.0 dBFS" : "%+.1f dBFS", level);
}

// Processing time to the precision a clock of milliseconds gives, and the
// speed only where that time says something.
std::string processingTime(double seconds, double audioSeconds)
{
    if (seconds < 0.001)
        return "processed in under 1 ms";
    const std::string time = seconds < 1 ? printed("%.0f ms", seconds * 1000) : printed("%.2f s", seconds);
    return printed("processed in %s (%.0fx real time)", time.c_str(), audioSeconds / seconds);
}

bool endsWithDll(const std::string& path)
{
    return path.size() > 4 && lstrcmpiA(path.c_str() + path.size() - 4, ".dll") == 0;
}

constexpr OptionRow renderOptions[] = {
    setOption,
    presetOption,
    paramsOption,
    saveParamsOption,
    slotOption,
    bufferOption,
    startOption,
    tailOption,
    {"--stereo", nullptr, "process a mono file as two equal channels and write stereo"},
    {"--into", "DIR", "render every IN.wav given into DIR under its own name, as many at once as there are cores"},
    {.name = "--jobs",
     .value = "N",
     .help = "with --into: render N files at once",
     .kind = OptionKind::count,
     .lowest = 1,
     .highest = 1024,
     .fallbackText = "default: as many as there are cores",
     .rangeInHelp = false},
};

struct RenderOptions {
    std::vector<PluginChoice> choices;  // the chain's plug-ins in the order they process, each with its options
    std::string input, output;
    std::string into;                 // --into DIR: every input rendered into it
    uint32_t jobs = 0;                // --jobs N: files rendered at once with --into, 0 for the cores
    std::vector<std::string> inputs;  // with --into
    std::vector<std::string> passOn;  // with --into: the arguments each input's render takes after the plug-in
    bool stereo = false;  // a mono input processed as two equal channels, written as stereo
    uint32_t bufferFrames = uint32_t(bufferOption.fallback);
    Span start, tail;
};

// PLUGIN.dll IN.wav OUT.wav [options] [+ PLUGIN.dll [options]]...: the
// options of a plug-in follow it, those of the run may stand anywhere.
bool parseRenderOptions(int argc, char** argv, RenderOptions* o, std::string* why)
{
    std::vector<std::string> positional;
    CommandLine line("render", argc, argv, renderOptions);
    ChainLine chain;
    while (line.next()) {
        // What each input's render with --into takes: all but the first plug-in, the files and --into.
        if (line.positional() ? chain.choices.size() > 1 || line.text() == "+" : !line.is("--into") && !line.is("--jobs")) {
            o->passOn.push_back(line.positional() ? line.text() : line.option());
            if (!line.positional() && line.hasValue())
                o->passOn.push_back(line.text());
        }
        if (chain.take(line))
            continue;
        if (line.positional())
            positional.push_back(line.text());
        else if (line.is("--into"))
            o->into = line.text();
        else if (line.is("--jobs"))
            line.count(&o->jobs);
        else if (line.is("--stereo"))
            o->stereo = true;
        else if (line.is("--buffer"))
            line.count(&o->bufferFrames);
        else if (line.is("--start"))
            line.span(&o->start);
        else if (line.is("--tail"))
            line.span(&o->tail);
    }
    o->choices = chain.choices;
    if (line.ok() && !chain.complete(why))
        return false;
    if (!o->into.empty()) {
        if (!line.ok() || positional.size() < 2) {
            *why = line.ok() ? "render --into DIR needs PLUGIN.dll and one or more IN.wav (fxrack render --help)"
                             : line.error();
            return false;
        }
        o->choices[0].plugin = positional[0];
        o->inputs.assign(positional.begin() + 1, positional.end());
        return true;
    }
    const bool settingAmongThem = std::any_of(positional.begin(), positional.end(),
                                              [](const std::string& p) { return p.find('=') != std::string::npos; });
    if (line.ok() && positional.size() > 3 && !settingAmongThem) {
        *why = printed("render takes one IN.wav and one OUT.wav, given %u files after the plug-in; several inputs "
                       "go --into a folder (render PLUGIN.dll IN.wav... --into DIR)",
                       unsigned(positional.size() - 1));
        return false;
    }
    // sox's order, the files first.
    if (line.ok() && positional.size() == 3 && !endsWithDll(positional[0]) && endsWithDll(positional[2])) {
        *why = positional[0] + ": the plug-in comes first (render " + positional[2] + " " + positional[0] + " " +
               positional[1] + ")";
        return false;
    }
    if (line.ok() && o->jobs > 0) {
        *why = "--jobs: only with --into DIR, which renders several files at once";
        return false;
    }
    if (!line.expect(positional, {"PLUGIN.dll", "IN.wav", "OUT.wav"})) {
        *why = line.error();
        return false;
    }
    o->choices[0].plugin = positional[0];
    o->input = positional[1];
    o->output = positional[2];
    return true;
}

// One pass through the file in buffers of --buffer frames: read, hand to the
// plug-in, write. Memory stays at a few buffers whatever the length.
template <class Sample>
struct Streamer {
    Chain& chain;
    const RenderOptions& o;
    uint32_t start;
    Reader& reader;
    Writer& writer;
    const Format& format;
    bool widen;  // mono frames handed over as stereo ones of two equal channels
    uint64_t tailFrames;
    uint64_t totalFrames = 0;  // the input's and the tail's, known at the end of a stream
    ReadLevels in = {};
    WriteLevels out = {};
    double seconds = 0;

    void decode(const uint8_t* raw, size_t count, Sample* samples)
    {
        if constexpr (sizeof(Sample) == 2)
            decode16(raw, count, samples, &in);
        else
            decode24(format, raw, count, samples, &in);
    }
    void encode(const Sample* samples, size_t count, uint8_t* raw)
    {
        if constexpr (sizeof(Sample) == 2)
            encode16(samples, count, raw, &out);
        else
            encode24(format, samples, count, raw, &out);
    }

    // 0 when done; otherwise fxrack's exit code, with the reason in `why`.
    int run(std::string* why)
    {
        const uint32_t fileChannels = format.channels;
        const uint32_t channels = widen ? 2 : fileChannels;
        const size_t frameBytes = format.bytesPerFrame();
        std::vector<uint8_t> raw(size_t(o.bufferFrames) * frameBytes), written(raw.size() * channels / fileChannels);
        std::vector<Sample> samples(size_t(o.bufferFrames) * channels), before;
        Progress progress("rendering");
        // A stream of unknown length ends where a read comes back short.
        uint64_t inputFrames = reader.frames();
        auto total = [&] { return inputFrames == unknownSize ? inputFrames : inputFrames + tailFrames; };
        for (uint64_t done = 0; done < total(); done = totalFrames) {
            if (interruptedByUser()) {
                *why = "interrupted; " + untouchedOutputNote(o.output);
                return exitInterrupted;
            }
            // The input, then silence for the tail.
            size_t count = size_t(std::min<uint64_t>(o.bufferFrames, total() - done));
            const size_t asked = size_t(std::min<uint64_t>(count, inputFrames - std::min(done, inputFrames)));
            const size_t fromFile = asked > 0 ? reader.read(raw.data(), asked, why) : 0;
            if (fromFile != asked && interruptedByUser()) {
                *why = "interrupted; " + untouchedOutputNote(o.output);
                return exitInterrupted;
            }
            if (fromFile != asked && reader.lengthKnown()) {
                *why = o.input + ": " + *why;
                return exitBadInput;
            }
            if (fromFile != asked) {
                inputFrames = done + fromFile;
                count = size_t(std::min<uint64_t>(count, total() - done));
                if (count == 0)
                    break;
            }
            std::fill(raw.begin() + fromFile * frameBytes, raw.begin() + count * frameBytes, uint8_t(0));
            decode(raw.data(), count * fileChannels, samples.data());
            if (widen)
                widenToStereo(samples.data(), count);
            // Mono is the plug-ins' to pass through; what they leave alone is
            // copied bit for bit.
            if (channels == 1)
                before.assign(samples.begin(), samples.begin() + count);
            seconds += chain.process(samples.data(), uint32_t(count), channels, sizeof(Sample), uint32_t(start + done));
            encode(samples.data(), count * channels, written.data());
            const bool untouched = channels == 1 && std::equal(before.begin(), before.end(), samples.begin());
            if (!writer.write(untouched ? raw.data() : written.data(), count, why))
                return exitWriteFailed;
            totalFrames = done + count;
            if (inputFrames == unknownSize)
                progress.update(printed("%.0f s", double(totalFrames) / format.sampleRate));
            else
                progress.update(double(totalFrames) / double(total()));
        }
        return 0;
    }
};

}  // namespace

const OptionTable renderOptionTable = optionTable(renderOptions);

int runRender(int argc, char** argv)
{
    watchInterrupts();
    RenderOptions o;
    std::string why;
    if (!parseRenderOptions(argc, argv, &o, &why))
        return fail(why);
    if (!o.into.empty()) {
        const DWORD attributes = GetFileAttributesW(widePath(o.into).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return fail("--into " + o.into + ": no such folder");
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return fail("--into " + o.into + ": a file, not a folder");
        for (const PluginChoice& choice : o.choices)
            if (!choice.saveParams.empty())
                return fail("--save-params " + choice.saveParams +
                            ": with --into every input's render would write it; save it from a single render");
        std::vector<std::string> arguments = {o.choices[0].plugin};
        arguments.insert(arguments.end(), o.passOn.begin(), o.passOn.end());
        const std::vector<BatchJob> jobs = batchJobs(o.inputs, o.into);
        const int parallel = std::min<int>(o.jobs > 0 ? int(o.jobs) : machineCores(), int(jobs.size()));
        return runBatch(jobs, arguments, parallel, quiet());
    }
    // Every file the chain reads, and every one it writes.
    std::vector<ReadPath> reads = {{o.input, "the input file"}};
    std::vector<WrittenPath> writes = {{"", o.output, Contents::audio}};
    for (const PluginChoice& choice : o.choices) {
        if (isStandardStream(o.output) && isStandardStream(choice.saveParams))
            return fail("--save-params -: standard output already carries the audio");
        if (isStandardStream(o.input) && isStandardStream(choice.paramsFile))
            return fail("--params -: standard input already carries the audio");
        reads.push_back({choice.plugin, "the plug-in"});
        reads.push_back({choice.paramsFile, "the --params file"});
        writes.push_back({"--save-params", choice.saveParams, Contents::any});
    }
    if (isStandardStream(o.output))
        summariesToStderr();  // standard output carries the audio
    if (!checkOutputs(writes, reads, &why))
        return fail(why);

    // From a pipe into a pipe the audio streams; a file written from a pipe
    // gets its exact sizes from standard input kept in a temporary file.
    InputFile input;
    Reader reader;
    if (!(isStandardStream(o.output) ? input.openStreaming(o.input, &why) : input.open(o.input, &why)))
        return fail(why);
    if (!reader.open(input, &why))
        return interruptedByUser() ? fail("interrupted", exitInterrupted) : fail(o.input + ": " + why);
    const Format& format = reader.format();
    const uint64_t start = o.start.frames(format.sampleRate);
    if (start > 0xffffffffu)
        return fail("--start " + std::to_string(start) + ": past the host's 32-bit frame positions");
    // Frames of silence after the input, so echoes ring out.
    const uint64_t tailFrames = o.tail.frames(format.sampleRate);
    const uint64_t framesToWrite = reader.lengthKnown() ? reader.frames() + tailFrames : unknownSize;
    const bool widen = o.stereo && format.channels == 1;
    if (o.stereo && !widen)
        notice("--stereo: " + o.input + " is stereo already");

    Chain chain;
    if (!chain.start(o.choices, defaultHostInfo(format.sampleRate), &why))
        return fail(why);
    // The outputs' folders are checked, and their temporary files made,
    // before any work is done.
    OutputFile audio;
    std::vector<std::unique_ptr<OutputFile>> blockFiles;  // one per plug-in, for its --save-params
    std::vector<std::pair<OutputFile*, uint64_t>> outputs = {{&audio, 0}};
    if (!audio.create(o.output, &why))
        return fail(why);
    setOutcomeNote(untouchedOutputNote(o.output));
    for (size_t i = 0; i < o.choices.size(); ++i) {
        blockFiles.push_back(std::make_unique<OutputFile>());
        if (o.choices[i].saveParams.empty())
            continue;
        std::vector<uint8_t> block;
        const uint32_t length = chain.session(i).sendBlock(&block);
        if (!blockFiles[i]->create(o.choices[i].saveParams, &why))
            return fail(why);
        if (!blockFiles[i]->write(block.data(), length))
            return fail(blockFiles[i]->writeError(), exitWriteFailed);
        outputs.push_back({blockFiles[i].get(), length});
    }
    for (const std::string& text : reader.notices())
        notice(o.input + ": " + text);

    if (format.channels == 1 && !widen)
        notice(o.input + " is mono; plug-ins pass mono audio through unchanged (--stereo processes it as two equal "
                         "channels and writes stereo)");

    // A mono input made stereo gets a format chunk of its own.
    const Format outFormat = widen ? stereoFormat(format) : format;
    const std::vector<uint8_t> outFmt = widen ? canonicalFmtChunk(outFormat) : reader.fmtChunk();
    const Sizes sizes = reader.lengthKnown() ? Sizes::exact : Sizes::toTheEnd;
    Writer writer;
    if (!writer.begin(audio, outFormat, outFmt, framesToWrite, &reader, &why, sizes))
        return fail(audio.writeError().empty() ? o.output + ": " + why : audio.writeError(), exitWriteFailed);
    // The delay and saturation libraries take their full scale from the
    // sample width at FXBegProcess: the chain describes the buffers before it.
    const bool wide = format.bitsPerSample != 16;
    chain.begin(outFormat.channels, wide ? 4 : 2);
    Streamer<int16_t> narrow{chain, o, uint32_t(start), reader, writer, format, widen, tailFrames};
    Streamer<int32_t> broad{chain, o, uint32_t(start), reader, writer, format, widen, tailFrames};
    int status = wide ? broad.run(&why) : narrow.run(&why);
    if (status == 0 && input.size() == unknownSize && reader.lengthKnown() && reader.streamGoesOn())
        notice(o.input + ": the chunks after the audio of a stream are left out");
    chain.end();
    chain.shutDown();
    if (status == 0 && !writer.finish(&why))
        status = exitWriteFailed;
    if (status == exitWriteFailed && !audio.writeError().empty())
        why = audio.writeError();
    else if (status == exitWriteFailed)
        why = o.output + ": " + why;
    if (status != 0)
        return fail(why, status);
    outputs[0].second = writer.fileSize();
    if (!commitTogether(outputs, &why))
        return fail(why, exitWriteFailed);

    const ReadLevels& in = wide ? broad.in : narrow.in;
    const WriteLevels& out = wide ? broad.out : narrow.out;
    const double seconds = wide ? broad.seconds : narrow.seconds;
    const uint64_t totalFrames = wide ? broad.totalFrames : narrow.totalFrames;
    const double audioSeconds = double(totalFrames) / format.sampleRate;
    const std::string written = isStandardStream(o.output) ? "the standard output" : o.output;
    auto counted = [](uint64_t n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    if (in.clipped > 0)
        warning(o.input + ": " + counted(in.clipped, "float sample") + " beyond full scale, held at it on reading");
    if (out.atFullScale > 0)
        warning(written + ": " + counted(out.atFullScale, "sample") + " clipped at full scale after processing; "
                "lower the level");
    const std::string line =
        printed("%llu frames, %.2f s of audio, %s, peak in %s, out %s, clipped %llu on reading, %llu at full scale "
                "after processing",
                static_cast<unsigned long long>(totalFrames), audioSeconds,
                processingTime(seconds, audioSeconds).c_str(), dbfs(in.peak).c_str(), dbfs(out.peak).c_str(),
                static_cast<unsigned long long>(in.clipped), static_cast<unsigned long long>(out.atFullScale));
    summary(line);
    return 0;
}

}  // namespace fxrack
