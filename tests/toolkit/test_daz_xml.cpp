// The XML reader: handlers, return codes, diagnostics, encodings and nesting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "toolkit/daz_xml.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The handlers share this log because they ignore their user pointer. The DazXml fixture empties
// it before each test, and tests with several rounds empty it again themselves.
std::vector<std::string> g_events;

// Records each element with its attributes converted to the parse encoding.
void recordStart(void*, const char* name, const char** atts) {
  std::string e = std::string("+") + name;
  // atts alternates names and values and ends with a null pointer, so the loop moves two entries
  // at a time and tests only the name.
  for (int i = 0; atts[i]; i += 2) {
    char buf[200];
    // The limit is one less than the buffer because it does not count the terminating zero. The
    // value is copied into e here, before buf is reused for the next attribute.
    e += std::string(" ") + atts[i] + "=" + daz_xml_char_value(atts[i + 1], buf, 199);
  }
  g_events.push_back(e);
}
void recordEnd(void*, const char* name) { g_events.push_back(std::string("-") + name); }
// The string is built from pointer and length, so nothing here relies on a zero after the text.
void recordText(void*, const char* text, int len) { g_events.push_back("t:" + std::string(text, len)); }
void recordCdataStart(void*) { g_events.push_back("[cdata"); }
void recordCdataEnd(void*) { g_events.push_back("cdata]"); }

// Parses a document held in memory and hands back the raw return code, so that tests can check
// failures too. The length is counted in bytes. With the default encoding a lone \xe9 in a test
// document is one valid character.
int parseString(const std::string& doc, const char* encoding = "ISO-8859-1") {
  return daz_xml_parse_buffer(doc.data(), static_cast<int>(doc.size()), encoding);
}

// Handlers and converter are set through calls that take no parser object, so they outlive the
// test that set them. The fixture resets both, along with the event log, to keep the tests
// independent of their order.
class DazXml : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  void TearDown() override {
    // Leave nothing set for the next test.
    daz_xml_element_start_handler(nullptr);
    daz_xml_element_end_handler(nullptr);
    daz_xml_cdata_handler(nullptr, nullptr, nullptr);
    // This runs after every test of the fixture, including those that never started a converter.
    daz_xml_iconv_stop();
  }
};

TEST_F(DazXml, ParsesWorkspaceFileIntoIso88591) {
  daz_xml_element_start_handler(recordStart);
  daz_xml_element_end_handler(recordEnd);
  daz_xml_cdata_handler(nullptr, nullptr, nullptr);
  ASSERT_EQ(daz_xml_parse_file((bq_test::dataDir() + "xml/workspace.xml").c_str(), "ISO-8859-1"), 1);
  // Accented letters are expected as single bytes, for example \xe8 in the file attribute, because
  // the values are converted to the encoding passed to the parse. Attributes keep their document
  // order.
  const std::vector<std::string> expected = {
      "+workspace version=3.2",
      "+model file=sc\xe8nes/rue.obj scale=1.0",
      "-model",
      "+element name=\xc9l\xe9ment 1 type=points step=2.5",
      "-element",
      "+element name=b type=zone",
      "-element",
      "-workspace",
  };
  EXPECT_EQ(g_events, expected);
}

TEST_F(DazXml, FileLongerThanOneReadPiece) {
  bq_test::TempDir tmp;
  std::string doc = "<list>";
  // An item takes 12 bytes plus its digits, so the 1000 items make 14890 bytes and the whole
  // document 14903, well over the 8192 checked below.
  for (int i = 0; i < 1000; i++) doc += "<item n=\"" + std::to_string(i) + "\"/>";
  doc += "</list>";
  ASSERT_GT(doc.size(), 4 * 2048u);
  ASSERT_TRUE(bq_test::writeFile(tmp.file("big.xml"), doc));
  daz_xml_element_start_handler(recordStart);
  ASSERT_EQ(daz_xml_parse_file(tmp.file("big.xml").c_str(), "ISO-8859-1"), 1);
  // Only a start handler is set, so the count is one event for list plus 1000 for the items, and
  // index 1000 holds the last item.
  ASSERT_EQ(g_events.size(), 1001u);
  EXPECT_EQ(g_events[1000], "+item n=999");
}

