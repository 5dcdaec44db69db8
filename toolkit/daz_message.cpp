#include "toolkit/daz_message.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

dazPopupDialog* msgDiag = 0;
dazField* _txt = 0;
Fl_Button* _b1 = 0;
Fl_Button* _b2 = 0;
Fl_Button* _b3 = 0;
Fl_Box* msgIcon = 0;
Fl_Help_View* msgView = 0;
int pop_res = 0;
int pop_on = 0;

namespace {

enum { kCodeOk = 100, kCodeNo = 200, kCodeCancel = 300 };
enum { kLabelSize = 32 };

// The buttons show these buffers, so each call's labels appear in them.
char okLabel[kLabelSize] = "OK";
char noLabel[kLabelSize] = "NO";
char cancelLabel[kLabelSize] = "Cancel";

// Icons, loaded once: question, attention, information, error.
Fl_Image* iconQuestion = 0;
Fl_Image* iconAttention = 0;
Fl_Image* iconInfo = 0;
Fl_Image* iconError = 0;

int optionWidth = 0;
int optionHeight = 0;
// The message view's room less than the window's: the icon's column and a
// margin across, the button row below.
constexpr int kViewMarginW = 44;
constexpr int kViewMarginH = 40;
Fl_Window* centreWindow = 0;

// The kind of the call that waits: Escape and the window's close box answer
// by it.
int popKind = DAZ_MSG_INFORMATION;
// How many calls wait, the outer ones in nested event loops.
int callDepth = 0;

// The initial text of the next prompt, kept between calls.
std::string txtInitVal;

Fl_Image* loadIcon(const char* name) {
  const char* path = daz_get_annexes_file(name);
  if (!path) return 0;
  Fl_PNG_Image* img = new Fl_PNG_Image(path);
  if (img->fail()) {
    delete img;
    return 0;
  }
  return img;
}

// The answer Escape and the close box give: never "discard" in a
// three-choice question.
int escapeAnswer() { return popKind == DAZ_MSG_QUESTION_3 ? -1 : 0; }

void answer(int value) {
  pop_res = value;
  pop_on = 0;
}

void leaveButtons() {
  if (_b1) _b1->handle(FL_LEAVE);
  if (_b2) _b2->handle(FL_LEAVE);
  if (_b3) _b3->handle(FL_LEAVE);
}

void button_cb(Fl_Widget* w, void* data) {
  const long code = reinterpret_cast<long>(data);
  w->handle(FL_LEAVE);
  answer(code == kCodeOk ? 1 : (code == kCodeNo ? 0 : -1));
}

// Closing through the window manager answers as Escape, so the wait ends.
void close_cb(Fl_Widget*, void*) { answer(escapeAnswer()); }

int labelWidth(const char* text) {
  fl_font(FL_HELVETICA_BOLD, 11);
  return static_cast<int>(fl_width(text));
}

// The buttons' widths from the first call, and the room each adds to its
// label: OK also shows the Enter sign at its right.
int firstWidths[3] = {0, 0, 0};
const int kPadding[3] = {40, 20, 20};
// The least room around a label for it to read whole.
const int kLeastRoom[3] = {26, 6, 6};

// A button keeps its first width while its label fits in it; a label that
// would not fit ("Cancel" where "NO" stood) widens it, as the first call's
// labels would have, since a cut label reads as another word. The row stays
// right-aligned on the OK button's right edge, 10 pixels apart.
void fitButtons() {
  Fl_Button* buttons[3] = {_b1, _b2, _b3};
  const int right = _b1->x() + _b1->w();
  bool changed = false;
  for (int i = 0; i < 3; i++) {
    const int label = labelWidth(buttons[i]->label());
    int w = firstWidths[i];
    if (label + kLeastRoom[i] > w) w = label + kPadding[i];
    if (w != buttons[i]->w()) {
      buttons[i]->size(w, buttons[i]->h());
      changed = true;
    }
  }
  if (!changed) return;
  _b1->position(right - _b1->w(), _b1->y());
  _b2->position(_b1->x() - 10 - _b2->w(), _b2->y());
  _b3->position(_b2->x() - 10 - _b3->w(), _b3->y());
  msgDiag->redraw();
}

void build(int W, int H) {
  Fl_Group* saved = Fl_Group::current();
  Fl_Group::current(0);
  msgDiag = new dazPopupDialog(100, 100, W, H);
  msgDiag->color(fl_rgb_color(0xbe, 0xbe, 0xbe));
  msgDiag->callback(close_cb);
  if (!iconQuestion) iconQuestion = loadIcon("icones/daz-msg-question.png");
  if (!iconAttention) iconAttention = loadIcon("icones/daz-msg-attention.png");
  if (!iconInfo) iconInfo = loadIcon("icones/daz-msg-info.png");
  if (!iconError) iconError = loadIcon("icones/daz-msg-error.png");

  msgIcon = new Fl_Box(1, 1, 38, H - 2);
  msgIcon->box(FL_FLAT_BOX);
  msgIcon->color(fl_rgb_color(0xdd, 0xdd, 0xdd));

  msgView = new Fl_Help_View(42, 2, W - kViewMarginW, H - kViewMarginH);
  msgView->box(FL_FLAT_BOX);
  msgView->color(msgDiag->color());
  msgView->textfont(FL_HELVETICA);
  msgView->textsize(12);
  msgView->textcolor(56);
  msgView->clear_visible_focus();
  msgView->when(FL_WHEN_RELEASE);
  msgView->link(bq_link_fn);
  msgDiag->resizable(msgView);

  _txt = new dazField(42, H / 2, W - 50, 20);
  _txt->labelsize(12);
  _txt->labelcolor(56);
  _txt->align(FL_ALIGN_TOP_LEFT);

  Fl_Group* row = new Fl_Group(0, H - 30, W, 25);
  row->box(FL_NO_BOX);
  // Measured once, with the labels of this first call.
  const int wOk = labelWidth(okLabel) + 40;
  const int wNo = labelWidth(noLabel) + 20;
  const int wCancel = labelWidth(cancelLabel) + 20;
  firstWidths[0] = wOk;
  firstWidths[1] = wNo;
  firstWidths[2] = wCancel;
  const int by = H - 29;
  _b1 = new dazReturnButton(W - wOk - 20, by, wOk, 22, okLabel);
  _b1->shortcut(FL_Enter);
  _b1->callback(button_cb, reinterpret_cast<void*>(static_cast<long>(kCodeOk)));
  _b2 = new dazButton(W - wOk - 30 - wNo, by, wNo, 22, noLabel);
  _b2->callback(button_cb, reinterpret_cast<void*>(static_cast<long>(kCodeNo)));
  _b3 = new dazButton(W - wOk - 30 - wNo - 10 - wCancel, by, wCancel, 22, cancelLabel);
  _b3->shortcut(FL_Escape);
  _b3->callback(button_cb, reinterpret_cast<void*>(static_cast<long>(kCodeCancel)));
  for (Fl_Button* b : {_b1, _b2, _b3}) {
    b->labelfont(FL_HELVETICA_BOLD);
    b->labelsize(11);
  }
  row->end();
  msgDiag->end();
  msgDiag->set_modal();
  Fl_Group::current(saved);
}

bool isPrompt(int kind) { return kind >= DAZ_MSG_PROMPT_TEXT && kind <= DAZ_MSG_PROMPT_INT; }

// The icon's column, the prompt's field and the button row for the window's
// size, the buttons right-aligned at the widths fitButtons gave them: a
// resized window would otherwise have stretched them with it.
void layoutSize() {
  const int W = msgDiag->w(), H = msgDiag->h();
  msgIcon->resize(1, 1, 38, H - 2);
  _txt->resize(42, H / 2, W - 50, 20);
  Fl_Group* row = _b1->parent();
  if (row && row != msgDiag) row->resize(0, H - 30, W, 25);
  const int by = H - 29;
  _b1->resize(W - _b1->w() - 20, by, _b1->w(), 22);
  _b2->resize(_b1->x() - 10 - _b2->w(), by, _b2->w(), 22);
  _b3->resize(_b2->x() - 10 - _b3->w(), by, _b3->w(), 22);
}

// The window's title for a kind: what the message is, as its icon shows.
const char* kindTitle(int kind) {
  switch (kind) {
    case DAZ_MSG_QUESTION:
    case DAZ_MSG_QUESTION_3:
      return "Question";
    case DAZ_MSG_ATTENTION:
      return "Warning";
    case DAZ_MSG_ERROR:
      return "Error";
    default:
      return isPrompt(kind) ? "Input" : "Information";
  }
}

// Title, buttons, field, view height and icon of a kind.
void layoutKind(int kind) {
  msgDiag->label(kindTitle(kind));
  const int H = msgDiag->h();
  layoutSize();
  _b1->show();
  if (kind == DAZ_MSG_QUESTION || kind == DAZ_MSG_QUESTION_3 || isPrompt(kind))
    _b2->show();
  else
    _b2->hide();
  if (kind == DAZ_MSG_QUESTION_3)
    _b3->show();
  else
    _b3->hide();

  if (isPrompt(kind)) {
    static const int types[] = {FL_NORMAL_INPUT, FL_SECRET_INPUT, FL_FLOAT_INPUT, FL_INT_INPUT};
    _txt->type(types[kind - DAZ_MSG_PROMPT_TEXT]);
    _txt->show();
    msgView->resize(msgView->x(), msgView->y(), msgView->w(), static_cast<int>(H * 0.5) - 10);
  } else {
    _txt->hide();
    msgView->resize(msgView->x(), msgView->y(), msgView->w(), H - kViewMarginH);
  }

  Fl_Image* icon = iconInfo;
  if (kind == DAZ_MSG_QUESTION || kind == DAZ_MSG_QUESTION_3 || isPrompt(kind))
    icon = iconQuestion;
  else if (kind == DAZ_MSG_ATTENTION)
    icon = iconAttention;
  else if (kind == DAZ_MSG_ERROR)
    icon = iconError;
  msgIcon->image(icon);
  msgView->value(msgDiag->message());
  msgDiag->redraw();
}

// What a waiting call shows, kept while a nested call uses the window.
struct Shown {
  int kind;
  int answer;
  int waiting;
  std::string text;
  std::string field;
  char labels[3][kLabelSize];
};

Shown keepShown() {
  Shown s;
  s.kind = popKind;
  s.answer = pop_res;
  s.waiting = pop_on;
  s.text = msgDiag->message() ? msgDiag->message() : "";
  s.field = _txt->value() ? _txt->value() : "";
  std::memcpy(s.labels[0], okLabel, kLabelSize);
  std::memcpy(s.labels[1], noLabel, kLabelSize);
  std::memcpy(s.labels[2], cancelLabel, kLabelSize);
  return s;
}

void restoreShown(const Shown& s) {
  popKind = s.kind;
  pop_res = s.answer;
  pop_on = s.waiting;
  if (!msgDiag) return;
  std::memcpy(okLabel, s.labels[0], kLabelSize);
  std::memcpy(noLabel, s.labels[1], kLabelSize);
  std::memcpy(cancelLabel, s.labels[2], kLabelSize);
  msgDiag->message(s.text.c_str(), false);
  fitButtons();
  layoutKind(s.kind);
  _txt->value(s.field.c_str());
  if (s.waiting) msgDiag->show();
}

}  // namespace

