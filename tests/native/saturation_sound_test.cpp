// The saturation curve, the output gain and the narrowing into the sample.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "key_cases.h"
#include "saturation_fixture.h"

namespace {

constexpr double full16 = 32768.0, full32 = 8388608.0;

// Runs one stereo frame with x in both channels, which must come out alike, at position 0. Given
// rings, callers find the frame's magnitudes in entry 0.
template <class Sample>
Sample processOne(Sample x, const SaturationSettings& s, double F, MeterRings* rings = nullptr)
{
    Sample frame[2] = {x, x};
    if constexpr (sizeof(Sample) == 2)
        processFresh(frame, 1, 0, F, s, rings);
    else
        processFresh(frame, 1, 0, F, s, rings);
    EXPECT_EQ(frame[0], frame[1]);
    return frame[0];
}

// Results are cut toward zero, not rounded: 3277 lies just above T, is bent by a tiny fraction and
// comes out as 3276, while 3276 lies below T and passes untouched. In the tube column -3277 stays
// as it is, since only positive samples are bent there.
TEST(SaturationCurve, AroundTheThresholdAtDefaultDrive)
{
    // Defaults, 16-bit: T = 3276.8, ceiling about 0.3 of full scale, tape's
    // negative ceiling 1 % farther out; tube lets every negative sample through.
    struct Row {
        int16_t in, tape, tube;
    } rows[] = {
        {0, 0, 0},          {3276, 3276, 3276},     {3277, 3276, 3276},     {4000, 3997, 3997},
        {10000, 8337, 8337}, {32767, 9828, 9828},   {-3276, -3276, -3276},  {-3277, -3276, -3277},
        {-4000, -3997, -4000}, {-32768, -9894, -32768},
    };
    SaturationSettings tape = defaultSettings(), tube = defaultSettings();
    tube.satType = satTypeTube;
    for (const Row& r : rows) {
        EXPECT_EQ(processOne<int16_t>(r.in, tape, full16), r.tape) << r.in;
        EXPECT_EQ(processOne<int16_t>(r.in, tube, full16), r.tube) << r.in;
    }
}

TEST(SaturationCurve, ExactlyTheThresholdPassesAndThe32BitExtremesAreBent)
{
    // Threshold 0 dB on 32-bit buffers: T is exactly 2^23.
    SaturationSettings tape = defaultSettings(), tube = defaultSettings();
    tape.satThreshold = tube.satThreshold = 0;
    tube.satType = 7;  // anything but 1 is tube
    // A sample equal to T is not bent. Far above T the result levels off about 0.2 of full scale
    // beyond it: here near 1.2 * 2^23, in the test before near 0.1 + 0.2 = 0.3.
    struct Row {
        int32_t in, tape, tube;
    } rows[] = {
        {8388608, 8388608, 8388608},
        {-8388608, -8388608, -8388608},
        {INT32_MAX, 10066326, 10066326},
        {INT32_MIN, -10083272, INT32_MIN},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(processOne<int32_t>(r.in, tape, full32), r.tape) << r.in;
        EXPECT_EQ(processOne<int32_t>(r.in, tube, full32), r.tube) << r.in;
    }
}

TEST(SaturationCurve, ThresholdAtFullScaleAndUnityGainAreBitIdentical)
{
    SaturationSettings s = defaultSettings();
    s.satThreshold = 0;
    s.satDrive = 1000;
    std::vector<int16_t> in16;
    // The counter is an int because an int16_t could never pass 32767 and end the loop.
    for (int v = -32768; v <= 32767; ++v)
        in16.push_back(static_cast<int16_t>(v));
    std::vector<int32_t> in32;
    for (int32_t v = -8388608; v <= 8388608; v += 4099)
        in32.push_back(v);
    // The steps of 4099 stop at 8388599, short of full scale, so the upper end is added by hand.
    // With both additions there are 4096 samples, an even count, so halving it into frames drops
    // none.
    in32.push_back(-8388608);
    in32.push_back(8388608);
    auto out16 = in16;
    auto out32 = in32;
    auto rings = emptyRings();
    processFresh(out16.data(), static_cast<uint32_t>(out16.size() / 2), 5, full16, s, rings.get());
    processFresh(out32.data(), static_cast<uint32_t>(out32.size() / 2), 5, full32, s, rings.get());
    EXPECT_EQ(out16, in16);
    EXPECT_EQ(out32, in32);
}

TEST(SaturationCurve, ResultsBeyondTheWidthSaturateWhileTheOutputMeterSeesThemWhole)
{
    // Threshold 0 dB, +10 dB: 0.6 of full scale comes out near twice full scale.
    SaturationSettings s = defaultSettings();
    s.satThreshold = 0;
    s.outVolume = 100;
    s.meterPoint = meterAtOutput;
    auto rings = emptyRings();
    // 19660 lies below T, so only the gain acts: 19660 * 10^(100/200) = 62170. The sample is
    // clamped to 16 bits, but the meter takes the magnitude before the clamp, which is why both
    // channels show the same positive number.
    int16_t b16[] = {19660, -19660};
    processFresh(b16, 1, 0, full16, s, rings.get());
    EXPECT_EQ(b16[0], 32767);
    EXPECT_EQ(b16[1], -32768);
    EXPECT_EQ(rings->left[0].load(), 62170);
    EXPECT_EQ(rings->right[0].load(), 62170);

    // 32-bit buffers carry 24-bit audio: the same gain stays within 32 bits,
    // and only a gain far beyond the panel's range reaches the limit.
    int32_t b32[] = {INT32_MAX, INT32_MIN};
    processFresh(b32, 1, 0, full32, s, rings.get());
    EXPECT_EQ(b32[0], 31832518);
    EXPECT_EQ(b32[1], -31886108);
    EXPECT_EQ(rings->left[0].load(), 31832518);
    EXPECT_EQ(rings->right[0].load(), 31886108);
    b32[0] = INT32_MAX;
    b32[1] = INT32_MIN;
    // A gain of about 10^163.8 drives both samples to the ends of int32_t. The meter stops at
    // INT32_MAX for the negative one too, since 2^31 does not fit its entry.
    s.outVolume = 32767;
    processFresh(b32, 1, 0, full32, s, rings.get());
    EXPECT_EQ(b32[0], INT32_MAX);
    EXPECT_EQ(b32[1], INT32_MIN);
    EXPECT_EQ(rings->left[0].load(), INT32_MAX);
    EXPECT_EQ(rings->right[0].load(), INT32_MAX);
}

TEST(SaturationCurve, AnyStoredValueGivesADefinedResult)
{
    // Every combination of extreme stored values: the curve never expands a
    // sample, never flips its sign, never loses one to a NaN, and the output
    // meter holds at least the stored magnitude.
    const int thresholds[] = {-32768, -400, 0, 600, 32767};
    const int drives[] = {-32768, -1, 0, 1000, 32767};
    const int volumes[] = {-32768, -300, 0, 100, 32767};
    const int types[] = {1, 2, -32768};
    const int32_t inputs[] = {INT32_MIN, -8388608, -1000, -2, 0, 2, 1000, 8388608, INT32_MAX};
    auto rings = emptyRings();
    for (int thr : thresholds)
        for (int drive : drives)
            for (int vol : volumes)
                for (int type : types)
                    for (int32_t x : inputs) {
                        SCOPED_TRACE(testing::Message() << "threshold " << thr << " drive " << drive << " volume "
                                                        << vol << " type " << type << " x " << x);
                        const SaturationSettings s{thr, drive, type, meterAtOutput, vol, 0};
                        // Volume counts tenths of a dB: 100 gives 10^0.5 = 3.16. At -32768 the
                        // gain is about 10^-164 and every result falls to 0, so the nonzero check
                        // below needs G >= 1.
                        const double G = std::pow(10.0, vol * 0.005);
                        const int16_t x16 = static_cast<int16_t>(std::clamp<int32_t>(x, -32768, 32767));
                        const int16_t o16 = processOne<int16_t>(x16, s, full16);
                        const int32_t o32 = processOne<int32_t>(x, s, full32, rings.get());
                        // The magnitude is taken in 64 bits because that of INT32_MIN does not fit
                        // an int32_t; the bound is cut to INT32_MAX, the most an entry can hold.
                        EXPECT_GE(int64_t{rings->left[0].load()}, std::min<int64_t>(std::abs(int64_t{o32}), INT32_MAX));
                        const std::array<double, 3> cases[] = {{double(x16), double(o16), 32768.0},
                                                               {double(x), double(o32), 2147483648.0}};
                        for (const auto& [in, out, limit] : cases) {
                            EXPECT_LE(std::fabs(out), std::min(std::fabs(in) * G, limit) + 0.5) << in;
                            EXPECT_GE(out * in, 0.0) << in;
                            // A magnitude of 1 could be bent to a little less and cut to 0, so a
                            // nonzero result is demanded from 2 upward.
                            if (G >= 1 && std::fabs(in) >= 2) {
                                EXPECT_NE(out, 0.0) << in;
                            }
                        }
                    }
}

TEST_F(Saturation, UsesTheFullScaleOfTheLastBeginWhateverTheBufferSays)
{
    // After a 32-bit begin, T is 0.1 * 2^23: no 16-bit sample reaches it.
    begin(4);
    std::vector<int16_t> loud{32767, -32768, 20000, -20000};
    const auto in = loud;
    host.process(slot, loud, 0);
    EXPECT_EQ(loud, in);
    // The first pass left the samples as they were, so the second starts from the same input and
    // shows the change of full scale alone: with T = 3276.8, 32767 becomes 9828.
    begin(2);
    host.process(slot, loud, 0);
    EXPECT_EQ(loud, (std::vector<int16_t>{9828, -9894, 9751, -9812}));
}

TEST_F(Saturation, BeforeAnyBeginEachBufferUsesItsOwnWidth)
{
    fullScale = 0;  // as loaded, before the first FXBegProcess
    std::vector<int16_t> b16{32767, -32768};
    std::vector<int32_t> b32{8388607, -8388608};
    host.process(slot, b16, 0);
    // Had the 16-bit buffer stored its width as the full scale, this one would be bent around T =
    // 3276.8 instead of 838860.8.
    host.process(slot, b32, 0);
    EXPECT_EQ(b16, (std::vector<int16_t>{9828, -9894}));
    EXPECT_EQ(b32[0], processOne<int32_t>(8388607, defaultSettings(), full32));
    EXPECT_EQ(b32[1], processOne<int32_t>(-8388608, defaultSettings(), full32));
    EXPECT_EQ(fullScale, 0.0);
}

TEST_F(Saturation, AdjacentBuffersMatchOneLongBufferAcrossTheWrap)
{
    begin(4);
    saturation.satDrive[slot] = 900;
    saturation.meterPoint[slot] = meterAtOutput;
    std::vector<int32_t> whole(2 * 6000);
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = static_cast<int32_t>((i * 2654435761u) % 16777216) - 8388608;
    auto first = std::vector<int32_t>(whole.begin(), whole.begin() + 2 * 2500);
    auto second = std::vector<int32_t>(whole.begin() + 2 * 2500, whole.end());
    // Position 0 falls on frame 3001, which is frame 501 of the second buffer, so the wrap is
    // crossed inside a buffer and not at the seam.
    const uint32_t start = 0xffffffffu - 3000;
    host.process(slot, whole, start);
    const Entries wholeMeters = usedEntries();
    // This frees the slot and restores its defaults, so it must be reserved and given both
    // parameters again to match the first run.
    FXResetParams(slot);
    host.reserve();
    saturation.satDrive[slot] = 900;
    saturation.meterPoint[slot] = meterAtOutput;
    host.process(slot, first, start);
    host.process(slot, second, start + 2500);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, whole);
    EXPECT_EQ(usedEntries(), wholeMeters);
}

}  // namespace

