// The LV2 UI's controls on the delay's table (the richest: enable rules,
// inverted vertical trackbars, up-downs, a radio set): what input stores and
// writes to the ports, by the setup window's rules; and the bitmap it draws.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "delay_params.h"
#include "effecthooks.h"
#include "lv2effect.h"
#include "ui_bitmap.h"
#include "ui_controls.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts from the delay's defaults
// with an empty write log. The vector plays the host: whatever the controls write to a port lands
// in it in order.
struct DelayUi : ::testing::Test {
    UiControls ui;
    std::vector<std::pair<uint32_t, float>> written;
    void SetUp() override
    {
        uiStart(ui, effectControls, *effectHooks.params);
        ui.host = &written;
        // The lambda captures nothing and gets the log back through the host pointer, so the cast
        // has to name exactly the type of written.
        ui.write = [](void* host, uint32_t port, float value) {
            static_cast<std::vector<std::pair<uint32_t, float>>*>(host)->push_back({port, value});
        };
    }
    const ControlRow& row(ControlKind kind, const ParamRow& param) { return *controlFor(ui.rows, kind, param); }
    // Rows are matched by name, not by address, and the row's index gives the port. A name the
    // table lacks gives -1.
    int portOf(const ParamRow& param)
    {
        for (int r = 0; r < effectHooks.params->rowCount; ++r)
            if (std::strcmp(effectHooks.params->rows[r].name, param.name) == 0)
                return static_cast<int>(lv2ParamPort(*effectHooks.params, r));
        return -1;
    }
    void press(const ControlRow& r, int dx = 3, int dy = 3) { uiPress(ui, r.x + dx, r.y + dy); }
    // The field must have been pressed first, since keys carry no target. Eight backspaces clear
    // the old text, then each character goes in as its own key with a one-character string.
    void type(const char* text)
    {
        for (int i = 0; i < 8; ++i)
            uiKey(ui, UiKey::backspace, nullptr);
        for (const char* c = text; *c; ++c) {
            const char one[2] = {*c, 0};
            uiKey(ui, UiKey::other, one);
        }
    }
    // The index comes from pointer subtraction, so field must refer to an element of ui.rows
    // itself; a copied row would give a meaningless index.
    const char* shown(const ControlRow& field) { return ui.fieldText[&field - ui.rows.data()]; }
    int stored(const ParamRow& param) { return uiStored(ui, *controlFor(ui.rows, ControlKind::field, param)->param); }
};

TEST_F(DelayUi, TypedTextIsStoredByTheFieldsRuleWhenTheFieldLosesTheFocusOrTakesEnter)
{
    // The gate threshold figures fit tenths counted up from -100: (-24.5 + 100) * 10 = 755, while
    // -Inf is stored as 0.
    const struct {
        const ParamRow* param;
        const char* typed;
        UiKey commit;  // other: a press on another field takes the focus
        int stored;
        const char* shown;
    } cases[] = {
        {&delayTimeParam, "3000", UiKey::tab, 2500, "2500"},      // held to the range
        {&delayTimeParam, "12345", UiKey::enter, 1234, "1234"},   // the text limit keeps four characters
        {&gateThresholdParam, "-24.5", UiKey::enter, 755, "-24.5"},
        {&gateThresholdParam, "-Inf", UiKey::tab, 0, "-Inf"},
        {&feedbackParam, "abc", UiKey::other, 0, "0"},           // no number is 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const ControlRow& field = row(ControlKind::field, *c.param);
        press(field);
        type(c.typed);
        // Cleared after typing, so that the first entry left in the log is the one the commit
        // makes.
        written.clear();
        if (c.commit == UiKey::other)
            press(row(ControlKind::field, wetLevelParam));
        else
            uiKey(ui, c.commit, nullptr);
        EXPECT_EQ(stored(*c.param), c.stored);
        EXPECT_STREQ(shown(field), c.shown);
        // Stops the test here on an empty log, because front() below would be undefined.
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.front().first, static_cast<uint32_t>(portOf(*c.param)));
        // Exact float comparison holds because the expected value comes from the same conversion.
        EXPECT_EQ(written.front().second, lv2PortFromStored(*c.param, c.stored));
    }
}

