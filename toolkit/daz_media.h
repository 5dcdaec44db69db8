// Two panes of the daz set used by the window interface: dazVideoPane shows an
// RGB frame buffer handed in by the caller; dazWebPane stores a URL without
// showing a page.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

class dazVideoPane : public Fl_Box {
 public:
  dazVideoPane(int x, int y, int w, int h, const char* label = 0);
  ~dazVideoPane() override;
  void draw() override;
  // Clears the command values, frees an owned frame and resets the frame size
  // to 0 by 0, depth 3.
  virtual void destroy();
  int validateSize() { return 0; }
  // Shows the caller's frame (not copied) at the next draws.
  void value(unsigned char* frame);
  unsigned char* value() const { return frame; }
  int init(int w, int h, int depth);

  int frameWidth;
  int frameHeight;
  int depth;
  unsigned char* frame;
  bool owned;
  float commands[4];
};

class dazWebPane : public Fl_Double_Window {
 public:
  dazWebPane(int x, int y, int w, int h, const char* label = 0);
  ~dazWebPane() override;
  // Replaces the stored copy; null clears it.
  void url(const char* text);
  const char* url() const { return urlText; }
  // Stores the URL; -1 when one is stored, 0 when not. No page is shown.
  int loadURL(const char* text);

  char* urlText;
  bool initialised;

 private:
  void init();
};
