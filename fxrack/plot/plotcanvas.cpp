/*
 * Paints a measured figure into a 24-bit bitmap and returns it as the bytes of a PNG. Control runs
 * from figurePng, which brackets everything between GDI+ startup and shutdown, through
 * drawAndEncode, which lays out the headings and the grid of cells, to drawPanel for each panel. A
 * panel settles the place of its key before anything but its title is painted, because that search
 * may stretch the y axis. The axes, series, marks and key then follow in that order, later ones
 * lying over earlier ones. Drawing and the search for a free place share pixelPoints, so the
 * search judges the points that are really drawn.
 */
#include "plot/plotcanvas.h"

#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/picture.h"

namespace fxrack {

namespace {

using namespace Gdiplus;
using namespace measure;

// The first call only asks for the length and the second fills the buffer. The byte count is
// passed explicitly, so no terminator is counted, and an empty string gives length 0 and an empty
// result.
std::wstring wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), nullptr, 0);
    std::wstring text(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), &text[0], length);
    return text;
}

Color colourOf(int index)
{
    const measure::Colour c = measure::seriesColour(index);
    return Color(c.red, c.green, c.blue);
}

// These are built before GDI+ is started, which a Color allows because it is a plain ARGB value; a
// brush or pen here would not work.
const Color ink(30, 30, 30), faint(225, 225, 225), markInk(90, 90, 90);

// GDI+ under Wine sees the system's fonts (fontconfig's), not Wine's own.
const wchar_t* const familyNames[] = {L"DejaVu Sans", L"Liberation Sans", L"Tahoma", L"Arial", L"Segoe UI"};

// Takes the first family in the list that is installed. If none is, the first name is returned all
// the same, so callers get a non-null pointer but perhaps an unavailable family.
std::unique_ptr<FontFamily> firstFamily()
{
    for (const wchar_t* name : familyNames) {
        auto family = std::make_unique<FontFamily>(name);
        if (family->IsAvailable())
            return family;
    }
    return std::make_unique<FontFamily>(familyNames[0]);
}

// Holds GDI+ objects, so it may exist only between startup and shutdown; drawAndEncode keeps it as
// a local for that reason.
struct Fonts {
    // Must stay the first member: the fonts below take its pointer in their initializers, and
    // members are built in order of declaration.
    const std::unique_ptr<FontFamily> family = firstFamily();
    Font title{family.get(), 22, FontStyleBold, UnitPixel};
    Font subtitle{family.get(), 14, FontStyleRegular, UnitPixel};
    Font panelTitle{family.get(), 16, FontStyleBold, UnitPixel};
    Font label{family.get(), 14, FontStyleRegular, UnitPixel};
    Font tick{family.get(), 13, FontStyleRegular, UnitPixel};
    Font small{family.get(), 12, FontStyleRegular, UnitPixel};
};

// Value to pixel along one axis.
struct Mapping {
    // A reference, not a copy: when the axis changes later, the mapping follows. drawPanel depends
    // on this while it makes room for the key.
    const Axis& axis;
    // For the y axis `from` is the larger number, the bottom of the plot, since pixels count
    // downwards.
    float from, to;  // pixels of axis.lowest and axis.highest
    float operator()(double v) const
    {
        double t;
        // On a log axis from 10 to 1000 the value 100 gives (2 - 1) / (3 - 1) = 0.5, the middle.
        // Zero and negative values have no logarithm and go to the low end.
        if (axis.scale == Scale::log) {
            const double lo = std::log10(axis.lowest), hi = std::log10(axis.highest);
            t = v > 0 ? (std::log10(v) - lo) / (hi - lo) : 0;
        } else {
            t = (v - axis.lowest) / (axis.highest - axis.lowest);
        }
        // Values off the axis stop 1 % outside the plot, which keeps coordinates small while lines
        // still leave the frame. With pixels 100 to 300 for 0 to 10, the value 5 lands on 200 and
        // the value 50 on 302.
        t = std::isfinite(t) ? std::clamp(t, -0.01, 1.01) : 0;
        return static_cast<float>(from + t * (to - from));
    }
};

void drawText(Graphics& g, const std::string& text, const Font& font, const Color& colour, RectF box,
              StringAlignment across = StringAlignmentNear, StringAlignment down = StringAlignmentNear)
{
    StringFormat format;
    format.SetAlignment(across);
    format.SetLineAlignment(down);
    SolidBrush brush(colour);
    const std::wstring w = wide(text);
    g.DrawString(w.c_str(), int(w.size()), &font, box, &format, &brush);
}

