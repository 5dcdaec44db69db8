// The help and about windows: one window each however often they open, the
// pages every help entry names exist with their anchors, a local link is
// followed in the about page and an outside one goes to the desktop's opener.
// GoogleTest before the X11 headers (their macros clash with its names).
#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Multi_Label.H>
#include <dirent.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>
#include <string>

#include "gui/dialog_base.h"
#include "core/bq.h"
#include "core/locale.h"
#include "gui/build_date.h"
#include "gui/help_window.h"
#include "gui/toolbars.h"
#include "gui/tools_menu.h"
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

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  return s;
}

// Lower case, every run of blanks and line ends one blank: the pages break
// their lines anywhere.
std::string flat(const std::string& s) {
  std::string out;
  for (char c : lower(s)) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

// The paragraph or list item of an HTML page around a place of it.
std::string htmlBlock(const std::string& text, size_t at) {
  size_t from = 0;
  for (const char* open : {"<p>", "<li>"}) {
    const size_t o = text.rfind(open, at);
    if (o != std::string::npos) from = std::max(from, o);
  }
  size_t to = text.size();
  for (const char* close : {"</p>", "</li>"}) to = std::min(to, text.find(close, at));
  return text.substr(from, to - from);
}

// A paragraph of a markdown text around a place of it.
std::string markdownBlock(const std::string& text, size_t at) {
  const size_t o = text.rfind("\n\n", at);
  const size_t from = o == std::string::npos ? 0 : o;
  return text.substr(from, text.find("\n\n", at) - from);
}

// The README and every help page: wherever view lengths are named, the same
// paragraph or list item says that they are not computed (the analyses
// manager refuses them, and a computation would write only zeros).
TEST(HelpPages, ViewLengthsAreNeverSaidToBeComputed) {
  std::vector<std::pair<std::string, bool>> files = {{BQ_SOURCE_DIR "README.md", false}};
  const std::string doc = bq_test::appTree() + "doc/";
  DIR* dir = opendir(doc.c_str());
  ASSERT_NE(dir, nullptr);
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) files.push_back({doc + name, true});
  }
  closedir(dir);
  ASSERT_GT(files.size(), 15u);
  int named = 0;
  for (const auto& f : files) {
    const std::string text = lower(bq_test::readFile(f.first));
    ASSERT_FALSE(text.empty()) << f.first;
    for (size_t at = text.find("view length"); at != std::string::npos; at = text.find("view length", at + 1)) {
      const std::string block = f.second ? htmlBlock(text, at) : markdownBlock(text, at);
      EXPECT_NE(flat(block).find("not compute"), std::string::npos) << f.first << ":\n" << block;
      named++;
    }
  }
  // The README, the introduction, the analyses and their manager name them.
  EXPECT_GE(named, 5);
}

// A menu item's text as shown, whether or not its icon was put in.
std::string itemText(const Fl_Menu_Item& item) {
  const char* text = item.labeltype_ == _FL_MULTI_LABEL
                         ? reinterpret_cast<const Fl_Multi_Label*>(item.text)->labelb
                         : item.text;
  std::string s = text ? getLS(text, true) : "";
  while (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s;
}

// The items a help page lists in bold at the start of its list items.
std::set<std::string> boldItems(const std::string& text, size_t from, size_t to) {
  std::set<std::string> out;
  for (size_t at = text.find("<li><b>", from); at < to; at = text.find("<li><b>", at + 1)) {
    const size_t start = at + 7;
    out.insert(text.substr(start, text.find("</b>", start) - start));
  }
  return out;
}

class HelpMenus : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    localLoadStrings(daz_get_annexes_file("locale/ls_EN.txt"));
  }
  void TearDown() override { localCleanStrings(); }
};

// The tools page lists the tools menu as it is: each of its items, no other
// (there is no item to delete faces), and each export format.
TEST_F(HelpMenus, TheToolsPageListsTheToolsMenuItems) {
  std::set<std::string> top, formats;
  int depth = 0;
  for (const Fl_Menu_Item* item = tools_menu;; item++) {
    if (!item->text) {
      if (depth-- == 0) break;
      continue;
    }
    (depth == 0 ? top : formats).insert(itemText(*item));
    if (item->flags & FL_SUBMENU) depth++;
  }
  ASSERT_EQ(top.size(), 5u);
  ASSERT_EQ(formats.size(), 6u);
  const std::string text = bq_test::readFile(bq_test::appTree() + "doc/bq_tools_win.html");
  EXPECT_EQ(boldItems(text, 0, text.size()), top);
  for (const std::string& f : formats) EXPECT_NE(flat(text).find(lower(f)), std::string::npos) << f;
}

