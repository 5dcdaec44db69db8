// Names of any letters in the view's titles, as a person meets them: the
// program started from a copy of the built tree on a script of two scenes
// and two zones whose names differ only by accented letters (Zurich and
// Zürich, Orsted and Ørsted), each computed; each computation's results
// drawn from its row, and the title of its legend read on the screen. An
// accented letter is as wide as the plain one: the two titles are as wide as
// each other, where a name shown byte by byte ("ZÃ¼rich") is wider.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;
using bq_test::Rgb8;
using bq_test::Screenshot;
using bq_test::WindowGeometry;
using bq_test::kViewW;
using bq_test::kViewX;
using bq_test::kViewY;

// A ground 60 x 60 with one block 20 x 20, 10 high, in the urban-model format.
std::string ground() {
  return "RERIV-SECTION\nPOINTS\n12\n"
         "0 0 0 0\n1 60 0 0\n2 60 60 0\n3 0 60 0\n"
         "4 20 20 0\n5 40 20 0\n6 40 40 0\n7 20 40 0\n"
         "8 20 20 10\n9 40 20 10\n10 40 40 10\n11 20 40 10\n"
         "FACES\n6\n0 4 0 1 2 3\n1 4 8 9 10 11\n2 4 4 5 9 8\n3 4 5 6 10 9\n4 4 6 7 11 10\n5 4 7 4 8 11\n";
}

// The legend's title line: the band at the view's top, left of the product
// mark. The columns of its darkest ink, first and last.
struct Ink {
  int first = -1, last = -1;
  int width() const { return first < 0 ? 0 : last - first + 1; }
};
Ink titleInk(const Screenshot& s, const WindowGeometry& g) {
  Ink ink;
  for (int x = g.x + kViewX; x < g.x + kViewX + kViewW - 120; x++) {
    if (s.count(x, g.y + kViewY + 2, 1, 18, Rgb8{0, 0, 0}, 70) == 0) continue;
    if (ink.first < 0) ink.first = x;
    ink.last = x;
  }
  return ink;
}

TEST(AppTitles, NamesWithAccentedLettersShowInTheLegendTitleAsTheyAreWritten) {
  AppRun app;
  // Names are held as UTF-8, as the program writes them.
  const std::string plain = "Zurich", accented = "Z\xc3\xbcrich";
  for (const std::string& name : {plain, accented})
    ASSERT_TRUE(bq_test::writeFile(app.dir() + name + ".urb", ground()));
  const std::string script = app.dir() + "places.bqx";
  std::string s = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"1\">";
  s += "\n<model file=\"" + app.dir() + plain + ".urb\"/>\n<model file=\"" + app.dir() + accented + ".urb\"/>";
  // Two zones a metre apart (an identical one would be taken for the first).
  s += "\n<element name=\"Place Orsted\" type=\"zone\" step=\"20\" orientation=\"0 0 1\" "
       "points=\"2 2 0.5 58 2 0.5 58 58 0.5 2 58 0.5\"/>";
  s += "\n<element name=\"Place \xc3\x98rsted\" type=\"zone\" step=\"20\" orientation=\"0 0 1\" "
       "points=\"3 3 0.5 57 3 0.5 57 57 0.5 3 57 0.5\"/>";
  s += "\n<solday month=\"6\" day=\"15\" selected=\"1\"/>";
  s += "\n<analysis type=\"SO\" model=\"0\" element=\"0\"/>\n<analysis type=\"SO\" model=\"1\" element=\"1\"/>";
  s += "\n</bqw>\n";
  ASSERT_TRUE(bq_test::writeFile(script, s));
  ASSERT_TRUE(app.start({script}));
  const std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  const WindowGeometry g = app.geometry(win);
  std::string manager;
  WindowGeometry m = bq_test::waitScriptManager(app, 2, 60, &manager);
  ASSERT_TRUE(m.valid()) << app.output();

  // The title band of the legend drawn, to tell the second legend from the
  // first.
  auto band = [&](const Screenshot& x) {
    std::vector<int> pixels;
    for (int y = g.y + kViewY; y < g.y + kViewY + 20; y++)
      for (int i = g.x + kViewX; i < g.x + kViewX + kViewW - 120; i++) {
        const Rgb8 p = x.at(i, y);
        pixels.push_back(p.r + 256 * p.g + 65536 * p.b);
      }
    return pixels;
  };
  std::vector<Ink> inks;
  std::vector<int> firstBand;
  std::string results;  // one results window serves every computation
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const std::vector<std::string> known = app.visibleWindows();
    ASSERT_TRUE(bq_test::xdotool("mousemove --sync " + std::to_string(m.x + 60) + " " +
                                 std::to_string(m.y + 173 + 14 * row) + " click --repeat 2 --delay 80 1"));
    if (results.empty()) {
      results = app.waitNewWindow(known, 10);
      ASSERT_FALSE(results.empty()) << "no results window";
      bq_test::xdotool("windowmove " + results + " 800 440");
    }
    const WindowGeometry r = bq_test::waitSettled(results);
    ASSERT_TRUE(r.valid());
    ASSERT_TRUE(app.click(r.x + r.w - 50, r.y + r.h - 20));
    Screenshot shot;
    ASSERT_TRUE(bq_test::waitScreen(app, "title_" + std::to_string(row) + ".png", shot, [&](const Screenshot& x) {
      return bq_test::hues(x, g.x + kViewX, g.y + kViewY, kViewW, 300) >= 3 && titleInk(x, g).width() > 100 &&
             (firstBand.empty() || band(x) != firstBand);
    })) << "no results drawn";
    ASSERT_TRUE(bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, 40));
    shot = app.screenshot("title_settled_" + std::to_string(row) + ".png");
    if (firstBand.empty()) firstBand = band(shot);
    inks.push_back(titleInk(shot, g));
  }
  ASSERT_EQ(inks.size(), 2u);
  EXPECT_EQ(inks[0].first, inks[1].first);
  EXPECT_NEAR(inks[1].width(), inks[0].width(), 2) << "the accented names are not drawn letter for letter";
}

}  // namespace