// The default width is large enough to keep a label on one line; with a real width the text wraps
// and the height returned covers all its lines.
SizeF measure(Graphics& g, const std::string& text, const Font& font, float width = 10000)
{
    const std::wstring w = wide(text);
    RectF bounds;
    g.MeasureString(w.c_str(), int(w.size()), &font, RectF(0, 0, width, 10000), &bounds);
    return SizeF(bounds.Width, bounds.Height);
}

// A dense series drawn as it would look at full resolution: per pixel
// column the first, lowest, highest and last point.
std::vector<PointF> pixelPoints(const Series& s, const Mapping& mx, const Mapping& my, const RectF& plot)
{
    std::vector<PointF> points;
    // If x and y differ in length, the surplus of the longer one is ignored.
    const size_t count = std::min(s.x.size(), s.y.size());
    points.reserve(std::min<size_t>(count, size_t(plot.Width) * 4 + 4));
    // A plot 500 pixels wide takes up to 1000 points as they are; from 1001 on they are reduced to
    // four per pixel column.
    const bool dense = count > size_t(plot.Width) * 2;
    int column = -1;
    PointF first, lowest, highest, last;
    // Writes out the column gathered so far; column -1 means that none has begun. The two extremes
    // go out upper one first, whatever their order in the data, which does not show within one
    // pixel.
    auto flush = [&] {
        if (column < 0)
            return;
        points.push_back(first);
        points.push_back(lowest.Y < highest.Y ? lowest : highest);
        points.push_back(lowest.Y < highest.Y ? highest : lowest);
        points.push_back(last);
    };
    for (size_t i = 0; i < count; ++i) {
        const PointF p(mx(s.x[i]), my(s.y[i]));
        if (!dense) {
            points.push_back(p);
            continue;
        }
        const int c = static_cast<int>(std::floor(p.X));
        // Points are grouped by runs of the same column, so the reduction works on series whose x
        // values ascend.
        if (c != column) {
            flush();
            column = c;
            first = lowest = highest = p;
        }
        if (p.Y > lowest.Y)
            lowest = p;  // lower on the screen
        if (p.Y < highest.Y)
            highest = p;
        last = p;
    }
    // The last column has no successor to push it out. For a series that is not dense the column
    // is still -1 and this adds nothing.
    flush();
    return points;
}

void drawSeries(Graphics& g, const Series& s, const Mapping& mx, const Mapping& my, const RectF& plot)
{
    const std::vector<PointF> points = pixelPoints(s, mx, my, plot);
    if (points.empty())
        return;
    const Color colour = colourOf(s.colour);
    switch (s.style) {
    case Style::line: {
        Pen pen(colour, 2);
        if (s.dashed)
            pen.SetDashStyle(DashStyleDash);
        // A polyline needs two points, so a line series with a single point draws nothing.
        if (points.size() > 1)
            g.DrawLines(&pen, points.data(), int(points.size()));
        break;
    }
    case Style::stems: {
        Pen pen(colour, 1);
        const float bottom = plot.Y + plot.Height;
        for (const PointF& p : points)
            g.DrawLine(&pen, p.X, bottom, p.X, p.Y);
        break;
    }
    case Style::dots: {
        SolidBrush brush(colour);
        for (const PointF& p : points)
            g.FillEllipse(&brush, p.X - 3.5f, p.Y - 3.5f, 7.0f, 7.0f);
        break;
    }
    }
}

void drawAxes(Graphics& g, const Fonts& fonts, const Panel& panel, const RectF& plot, const Mapping& mx,
              const Mapping& my)
{
    Pen grid(faint, 1), frame(ink, 1);
    const float bottom = plot.Y + plot.Height, right = plot.X + plot.Width;
    // Asks for about one tick per 70 pixels, and at least two: a plot 700 pixels wide asks for 10.
    // The y axis below uses 35 pixels, as its labels stack by height.
    for (const auto& [v, label] : labelledTicks(panel.x, std::max(2, int(plot.Width / 70)))) {
        const float x = mx(v);
        g.DrawLine(&grid, x, plot.Y, x, bottom);
        g.DrawLine(&frame, x, bottom, x, bottom + 5);
        drawText(g, label, fonts.tick, ink, RectF(x - 40, bottom + 6, 80, 18), StringAlignmentCenter);
    }
    for (const auto& [v, label] : labelledTicks(panel.y, std::max(2, int(plot.Height / 35)))) {
        const float y = my(v);
        g.DrawLine(&grid, plot.X, y, right, y);
        g.DrawLine(&frame, plot.X - 5, y, plot.X, y);
        drawText(g, label, fonts.tick, ink, RectF(plot.X - 66, y - 9, 58, 18), StringAlignmentFar,
                 StringAlignmentCenter);
    }
    g.DrawRectangle(&frame, plot);
    drawText(g, panel.x.label, fonts.label, ink, RectF(plot.X, bottom + 26, plot.Width, 20), StringAlignmentCenter);
    // The y label reads upwards along the left edge.
    g.TranslateTransform(plot.X - 70, plot.Y + plot.Height / 2);
    // The rotation applies around the origin just moved to the middle of the left edge, so the
    // text box is given in turned coordinates: its x runs up the page and is centred on 0.
    g.RotateTransform(-90);
    drawText(g, panel.y.label, fonts.label, ink, RectF(-plot.Height / 2, -2, plot.Height, 20), StringAlignmentCenter);
    // Without this the turned coordinates would stay in force for everything drawn afterwards.
    g.ResetTransform();
}

