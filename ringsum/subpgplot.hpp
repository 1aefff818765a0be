// Kept as part of the library's collection, called by no program (only tests and ringsum_xmap): spg_box, spg_box2, spg_cir2, zrange, curs_in.
// Image display on a graphics device: opening the device, showing an image
// section in a colour table with a labelled frame, a brightness wedge and a
// title, the colour tables themselves, and a few drawing and cursor helpers.
// All of ringsum's drawing goes through here: the image window of the
// interactive mode, its cursor and the aperture circles drawn on it.
#pragma once

#include <span>
#include <string_view>

namespace tambor::ringsum {

// The graphics device identifier before the device is opened.
constexpr int device_not_open = -999;

// Opens the image window of the interactive mode (the screen device, when
// `device` still holds device_not_open) with a view surface shaped after the
// image, a grey background and outlines for filled shapes.
void open_window(int nx, int ny, int& device);

// Shows the whole image in grey from z1 (black) to z2 (white), with its frame,
// the brightness wedge and the OBJECT text as title.
void show_image(std::span<const float> a, int nx, int ny, std::string_view object, float z1,
                float z2);

// Erases the image window: the next display starts on a clean page.
void erase_window();

// Waits for a key or button on the image window with the cursor starting at
// (x, y); returns its character (the buttons give A, D, X) and leaves the
// cursor position in x, y.  A device without a cursor throws Failure.
char cursor_key(float& x, float& y);

// Draws the circles of an aperture of radius r about (x, y) and of its
// background annulus, margin times as large.
void draw_aperture(float x, float y, float r, float margin);

// Opens the graphics device `device` when `id` still holds the not-open
// marker; the device identifier goes into `id`.  Otherwise does nothing.
void spg_opn(int& id, int not_open, std::string_view device);

// Shows columns i1..i1+ni-1 and rows j1..j1+nj-1 of a (nx by ny) with z1 at
// the bottom and z2 at the top of the colour table `palette` (an unknown
// palette becomes 1), equal scales on both axes, a frame, the title above the
// image and, when wedge is not 0, a brightness wedge below it.  Draws over
// what is there; colour index 5 stays set.
void spg_dsp(std::span<const float> a, int nx, int ny, std::string_view title, float z1, float z2,
             int& palette, int wedge, int i1, int j1, int ni, int nj);

// Loads colour table `palette` (-1 to 6; any other value becomes 1).
void spg_plt(int& palette);

// Viewport with room for the labels and the wedge around it.
void spg_svp();

// Outline of the rectangle x1..x2, y1..y2 (world coordinates).
void spg_box(float x1, float x2, float y1, float y2);
// The rectangle filled (unless fill style 2) and outlined.
void spg_box2(float x1, float x2, float y1, float y2, int ci, int outline_width, int fill_style,
              int fill_width);
// The circle filled (unless fill style 2) and outlined.
void spg_cir2(float x, float y, float radius, int ci, int outline_width, int fill_style,
              int fill_width);

// Asks for the display levels until they are valid: the first number typed
// is the lower level z1, the second the upper z2.  Mode 1 wants z1 < z2, any
// other mode also z1 > 0.
void zrange(int mode, float& upper, float& lower);

// Reads cursor positions until the key e: D, d (the middle button) and the
// characters 205 and 237 store one.  At most n are stored: the routine ends
// when the arrays are full, or when the device gives no cursor.
void curs_in(std::span<float> x, std::span<float> y, int n, int& count);

}  // namespace tambor::ringsum
