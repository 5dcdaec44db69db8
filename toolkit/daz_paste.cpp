// Pastes taken whole through the X selection transfer, pieces included.
#include "toolkit/daz_paste.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <climits>

// The window that owns what FLTK copies. FLTK exports it but declares it for
// its own build only.
extern Window fl_message_window;

namespace {

using Clock = std::chrono::steady_clock;

// FLTK counts a paste's length in an int.
constexpr size_t kMostBytes = INT_MAX / 2;
// Pieces of a property read at once, in 32-bit units (16 MiB).
constexpr long kReadUnits = 1L << 22;

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

// Whether the window is one of this program's: FLTK's message window, which
// owns what FLTK copies, or a shown FLTK window. FLTK answers the requests
// for those itself, from its event loop, which does not run meanwhile.
bool ours(Window w) {
  if (w == fl_message_window) return true;
  for (Fl_Window* win = Fl::first_window(); win; win = Fl::next_window(win))
    if (fl_xid(win) == w) return true;
  return false;
}

Bool forWindow(Display*, XEvent* event, XPointer window) {
  return event->xany.window == *reinterpret_cast<Window*>(window) ? True : False;
}

// Takes the next event of that type sent to the window, waiting for it at
// most until `end`. The other events stay queued for FLTK's loop. False when
// none came in time.
bool nextEvent(Window w, int type, XEvent* event, Clock::time_point end) {
  for (;;) {
    if (XCheckTypedWindowEvent(fl_display, w, type, event)) return true;
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd connection = {ConnectionNumber(fl_display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left < 100 ? left : 100));
  }
}

// Reads the whole property and deletes it. Its type in `type` (None when the
// window has no such property) and its bytes appended to `out`. False when it
// cannot be read, is not made of bytes (but for the INCR marker) or would make
// the text longer than a paste can be.
bool takeProperty(Window w, Atom property, Atom* type, std::string* out) {
  const Atom incr = atom("INCR");
  long offset = 0;
  for (;;) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, w, property, offset, kReadUnits, True, AnyPropertyType, &actual, &format,
                           &count, &after, &data) != Success)
      return false;
    *type = actual;
    bool ok = true;
    if (actual != None && actual != incr) {
      if (format != 8 || out->size() + count > kMostBytes)
        ok = false;
      else if (count)
        out->append(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    if (!ok) {
      XDeleteProperty(fl_display, w, property);
      return false;
    }
    if (actual == None || actual == incr || after == 0) return true;
    offset += static_cast<long>(count / 4);
  }
}

// ISO-8859-1 text (the STRING target) in UTF-8.
std::string utf8OfLatin1(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The pieces of an incremental transfer, after its marker was read and so
// deleted (which asks the owner for the first piece), until the empty piece
// that ends it. A second marker in their midst would start the text again
// from nothing: the transfer fails rather than end on part of the text.
DazSelectionTake takePieces(Window w, Atom property, std::string* got, Clock::time_point end) {
  const Atom incr = atom("INCR");
  for (;;) {
    XEvent event;
    if (!nextEvent(w, PropertyNotify, &event, end)) return kDazSelectionFailed;
    if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) continue;
    Atom type = None;
    const size_t before = got->size();
    if (!takeProperty(w, property, &type, got)) return kDazSelectionFailed;
    // A notice of a value already taken (the marker's own) finds no property.
    if (type == None) continue;
    if (type == incr) return kDazSelectionFailed;
    if (got->size() == before) return kDazSelectionText;
  }
}

// Asks the owner for the selection as each text target in turn, into the
// property of the window.
DazSelectionTake transfer(Atom selection, Window w, Atom property, std::string* text, Clock::time_point end) {
  const Atom incr = atom("INCR");
  const Atom targets[] = {atom("UTF8_STRING"), XA_STRING};
  for (Atom target : targets) {
    XConvertSelection(fl_display, selection, target, property, w, fl_event_time ? fl_event_time : CurrentTime);
    XEvent event;
    if (!nextEvent(w, SelectionNotify, &event, end)) return kDazSelectionFailed;
    // The owner has no text of that kind.
    if (event.xselection.property == None) continue;
    std::string got;
    Atom type = None;
    if (!takeProperty(w, property, &type, &got)) return kDazSelectionFailed;
    if (type == incr) {
      const DazSelectionTake pieces = takePieces(w, property, &got, end);
      if (pieces != kDazSelectionText) return pieces;
    } else if (type == None) {
      return kDazSelectionFailed;
    }
    *text = target == XA_STRING ? utf8OfLatin1(got) : got;
    return kDazSelectionText;
  }
  return kDazSelectionNone;
}

}  // namespace

DazSelectionTake daz_selection_text(int clipboard, std::string* text, double limitSeconds) {
  text->clear();
  fl_open_display();
  const Atom selection = clipboard ? atom("CLIPBOARD") : XA_PRIMARY;
  const Window owner = XGetSelectionOwner(fl_display, selection);
  if (owner == None) return kDazSelectionNone;
  if (ours(owner)) return kDazSelectionOwn;

  // A window of its own receives the text, so that FLTK's loop, which knows
  // nothing of it, never takes its events for a paste of its own.
  Window w = XCreateSimpleWindow(fl_display, RootWindow(fl_display, fl_screen), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(fl_display, w, PropertyChangeMask);
  const Atom property = atom("DAZ_PASTE");
  // One limit for the whole transfer, however the owner paces its pieces:
  // FLTK's loop does not run meanwhile, and the window must not freeze.
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
  const DazSelectionTake result = transfer(selection, w, property, text, end);
  if (result != kDazSelectionText) text->clear();

  // Its events still queued go with it.
  XSelectInput(fl_display, w, NoEventMask);
  XDestroyWindow(fl_display, w);
  XSync(fl_display, False);
  XEvent event;
  while (XCheckIfEvent(fl_display, &event, forWindow, reinterpret_cast<XPointer>(&w))) {
  }
  return result;
}

bool daz_paste_whole(Fl_Widget* target, int clipboard) {
  if (!target) return true;
  std::string text;
  switch (daz_selection_text(clipboard, &text)) {
    case kDazSelectionOwn: Fl::paste(*target, clipboard); return true;
    case kDazSelectionNone: return true;
    case kDazSelectionFailed: return false;
    case kDazSelectionText: break;
  }
  // Handed as FLTK hands a paste: the text, its length and its kind in the
  // event, for the length of the call.
  char* const savedText = Fl::e_text;
  const int savedLength = Fl::e_length;
  const char* const savedType = Fl::e_clipboard_type;
  char empty[1] = {0};
  Fl::e_text = text.empty() ? empty : &text[0];
  Fl::e_length = static_cast<int>(text.size());
  Fl::e_clipboard_type = Fl::clipboard_plain_text;
  target->handle(FL_PASTE);
  Fl::e_text = savedText;
  Fl::e_length = savedLength;
  Fl::e_clipboard_type = savedType;
  return true;
}