void drawMarks(Graphics& g, const Fonts& fonts, const Panel& panel, const RectF& plot, const Mapping& mx,
               const Mapping& my)
{
    Pen pen(markInk, 1);
    pen.SetDashStyle(DashStyleDot);
    // Not quite opaque, so that a curve under a label still shows through faintly.
    SolidBrush paper(Color(210, 255, 255, 255));
    // Counts only the marks really drawn. Their labels cycle through rows 4, 20 and 36 pixels
    // below the top, and placeKey keeps its upper places clear of these rows.
    int verticals = 0;
    for (const Mark& m : panel.marks) {
        const SizeF size = measure(g, m.label, fonts.small);
        if (m.vertical) {
            const float x = mx(m.at);
            // Mapping puts a mark beyond the axis 1 % outside the plot, 5 pixels for a width of
            // 500, so this test drops it. The slack of one pixel keeps marks that sit exactly on
            // an edge.
            if (x < plot.X - 1 || x > plot.X + plot.Width + 1)
                continue;
            g.DrawLine(&pen, x, plot.Y, x, plot.Y + plot.Height);
            // Labels step down so that neighbours do not overwrite each other.
            const float y = plot.Y + 4 + (verticals++ % 3) * 16;
            // A label that would run over the right edge goes to the left of its line instead.
            const float left = x + 3 + size.Width > plot.X + plot.Width ? x - 3 - size.Width : x + 3;
            g.FillRectangle(&paper, left, y, size.Width, size.Height);
            drawText(g, m.label, fonts.small, markInk, RectF(left, y, size.Width + 2, size.Height));
        } else {
            const float y = my(m.at);
            if (y < plot.Y - 1 || y > plot.Y + plot.Height + 1)
                continue;
            g.DrawLine(&pen, plot.X, y, plot.X + plot.Width, y);
            const float left = plot.X + 4;
            g.FillRectangle(&paper, left, y - size.Height - 1, size.Width, size.Height);
            drawText(g, m.label, fonts.small, markInk, RectF(left, y - size.Height - 1, size.Width + 2, size.Height));
        }
    }
}

// How much of the data a box would hide: the points of every series as
// drawn, the lines between them and the stems below them, a few pixels apart.
int hiddenData(const Panel& panel, const RectF& box, const Mapping& mx, const Mapping& my, const RectF& plot)
{
    RectF around(box);
    // The margin keeps the key from touching a curve as well as from covering it.
    around.Inflate(3, 3);
    const float bottom = plot.Y + plot.Height;
    int hidden = 0;
    for (const Series& s : panel.series) {
        const std::vector<PointF> points = pixelPoints(s, mx, my, plot);
        for (size_t i = 0; i < points.size(); ++i) {
            const PointF& p = points[i];
            if (s.style == Style::stems) {
                // A stem reaches from its point down to the bottom of the plot, so it is hidden
                // when that span overlaps the box, even if the point itself is above it.
                hidden += p.X >= around.X && p.X <= around.GetRight() && p.Y <= around.GetBottom() && bottom >= around.Y;
                continue;
            }
            hidden += around.Contains(p);
            if (s.style != Style::line || i == 0)
                continue;
            const PointF& q = points[i - 1];
            // A segment of 30 pixels gives 10 steps and thus 9 tests between its ends, which are
            // counted as points themselves. The limit of 400 bounds the work for long segments.
            const int steps = int(std::min(400.0f, std::hypot(p.X - q.X, p.Y - q.Y) / 3));
            for (int k = 1; k < steps; ++k) {
                const float t = float(k) / float(steps);
                hidden += around.Contains(PointF(q.X + t * (p.X - q.X), q.Y + t * (p.Y - q.Y)));
            }
        }
    }
    return hidden;
}