// The main window's page names every button of the main tool bar, with its
// Ctrl key when it has one, and the tools menu between them.
TEST_F(HelpMenus, TheMainWindowPageNamesEveryToolBarButton) {
  const std::string text = bq_test::readFile(bq_test::appTree() + "doc/bq_main_win.html");
  const size_t from = text.find("name=\"main_tool_bar\""), to = text.find("name=\"main_scenes_list\"");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string section = text.substr(from, to - from);
  int buttons = 0;
  for (const bqToolBarItem* bar : {tools_1, tools_1_1, tools_2, tools_3})
    for (const bqToolBarItem* it = bar; it->labelKey; it++) {
      if (!it->callback) continue;
      const std::string label = getLS(it->labelKey, true);
      std::string named = "<b>" + label + "</b>";
      if (it->shortcut) named += std::string(" (Ctrl+") + (char)std::toupper((unsigned char)it->shortcut) + ")";
      EXPECT_NE(section.find(named), std::string::npos) << named;
      buttons++;
    }
  EXPECT_EQ(buttons, 10);
  EXPECT_NE(section.find(std::string("<b>") + getLS("lsk_tb_tools_1", true) + "</b>"), std::string::npos);
}

// The day a file was last written, in the build date's form.
std::string dayOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  char day[32];
  strftime(day, sizeof day, "%b %d %Y", localtime(&st.st_mtime));
  return day;
}

// The about window shows the day of the build: the day the build last wrote
// its date source, which it rewrites whenever the day has changed.
TEST_F(HelpTest, TheAboutWindowShowsTheDayOfTheBuild) {
  const std::string day = dayOf(BQ_BUILD_DATE_SOURCE);
  ASSERT_FALSE(day.empty());
  EXPECT_EQ(std::string(kBqBuildDate), day);
  bqAboutDialog();
  daz_test::waitUntil([] { return aboutDiag && aboutDiag->visible(); });
  std::string shown;
  for (int i = 0; i < aboutDiag->children(); i++) {
    const char* l = aboutDiag->child(i)->label();
    if (l && std::string(l).find("Version") != std::string::npos) shown = l;
  }
  EXPECT_EQ(shown, std::string("Version: ") + kBqVersion + "\n(build: " + day + ")");
  aboutDiag->hide();
}

// The script the build runs for the date: it writes the day it is told
// (SOURCE_DATE_EPOCH, as a build of another day), leaves the file untouched
// on the same day, so that nothing is compiled again, and rewrites it on the
// next.
TEST(BuildDate, TheDateSourceChangesOnlyWithTheDay) {
  bq_test::TempDir dir;
  const std::string out = dir.file("build_date.cpp");
  auto run = [&](long epoch) {
    const std::string command = "SOURCE_DATE_EPOCH=" + std::to_string(epoch) + " '" BQ_CMAKE_COMMAND "' -DOUT='" +
                                out + "' -P '" BQ_SOURCE_DIR "cmake/BuildDate.cmake'";
    return std::system(command.c_str());
  };
  struct Case {
    long epoch;  // noon, UTC
    const char* day;
    bool rewritten;
  };
  const Case cases[] = {{1700049600, "Nov 15 2023", true},
                        {1700049600 + 3600, "Nov 15 2023", false},
                        {1700136000, "Nov 16 2023", true},
                        {1709208000, "Feb 29 2024", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    // The file made a day old, so a rewrite shows in its time.
    struct utimbuf old = {std::time(nullptr) - 86400, std::time(nullptr) - 86400};
    if (bq_test::fileExists(out)) {
      ASSERT_EQ(utime(out.c_str(), &old), 0);
    }
    ASSERT_EQ(run(c.epoch), 0);
    const std::string text = bq_test::readFile(out);
    EXPECT_NE(text.find(std::string("kBqBuildDate[] = \"") + c.day + "\";"), std::string::npos) << text;
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime > old.modtime, c.rewritten);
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