// ---------------------------------------------------------------------------
// dazPopupDialog

dazPopupDialog::dazPopupDialog(int x, int y, int w, int h, const char* label)
    : dazWindow(x, y, w, h, label), msg(0), msgCapacity(0) {}

dazPopupDialog::~dazPopupDialog() { free(msg); }

int dazPopupDialog::handle(int event) {
  if (event == FL_KEYBOARD) {
    const int key = Fl::event_key();
    if (key == FL_Enter || key == FL_KP_Enter) {
      leaveButtons();
      answer(1);
      return 1;
    }
    if (key == FL_Escape) {
      leaveButtons();
      answer(escapeAnswer());
      return 1;
    }
  }
  return dazWindow::handle(event);
}

void dazPopupDialog::message(const char* text, bool html) {
  if (!text) return;
  static const char* const wrapper = "<html><head></head><body>%s</body></html>";
  const size_t needed = std::strlen(text) + 50;
  if (!msg || static_cast<size_t>(msgCapacity) < needed) {
    char* grown = static_cast<char*>(realloc(msg, needed));
    if (!grown) {
      free(msg);
      msg = 0;
      msgCapacity = 0;
      return;
    }
    msg = grown;
    msgCapacity = static_cast<int>(needed);
  }
  std::memset(msg, 0, msgCapacity);
  if (html)
    std::snprintf(msg, msgCapacity, wrapper, text);
  else
    bq_strlcpy(msg, text, msgCapacity);
}

