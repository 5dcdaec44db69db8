/*
 * Drives BQ through the real standard streams: answers come from a file placed on descriptor 0,
 * and prompts are read back with gtest's stdout capture. The tests go from construction and
 * messages to single questions, then to several questions sharing one input, and end with init and
 * stop. A StdinFrom must exist before the question that reads it, and its destruction gives the
 * process its own input back.
 */
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_files.h"

namespace {

using bq_test::TempDir;

// Feeds `input` to the standard input for the life of the object.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& input) {
    bq_test::writeFile(dir_.file("stdin.txt"), input);
    saved_ = dup(0);
    FILE* f = fopen(dir_.file("stdin.txt").c_str(), "r");
    dup2(fileno(f), 0);
    // Closing f leaves the input open, because dup2 made descriptor 0 a second reference to the
    // same open file, still at offset 0.
    fclose(f);
    // Swapping the descriptor does not touch stdio's state: bytes buffered from the previous input
    // would be read first, and an end-of-file flag left by an earlier case could stop reading.
    __fpurge(stdin);
    clearerr(stdin);
  }
  ~StdinFrom() {
    dup2(saved_, 0);
    close(saved_);
    __fpurge(stdin);
    clearerr(stdin);
  }

 private:
  TempDir dir_;
  int saved_;
};

TEST(BQConsole, ConstructionZeroesBothBuffers) {
  alignas(BQ) unsigned char storage[sizeof(BQ)];
  // The non-zero fill ensures that the zeros found below were written during construction, not
  // already in the storage.
  memset(storage, 0xAB, sizeof(storage));
  BQ* bq = new (storage) BQ();
  for (char c : bq->textBuffer) ASSERT_EQ(c, 0);
  for (char c : bq->tempDir) ASSERT_EQ(c, 0);
  bq->~BQ();
}

TEST(BQConsole, MessagesPrintTheirPrefixAndALineEnd) {
  BQ bq;
  struct Case {
    const char* name;
    void (*call)(BQ&);
    const char* printed;
  };
  // 12.25 is exact in binary, so "%.1f" meets a tie and rounds to the even digit, giving 12.2 and
  // not 12.3.
  const Case cases[] = {
      {"error", [](BQ& b) { b.error("Cannot read %s (%i)", "a.obj", 3); }, "\nBQ error: Cannot read a.obj (3)\n"},
      {"notify", [](BQ& b) { b.notify(" + Loaded %s", "x.3ds"); }, "\nBQ notif:  + Loaded x.3ds\n"},
      {"warning", [](BQ& b) { b.warning("%.1f%%", 12.25); }, "\nBQ warning: 12.2%\n"},
      {"info", [](BQ& b) { b.info("plain"); }, "\nBQ info: plain\n"},
      {"ask_2 prints nothing", [](BQ& b) { b.ask_2("Save %s ?", "w.xml"); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    c.call(bq);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  }
  EXPECT_EQ(bq.ask_2("Save ?"), 0);
}

TEST(BQConsole, AskIsYesExactlyForALeadingLowercaseY) {
  struct Case {
    const char* input;
    bool answer;
  };
  const Case cases[] = {
      {"y\n", true}, {"yes\n", true}, {"n\n", false}, {"Y\n", false},
      {"\n", false}, {" y\n", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    StdinFrom in(c.input);
    BQ bq;
    testing::internal::CaptureStdout();
    bool answer = bq.ask("Open %s again", "a.obj");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nBQ ask: Open a.obj again [y/n] ? ");
    EXPECT_EQ(answer, c.answer);
  }
}

TEST(BQConsole, GetFileReadsOneLineWithoutItsEnd) {
  const std::string long_name(300, 'n');
  struct Case {
    std::string input;
    const char* name;  // null: no file
  };
  // A line end may be "\n", "\r\n" or missing at the end of input; an empty line and no input both
  // give null.
  const Case cases[] = {
      {"scene.obj\n", "scene.obj"},
      {"a\n", "a"},
      {"x y.3ds\r\n", "x y.3ds"},
      {"last.obj", "last.obj"},
      {"\n", nullptr},
      {"", nullptr},
      {long_name + "\n", nullptr},  // name checked below: its first 255 characters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input.substr(0, 20)));
    StdinFrom in(c.input);
    BQ bq;
    testing::internal::CaptureStdout();
    char* got = bq.getFile(300);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nBQ file (300): Type a filename (and press Enter) : ");
    // This test comes first because the long case also has a null name and would otherwise be
    // expected to return no file.
    if (c.input == long_name + "\n") {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(got), long_name.substr(0, 255));
    } else if (c.name) {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.name);
      // The result points into the BQ object, so it is valid only while bq lives and its buffer is
      // not rewritten.
      EXPECT_EQ(got, bq.textBuffer);
    } else {
      EXPECT_EQ(got, nullptr);
    }
  }
}

// What is left of an answer line never answers the next question.
TEST(BQConsole, TheRestOfALineDoesNotAnswerTheNextQuestion) {
  const std::string long_name(300, 'n');
  // The first ask uses "y" and drops "es please"; getFile keeps 255 of the 300 n's and drops the
  // other 45. Without that, the second getFile would return those 45 instead of "scene.obj".
  StdinFrom in("yes please\n" + long_name + "\nscene.obj\nn\n");
  BQ bq;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(bq.ask("First"));
  char* first = bq.getFile(301);
  ASSERT_NE(first, nullptr);
  // Checked before the next getFile, which writes its name into the same buffer.
  EXPECT_EQ(strlen(first), 255u);
  char* second = bq.getFile(300);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second, "scene.obj");
  EXPECT_FALSE(bq.ask("Second"));
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("\nBQ file (301): "), std::string::npos);
}

// The start and stop the program can do so far: locale strings and options in,
// locale strings out.
TEST(BQConsole, InitLoadsLocaleAndOptionsAndStopFreesTheStrings) {
  daz_set_app_dir(bq_test::appTree().c_str());
  // An impossible start value, so that reading 51 afterwards proves init set the option.
  bqOptionsList[kLatitude].fvalue = -1;
  BQ bq;
  bq.init();
  EXPECT_GT(localStringsCount(), 0);
  EXPECT_NE(getLS("lsk_chkupdate_1", false), nullptr);
  EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 51.0f);
  EXPECT_STREQ(bqOptionsList[kLatitude].name, "kLatitude");
  bq.stop();
  EXPECT_EQ(localStringsCount(), 0);
  EXPECT_EQ(getLS("lsk_chkupdate_1", false), nullptr);
}

}  // namespace
