// The parameter file: keywords, defaults, refusals and the input list, read from
// files written here; and the specifics file through the preprocessor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "video/sources/dct.h"
#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/mpeg.h"
#include "video/sources/param.h"
#include "video/sources/pframe.h"
#include "video/sources/psearch.h"
#include "video/sources/quantstats.h"
#include "video/sources/postdct.h"
#include "video/sources/rate.h"
#include "video/sources/frame_overrides.h"
#include "video/sources/tune.h"

namespace {

// The required keywords, one per line, in a form each test may drop or replace.
std::map<std::string, std::string> requiredLines() {
  // The key is the name a test passes to drop a line, and the value is the text written for it. A
  // value may span lines, as the INPUT block does. The map sorts by key, so the lines reach the
  // file in alphabetical order, not in the order written here.
  return {{"GOP_SIZE", "GOP_SIZE 30"},
          {"PATTERN", "PATTERN IBBP"},
          {"PIXEL", "PIXEL HALF"},
          {"PQSCALE", "PQSCALE 10"},
          {"OUTPUT", "OUTPUT out.mpg"},
          {"RANGE", "RANGE 10"},
          {"PSEARCH_ALG", "PSEARCH_ALG LOGARITHMIC"},
          {"IQSCALE", "IQSCALE 8"},
          {"INPUT_DIR", "INPUT_DIR ."},
          {"INPUT_CONVERT", "INPUT_CONVERT *"},
          {"INPUT", "INPUT\na.ppm\nEND_INPUT"},
          {"BQSCALE", "BQSCALE 25"},
          {"BASE_FILE_FORMAT", "BASE_FILE_FORMAT PPM"},
          {"SLICES_PER_FRAME", "SLICES_PER_FRAME 1"},
          {"BSEARCH_ALG", "BSEARCH_ALG CROSS2"},
          {"REFERENCE_FRAME", "REFERENCE_FRAME ORIGINAL"}};
}

// Fixture that turns keyword lines into a real file and runs ReadParamFile on it. The results land
// in global settings, so the tests compare those globals after a read. One test may read many
// times, because a read starts by resetting the settings.
class ParamFile : public ::testing::Test {
 protected:
  // Writes the required lines (less `drop`) and `extra`, reads the file from a
  // clean state, and keeps what went to the standard error.
  int read(const std::string& extra, const std::string& drop = "") {
    // The extra lines go after the required ones. A keyword given in both places takes its value
    // from the later line, so a test can override a required setting without dropping it first.
    std::string text;
    for (const auto& kv : requiredLines())
      if (kv.first != drop) text += kv.second + "\n";
    text += extra;
    return readText(text);
  }
  int readText(const std::string& text) {
    std::string path = dir_.file("params.txt");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ReadParamFile opens it. Binary mode keeps bytes such as a carriage return as the test
    // gave them.
    std::ofstream(path, std::ios::binary) << text;
    // Without the reset, a value from an earlier read could pass for one set by this file. It
    // comes before the capture starts, so err_ holds the messages of ReadParamFile alone.
    ResetParamSettings();
    testing::internal::CaptureStderr();
    int r = ReadParamFile(path.c_str(), 0);
    err_ = testing::internal::GetCapturedStderr();
    return r;
  }
  // Collects the expanded list by asking for the names one index at a time, so both the count and
  // the lookup are tested when a caller compares the result.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 0; i < numInputFiles; i++) out.push_back(GetNthInputFileName(i));
    return out;
  }
  // The settings are globals shared by the whole test program, so they go back to their defaults
  // even when an assertion ends a test early.
  void TearDown() override { ResetParamSettings(); }

  bq_test::TempDir dir_;
  std::string err_;
};

TEST_F(ParamFile, AllRequiredKeywordsAreReadIntoTheirSettings) {
  ASSERT_EQ(read(""), 1) << err_;
  EXPECT_EQ(gopSize, 30);
  // The pattern is compared by its stored length, and its letters are kept in lower case: IBBP in
  // the file becomes ibbp.
  EXPECT_EQ(std::string(framePattern, framePatternLen), "ibbp");
  EXPECT_EQ(pixelFullSearch, 0);
  EXPECT_EQ(GetPQScale(), 10);
  EXPECT_EQ(outputFileName, "out.mpg");
  // RANGE counts whole pixels, while the search range is held in half pixels here: 10 becomes 20.
  // The single number serves both P and B frames.
  EXPECT_EQ(searchRangeP, 20);
  EXPECT_EQ(searchRangeB, 20);
  EXPECT_EQ(psearchAlg, PSEARCH_LOGARITHMIC);
  EXPECT_EQ(GetIQScale(), 8);
  EXPECT_EQ(currentPath, ".");
  EXPECT_EQ(inputConversion, "*");
  EXPECT_EQ(numInputFiles, 1);
  EXPECT_EQ(GetBQScale(), 25);
  EXPECT_EQ(slicesPerFrame, 1);
  EXPECT_EQ(bsearchAlg, BSEARCH_CROSS2);
  EXPECT_EQ(referenceFrame, ORIGINAL_FRAME);
  // Half-pixel search over 20 half pixels: 40 needs f_code 2.
  EXPECT_EQ(fCodeP, 2);
  // Settings not given keep their defaults.
  EXPECT_EQ(frameRate, 5);
  EXPECT_EQ(aspectRatio, 1);
  EXPECT_EQ(getRateMode(), VARIABLE_RATE);
  EXPECT_EQ(getBufferSize(), 327680);
  EXPECT_EQ(mult_seq_headers, 0);
  EXPECT_EQ(block_bound, 128);
}

