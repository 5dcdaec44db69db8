// The modal message window: one dialog, built on first use and reused, that
// shows an HTML text with an icon and up to three buttons, or a one-line text
// prompt, and answers what the user chose: 1 (OK, also Enter), 0 (NO, also
// Escape) or -1 (Cancel). In a three-choice question Escape means Cancel, so
// that it never discards the user's work.
//
// Also here: the link function of the toolkit's HTML views, a bounded string
// copy, and the cursor members.
#pragma once

#include <cstddef>

#include "toolkit/daz_window.h"

class Fl_Box;
class Fl_Button;
class Fl_Group;
class Fl_Help_View;
class Fl_Widget;
class Fl_Window;
class dazField;

// Kinds of message.
enum {
  DAZ_MSG_QUESTION = 1,     // OK, NO
  DAZ_MSG_QUESTION_3 = 2,   // OK, NO, Cancel
  DAZ_MSG_INFORMATION = 3,  // OK
  DAZ_MSG_ATTENTION = 4,    // OK
  DAZ_MSG_ERROR = 5,        // OK
  DAZ_MSG_PROMPT_TEXT = 6,  // text field, OK, NO
  DAZ_MSG_PROMPT_SECRET = 7,
  DAZ_MSG_PROMPT_FLOAT = 8,
  DAZ_MSG_PROMPT_INT = 9
};

class dazPopupDialog : public dazWindow {
 public:
  dazPopupDialog(int x, int y, int w, int h, const char* label = 0);
  ~dazPopupDialog() override;
  // Enter answers as OK, Escape as NO (Cancel in a three-choice question),
  // before any button shortcut.
  int handle(int event) override;

  // Stores the text, wrapped in an HTML page when html is true. The buffer
  // grows to the text length + 50 bytes when too small; when it cannot, no
  // message is kept.
  void message(const char* text, bool html);
  const char* message() const { return msg; }

  char* msg;
  int msgCapacity;
};

// Shows the message window and waits for the answer; its title names the
// kind ("Question", "Information", "Warning", "Error", "Input" for the
// prompts). The buttons keep the widths of the first call unless a label
// would not fit, which widens its button. Null labels mean "OK",
// "NO" and "Cancel" (at most 31 characters are shown); a null text keeps the
// previous message. A question asked while another waits gets its own answer;
// the one waiting keeps its own and is shown again as it was.
int daz_notification_window(const char* text, int kind, const char* ok_label = 0, const char* no_label = 0,
                            const char* cancel_label = 0);

// Size of the message window for the next calls (a value below 1 leaves that
// dimension as it is) and the window it is centred on (null: not centred).
void daz_notification_options(int width, int height, Fl_Window* centre_on);
// Sets the size of the next message window (with daz_notification_options)
// for the text: 400 x 150 when the text fits there, else as wide as its
// longest line that cannot be broken (a file path) needs and as high as its
// lines need, within most of the screen, where only a longer text scrolls.
void daz_notification_fit(const char* text, Fl_Window* centre_on);

// Runs the message window as a prompt (kinds 6 to 9) with the initial text:
// the typed text (owned by the field, valid until the next prompt), or null
// when the answer is not OK or the text is empty.
const char* daz_get_string_from_user(const char* prompt, const char* initial, const char* ok_label,
                                     const char* no_label, int kind);

// Link function of the HTML views: web and mail addresses are opened in the
// desktop's handler (null: the view stays where it is), any other link is
// followed by the view.
const char* bq_link_fn(Fl_Widget* widget, const char* link);

// Copies at most size-1 characters and terminates (size at least 1); returns
// the number of characters copied.
size_t bq_strlcpy(char* destination, const char* source, size_t size);

// Cursor members: mode -1 hides the window's cursor, mode 0 shows the
// default one again; other modes do nothing.
void daz_cursor_enable(Fl_Window* window, int mode);
int daz_cursor_new();
void daz_cursor_clean();

// Deletes the message window and its icons (rebuilt on the next use).
void daz_message_clean();

// ---- Module state ----
extern dazPopupDialog* msgDiag;
extern dazField* _txt;
extern Fl_Button* _b1;  // OK
extern Fl_Button* _b2;  // NO
extern Fl_Button* _b3;  // Cancel
extern Fl_Box* msgIcon;
extern Fl_Help_View* msgView;
extern int pop_res;  // the answer of the call that waits
extern int pop_on;   // whether a call waits
