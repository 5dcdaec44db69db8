// The help and about windows: one window each however often they open, the
// pages every help entry names exist with their anchors, a local link is
// followed in the about page and an outside one goes to the desktop's opener.
// GoogleTest before the X11 headers (their macros clash with its names).
#include <gtest/gtest.h>

#include <FL/Fl_Help_View.H>

#include <set>
#include <vector>
#include <string>

#include "gui/dialog_base.h"
#include "gui/help_window.h"
#include "tests/gui/program_windows.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/fake_opener.h"
#include "tests/toolkit/widget_fixture.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_help.h"

namespace {

using daz_test::WidgetTest;

class HelpTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    daz_set_app_dir(bq_test::appTree().c_str());
  }
  // The help window shows the main window beside it: these tests count the
  // windows of a program that has none.
  bq_test::MainWindowAside aside;
};

int shownWindows() {
  int n = 0;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) n++;
  return n;
}

// Every page of the contents and every page a help button opens exists in
// the built tree, and holds the anchor its entry names.
TEST_F(HelpTest, EveryHelpPageExistsWithItsAnchor) {
  std::set<std::string> pages;
  int rows = 0;
  for (const dazHelpContentItem* item = help_contents; item->title; item++, rows++) pages.insert(item->file);
  EXPECT_EQ(rows, 20);
  EXPECT_EQ(vent_contents[0].title, nullptr);
  const char* buttons[] = {"bq_view_win.html",          "bq_tools_win.html",         "bq_transf_win.html",
                           "bq_prefs_win.html#eras",    "bq_prefs_win.html#misc",    "bq_prefs_win.html#display",
                           "bq_prefs_win.html#meteofile", "bq_props_win.html",       "bq_elem_win.html",
                           "bq_courbes_win.html",       "bq_ana_win.html",           "bq_main_win.html#main_scenes_list",
                           "bq_about.html"};
  for (const char* b : buttons) pages.insert(b);
  for (const std::string& page : pages) {
    size_t hash = page.find('#');
    std::string file = page.substr(0, hash);
    std::string text = bq_test::readFile(bq_test::appTree() + "doc/" + file);
    ASSERT_FALSE(text.empty()) << file;
    EXPECT_NE(text.find("<html>"), std::string::npos) << file;
    if (hash != std::string::npos) {
      std::string anchor = "name=\"" + page.substr(hash + 1) + "\"";
      EXPECT_NE(text.find(anchor), std::string::npos) << page;
    }
  }
}