// ---------------------------------------------------------------------------
// The message window

int daz_notification_window(const char* text, int kind, const char* ok_label, const char* no_label,
                            const char* cancel_label) {
  // A call made while another waits (from a callback run by its loop) gets
  // the window for itself, then gives it back as it was.
  const bool nested = callDepth > 0 && msgDiag;
  Shown outer;
  if (nested) outer = keepShown();

  bq_strlcpy(okLabel, ok_label ? ok_label : "OK", kLabelSize);
  bq_strlcpy(noLabel, no_label ? no_label : "NO", kLabelSize);
  bq_strlcpy(cancelLabel, cancel_label ? cancel_label : "Cancel", kLabelSize);

  if (msgDiag && (optionWidth > 0 || optionHeight > 0)) {
    const int W = optionWidth > 0 ? optionWidth : msgDiag->w();
    const int H = optionHeight > 0 ? optionHeight : msgDiag->h();
    if (W != msgDiag->w() || H != msgDiag->h()) msgDiag->resize(msgDiag->x(), msgDiag->y(), W, H);
  } else if (!msgDiag) {
    build(optionWidth > 0 ? optionWidth : 400, optionHeight > 0 ? optionHeight : 150);
  }
  if (text) msgDiag->message(text, true);

  popKind = kind;
  fitButtons();
  layoutKind(kind);
  if (isPrompt(kind)) _txt->value(txtInitVal.c_str());
  _b1->redraw();
  _b2->redraw();
  _b3->redraw();

  msgDiag->init_sizes();
  if (centreWindow) {
    msgDiag->position(centreWindow->x() + (centreWindow->w() - msgDiag->w()) / 2,
                      centreWindow->y() + (centreWindow->h() - msgDiag->h()) / 2);
    centreWindow->show();
  }

  pop_res = 0;
  pop_on = 1;
  callDepth++;
  msgDiag->show();
  if (isPrompt(kind)) {
    Fl::focus(_txt);
    _txt->position(_txt->size(), 0);
  } else {
    Fl::focus(msgDiag);
  }
  while (pop_on && msgDiag && msgDiag->shown()) Fl::wait();
  callDepth--;
  const int result = pop_res;
  if (msgDiag) msgDiag->hide();

  if (nested) restoreShown(outer);
  return result;
}

