/*
 * Drives a graphical program under an X server for tests: it starts the program from a temporary
 * directory, sends it keys and clicks, and reads its windows and pixels back. Input goes out
 * through the xdotool command, while windows, focus, grabs and screen content are read over one
 * shared Xlib connection. The waits poll through waitFor, so a test acts, waits for the visible
 * effect and only then acts again. A new window is found by difference: take visibleWindows before
 * the action and hand that list to waitNewWindow afterwards. Window ids travel as decimal strings,
 * and failures come back as an empty string, false, an invalid geometry or a gtest assertion.
 */
#include "tests/support/app_driver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <regex.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

namespace bq_test {

// A point outside the image gives -1 in each channel, a value no real pixel has, so callers may
// scan rectangles that hang over the edge.
Rgb8 Screenshot::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
  // Three bytes a pixel, row by row: with width 100, the point (5, 2) starts at (2 * 100 + 5) * 3
  // = 615. The cast comes first so that the product is computed in size_t.
  size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// The tolerance holds for each channel separately and includes its bounds: 30 around a red of 255
// accepts 225 and up. The parts of the rectangle outside the image add nothing.
int Screenshot::count(int x, int y, int w, int h, Rgb8 c, int tolerance) const {
  int n = 0;
  for (int j = y; j < y + h; j++) {
    for (int i = x; i < x + w; i++) {
      Rgb8 p = at(i, j);
      if (p.r < 0) continue;
      if (abs(p.r - c.r) <= tolerance && abs(p.g - c.g) <= tolerance && abs(p.b - c.b) <= tolerance) n++;
    }
  }
  return n;
}

// Gives standard output only. The exit status is dropped, so a command that fails shows up as
// empty or short output, just like a popen that fails.
std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

namespace {

// Makes one shell word of the text. A single quote inside closes the quoting, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads the next number of a PPM header, skipping blanks and comments.
bool ppmNumber(const std::string& data, size_t& pos, int& value) {
  while (pos < data.size()) {
    if (data[pos] == '#') {
      while (pos < data.size() && data[pos] != '\n') pos++;
    } else if (isspace(static_cast<unsigned char>(data[pos]))) {
      pos++;
    } else {
      break;
    }
  }
  // On failure the value is left as it was. On success pos ends on the first character after the
  // digits, which is what lets readImage step over a single blank to the pixels.
  if (pos >= data.size() || !isdigit(static_cast<unsigned char>(data[pos]))) return false;
  value = 0;
  while (pos < data.size() && isdigit(static_cast<unsigned char>(data[pos]))) value = value * 10 + (data[pos++] - '0');
  return true;
}


// The driver's own connection to the test's X server. Windows, the pointer,
// the focus and screenshots are read through it in this process: the X
// tools, run as processes of their own, cost seconds apiece on a busy
// machine.
Display* xDisplay() {
  // Opened on the first call and then kept; a failed opening is kept too, as null, so the
  // functions that fetch the display test it before using it.
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// A window that goes away between two requests makes the server answer with
// an error; Xlib's default handler would end the test program.
int xErrors = 0;
// Returning is enough: Xlib ignores the value and goes on, and the request that failed reports it
// through its own result.
int countXError(Display*, XErrorEvent*) {
  xErrors++;
  return 0;
}
// Covers a scope in which windows of other clients are named in requests. The handler belongs to
// the whole process, so the earlier one is put back at the end. Create it only once xDisplay() is
// known to be non-null, as the destructor talks to the server.
struct XErrorsIgnored {
  XErrorHandler previous;
  XErrorsIgnored() : previous(XSetErrorHandler(countXError)) {}
  ~XErrorsIgnored() {
    // Requests without a reply, such as XSetInputFocus, report their errors late. The round trip
    // brings those in while the ignoring handler is still set; without it they would reach the
    // previous one.
    XSync(xDisplay(), False);
    XSetErrorHandler(previous);
  }
};

// Undoes the std::to_string that made the id. An empty id gives 0, which is None.
Window windowOf(const std::string& id) { return static_cast<Window>(strtoul(id.c_str(), nullptr, 10)); }

std::string nameOf(Display* d, Window w) {
  XTextProperty text;
  std::string name;
  // The bytes are taken as the server holds them, without converting the encoding. A window
  // without a name gives an empty string.
  if (XGetWMName(d, w, &text) && text.value) {
    name.assign(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
  }
  return name;
}

bool viewable(Display* d, Window w) {
  XWindowAttributes a;
  // IsViewable asks for the window and its ancestors to be mapped, so a mapped window inside a
  // hidden frame does not count.
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The viewable windows whose name matches, level by level from the root's
// children down to `maxDepth` levels (-1: every level), each level in
// stacking order from the bottom.
void findWindows(Display* d, Window parent, const regex_t& re, int depth, int maxDepth, std::vector<Window>& out) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return;
  // The list is copied so that Xlib's own can be freed before the recursion; a window without
  // children gives an empty level.
  std::vector<Window> level(children, children + count);
  if (children) XFree(children);
  for (Window w : level)
    if (viewable(d, w) && regexec(&re, nameOf(d, w).c_str(), 0, nullptr, 0) == 0) out.push_back(w);
  // The root's children are depth 1, so a maxDepth of 1 stops here after them, while -1 goes on to
  // the leaves.
  if (maxDepth >= 0 && depth + 1 > maxDepth) return;
  for (Window w : level) findWindows(d, w, re, depth + 1, maxDepth, out);
}

bool hasWmState(Display* d, Window w) {
  static const Atom wmState = XInternAtom(d, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // A length of 0 asks for none of the content, as only the presence matters. The call also
  // succeeds for a missing property, which is why the type is compared with None.
  const bool found = XGetWindowProperty(d, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after,
                                        &data) == Success &&
                     type != None;
  if (data) XFree(data);
  return found;
}

bool overrideRedirect(Display* d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) && a.override_redirect;
}

// The program's own window inside `w`: a window manager puts each top-level
// window in a frame of its own (a child of the root), and marks the window it
// framed with WM_STATE. Menus and tooltips (override-redirect) it leaves
// alone, and without a window manager the top-level window is the root's
// child itself. None when `w` is a frame with no client (yet).
Window clientOf(Display* d, Window w, bool managed) {
  if (!managed || hasWmState(d, w) || overrideRedirect(d, w)) return w;
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &up, &children, &count)) return None;
  Window client = None;
  // Goes depth first and stops at the first client found. The recursion passes true because this
  // point is reached only with a window manager running.
  for (unsigned i = 0; i < count && client == None; i++) client = clientOf(d, children[i], true);
  if (children) XFree(children);
  return client;
}

// Whether a window manager runs: it holds the screen's WM_S0 selection
// (every current one does).
bool windowManagerRuns(Display* d) {
  // The selection's name carries the number of the default screen: WM_S0 for screen 0, WM_S1 for
  // screen 1.
  const Atom selection = XInternAtom(d, ("WM_S" + std::to_string(DefaultScreen(d))).c_str(), False);
  return XGetSelectionOwner(d, selection) != None;
}

// The viewable top-level windows of the program and the others, in stacking
// order from the bottom: the clients of the window manager's frames.
std::vector<Window> topLevelWindows(Display* d) {
  std::vector<Window> out;
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &up, &children, &count)) return out;
  std::vector<Window> level(children, children + count);
  if (children) XFree(children);
  const bool managed = windowManagerRuns(d);
  for (Window w : level) {
    if (!viewable(d, w)) continue;
    const Window client = clientOf(d, w, managed);
    // The client is tested as well as the frame, since a frame can be on the screen while the
    // window inside it is unmapped.
    if (client != None && viewable(d, client)) out.push_back(client);
  }
  return out;
}

