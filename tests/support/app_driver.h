// Drives the built program as a person would: a copy of the application tree
// in a temporary folder, brisquel started there with command-line arguments on
// the test's own X display (DISPLAY, set by the test's entry point), its
// window found by name, keys and clicks sent through the X server (xdotool),
// screenshots of the whole screen read back as pixels, and its exit awaited.
//
//   bq_test::AppRun app;
//   ASSERT_TRUE(app.start({scenePath}));
//   std::string win = app.waitWindow("^Brisquel");
//   bq_test::Screenshot shot = app.screenshot("view.png");   // look at it
//   app.key(win, "ctrl+q");
//   EXPECT_EQ(app.waitExit(10), 0);
//
// Screenshots are read from the X server in memory; set BQ_KEEP_SHOTS to a
// folder to have each written as a PNG under its name and kept there.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace bq_test {

struct Rgb8 {
  int r, g, b;
};

// An RGB image read back from a screenshot, rows top first.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  bool empty() const { return rgb.empty(); }
  Rgb8 at(int x, int y) const;
  // Pixels of the rectangle within `tolerance` of the colour on each channel.
  int count(int x, int y, int w, int h, Rgb8 colour, int tolerance = 0) const;
};

// Reads a PNG (or any image ImageMagick reads); empty on failure.
Screenshot readImage(const std::string& path);

// Runs a shell command and returns what it wrote on its standard output.
std::string commandOutput(const std::string& command);

// A window's place on the screen.
struct WindowGeometry {
  int x = 0, y = 0, w = 0, h = 0;
  bool valid() const { return w > 0 && h > 0; }
};

class AppRun {
 public:
  // Copies the built application tree into a fresh temporary folder.
  AppRun();
  // Kills the program if it still runs.
  ~AppRun();
  AppRun(const AppRun&) = delete;
  AppRun& operator=(const AppRun&) = delete;

  // The copied tree (ends with '/'), where the program writes its files.
  const std::string& dir() const { return tmp_.path(); }
  // Starts the copied brisquel with the arguments; its standard output and
  // error go to files of the folder. False when it cannot be started.
  bool start(const std::vector<std::string>& args);
  // The id of the first visible window whose name matches the regular
  // expression, waiting up to `timeout` seconds; empty when none appears.
  std::string waitWindow(const std::string& name, double timeout = 15.0);
  std::string windowName(const std::string& id);
  WindowGeometry geometry(const std::string& id);
  // The visible top-level windows of the display, bottom first: under a
  // window manager the windows it framed, not its frames.
  std::vector<std::string> visibleWindows();
  // The first visible top-level window not in `known` (a message window the
  // program opened), waiting up to `timeout` seconds; empty when none shows.
  std::string waitNewWindow(const std::vector<std::string>& known, double timeout = 10.0);
  // Gives the window the keyboard focus and types the keys (xdotool names,
  // such as "ctrl+q" or "Escape"). False when xdotool fails.
  bool key(const std::string& id, const std::string& keys);
  // Clicks with the button at a point of the screen.
  bool click(int x, int y, int button = 1);
  // Clicks where a menu pops up and waits until its window shows: keys sent
  // before the menu holds the keyboard would go to the window below it.
  // False when no menu appears within `timeout` seconds.
  bool openMenu(int x, int y, int button = 1, double timeout = 10.0);
  // Reads the whole screen back; with BQ_KEEP_SHOTS set, also writes it into
  // the folder as a PNG under `name`, to be kept there.
  Screenshot screenshot(const std::string& name);
  // Waits for the program to end: its exit status, 128 + the signal that
  // ended it, or -1 when it still runs after `timeout` seconds.
  int waitExit(double timeout);
  bool running();
  // What the program printed so far (standard output then standard error).
  std::string output() const;