TEST_F(DelayUi, APressOnALabelLeavesTheTypedTextUncommitted)
{
    const ControlRow& field = row(ControlKind::field, delayTimeParam);
    press(field);
    type("75");
    written.clear();
    uiPress(ui, 20, 33);  // the "0" label above the delay-time trackbar
    EXPECT_TRUE(written.empty());
    EXPECT_STREQ(shown(field), "75");
    // The field shows 75 while the stored value is still the initial 500: typing alone changes
    // only the text.
    EXPECT_EQ(stored(delayTimeParam), 500);
}

TEST_F(DelayUi, EnableRulesFollowTheValueAndDisabledControlsTakeNoInput)
{
    const ControlRow& feedback = row(ControlKind::trackbar, feedbackParam);
    const ControlRow& attack = row(ControlKind::field, gateAttackParam);
    EXPECT_TRUE(uiEnabled(ui, feedback));
    EXPECT_FALSE(uiEnabled(ui, attack));  // the trigger is off by default
    press(row(ControlKind::field, delayTimeParam));
    type("0");
    uiKey(ui, UiKey::enter, nullptr);
    EXPECT_FALSE(uiEnabled(ui, feedback));
    // Drops what the Enter above wrote, so an empty log after the press speaks for the disabled
    // trackbar alone.
    written.clear();
    press(feedback, 5, 25);
    EXPECT_TRUE(written.empty());
    uiPortEvent(ui, portOf(gateThresholdParam), -30.0f);  // automation
    EXPECT_TRUE(uiEnabled(ui, attack));
    EXPECT_STREQ(shown(row(ControlKind::field, gateThresholdParam)), "-30.0");
}

TEST_F(DelayUi, HostValuesMoveRadiosAndAnInvertedTrackbarStoresItsTopAsTheMaximum)
{
    uiPortEvent(ui, portOf(eqTypeParam), 2.0f);
    const ControlRow* chosen = nullptr;
    for (const ControlRow& r : ui.rows)
        if (r.kind == ControlKind::radio && uiChecked(ui, r))
            chosen = &r;
    ASSERT_TRUE(chosen);
    EXPECT_STREQ(chosen->choice, "highpass");

    const ControlRow& dry = row(ControlKind::trackbar, dryLevelParam);
    const TrackbarGeometry g = uiTrackbarGeometry(ui, dry);
    ASSERT_TRUE(g.vertical);
    uiPress(ui, g.across, g.thumbCentre);
    // The drag ends 40 above the control's top, so the thumb must stop at the end of its range.
    // Inverted means the position is then the minimum while the stored value is the maximum.
    uiDrag(ui, g.across, dry.y - 40);
    uiRelease(ui);
    EXPECT_EQ(stored(dryLevelParam), dryLevelParam.number.maximum);
    EXPECT_EQ(uiPosition(ui, dry), dryLevelParam.number.minimum);
    // Only the last write is compared, as the drag may write on its way.
    EXPECT_EQ(written.back().second, lv2PortFromStored(dryLevelParam, dryLevelParam.number.maximum));
}

// The logo the bundle carries reads as the window shows it; a cut or foreign
// file reads as none.
TEST(UiBitmap, TheBundlesLogoReadsWholeAndACutFileAsNone)
{
    const std::string logo = std::string(FX_LV2_PATH) + "/fxsuite-delay.lv2/ModuleBit.bmp";
    cairo_surface_t* image = uiLoadBitmap(logo.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(cairo_image_surface_get_width(image), 151);
    EXPECT_EQ(cairo_image_surface_get_height(image), 30);
    // The caller owns the surface the loader returns and must destroy it.
    cairo_surface_destroy(image);

    FILE* in = std::fopen(logo.c_str(), "rb");
    ASSERT_TRUE(in);
    std::vector<char> bytes(1 << 16);
    // Shrinks the buffer to the bytes actually read, so that size() - 1 below is the file short of
    // just its last byte.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    const std::string cut = ::testing::TempDir() + "/cut-logo.bmp";
    for (size_t keep : {bytes.size() - 1, size_t(1078), size_t(53), size_t(0)}) {
        FILE* out = std::fopen(cut.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.data(), 1, keep, out);
        // Closing flushes the cut file before the loader opens it; the next pass truncates and
        // rewrites the same path.
        std::fclose(out);
        EXPECT_EQ(uiLoadBitmap(cut.c_str()), nullptr) << keep << " bytes";
    }
    std::remove(cut.c_str());
}

}  // namespace
