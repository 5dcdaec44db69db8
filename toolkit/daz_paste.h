// Pastes that arrive whole. FLTK 1.3 hands a widget an empty paste when the
// owner of an X selection sends its text in pieces, as owners do for texts of
// about a megabyte and more (the incremental "INCR" transfer of the X
// selection conventions): the text is lost without a word. These functions
// take the text of the selection themselves, through the display FLTK
// opened, piece by piece, and hand it to the widget as FLTK's own paste does.
#pragma once

#include <string>

class Fl_Widget;

// What taking the text of a selection gave.
enum DazSelectionTake {
  kDazSelectionText = 0,  // the whole text, in `text`
  kDazSelectionNone,      // no owner, or no text in it: nothing to paste
  kDazSelectionOwn,       // this program owns it: FLTK's own paste has it whole
  kDazSelectionFailed     // the owner did not send it all in time, or a piece was damaged
};

// The text of the clipboard (clipboard 1) or of the primary selection (0),
// whole, in UTF-8. The whole transfer has `limitSeconds`: an owner that has
// not sent all of its text by then, or that starts it again midway, ends it
// as failed, with no text. Other events wait in FLTK's queue meanwhile.
DazSelectionTake daz_selection_text(int clipboard, std::string* text, double limitSeconds = 5.0);

// Pastes the selection into the widget as FLTK's paste does (an FL_PASTE
// event with the text), the text taken whole by daz_selection_text. False
// when the text could not be taken: nothing was pasted, and the caller tells
// the user.
bool daz_paste_whole(Fl_Widget* target, int clipboard);
