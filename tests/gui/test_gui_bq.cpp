// The GUI's application object inside the running main window: messages said
// while the projection view paints open no window and run no event loop
// there; they are shown once the paint is over, in order.
#include "gui/gui_bq.h"

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <string>
#include <vector>

#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "tests/gui/shell_fixture.h"

namespace {

using bq_test::ShellTest;

void setFlag(void* flag) { *static_cast<bool*>(flag) = true; }

class GuiBqTest : public ShellTest {};

TEST_F(GuiBqTest, MessagesSaidDuringAPaintAreShownAfterItInOrder) {
  bq_test::MessageWindowsAnswered answered;
  bool looped = false;
  computation_on = 1;
  {
    GuiPaintScope paint;
    EXPECT_TRUE(GuiPaintScope::active());
    // Armed now, it fires only when the event loop runs.
    Fl::add_timeout(0.0, setFlag, &looped);
    Bq->warning("first %i", 1);
    Bq->info("second");
    Bq->error("third");
    Bq->notify("a note %s", "told");
    EXPECT_STREQ(user_notif_o->label(), "a note told") << "the status text is set";
    EXPECT_FALSE(looped) << "a message during a paint ran the event loop";
    EXPECT_TRUE(answered.texts.empty()) << "a window shown inside the paint";
    EXPECT_EQ(computation_on, 0) << "an error ends a run at once";
    // A question cannot wait for the paint to end: NO, Cancel, no file.
    EXPECT_FALSE(Bq->ask("a question"));
    EXPECT_EQ(Bq->ask_2("three answers"), -1);
    EXPECT_EQ(Bq->getFile(300), nullptr);
    EXPECT_FALSE(looped);
    EXPECT_TRUE(answered.texts.empty());
  }
  EXPECT_FALSE(GuiPaintScope::active());
  daz_test::waitUntil([&] { return answered.texts.size() >= 3; }, 5.0);
  daz_test::sync();
  ASSERT_EQ(answered.texts.size(), 3u);
  const std::vector<std::string> said = {"first 1", "second", "third"};
  for (size_t i = 0; i < said.size(); i++) EXPECT_NE(answered.texts[i].find(said[i]), std::string::npos) << i;
  EXPECT_TRUE(looped);
  Fl::remove_timeout(setFlag, &looped);

  // Outside a paint a message shows at once, and a notification lets the
  // pending events run.
  bool later = false;
  Fl::add_timeout(0.0, setFlag, &later);
  Bq->notify("outside");
  EXPECT_TRUE(later);
  Fl::remove_timeout(setFlag, &later);
  Bq->warning("at once");
  EXPECT_EQ(answered.holding("at once"), 1) << "shown before warning returned";
}

}  // namespace