constexpr float keyLine = 18, keySample = 26;

// Used for both the size and the drawing of the key, so that the box has as many rows as are
// drawn. The pointers lead into the panel's own series and last only as long as those stay
// unchanged.
std::vector<const Series*> keyEntries(const Panel& panel)
{
    std::vector<const Series*> entries;
    for (const Series& s : panel.series)
        if (s.legend && !s.x.empty())
            entries.push_back(&s);
    return entries;
}

// The size of the box of the legend and the notes; empty when there is none.
SizeF keySize(Graphics& g, const Fonts& fonts, const Panel& panel, const RectF& plot)
{
    const std::vector<const Series*> entries = keyEntries(panel);
    if (entries.empty() && panel.notes.empty())
        return SizeF(0, 0);
    float width = 0;
    for (const Series* s : entries)
        width = std::max(width, keySample + 6 + measure(g, s->name, fonts.small).Width);
    for (const std::string& note : panel.notes)
        width = std::max(width, measure(g, note, fonts.small).Width);
    // Two entries and one note give 3 * 18 + 8 = 62 pixels of height. The width is limited to the
    // plot's, so a long note may not fit on its row.
    return SizeF(std::min(width + 12, plot.Width - 8), keyLine * float(entries.size() + panel.notes.size()) + 8);
}

// Where the key goes: the panel's chosen corner when it hides no data there,
// otherwise the first free one of the corners and the middles of the top and
// bottom edges, otherwise the place that hides least. Returns how much it
// hides.
int placeKey(const Panel& panel, const SizeF& size, const RectF& plot, const Mapping& mx, const Mapping& my,
             RectF* box)
{
    // Upper places below the labels of the vertical marks.
    const float upper = plot.Y + 6 + (panel.marks.empty() ? 0 : 50), lower = plot.Y + plot.Height - size.Height - 6;
    const float leftmost = plot.X + 6, rightmost = plot.X + plot.Width - size.Width - 6;
    const float middle = plot.X + (plot.Width - size.Width) / 2;
    const PointF chosen = panel.key == Corner::upperRight ? PointF(rightmost, upper)
                          : panel.key == Corner::lowerRight ? PointF(rightmost, lower)
                                                            : PointF(leftmost, lower);
    // The chosen corner comes first and appears again among the rest. Since only a strictly
    // smaller count replaces the best so far, it also wins ties.
    const PointF places[] = {chosen,           {rightmost, upper}, {leftmost, upper}, {rightmost, lower},
                             {leftmost, lower}, {middle, upper},    {middle, lower}};
    int least = -1;
    for (const PointF& place : places) {
        const RectF candidate(place.X, place.Y, size.Width, size.Height);
        const int hidden = hiddenData(panel, candidate, mx, my, plot);
        // The -1 makes the first place count in any case, so the box is set on return even if
        // every place hides something.
        if (least < 0 || hidden < least) {
            *box = candidate;
            least = hidden;
        }
        if (hidden == 0)
            break;
    }
    return least;
}

void drawKey(Graphics& g, const Fonts& fonts, const Panel& panel, const RectF& box)
{
    SolidBrush paper(Color(225, 255, 255, 255));
    Pen border(Color(200, 200, 200), 1);
    g.FillRectangle(&paper, box);
    g.DrawRectangle(&border, box);
    float y = box.Y + 4;
    for (const Series* s : keyEntries(panel)) {
        const Color colour = colourOf(s->colour);
        if (s->style == Style::dots) {
            SolidBrush brush(colour);
            g.FillEllipse(&brush, box.X + 6 + keySample / 2 - 3.5f, y + keyLine / 2 - 3.5f, 7.0f, 7.0f);
        } else {
            // Stems are shown by a stroke like lines; only dots have a sample of their own.
            Pen pen(colour, 2);
            if (s->dashed)
                pen.SetDashStyle(DashStyleDash);
            g.DrawLine(&pen, box.X + 6, y + keyLine / 2, box.X + 6 + keySample, y + keyLine / 2);
        }
        drawText(g, s->name, fonts.small, ink, RectF(box.X + 12 + keySample, y, box.Width - keySample - 12, keyLine),
                 StringAlignmentNear, StringAlignmentCenter);
        y += keyLine;
    }
    for (const std::string& note : panel.notes) {
        drawText(g, note, fonts.small, markInk, RectF(box.X + 6, y, box.Width - 8, keyLine), StringAlignmentNear,
                 StringAlignmentCenter);
        y += keyLine;
    }
}