// The pattern is an extended regular expression that ignores case, and it matches anywhere in the
// name unless anchored. A pattern that does not compile gives an empty list, the same as no match.
std::vector<std::string> searchWindows(const std::string& pattern, int maxDepth) {
  std::vector<std::string> ids;
  Display* d = xDisplay();
  regex_t re;
  if (!d || regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0) return ids;
  std::vector<Window> found;
  {
    XErrorsIgnored ignored;
    findWindows(d, DefaultRootWindow(d), re, 1, maxDepth, found);
  }
  regfree(&re);
  for (Window w : found) ids.push_back(std::to_string(w));
  return ids;
}

// Waits until the server has the pointer at the point of the screen (kept
// on the screen) with no button down.
bool waitPointerAt(int x, int y, double timeout = 15.0) {
  Display* d = xDisplay();
  if (!d) return false;
  // The server keeps the pointer on the screen, so the target is cut the same way: on a screen
  // 1280 wide, a request for x = 1300 is awaited at 1279. Without this the wait would run out.
  x = std::max(0, std::min(x, DisplayWidth(d, DefaultScreen(d)) - 1));
  y = std::max(0, std::min(y, DisplayHeight(d, DefaultScreen(d)) - 1));
  return waitFor(
      [&] {
        Window root, child;
        int rx = -1, ry = -1, wx, wy;
        unsigned mask = 0;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return rx == x && ry == y;
      },
      timeout);
}

