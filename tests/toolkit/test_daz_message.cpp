// The message window answered with real key presses and clicks on a private
// X server; the link function, the bounded copy and the cursor members.
#include "tests/toolkit/widget_fixture.h"
#include "tests/toolkit/nested_loop.h"
#include "tests/toolkit/fake_opener.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Help_View.H>

#include <cstring>
#include <memory>
#include <string>

#include "toolkit/daz_clean.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_widgets.h"

namespace {

using daz_test::WidgetTest;

// The user's action on the message window, run from its own event loop.
enum Action { kEnter, kEscape, kClickOk, kClickNo, kClickCancel };

// Runs inside the event loop of the waiting call, so the globals msgDiag, _b1, _b2 and _b3 belong
// to the window being answered. It waits for the window to be mapped and puts the pointer on it
// before any input is sent; a click goes to the middle of its button.
void act(Action a) {
  daz_test::waitMapped(msgDiag);
  daz_test::mouseTo(msgDiag, 60, 10);
  switch (a) {
    case kEnter:
      daz_test::key("Return");
      break;
    case kEscape:
      daz_test::key("Escape");
      break;
    case kClickOk:
      daz_test::click(_b1, _b1->w() / 2, _b1->h() / 2);
      break;
    case kClickNo:
      daz_test::click(_b2, _b2->w() / 2, _b2->h() / 2);
      break;
    case kClickCancel:
      daz_test::click(_b3, _b3->w() / 2, _b3->h() / 2);
      break;
  }
}

// The message window is up (its own event loop runs then).
bool messageUp() { return msgDiag && msgDiag->visible(); }

// Ends a call whose answer got lost, as Escape would.
void closeMessage() {
  // Both checks are needed because a rescue may come when no call is waiting or before the window
  // is built; it then does nothing.
  if (pop_on && msgDiag) msgDiag->do_callback();
}

// What the window showed while it waited.
struct Seen {
  // Visibility of the three buttons and of the text field. The title is copied, while the icon is
  // a borrowed pointer, meant for comparing.
  bool ok, no, cancel, field;
  int viewHeight;
  Fl_Image* icon;
  std::string title;
};

// Asks one question and answers it. The action is registered first because daz_notification_window
// returns only once the question is answered; its own loop runs the lambda. That also keeps the
// seen pointer valid, since the caller's struct outlives the wait. The window's state goes into
// seen before act, as the answer hides the window. Null labels ask for the default ones.
int ask(const char* text, int kind, Action a, Seen* seen = nullptr, const char* ok = nullptr,
        const char* no = nullptr, const char* cancel = nullptr) {
  daz_test::whenOpen(messageUp, [a, seen] {
    if (seen) {
      *seen = {_b1->visible() != 0, _b2->visible() != 0, _b3->visible() != 0, _txt->visible() != 0,
               msgView->h(), msgIcon->image(), msgDiag->label() ? msgDiag->label() : ""};
    }
    act(a);
  });
  daz_test::Rescue rescue(closeMessage);
  return daz_notification_window(text, kind, ok, no, cancel);
}

// The tests compare icons by address, which works because asking for the same kind again gives the
// same image object.
Fl_Image* icon_of_kind(int kind) {
  // The icons are loaded once; ask for one of each kind to learn them.
  Seen seen{};
  ask("which icon?", kind, kEnter, &seen);
  return seen.icon;
}

TEST_F(WidgetTest, AnswersByKindForKeysAndButtons) {
  // Kind 2 has three answers: 1 for OK, 0 for NO and -1 for Cancel or Escape. For the other kinds
  // listed Escape gives 0, the same as NO, and 17 shows that a kind outside the known ones still
  // answers 1 or 0.
  const struct {
    int kind;
    Action action;
    int answer;
  } cases[] = {
      {1, kEnter, 1},  {1, kEscape, 0},  {1, kClickOk, 1}, {1, kClickNo, 0},
      // A three-choice question: Escape cancels, it never discards.
      {2, kEnter, 1},  {2, kEscape, -1}, {2, kClickOk, 1}, {2, kClickNo, 0}, {2, kClickCancel, -1},
      {3, kEnter, 1},  {3, kEscape, 0},  {3, kClickOk, 1},
      {4, kEnter, 1},  {4, kEscape, 0},  {5, kEnter, 1},   {5, kEscape, 0},  {5, kClickOk, 1},
      {6, kEnter, 1},  {6, kEscape, 0},  {6, kClickNo, 0}, {7, kEscape, 0},  {8, kEnter, 1},
      {9, kClickOk, 1}, {9, kEscape, 0}, {17, kEnter, 1},  {17, kEscape, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask("<b>Save</b> the changes?", c.kind, c.action), c.answer)
        << "kind " << c.kind << " action " << c.action;
    // An answered window is hidden but kept, so the tests can still read its widgets afterwards.
    EXPECT_FALSE(msgDiag->shown()) << "kind " << c.kind;
  }
}

TEST_F(WidgetTest, EachKindShowsItsButtonsFieldAndIcon) {
  Fl_Image* question = icon_of_kind(1);
  Fl_Image* info = icon_of_kind(3);
  Fl_Image* attention = icon_of_kind(4);
  Fl_Image* error = icon_of_kind(5);
  // The project's own four icons are found and differ.
  ASSERT_NE(question, nullptr);
  ASSERT_NE(info, nullptr);
  ASSERT_NE(attention, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(question, info);
  EXPECT_NE(attention, error);
  EXPECT_NE(info, error);

  // The calls above have built the window, so its height can be read here. For a height of 150 the
  // message view is 150 - 40 = 110 high without a text field and 75 - 10 = 65 with one.
  const int H = msgDiag->h();
  // The title says what the window is, as its icon does.
  const struct {
    int kind;
    bool no, cancel, field;
    int viewHeight;
    Fl_Image* icon;
    const char* title;
  } cases[] = {
      {1, true, false, false, H - 40, question, "Question"},
      {2, true, true, false, H - 40, question, "Question"},
      {3, false, false, false, H - 40, info, "Information"},
      {4, false, false, false, H - 40, attention, "Warning"},
      {5, false, false, false, H - 40, error, "Error"},
      {6, true, false, true, (int)(H * 0.5) - 10, question, "Input"},
      {7, true, false, true, (int)(H * 0.5) - 10, question, "Input"},
      {8, true, false, true, (int)(H * 0.5) - 10, question, "Input"},
      {9, true, false, true, (int)(H * 0.5) - 10, question, "Input"},
      {42, false, false, false, H - 40, info, "Information"},
  };
  for (const auto& c : cases) {
    Seen seen{};
    // Escape ends the wait for the kinds with a NO or Cancel button and for those without, so one
    // action serves the whole table; the answer itself is not looked at.
    ask("text", c.kind, kEscape, &seen);
    EXPECT_TRUE(seen.ok) << c.kind;
    EXPECT_EQ(seen.no, c.no) << c.kind;
    EXPECT_EQ(seen.cancel, c.cancel) << c.kind;
    EXPECT_EQ(seen.field, c.field) << c.kind;
    EXPECT_EQ(seen.viewHeight, c.viewHeight) << c.kind;
    EXPECT_EQ(seen.icon, c.icon) << c.kind;
    EXPECT_EQ(seen.title, c.title) << c.kind;
  }
}

TEST_F(WidgetTest, MessageIsShownAsHtmlAndKeptForANullText) {
  ask("First <i>message</i>", 3, kEnter);
  EXPECT_STREQ(msgDiag->message(), "<html><head></head><body>First <i>message</i></body></html>");
  // The view has to hold the same text as the window's own buffer, HTML wrapper included.
  EXPECT_STREQ(msgView->value(), msgDiag->message());
  // A null text leaves the stored message alone, so the wrapper is not put around it a second
  // time.
  ask(nullptr, 3, kEnter);
  EXPECT_STREQ(msgDiag->message(), "<html><head></head><body>First <i>message</i></body></html>");

  // The buffer grows to the text length + 50 and is cleared before each store.
  const std::string longText(500, 'x');
  // The second argument chooses the HTML wrapper. With it off, 500 characters are stored as they
  // are and the capacity becomes 500 + 50 = 550.
  msgDiag->message(longText.c_str(), false);
  EXPECT_EQ(msgDiag->msgCapacity, 550);
  EXPECT_EQ(std::string(msgDiag->message()), longText);
  msgDiag->message("short", true);
  // A shorter text does not shrink the buffer: 550 stays.
  EXPECT_EQ(msgDiag->msgCapacity, 550);
  EXPECT_STREQ(msgDiag->message(), "<html><head></head><body>short</body></html>");
  // Stored over a longer text, so a tail left from the wrapped one would show up in the
  // comparison.
  msgDiag->message("plain", false);
  EXPECT_STREQ(msgDiag->message(), "plain");
}

TEST_F(WidgetTest, PromptsAnswerTheTypedText) {
  struct Case {
    int kind;
    const char* initial;
    const char* typed;  // null: nothing typed
    Action action;
    const char* result;  // null: no text answered
  };
  // With an empty proposal and nothing typed, OK answers null, not an empty string. NO and Escape
  // drop what was typed. An untouched proposal counts as the answer.
  const Case cases[] = {
      {9, "", "12", kClickOk, "12"},
      {9, "", "1a2", kEnter, "12"},  // an integer field takes digits only
      {9, "", nullptr, kClickOk, nullptr},
      {9, "", "12", kClickNo, nullptr},
      {9, "", "12", kEscape, nullptr},
      {8, "", "3.5", kEnter, "3.5"},
      {7, "", "secret", kClickOk, "secret"},
      {6, "proposed name", nullptr, kEnter, "proposed name"},
      {6, "proposed name", "other", kClickOk, "other"},  // typing replaces the proposal
  };
  for (const Case& c : cases) {
    // The lambda holds a pointer into the array, which outlives the call that waits below.
    const Case* current = &c;
    daz_test::Rescue rescue(closeMessage);
    daz_test::whenOpen(messageUp, [current] {
      // The typing comes before act, so the waiting and the pointer move that act does are needed
      // here as well.
      daz_test::waitMapped(msgDiag);
      daz_test::mouseTo(msgDiag, 60, 10);
      // The field has the focus as soon as the window is up, so the text can be typed without a
      // click first.
      EXPECT_EQ(Fl::focus(), _txt);
      if (current->typed) daz_test::typeText(current->typed);
      act(current->action);
    });
    const char* answer = daz_get_string_from_user("Value:", c.initial, 0, 0, c.kind);
    if (c.result) {
      ASSERT_NE(answer, nullptr) << c.kind << " " << (c.typed ? c.typed : "");
      EXPECT_STREQ(answer, c.result);
    } else {
      EXPECT_EQ(answer, nullptr) << c.kind << " " << (c.typed ? c.typed : "");
    }
  }
  // A secret prompt hides what is typed.
  ask("again", 7, kEscape);
  // The field's type follows the kind of the latest question and stays after the window is hidden,
  // so it can be read once ask has returned.
  EXPECT_EQ(_txt->type(), FL_SECRET_INPUT);
  ask("again", 8, kEscape);
  EXPECT_EQ(_txt->type(), FL_FLOAT_INPUT);
}

TEST_F(WidgetTest, LabelsAreBoundedAndButtonWidthsKeptFromTheFirstCall) {
  ask("first", 2, kEnter);  // built with the default labels
  const int wOk = _b1->w(), wNo = _b2->w(), wCancel = _b3->w();
  // fl_width measures in the current font, so the font of the labels has to be set before the
  // widths are compared.
  fl_font(FL_HELVETICA_BOLD, 11);
  EXPECT_EQ(wOk, (int)fl_width("OK") + 40);
  EXPECT_EQ(wNo, (int)fl_width("NO") + 20);
  EXPECT_EQ(wCancel, (int)fl_width("Cancel") + 20);
  // Right-aligned: Cancel, NO, OK, 10 pixels apart and 20 after OK.
  EXPECT_EQ(_b1->x() + wOk, msgDiag->w() - 20);
  // The row is laid out from the right. In a window 400 wide OK ends at 380; were it 60 wide, it
  // would start at 320 and NO would end at 310.
  EXPECT_EQ(_b2->x() + wNo, _b1->x() - 10);
  EXPECT_EQ(_b3->x() + wCancel, _b2->x() - 10);

  // A label that fits keeps the first width ("YES" in OK's place); one that
  // would be cut ("Discard" or "Cancel" where "NO" stood) widens its button
  // as the first call would have (its width + 40 for OK, + 20 for the
  // others), until a label that fits comes back.
  const std::string tooLong(60, 'L');
  // A label of 60 letters is expected back as its first 31.
  const std::string cut(31, 'L');
  const auto width = [](const char* text, int padding) { return (int)fl_width(text) + padding; };
  // The first three members are the labels passed in, the next three what the buttons must show,
  // and the flags say which button leaves its first width. Null brings the default label back, but
  // an empty string is taken as it is: the button then shows nothing.
  const struct {
    const char *ok, *no, *cancel;
    const char *shownOk, *shownNo, *shownCancel;
    bool okGrows, noGrows, cancelGrows;
  } cases[] = {
      {"YES", nullptr, nullptr, "YES", "NO", "Cancel", false, false, false},
      {"Save", "Discard", "Back", "Save", "Discard", "Back", false, true, false},
      {"OK", "Cancel", nullptr, "OK", "Cancel", "Cancel", false, true, false},
      {tooLong.c_str(), "", nullptr, cut.c_str(), "", "Cancel", true, false, false},
      {nullptr, nullptr, nullptr, "OK", "NO", "Cancel", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shownNo);
    // Static, so the lambda can write them without a capture. They are filled while the window is
    // open and compared after the call.
    static std::string ok, no, cancel;
    static int right = 0;
    daz_test::whenOpen(messageUp, [] {
      ok = _b1->label();
      no = _b2->label();
      cancel = _b3->label();
      right = _b1->x() + _b1->w();
      act(kEnter);
    });
    daz_test::Rescue rescue(closeMessage);
    daz_notification_window("labels", 2, c.ok, c.no, c.cancel);
    EXPECT_EQ(ok, c.shownOk);
    EXPECT_EQ(no, c.shownNo);
    EXPECT_EQ(cancel, c.shownCancel);
    // Drawing in the event loop may have changed the current font, so it is set again before
    // measuring.
    fl_font(FL_HELVETICA_BOLD, 11);
    // A widened button is measured against its new label, the others against the widths of the
    // first call, not of the previous round. The last row therefore shows OK back at wOk after the
    // 31 letters.
    EXPECT_EQ(_b1->w(), c.okGrows ? width(c.shownOk, 40) : wOk);
    EXPECT_EQ(_b2->w(), c.noGrows ? width(c.shownNo, 20) : wNo);
    EXPECT_EQ(_b3->w(), c.cancelGrows ? width(c.shownCancel, 20) : wCancel);
    // Every label reads whole inside its button, the row right-aligned.
    EXPECT_LE((int)fl_width(c.shownNo) + 6, _b2->w());
    EXPECT_LE((int)fl_width(c.shownCancel) + 6, _b3->w());
    EXPECT_EQ(right, msgDiag->w() - 20);
    EXPECT_EQ(_b2->x() + _b2->w(), _b1->x() - 10);
    EXPECT_EQ(_b3->x() + _b3->w(), _b2->x() - 10);
  }
}

TEST_F(WidgetTest, OptionsResizeAndCentreTheWindow) {
  ask("built", 3, kEnter);
  EXPECT_EQ(msgDiag->w(), 400);
  EXPECT_EQ(msgDiag->h(), 150);
  // A size of 0 means "leave as it is", and a given size stays in force for later calls: 400 x 150
  // becomes 500 x 150 here and 500 x 220 after the next options, which take effect when the next
  // question is asked.
  daz_notification_options(500, 0, nullptr);
  ask("wider", 3, kEnter);
  EXPECT_EQ(msgDiag->w(), 500);
  EXPECT_EQ(msgDiag->h(), 150);
  daz_notification_options(0, 220, nullptr);
  ask("taller", 3, kEnter);
  EXPECT_EQ(msgDiag->w(), 500);
  EXPECT_EQ(msgDiag->h(), 220);

  auto main = std::make_unique<Fl_Double_Window>(150, 120, 700, 500);
  main->end();
  daz_test::showAndWait(main.get());
  daz_notification_options(0, 0, main.get());
  // The position is read while the question is open. Static variables let the lambda do this
  // without a capture.
  static int x, y;
  daz_test::whenOpen(messageUp, [] {
    x = msgDiag->x();
    y = msgDiag->y();
    act(kEnter);
  });
  daz_test::Rescue rescue(closeMessage);
  daz_notification_window("centred", 3);
  // The window's middle is put on the middle of the main one: x = 150 + 100 = 250 and y = 120 +
  // 140 = 260.
  EXPECT_EQ(x, 150 + (700 - 500) / 2);
  EXPECT_EQ(y, 120 + (500 - 220) / 2);
  // The null drops the window to centre on before main is destroyed at the end of the test; a
  // later question must not refer to it.
  daz_notification_options(0, 0, nullptr);
}

// A window resized by the options keeps its buttons at their own widths,
// right-aligned along its bottom (Cancel, NO, OK, 10 pixels apart and 20
// after OK), the icon's column over its height and the message view over
// the rest; smaller again, the same.
TEST_F(WidgetTest, AResizedWindowKeepsItsButtonsRightAligned) {
  // The starting size is given outright, because a size set by earlier options stays in force.
  daz_notification_options(400, 150, nullptr);
  ask("built", 2, kEnter);
  const int wOk = _b1->w(), wNo = _b2->w(), wCancel = _b3->w();
  const struct {
    int w, h;
  } sizes[] = {{700, 150}, {700, 320}, {450, 180}, {400, 150}};
  // For 700 x 320 the checks below come to: OK ends at 680, the buttons stand at y = 291, the
  // icon's column is 318 high and the view is 700 - 44 = 656 wide and 280 high.
  for (const auto& k : sizes) {
    SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
    daz_notification_options(k.w, k.h, nullptr);
    // One row a button, in the order OK, NO, Cancel, with x, y, width and height. The view has the
    // same four.
    static int b[3][4], iconH, view[4];
    daz_test::whenOpen(messageUp, [] {
      const Fl_Widget* buttons[3] = {_b1, _b2, _b3};
      for (int i = 0; i < 3; i++) {
        b[i][0] = buttons[i]->x();
        b[i][1] = buttons[i]->y();
        b[i][2] = buttons[i]->w();
        b[i][3] = buttons[i]->h();
      }
      iconH = msgIcon->h();
      view[0] = msgView->x();
      view[1] = msgView->y();
      view[2] = msgView->w();
      view[3] = msgView->h();
      act(kEnter);
    });
    daz_test::Rescue rescue(closeMessage);
    daz_notification_window("sized", 2);
    EXPECT_EQ(b[0][2], wOk);
    EXPECT_EQ(b[1][2], wNo);
    EXPECT_EQ(b[2][2], wCancel);
    EXPECT_EQ(b[0][0] + wOk, k.w - 20);
    EXPECT_EQ(b[1][0] + wNo, b[0][0] - 10);
    EXPECT_EQ(b[2][0] + wCancel, b[1][0] - 10);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(b[i][1], k.h - 29) << i;
      EXPECT_EQ(b[i][3], 22) << i;
    }
    EXPECT_EQ(iconH, k.h - 2);
    EXPECT_EQ(view[0], 42);
    EXPECT_EQ(view[1], 2);
    EXPECT_EQ(view[2], k.w - 44);
    EXPECT_EQ(view[3], k.h - 40);
  }
  daz_notification_options(0, 0, nullptr);
}

// A question asked from a callback while another waits (its event loop runs
// the callback) gets its own answer; the waiting one keeps its own and is
// shown again as it was.
TEST_F(WidgetTest, NestedQuestionsKeepTheirOwnAnswers) {
  struct Case {
    int outerKind;
    Action innerAction;
    int innerAnswer;
    Action outerAction;
    int outerAnswer;
  };
  // The inner question is of kind 1 throughout. Its answer differs from the outer one in each row,
  // so a mixed-up pair would be noticed: in the second row Escape gives the inner question 0,
  // while OK gives the waiting one 1.
  const Case cases[] = {
      {2, kClickOk, 1, kEscape, -1},
      {2, kEscape, 0, kClickOk, 1},
      {1, kClickNo, 0, kEnter, 1},
      {6, kEnter, 1, kClickNo, 0},
  };
  for (const Case& c : cases) {
    static int inner;
    static std::string textAfter, fieldAfter;
    static bool cancelAfter, shownAfter;
    // No question answers 99, so an inner question that did not run fails the check.
    inner = 99;
    const Case* cur = &c;
    // Fires in the outer question's loop. The order matters: the inner action is scheduled before
    // the inner call, which blocks this callback until it is answered. The restored window is then
    // read, and only after that is the outer action scheduled, so the outer question is still
    // waiting while it is examined.
    daz_test::later(0.3, [cur] {
      if (cur->outerKind == 6) {
        daz_test::waitMapped(msgDiag);
        daz_test::mouseTo(msgDiag, 60, 10);
        // Typed before the inner question takes over the same window, so the text survives only if
        // the nested call saves and restores the field.
        daz_test::typeText("kept");
      }
      daz_test::later(0.3, [cur] { act(cur->innerAction); });
      daz_test::Rescue innerRescue(closeMessage);
      inner = daz_notification_window("inner question", 1, "YES");
      textAfter = msgDiag->message();
      fieldAfter = _txt->value();
      cancelAfter = _b3->visible() != 0;
      shownAfter = msgDiag->shown() != 0;
      daz_test::later(0.3, [cur] { act(cur->outerAction); });
    });
    daz_test::Rescue rescue(closeMessage, 30.0);
    const int outer = daz_notification_window("outer question", c.outerKind, "Save", "Discard");
    EXPECT_EQ(inner, c.innerAnswer) << "outer kind " << c.outerKind;
    EXPECT_EQ(outer, c.outerAnswer) << "outer kind " << c.outerKind;
    EXPECT_NE(textAfter.find("outer question"), std::string::npos);
    // A question of kind 1 hides Cancel, so for an outer kind 2 the button has to be brought back,
    // and for the others it has to stay hidden.
    EXPECT_EQ(cancelAfter, c.outerKind == 2);
    EXPECT_TRUE(shownAfter);
    if (c.outerKind == 6) {
      EXPECT_EQ(fieldAfter, "kept");
    }
    EXPECT_FALSE(msgDiag->shown());
  }
}

TEST_F(WidgetTest, ClosingTheWindowEndsTheWaitAsEscapeWould) {
  const struct {
    int kind;
    int answer;
  } cases[] = {{1, 0}, {2, -1}, {3, 0}, {9, 0}};
  for (const auto& c : cases) {
    // The window's callback is what is tested here, so the rescue hides the window instead of
    // calling it.
    daz_test::Rescue rescue([] { msgDiag->hide(); });
    // FLTK runs a window's callback when its close button is used, so calling it stands for that
    // click.
    daz_test::later(0.3, [] { msgDiag->do_callback(); });
    EXPECT_EQ(daz_notification_window("close me", c.kind), c.answer) << c.kind;
  }
}

TEST_F(WidgetTest, CleanUpForgetsTheWindowWhichIsBuiltAgain) {
  ask("before", 3, kEnter);
  ASSERT_NE(msgDiag, nullptr);
  // The clean-up sets the globals back to null and the next question builds new widgets. Code that
  // keeps a pointer such as msgDiag or _b1 across this call has to read it again.
  daz_clean();
  EXPECT_EQ(msgDiag, nullptr);
  EXPECT_EQ(_b1, nullptr);
  EXPECT_EQ(ask("after", 2, kEscape), -1);
  ASSERT_NE(msgDiag, nullptr);
}

// ---------------------------------------------------------------- links, strings, cursors

TEST(DazMessage, BoundedCopyCountsWhatItCopied) {
  // The size includes the terminator: "hello" fits in 6, while 5 leaves room for "hell" and a
  // count of 4. The count is of the characters copied, not the length of the source. A null source
  // is treated as an empty one.
  const struct {
    const char* source;
    size_t size;
    const char* copied;
    size_t count;
  } cases[] = {
      {"hello", 10, "hello", 5}, {"hello", 6, "hello", 5}, {"hello", 5, "hell", 4},
      {"hello", 1, "", 0},       {"", 4, "", 0},           {nullptr, 4, "", 0},
  };
  for (const auto& c : cases) {
    char buffer[16];
    // The filler makes a write past the size visible. The largest size is 10, so buffer[c.size]
    // stays inside the 16 bytes.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(bq_strlcpy(buffer, c.source, c.size), c.count);
    EXPECT_STREQ(buffer, c.copied);
    EXPECT_EQ(buffer[c.size], '#') << "nothing written past the size";
  }
  // With a size of 0 not even a terminator is written, so the single character must stay as it
  // was.
  char one = 'z';
  EXPECT_EQ(bq_strlcpy(&one, "abc", 0), 0u);
  EXPECT_EQ(one, 'z');
  EXPECT_EQ(daz_cursor_new(), -1);
}

TEST(DazMessage, LinkFunctionOpensWebAndMailAddressesAndFollowsTheRest) {
  daz_test::FakeOpener opener;
  // The colon counts as well as the name: "httpx.html" begins like a web address but is a page to
  // follow. A "file:" link has a scheme and is still left to the help view.
  const struct {
    const char* link;
    bool opened;
  } cases[] = {
      {"http://example.org/a", true}, {"https://example.org/b", true}, {"ftp://example.org/c", true},
      {"mailto:someone@example.org", true}, {"news:comp.graphics", true}, {"ipp://printer", true},
      {"page.html", false}, {"/doc/index.html", false}, {"file:/doc/x.html", false}, {"httpx.html", false},
  };
  std::string expected;
  size_t n = 0;
  for (const auto& c : cases) {
    // Null tells the help view that the link has been dealt with and there is nothing to load.
    // Otherwise the very pointer passed in comes back, as the check compares addresses, not text.
    const char* result = bq_link_fn(nullptr, c.link);
    if (c.opened) {
      EXPECT_EQ(result, nullptr) << c.link;
      expected += std::string(c.link) + "\n";
      n++;
    } else {
      EXPECT_EQ(result, c.link) << c.link;
    }
  }
  EXPECT_EQ(bq_link_fn(nullptr, nullptr), nullptr);
  // Openers run in the background: compare the set of lines.
  const std::string got = opener.opened(n);
  for (const auto& c : cases) {
    EXPECT_EQ(got.find(std::string(c.link) + "\n") != std::string::npos, c.opened) << c.link;
  }
  // Together with the search for each line, the equal length rules out extra lines and links
  // opened twice.
  EXPECT_EQ(got.size(), expected.size());
}

}  // namespace