void daz_notification_options(int width, int height, Fl_Window* centre_on) {
  if (width >= 1) optionWidth = width;
  if (height >= 1) optionHeight = height;
  centreWindow = centre_on;
}

namespace {

// Whether the view shows its scroll bar of that direction.
bool scrollBarShown(Fl_Help_View* view, bool horizontal) {
  for (int i = 0; i < view->children(); i++) {
    Fl_Scrollbar* bar = dynamic_cast<Fl_Scrollbar*>(view->child(i));
    if (bar && (bar->type() == FL_HORIZONTAL) == horizontal && bar->visible()) return true;
  }
  return false;
}

}  // namespace

void daz_notification_fit(const char* text, Fl_Window* centre_on) {
  enum { kWidth = 400, kHeight = 150, kStep = 20 };
  // A view of its own, laid out as the window's view lays the text out: the
  // same wrapping, font and margins.
  static Fl_Help_View* probe = nullptr;
  if (!probe) {
    Fl_Group* current = Fl_Group::current();
    Fl_Group::current(nullptr);
    probe = new Fl_Help_View(0, 0, kWidth - kViewMarginW, kHeight - kViewMarginH);
    Fl_Group::current(current);
    probe->box(FL_FLAT_BOX);
    probe->textfont(FL_HELVETICA);
    probe->textsize(12);
  }
  const std::string page = std::string("<html><head></head><body>") + (text ? text : "") + "</body></html>";
  const int maxW = std::max(static_cast<int>(kWidth), Fl::w() - 80);
  const int maxH = std::max(static_cast<int>(kHeight), Fl::h() * 2 / 3);
  auto layOut = [&](int w, int h) {
    probe->resize(0, 0, w - kViewMarginW, h - kViewMarginH);
    probe->value(page.c_str());
  };
  int w = kWidth;
  for (;; w += kStep) {
    if (w >= maxW) {
      w = maxW;
      break;
    }
    layOut(w, maxH);
    if (!scrollBarShown(probe, true)) break;
  }
  layOut(w, maxH);
  int h = std::min(maxH, std::max(static_cast<int>(kHeight), probe->size() + kViewMarginH + 8));
  layOut(w, h);
  while (h < maxH && (scrollBarShown(probe, false) || scrollBarShown(probe, true))) {
    h = std::min(maxH, h + kStep);
    layOut(w, h);
  }
  daz_notification_options(w, h, centre_on);
}