TEST_F(ParamFile, EachMissingRequiredKeywordIsNamed) {
  // One file is written per keyword, lacking just that keyword. When INPUT is dropped, INPUT_DIR
  // and INPUT_CONVERT are still there and begin with the same letters, but they must not count as
  // the missing list.
  for (const auto& kv : requiredLines()) {
    EXPECT_EQ(read("", kv.first), 0) << kv.first;
    EXPECT_NE(err_.find("ERROR:  Missing option '" + kv.first + "'"), std::string::npos)
        << kv.first << ": " << err_;
  }
}

TEST_F(ParamFile, StandardInputNeedsNoInputList) {
  // This INPUT_DIR line follows the required "INPUT_DIR ." and wins over it. With the standard
  // input as the source there is no list, so a name lookup gives an empty string.
  EXPECT_EQ(read("INPUT_DIR stdin\n", "INPUT"), 1) << err_;
  EXPECT_EQ(stdinUsed, 1);
  EXPECT_EQ(GetNthInputFileName(0), "");
}

TEST_F(ParamFile, KeywordsMatchByPrefixInTheirOrder) {
  // A line matches when it begins with a keyword, and the value is whatever follows. "GOP_SIZEX 7"
  // leaves "X 7", which reads as the number 0, and "INPUT_DIRECTORY x" leaves "ECTORY x".
  // INPUT_DIR has to be tried before INPUT, or the second line would open an input list.
  ASSERT_EQ(read("GOP_SIZEX 7\nINPUT_DIRECTORY x\n"), 1) << err_;
  EXPECT_EQ(gopSize, 0);
  EXPECT_EQ(currentPath, "ECTORY x");
}

TEST_F(ParamFile, UnknownLowerCaseAndIndentedLinesAreIgnored) {
  // Case counts and leading blanks are not skipped, so none of these lines sets anything and
  // GOP_SIZE keeps the 30 from the required lines. Blank lines in the file do no harm either.
  ASSERT_EQ(read("FOO 1\ngop_size 5\n  GOP_SIZE 5\n# GOP_SIZE 6\n\n\t\n"), 1) << err_;
  EXPECT_EQ(gopSize, 30);
}