// The screen as RGB bytes, read from the server's frame buffer.
Screenshot grabScreen() {
  Screenshot shot;
  Display* d = xDisplay();
  if (!d) return shot;
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, w, h, AllPlanes, ZPixmap);
  if (!image) return shot;
  // Counts the zero bits below a channel's mask: 0xff0000 gives 16, so the masked pixel shifted by
  // 16 is the red value. The test for zero ends the loop on an empty mask.
  auto shiftOf = [](unsigned long mask) {
    int n = 0;
    while (mask && !(mask & 1)) mask >>= 1, n++;
    return n;
  };
  const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
  shot.width = w;
  shot.height = h;
  shot.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const unsigned long p = XGetPixel(image, x, y);
      unsigned char* out = &shot.rgb[(static_cast<size_t>(y) * w + x) * 3];
      out[0] = static_cast<unsigned char>((p & image->red_mask) >> rs);
      out[1] = static_cast<unsigned char>((p & image->green_mask) >> gs);
      out[2] = static_cast<unsigned char>((p & image->blue_mask) >> bs);
    }
  // Frees the pixel data together with the structure.
  XDestroyImage(image);
  return shot;
}

// A window's place on the screen; invalid when it is gone.
WindowGeometry placeOf(const std::string& id) {
  WindowGeometry g;
  Display* d = xDisplay();
  if (!d) return g;
  XErrorsIgnored ignored;
  XWindowAttributes a;
  Window child;
  if (!XGetWindowAttributes(d, windowOf(id), &a)) return g;
  // The attributes give a position relative to the parent, which under a window manager is the
  // frame. Translating the window's own (0, 0) to the root gives its place on the screen.
  if (!XTranslateCoordinates(d, windowOf(id), DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child)) return g;
  // The size is filled in last, so a window lost between the two requests leaves it at its
  // default.
  g.w = a.width;
  g.h = a.height;
  return g;
}

// The raw pixels of a rectangle of the screen (cut to the screen); empty
// when it cannot be read.
std::string grabArea(int x, int y, int w, int h) {
  Display* d = xDisplay();
  if (!d) return "";
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  // Cuts the rectangle to the screen, because the server refuses one that reaches outside. With x
  // = -5 and w = 20, x0 is 0 and x1 is 15, so 15 columns are read.
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(sw, x + w), y1 = std::min(sh, y + h);
  if (x1 <= x0 || y1 <= y0) return "";
  XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
  if (!image) return "";
  // Whole rows in the server's own pixel format, padding included. The bytes serve to compare two
  // grabs of the same rectangle, not to read colours.
  std::string bytes(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return bytes;
}

// Writes the screenshot as a PNG for a person to look at; fast compression,
// as it is done only when shots are kept.
void writePng(const Screenshot& shot, const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back here, where setjmp then gives a nonzero value. The
  // block is skipped and the cleanup below still runs.
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, shot.width, shot.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < shot.height; y++)
      png_write_row(png, const_cast<png_bytep>(&shot.rgb[static_cast<size_t>(y) * shot.width * 3]));
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  fclose(f);
}
}  // namespace

Screenshot readImage(const std::string& path) {
  Screenshot shot;
  // ImageMagick turns the image into an 8-bit binary PPM on its output.
  std::string data = commandOutput("convert " + shellQuoted(path) + " -depth 8 ppm:- 2>/dev/null");
  // P6 marks a binary PPM. When convert is absent or cannot read the file, the output is empty and
  // the caller gets an empty screenshot.
  if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return shot;
  size_t pos = 2;
  int w, h, maxval;
  if (!ppmNumber(data, pos, w) || !ppmNumber(data, pos, h) || !ppmNumber(data, pos, maxval)) return shot;
  pos++;  // the one blank after the header
  size_t bytes = static_cast<size_t>(w) * h * 3;
  // A maximum of 255 means one byte a channel, which the byte count relies on. The size is set
  // only after this check, so a truncated image leaves the screenshot empty.
  if (maxval != 255 || data.size() < pos + bytes) return shot;
  shot.width = w;
  shot.height = h;
  shot.rgb.assign(data.begin() + pos, data.begin() + pos + bytes);
  return shot;
}