const char* daz_get_string_from_user(const char* prompt, const char* initial, const char* ok_label,
                                     const char* no_label, int kind) {
  txtInitVal = initial ? initial : "";
  const int result = daz_notification_window(prompt, kind, ok_label, no_label, 0);
  if (result != 1 || !_txt) return 0;
  const char* typed = _txt->value();
  if (!typed || !typed[0]) return 0;
  return typed;
}

void daz_message_clean() {
  // A call still waiting sees the window gone and returns.
  delete msgDiag;
  msgDiag = 0;
  _txt = 0;
  _b1 = _b2 = _b3 = 0;
  msgIcon = 0;
  msgView = 0;
  delete iconQuestion;
  delete iconAttention;
  delete iconInfo;
  delete iconError;
  iconQuestion = iconAttention = iconInfo = iconError = 0;
  centreWindow = 0;
}

// ---------------------------------------------------------------------------
// Links, strings, cursors

const char* bq_link_fn(Fl_Widget*, const char* link) {
  if (!link) return 0;
  static const char* const schemes[] = {"ftp:", "http:", "https:", "ipp:", "mailto:", "news:"};
  for (const char* scheme : schemes) {
    if (std::strncmp(link, scheme, std::strlen(scheme)) == 0) {
      daz_url_open(link);
      return 0;
    }
  }
  return link;
}

size_t bq_strlcpy(char* destination, const char* source, size_t size) {
  if (!destination || size < 1) return 0;
  size_t n = 0;
  if (source) {
    while (n + 1 < size && source[n]) {
      destination[n] = source[n];
      n++;
    }
  }
  destination[n] = 0;
  return n;
}

void daz_cursor_enable(Fl_Window* window, int mode) {
  if (!window) return;
  if (mode == -1) window->cursor(FL_CURSOR_NONE, FL_BLACK, FL_WHITE);
  // Mode 0 brings a hidden cursor back.
  if (mode == 0) window->cursor(FL_CURSOR_DEFAULT);
}

int daz_cursor_new() { return -1; }

void daz_cursor_clean() {}