// The help tells sky opening in the unit the program shows it in: the
// legend's title says per cent ("Sky Opening [ % ]"), so every page that
// gives its range gives it in per cent, never as a share from 0 to 1.
TEST(HelpPages, SkyOpeningIsGivenInPerCentAsTheProgramShowsIt) {
  const struct {
    const char* page;
    const char* start;  // where the page speaks of sky opening's unit
  } cases[] = {{"bq_ana_win.html", "sky opening is"},
               {"bq_intro.html", "<b>Sky opening</b>"},
               {"analyses.html", "<b>Sky opening</b>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string text = bq_test::readFile(bq_test::appTree() + "doc/" + c.page);
    const size_t at = text.find(c.start);
    ASSERT_NE(at, std::string::npos);
    // Up to the end of that sentence or list item.
    size_t end = text.find_first_of(";<", at + std::string(c.start).size());
    if (text.compare(end, 5, "</li>") != 0 && text[end] == '<') end = text.find("</li>", at);
    const std::string said = text.substr(at, end - at);
    EXPECT_NE(said.find("100 %"), std::string::npos) << said;
    EXPECT_EQ(said.find("0 to 1"), std::string::npos) << said;
    EXPECT_EQ(said.find("to 1 ("), std::string::npos) << said;
  }
}

TEST_F(HelpTest, HelpAndAboutOpenedTwiceGiveOneWindowEach) {
  int before = shownWindows();
  bqHelpDialog(nullptr, nullptr);
  daz_test::waitUntil([] { return helpDiag && helpDiag->visible(); });
  ASSERT_NE(helpDiag, nullptr);
  ASSERT_NE(helpContents, nullptr);
  EXPECT_EQ(helpContents->contents(), help_contents);
  EXPECT_EQ(helpContents->size(), 20);
  ASSERT_NE(_hlp->filename(), nullptr);
  EXPECT_NE(std::string(_hlp->filename()).find("doc/index.html"), std::string::npos) << _hlp->filename();
  bqHelpDialog("bq_prefs_win.html#eras", "VENT");
  daz_test::sync();
  EXPECT_EQ(helpContents->contents(), vent_contents);
  EXPECT_NE(std::string(_hlp->filename()).find("bq_prefs_win.html"), std::string::npos);
  EXPECT_EQ(shownWindows(), before + 1);

  bqAboutDialog();
  daz_test::waitUntil([] { return aboutDiag && aboutDiag->visible(); });
  bq_dialog* first = aboutDiag;
  ASSERT_NE(ab, nullptr);
  EXPECT_NE(std::string(ab->filename()).find("doc/bq_about.html"), std::string::npos);
  // Away from its page, then shown again: one window, its page reloaded.
  ab->load(daz_get_app_file("doc/bq_intro.html"));
  bqAboutDialog();
  daz_test::sync();
  EXPECT_EQ(aboutDiag, first);
  EXPECT_NE(std::string(ab->filename()).find("doc/bq_about.html"), std::string::npos);
  EXPECT_EQ(shownWindows(), before + 2);
  EXPECT_EQ(std::string(first->label()), "About Brisquel");
  helpDiag->hide();
  aboutDiag->hide();
}

// A page with a local link on its first line and a web link on its third,
// shown in the about window's view and clicked through the X server.
TEST_F(HelpTest, TheAboutViewFollowsLocalLinksAndHandsOutsideOnesToTheOpener) {
  daz_test::FakeOpener opener;
  bq_test::TempDir dir;
  bq_test::writeFile(dir.file("start.html"),
                     "<html><body><font size=6><a href=\"next.html\">NEXT PAGE HERE</a><br><br>"
                     "<a href=\"https://www.fltk.org/doc\">WEB LINK THERE</a></font></body></html>");
  bq_test::writeFile(dir.file("next.html"), "<html><body>the next page</body></html>");
  bqAboutDialog();
  daz_test::waitUntil([] { return aboutDiag && aboutDiag->visible(); });
  daz_test::sync();
  ab->load(dir.file("start.html").c_str());
  daz_test::sync();
  // The two links' lines: the bands of rows that hold link-blue pixels.
  std::vector<unsigned char> px = daz_test::windowPixels(aboutDiag);
  std::vector<int> bands;
  int lastBlue = -100;
  for (int y = ab->y(); y < ab->y() + ab->h(); y++) {
    bool blue = false;
    for (int x = ab->x() + 2; x < ab->x() + ab->w() / 2 && !blue; x++) {
      daz_test::Rgb p = daz_test::pixelAt(px, aboutDiag->w(), x, y);
      blue = p.b > 150 && p.r < 100 && p.g < 100;
    }
    // An underline a few rows below its text is the same link.
    if (blue && y - lastBlue > 4) bands.push_back(y);
    if (blue) lastBlue = y;
  }
  ASSERT_EQ(bands.size(), 2u);
  daz_test::click(ab, 40, bands[1] - ab->y() + 4);
  EXPECT_EQ(opener.opened(1), "https://www.fltk.org/doc\n");
  EXPECT_NE(std::string(ab->filename()).find("start.html"), std::string::npos) << "the view left its page";
  daz_test::click(ab, 40, bands[0] - ab->y() + 4);
  EXPECT_TRUE(daz_test::waitUntil([] { return std::string(ab->filename()).find("next.html") != std::string::npos; }))
      << ab->filename();
  aboutDiag->hide();
}

}  // namespace