TEST_F(ParamFile, RangeTakesOneOrTwoNumbers) {
  struct Case {
    std::string value;
    int p, b;
  };
  // The second number is the B range, with or without brackets; when it is absent, B takes the P
  // value. Zero is accepted as a range. The expected values are twice the ones written, since the
  // required lines ask for half pixels.
  const Case cases[] = {{"10", 20, 20}, {"10 [5]", 20, 10}, {"10 5", 20, 10}, {"0", 0, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(read("RANGE " + c.value + "\n", "RANGE"), 1) << err_;
    EXPECT_EQ(searchRangeP, c.p) << c.value;
    EXPECT_EQ(searchRangeB, c.b) << c.value;
  }
}

TEST_F(ParamFile, RangesBeyondTheLargestFCodeAreRefused) {
  struct Case {
    std::string lines;
    int ok, fP;
  };
  // An f_code f reaches ranges below 16 x 2^(f-1), in the unit the search uses. At half pixels, 7
  // becomes 14 and fits code 1, while 8 becomes 16 and needs code 2. The top code, 7, ends below
  // 1024: 511 becomes 1022 and passes, 512 becomes 1024 and is refused. At whole pixels nothing is
  // doubled, so 1023 still fits.
  const Case cases[] = {
      {"RANGE 7\nPIXEL HALF\n", 1, 1},   {"RANGE 8\nPIXEL HALF\n", 1, 2},
      {"RANGE 511\nPIXEL HALF\n", 1, 7}, {"RANGE 512\nPIXEL HALF\n", 0, 0},
      {"RANGE 15\nPIXEL FULL\n", 1, 1},  {"RANGE 1023\nPIXEL WHOLE\n", 1, 7},
      // The two-level search works at half pixels whatever PIXEL says.
      {"RANGE 15\nPIXEL FULL\nPSEARCH_ALG TWOLEVEL\n", 1, 2},
  };
  for (const Case& c : cases) {
    std::string text;
    // Up to three required lines have to go, which read() cannot do, so the text is built here.
    // PSEARCH_ALG is left out when the case brings its own.
    for (const auto& kv : requiredLines())
      if (kv.first != "RANGE" && kv.first != "PIXEL" &&
          !(kv.first == "PSEARCH_ALG" && c.lines.find("PSEARCH") != std::string::npos))
        text += kv.second + "\n";
    EXPECT_EQ(readText(text + c.lines), c.ok) << c.lines << err_;
    if (c.ok) {
      EXPECT_EQ(fCodeP, c.fP) << c.lines;
    } else {
      EXPECT_NE(err_.find("INVALID SEARCH RANGE"), std::string::npos);
    }
  }
}

TEST_F(ParamFile, FrameRatesAndAspectRatiosTakeTheirCodes) {
  struct Rate {
    std::string text;
    int code, rounded, integral;
  };
  // The code is the value for the sequence header, the rounded rate is the nearest whole number,
  // and the last column tells whether the rate was whole to begin with. 29.97 gives code 4, 30 and
  // 0, which sets it apart from a true 30 with code 5.
  const Rate rates[] = {{"23.976", 1, 24, 0}, {"24", 2, 24, 1}, {"25", 3, 25, 1},
                        {"29.97", 4, 30, 0},  {"30", 5, 30, 1}, {"50", 6, 50, 1},
                        {"59.94", 7, 60, 0},  {"60", 8, 60, 1}};
  for (const Rate& r : rates) {
    ASSERT_EQ(read("FRAME_RATE " + r.text + "\n"), 1) << err_;
    EXPECT_EQ(frameRate, r.code) << r.text;
    EXPECT_EQ(frameRateRounded, r.rounded) << r.text;
    EXPECT_EQ(frameRateInteger, r.integral) << r.text;
  }
  // A rate without a code would write code 0 into the stream: refused.
  EXPECT_EQ(read("FRAME_RATE 29.9\n"), 0);
  EXPECT_NE(err_.find("INVALID FRAME RATE: 29.9 frames/sec"), std::string::npos) << err_;

  struct Aspect {
    std::string text;
    int code;
  };
  // The codes run from 1 to 14, and the cases take both ends and two values between them. A ratio
  // without a code, such as 0.5 below, is refused and not moved to the nearest one.
  const Aspect aspects[] = {{"1.0", 1}, {"0.6735", 2}, {"0.9157", 8}, {"1.2015", 14}};
  for (const Aspect& a : aspects) {
    ASSERT_EQ(read("ASPECT_RATIO " + a.text + "\n"), 1) << err_;
    EXPECT_EQ(aspectRatio, a.code) << a.text;
  }
  EXPECT_EQ(read("ASPECT_RATIO 0.5\n"), 0);
  EXPECT_NE(err_.find("INVALID ASPECT RATIO: 0.5"), std::string::npos) << err_;
}

// Values far outside every table, infinite or not a number are refused like
// any other rate or ratio without a code (casting them to int was undefined).
TEST_F(ParamFile, HugeInfiniteAndNanRatesAndRatiosAreRefused) {
  struct Case {
    std::string line, message;
  };
  const Case cases[] = {
      {bq_test::readFile(bq_test::dataDir() + "video/frame-rate-float-cast.param"),
       "INVALID FRAME RATE: 1e10"},
      {bq_test::readFile(bq_test::dataDir() + "video/shape-ratio-float-cast.param"),
       "INVALID ASPECT RATIO: 1e10"},
      {"FRAME_RATE inf\n", "INVALID FRAME RATE: inf"},
      {"FRAME_RATE -1e30\n", "INVALID FRAME RATE: -1e30"},
      {"FRAME_RATE nan\n", "INVALID FRAME RATE: nan"},
      {"ASPECT_RATIO 3e38\n", "INVALID ASPECT RATIO: 3e38"},
      {"ASPECT_RATIO -inf\n", "INVALID ASPECT RATIO: -inf"},
      {"ASPECT_RATIO nan\n", "INVALID ASPECT RATIO: nan"},
      // A bit rate or buffer size is read whole: "1e30" is not 1 bit/s, and a
      // value the sequence header cannot carry is not cut to one it can.
      {"BIT_RATE 1e30\n", "BIT_RATE 1e30 is above the largest rate"},
      {"BIT_RATE 104856801\n", "BIT_RATE 104856801 is above the largest rate"},
      {"BIT_RATE inf\n", "BIT_RATE inf is not a number"},
      {"BIT_RATE -inf\n", "BIT_RATE -inf is not a number"},
      {"BIT_RATE nan\n", "BIT_RATE nan is not a number"},
      {"BIT_RATE 1000kbps\n", "BIT_RATE 1000kbps is not a number"},
      {"BUFFER_SIZE 1e30\n", "BUFFER_SIZE 1e30 is above the largest buffer"},
      {"BUFFER_SIZE 16760833\n", "BUFFER_SIZE 16760833 is above the largest buffer"},
      {"BUFFER_SIZE 20000000\n", "BUFFER_SIZE 20000000 is above the largest buffer"},
      {"BUFFER_SIZE inf\n", "BUFFER_SIZE inf is not a number"},
      {"BUFFER_SIZE nan\n", "BUFFER_SIZE nan is not a number"},
      {"BUFFER_SIZE 2e5x\n", "BUFFER_SIZE 2e5x is not a number"},
  };
  for (const Case& c : cases) {
    // An empty case would add nothing to the required lines, and the file would then be read with
    // success. This stops the test with a plain cause if a data file gives no text.
    ASSERT_FALSE(c.line.empty());
    EXPECT_EQ(read(c.line), 0) << c.line;
    EXPECT_NE(err_.find(c.message), std::string::npos) << c.line << err_;
  }
}

TEST_F(ParamFile, InputListRangesExpandToFileNames) {
  struct Case {
    std::string line;
    std::vector<std::string> want;
  };
  // The star is replaced by the number, and a name without a star is repeated. The expected count
  // is the range length divided by the step, rounded down: 1-10+3 gives 10 / 3 = 3 names, so f10
  // is not among them. A leading zero in the first number fixes the width: 01 means two digits, so
  // 100 appears as 00. Text in back quotes is run as a command whose output lines are the names.
  const Case cases[] = {
      {"f*.ppm [1-10+3]", {"f1.ppm", "f4.ppm", "f7.ppm"}},
      {"movie.ppm [1-3]", {"movie.ppm", "movie.ppm", "movie.ppm"}},
      {"f* [09-11]", {"f09", "f10", "f11"}},
      {"f*.y [01-199+99]", {"f01.y", "f00.y"}},
      {"single.ppm", {"single.ppm"}},
      {"`printf 'x1.ppm\\nx2.ppm\\n'`", {"x1.ppm", "x2.ppm"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(read("INPUT\n" + c.line + "\nEND_INPUT\n", "INPUT"), 1) << c.line << err_;
    EXPECT_EQ(names(), c.want) << c.line;
  }
  // With the width set by "000", the names stay three digits long over the whole range. An index
  // equal to the count is past the end and gives an empty string, not a failure.
  ASSERT_EQ(read("INPUT\nframe*.ppm [000-099]\nEND_INPUT\n", "INPUT"), 1) << err_;
  ASSERT_EQ(numInputFiles, 100);
  EXPECT_EQ(GetNthInputFileName(0), "frame000.ppm");
  EXPECT_EQ(GetNthInputFileName(99), "frame099.ppm");
  EXPECT_EQ(GetNthInputFileName(42), "frame042.ppm");
  EXPECT_EQ(GetNthInputFileName(100), "");
}

TEST_F(ParamFile, BadInputListLinesAreRefusedWithTheirMessages) {
  struct Case {
    std::string line, message;
  };
  // A range that is malformed, reversed, too large or has an unusable step fails the whole read.
  // The last case is refused although its step has the value 1, so the number of digits matters as
  // well as the value. A command that exits with a nonzero status is also a refusal.
  const Case cases[] = {
      {"f*.ppm 1-3]", "(no '[')"},
      {"f*.ppm [1:3]", "(no '-')"},
      {"f*.ppm [5-3]", "Beginning of input range is higher than end."},
      {"f*.ppm [1-3x]", "(no ']')"},
      // A step of 0 would divide by zero.
      {"f*.ppm [1-3+0]", "step"},
      {"`exit 3`", "failed"},
      {"f*.ppm [1-99999999999]", "number too large"},
      {"f*.ppm [1-999999999+0000000000001]", "step"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read("INPUT\n" + c.line + "\nEND_INPUT\n", "INPUT"), 0) << c.line;
    EXPECT_NE(err_.find(c.message), std::string::npos) << c.line << ": " << err_;
  }
}

TEST_F(ParamFile, AListOfMoreFramesThanCanBeCountedIsRefused) {
  // Two such ranges make 1,999,999,998 frames, which fits a 32-bit int with its limit of
  // 2,147,483,647. A third would bring the sum to 2,999,999,997, so it must be refused before the
  // count overflows. The last index of the accepted list falls on the last number of the second
  // range.
  std::string big = "a*.ppm [1-999999999]\n";
  ASSERT_EQ(read("INPUT\n" + big + big + "END_INPUT\n", "INPUT"), 1) << err_;
  EXPECT_EQ(numInputFiles, 1999999998);
  EXPECT_EQ(GetNthInputFileName(1999999997), "a999999999.ppm");
  EXPECT_EQ(read("INPUT\n" + big + big + big + "END_INPUT\n", "INPUT"), 0);
  EXPECT_NE(err_.find("more frames than can be counted"), std::string::npos) << err_;
}

TEST_F(ParamFile, MatrixEntriesAreCorrectedIntoRange) {
  // The first row ends in 300, above the limit, and the other seven end in 0, below it; they
  // become 255 and 1. Messages count rows and columns from 1 while qtable counts from 0 along the
  // rows, so element 1,8 is index 7 and element 8,8 is index 63.
  std::string rows = "8 16 19 22 26 27 29 300\n";
  for (int i = 1; i < 8; i++) rows += "1 2 3 4 5 6 7 0\n";
  ASSERT_EQ(read("IQTABLE\n" + rows), 1) << err_;
  EXPECT_NE(err_.find("Warning:  IQTable Element 1,8 (300) corrected to 1-255."),
            std::string::npos)
      << err_;
  EXPECT_NE(err_.find("Warning:  IQTable Element 8,8 (0) corrected to 1-255."), std::string::npos);
  EXPECT_EQ(qtable[7], 255);
  EXPECT_EQ(qtable[63], 1);
  EXPECT_EQ(qtable[9], 2);
  EXPECT_EQ(customQtable, 1);
  EXPECT_EQ(customNIQtable, 0);

  // The first intra entry must be 8, since MPEG-1 fixes the step of the intra DC coefficient. A
  // matrix of all 16 is therefore accepted with a warning and that one entry is changed.
  std::string first = "16 16 16 16 16 16 16 16\n";
  for (int i = 1; i < 8; i++) first += "16 16 16 16 16 16 16 16\n";
  ASSERT_EQ(read("IQTABLE\n" + first), 1);
  EXPECT_NE(err_.find("Element 1,1 reset to 8"), std::string::npos);
  EXPECT_EQ(qtable[0], 8);

  // A wrong value can be corrected but a missing one cannot, so a short row fails the read. This
  // message counts lines from 0, unlike the element messages above.
  ASSERT_EQ(read("NIQTABLE\n1 2 3\n"), 0);
  EXPECT_NE(err_.find("Line 0 of NIQTABLE doesn't have 8 elements!"), std::string::npos) << err_;
}

TEST_F(ParamFile, LongLinesAreReadWhole) {
  // Two ways of taking in text are covered: a value after its keyword and a line inside the input
  // list. Neither may be cut or split into two lines.
  std::string name = std::string(300, 'n') + ".mpg";
  ASSERT_EQ(read("OUTPUT " + name + "\n", "OUTPUT"), 1) << err_;
  EXPECT_EQ(outputFileName, name);
  std::string list = "INPUT\n" + std::string(400, 'f') + ".ppm\nEND_INPUT\n";
  ASSERT_EQ(read(list, "INPUT"), 1) << err_;
  EXPECT_EQ(numInputFiles, 1);
  EXPECT_EQ(GetNthInputFileName(0), std::string(400, 'f') + ".ppm");
}

TEST_F(ParamFile, TextAboveCode127IsKeptAtTheEndOfALine) {
  // Where char is signed, this byte is negative. Trimming blanks from the end of the line must not
  // take it for a blank or pass it unconverted to a character class function such as isspace.
  ASSERT_EQ(read("OUTPUT caf\xe9\n", "OUTPUT"), 1) << err_;
  EXPECT_EQ(outputFileName, "caf\xe9");
  // Blanks, tabs and the carriage return of a DOS line ending are all trimmed, so none of them
  // becomes part of the file name.
  ASSERT_EQ(read("OUTPUT x.mpg  \t\r\n", "OUTPUT"), 1);
  EXPECT_EQ(outputFileName, "x.mpg");
}

TEST_F(ParamFile, ValuesThatWouldBreakTheStreamAreRefused) {
  const char* lines[] = {"PQSCALE 0\n",  "PQSCALE 32\n",        "IQSCALE 0\n",
                         "BQSCALE 40\n", "SLICES_PER_FRAME 0\n", "REFERENCE_FRAME BOTH\n",
                         "PIXEL half\n", "PSEARCH_ALG exhaustive\n", "BSEARCH_ALG FAST\n",
                         "PATTERN PIB\n", "PATTERN BBB\n",      "PATTERN IXP\n",
                         "BASE_FILE_FORMAT GIF\n", "BIT_RATE 200000000\n", "TUNE k 30 20\n"};
  for (const char* l : lines) {
    // The keyword is the text before the first blank. Dropping it leaves the bad line as the sole
    // source of its setting, so a good required line cannot hide the refusal. For keywords that
    // are not required, nothing is dropped.
    std::string key(l, std::string(l).find(' '));
    EXPECT_EQ(read(l, key), 0) << l;
    EXPECT_FALSE(err_.empty()) << l;
  }
}

TEST_F(ParamFile, BitRateAndBufferSizeRoundToTheirUnits) {
  struct Case {
    std::string line;
    int mode;
    int32_t rate, buffer;
  };
  // Rates round up to a multiple of 400 bit/s and buffer sizes to a multiple of 16384 bits.
  // 1150001 becomes 2876 x 400 = 1150400, and 327681 becomes 21 x 16384 = 344064. The largest
  // accepted values are 262142 x 400 and 1023 x 16384. A rate of -1 goes with the variable rate
  // mode.
  const Case cases[] = {
      {"BIT_RATE 1\n", FIXED_RATE, 400, 327680},
      {"BIT_RATE 1150001\n", FIXED_RATE, 1150400, 327680},
      {"BIT_RATE 104856800\n", FIXED_RATE, 104856800, 327680},
      {"BIT_RATE 0\n", VARIABLE_RATE, -1, 327680},
      {"BIT_RATE -5\n", VARIABLE_RATE, -1, 327680},
      {"BUFFER_SIZE 1\n", VARIABLE_RATE, -1, 16384},
      {"BUFFER_SIZE 327681\n", VARIABLE_RATE, -1, 344064},
      {"BUFFER_SIZE 0\n", VARIABLE_RATE, -1, 327680},
      {"BUFFER_SIZE -5\n", VARIABLE_RATE, -1, 327680},
      {"BUFFER_SIZE 16760832\n", VARIABLE_RATE, -1, 16760832},
      // Numbers in any form a C reader takes, read exactly.
      {"BIT_RATE 1.15e6\n", FIXED_RATE, 1150000, 327680},
      {"BIT_RATE -1e30\n", VARIABLE_RATE, -1, 327680},
      {"BUFFER_SIZE 3.2768e5\n", VARIABLE_RATE, -1, 327680},
      {"BUFFER_SIZE 1.6384e4\n", VARIABLE_RATE, -1, 16384},
  };
  for (const Case& c : cases) {
    // The notice about a fallback goes to the standard output, while read() captures the standard
    // error. The two captures are separate, so one may run inside the other.
    testing::internal::CaptureStdout();
    ASSERT_EQ(read(c.line), 1) << c.line << err_;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(getRateMode(), c.mode) << c.line;
    EXPECT_EQ(getBitRate(), c.rate) << c.line;
    EXPECT_EQ(getBufferSize(), c.buffer) << c.line;
    // Zero and negative values are not refused: the read succeeds, the default stays in force and
    // a notice is printed. The remaining cases must be read without that notice.
    bool fallback = c.line == "BIT_RATE 0\n" || c.line == "BIT_RATE -5\n" || c.line == "BIT_RATE -1e30\n" ||
                    c.line == "BUFFER_SIZE 0\n" || c.line == "BUFFER_SIZE -5\n";
    EXPECT_EQ(out.find("Parameter File Error") != std::string::npos, fallback) << c.line;
  }
}

TEST_F(ParamFile, TuningLettersSetTheirOptions) {
  // A single number after k is not used: the settings are 20, 25 and 0.25, not 10. With three
  // numbers, as in the next read, they are the break, the end and the slope in that order.
  ASSERT_EQ(read("TUNE k 10\n"), 1) << err_;
  EXPECT_EQ(kill_dim, 1);
  EXPECT_EQ(kill_dim_break, 20);
  EXPECT_EQ(kill_dim_end, 25);
  EXPECT_FLOAT_EQ(kill_dim_slope, 0.25f);

  ASSERT_EQ(read("TUNE k 5 9 0.5\n"), 1) << err_;
  EXPECT_EQ(kill_dim_break, 5);
  EXPECT_EQ(kill_dim_end, 9);
  EXPECT_FLOAT_EQ(kill_dim_slope, 0.5f);

  // The letter d needs two numbers. With one, the read goes on with 1.0 for both scales and says
  // so, and the 2.0 is not used.
  ASSERT_EQ(read("TUNE d 2.0\n"), 1);
  EXPECT_EQ(SearchCompareMode, LOCAL_DCT);
  EXPECT_FLOAT_EQ(LocalDCTRateScale, 1.0f);
  EXPECT_NE(err_.find("Continuing with 1.0 1.0"), std::string::npos);

  ASSERT_EQ(read("TUNE D 3 4\n"), 1);
  EXPECT_FLOAT_EQ(LocalDCTRateScale, 3.0f);
  EXPECT_FLOAT_EQ(LocalDCTDistortScale, 4.0f);

  // TUNE may be given many times in one file, and the options add up.
  ASSERT_EQ(read("TUNE B 64\nTUNE n\nTUNE z\nTUNE u\nTUNE S 3 4\n"), 1) << err_;
  EXPECT_EQ(block_bound, 64);
  EXPECT_EQ(SearchCompareMode, NO_DC_SEARCH);
  EXPECT_EQ(IntraPBAllowed, 0);
  EXPECT_EQ(BSkipBlocks, 0);
  EXPECT_EQ(SquashMaxLum, 3);
  EXPECT_EQ(SquashMaxChr, 4);

  // An unknown letter draws a message but does not fail the read, and the option set before it
  // stays. A known letter with an illegal value, such as the negative slope below, does fail it.
  ASSERT_EQ(read("TUNE q\nTUNE x\n"), 1);
  EXPECT_EQ(SearchCompareMode, DO_Mean_Squared_Distortion);
  EXPECT_NE(err_.find("Unknown tuning (x) in parameter file."), std::string::npos) << err_;

  EXPECT_EQ(read("TUNE k 1 2 -1\n"), 0);
  EXPECT_NE(err_.find("slope < 0 is illegal"), std::string::npos);
}

class Specifics : public ::testing::Test {
 protected:
  std::string write(const std::string& text) {
    std::string path = dir_.file("x.specifics");
    std::ofstream(path) << text;
    return path;
  }
  // The switch, the file name and the defines are globals that Specifics_Init works from. Left
  // set, they would carry this test's file into later tests.
  void TearDown() override {
    Specifics_Reset();
    specificsOn = 0;
    specificsFile.clear();
    specificsDefines.clear();
  }
  bq_test::TempDir dir_;
};

TEST_F(Specifics, VersionTwoScalesCarryWhatTheClampLeavesOver) {
  // In version 2 a signed block scale is a change to the current scale and an unsigned one is
  // absolute. The lookups of blocks 5 to 9 must keep their order, because what the clamp cuts off
  // is carried from one lookup to the next.
  specificsFile = write(
      "version 2\n"
      "frame 3 p 30\n"
      "slice 1 12\n"
      "block 5 +3\n"
      "block 6 +0\n"
      "block 7 -40\n"
      "block 8 20\n"
      "block 9 +1 f 4 -2\n"
      "block 10 +1 b 6 8\n"
      "block 11 +1 i 1 2 3 4\n"
      "block 12 +1 skip\n"
      "frame 4 i 0\n");
  specificsOn = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(Specifics_Init(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(access((specificsFile + ".cpp").c_str(), F_OK), -1) << "preprocessed file left behind";
  BlockMotion* m = nullptr;
  EXPECT_EQ(SpecTypeLookup(3), 2);
  EXPECT_EQ(SpecTypeLookup(4), 1);
  EXPECT_EQ(SpecTypeLookup(5), -1);
  // The second argument picks the level: 0 for the frame, 1 for a slice, 2 for a block. The third
  // is the slice or block number and the last is the scale now in use. A result of -1 means that
  // no scale is given there.
  EXPECT_EQ(SpecLookup(3, 0, 0, &m, 10), 30);
  EXPECT_EQ(SpecLookup(4, 0, 0, &m, 10), -1);
  EXPECT_EQ(SpecLookup(3, 1, 1, &m, 10), 12);
  EXPECT_EQ(SpecLookup(3, 1, 2, &m, 10), -1);
  // 30 + 3 is clamped to 31 and 2 is carried.
  EXPECT_EQ(SpecLookup(3, 2, 5, &m, 30), 31);
  EXPECT_EQ(m, nullptr);
  // A change of 0 keeps the current scale.
  EXPECT_EQ(SpecLookup(3, 2, 6, &m, 17), 17);
  // -40 + 2 carried: 10 - 38 is clamped to 1, -27 carried.
  EXPECT_EQ(SpecLookup(3, 2, 7, &m, 10), 1);
  // An absolute scale clears the carry.
  EXPECT_EQ(SpecLookup(3, 2, 8, &m, 10), 20);
  EXPECT_EQ(SpecLookup(3, 2, 9, &m, 10), 11);
  // The pointer is set when the block line also carries motion. The type is 1 for f, 2 for b, 3
  // for i and 0 for skip; for i the four numbers are the forward pair followed by the backward
  // pair.
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->typ, 1);
  EXPECT_EQ(m->fx, 4);
  EXPECT_EQ(m->fy, -2);
  SpecLookup(3, 2, 10, &m, 10);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->typ, 2);
  EXPECT_EQ(m->bx, 6);
  SpecLookup(3, 2, 11, &m, 10);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->typ, 3);
  EXPECT_EQ(m->by, 4);
  SpecLookup(3, 2, 12, &m, 10);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->typ, 0);
  EXPECT_EQ(SpecLookup(3, 2, 13, &m, 10), -1);
}

TEST_F(Specifics, AForcedIFrameRestartsThePattern) {
  specificsFile = write("version 1\nframe 2 i 0\nframe 9 b 0\n");
  specificsOn = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(Specifics_Init(), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(SetFramePattern("IPPP"), 1);
  std::string types;
  for (int i = 0; i < 11; i++) types.push_back(FType_Type(i));
  // Frame 2 is forced to I and the pattern starts again from it; frame 9 is forced to B.
  EXPECT_EQ(types, "ipipppippbi");
  // The fixture's TearDown does not clear the frame types, so the test does it here.
  FType_Reset();
}

TEST_F(Specifics, ThePreprocessorSeesTheDefines) {
  specificsFile = write(
      "version 1\n"
      "#ifdef FAST\n"
      "frame 0 i 4\n"
      "#else\n"
      "frame 0 i 20\n"
      "#endif\n");
  specificsDefines = "-DFAST";
  specificsOn = 1;
  testing::internal::CaptureStdout();
  ASSERT_EQ(Specifics_Init(), 1);
  testing::internal::GetCapturedStdout();
  // The three possible outcomes have different numbers: 4 if the define arrived, 20 if it did not,
  // and 10 for the scale passed in. A frame lookup takes a null motion pointer.
  EXPECT_EQ(SpecLookup(0, 0, 0, nullptr, 10), 4);
}

TEST_F(Specifics, AFileWithoutVersionFailsTheRun) {
  specificsFile = write("frame 0 i 4\n");
  specificsOn = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Specifics_Init(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Must specify version at beginning of specifics file"), std::string::npos);
}

TEST_F(Specifics, AMissingFileFailsTheRun) {
  specificsFile = dir_.file("none.specifics");
  specificsOn = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Specifics_Init(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error with specifics file, cannot open"), std::string::npos) << err;
}

}  // namespace

namespace {

TEST(Tuning, StatisticsFileStartsWithTheMatricesAndScales) {
  bq_test::TempDir dir;
  std::string stats = dir.file("q.txt");
  ResetParamSettings();
  outputFileName = "movie.mpg";
  SetIQScale(3);
  SetPQScale(5);
  SetBQScale(7);
  // The argument is what would follow the word TUNE. The second c asks for the detailed
  // statistics.
  ASSERT_EQ(ParseTuneParam(("c " + stats + " c").c_str()), 1);
  EXPECT_EQ(collect_quant, 1);
  EXPECT_EQ(collect_quant_detailed, 1);
  // The output name and the three scales have to be set before this call, since they go into the
  // head of the statistics file.
  Tune_Init();
  EXPECT_EQ(pureDCT, 1);
  ResetTuneSettings();  // closes the file
  EXPECT_EQ(pureDCT, 0);
  std::string text = bq_test::readFile(stats);
  // The head holds the output name, the 64 intra weights, the 64 non-intra weights, which are all
  // 16 by default, the I, P and B scales, and an empty line.
  std::string want = "# movie.mpg\n#";
  for (int i = 0; i < 64; i++) want += " " + std::to_string(default_qtable[i]);
  want += "\n#";
  for (int i = 0; i < 64; i++) want += " 16";
  want += "\n# 3 5 7\n\n";
  EXPECT_EQ(text, want);
  ResetParamSettings();
}

TEST(Tuning, LaplaceReconstructionTurnsOnTheMeasures) {
  ResetParamSettings();
  // Both switches are cleared first, so that a 1 found afterwards can come from nothing but the
  // calls in between.
  decodeRefFrames = printSNR = 0;
  ASSERT_EQ(ParseTuneParam("l"), 1);
  EXPECT_EQ(DoLaplace, 1);
  Tune_Init();
  EXPECT_EQ(decodeRefFrames, 1);
  EXPECT_EQ(printSNR, 1);
  ResetParamSettings();
  decodeRefFrames = printSNR = 0;
}

TEST(Tuning, LaplaceValuesWorkedByHand) {
  // n = 4 blocks, sums L1 = 8 and L2 = 2 at position 5 of class 1:
  // v = (4 x 8 + 2 x 2) / (3 x 4) = 3, lambda = sqrt(2) / sqrt(3).
  LaplaceNum = 4;
  memset(L1, 0, sizeof(L1));
  memset(L2, 0, sizeof(L2));
  L1[1][5] = 8;
  L2[1][5] = 2;
  CalcLambdas();
  EXPECT_NEAR(Lambdas[1][5], std::sqrt(2.0 / 3.0), 1e-12);

  // Lambda 0.1 at scan position 1 (natural position 1, intra weight 16), scale 1:
  // level 1 -> |u| = 1.950, rounded up to 2, made odd toward zero: 1;
  // level 3 -> |u| = 5.950, 6, then 5; signs follow the level; DC is 8 x level.
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 64; k++) Lambdas[c][k] = 0.1;
  LaplaceCnum = 0;
  FlatBlock in;
  memset(in, 0, sizeof(in));
  in[0] = 12;
  in[1] = 3;
  in[2] = -1;
  Block out;
  Mpost_UnQuantZigBlockLaplace(in, out, 1, 1);
  EXPECT_EQ(out[0][0], 96);
  EXPECT_EQ(out[0][1], 5);
  // Scan position 2 is natural position 8, weight 16 as well.
  EXPECT_EQ(out[1][0], -1);
  // A level of 0 stays 0; the reconstruction moves nonzero levels alone.
  EXPECT_EQ(out[1][1], 0);
  LaplaceNum = 0;
  memset(Lambdas, 0, sizeof(Lambdas));

  Block a, b;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      // One block varies down the rows and the other across the columns, so neither matches the
      // other off the diagonal. The expected 672 is the plain sum of squares, not divided by the
      // 64 samples.
      a[r][c] = static_cast<int16_t>(r);
      b[r][c] = static_cast<int16_t>(c);
    }
  // Sum of (r - c)^2 over the block: 2 x 8 x 140 - 2 x 28 x 28 = 672.
  EXPECT_EQ(mse(a, b), 672);
}

}  // namespace

namespace {

// Same idea as ParamFile, with its own reader, for settings that depend on one another. A case may
// name one required keyword to leave out.
class ParamChecks : public ::testing::Test {
 protected:
  int read(const std::string& extra, const std::string& drop = "") {
    std::string text;
    for (const auto& kv : requiredLines())
      if (kv.first != drop) text += kv.second + "\n";
    std::string path = dir_.file("params.txt");
    std::ofstream(path) << text + extra;
    ResetParamSettings();
    testing::internal::CaptureStderr();
    int r = ReadParamFile(path.c_str(), 0);
    err_ = testing::internal::GetCapturedStderr();
    return r;
  }
  void TearDown() override { ResetParamSettings(); }
  bq_test::TempDir dir_;
  std::string err_;
};

TEST_F(ParamChecks, SettingsThatNeedEachOtherAreCheckedAtTheEnd) {
  struct Case {
    std::string lines;
    int ok;
    std::string message;
  };
  const Case cases[] = {
      {"BASE_FILE_FORMAT YUV\n", 0, "YUV format used but YUV_SIZE not given"},
      {"BASE_FILE_FORMAT YUV\nYUV_SIZE 100x50\n", 1, "defaulting to Marwick YUV (EYUV)"},
      {"BASE_FILE_FORMAT Y\nY_SIZE 64x48\nYUV_FORMAT ABEKAS\n", 1, ""},
      {"IO_SERVER_CONVERT cat\n", 0, "must have either both IO_SERVER_CONVERT and SLAVE_CONVERT"},
      {"IO_SERVER_CONVERT cat\nSLAVE_CONVERT cat\n", 1, ""},
      {"SPECIFICS_DEFINES -DX\n", 0, "does not make sense to define Specifics file options"},
      {"PARALLEL\nhost user /bin/enc\nEND_PARALLEL\n", 0, "Specify SIZE WxH for parallel encoding"},
      {"PARALLEL\nhost user /bin/enc\nREMOTE h2 u2 /bin/e2 /p2\nEND_PARALLEL\nSIZE 64x48\n", 1, ""},
  };
  for (const Case& c : cases) {
    // A case that starts with BASE brings its own file format, so the required line is left out;
    // for the others nothing is dropped.
    EXPECT_EQ(read(c.lines, c.lines.rfind("BASE", 0) == 0 ? "BASE_FILE_FORMAT" : ""), c.ok) << c.lines << err_;
    if (!c.message.empty()) {
      EXPECT_NE(err_.find(c.message), std::string::npos) << c.lines << err_;
    }
  }
  // This looks at the last case of the table, which lists one plain host and one REMOTE host. It
  // has to stay ahead of the next read, which resets the count.
  EXPECT_EQ(numMachines, 2);
  // The given size is kept as the real size, and the coded size is cut down to whole 16 x 16
  // macroblocks: 100 becomes 96 and 50 becomes 48.
  ASSERT_EQ(read("BASE_FILE_FORMAT YUV\nYUV_SIZE 100x50\n", "BASE_FILE_FORMAT"), 1);
  EXPECT_EQ(yuvConversion, "EYUV");
  EXPECT_EQ(realWidth, 100);
  EXPECT_EQ(realHeight, 50);
  EXPECT_EQ(yuvWidth, 96);
  EXPECT_EQ(yuvHeight, 48);
  // INPUT may be absent because the standard input is used, and SIZE is given, so the refusal can
  // come from the mix of standard input and parallel encoding alone.
  EXPECT_EQ(read("INPUT_DIR stdin\nPARALLEL\nEND_PARALLEL\nSIZE 64x48\n", "INPUT"), 0);
  EXPECT_NE(err_.find("stdin reading for parallel execution not enabled yet"), std::string::npos);
}

TEST_F(ParamChecks, OtherKeywordsSetTheirSettings) {
  ASSERT_EQ(read("GAMMA 2.2\nRESIZE 100x70\nSEQUENCE_SIZE 3\nFORCE_ENCODE_LAST_FRAME\n"
                 "FORCE_I_ALIGN\nUSER_DATA notes.txt\nPARALLEL_TIME_CHUNKS 7\nRSH ssh\n"
                 "GOP_INPUT_DIR g\nFRAME_INPUT_DIR f\n"),
            1)
      << err_;
  EXPECT_EQ(GammaCorrection, 1);
  EXPECT_FLOAT_EQ(GammaValue, 2.2f);
  // RESIZE is also cut down to multiples of 16: 100 x 70 becomes 96 x 64.
  EXPECT_EQ(outputWidth, 96);
  EXPECT_EQ(outputHeight, 64);
  EXPECT_EQ(mult_seq_headers, 3);
  EXPECT_EQ(forceEncodeLast, 1);
  EXPECT_EQ(forceIalign, 1);
  EXPECT_EQ(userDataFileName, "notes.txt");
  EXPECT_EQ(parallelTimeChunks, 7);
  EXPECT_EQ(currentGOPPath, "g");
  EXPECT_EQ(currentFramePath, "f");
}

TEST(Tuning, PerScaleDistortionFilesAreOpenedForEveryScale) {
  bq_test::TempDir dir;
  std::string prefix = dir.file("d");
  ResetParamSettings();
  ASSERT_EQ(ParseTuneParam(("w " + prefix + " t").c_str()), 1);
  EXPECT_EQ(WriteDistortionNumbers, 1);
  EXPECT_EQ(collect_distortion_detailed, 2);
  // Quantizer scales run from 1 to 31 while the tables start at 0, so scale q has its rate and
  // distortion files at index q - 1.
  for (int q = 1; q <= 31; q++) {
    EXPECT_NE(fp_table_rate[q - 1], nullptr) << q;
    EXPECT_NE(fp_table_dist[q - 1], nullptr) << q;
  }
  ResetParamSettings();
  // File names are the prefix, then "rate" or "dist", then the scale. The two checks take one end
  // of the range from each kind, and the files must still be there after the reset.
  EXPECT_EQ(access((prefix + "rate31").c_str(), F_OK), 0);
  EXPECT_EQ(access((prefix + "dist1").c_str(), F_OK), 0);
  // A folder that does not exist refuses the setting.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ParseTuneParam(("w " + dir.file("no/such/d") + " t").c_str()), 0);
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStdout();
  ResetParamSettings();
  testing::internal::GetCapturedStdout();
}

}  // namespace