 private:
  TempDir tmp_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Waits until the condition holds, checking every 50 ms; false after timeout.
bool waitFor(const std::function<bool()>& condition, double timeout);

// Lets the program work for the seconds while the test waits.
void pause(double seconds);

// A flat box 300 x 200 x 50 units in the urban-model format, moved `dx`
// units east; seen from above at scale 1 its outline is 300 x 200 pixels.
std::string boxScene(int dx = 0);

// The element editor's own coordinates: its type menu, points field and
// Create button.
constexpr int kEditorTypeX = 150, kEditorTypeY = 16;
constexpr int kEditorPointsX = 190, kEditorPointsY = 150;
constexpr int kEditorCreateX = 235, kEditorCreateY = 357;

// The view's area inside the main window, and its default background (0.8 grey).
constexpr int kViewX = 121, kViewY = 44, kViewW = 631, kViewH = 437;
constexpr Rgb8 kViewBackground = {204, 204, 204};

// Waits until the main window at `g` shows a scene: its thumbnail in the
// scene list and the view painted over its background. A screenshot taken
// before the window is mapped is black and would pass for a drawn scene.
bool waitSceneShown(AppRun& app, const WindowGeometry& g, double timeout = 20.0);

// The results file of the only computation, in the results folder of the
// program's tree `dir`; empty when there is none.
std::string resultsFile(const std::string& dir);

// The stored count of a results file (-1 while blank, -2 without its count
// line) and the number of 4-byte records after it.
struct Stored {
  int count = -2;
  size_t records = 0;
};
Stored stored(const std::string& bytes);

// Waits for the end of a run: the count line holds the records' number and
// the file no longer grows; the last reading in `out`.
bool runEnded(const std::string& file, Stored* out, double timeout);

// Colours that are neither greys nor black nor white, coarsely binned, with
// at least 30 pixels each, in a rectangle of the screen.
int hues(const Screenshot& s, int x0, int y0, int w, int h);

// Waits until a window of the program (a menu) holds the keyboard, so that
// the keys sent next reach it; false after `timeout` seconds.
bool waitKeyboardGrabbed(double timeout = 10.0);

// Waits until no window holds the keyboard (a menu has closed), so that the
// keys sent next reach the window that has the focus; false after `timeout`.
bool waitKeyboardFree(double timeout = 10.0);

// Waits until the server has the pointer at the point of the screen with
// exactly the buttons of `buttons` down (Button1Mask...): the moves and
// presses of the X tools reach it through other connections, and may come
// late; false after `timeout` seconds.
bool waitPointerState(int x, int y, unsigned buttons, double timeout = 15.0);

// Waits until the window is shown and settled: viewable, and at the same
// place with the same pixels on the screen in two reads one after the other,
// so the program has drawn it and moves it no more. Its place; invalid when
// it does not settle within `timeout` seconds.
WindowGeometry waitSettled(const std::string& id, double timeout = 10.0);

// Waits until the rectangle of the screen shows the same pixels in two reads
// one after the other (a paint has ended); false after `timeout` seconds.
bool waitScreenSettled(int x, int y, int w, int h, double timeout = 10.0);

// Takes screenshots until one shows what `ready` looks for; that one (or the
// last, after `timeout` seconds) is left in `shot`.
bool waitScreen(AppRun& app, const std::string& name, Screenshot& shot,
                const std::function<bool(const Screenshot&)>& ready, double timeout = 10.0);

// Waits until the window is no longer shown; false after `timeout` seconds.
bool waitGone(AppRun& app, const std::string& id, double timeout = 10.0);

// Waits until the analyses manager (its place `manager`) shows the green
// mark of a complete computation on the row of its computations' list: a
// results file that stops growing for a while may only be a run slowed down
// by a busy machine. False after `timeout` seconds.
bool waitComputationComplete(AppRun& app, const WindowGeometry& manager, int row, double timeout);

// The analyses manager of a script the program was started on: shown,
// the first `rows` rows of its list complete (within `timeout` seconds
// each), then moved aside to (800, 40), right of the main window. Its
// window id in `manager`; its place, or an invalid one when any step failed.
WindowGeometry waitScriptManager(AppRun& app, int rows, double timeout, std::string* manager);

// Clicks at (x, y) and answers with Return the message window the click
// brings, once a screenshot named `shot` of it is taken: the window's
// title; empty when no new window came, or it could not be answered.
std::string clickAndAnswer(AppRun& app, int x, int y, const std::string& shot);

// Runs xdotool with the arguments; false when it fails.
bool xdotool(const std::string& args);

// Makes FLTK's own file chooser (which answers typed keys) the program's one,
// through FLTK preferences under `home`, which becomes HOME.
void useFltkChooser(const std::string& home);

// Starts the program with FLTK's own chooser (preferences under the folder's
// home/), HOME put back afterwards; false when it cannot be started.
bool startWithFltkChooser(AppRun& app, const std::vector<std::string>& args);

// Types a text into the window that has the keyboard focus.
void typeText(const std::string& text);

// Answers the file chooser that opens as a window not in `known`: the
// proposed name at the end of its name field (`erase` characters) is replaced
// by the plain name, a screenshot taken, then Enter.
void chooseFile(AppRun& app, const std::vector<std::string>& known, const std::string& name, int erase);

// Waits for a message window not in `known` and answers it with Return, the
// pointer over it so that it has the keyboard; false when none shows.
bool answerWithReturn(AppRun& app, const std::vector<std::string>& known);

// Clicks a button of a message window by its place from the right: 0 is the
// rightmost (OK), 1 the one left of it (NO).
bool clickMessageButton(AppRun& app, const WindowGeometry& message, int fromRight);

// Opens the element editor with Ctrl+E on the main window and waits until it
// shows; its id, empty when it does not (a key sent while the program still
// settles after loading may be lost, so it is sent again).
std::string openElementEditor(AppRun& app, const std::string& win);

// In the element editor shown at `e`: picks the kind `downs` items below the
// one its type menu shows (from Points: 1 Polyline, 2 Zone, 3 Extruded
// surface, 4 Tree(s)) and waits until the menu has closed.
void chooseEditorKind(AppRun& app, const WindowGeometry& e, int downs);

// Types the points into the editor's points field in place of its text, and
// waits until the editor shows them.
void typeEditorPoints(AppRun& app, const WindowGeometry& e, const std::string& points);

// The kind `downs` items below the shown one (none for 0), the points typed,
// then Create.
void createInEditor(AppRun& app, const WindowGeometry& e, int downs, const std::string& points);

}  // namespace bq_test