// The table of 16-bit results keeps one setting's results: every sample value
// through it, under a setting, a width's full scale and another setting in
// turn, comes out as computed directly.
TEST(SaturationTable, EachSettingGetsItsOwnResults)
{
    auto table = std::make_unique<CurveTable>();  // zero-filled: it knows nothing
    std::vector<int16_t> every(2 * 65536);
    // i / 2 runs from 0 to 65535 and wraps into int16_t, so each channel meets every sample value
    // once. The shift makes the two samples of a frame differ, so mixed-up channels would show.
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<int16_t>(i / 2 + (i % 2 ? 7 : 0));  // the right channel shifted by 7
    SaturationSettings hard = defaultSettings(), tube = defaultSettings();
    hard.satThreshold = -400;
    hard.satDrive = 1000;
    hard.outVolume = 60;
    tube.satType = satTypeTube;
    // The third step changes nothing but the full scale, and the last returns to the first setting
    // after others have used the table, so results left over from the step before would show as a
    // difference.
    const struct {
        SaturationSettings settings;
        double F;
    } steps[] = {{defaultSettings(), full16}, {hard, full16}, {hard, full32}, {tube, full16}, {defaultSettings(), full16}};
    SaturationInstance tabling{.meters = nullptr, .table = table.get()};
    for (const auto& step : steps) {
        auto tabled = every, direct = every;
        saturationProcessWith(tabling, tabled.data(), 65536, 0, step.F, step.settings);
        processFresh(direct.data(), 65536, 0, step.F, step.settings, nullptr);
        EXPECT_EQ(tabled, direct) << step.settings.satThreshold << " " << step.F;
    }
}

