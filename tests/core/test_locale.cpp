#include <gtest/gtest.h>

#include <string>

#include "core/locale.h"
#include "tests/support/test_env.h"

namespace {

using bq_test::TempDir;

class Locale : public testing::Test {
 protected:
  void TearDown() override { localCleanStrings(); }
  // Writes the content to a locale file and loads it.
  int load(const std::string& content) {
    std::string path = dir_.file("ls.txt");
    bq_test::writeFile(path, content);
    return localLoadStrings(path.c_str());
  }
  TempDir dir_;
};

struct LoadCase {
  const char* name;
  std::string content;
  int result;
  // A key that must be found after the load with its text, or "" for none.
  const char* key;
  const char* text;
};

TEST_F(Locale, LoadResultsAndTexts) {
  const LoadCase cases[] = {
      {"two records", "<BQ-locale-strings>\n<lsk_io_1>|Scene %s not found|\n<lsk_io_2>|Done.|\n", 2,
       "lsk_io_2", "Done."},
      {"header in other letter cases", "<bq-LOCALE-Strings><lsk_a_1>|Hi|", 1, "lsk_a_1", "Hi"},
      {"text over lines with HTML and placeholders",
       "<BQ-locale-strings>\n<lsk_a_1>|Line %s\n<b>two</b> %i%%|\n", 1, "lsk_a_1",
       "Line %s\n<b>two</b> %i%%"},
      {"blanks and notes between records", "<BQ-locale-strings>\nnote\n<lsk_a_1>  |Ab|  junk\n<lsk_a_2>|Cd|", 2,
       "lsk_a_2", "Cd"},
      {"first of two equal keys wins", "<BQ-locale-strings><lsk_a_1>|first|<lsk_a_1>|second|", 2, "lsk_a_1",
       "first"},
      {"a two-character key ends the list", "<BQ-locale-strings><lsk_a_1>|One|<ab>|Two|<lsk_a_3>|Three|", 1,
       "lsk_a_1", "One"},
      {"a one-character text ends the list", "<BQ-locale-strings><lsk_a_1>|One|<lsk_a_2>|x|<lsk_a_3>|Three|", 1,
       "lsk_a_1", "One"},
      {"header only", "<BQ-locale-strings>\n", 0, "", ""},
      {"two-character header", "<BQ>\n<lsk_a_1>|One|", -2, "", ""},
      {"other header", "<BQ-locale-string>\n<lsk_a_1>|One|", -2, "", ""},
      {"empty file", "", -2, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load(c.content), c.result);
    EXPECT_EQ(localStringsCount(), c.result < 0 ? 0 : c.result);
    if (*c.key) {
      EXPECT_STREQ(getLS(c.key, false), c.text);
    }
  }
}

TEST_F(Locale, KeysAreExactAndCaseSensitive) {
  ASSERT_EQ(load("<BQ-locale-strings><lsk_io_1>|One|<lsk_io_10>|Ten|"), 2);
  struct Case {
    const char* key;
    const char* text;  // null: missing
  } cases[] = {{"lsk_io_1", "One"}, {"lsk_io_10", "Ten"}, {"LSK_IO_1", nullptr}, {"lsk_io_", nullptr},
               {"lsk_io_100", nullptr}, {"", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.text)
      EXPECT_STREQ(getLS(c.key, false), c.text);
    else
      EXPECT_EQ(getLS(c.key, false), nullptr);
  }
}

TEST_F(Locale, MissingKeysGiveTheKeyOrNull) {
  localCleanStrings();
  const char* key = "lsk_x_1";
  EXPECT_EQ(getLS(nullptr, true), nullptr);
  EXPECT_EQ(getLS(nullptr, false), nullptr);
  EXPECT_EQ(getLS(key, false), nullptr);
  EXPECT_EQ(getLS(key, true), key);
  ASSERT_EQ(load("<BQ-locale-strings><lsk_y_1>|Why|"), 1);
  EXPECT_EQ(getLS(key, true), key);
  EXPECT_EQ(getLS(key, false), nullptr);
}

TEST_F(Locale, TheListGrowsByFiftyPastTheFirstHundred) {
  struct Case {
    int strings;
    int capacity;
  } cases[] = {{1, 100}, {100, 100}, {101, 150}, {150, 150}, {151, 200}, {260, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strings);
    std::string content = "<BQ-locale-strings>\n";
    for (int i = 1; i <= c.strings; ++i)
      content += "<lsk_n_" + std::to_string(i) + ">|text " + std::to_string(i) + "|\n";
    EXPECT_EQ(load(content), c.strings);
    EXPECT_EQ(localStringsCapacity(), c.capacity);
    for (int i : {1, c.strings / 2 + 1, c.strings})
      EXPECT_EQ(std::string(getLS(("lsk_n_" + std::to_string(i)).c_str(), true)), "text " + std::to_string(i));
  }
}

// Over-long keys and texts are cut to their room and the rest of the record
// skipped, so that the next record still reads.
TEST_F(Locale, OverLongKeysAndTextsAreCutToTheirRoom) {
  std::string long_key = "lsk_" + std::string(200, 'k');
  std::string long_text(3000, 't');
  ASSERT_EQ(load("<BQ-locale-strings><" + long_key + ">|short|<lsk_a_1>|" + long_text + "|<lsk_a_2>|after|"), 3);
  EXPECT_STREQ(getLS(long_key.substr(0, 99).c_str(), false), "short");
  EXPECT_EQ(getLS(long_key.c_str(), false), nullptr);
  EXPECT_EQ(std::string(getLS("lsk_a_1", false)), long_text.substr(0, 2023));
  EXPECT_STREQ(getLS("lsk_a_2", false), "after");
}

TEST_F(Locale, FailuresAndReloads) {
  ASSERT_EQ(load("<BQ-locale-strings><lsk_a_1>|kept|"), 1);
  // A file that cannot be opened leaves the loaded strings alone.
  EXPECT_EQ(localLoadStrings(dir_.file("missing.txt").c_str()), -1);
  EXPECT_EQ(localLoadStrings(nullptr), -1);
  EXPECT_STREQ(getLS("lsk_a_1", false), "kept");
  // A readable file replaces them, even when its header is wrong.
  EXPECT_EQ(load("<BQ-locale-strings><lsk_b_1>|new|"), 1);
  EXPECT_EQ(getLS("lsk_a_1", false), nullptr);
  EXPECT_STREQ(getLS("lsk_b_1", false), "new");
  EXPECT_EQ(load("<wrong-header><lsk_c_1>|no|"), -2);
  EXPECT_EQ(getLS("lsk_b_1", false), nullptr);
  EXPECT_EQ(localStringsCount(), 0);
  // Cleaning twice is harmless and leaves an empty list.
  localCleanStrings();
  localCleanStrings();
  EXPECT_EQ(localStringsCount(), 0);
  EXPECT_EQ(localStringsCapacity(), 0);
}

// The English locale file of the program loads whole: every record reads.
TEST_F(Locale, TheEnglishFileLoads) {
  std::string path = bq_test::appTree() + "Annexes/locale/ls_EN.txt";
  std::string content = bq_test::readFile(path);
  int records = 0;
  for (size_t at = content.find("\n<lsk_"); at != std::string::npos; at = content.find("\n<lsk_", at + 1))
    ++records;
  EXPECT_GT(records, 0);
  EXPECT_EQ(localLoadStrings(path.c_str()), records);
}

}  // namespace
