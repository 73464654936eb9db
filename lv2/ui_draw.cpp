#include "ui_draw.h"

#include <cstring>

namespace {

struct Colour {
    double r, g, b;
};
// The system colours the setup window's controls are drawn in.
constexpr Colour face = {245 / 255.0, 245 / 255.0, 245 / 255.0};
constexpr Colour highlight = {1, 1, 1};
constexpr Colour shadow = {166 / 255.0, 166 / 255.0, 166 / 255.0};
constexpr Colour darkShadow = {106 / 255.0, 106 / 255.0, 106 / 255.0};
constexpr Colour text = {0, 0, 0};
constexpr Colour grayText = {166 / 255.0, 166 / 255.0, 166 / 255.0};
constexpr Colour window = {1, 1, 1};
constexpr Colour light = {227 / 255.0, 227 / 255.0, 227 / 255.0};
constexpr Colour focusMark = {0.2, 0.2, 0.2};
// The trackbar's own lines (channel, thumb, ticks), as the system draws them.
constexpr Colour trackLine = {174 / 255.0, 174 / 255.0, 174 / 255.0};

constexpr double fontSize = 11;  // the control font's 8 points at 96 dpi

void use(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Lines on pixel centres, so that one-pixel lines stay sharp.
void line(cairo_t* cr, Colour c, double x0, double y0, double x1, double y1)
{
    use(cr, c);
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr);
}

void fill(cairo_t* cr, Colour c, double x, double y, double w, double h)
{
    use(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// A sunken (or raised) 3-D edge two pixels wide, whole pixels as the system
// draws it: each ring's upper and left lines stop short of the corner its
// lower and right lines take.
void edge(cairo_t* cr, double x, double y, double w, double h, bool sunken, Colour innerLowerRight)
{
    const Colour outerTopLeft = sunken ? shadow : highlight, outerBottomRight = sunken ? highlight : darkShadow;
    const Colour innerTopLeft = sunken ? darkShadow : face;
    fill(cr, outerTopLeft, x, y, w - 1, 1);
    fill(cr, outerTopLeft, x, y, 1, h - 1);
    fill(cr, outerBottomRight, x, y + h - 1, w, 1);
    fill(cr, outerBottomRight, x + w - 1, y, 1, h);
    fill(cr, innerTopLeft, x + 1, y + 1, w - 3, 1);
    fill(cr, innerTopLeft, x + 1, y + 1, 1, h - 3);
    fill(cr, innerLowerRight, x + 1, y + h - 2, w - 2, 1);
    fill(cr, innerLowerRight, x + w - 2, y + 1, 1, h - 2);
}

void edge(cairo_t* cr, double x, double y, double w, double h, bool sunken)
{
    edge(cr, x, y, w, h, sunken, sunken ? face : shadow);
}

// The dotted rectangle round what has the keyboard focus.
void focusRectangle(cairo_t* cr, double x, double y, double w, double h)
{
    use(cr, focusMark);
    const double dashes[] = {1};
    cairo_set_dash(cr, dashes, 1, 0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

double textWidth(cairo_t* cr, const char* s)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s, &extents);
    return extents.x_advance;
}

// Text with its top at y (the font's ascent below it).
void textAt(cairo_t* cr, const char* s, double x, double y, Colour c)
{
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    use(cr, c);
    cairo_move_to(cr, x, y + font.ascent);
    cairo_show_text(cr, s);
}

void drawLabel(cairo_t* cr, const ControlRow& row, bool enabled)
{
    const double x = hasStyle(row.style, ControlStyle::alignRight) ? row.x + row.width - textWidth(cr, row.text) : row.x;
    textAt(cr, row.text, x, row.y, enabled ? text : grayText);
}

void drawGroupBox(cairo_t* cr, const ControlRow& row)
{
    // An etched frame from 5 pixels below the top: shadow above and to the
    // left and highlight below and to the right outside, the other way round
    // a pixel inside; broken where the title sits.
    const double left = row.x, top = row.y + 5, right = row.x + row.width - 1, bottom = row.y + row.height - 1;
    for (int inset = 0; inset < 2; ++inset) {
        const double l = left + inset, t = top + inset, r = right - inset, b = bottom - inset;
        const Colour upperLeft = inset == 0 ? shadow : highlight, lowerRight = inset == 0 ? highlight : shadow;
        fill(cr, upperLeft, l, t, r - l, 1);
        fill(cr, upperLeft, l, t, 1, b - t);
        fill(cr, lowerRight, l, b, r - l + 1, 1);
        fill(cr, lowerRight, r, t, 1, b - t + 1);
    }
    const double titleWidth = textWidth(cr, row.text);
    fill(cr, face, row.x + 7, row.y, titleWidth + 2, 12);
    textAt(cr, row.text, row.x + 8, row.y, text);
}

void drawButton(cairo_t* cr, const ControlRow& row, bool focused)
{
    fill(cr, face, row.x, row.y, row.width, row.height);
    edge(cr, row.x, row.y, row.width, row.height, false);
    const double w = textWidth(cr, row.text);
    textAt(cr, row.text, row.x + (row.width - w) / 2, row.y + (row.height - fontSize) / 2 - 1, text);
    if (focused)
        focusRectangle(cr, row.x + 3.5, row.y + 3.5, row.width - 7, row.height - 7);
}

// The system's radio button and check mark, pixel for pixel: 1 shadow,
// 2 dark shadow, 3 the window (the face when disabled), 4 light,
// 5 highlight, D the dot (text).
constexpr const char* radioGlyph[12] = {
    "....1111....", "..11222211..", ".11233332.5.", ".1233333345.", "12333DD33345", "1233DDDD3345",
    "1233DDDD3345", "12333DD33345", ".1233333345.", ".5543333455.", "..55444455..", "....5555....",
};
constexpr const char* checkGlyph[7] = {
    "......D", ".....DD", "....DDD", "D..DDD.", "DDDDD..", "DDDD...", ".DD....",
};

void drawGlyph(cairo_t* cr, const char* const* rows, int count, double x, double y, bool enabled)
{
    for (int r = 0; r < count; ++r)
        for (int c = 0; rows[r][c]; ++c) {
            Colour colour;
            switch (rows[r][c]) {
            case '1': colour = shadow; break;
            case '2': colour = darkShadow; break;
            case '3': colour = enabled ? window : face; break;
            case '4': colour = light; break;
            case '5': colour = highlight; break;
            case 'D': colour = enabled ? text : grayText; break;
            default: continue;
            }
            fill(cr, colour, x + c, y + r, 1, 1);
        }
}

void drawCheck(cairo_t* cr, const ControlRow& row, bool checked, bool enabled, bool focused)
{
    const double boxY = row.y + (row.height - 13) / 2;
    if (row.kind == ControlKind::radio) {
        drawGlyph(cr, radioGlyph, 12, row.x + 1, boxY, enabled);
        if (!checked)
            fill(cr, enabled ? window : face, row.x + 5, boxY + 4, 4, 4);
    } else {
        // A sunken 13-pixel box, its inner lower and right edges light.
        fill(cr, enabled ? window : face, row.x, boxY, 13, 13);
        edge(cr, row.x, boxY, 13, 13, true, light);
        if (checked)
            drawGlyph(cr, checkGlyph, 7, row.x + 3, boxY + 3, enabled);
    }
    textAt(cr, row.text, row.x + 17, row.y + (row.height - fontSize) / 2 - 1, enabled ? text : grayText);
    if (focused)
        focusRectangle(cr, row.x + 15.5, row.y + (row.height - fontSize) / 2 - 1.5, textWidth(cr, row.text) + 3,
                       fontSize + 2);
}

void drawField(cairo_t* cr, const UiControls& ui, const ControlRow& row, bool enabled, bool focused)
{
    fill(cr, enabled ? window : face, row.x, row.y, row.width, row.height);
    edge(cr, row.x, row.y, row.width, row.height, true);
    const char* shown = ui.fieldText[&row - ui.rows.data()];
    const double y = row.y + (row.height - fontSize) / 2 - 1;
    textAt(cr, shown, row.x + 4, y, enabled ? text : grayText);
    if (focused) {
        const double caret = row.x + 4 + textWidth(cr, shown) + 0.5;
        line(cr, text, caret, y, caret, y + fontSize + 1);
    }
}

void drawUpDown(cairo_t* cr, const ControlRow& row, bool enabled)
{
    const UiRect r = uiRect(row);
    const double half = r.height / 2.0;
    for (int part = 0; part < 2; ++part) {
        const double y = r.y + part * half;
        fill(cr, face, r.x, y, r.width, half);
        edge(cr, r.x, y, r.width, half, false);
        const double cx = r.x + r.width / 2.0, cy = y + half / 2.0;
        use(cr, enabled ? text : grayText);
        const double tip = part == 0 ? -1.5 : 1.5;
        cairo_move_to(cr, cx - 2.5, cy - tip);
        cairo_line_to(cr, cx + 2.5, cy - tip);
        cairo_line_to(cr, cx, cy + tip);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

void drawTrackbar(cairo_t* cr, const UiControls& ui, const ControlRow& row, bool enabled, bool focused)
{
    const ParamRow* param = uiParam(ui, row);
    if (!param)
        return;
    const TrackbarGeometry g = uiTrackbarGeometry(ui, row);
    const int span = g.channelEnd - g.channelStart;
    // The channel: a white bar 4 pixels across, from 5 before the first
    // position to 4 after the last.
    const double a = g.across;
    use(cr, window);
    if (g.vertical)
        cairo_rectangle(cr, a - 2 + 0.5, g.channelStart - 5 + 0.5, 3, span + 9);
    else
        cairo_rectangle(cr, g.channelStart - 5 + 0.5, a - 1 + 0.5, span + 9, 3);
    cairo_fill_preserve(cr);
    use(cr, trackLine);
    cairo_stroke(cr);
    // Ticks 3 pixels long, 4 at the ends; above a horizontal channel, on both
    // sides of a vertical one.
    int ticks[64];
    const int count = trackbarTicks(row, *param, ticks, 64);
    for (int i = 0; i < count; ++i) {
        const int p = uiTrackbarAt(g, *param, ticks[i]);
        const int end = i == 0 || i == count - 1 ? 1 : 0;
        if (g.vertical) {
            fill(cr, trackLine, a - 14 - end, p, 3 + end, 1);
            fill(cr, trackLine, a + 13, p, 3 + end, 1);
        } else {
            fill(cr, trackLine, p, a - 14 - end, 1, 3 + end);
        }
    }
    // The thumb: white in the line colour; on a horizontal channel its top
    // points up to the ticks.
    const double c = g.thumbCentre + 0.5, l = g.thumbHalfLength, w = g.thumbHalfWidth;
    const double mid = a + 0.5;
    if (g.vertical) {
        cairo_rectangle(cr, mid - w, c - l, 2 * w, 2 * l);
    } else {
        cairo_move_to(cr, c, mid - w);
        cairo_line_to(cr, c + l, mid - w + l);
        cairo_line_to(cr, c + l, mid + w);
        cairo_line_to(cr, c - l, mid + w);
        cairo_line_to(cr, c - l, mid - w + l);
        cairo_close_path(cr);
    }
    use(cr, enabled ? window : face);
    cairo_fill_preserve(cr);
    use(cr, enabled ? trackLine : grayText);
    cairo_stroke(cr);
    if (focused)
        focusRectangle(cr, row.x + 0.5, row.y + 0.5, row.width - 1, row.height - 1);
}

}  // namespace

void uiDraw(const UiControls& ui, cairo_t* cr, int width, int height, cairo_surface_t* logo, int logoX, int logoY)
{
    fill(cr, face, 0, 0, width, height);
    if (logo) {
        cairo_set_source_surface(cr, logo, logoX, logoY);
        cairo_paint(cr);
    }
    cairo_set_line_width(cr, 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize);
    for (const ControlRow& row : ui.rows) {
        const bool enabled = uiEnabled(ui, row);
        const bool focused = ui.focus == &row - ui.rows.data();
        switch (row.kind) {
        case ControlKind::label:
            drawLabel(cr, row, enabled);
            break;
        case ControlKind::groupBox:
            drawGroupBox(cr, row);
            break;
        case ControlKind::button:
            drawButton(cr, row, focused);
            break;
        case ControlKind::trackbar:
            drawTrackbar(cr, ui, row, enabled, focused);
            break;
        case ControlKind::upDown:
            drawUpDown(cr, row, enabled);
            break;
        case ControlKind::field:
            drawField(cr, ui, row, enabled, focused);
            break;
        case ControlKind::radio:
        case ControlKind::checkBox:
            drawCheck(cr, row, uiChecked(ui, row), enabled, focused);
            break;
        }
    }
}