// An instance keeps the curve of its last setting: a buffer after each
// change of one stored value or of the full scale comes out as computed
// afresh, at both widths.
TEST(SaturationInstanceCurve, EachChangeOfSettingOrFullScaleTakesEffect)
{
    SaturationInstance cache;
    std::vector<int32_t> wide(2 * 2000);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<int32_t>((i * 2654435761u) % 16777216) - 8388608;
    std::vector<int16_t> narrow(wide.size());
    for (size_t i = 0; i < wide.size(); ++i)
        narrow[i] = static_cast<int16_t>(wide[i] / 256);
    // Each step changes one thing.
    const SaturationSettings d = defaultSettings();
    // The settings build on one another, so a missed change cannot hide behind a second one. After
    // them the full scale goes to 2^15 and back with the setting held, and the last step restores
    // all four fields at once.
    SaturationSettings threshold = d;
    threshold.satThreshold = -350;
    SaturationSettings drive = threshold;
    drive.satDrive = 900;
    SaturationSettings type = drive;
    type.satType = satTypeTube;
    SaturationSettings volume = type;
    volume.outVolume = -60;
    const struct {
        SaturationSettings settings;
        double F;
    } steps[] = {{d, full32}, {threshold, full32}, {drive, full32}, {type, full32},
                 {volume, full32}, {volume, full16}, {volume, full32}, {d, full32}};
    for (const auto& step : steps) {
        auto cached = wide, fresh = wide;
        saturationProcessWith(cache, cached.data(), 2000, 0, step.F, step.settings);
        processFresh(fresh.data(), 2000, 0, step.F, step.settings, nullptr);
        EXPECT_EQ(cached, fresh) << step.settings.satThreshold << " " << step.settings.satDrive << " " << step.F;
        auto cached16 = narrow, fresh16 = narrow;
        saturationProcessWith(cache, cached16.data(), 2000, 0, step.F, step.settings);
        processFresh(fresh16.data(), 2000, 0, step.F, step.settings, nullptr);
        EXPECT_EQ(cached16, fresh16) << step.settings.satThreshold << " " << step.settings.satDrive << " " << step.F;
    }
}