void drawPanel(Graphics& g, const Fonts& fonts, const Panel& measured, const RectF& cell)
{
    drawText(g, measured.title, fonts.panelTitle, ink, RectF(cell.X + 8, cell.Y + 4, cell.Width - 16, 22));
    // Leaves 78 pixels on the left for the y labels, 18 on the right, 32 above for the title and
    // 54 below. A cell of 400 by 300 gives a plot of 304 by 214.
    const RectF plot(cell.X + 78, cell.Y + 32, cell.Width - 96, cell.Height - 32 - 54);
    if (plot.Width < 40 || plot.Height < 40)
        return;
    // Where the key would hide data anywhere in the panel, room is made for
    // it above the data, a tenth of the range at a time.
    Panel panel = measured;
    // Both mappings refer to the axes of the copy, so raising panel.y.highest in the loop below
    // takes effect in them without rebuilding.
    const Mapping mx{panel.x, plot.X, plot.X + plot.Width};
    const Mapping my{panel.y, plot.Y + plot.Height, plot.Y};
    const SizeF size = keySize(g, fonts, panel, plot);
    RectF key;
    const double range = measured.y.highest - measured.y.lowest;
    // For data from 0 to 10 the top rises to 11, 12 and so on up to 25. If the key still hides
    // data then, or if the axis is logarithmic, the measured range comes back and the key takes
    // the least bad place. In each case the box left in `key` belongs to the axis finally drawn.
    for (int room = 1; size.Height > 0 && placeKey(panel, size, plot, mx, my, &key) > 0; ++room) {
        if (room > 15 || panel.y.scale != Scale::linear) {
            panel.y = measured.y;
            placeKey(panel, size, plot, mx, my, &key);
            break;
        }
        panel.y.highest = measured.y.highest + range * room / 10;
    }
    g.SetSmoothingMode(SmoothingModeNone);
    drawAxes(g, fonts, panel, plot, mx, my);
    // Cuts off the 1 % by which clamped values overshoot the frame.
    g.SetClip(plot);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    for (const Series& s : panel.series)
        drawSeries(g, s, mx, my, plot);
    g.SetSmoothingMode(SmoothingModeNone);
    drawMarks(g, fonts, panel, plot, mx, my);
    if (size.Height > 0)
        drawKey(g, fonts, panel, key);
    g.ResetClip();
}

bool drawAndEncode(const Figure& figure, int width, int height, std::vector<uint8_t>* png)
{
    Bitmap picture(width, height, PixelFormat24bppRGB);
    {
        // The inner block destroys the Graphics and the fonts before the bitmap is encoded.
        Graphics g(&picture);
        g.SetTextRenderingHint(TextRenderingHintAntiAlias);
        g.Clear(Color(255, 255, 255));
        const Fonts fonts;
        const float margin = 16;
        drawText(g, figure.title, fonts.title, ink, RectF(margin, 10, width - 2 * margin, 30));
        // The subtitle may wrap over several lines; its measured height decides where the panels
        // begin.
        const float subtitleHeight = measure(g, figure.subtitle, fonts.subtitle, width - 2 * margin).Height;
        drawText(g, figure.subtitle, fonts.subtitle, markInk, RectF(margin, 40, width - 2 * margin, subtitleHeight + 2));
        drawText(g, figure.footnote, fonts.small, markInk, RectF(margin, height - 22.0f, width - 2 * margin, 18));
        const float top = 40 + subtitleHeight + 10, bottom = height - 26.0f;
        // Counts below 1 are taken as 1, which avoids a division by zero.
        const float cellWidth = (width - 2 * margin) / std::max(1, figure.columns);
        const float cellHeight = (bottom - top) / std::max(1, figure.rows);
        for (const Panel& panel : figure.panels)
            drawPanel(g, fonts, panel,
                      RectF(margin + panel.column * cellWidth, top + panel.row * cellHeight,
                            cellWidth * std::max(1, panel.columnSpan), cellHeight));
    }
    return pngBytes(picture, png);
}

}  // namespace

bool figurePng(const Figure& figure, int width, int height, std::vector<uint8_t>* png, std::string* why)
{
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok) {
        *why = "GDI+ does not start";
        return false;
    }
    // Bitmap, Graphics and fonts are all locals of this call and are gone when it returns, as they
    // must be before GdiplusShutdown.
    const bool ok = drawAndEncode(figure, width, height, png);
    GdiplusShutdown(token);
    if (!ok)
        *why = "GDI+ cannot draw or encode the picture";
    return ok;
}

}  // namespace fxrack
