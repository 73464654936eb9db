// fxrack plot: sends test signals through a plug-in's exports, each pass in
// a freshly loaded library, and draws what comes out (plotmeasure has the
// signals and the analysis, plotcanvas the drawing).
#include "plot/plot.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/hostfiles.h"
#include "core/hostlib.h"
#include "core/options.h"
#include "core/outputs.h"
#include "core/report.h"
#include "core/session.h"
#include "paramtext.h"
#include "plot/plotcanvas.h"
#include "plotmeasure.h"
#include "suitetables.h"

namespace fxrack {

namespace {

using namespace measure;

// Frames per FXProcessBuffer call; the last call of a pass may have fewer.
constexpr uint32_t bufferFrames = 4096;

constexpr OptionRow rateOption{.name = "--rate",
                               .value = "HZ",
                               .help = "the sample rate of the test signals",
                               .kind = OptionKind::count,
                               .lowest = 8000,
                               .highest = 192000,
                               .fallback = 44100};
// The fallback text is separate from the numbers in PlotOptions, so a new default size has to be
// changed in both places.
constexpr OptionRow sizeOption{.name = "--size",
                               .value = "WxH",
                               .help = "the picture's size in pixels",
                               .kind = OptionKind::size,
                               .lowest = 800,
                               .highest = 8000,
                               .lowestHeight = 500,
                               .fallbackText = "1200x800"};

// The parser and plotOptionTable both use these rows. A new row also needs a branch in
// parsePlotOptions, unless takePluginOption handles it.
constexpr OptionRow plotOptions[] = {
    setOption,
    presetOption,
    paramsOption,
    describedAs(slotOption, "the slot measured"),
    rateOption,
    sizeOption,
    {"--data", "OUT.csv", "also write every drawn point, mark and measured value as panel,series,x,y rows"},
};

struct PlotOptions {
    PluginChoice choice;
    std::string output, dataFile;
    uint32_t rate = uint32_t(rateOption.fallback);
    uint32_t width = 1200, height = 800;
};

bool parsePlotOptions(int argc, char** argv, PlotOptions* o, std::string* why)
{
    std::vector<std::string> positional;
    CommandLine line("plot", argc, argv, plotOptions);
    while (line.next()) {
        // The plug-in options are offered to takePluginOption first; only what it declines is
        // compared with this command's own names.
        if (line.positional())
            positional.push_back(line.text());
        else if (takePluginOption(line, &o->choice))
            continue;
        else if (line.is("--data"))
            o->dataFile = line.text();
        else if (line.is("--rate"))
            line.count(&o->rate);
        else if (line.is("--size"))
            line.size(&o->width, &o->height);
    }
    if (!line.expect(positional, {"PLUGIN.dll", "OUT.png"})) {
        *why = line.error();
        return false;
    }
    // expect() has accepted the arguments by now, so both positions can be indexed.
    o->choice.plugin = positional[0];
    o->output = positional[1];
    return true;
}

std::string baseName(const std::string& path)
{
    // The colon counts as a separator for drive-relative paths: both "C:\fx\echo.dll" and
    // "C:echo.dll" give "echo.dll". A path ending in a separator gives an empty name.
    const size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slot's parameters as the block holds them, read through the effect's rows.
Setting settingOf(const ParamTable& table, const std::vector<uint8_t>& block, int slot)
{
    // Values are appended in row order, so values[i] belongs to table.rows[i]. The fields are
    // located by the current format, so the block must already be in it.
    Setting setting;
    for (int i = 0; i < table.rowCount; ++i)
        setting.values.push_back(
            settingValue(table.rows[i], blockFieldValue(table.rows[i], currentFormat(table), block.data(), slot)));
    return setting;
}

// The user's setting, as a current-format block; the name the library
// reports comes with it.
bool userBlock(const PlotOptions& o, std::string* effectName, std::vector<uint8_t>* block, std::string* why)
{
    Session session;
    // The session's host info has to carry the chosen rate before start().
    session.info = defaultHostInfo(o.rate);
    if (!session.start(o.choice, why))
        return false;
    // The name may fill its array without a terminating zero, so the length is bounded by the
    // array's size.
    const char* name = session.info.effectName;
    *effectName = std::string(name, strnlen(name, sizeof session.info.effectName));
    EffectKind kind;
    // An effect without a plot is refused here, before its block is fetched; runPlot relies on
    // this when it asks for the kind again without testing the result.
    if (!effectKindFor(*effectName, &kind)) {
        *why = o.choice.plugin + ": fxrack has no plot for the effect \"" + *effectName + "\"; it plots " +
               plottableEffects();
        return false;
    }
    // runPlot looks the table up again by the block's tag and dereferences it untested, so a block
    // without a table must stop here.
    session.sendBlock(block);
    if (!session.table) {
        *why = o.choice.plugin + ": fxrack has no parameter names for block tag \"" + blockTag(*block) + "\"";
        return false;
    }
    return true;
}

// One measurement pass: a library loaded afresh (its delay lines, filter
// history and gate start from load), slot 0 received from the block with
// the pass's changes, then the host's calls for one run of processing.
bool runPass(const PlotOptions& o, const std::vector<uint8_t>& base, const std::vector<std::string>& changes,
             uint32_t frames, const FillFrames& fill, const TakeFrames& take, std::string* why)
{
    // Each pass changes its own copy, so one pass's settings do not carry over into the next.
    std::vector<uint8_t> block = base;
    const int32_t slot = int32_t(o.choice.slot);
    if (!applySets(changes, o.choice.plugin, block, slot, why))
        return false;
    // Loaded after the changes are applied, so a bad change fails without loading the library.
    Plugin plugin;
    if (!plugin.load(o.choice.plugin, why))
        return false;
    // FXInit is given the address of this struct, and the fields set later are not passed in any
    // call, so it must stay in place, and the same object, until FXShutDown.
    FXHostInfo info = defaultHostInfo(o.rate);
    plugin.fx.FXInit(&info);
    plugin.fx.FXReceiveParams(block.data(), 0);
    // Two interleaved channels of 32-bit integers, matching the int32_t buffer; set before
    // FXBegProcess so that they are in place when processing begins.
    info.channels = 2;
    info.bytesPerSample = sizeof(int32_t);
    plugin.fx.FXBegProcess(slot);
    std::vector<int32_t> buffer(2 * bufferFrames);
    // A pass of 10000 frames runs as 4096, 4096 and 1808. For each, fill writes the buffer, the
    // plug-in works on it in place, and take reads the same memory, so take must use or copy the
    // samples before the next round.
    for (uint32_t done = 0; done < frames; done += bufferFrames) {
        const uint32_t count = std::min(bufferFrames, frames - done);
        fill(done, count, buffer.data());
        // Size and position are set before each call: the 1808-frame buffer is 1808 * 2 * 4 =
        // 14464 bytes at position 8192.
        info.bufferBytes = count * 2 * sizeof(int32_t);
        info.bufferPosition = done;
        plugin.fx.FXProcessBuffer(slot, buffer.data());
        take(done, count, buffer.data());
    }
    plugin.fx.FXEndProcess(slot);
    plugin.fx.FXResetParams(-1);
    plugin.fx.FXShutDown();
    return true;
}

}  // namespace

const OptionTable plotOptionTable = optionTable(plotOptions);

int runPlot(int argc, char** argv)
{
    PlotOptions o;
    std::string why, effectName;
    if (!parsePlotOptions(argc, argv, &o, &why))
        return fail(why);
    // Checked before the plug-in is loaded, with the plug-in and the --params file named as inputs
    // that the outputs are compared against.
    if (!checkOutputs({{"", o.output, Contents::picture}, {"--data", o.dataFile, Contents::any}},
                      {{o.choice.plugin, "the plug-in"}, {o.choice.paramsFile, "the --params file"}}, &why))
        return fail(why);
    // Fetched once; every pass starts from this block and differs only by its own changes.
    std::vector<uint8_t> base;
    if (!userBlock(o, &effectName, &base, &why))
        return fail(why);
    // The outputs' folders are checked, and their temporary files made,
    // before anything is measured.
    OutputFile picture, data;
    if (!picture.create(o.output, &why) || (!o.dataFile.empty() && !data.create(o.dataFile, &why)))
        return fail(why);
    EffectKind kind;
    effectKindFor(effectName, &kind);
    Setting setting = settingOf(*paramTableFor(blockTag(base).c_str()), base, int(o.choice.slot));
    // A params file or a preset counts as choosing the curve whatever it contains, but a --set
    // only when its text begins with "satType=".
    setting.curveChosen = !o.choice.paramsFile.empty() || !o.choice.preset.empty();
    for (const std::string& set : o.choice.sets)
        setting.curveChosen = setting.curveChosen || set.rfind("satType=", 0) == 0;

    MeasureContext context;
    context.sampleRate = o.rate;
    context.pluginName = baseName(o.choice.plugin);
    context.effectName = effectName;
    context.through = "the plug-in's exports: 32-bit buffers of 24-bit audio";
    Progress progress("measuring");
    int passes = 0;
    // measureFigure decides which passes to run and calls this for each. The lambda holds
    // references to locals, so it must not be used after runPlot returns.
    const RunPass run = [&](const std::vector<std::string>& changes, uint32_t frames,
                                    const FillFrames& fill, const TakeFrames& take, std::string* w) {
        progress.update("pass " + std::to_string(++passes));
        return runPass(o, base, changes, frames, fill, take, w);
    };
    Figure figure;
    if (!measureFigure(kind, setting, context, run, &figure, &why))
        return fail(why);
    noteCurvesOnEachOther(&figure);

    std::vector<uint8_t> png;
    progress.update("the picture");
    // The picture and the rows are made in memory first, so a drawing error ends the command
    // before anything is written.
    if (!figurePng(figure, int(o.width), int(o.height), &png, &why))
        return fail(o.output + ": " + why);
    // Without --data this stays empty, and the write and commit below leave the second file out.
    const std::string csv = o.dataFile.empty() ? "" : figureCsv(figure);
    // Both are written whole, and on the disk, before either replaces its file.
    if (!picture.write(png.data(), png.size()))
        return fail(picture.writeError(), exitWriteFailed);
    if (!o.dataFile.empty() && !data.write(csv.data(), csv.size()))
        return fail(data.writeError(), exitWriteFailed);
    // A null file stands for the absent --data output. Failures from the writes on return
    // exitWriteFailed, unlike the earlier ones.
    if (!commitTogether({{&picture, png.size()}, {o.dataFile.empty() ? nullptr : &data, csv.size()}}, &why))
        return fail(why, exitWriteFailed);
    std::string panels;
    for (const Panel& p : figure.panels)
        panels += (panels.empty() ? "" : ", ") + p.id;
    // The progress line is cleared first, so that the summary does not share the line with it.
    clearStatus();
    summary(printed("%s: %u x %u pixels, \"%s\" (%s)", o.output.c_str(), o.width, o.height, effectName.c_str(),
                    panels.c_str()));
    return 0;
}

}  // namespace fxrack
