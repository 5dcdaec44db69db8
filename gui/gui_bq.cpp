#include "gui/gui_bq.h"

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <cstdarg>
#include <cstdio>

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

}  // namespace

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
  daz_notification_window(textBuffer, DAZ_MSG_ERROR);
  computation_on = 0;
}

void GuiBQ::notify(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  notifier_user(textBuffer);
  Fl::check();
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
  daz_notification_window(textBuffer, DAZ_MSG_ATTENTION);
}

void GuiBQ::info(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  daz_notification_window(textBuffer, DAZ_MSG_INFORMATION);
}

bool GuiBQ::ask(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  return daz_notification_window(textBuffer, DAZ_MSG_QUESTION, "YES") != 0;
}

int GuiBQ::ask_2(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  format(textBuffer, sizeof textBuffer, fmt, args);
  va_end(args);
  return daz_notification_window(textBuffer, DAZ_MSG_QUESTION_3);
}

char* GuiBQ::getFile(int kind) {
  const char* filter = nullptr;
  if (kind == 300) filter = open_files_types[1];
  if (kind == 301) filter = open_files_types[2];
  // The chooser's own copy stays valid until the next chooser, whereas the
  // message buffer would be overwritten by the caller's next message.
  return const_cast<char*>(daz_get_file(0, filter, nullptr));
}