TEST_F(DazXml, ReturnCodesAndDiagnostics) {
  bq_test::TempDir tmp;
  struct Case {
    const char* name;
    std::string path;
    int expected;
    const char* out;  // expected in the standard output (or "")
    const char* err;  // expected in the standard error (or "")
  };
  // The parse error has to stay last: the check after the loop looks at the events that this case
  // leaves behind.
  const std::vector<Case> cases = {
      {"missing file", tmp.file("none.xml"), -1,
       "\n daz_xml_parse_file: Unable to open/read file '", ""},
      {"a folder cannot be read", tmp.path(), -10, "\n daz_xml_parse_file: Read error - : ", ""},
      {"parse error", bq_test::dataDir() + "xml/broken.xml", -20, "",
       "\n daz_xml_parse_file: Parse error at line 3: mismatched tag\n file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied each round so that only the events of the last case remain after the loop.
    g_events.clear();
    // Set again each round, because a parse that has run clears the handlers and the next one
    // would be refused with -1.
    daz_xml_element_start_handler(recordStart);
    CaptureStdout();
    CaptureStderr();
    EXPECT_EQ(daz_xml_parse_file(c.path.c_str(), "ISO-8859-1"), c.expected);
    const std::string out = GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    // An empty expected text is found at position 0 of any output, so "" places no demand on that
    // stream.
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }
  // The handlers called before the error keep their effect.
  EXPECT_EQ(g_events, (std::vector<std::string>{"+a", "+b"}));
}

TEST_F(DazXml, BufferParseReturnCodes) {
  struct Case {
    const char* name;
    std::string doc;
    int expected;
  };
  // A document that ends too early fails just like a wrong one: the buffer is taken as the whole
  // input, so an open element, an open tag or no content at all gives -20.
  const std::vector<Case> cases = {
      {"whole document", "<a><b/></a>", 1},
      {"document cut short", "<a><b/>", -20},
      {"cut inside a tag", "<a><b x=\"1", -20},
      {"empty buffer", "", -20},
      {"mismatched tag", "<a></b>", -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    daz_xml_element_start_handler(recordStart);
    CaptureStdout();
    EXPECT_EQ(parseString(c.doc), c.expected);
    const std::string out = GetCapturedStdout();
    // Compares two truth values, so the check works both ways: the message must appear with -20
    // and must be absent after a success.
    EXPECT_EQ(out.find("\n daz_xml_parse_buffer: Parse error at line ") != std::string::npos,
              c.expected == -20)
        << out;
  }
}

TEST_F(DazXml, HandlersAreClearedAfterEveryParse) {
  daz_xml_element_start_handler(recordStart);
  daz_xml_element_end_handler(recordEnd);
  ASSERT_EQ(parseString("<a/>"), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"+a", "-a"}));
  // Also after a failed parse.
  daz_xml_element_start_handler(recordStart);
  CaptureStdout();
  EXPECT_EQ(parseString("<a>"), -20);
  // Ends the first capture and drops its parse error text, so that the next capture holds only the
  // message of the refused start.
  GetCapturedStdout();
  CaptureStdout();
  // The document is valid. The parse is refused because the failed one before it cleared the start
  // handler.
  EXPECT_EQ(parseString("<a/>"), -1);
  EXPECT_EQ(GetCapturedStdout(), "\n daz_xml_parse_start: Define at least element_start callback");
}

TEST_F(DazXml, NoStartHandlerLeavesOthersSet) {
  daz_xml_element_end_handler(recordEnd);
  CaptureStdout();
  // The refusal comes before any parsing, so it does not clear the handlers as a finished or
  // failed parse does.
  EXPECT_EQ(parseString("<a/>"), -1);
  EXPECT_EQ(GetCapturedStdout(), "\n daz_xml_parse_start: Define at least element_start callback");
  // The end handler stayed set and serves the next parse.
  daz_xml_element_start_handler(recordStart);
  // The "-a" event can only come from the end handler set before the refused attempt, since just
  // the start handler was added in between.
  EXPECT_EQ(parseString("<a/>"), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"+a", "-a"}));
}