// Each row alters one field of base and leaves the rest, so a field that fails to renew the curve
// is named by its row. A field added to SaturationKey needs a row here.
TEST(SaturationKey, EachFieldAloneMakesTheCurveAgain)
{
    const SaturationKey base{-200, 500, satTypeTape, 20, 8388608.0};
    expectMadeForEveryKey<SaturationKey, SaturationShape, saturationShapeFor>(
        base,
        {
            {"satThreshold", changed(base, [](SaturationKey& k) { k.satThreshold = -201; })},
            {"satDrive", changed(base, [](SaturationKey& k) { k.satDrive = 501; })},
            {"satType", changed(base, [](SaturationKey& k) { k.satType = satTypeTube; })},
            {"outVolume", changed(base, [](SaturationKey& k) { k.outVolume = 21; })},
            {"fullScale", changed(base, [](SaturationKey& k) { k.fullScale = 32768.0; })},
        },
        [](const SaturationShape& a, const SaturationShape& b) {
            // Exact equality is meant: the same key runs through the same arithmetic and gives the
            // same values. A field added to SaturationShape must join this list, or a stale value
            // in it would go unseen.
            return a.T == b.T && a.k == b.k && a.k2 == b.k2 && a.G == b.G && a.tape == b.tape &&
                   a.inverseK == b.inverseK && a.inverseK2 == b.inverseK2 && a.doubtUpper == b.doubtUpper &&
                   a.doubtLower == b.doubtLower && a.fastPays == b.fastPays;
        });
}
