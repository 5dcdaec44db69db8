// The help window over a folder of small pages, driven by real clicks on a
// private X server: contents list, links, history and its back and forward
// buttons.
#include "tests/toolkit/widget_fixture.h"
#include "tests/toolkit/fake_opener.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Help_View.H>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "toolkit/daz_help.h"
#include "toolkit/daz_message.h"

namespace {

using daz_test::WidgetTest;

// A documentation folder: index.html, p1.html .. p20.html (each one's first
// line a link to the next), web.html (a web link) and long.html (tall).
struct Docs {
  Docs() {
    root = dir.path() + "doc";
    mkdir(root.c_str(), 0755);
    std::string index = "<html><body><a href=\"p1.html\">first page</a><br>";
    for (int i = 1; i <= 20; i++) index += "<a href=\"p" + std::to_string(i) + ".html\">page</a><br>";
    bq_test::writeFile(root + "/index.html", index + "</body></html>");
    for (int i = 1; i <= 20; i++) {
      bq_test::writeFile(root + "/p" + std::to_string(i) + ".html",
                         "<html><body><a href=\"p" + std::to_string(i + 1) +
                             ".html\">NEXT PAGE LINK NEXT PAGE LINK</a><p>page " + std::to_string(i) +
                             "</p></body></html>");
    }
    bq_test::writeFile(root + "/web.html",
                       "<html><body><a href=\"http://example.org/brisquel\">WEB LINK WEB LINK WEB LINK</a>"
                       "</body></html>");
    std::string tall = "<html><body>";
    for (int i = 0; i < 200; i++) tall += "<p>line " + std::to_string(i) + "</p>";
    bq_test::writeFile(root + "/long.html", tall + "</body></html>");
  }
  std::string path(const std::string& page) const { return root + "/" + page; }
  bq_test::TempDir dir;
  std::string root;
};

const dazHelpContentItem kTable[] = {{"@bIntroduction", "index.html"},
                                     {"First", "p1.html"},
                                     {"Second", "p2.html"},
                                     {"Web", "web.html"},
                                     {"Long", "long.html"},
                                     {nullptr, nullptr}};
const dazHelpContentItem kOtherTable[] = {{"Only", "p5.html"}, {nullptr, nullptr}};

std::string shownFile() { return _hlp->filename() ? _hlp->filename() : ""; }

void openHelp(const Docs& docs, const char* page, const dazHelpContentItem* table) {
  daz_help_window(page, docs.root.c_str(), table);
  daz_test::waitUntil([] { return helpDiag->shown() && helpDiag->visible(); });
  daz_test::sync();
}

// A click on the first line of the page shown: where the test pages have
// their link.
void clickFirstLine() { daz_test::click(_hlp, 20, 12); }

void clickContentsLine(int line) {
  daz_test::click(helpContents, 30, Fl::box_dy(helpContents->box()) + (line - 1) * 15 + 7);
}

TEST_F(WidgetTest, HelpOpensOnAPageWithItsContents) {
  Docs docs;
  const struct {
    const char* page;
    const char* shown;
  } cases[] = {{"p3.html", "p3.html"}, {nullptr, "index.html"}, {"web.html", "web.html"}};
  for (const auto& c : cases) {
    openHelp(docs, c.page, kTable);
    EXPECT_EQ(shownFile(), docs.path(c.shown));
    EXPECT_EQ(_index, 0);
    EXPECT_EQ(_max, 0);
    EXPECT_STREQ(helpHistory[0].path, docs.path(c.shown).c_str());
    EXPECT_FALSE(_bw->active());
    EXPECT_FALSE(_fw->active());
  }
  ASSERT_EQ(helpContents->size(), 5);
  EXPECT_STREQ(helpContents->text(1), "@bIntroduction");
  EXPECT_STREQ(static_cast<const char*>(helpContents->data(4)), "web.html");
  EXPECT_STREQ(helpContents->docRoot(), docs.root.c_str());
  EXPECT_EQ(helpContents->contents(), kTable);
  EXPECT_EQ(helpDiag->w(), 635);
  EXPECT_EQ(helpDiag->h(), 410);
  EXPECT_STREQ(helpDiag->label(), "Help");
  EXPECT_FALSE(helpDiag->modal());

  // Another table refills the list.
  openHelp(docs, "p1.html", kOtherTable);
  ASSERT_EQ(helpContents->size(), 1);
  EXPECT_STREQ(helpContents->text(1), "Only");
}

TEST_F(WidgetTest, HelpContentsLinksAndHistoryButtons) {
  Docs docs;
  openHelp(docs, "index.html", kTable);

  // A contents line loads its page and becomes a new entry.
  clickContentsLine(2);
  EXPECT_EQ(shownFile(), docs.path("p1.html"));
  EXPECT_EQ(_index, 1);
  EXPECT_TRUE(_bw->active());
  EXPECT_FALSE(_fw->active());

  // A link to a local page is followed and becomes a new entry.
  clickFirstLine();
  EXPECT_EQ(shownFile(), docs.path("p2.html"));
  EXPECT_EQ(_index, 2);
  EXPECT_EQ(_max, 2);
  EXPECT_STREQ(helpHistory[2].path, docs.path("p2.html").c_str());

  // Back twice to the first page, then forward to the last.
  const struct {
    Fl_Button** button;
    const char* page;
    int index;
    bool back, forward;
  } steps[] = {
      {&_bw, "p1.html", 1, true, true},
      {&_bw, "index.html", 0, false, true},
      {&_fw, "p1.html", 1, true, true},
      {&_fw, "p2.html", 2, true, false},
  };
  for (const auto& s : steps) {
    Fl_Button* b = *s.button;
    daz_test::click(b, b->w() / 2, b->h() / 2);
    EXPECT_EQ(shownFile(), docs.path(s.page));
    EXPECT_EQ(_index, s.index);
    EXPECT_EQ(_bw->active() != 0, s.back) << s.page;
    EXPECT_EQ(_fw->active() != 0, s.forward) << s.page;
  }

  // Going back and then visiting a new page drops the pages ahead.
  daz_test::click(_bw, 10, 10);
  clickContentsLine(5);
  EXPECT_EQ(shownFile(), docs.path("long.html"));
  EXPECT_EQ(_index, 2);
  EXPECT_EQ(_max, 2);
  EXPECT_FALSE(_fw->active());
}

TEST_F(WidgetTest, HelpHistoryKeepsThePlaceInAPage) {
  Docs docs;
  openHelp(docs, "long.html", kTable);
  _hlp->topline(300);
  daz_test::sync();
  EXPECT_EQ(helpHistory[0].line, 300);
  clickContentsLine(2);
  EXPECT_EQ(_hlp->topline(), 0);
  daz_test::click(_bw, 10, 10);
  EXPECT_EQ(shownFile(), docs.path("long.html"));
  EXPECT_EQ(_hlp->topline(), 300);
}

TEST_F(WidgetTest, HelpWebLinkOpensOutsideAndThePageStays) {
  daz_test::FakeOpener opener;
  Docs docs;
  openHelp(docs, "web.html", kTable);
  clickFirstLine();
  EXPECT_EQ(opener.opened(1), "http://example.org/brisquel\n");
  EXPECT_EQ(shownFile(), docs.path("web.html"));
  EXPECT_EQ(_index, 0);
  EXPECT_FALSE(_bw->active());
}

TEST_F(WidgetTest, HelpSixteenthPageKeepsTheFiveLatestEarlierOnes) {
  Docs docs;
  openHelp(docs, "index.html", kTable);  // page 1
  for (int i = 1; i <= 15; i++) {  // pages 2 to 16, by their links
    clickFirstLine();
    ASSERT_EQ(shownFile(), docs.path("p" + std::to_string(i) + ".html")) << "visit " << i + 1;
  }
  // Visits 11 to 15 were p10..p14; the sixteenth, p15, follows them.
  EXPECT_EQ(_index, 5);
  EXPECT_EQ(_max, 5);
  for (int k = 0; k <= 5; k++) {
    EXPECT_STREQ(helpHistory[k].path, docs.path("p" + std::to_string(10 + k) + ".html").c_str()) << k;
  }
  for (int k = 4; k >= 0; k--) {
    daz_test::click(_bw, 10, 10);
    EXPECT_EQ(shownFile(), docs.path("p" + std::to_string(10 + k) + ".html"));
  }
  EXPECT_FALSE(_bw->active());
}

TEST_F(WidgetTest, HelpWithoutTableHidesTheContentsColumn) {
  Docs docs;
  openHelp(docs, "p1.html", nullptr);
  EXPECT_FALSE(helpColumn->visible());
  EXPECT_EQ(_hlp->x(), 0);
  EXPECT_EQ(_hlp->w(), 635);
  EXPECT_EQ(shownFile(), docs.path("p1.html"));
  // With a table again the column comes back.
  openHelp(docs, "p1.html", kTable);
  EXPECT_TRUE(helpColumn->visible());
  EXPECT_EQ(_hlp->x(), 165);
  EXPECT_EQ(_hlp->w(), 470);
  // A null root keeps the one given before.
  openHelp(docs, "p2.html", kTable);
  daz_help_window("p3.html", nullptr, kTable);
  daz_test::sync();
  EXPECT_EQ(shownFile(), docs.path("p3.html"));
}

TEST_F(WidgetTest, HelpPathsBeyondTheHistoryBufferAreCutNotOverrun) {
  Docs docs;
  // A real folder whose path is longer than a history entry holds.
  std::string deep = docs.root;
  while (deep.size() < 300) {
    deep += "/" + std::string(40, 'd');
    mkdir(deep.c_str(), 0755);
  }
  bq_test::writeFile(deep + "/index.html", "<html><body><p>deep</p></body></html>");
  daz_help_window(nullptr, deep.c_str(), kTable);
  daz_test::sync();
  EXPECT_EQ(std::string(helpHistory[0].path), (deep + "/index.html").substr(0, 255));
  EXPECT_EQ(_index, 0);
  // Scrolling the same page adds no entry.
  _hlp->topline(10);
  _hlp->topline(0);
  EXPECT_EQ(_index, 0);
  EXPECT_EQ(_max, 0);
}

TEST_F(WidgetTest, HelpContentsRowsAreFifteenPixelsHigh) {
  Docs docs;
  openHelp(docs, "index.html", kTable);
  EXPECT_EQ(helpContents->item_height(nullptr), 15);
  EXPECT_EQ(helpContents->textsize(), 11);
  EXPECT_EQ(helpContents->textcolor(), (Fl_Color)136);
  EXPECT_STREQ(_bw->tooltip(), "Previous");
  EXPECT_STREQ(_fw->tooltip(), "Next");
  // A line's data is the page loaded by a click on it.
  for (int line = 1; line <= 5; line++) {
    clickContentsLine(line);
    EXPECT_EQ(shownFile(), docs.path(kTable[line - 1].file)) << line;
  }
}

}  // namespace