TEST_F(DazXml, UnknownEncodingFailsToStartAndKeepsHandlers) {
  daz_xml_element_start_handler(recordStart);
  CaptureStderr();
  EXPECT_EQ(parseString("<a/>", "NO-SUCH-ENCODING"), -1);
  // Ends the capture without checking the text; only the return code matters in this test.
  GetCapturedStderr();
  // No handler is set again here, so success shows that the failed start left the first one in
  // place.
  EXPECT_EQ(parseString("<a/>"), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"+a"}));
}

TEST_F(DazXml, CharacterDataAndCdataSections) {
  daz_xml_element_start_handler(recordStart);
  daz_xml_cdata_handler(recordText, recordCdataStart, recordCdataEnd);
  // Inside the CDATA section <y> is plain text, so it reaches the text handler between the two
  // section events and starts no element. No end handler is set, hence no "-a".
  ASSERT_EQ(parseString("<a>x<![CDATA[<y>]]></a>"), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"+a", "t:x", "[cdata", "t:<y>", "cdata]"}));
}

TEST_F(DazXml, GivenEncodingOverridesTheDeclaration) {
  daz_xml_element_start_handler(recordStart);
  // The byte \xe9 followed by a quote is malformed UTF-8, so this parse can succeed only if the
  // encoding argument wins over the declaration.
  ASSERT_EQ(parseString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"\xe9\"/>"), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"+a v=\xe9"}));
}

// The same attribute in two forms: g_raw as the parser hands it over, in UTF-8, and g_value after
// conversion to the encoding of the parse.
std::string g_raw, g_value;
void keepValue(void*, const char*, const char** atts) {
  const char* v = daz_xml_attr_value("v", atts);
  g_raw = v ? v : "";
  char buf[64];
  g_value = daz_xml_char_value(v, buf, 63);
}

