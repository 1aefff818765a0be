// Image display and colour tables over the graphics library.
#include "subpgplot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <cpgplot.h>

#include "console.hpp"
#include "edit.hpp"
#include "failure.hpp"
#include "field.hpp"
#include "plot/device.hpp"
#include "plot/display.hpp"
#include "plot/draw.hpp"

namespace tambor::ringsum {

namespace {

// The graphics device of the interactive mode.
constexpr std::string_view screen_device = "/XWINDOW";

// Palette of the displayed image: grey from black at z1 to white at z2.
constexpr int grey_palette = 1;

// One colour table: levels from 0 (the lower display level) to 1 (the
// upper), with red, green and blue intensities.
struct ColourTable {
    int n;
    std::array<float, 20> l, r, g, b;
};

// Palettes -1 to 6.
const ColourTable& colour_table(int palette)
{
    static const ColourTable rainbow_dark = {  // -1: blue through black to red
        3, {0, 0.5, 1}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}};
    static const ColourTable inverse = {  // 0: white to black
        2, {0, 1}, {1, 0}, {1, 0}, {1, 0}};
    static const ColourTable grey = {  // 1: black to white
        2, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    static const ColourTable rainbow = {  // 2
        9,
        {-0.5, 0, 0.17, 0.33, 0.5, 0.67, 0.83, 1, 1.7},
        {0, 0, 0, 0, 0.6, 1, 1, 1, 1},
        {0, 0, 0, 1, 1, 1, 0.6, 0, 1},
        {0, 0.3, 0.8, 1, 0.3, 0, 0, 0, 1}};
    static const ColourTable heat = {  // 3
        5,
        {0, 0.2, 0.4, 0.6, 1},
        {0, 0.5, 1, 1, 1},
        {0, 0, 0.5, 1, 1},
        {0, 0, 0, 0.3, 1}};
    static const ColourTable weird = {  // 4
        10,
        {0, 0.5, 0.5, 0.7, 0.7, 0.85, 0.85, 0.95, 0.95, 1},
        {0, 1, 0, 0, 0.3, 0.8, 0.3, 1, 1, 1},
        {0, 0.5, 0.4, 1, 0, 0, 0.2, 0.7, 1, 1},
        {0, 0, 0, 0, 0.4, 1, 0, 0, 0.95, 1}};
    static const ColourTable aips = {  // 5: steps of a tenth
        20,
        {0, 0.1, 0.1, 0.2, 0.2, 0.3, 0.3, 0.4, 0.4, 0.5, 0.5, 0.6, 0.6, 0.7, 0.7, 0.8, 0.8, 0.9,
         0.9, 1},
        {0, 0, 0.3, 0.3, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1},
        {0, 0, 0.3, 0.3, 0, 0, 0, 0, 0.8, 0.8, 0.6, 0.6, 1, 1, 1, 1, 0.8, 0.8, 0, 0},
        {0, 0, 0.3, 0.3, 0.7, 0.7, 0.7, 0.7, 0.9, 0.9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    static const ColourTable tricolour = {  // 6
        4, {0, 0.5, 0.5, 1}, {0.2, 0.6, 0.6, 1}, {0, 0, 0.5, 1}, {1, 0, 0, 0}};
    switch (palette) {
    case -1: return rainbow_dark;
    case 0: return inverse;
    case 2: return rainbow;
    case 3: return heat;
    case 4: return weird;
    case 5: return aips;
    case 6: return tricolour;
    default: return grey;
    }
}

// The colour of table t at `level` (0 to 1), interpolated between its entries.
std::array<float, 3> colour_at(const ColourTable& t, float level)
{
    int k = 1;
    while (k < t.n - 1 && t.l[k] < level)
        ++k;
    const float span = t.l[k] - t.l[k - 1];
    const float f = span > 0.0f ? std::clamp((level - t.l[k - 1]) / span, 0.0f, 1.0f) : 1.0f;
    return {t.r[k - 1] + f * (t.r[k] - t.r[k - 1]), t.g[k - 1] + f * (t.g[k] - t.g[k - 1]),
            t.b[k - 1] + f * (t.b[k] - t.b[k - 1])};
}

// The graphics library takes only levels from 0 to 1 that rise strictly.
// Levels beyond 0 and 1 only colour values that the display shows in the
// colours of 0 and 1: the table is cut there, with the colours it has at 0
// and 1.  A level given twice makes a step in the ramp: the second is moved
// up by a millionth, which draws the same step.
ColourTable loadable(const ColourTable& t)
{
    ColourTable out{};
    auto add = [&](float level, const std::array<float, 3>& rgb) {
        if (out.n > 0 && !(level > out.l[out.n - 1]))
            level = out.l[out.n - 1] + 1.0e-6f;
        out.l[out.n] = level;
        out.r[out.n] = rgb[0];
        out.g[out.n] = rgb[1];
        out.b[out.n] = rgb[2];
        ++out.n;
    };
    if (t.l[0] < 0.0f)
        add(0.0f, colour_at(t, 0.0f));
    for (int k = 0; k < t.n; ++k)
        if (t.l[k] >= 0.0f && t.l[k] <= 1.0f)
            add(t.l[k], {t.r[k], t.g[k], t.b[k]});
    if (t.l[t.n - 1] > 1.0f && out.l[out.n - 1] < 1.0f)
        add(1.0f, colour_at(t, 1.0f));
    return out;
}

// Cursor characters that store a position: D and d (the middle button) and
// their codes with the high bit set.
bool stores_position(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    return c == 'D' || c == 'd' || c == 205 || c == 237;
}

}  // namespace

void open_window(int nx, int ny, int& device)
{
    spg_opn(device, device_not_open, text::fit(screen_device, 20));
    // View surface from the image's shape: wide images get a 10-inch width.
    const float fx = float(nx), fy = float(ny);
    float width = 0.0f, aspect = 0.0f;
    if (fx >= 1.75f * fy) {
        width = 10.0f;
        aspect = 1.25f * fy / fx;
    } else if (fx >= fy || 1.2f * fx > fy) {
        width = 12.0f;
        aspect = 1.2f * fy / fx;
    } else {
        aspect = 1.1f * fy / fx;
        width = 12.0f / aspect;
    }
    cpgpap(width, aspect);
    cpgscr(0, 0.4f, 0.4f, 0.4f);
    // Frames, labels and circles are drawn in colour 5; the graphics library
    // makes it a dark grey-green that hardly shows on a grey image, so it is
    // given its usual cyan.
    cpgscr(5, 0.0f, 1.0f, 1.0f);
    // The window takes the size of the view surface at a new page.
    cpgpage();
    cpgsvp(0.0f, 1.0f, 0.0f, 1.0f);
    cpgswin(0.0f, 1.0f, 0.0f, 1.0f);
    cpgsfs(2);
}

void show_image(std::span<const float> a, int nx, int ny, std::string_view object, float z1,
                float z2)
{
    int palette = grey_palette;
    spg_dsp(a, nx, ny, object, z1, z2, palette, 1, 1, 1, nx, ny);
}

void erase_window() { cpgeras(); }

char cursor_key(float& x, float& y)
{
    char ch = ' ';
    if (cpgcurs(&x, &y, &ch) != 0)
        fail("the graphics device gives no cursor position");
    return ch;
}

void draw_aperture(float x, float y, float r, float margin)
{
    cpgcirc(x, y, r);
    cpgcirc(x, y, margin * r);
}

void spg_opn(int& id, int not_open, std::string_view device)
{
    if (id == not_open)
        id = plot::open_watched_window(device);
}

void spg_dsp(std::span<const float> a, int nx, int ny, std::string_view title, float z1, float z2,
             int& palette, int wedge, int i1, int j1, int ni, int nj)
{
    if (wedge != 0)
        spg_svp();
    cpgwnad(float(i1) - 0.5f, float(i1 + ni) - 0.5f, float(j1) - 0.5f, float(j1 + nj) - 0.5f);
    cpgsci(1);
    spg_plt(palette);
    const float tr[6] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    cpgimag(a.data(), nx, ny, i1, i1 + ni - 1, j1, j1 + nj - 1, z1, z2, tr);
    cpgsci(5);
    cpgbox("bcnts", 0.0f, 0, "bcnts", 0.0f, 1);
    // A wedge between levels that are not both numbers shows nothing, and
    // the graphics library, given one, loses its coordinate transformation
    // for every later drawing and cursor reading: it is left out then.
    if (wedge != 0 && std::isfinite(z1) && std::isfinite(z2)) {
        cpgsch(0.8f);
        cpgwedg("BI", 3.0f, 4.0f, z1, z2, "Brightness");
        cpgsch(1.0f);
    }
    plot::text(0.0f, 1.05f * float(ny), text::trim(title));
}

void spg_plt(int& palette)
{
    if (palette < -1 || palette > 6)
        palette = 1;
    const ColourTable t = loadable(colour_table(palette));
    cpgctab(t.l.data(), t.r.data(), t.g.data(), t.b.data(), t.n, 1.0f, 0.5f);
}

void spg_svp()
{
    cpgsvp(0.0f, 1.0f, 0.0f, 1.0f);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    cpgqvp(1, &x1, &x2, &y1, &y2);
    const float s = std::min(x2 - x1, y2 - y1) / 40.0f;
    cpgvsiz(x1 + 5.0f * s, x2 - 2.0f * s, y1 + 8.0f * s, y2 - 2.0f * s);
}

void spg_box(float x1, float x2, float y1, float y2)
{
    cpgmove(x1, y1);
    cpgdraw(x2, y1);
    cpgdraw(x2, y2);
    cpgdraw(x1, y2);
    cpgdraw(x1, y1);
}

void spg_box2(float x1, float x2, float y1, float y2, int ci, int outline_width, int fill_style,
              int fill_width)
{
    const float x[4] = {x1, x2, x2, x1};
    const float y[4] = {y1, y1, y2, y2};
    cpgsci(ci);
    if (fill_style != 2) {
        cpgsfs(fill_style);
        cpgslw(fill_width);
        cpgpoly(4, x, y);
    }
    cpgslw(outline_width);
    cpgsfs(2);
    cpgpoly(4, x, y);
    cpgslw(1);
    cpgsci(1);
}

void spg_cir2(float x, float y, float radius, int ci, int outline_width, int fill_style,
              int fill_width)
{
    cpgsci(ci);
    if (fill_style != 2) {
        cpgslw(fill_width);
        cpgsfs(fill_style);
        cpgcirc(x, y, radius);
    }
    cpgslw(outline_width);
    cpgsfs(2);
    cpgcirc(x, y, radius);
    cpgslw(1);
    cpgsci(1);
}

void zrange(int mode, float& upper, float& lower)
{
    const std::string_view prompt = mode == 1 ? "z1 and z2 ===> " : "z1 and z2 ( z1 > 0.0 ) ===> ";
    for (;;) {
        con::put(prompt);
        con::read(prompt, lower, upper);
        const bool ordered = lower < upper;
        if (mode == 1 ? ordered : ordered && lower > 0.0f)
            return;
    }
}

void curs_in(std::span<float> x, std::span<float> y, int n, int& count)
{
    count = 0;
    con::line();
    con::say({"Locate cursor and click Middle button"});
    con::say({"(press \"e\" for end)"});
    const int room = std::min<int>(n, int(std::min(x.size(), y.size())));
    float cx = 0.0f, cy = 0.0f;
    std::fflush(stdout);  // seen before the cursor waits
    while (count < room) {
        char ch = ' ';
        // The graphics library gives 0 for a cursor read, anything else when
        // the device has no cursor.
        if (cpgcurs(&cx, &cy, &ch) != 0)
            return;
        if (ch == 'e')
            return;
        if (stores_position(ch)) {
            x[count] = cx;
            y[count] = cy;
            ++count;
            con::line(" Read cursor No." + fmt::I(count, 2));
            std::fflush(stdout);
        }
    }
}

}  // namespace tambor::ringsum
