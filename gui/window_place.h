// Where the program puts its dialogs beside the main window. Positions are
// those of the dialog's visible top-left corner: under a window manager the
// frame it adds (a title bar) is counted in, so that a dialog placed below
// the main window's top bar does not cover that bar with its own title; and
// a dialog is kept on the screen that holds the main window.
#pragma once

class Fl_Window;

// The height of what the window manager adds above the window's own area
// (its title bar and top border): 0 without a window manager, or while the
// window is not shown.
int bq_frame_top(Fl_Window* window);

// The place a dialog of w x h takes for a visible top-left at (x, y), with a
// frame top of `frame_top` pixels, kept inside the area (ax, ay, aw, ah):
// moved left and up first so that its right and bottom edges stay inside,
// then right and down so that its left edge and title stay inside.
void bq_place_within(int x, int y, int w, int h, int frame_top, int ax, int ay, int aw, int ah, int* px, int* py);

// Places the dialog with its visible top-left at (x, y) of the screen, on the
// work area of the screen that holds that point. The dialog's frame is taken
// to be as high as the main window's one (the same window manager draws both).
void bq_place_dialog(Fl_Window* dialog, int x, int y);