TEST_F(DazXml, CharacterOutsideTheEncodingCutsTheValue) {
  struct Case {
    const char* doc;
    const char* raw;
    const char* value;
  };
  // ISO-8859-1 has no euro sign, so "ab", euro, "cd" gives "ab": the value ends at the first
  // character that cannot be converted and the "cd" after it is lost too. When that character
  // comes first, the result is empty. The literals are split before "cd" because a hex escape
  // takes in every hex digit that follows it.
  const std::vector<Case> cases = {
      {"<a v=\"caf\xe9\"/>", "caf\xc3\xa9", "caf\xe9"},
      {"<a v=\"ab&#x20AC;cd\"/>", "ab\xe2\x82\xac" "cd", "ab"},  // the euro sign
      {"<a v=\"&#x4E2D;x\"/>", "\xe4\xb8\xad" "x", ""},
      {"<a v=\"\"/>", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    daz_xml_element_start_handler(keepValue);
    // The parse still succeeds when a value is cut, so the return code does not tell a caller that
    // text was lost.
    ASSERT_EQ(parseString(c.doc), 1);
    EXPECT_EQ(g_raw, c.raw);
    EXPECT_EQ(g_value, c.value);
  }
}

TEST_F(DazXml, AttrValueFindsFirstExactName) {
  // Names and values alternate and a null ends the list. The name "a" appears twice, so the lookup
  // must stop at the first pair and return "1", not "3". Names are compared with their case.
  const char* atts[] = {"a", "1", "b", "2", "a", "3", nullptr};
  EXPECT_STREQ(daz_xml_attr_value("a", atts), "1");
  EXPECT_STREQ(daz_xml_attr_value("b", atts), "2");
  EXPECT_EQ(daz_xml_attr_value("A", atts), nullptr);
  EXPECT_EQ(daz_xml_attr_value("c", atts), nullptr);
  EXPECT_EQ(daz_xml_attr_value(nullptr, atts), nullptr);
  EXPECT_EQ(daz_xml_attr_value("a", nullptr), nullptr);
}

TEST_F(DazXml, CharValueOutsideParse) {
  // No converter: a plain copy, limited to max bytes.
  char buf[8];
  // The text is five bytes, within the limit of 7, and comes back unchanged because no converter
  // is active.
  EXPECT_STREQ(daz_xml_char_value("\xc3\xa9t\xc3\xa9", buf, 7), "\xc3\xa9t\xc3\xa9");
  EXPECT_STREQ(daz_xml_char_value("abcdefgh", buf, 3), "abc");
  EXPECT_EQ(daz_xml_char_value(nullptr, buf, 7), nullptr);
  // With a null buffer the function allocates the result, which the caller must release with free.
  // The limit of 0 does not shorten it: all of "new" comes back.
  char* fresh = daz_xml_char_value("new", nullptr, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh, "new");
  std::free(fresh);

  // A converter of its own until stopped.
  ASSERT_EQ(daz_xml_iconv_start("ISO-8859-1", "UTF-8"), 1);
  EXPECT_STREQ(daz_xml_char_value("\xc3\xa9t\xc3\xa9", buf, 7), "\xe9t\xe9");
  char* converted = daz_xml_char_value("d\xc3\xa9j\xc3\xa0", nullptr, 0);
  EXPECT_STREQ(converted, "d\xe9j\xe0");
  std::free(converted);
  daz_xml_iconv_stop();
  EXPECT_STREQ(daz_xml_char_value("\xc3\xa9", buf, 7), "\xc3\xa9");

  CaptureStderr();
  EXPECT_EQ(daz_xml_iconv_start("NO-SUCH-ENCODING", "UTF-8"), -1);
  EXPECT_EQ(GetCapturedStderr(), "\n daz_xml_iconv_start: error in iconv initialisation");
}

// A handler that parses another document: each parse converts with its own
// encoding, and the enclosing one converts with its own again afterwards.
void innerStart(void*, const char* name, const char** atts) {
  char buf[64];
  // The inner document is parsed as UTF-8, so its value must keep both bytes, \xc3\xa9, although
  // the enclosing parse converts to ISO-8859-1.
  g_events.push_back(std::string("inner ") + name + "=" + daz_xml_char_value(daz_xml_attr_value("v", atts), buf, 63));
}
void outerStart(void*, const char* name, const char** atts) {
  if (std::strcmp(name, "nest") == 0) {
    // Setting a handler during a parse affects the next parse to start, not the running one: the
    // element after nest still reaches outerStart.
    daz_xml_element_start_handler(innerStart);
    const std::string inner = "<c v=\"\xc3\xa9\"/>";
    g_events.push_back("inner result " + std::to_string(parseString(inner, "UTF-8")));
    return;
  }
  char buf[64];
  const char* v = daz_xml_attr_value("v", atts);
  // The root element has no v attribute, so the null is replaced by an empty text and the event
  // reads "outer r=".
  g_events.push_back(std::string("outer ") + name + "=" + (v ? daz_xml_char_value(v, buf, 63) : ""));
}

TEST_F(DazXml, NestedParseKeepsEachEncoding) {
  daz_xml_element_start_handler(outerStart);
  ASSERT_EQ(parseString("<r><a v=\"\xe9\"/><nest/><b v=\"\xe9\"/></r>"), 1);
  // The inner parse runs to its end inside the handler for nest, so its events come between those
  // of a and b. The \xe9 of b shows that the outer conversion is back in force.
  const std::vector<std::string> expected = {
      "outer r=", "outer a=\xe9", "inner c=\xc3\xa9", "inner result 1", "outer b=\xe9",
  };
  EXPECT_EQ(g_events, expected);
}

// Nests as deep as it can: the parse beyond the limit is refused and the
// enclosing parses still convert with their own converters.
int g_depth = 0;
// Return codes of the nested parses. Each is added once its parse has returned, so the deepest
// comes first.
std::vector<int> g_results;
void deepStart(void*, const char* name, const char** atts) {
  if (std::strcmp(name, "d") != 0) return;
  g_depth++;
  // Kept in a local because the nested parses raise g_depth before this call goes on to its
  // checks.
  const int depth = g_depth;
  // A stop well above the expected limit of 15, so that the recursion ends even if no parse is
  // refused.
  if (depth <= 20) {
    daz_xml_element_start_handler(deepStart);
    const std::string doc = "<d/>";
    // The handler at level n starts level n + 1: odd levels start a UTF-8 parse and even ones an
    // ISO-8859-1 parse. Neighbouring levels thus always differ, and a converter left over from the
    // inner parse would show.
    g_results.push_back(parseString(doc, (depth % 2) ? "UTF-8" : "ISO-8859-1"));
  }
  char buf[8];
  // This level's converter is the current one again.
  const std::string v = daz_xml_char_value("\xc3\xa9", buf, 7);
  // Level 2 was started from level 1 with UTF-8, and (2 - 1) % 2 is 1, so the two bytes must stay.
  // At level 3 the result is 0 and they must become the single byte \xe9.
  const bool utf8 = ((depth - 1) % 2) != 0;  // level 1 is the outermost, ISO-8859-1
  EXPECT_EQ(v, utf8 ? "\xc3\xa9" : "\xe9") << depth;
}

TEST_F(DazXml, NestingBeyondFifteenIsRefused) {
  g_depth = 0;
  g_results.clear();
  daz_xml_element_start_handler(deepStart);
  // The outermost parse reports success although the deepest one was refused: a handler's failed
  // nested parse does not fail the parse around it.
  ASSERT_EQ(parseString("<d/>"), 1);
  // Levels 1..15 ran; the 16th start was refused, so the chain stopped there.
  EXPECT_EQ(g_depth, 15);
  // Levels 1 to 15 each add one result, the one from level 15 being the refusal. The assertion
  // also stops the test before front() is called on an empty vector.
  ASSERT_EQ(g_results.size(), 15u);
  // Results come innermost first: the refused one, then fourteen successes.
  EXPECT_EQ(g_results.front(), -1);
  for (size_t i = 1; i < g_results.size(); i++) EXPECT_EQ(g_results[i], 1) << i;
  // All converters were released: outside any parse nothing converts.
  char buf[8];
  EXPECT_STREQ(daz_xml_char_value("\xc3\xa9", buf, 7), "\xc3\xa9");
}

}  // namespace

