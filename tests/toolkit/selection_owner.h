// Another X client that owns the clipboard and answers requests for its text
// the way a chosen owner does: at once, in pieces (the INCR transfer, however
// short the text), or in pieces that stop, come slowly, come damaged or
// start again midway. It runs on a connection and a thread of its own, so
// that it answers while the test's own thread waits for the text.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace daz_test {

class SelectionOwner {
 public:
  enum Mode {
    kAtOnce,        // the whole text in one property
    kInPieces,      // the INCR marker, then pieces of `piece` bytes and an empty one
    kStalls,        // the INCR marker, then nothing
    kDamagedPiece,  // the INCR marker, then a first piece of 32-bit values
    kNoText,        // refuses every text target
    kSlowPieces,    // as kInPieces, each piece `pause` seconds after it was asked for
    kMarkerMidway   // the INCR marker, a first piece, then the marker again
  };

  SelectionOwner(std::string text, Mode mode, size_t piece = 65536, double pause = 0)
      : text_(std::move(text)), mode_(mode), piece_(piece), pause_(pause) {}
  ~SelectionOwner() { stop(); }
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;

  // Takes the clipboard on a connection of its own to the display `name`
  // (null: DISPLAY) and answers from its thread; false when it cannot.
  bool start(const char* name = nullptr) {
    display_ = XOpenDisplay(name);
    if (!display_) return false;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    incr_ = XInternAtom(display_, "INCR", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    if (XGetSelectionOwner(display_, clipboard_) != window_) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
  }

  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
  }

  // Requests for a text target answered so far.
  int answered() const { return answered_; }

 private:
  void serve() {
    while (!done_) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest)
          request(event.xselectionrequest);
        else if (event.type == PropertyNotify)
          deleted(event.xproperty);
      }
      if (due_ && std::chrono::steady_clock::now() >= dueAt_) {
        due_ = false;
        sendPiece();
      }
      pollfd connection = {ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, 20);
    }
  }

  void request(const XSelectionRequestEvent& r) {
    XSelectionEvent reply = {};
    reply.type = SelectionNotify;
    reply.display = r.display;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.property = None;
    reply.time = r.time;
    const bool text = r.target == utf8_ || r.target == XA_STRING;
    if (text && mode_ != kNoText) {
      answered_++;
      reply.property = r.property;
      if (mode_ == kAtOnce) {
        XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
      } else {
        // The requestor's deletions of the property ask for the next piece.
        XSelectInput(display_, r.requestor, PropertyChangeMask);
        requestor_ = r.requestor;
        property_ = r.property;
        target_ = r.target;
        sent_ = 0;
        pieces_ = true;
        const long size = static_cast<long>(text_.size());
        XChangeProperty(display_, r.requestor, r.property, incr_, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
      }
    }
    XSendEvent(display_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  void deleted(const XPropertyEvent& p) {
    if (!pieces_ || p.window != requestor_ || p.atom != property_ || p.state != PropertyDelete) return;
    if (mode_ == kStalls) return;
    if (mode_ == kSlowPieces) {
      due_ = true;
      dueAt_ = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(pause_));
      return;
    }
    sendPiece();
  }

  // The next piece of the transfer under way.
  void sendPiece() {
    if (mode_ == kDamagedPiece) {
      const long values[2] = {1, 2};
      XChangeProperty(display_, requestor_, property_, target_, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(values), 2);
      pieces_ = false;
    } else if (mode_ == kMarkerMidway && sent_ > 0) {
      const long size = static_cast<long>(text_.size());
      XChangeProperty(display_, requestor_, property_, incr_, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      // What would follow is the whole text again: this owner stops there.
      pieces_ = false;
    } else {
      const size_t n = std::min(piece_, text_.size() - sent_);
      XChangeProperty(display_, requestor_, property_, target_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data() + sent_), static_cast<int>(n));
      sent_ += n;
      // The empty piece ends the transfer.
      if (n == 0) pieces_ = false;
    }
    XFlush(display_);
  }

  std::string text_;
  Mode mode_;
  size_t piece_;
  double pause_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0, incr_ = 0, utf8_ = 0;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<int> answered_{0};
  // The transfer in pieces under way.
  bool pieces_ = false;
  Window requestor_ = 0;
  Atom property_ = 0, target_ = 0;
  size_t sent_ = 0;
  // A slow owner's next piece and when it goes.
  bool due_ = false;
  std::chrono::steady_clock::time_point dueAt_;
};

// The clipboard held by xclip, another program, with the text of a file, as
// a user's clipboard holds what another program copied: xclip sends a text
// of about a megabyte and more in pieces.
class XclipClipboard {
 public:
  explicit XclipClipboard(std::string file) : file_(std::move(file)) {}
  ~XclipClipboard() { stop(); }
  XclipClipboard(const XclipClipboard&) = delete;
  XclipClipboard& operator=(const XclipClipboard&) = delete;

  // Starts xclip on DISPLAY and waits until it owns the clipboard; false
  // when it does not within `timeout` seconds.
  bool start(double timeout = 10.0) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Window before = XGetSelectionOwner(display, clipboard);
    pid_ = fork();
    if (pid_ == 0) {
      // Its notices of the requests it serves are no one's business.
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
      execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-i", file_.c_str(), (char*)nullptr);
      _exit(127);
    }
    bool owns = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (pid_ > 0 && !owns && std::chrono::steady_clock::now() < end) {
      const Window owner = XGetSelectionOwner(display, clipboard);
      owns = owner != None && owner != before;
      if (!owns) usleep(20000);
    }
    XCloseDisplay(display);
    return owns;
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  std::string file_;
  pid_t pid_ = -1;
};

}  // namespace daz_test