// The condition is tried before the clock is looked at, so it runs at least once even with a
// timeout of 0. The deadline is checked only between tries: a slow condition can overrun it by its
// own duration. The steady clock keeps changes of the system time out of it.
bool waitFor(const std::function<bool()>& condition, double timeout) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

AppRun::AppRun() { copyAppTree(tmp_.path()); }

AppRun::~AppRun() {
  // A child that has already ended is reaped by running() itself. One still alive is killed and
  // then waited for, so that it leaves no zombie behind.
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // The copying has to happen in the destructor's body: tmp_, as a member, is destroyed only after
  // it. The *.png stands outside the quotes so that the shell expands it.
  const char* keep = getenv("BQ_KEEP_SHOTS");
  if (keep && keep[0])
    if (std::system(("cp " + shellQuoted(tmp_.path()) + "*.png " + shellQuoted(keep) + " 2>/dev/null").c_str()) != 0)
      fprintf(stderr, "The screenshots could not be kept in %s\n", keep);
}

// True means only that the process was forked. A chdir or exec that fails in the child appears
// later as exit status 126 or 127, through waitExit. The output files are emptied at each start.
bool AppRun::start(const std::vector<std::string>& args) {
  std::string exe = tmp_.path() + "brisquel";
  if (access(exe.c_str(), X_OK) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The child leaves with _exit, not exit, so that it does not flush stdio buffers or run exit
    // handlers inherited from the test program.
    if (chdir(tmp_.path().c_str()) != 0) _exit(126);
    int out = open((tmp_.path() + "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((tmp_.path() + "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  pid_ = pid;
  status_ = -1;
  return true;
}

// Also collects the exit status, which the system hands out only once; it is therefore stored here
// and pid_ is cleared, and later calls return false at once. A program ended by a signal gets 128
// plus its number, so SIGKILL (9) gives 137.
bool AppRun::running() {
  if (pid_ <= 0) return false;
  int status;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  return false;
}

// Gives -1 on a timeout, and also when no status was ever collected.
int AppRun::waitExit(double timeout) {
  if (!waitFor([this] { return !running(); }, timeout)) return -1;
  return status_;
}

// Searches at every depth, since a window manager puts the program's window inside a frame. The
// wait also ends when the program exits, so a crash does not cost the whole timeout; the id is
// then empty.
std::string AppRun::waitWindow(const std::string& name, double timeout) {
  std::string id;
  waitFor(
      [&] {
        std::vector<std::string> ids = searchWindows(name, -1);
        if (!ids.empty()) id = ids.front();
        return !id.empty() || !running();
      },
      timeout);
  return id;
}

std::string AppRun::windowName(const std::string& id) {
  if (!xDisplay()) return "";
  XErrorsIgnored ignored;
  return nameOf(xDisplay(), windowOf(id));
}

WindowGeometry AppRun::geometry(const std::string& id) { return placeOf(id); }

std::vector<std::string> AppRun::visibleWindows() {
  std::vector<std::string> ids;
  Display* d = xDisplay();
  if (!d) return ids;
  std::vector<Window> found;
  {
    XErrorsIgnored ignored;
    found = topLevelWindows(d);
  }
  for (Window w : found) ids.push_back(std::to_string(w));
  return ids;
}

// With several new windows at once, the one lowest in the stacking order is returned. The wait
// also ends, with an empty id, once the program is no longer running.
std::string AppRun::waitNewWindow(const std::vector<std::string>& known, double timeout) {
  std::string found;
  waitFor(
      [&] {
        for (const std::string& id : visibleWindows()) {
          if (std::find(known.begin(), known.end(), id) == known.end()) {
            found = id;
            return true;
          }
        }
        return !running();
      },
      timeout);
  return found;
}

// The keys go to whichever window has the focus, so the focus is set and read back until the
// server confirms it. The names are passed on unquoted: "End BackSpace" makes two key presses in
// one run of the tool.
bool AppRun::key(const std::string& id, const std::string& keys) {
  Display* d = xDisplay();
  if (!d) return false;
  const Window w = windowOf(id);
  bool focused = false;
  {
    XErrorsIgnored ignored;
    // Viewability comes first because the server answers a request to focus an unviewable window
    // with an error.
    focused = viewable(d, w) && waitFor(
                                    [&] {
                                      XSetInputFocus(d, w, RevertToParent, CurrentTime);
                                      Window now;
                                      int revert;
                                      XGetInputFocus(d, &now, &revert);
                                      return now == w;
                                    },
                                    15.0);
  }
  if (!focused) return false;
  return std::system(("xdotool key --delay 50 " + keys).c_str()) == 0;
}

bool AppRun::click(int x, int y, int button) {
  if (std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)).c_str()) != 0) return false;
  // The click carries no position of its own and lands where the pointer is, so it waits for the
  // server to confirm the move.
  if (!waitPointerAt(x, y)) return false;
  return std::system(("xdotool click " + std::to_string(button)).c_str()) == 0;
}

