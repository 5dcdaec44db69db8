// The GUI program's application object: the core's BQ with its messages shown
// in the toolkit's modal message window, its notifications in the main
// window's status bar and its file requests answered by the file chooser.
#pragma once

#include "core/bq.h"

class GuiBQ : public BQ {
 public:
  // Clears what the view shows of the user's work, then empties the work.
  void reset() override;
  // Shown as an error; also ends a running computation after its current point.
  void error(const char* format, ...) override;
  // In the status bar, cleared 2 seconds after the first of a burst.
  void notify(const char* format, ...) override;
  void warning(const char* format, ...) override;
  void info(const char* format, ...) override;
  // YES (or Enter) true, NO (or Escape) false.
  bool ask(const char* format, ...) override;
  // OK 1, NO 0, Cancel (or Escape) -1.
  int ask_2(const char* format, ...) override;
  // The open chooser: kind 300 scene formats, 301 workspaces, others all files.
  char* getFile(int kind) override;
};

// The status bar clearing timer: sets the status text (null clears it).
void notifier_user(void* text);

// A paint of the projection view under way. A message window, or the event
// loop that a notification runs, would paint the view again inside its own
// paint, without end. While one is alive: errors, warnings and information
// are held and shown from the event loop, in order, once the paint is over;
// a notification only sets the status text; a question or a file request,
// which cannot wait, is answered NO, Cancel or no file.
class GuiPaintScope {
 public:
  GuiPaintScope();
  ~GuiPaintScope();
  GuiPaintScope(const GuiPaintScope&) = delete;
  GuiPaintScope& operator=(const GuiPaintScope&) = delete;
  // Whether a paint is under way.
  static bool active();
};
