#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/locale.h"
#include "core/update.h"
#include "tests/support/loopback_http.h"
#include "tests/support/recording_bq.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_files.h"

namespace {

using bq_test::LoopbackHttp;
using bq_test::RecordedMessage;
using bq_test::TempDir;

TEST(UpdateVersions, NumbersCompareNumerically) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"3.2", "3.2", 0},   {"3.2.0", "3.2", 0},  {"3.3", "3.2", 1},   {"3.10", "3.2", 1},
      {"10.0", "3.2", 1},  {"4", "3.2", 1},      {"3.1.9", "3.2", -1}, {"2.9", "3.2", -1},
      {"3.2b", "3.2", 1},  {"3.2.1", "3.2", 1},  {"", "3.2", -1},     {"03.2", "3.2", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int r = bqCompareVersions(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    int back = bqCompareVersions(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

const char kOffer[] =
    "<brisquel-update>\n<version><3.3>\n<date><2024-05-01>\n"
    "<description>{Faster solar access}\n<file><bq_3.3.zip>\n";

TEST(UpdateDescription, ReadsTheFourFields) {
  TempDir dir;
  std::string path = dir.file("bq_update.dat");
  bq_test::writeFile(path, kOffer);
  bqUpdateOffer offer;
  ASSERT_TRUE(bqReadUpdateDescription(path.c_str(), &offer));
  EXPECT_STREQ(offer.version, "3.3");
  EXPECT_STREQ(offer.date, "2024-05-01");
  EXPECT_STREQ(offer.description, "Faster solar access");
  EXPECT_STREQ(offer.file, "bq_3.3.zip");
}

TEST(UpdateDescription, WhatMakesAnOffer) {
  const std::string long_description(2500, 'd');
  struct Case {
    const char* name;
    std::string content;
    bool offered;
  } cases[] = {
      {"fields in any order", "<brisquel-update><file><bq_3.3.zip><date><2024><description>{Better}<version><3.3>",
       true},
      {"unknown tags skipped", "<brisquel-update><note><version><3.3><x><date><2024><description>{Better}<file><abcdef>",
       true},
      {"version 3.10 is newer than 3.2", "<brisquel-update><version><3.10><date><2024><description>{Better}<file><abcdef>",
       true},
      {"wrong first tag", std::string("<brisquel-updates>") + (kOffer + 17), false},
      {"no first tag", "<version><3.3><date><2024><description>{Better}<file><abcdef>", false},
      {"same version", "<brisquel-update><version><3.2><date><2024><description>{Better}<file><abcdef>", false},
      {"older version", "<brisquel-update><version><3.1><date><2024><description>{Better}<file><abcdef>", false},
      {"older version given last", "<brisquel-update><date><2024><description>{Better}<file><abcdef><version><3.1>",
       false},
      {"two-character version", "<brisquel-update><version><4.><date><2024><description>{Better}<file><abcdef>",
       false},
      {"two-character date", "<brisquel-update><version><3.3><date><24><description>{Better}<file><abcdef>", false},
      {"five-character description", "<brisquel-update><version><3.3><date><2024><description>{Short}<file><abcdef>",
       false},
      {"five-character file", "<brisquel-update><version><3.3><date><2024><description>{Better}<file><abcde>", false},
      {"missing file", "<brisquel-update><version><3.3><date><2024><description>{Better}", false},
      {"over-long description, file after it",
       "<brisquel-update><version><3.3><date><2024><description>{" + long_description + "}<file><abcdef>", true},
      {"empty file", "", false},
  };
  TempDir dir;
  std::string path = dir.file("bq_update.dat");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bq_test::writeFile(path, c.content);
    bqUpdateOffer offer;
    EXPECT_EQ(bqReadUpdateDescription(path.c_str(), &offer), c.offered);
    EXPECT_LT(strlen(offer.description), sizeof(offer.description));
  }
  bqUpdateOffer offer;
  EXPECT_FALSE(bqReadUpdateDescription(dir.file("missing.dat").c_str(), &offer));
  EXPECT_FALSE(bqReadUpdateDescription(nullptr, &offer));
}

// Each test has its own application directory and update server, and reports
// to a recording application object with known locale texts.
class Update : public testing::Test {
 protected:
  void SetUp() override {
    daz_set_app_dir(app_.path().c_str());
    ASSERT_EQ(localLoadStrings((bq_test::dataDir() + "update/ls_update.txt").c_str()), 8);
  }
  void TearDown() override {
    bqSetUpdateServer(nullptr, nullptr, nullptr, nullptr);
    localCleanStrings();
  }
  void useServer(const char* password = "secret") {
    bqSetUpdateServer("http://", server_.host().c_str(), "brisquel", password);
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.path);
    return out;
  }
  TempDir app_;
  LoopbackHttp server_;
  bq_test::RecordingBQGuard bq_;
};

TEST_F(Update, WithoutAServerTheDownloadFailsCleanly) {
  EXPECT_EQ(bq_dnld("bq_update.dat", nullptr, 30, 0), -1);
  EXPECT_FALSE(bq_test::fileExists(app_.file("bq_update.dat")));
  EXPECT_EQ(bqCheckForUpdates(), -1);
  const std::vector<RecordedMessage> expected = {
      {"notify", "checking"}, {"notify", "ok"}, {"warning", "description failed -1"}};
  EXPECT_EQ(bq_.bq.messages, expected);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(Update, DownloadResults) {
  useServer();
  server_.serveFile("/big.dat", std::string(40, 'b'));
  server_.serveFile("/small.dat", std::string(10, 's'));
  server_.serveFile("/www/images/pkg.zip", std::string(1200, 'z'));
  struct Case {
    const char* file;
    const char* directory;
    int min_size;
    int result;
    const char* request;  // null: no request made
  } cases[] = {
      {"big.dat", nullptr, 30, 1, "/big.dat"},
      {"big.dat", "", 40, 1, "/big.dat"},
      {"small.dat", nullptr, 30, -2, "/small.dat"},
      {"pkg.zip", "www/images", 1000, 1, "/www/images/pkg.zip"},
      {"absent.dat", nullptr, 0, -1, "/absent.dat"},  // the server's error page is no download
      {"../escape.dat", nullptr, 0, -1, nullptr},
      {"sub/escape.dat", nullptr, 0, -1, nullptr},
      {"..", nullptr, 0, -1, nullptr},
      {"", nullptr, 0, -1, nullptr},
      {nullptr, nullptr, 0, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(null)");
    size_t before = server_.requests().size();
    EXPECT_EQ(bq_dnld(c.file, c.directory, c.min_size, 0), c.result);
    auto requests = server_.requests();
    if (c.request) {
      ASSERT_EQ(requests.size(), before + 1);
      EXPECT_EQ(requests.back().path, c.request);
      // "brisquel:secret"
      EXPECT_EQ(requests.back().authorization, "Basic YnJpc3F1ZWw6c2VjcmV0");
    } else {
      EXPECT_EQ(requests.size(), before);
    }
    if (c.file && *c.file && c.file[0] != '.' && !strchr(c.file, '/')) {
      EXPECT_EQ(bq_test::fileExists(app_.file(c.file)), c.result == 1);
    }
  }
  EXPECT_EQ(bq_test::readFile(app_.file("pkg.zip")), std::string(1200, 'z'));
  EXPECT_FALSE(bq_test::fileExists(app_.path() + "../escape.dat"));
}

TEST_F(Update, PasswordsThatDoNotFitAreRefused) {
  useServer("fifteen-chars-x");  // 15 characters fit
  server_.serveFile("/big.dat", std::string(40, 'b'));
  EXPECT_EQ(bq_dnld("big.dat", nullptr, 30, 0), 1);
  useServer("sixteen-chars-xx");
  EXPECT_EQ(bq_dnld("big.dat", nullptr, 30, 0), -1);
  EXPECT_EQ(server_.requests().size(), 1u);
  useServer("");  // no password: no credentials sent
  EXPECT_EQ(bq_dnld("big.dat", nullptr, 30, 0), 1);
  ASSERT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(server_.requests().back().authorization, "");
}

TEST_F(Update, AnAcceptedOfferIsDownloaded) {
  useServer();
  server_.serveFile("/bq_update.dat", kOffer);
  server_.serveFile("/www/images/bq_3.3.zip", std::string(1500, 'z'));
  bq_.bq.answers = {true};
  EXPECT_EQ(bqCheckForUpdates(), 0);
  const std::vector<RecordedMessage> expected = {
      {"notify", "checking"},
      {"notify", "ok"},
      {"ask", "offer 3.3 / 2024-05-01 / Faster solar access"},
      {"notify", "fetching"},
      {"notify", "ok"},
      {"info", "saved " + app_.file("bq_3.3.zip")},
  };
  EXPECT_EQ(bq_.bq.messages, expected);
  EXPECT_EQ(paths(), (std::vector<std::string>{"/bq_update.dat", "/www/images/bq_3.3.zip"}));
  EXPECT_EQ(bq_test::readFile(app_.file("bq_3.3.zip")).size(), 1500u);
  EXPECT_FALSE(bq_test::fileExists(app_.file("bq_update.dat")));
}

TEST_F(Update, OtherOutcomesOfTheCheck) {
  struct Case {
    const char* name;
    std::string description;  // empty: not on the server
    std::string update;       // empty: not on the server
    bool answer;
    int result;
    std::vector<RecordedMessage> last;  // the messages after "checking", "ok"
    int requests;
  } cases[] = {
      {"declined offer", kOffer, std::string(1500, 'z'), false, 0,
       {{"ask", "offer 3.3 / 2024-05-01 / Faster solar access"}}, 1},
      {"update too small", kOffer, std::string(999, 'z'), true, 0,
       {{"ask", "offer 3.3 / 2024-05-01 / Faster solar access"}, {"notify", "fetching"}, {"notify", "ok"},
        {"warning", "update failed"}},
       2},
      {"update missing", kOffer, "", true, 0,
       {{"ask", "offer 3.3 / 2024-05-01 / Faster solar access"}, {"notify", "fetching"}, {"notify", "ok"},
        {"warning", "update failed"}},
       2},
      {"no newer version", "<brisquel-update><version><3.2><date><2024><description>{Better}<file><abcdef>", "",
       true, 0, {{"info", "up to date"}}, 1},
      {"description too small", "<brisquel-update>", "", true, -1, {{"warning", "description failed -2"}}, 1},
      {"no description", "", "", true, -1, {{"warning", "description failed -1"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttp server;
    bqSetUpdateServer("http://", server.host().c_str(), "brisquel", "secret");
    if (!c.description.empty()) server.serveFile("/bq_update.dat", c.description);
    if (!c.update.empty()) server.serveFile("/www/images/bq_3.3.zip", c.update);
    bq_.bq.messages.clear();
    bq_.bq.answers = {c.answer};
    EXPECT_EQ(bqCheckForUpdates(), c.result);
    std::vector<RecordedMessage> expected = {{"notify", "checking"}, {"notify", "ok"}};
    expected.insert(expected.end(), c.last.begin(), c.last.end());
    EXPECT_EQ(bq_.bq.messages, expected);
    EXPECT_EQ(static_cast<int>(server.requests().size()), c.requests);
    EXPECT_FALSE(bq_test::fileExists(app_.file("bq_update.dat")));
    EXPECT_FALSE(bq_test::fileExists(app_.file("bq_3.3.zip")));
  }
}

}  // namespace
