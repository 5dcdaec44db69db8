// The main window and the program's start-up and quit sequences: the window's
// layout, its drops and keys, the start-up timer that loads the settings and
// the command-line files, the video-sequence button's blinking, and the quit
// action that tears everything down.
#pragma once

#include <string>

#include "toolkit/daz_window.h"

class Fl_Progress;
class dazButton;

class bq_main_window : public dazWindow {
 public:
  bq_main_window(int w, int h, const char* label = 0);
  ~bq_main_window() override;

  int handle(int event) override;
  // Refused while a video sequence records: the frames keep one size.
  void resize(int x, int y, int w, int h) override;
  // Dropped text, one path a line (plain paths or file:// URIs): each readable
  // file is opened in order. Returns the number of characters consumed.
  int dndOp(const char* text, int length);
};

extern bq_main_window* mainWindow;
// The status bar: notifications in its label, computation progress in its value.
extern Fl_Progress* user_notif_o;
// The video-sequence button, the last of the edition tool bar (null until the
// tool bar is built).
extern dazButton* seq_tool;
// The argument count, kept for the start-up timer.
extern int nb_args;
// The blink state of the video-sequence button.
extern bool seq_img_on;

// Sets the toolkit's look and builds the main window (not shown) with every
// widget in it; mainWindow, mainProjView and user_notif_o are set.
bq_main_window* bqBuildMainWindow();
// Shows the main window and its view, and sets up GL drawing in the view's
// context.
void bqShowMainWindow();
// The start-up timer: loads the settings, then opens every readable file of
// the command line (argv, nb_args entries) in order.
void bq_on_open(void* argv);
// FLTK's close hook: the main window quits, any other window is hidden.
void main_close_cb(Fl_Window* window, void* data);
// Stops a recording video sequence; nothing when none records.
void main_stop_sequence();
void mpeg_seq_timeout(void*);
// The quit action: stops a recording, offers to save (Cancel returns with
// nothing changed), then tears the program down and exits with status 0.
void bqQuitAction();

// Opens a dropped file (or one named on the command line, through
// bqOpenCommandLineFile) when it can be read; others are skipped silently:
// a drop may carry any text. A workspace or script, which replaces the
// user's work, first offers to save unsaved work (Cancel opens nothing).
// Returns whether the file was handed to the loader.
bool bqOpenOutsideFile(const char* path);

// Opens a file named on the command line. One that does not exist or cannot
// be read as a file (a folder, a path through a file, a named pipe, a file
// without read permission) is said in an error message and on the standard
// error, and skipped.
// Returns whether the file was handed to the loader.
bool bqOpenCommandLineFile(const char* path);
// The path a dropped line names: a file:// URI is percent-decoded (an empty or
// "localhost" host only); a plain path is kept as it is. Empty when the line
// names nothing usable (bad escape, embedded NUL, other host, too long).
std::string bqDroppedLinePath(const std::string& line);
