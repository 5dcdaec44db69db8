// Clipboard texts taken whole from another X client, however it sends them:
// at once or in pieces (the INCR transfer FLTK 1.3 hands over as an empty
// paste), and what an owner that stops, paces its pieces past the time
// limit, sends damaged pieces, starts again midway or holds no text gives.
#include <gtest/gtest.h>

#include "toolkit/daz_paste.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Multiline_Input.H>

#include <chrono>
#include <memory>
#include <string>

#include "tests/toolkit/selection_owner.h"
#include "tests/toolkit/widget_fixture.h"

namespace {

using daz_test::SelectionOwner;

// A suite of its own: its tests hold FLTK's loop while they wait for other
// clients, and a widget test run after the message window's tests and such
// a pause fails (the counter's repeat button steps once more), as it does
// after any pause.
class PasteTest : public daz_test::WidgetTest {};

// n points as a user's list holds them: x counting up, y a quarter more,
// z 1.5, one a line.
std::string pointLines(int n) {
  std::string text;
  char line[64];
  for (int i = 0; i < n; i++) {
    snprintf(line, sizeof line, "%d.125 %d.25 1.5\n", 500000 + i, 6000000 + i);
    text += line;
  }
  return text;
}

TEST_F(PasteTest, AClipboardTextComesWholeAtOnceOrInPieces) {
  const std::string big = pointLines(65536);
  ASSERT_GT(big.size(), 1500000u);
  const struct {
    const char* what;
    std::string text;
    SelectionOwner::Mode mode;
    size_t piece;
  } cases[] = {
      {"a short text at once", "1 2 3\n4 5 6\n", SelectionOwner::kAtOnce, 0},
      {"an empty text at once", "", SelectionOwner::kAtOnce, 0},
      {"a short text in pieces of 7 bytes", pointLines(40), SelectionOwner::kInPieces, 7},
      {"pieces that end on the text's end", std::string(4096, '7'), SelectionOwner::kInPieces, 1024},
      {"65,536 points in pieces of 64 KiB", big, SelectionOwner::kInPieces, 65536},
      {"65,536 points at once", big, SelectionOwner::kAtOnce, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionOwner owner(c.text, c.mode, c.piece);
    ASSERT_TRUE(owner.start());
    std::string text = "left over";
    EXPECT_EQ(daz_selection_text(1, &text), kDazSelectionText);
    EXPECT_EQ(text.size(), c.text.size());
    EXPECT_TRUE(text == c.text);
    EXPECT_EQ(owner.answered(), 1);
  }
}

TEST_F(PasteTest, AClipboardTextThatCannotBeTakenIsToldApartFromNoText) {
  const struct {
    const char* what;
    SelectionOwner::Mode mode;
    DazSelectionTake expected;
  } cases[] = {
      {"pieces that never come", SelectionOwner::kStalls, kDazSelectionFailed},
      {"a piece that is not text", SelectionOwner::kDamagedPiece, kDazSelectionFailed},
      {"the marker again after the first piece", SelectionOwner::kMarkerMidway, kDazSelectionFailed},
      {"an owner without text", SelectionOwner::kNoText, kDazSelectionNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionOwner owner(pointLines(100), c.mode, 64);
    ASSERT_TRUE(owner.start());
    std::string text = "left over";
    EXPECT_EQ(daz_selection_text(1, &text, 0.3), c.expected);
    EXPECT_EQ(text, "");
  }
  // The owners are gone with their connections: no owner, nothing to paste.
  std::string text = "left over";
  EXPECT_EQ(daz_selection_text(1, &text), kDazSelectionNone);
  EXPECT_EQ(text, "");
  // What this program copied is FLTK's own to paste (copied at the time of
  // an event later than the other owners', as a user's Ctrl+C is).
  Fl_Group::current(nullptr);
  Fl_Double_Window win(100, 100, 100, 100, "copy");
  win.end();
  daz_test::showAndWait(&win);
  daz_test::click(&win, 50, 50);
  Fl::copy("mine", 4, 1);
  daz_test::sync();
  EXPECT_EQ(daz_selection_text(1, &text), kDazSelectionOwn);
}

// The limit holds for the whole transfer, not for each piece: an owner that
// sends five pieces four seconds apart, 20 seconds in all, is given up at
// the 5 seconds of the whole, with no text (each piece came within 5
// seconds of the last, and the window stayed frozen until the last). One
// that sends its pieces within the limit, however slowly, gives them whole.
TEST_F(PasteTest, TheWholeTransferHasOneTimeLimit) {
  using Clock = std::chrono::steady_clock;
  const std::string text = pointLines(20);
  const size_t piece = (text.size() + 4) / 5;
  ASSERT_EQ((text.size() + piece - 1) / piece, 5u);
  const struct {
    const char* what;
    double pause;
    DazSelectionTake expected;
    double mostSeconds;  // far from what the transfer would take
  } cases[] = {
      {"five pieces 4 s apart", 4.0, kDazSelectionFailed, 12.0},
      {"five pieces 0.2 s apart", 0.2, kDazSelectionText, 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SelectionOwner owner(text, SelectionOwner::kSlowPieces, piece, c.pause);
    ASSERT_TRUE(owner.start());
    std::string got = "left over";
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(daz_selection_text(1, &got), c.expected);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), c.mostSeconds);
    EXPECT_TRUE(got == (c.expected == kDazSelectionText ? text : std::string())) << got.size() << " bytes";
  }
}

// The text reaches the widget as FLTK's paste hands it: inserted at the
// cursor, whole; a text that cannot be taken changes nothing. The events that
// came meanwhile are handed to FLTK afterwards.
TEST_F(PasteTest, APasteReachesTheWidgetWholeAndTheEventsGoOn) {
  Fl_Group::current(nullptr);
  auto win = std::make_unique<Fl_Double_Window>(100, 100, 300, 200, "paste");
  auto* input = new Fl_Multiline_Input(10, 10, 280, 180);
  input->maximum_size(8 * 1024 * 1024);
  win->end();
  daz_test::showAndWait(win.get());
  daz_test::click(input, 20, 20);
  ASSERT_EQ(Fl::focus(), input);
  input->value("A\nB");
  input->position(2);  // between the lines

  const std::string big = pointLines(65536);
  {
    SelectionOwner owner(big, SelectionOwner::kInPieces, 65536);
    ASSERT_TRUE(owner.start());
    EXPECT_TRUE(daz_paste_whole(input, 1));
  }
  EXPECT_EQ(input->size(), static_cast<int>(big.size()) + 3);
  EXPECT_TRUE(std::string(input->value()) == "A\n" + big + "B");
  // Keys typed afterwards still reach the field.
  input->position(0);
  daz_test::typeText("xy");
  EXPECT_EQ(std::string(input->value(), 4), "xyA\n");

  // A text cut short pastes nothing of it.
  for (SelectionOwner::Mode mode : {SelectionOwner::kDamagedPiece, SelectionOwner::kMarkerMidway}) {
    SCOPED_TRACE(mode);
    SelectionOwner owner(pointLines(10), mode, 16);
    ASSERT_TRUE(owner.start());
    EXPECT_FALSE(daz_paste_whole(input, 1));
    EXPECT_EQ(input->size(), static_cast<int>(big.size()) + 5);
  }

  // A text of this program's own goes through FLTK's paste. It is copied at
  // the time of an event later than the other owners' (as a user's Ctrl+C
  // is), which the server asks of a new owner.
  input->value("");
  daz_test::click(input, 20, 20);
  Fl::copy("7 8 9", 5, 1);
  EXPECT_TRUE(daz_paste_whole(input, 1));
  EXPECT_TRUE(daz_test::waitUntil([&] { return input->size() == 5; }));
  EXPECT_STREQ(input->value(), "7 8 9");
}

}  // namespace
