// The application's help (HTML pages of the "doc" folder in the toolkit's
// help window with a contents list) and the about window.
#pragma once

#include "toolkit/daz_help.h"

class Fl_Help_View;
class Fl_Widget;
class bq_dialog;

// The contents list of the help window: (label, page) pairs ending with a
// null pair; "@b" labels are headings, each leading tab indents one level.
extern const dazHelpContentItem help_contents[];
// A second, empty contents list.
extern const dazHelpContentItem vent_contents[];

// Shows the help window on a page of "doc" (null: its start page), with the
// second contents list when kind is "vent" (any case), else the first.
void bqHelpDialog(const char* page, const char* kind);
// The about window's link function is the toolkit's bq_link_fn: outside
// links (ftp, http, https, ipp, mailto, news) go to the desktop's opener and
// are not followed; any other link is followed.
// Shows the about window, its page reloaded.
void bqAboutDialog();

// The about window and its page view (null until first shown).
extern bq_dialog* aboutDiag;
extern Fl_Help_View* ab;