// The windows must be listed before the click, or the menu itself would count as known. Success
// needs both a new window and a held keyboard, so that keys sent next reach the menu.
bool AppRun::openMenu(int x, int y, int button, double timeout) {
  const std::vector<std::string> known = visibleWindows();
  if (!click(x, y, button)) return false;
  if (waitNewWindow(known, timeout).empty()) return false;
  return waitKeyboardGrabbed(timeout);
}

// A grab of our own is refused while another client holds the keyboard;
// one that is granted is let go at once. The server's answer.
static int tryKeyboardGrab(Display* d) {
  const int answer = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (answer == GrabSuccess) {
    // Without the release, the probe itself would keep the keyboard from the program. The sync
    // makes sure the server has handled it before the answer is used.
    XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
  }
  return answer;
}

bool waitKeyboardGrabbed(double timeout) {
  Display* d = xDisplay();
  if (!d) return false;
  // Only AlreadyGrabbed counts as held. Other refusals, such as a frozen keyboard, just lead to
  // another try.
  return waitFor([d] { return tryKeyboardGrab(d) == AlreadyGrabbed; }, timeout);
}

bool waitKeyboardFree(double timeout) {
  Display* d = xDisplay();
  if (!d) return false;
  return waitFor([d] { return tryKeyboardGrab(d) == GrabSuccess; }, timeout);
}

// The point is not cut to the screen here, so one outside it runs into the timeout. The buttons
// must match exactly, 0 meaning none down; the mask drops Shift, Caps Lock and other modifiers
// from the comparison.
bool waitPointerState(int x, int y, unsigned buttons, double timeout) {
  Display* d = xDisplay();
  if (!d) return false;
  const unsigned kButtons = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
  return waitFor(
      [&] {
        Window root, child;
        int rx = -1, ry = -1, wx, wy;
        unsigned mask = 0;
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return rx == x && ry == y && (mask & kButtons) == buttons;
      },
      timeout);
}

// Settled means that two polls in a row saw the same place, size and pixels. The pixels come from
// the screen, so anything moving in front of the window keeps it unsettled too.
WindowGeometry waitSettled(const std::string& id, double timeout) {
  Display* d = xDisplay();
  if (!d) return {};
  WindowGeometry last, now;
  std::string lastPixels, pixels;
  const bool settled = waitFor(
      [&] {
        {
          XErrorsIgnored ignored;
          if (!viewable(d, windowOf(id))) return false;
        }
        now = placeOf(id);
        pixels = now.valid() ? grabArea(now.x, now.y, now.w, now.h) : "";
        // The first poll cannot succeed: lastPixels is still empty, while the new pixels must not
        // be.
        const bool same = now.valid() && !pixels.empty() && now.x == last.x && now.y == last.y && now.w == last.w &&
                          now.h == last.h && pixels == lastPixels;
        last = now;
        lastPixels.swap(pixels);
        return same;
      },
      timeout);
  return settled ? now : WindowGeometry{};
}

// Needs two equal grabs in a row, and an empty one does not count. An area wholly off the screen
// therefore runs into the timeout.
bool waitScreenSettled(int x, int y, int w, int h, double timeout) {
  std::string last;
  return waitFor(
      [&] {
        std::string now = grabArea(x, y, w, h);
        const bool same = !now.empty() && now == last;
        last.swap(now);
        return same;
      },
      timeout);
}

// The last screenshot stays in shot even after a timeout, so a test can examine what was there
// instead.
bool waitScreen(AppRun& app, const std::string& name, Screenshot& shot,
                const std::function<bool(const Screenshot&)>& ready, double timeout) {
  return waitFor(
      [&] {
        shot = app.screenshot(name);
        return ready(shot);
      },
      timeout);
}