namespace {

// The bytes of a UTF-8 text as bytes; the expectations below are written
// from the UTF-8 rules, one sequence at a time.
TEST(DazXmlUtf8, TextsAnXmlReaderTakesAsUtf8) {
  // This group uses no fixture, so nothing is reset between its tests. Each one sets its own
  // handlers and empties the global lists it reads.
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
  };
  // The rejected sequences sit just past the rules: C0 80 would spell U+0000 in two bytes where
  // one is enough, ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one above the last
  // code point. Bytes such as 80 and 96 have the form of a continuation byte and cannot begin a
  // character.
  const std::vector<Case> cases = {
      {"ASCII", "Zone 1 <&>", true},
      {"empty", "", true},
      {"e acute, two bytes", "\xC3\xA9t\xC3\xA9", true},
      {"en dash, three bytes", "a\xE2\x80\x93" "b", true},
      {"CJK, three bytes", "\xE4\xB8\xAD\xE6\x96\x87", true},
      {"outside the basic plane, four bytes", "\xF0\x9F\x98\x80", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"a C1 control as a character", "\xC2\x85", true},
      {"e acute as Latin-1", "\xE9t\xE9", false},
      {"a Windows en dash", "B\x96" "ck", false},
      {"a continuation byte alone", "\x80", false},
      {"a sequence cut by the end", "a\xE2\x80", false},
      {"a sequence cut by a plain byte", "\xE2\x80z", false},
      {"overlong two bytes", "\xC0\x80", false},
      {"overlong three bytes", "\xE0\x80\x80", false},
      {"overlong four bytes", "\xF0\x80\x80\x80", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"U+FFFE", "\xEF\xBF\xBE", false},
      {"U+FFFF", "\xEF\xBF\xBF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a byte that starts nothing", "\xF8\x88\x80\x80\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(daz_xml_utf8_text(c.bytes.data(), c.bytes.size()), c.utf8);
    // The declaration has to agree with the check above for the same bytes. Empty text counts as
    // UTF-8 and so gets the UTF-8 declaration.
    const std::string declaration = daz_xml_declaration(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(declaration, c.utf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                  : "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  }
}

TEST(DazXmlUtf8, TheEncodingAFileIsReadWith) {
  bq_test::TempDir tmp;
  struct Case {
    const char* name;
    std::string head;
    const char* encoding;
  };
  // Only a byte-order mark or the XML declaration itself may select UTF-8. The same words inside
  // an attribute, or in a declaration that never closes, must not. The name is matched regardless
  // of case but returned in capitals.
  const std::vector<Case> cases = {
      {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "UTF-8"},
      {"in single quotes and small letters", "<?xml version='1.0' encoding='utf-8'?><a/>", "UTF-8"},
      {"blanks around the sign", "<?xml version=\"1.0\" encoding = \"UTF-8\" ?><a/>", "UTF-8"},
      {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "ISO-8859-1"},
      {"another encoding declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", "ISO-8859-1"},
      {"a declaration without encoding", "<?xml version=\"1.0\"?><a/>", "ISO-8859-1"},
      {"no declaration", "<a x=\"encoding='UTF-8'\"/>", "ISO-8859-1"},
      {"the word only after the declaration", "<?xml version=\"1.0\"?><a encoding=\"UTF-8\"/>", "ISO-8859-1"},
      {"a declaration never closed", "<?xml version=\"1.0\" encoding=\"UTF-8\"", "ISO-8859-1"},
      {"empty", "", "ISO-8859-1"},
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", "UTF-8"},
      {"a byte-order mark before no declaration", "\xEF\xBB\xBF<a/>", "UTF-8"},
      {"half a byte-order mark", "\xEF\xBB<a/>", "ISO-8859-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.file("f.xml");
    ASSERT_TRUE(bq_test::writeFile(path, c.head));
    EXPECT_STREQ(daz_xml_file_encoding(path.c_str(), "ISO-8859-1"), c.encoding);
  }
  // A file that cannot be opened yields the fallback given as second argument, so the result can
  // go straight to the parse, which then reports the missing file.
  EXPECT_STREQ(daz_xml_file_encoding(tmp.file("none.xml").c_str(), "ISO-8859-1"), "ISO-8859-1");
}

std::vector<std::string> g_names;
void keepNames(void*, const char*, const char** atts) {
  const char* v = daz_xml_attr_value("name", atts);
  // The enclosing l element has no name attribute and adds nothing to the list.
  if (!v) return;
  // A null buffer asks for an allocated result, so long names are not cut by a fixed size. It must
  // be freed after the copy.
  char* text = daz_xml_char_value(v, nullptr, 0);
  g_names.push_back(text ? text : "");
  free(text);
}

// A file declared UTF-8 read with the encoding it declares gives back the
// bytes of its names, characters outside Latin-1 and character references
// included; an old file declared ISO-8859-1 gives back its bytes as before,
// whatever they are.
TEST(DazXmlUtf8, NamesComeBackAsTheBytesOfTheFile) {
  bq_test::TempDir tmp;
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> names;
  };
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  // The references &#x2013;, &#20013; and &#233; are U+2013, U+4E2D and U+00E9, and come back as
  // their UTF-8 bytes. In the old files each byte is read as the character of the same number and
  // written back as that byte, so even E2 80 93 survives, as three characters.
  const std::vector<Case> cases = {
      {"UTF-8 names", utf8 + "<l><t name=\"a\xE2\x80\x93" "b\"/><t name=\"\xE4\xB8\xAD\xE6\x96\x87\"/>"
                             "<t name=\"\xC3\xA9\xF0\x9F\x98\x80\"/></l>",
       {"a\xE2\x80\x93" "b", "\xE4\xB8\xAD\xE6\x96\x87", "\xC3\xA9\xF0\x9F\x98\x80"}},
      {"character references in a UTF-8 file", utf8 + "<l><t name=\"&#x2013;&#20013;&#233;\"/></l>",
       {"\xE2\x80\x93\xE4\xB8\xAD\xC3\xA9"}},
      {"UTF-8 bytes in an old file", latin + "<l><t name=\"a\xE2\x80\x93" "b\"/></l>", {"a\xE2\x80\x93" "b"}},
      {"Latin-1 bytes in an old file", latin + "<l><t name=\"\xE9t\xE9 B\x96" "ck\"/></l>", {"\xE9t\xE9 B\x96" "ck"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.file("names.xml");
    ASSERT_TRUE(bq_test::writeFile(path, c.file));
    g_names.clear();
    daz_xml_element_start_handler(keepNames);
    // The detected encoding is passed to the parse, so bytes are read and given back in the same
    // encoding. That is what makes the names equal to the bytes in the file.
    EXPECT_EQ(daz_xml_parse_file(path.c_str(), daz_xml_file_encoding(path.c_str(), "ISO-8859-1")), 1);
    EXPECT_EQ(g_names, c.names);
  }
}

std::vector<size_t> g_cuts;
void keepCuts(void*, const char*, const char** atts) {
  const char* v = daz_xml_attr_value("name", atts);
  char* text = daz_xml_char_value(v, nullptr, 0);
  // Runs inside the handler because the cut depends on the encoding of the current parse. It tries
  // each limit from 0 to 5, the full length of the text, and does nothing if there is no text.
  for (size_t most = 0; text && most <= 5; most++) g_cuts.push_back(daz_xml_cut_length(text, most));
  free(text);
}

// "a", an en dash (three bytes in UTF-8, one byte 0x96 read from a
// one-byte file) and "b", cut at 0 to 5 bytes: a UTF-8 parse never splits
// the dash; a one-byte parse cuts where it is asked.
TEST(DazXmlUtf8, ACutNeverSplitsACharacterOfTheParse) {
  struct Case {
    const char* name;
    std::string doc;
    const char* encoding;
    std::vector<size_t> cuts;
  };
  // In UTF-8 the dash fills bytes 1 to 3, so limits 2 and 3 fall inside it and go back to 1, while
  // 4 takes the whole dash. Read as ISO-8859-1 the same bytes are separate characters, so every
  // limit stands.
  const std::vector<Case> cases = {
      {"UTF-8", "<t name=\"a\xE2\x80\x93" "b\"/>", "UTF-8", {0, 1, 1, 1, 4, 5}},
      {"ISO-8859-1 over UTF-8 bytes", "<t name=\"a\xE2\x80\x93" "b\"/>", "ISO-8859-1", {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_cuts.clear();
    daz_xml_element_start_handler(keepCuts);
    ASSERT_EQ(daz_xml_parse_buffer(c.doc.data(), static_cast<int>(c.doc.size()), c.encoding), 1);
    EXPECT_EQ(g_cuts, c.cuts);
  }
  // Outside a parse, with a converter of one's own.
  ASSERT_EQ(daz_xml_iconv_start("UTF-8", "UTF-8"), 1);
  // Two characters of three bytes each: a limit of 4 falls inside the second, so the cut goes back
  // to 3.
  EXPECT_EQ(daz_xml_cut_length("\xE4\xB8\xAD\xE6\x96\x87", 4), 3u);
  // The target encoding decides, not the source: both converters read UTF-8, but with a one-byte
  // target the limit of 4 is kept.
  ASSERT_EQ(daz_xml_iconv_start("ISO-8859-1", "UTF-8"), 1);
  EXPECT_EQ(daz_xml_cut_length("\xE4\xB8\xAD\xE6\x96\x87", 4), 4u);
  daz_xml_iconv_stop();
  // A limit beyond the end gives the length of the text, so the result can be used as an index
  // into it.
  EXPECT_EQ(daz_xml_cut_length("abc", 10), 3u);
}

}  // namespace
