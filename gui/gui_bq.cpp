#include "gui/gui_bq.h"

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>

#include "gui/computation_run.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_message.h"

namespace {

// Every message is formatted into the object's buffer with a bound, so an
// over-long text is cut instead of written past the buffer.
void format(char* buffer, size_t size, const char* fmt, va_list args) {
  if (!fmt) {
    buffer[0] = 0;
    return;
  }
  vsnprintf(buffer, size, fmt, args);
}

// Shows the buffer's text in the message window sized to it. Laying the text
// out shows and hides scroll bars, which sends the widget under the pointer a
// move event: the view then tells the point under it, a notice that reuses
// the buffer. The text is kept meanwhile and put back.
int showMessage(char* buffer, size_t size, int kind, const char* ok = nullptr) {
  const std::string text = buffer;
  daz_notification_fit(text.c_str(), mainWindow);
  snprintf(buffer, size, "%s", text.c_str());
  return daz_notification_window(buffer, kind, ok);
}

// Paints under way (a paint may start inside another only through a
// message, which is what the scope prevents).
int paints = 0;
// Messages said during a paint, kind and text, to show after it.
std::deque<std::pair<int, std::string>> held;
bool showingHeld = false;

void showHeld(void*) {
  // One pass shows every held message, those held meanwhile too.
  if (showingHeld) return;
  showingHeld = true;
  while (!held.empty()) {
    const std::pair<int, std::string> m = held.front();
    held.pop_front();
    daz_notification_fit(m.second.c_str(), mainWindow);
    daz_notification_window(m.second.c_str(), m.first);
  }
  showingHeld = false;
}

// Shows the buffer's message now, or after the paint under way.
void show(char* buffer, size_t size, int kind) {
  if (!GuiPaintScope::active()) {
    showMessage(buffer, size, kind);
    return;
  }
  held.emplace_back(kind, buffer);
  if (!Fl::has_timeout(showHeld, nullptr)) Fl::add_timeout(0.0, showHeld, nullptr);
}

void refused(const char* what, const char* text) {
  fprintf(stderr, "\n GuiBQ::%s : asked during a paint, not shown : %s", what, text ? text : "");
  fflush(stderr);
}

}  // namespace

GuiPaintScope::GuiPaintScope() { paints++; }
GuiPaintScope::~GuiPaintScope() { paints--; }
bool GuiPaintScope::active() { return paints > 0; }

void notifier_user(void* text) {
  if (!user_notif_o) return;
  // Copied so that the label never points into a buffer reused by the next
  // message.
  user_notif_o->copy_label(static_cast<const char*>(text));
  user_notif_o->redraw();
}

void GuiBQ::reset() {
  if (mainProjView) {
    mainProjView->initSelection();
    mainProjView->calcul = nullptr;
    mainProjView->groupe(nullptr);
    mainProjView->proj = nullptr;
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
  }
  BQ::reset();
}

void GuiBQ::error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  show(textBuffer, sizeof textBuffer, DAZ_MSG_ERROR);
  computation_on = 0;
}

void GuiBQ::notify(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  notifier_user(textBuffer);
  if (!GuiPaintScope::active()) Fl::check();
  // Armed only when none is pending: a burst is cleared 2 s after its first
  // notice, not postponed by each new one.
  if (!Fl::has_timeout(notifier_user, nullptr)) Fl::add_timeout(2.0, notifier_user, nullptr);
}

void GuiBQ::warning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  if (run_warning_repeated(textBuffer)) return;
  show(textBuffer, sizeof textBuffer, DAZ_MSG_ATTENTION);
}

void GuiBQ::info(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  show(textBuffer, sizeof textBuffer, DAZ_MSG_INFORMATION);
}

bool GuiBQ::ask(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  if (GuiPaintScope::active()) {
    refused("ask", textBuffer);
    return false;
  }
  return showMessage(textBuffer, sizeof textBuffer, DAZ_MSG_QUESTION, "YES") != 0;
}

int GuiBQ::ask_2(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  if (GuiPaintScope::active()) {
    refused("ask_2", textBuffer);
    return -1;
  }
  return showMessage(textBuffer, sizeof textBuffer, DAZ_MSG_QUESTION_3);
}

char* GuiBQ::getFile(int kind) {
  const char* filter = nullptr;
  if (kind == 300) filter = open_files_types[1];
  if (kind == 301) filter = open_files_types[2];
  if (GuiPaintScope::active()) {
    refused("getFile", filter);
    return nullptr;
  }
  // The chooser's own copy stays valid until the next chooser, whereas the
  // message buffer would be overwritten by the caller's next message.
  return const_cast<char*>(daz_get_file(0, filter, nullptr));
}