// A window that is merely hidden counts as gone, as does one whose program has ended.
bool waitGone(AppRun& app, const std::string& id, double timeout) {
  return waitFor(
      [&] {
        const std::vector<std::string> shown = app.visibleWindows();
        return std::find(shown.begin(), shown.end(), id) == shown.end();
      },
      timeout);
}

bool waitComputationComplete(AppRun& app, const WindowGeometry& manager, int row, double timeout) {
  // The mark's square at the left of the row; the list stands at (2, 165)
  // in the manager, 14 pixels a row.
  const int x0 = manager.x + 4, y0 = manager.y + 167 + 14 * row;
  return waitFor(
      [&] {
        const Screenshot shot = app.screenshot("computation_complete.png");
        int green = 0;
        for (int y = y0; y < y0 + 14; y++)
          for (int x = x0; x < x0 + 18; x++) {
            const Rgb8 p = shot.at(x, y);
            // Green must exceed both red and blue by more than 60: (40, 160, 40) counts, (120,
            // 160, 40) does not. Points off the screen are -1 in each channel and do not count.
            // More than 10 of the 18 by 14 pixels are needed.
            green += p.g > p.r + 60 && p.g > p.b + 60;
          }
        return green > 10;
      },
      timeout);
}

// The id is stored in *manager before the later steps, so it is set even when one of them fails
// and the geometry comes back invalid. The rows are awaited in turn, each with the full timeout.
WindowGeometry waitScriptManager(AppRun& app, int rows, double timeout, std::string* manager) {
  *manager = app.waitWindow("^Analyses$", 15);
  if (manager->empty()) return WindowGeometry();
  const WindowGeometry m = waitSettled(*manager);
  if (!m.valid()) return m;
  for (int row = 0; row < rows; row++)
    if (!waitComputationComplete(app, m, row, timeout)) return WindowGeometry();
  // The move waits until the rows are done, because their positions were computed from the old
  // place. The geometry is then measured afresh.
  xdotool("windowmove " + *manager + " 800 40");
  return waitSettled(*manager);
}

// The same list of known windows serves twice: to find the message and, while it is still open, to
// let answerWithReturn find it again. The title is read before the answer, as the window is gone
// afterwards.
std::string clickAndAnswer(AppRun& app, int x, int y, const std::string& shot) {
  const std::vector<std::string> known = app.visibleWindows();
  if (!app.click(x, y)) return "";
  const std::string id = app.waitNewWindow(known);
  if (id.empty() || !waitSettled(id).valid()) return "";
  const std::string title = app.windowName(id);
  app.screenshot(shot);
  if (!answerWithReturn(app, known) || !waitGone(app, id)) return "";
  return title;
}

// The name matters only when BQ_KEEP_SHOTS is set; otherwise nothing is written. The files gather
// in the temporary directory until the destructor copies them out, and a repeated name overwrites
// the earlier shot.
Screenshot AppRun::screenshot(const std::string& name) {
  Screenshot shot = grabScreen();
  const char* keep = getenv("BQ_KEEP_SHOTS");
  if (keep && keep[0] && !shot.empty()) writePng(shot, tmp_.path() + name);
  return shot;
}

// Standard output comes first and standard error after it, not in the order in which the lines
// were written.
std::string AppRun::output() const {
  return readFile(tmp_.path() + "stdout.txt") + readFile(tmp_.path() + "stderr.txt");
}

// A condition that is never true makes waitFor sleep out its time, in steps of 50 ms, so the pause
// is at least as long as asked.
void pause(double seconds) { waitFor([] { return false; }, seconds); }

// A box of 300 by 200 by 50, moved by dx along x: with dx = 10, point 1 is written as "1 310 0 0".
// Points 4 to 7 stand above points 0 to 3. Each face line holds its number, the corner count and
// the corners, which run counterclockwise seen from outside.
std::string boxScene(int dx) {
  std::ostringstream s;
  s << "RERIV-SECTION\nPOINTS\n8\n";
  const int p[8][3] = {{0, 0, 0},  {300, 0, 0},  {300, 200, 0},  {0, 200, 0},
                       {0, 0, 50}, {300, 0, 50}, {300, 200, 50}, {0, 200, 50}};
  for (int i = 0; i < 8; i++) s << i << " " << p[i][0] + dx << " " << p[i][1] << " " << p[i][2] << "\n";
  s << "FACES\n6\n0 4 0 3 2 1\n1 4 4 5 6 7\n2 4 0 1 5 4\n3 4 1 2 6 5\n4 4 2 3 7 6\n5 4 3 0 4 7\n";
  return s.str();
}

bool xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

// The home path must end in a slash, as the folder is appended directly. The preference turns the
// GTK chooser off, so that FLTK shows its own. HOME is changed for this whole process, and
// programs started later inherit it.
void useFltkChooser(const std::string& home) {
  std::string dir = home + ".fltk/fltk.org/";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  ASSERT_TRUE(writeFile(dir + "fltk.prefs",
                        "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
                        "[.]\n\n\n[./options]\n\nFNFCUsesGTK:0\n"));
  setenv("HOME", home.c_str(), 1);
}

bool startWithFltkChooser(AppRun& app, const std::vector<std::string>& args) {
  const char* home = std::getenv("HOME");
  // Copied, because the pointer from getenv may no longer hold once setenv has changed the
  // variable.
  const std::string oldHome = home ? home : "";
  useFltkChooser(app.dir() + "home/");
  // The child gets its environment at the fork, so HOME can be put back right after this call.
  const bool started = app.start(args);
  // As it was: an unset HOME stays unset.
  if (home)
    setenv("HOME", oldHome.c_str(), 1);
  else
    unsetenv("HOME");
  return started;
}

bool waitSceneShown(AppRun& app, const WindowGeometry& g, double timeout) {
  // The thumbnail's pale yellow ground, and most of the view its background.
  constexpr Rgb8 kThumbnail = {255, 255, 77};
  const bool shown = waitFor(
      [&] {
        Screenshot shot = app.screenshot("scene_shown.png");
        // Both must hold in one screenshot: over 2000 thumbnail pixels in the strip at the left,
        // and more than a third of the view, less its lowest 70 rows, in the background colour.
        // The wait for a still view that follows has the full timeout again.
        return shot.count(g.x + 2, g.y + 60, 114, 420, kThumbnail, 30) > 2000 &&
               shot.count(g.x + kViewX, g.y + kViewY, kViewW, kViewH - 70, kViewBackground, 2) >
                   kViewW * (kViewH - 70) / 3;
      },
      timeout);
  // The thumbnail is made just before the view's paint that follows it: the
  // view is left to end that paint.
  return shown && waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH, timeout);
}

// The directory must end in a slash. With several .trf files, the one listed last wins, and the
// order of a directory listing is not defined.
std::string resultsFile(const std::string& dir) {
  std::string folder = dir + "bq_temp/";
  DIR* d = opendir(folder.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".trf") found = folder + name;
  }
  closedir(d);
  return found;
}

Stored stored(const std::string& bytes) {
  Stored s;
  // The tag is 14 characters long with its two newlines. After it come 9 bytes, the first 8
  // holding the count as text, and then records of 4 bytes. With the tag at 100 and 163 bytes in
  // all, records is (163 - 100 - 14 - 9) / 4 = 10.
  size_t tag = bytes.find("\n<TheResults>\n");
  if (tag == std::string::npos || bytes.size() < tag + 14 + 9) return s;
  std::string line = bytes.substr(tag + 14, 8);
  // A count field of blanks becomes -1, which keeps it apart from a written 0.
  s.count = line.find_first_not_of(' ') == std::string::npos ? -1 : atoi(line.c_str());
  s.records = (bytes.size() - tag - 14 - 9) / 4;
  return s;
}

// Ended means that the file kept its size between two readings at least half a second apart and
// that its count equals the records present. The last reading stays in *out after a timeout as
// well.
bool runEnded(const std::string& file, Stored* out, double timeout) {
  size_t last = 0;
  return waitFor(
      [&] {
        pause(0.5);
        std::string bytes = readFile(file);
        *out = stored(bytes);
        bool still = bytes.size() == last;
        last = bytes.size();
        // The test for a positive count must come before the cast, which would turn -1 into a huge
        // number.
        return still && out->count > 0 && (size_t)out->count == out->records;
      },
      timeout);
}

int hues(const Screenshot& s, int x0, int y0, int w, int h) {
  std::map<int, int> bins;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) {
      Rgb8 p = s.at(x, y);
      // Leaves out greys, and with them points outside the image, whose channels are equally -1.
      if (abs(p.r - p.g) < 12 && abs(p.g - p.b) < 12) continue;
      // Each channel is cut to 8 steps of 32 and the three are packed into one key: (200, 40, 90)
      // gives 6, 1 and 2, so 6 * 64 + 1 * 8 + 2 = 394. Only bins of 30 pixels or more are counted
      // in the end.
      bins[(p.r / 32) << 6 | (p.g / 32) << 3 | (p.b / 32)]++;
    }
  int n = 0;
  for (auto& kv : bins) n += kv.second >= 30;
  return n;
}

// The text stands in single quotes on a shell command line, so it must not contain one. It goes to
// whichever window has the focus.
void typeText(const std::string& text) { ASSERT_TRUE(xdotool("type --delay 60 '" + text + "'")); }

// The known windows must have been listed before the chooser was opened. The erase argument says
// how many characters to remove from the end of the text already in the field: 2 sends "End
// BackSpace BackSpace".
void chooseFile(AppRun& app, const std::vector<std::string>& known, const std::string& name, int erase) {
  std::string chooser = app.waitNewWindow(known);
  ASSERT_FALSE(chooser.empty()) << "no file chooser";
  const WindowGeometry g = waitSettled(chooser);
  ASSERT_TRUE(g.valid());
  // One run of the X tool for every key: each run costs a while on a busy
  // machine.
  std::string keys = "End";
  for (int i = 0; i < erase; i++) keys += " BackSpace";
  ASSERT_TRUE(app.key(chooser, keys));
  typeText(name);
  waitScreenSettled(g.x, g.y, g.w, g.h);
  app.screenshot("chooser_" + name + ".png");
  ASSERT_TRUE(app.key(chooser, "Return"));
}

// Unlike AppRun::key, this does not set the focus. The pointer is put inside the message first,
// which directs the key there when the focus follows the pointer.
bool answerWithReturn(AppRun& app, const std::vector<std::string>& known) {
  const std::string message = app.waitNewWindow(known);
  if (message.empty()) return false;
  const WindowGeometry g = waitSettled(message);
  if (!g.valid()) return false;
  if (!xdotool("mousemove " + std::to_string(g.x + 60) + " " + std::to_string(g.y + 10))) return false;
  return waitPointerAt(g.x + 60, g.y + 10) && xdotool("key Return");
}

// A fromRight of 0 means the rightmost button, and other values the one beside it. For a message
// at (200, 100) of size 400 by 120, the clicks land at (550, 202) and (495, 202).
bool clickMessageButton(AppRun& app, const WindowGeometry& message, int fromRight) {
  return app.click(message.x + message.w - (fromRight == 0 ? 50 : 105), message.y + message.h - 18);
}

// Repeats the shortcut up to four times, waiting up to 4 seconds after each, in case the key press
// had no effect. An empty id means that the editor did not appear or that the key could not be
// sent.
std::string openElementEditor(AppRun& app, const std::string& win) {
  std::string editor;
  for (int i = 0; i < 4 && editor.empty(); i++) {
    if (!app.key(win, "ctrl+e")) return "";
    editor = app.waitWindow("^New element$", 4);
  }
  return editor;
}

// The arrow keys count from the entry that is current when the menu opens. They go straight
// through xdotool, as the menu holds the keyboard by its grab and needs no change of focus.
void chooseEditorKind(AppRun& app, const WindowGeometry& e, int downs) {
  ASSERT_TRUE(app.openMenu(e.x + kEditorTypeX, e.y + kEditorTypeY));
  std::string keys;
  for (int i = 0; i < downs; i++) keys += " Down";
  ASSERT_TRUE(xdotool("key --delay 80" + keys + " Return"));
  // The menu gone, the editor takes the clicks and keys again.
  ASSERT_TRUE(waitKeyboardFree());
}

void typeEditorPoints(AppRun& app, const WindowGeometry& e, const std::string& points) {
  ASSERT_TRUE(app.click(e.x + kEditorPointsX, e.y + kEditorPointsY));
  // Selects and deletes what the field holds, so the points replace it instead of being added.
  ASSERT_TRUE(xdotool("key ctrl+a BackSpace"));
  typeText(points);
  waitScreenSettled(e.x, e.y, e.w, e.h);
}

void createInEditor(AppRun& app, const WindowGeometry& e, int downs, const std::string& points) {
  if (downs > 0) {
    // A failed ASSERT in a helper leaves only that helper; the wrapper makes this function stop as
    // well. With downs at 0 the editor's current kind is kept.
    ASSERT_NO_FATAL_FAILURE(chooseEditorKind(app, e, downs));
  }
  ASSERT_NO_FATAL_FAILURE(typeEditorPoints(app, e, points));
  ASSERT_TRUE(app.click(e.x + kEditorCreateX, e.y + kEditorCreateY));
}

}  // namespace bq_test
