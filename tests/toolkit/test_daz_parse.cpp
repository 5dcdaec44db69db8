// Tagged-text readers, number lists, field splitters and XML escaping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/daz_parse.h"
#include "toolkit/daz_xml.h"

namespace {

// An in-memory stream over the bytes of `content` (NULs included).
struct MemFile {
  // The stream reads straight from this string, so it must stay unchanged until fclose. Members
  // are destroyed after the destructor body, which closes f first.
  std::string bytes;
  FILE* f;
  explicit MemFile(const std::string& content) : bytes(content) {
    f = fmemopen(bytes.empty() ? nullptr : &bytes[0], bytes.size(), "r");
    if (!f && bytes.empty()) f = fmemopen(nullptr, 1, "r");  // an empty stream
  }
  ~MemFile() {
    if (f) std::fclose(f);
  }
};

// ------------------------------------------------------------ daz_read_tag

struct TagCase {
  const char* name;
  std::string content;
  const char* delimiters;
  // Capacity of the buffer with its NUL: size 4 keeps "abc" of "<abcdefgh>".
  int size;
  std::vector<std::string> tokens;  // expected successive tokens; "" stands for a 0 result
};

// Each row reads its tokens from one stream, so a read that stops at the wrong place spoils the
// next. With size 4, "<abcdefgh> <ij>" stores "abc", skips the rest up to the closing delimiter
// and then finds "ij".
TEST(DazReadTag, ReadsSuccessiveTokens) {
  const std::vector<TagCase> cases = {
      {"tag among words", "some words <abc> more words", "<>", 100, {"abc", ""}},
      {"next call continues after the tag", "x <abc> y <def>", "<>", 100, {"abc", "def", ""}},
      {"long token keeps size-1, rest skipped", "<abcdefgh> <ij>", "<>", 4, {"abc", "ij", ""}},
      {"empty tag reads as 0, next tag still read", "<><x>", "<>", 10, {"", "x"}},
      {"bars keep brackets and tags", "|a <b> text <c>|", "||", 100, {"a <b> text <c>"}},
      {"braces", "name {free text} x", "{}", 100, {"free text"}},
      {"quoted value", "<key \"the value\">", "\"\"", 100, {"the value"}},
      {"token cut by end of file", "<abc", "<>", 100, {"abc", ""}},
      {"bytes above 127 are text", "<\xe9t\xe9>", "<>", 100, {"\xe9t\xe9"}},
      {"size 1 stores nothing but consumes the token", "<abc><d>", "<>", 1, {"", ""}},
      {"empty file", "", "<>", 10, {""}},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemFile m(c.content);
    ASSERT_NE(m.f, nullptr);
    for (const std::string& expected : c.tokens) {
      std::vector<char> buf(c.size + 8, 'Z');
      const int n = daz_read_tag(m.f, buf.data(), c.size, c.delimiters);
      EXPECT_EQ(n, static_cast<int>(expected.size()));
      // A result of 0 means either an empty token or no token at all, and the buffer may then be
      // untouched, so its text is compared only above 0.
      if (n > 0) {
        EXPECT_EQ(std::string(buf.data(), n + 1), expected + std::string(1, '\0'));
      }
      EXPECT_EQ(buf[c.size], 'Z');  // never past the buffer
    }
  }
}

TEST(DazReadTag, EndOfFileLeavesBufferUntouched) {
  MemFile m("no tag here");
  char buf[8] = "keep";
  EXPECT_EQ(daz_read_tag(m.f, buf, sizeof buf, "<>"), 0);
  EXPECT_STREQ(buf, "keep");
}

TEST(DazReadTag, NulByteInsideTokenIsStored) {
  // The explicit length keeps the bytes after the NUL, which a plain literal would lose. The
  // result 3 counts a, NUL and b, and memcmp looks past the NUL where a string compare would stop.
  MemFile m(std::string("<a\0b>", 5));
  char buf[8];
  ASSERT_EQ(daz_read_tag(m.f, buf, sizeof buf, "<>"), 3);
  EXPECT_EQ(std::memcmp(buf, "a\0b\0", 4), 0);
}

TEST(DazReadTag, SizeOneTokenIsConsumed) {
  MemFile m("<abc>X");
  char buf[1] = {'q'};
  EXPECT_EQ(daz_read_tag(m.f, buf, 1, "<>"), 0);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(std::fgetc(m.f), 'X');
}

// ------------------------------------------------------------ daz_read_cdata

struct CdataCase {
  const char* name;
  std::string content;
  int size;
  int expected_length;
  std::string expected;
  int next_char;  // what the stream gives next (EOF at the end)
};

// Leading blanks are dropped. Trailing ones go when the end character or a full buffer stops the
// read, but stay at the end of file. With size 5, " ab  cd<" stores "ab  ", reads c without room
// for it, trims to "ab" and loses c, so the stream goes on at d.
TEST(DazReadCdata, TrimsAndStopsAtEndCharacter) {
  const std::vector<CdataCase> cases = {
      {"blanks around two numbers", "  12 34  <x", 100, 5, "12 34", 'x'},
      {"all kinds of white space", "\n\t x\r\n\v\f<", 100, 1, "x", EOF},
      {"end character at once", "   <rest", 100, 0, "", 'r'},
      {"end of file keeps trailing blanks", "  abc  ", 100, 5, "abc  ", EOF},
      {"only blanks", " \t\n ", 100, 0, "", EOF},
      {"full buffer drops one more character", "abcdef<", 4, 3, "abc", 'e'},
      {"full buffer is trimmed", " ab  cd<", 5, 2, "ab", 'd'},
      {"full buffer at end of file is not trimmed", "ab  ", 5, 4, "ab  ", EOF},
  };
  for (const CdataCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemFile m(c.content);
    std::vector<char> buf(c.size + 4, 'Z');
    EXPECT_EQ(daz_read_cdata(m.f, buf.data(), c.size, '<'), c.expected_length);
    EXPECT_STREQ(buf.data(), c.expected.c_str());
    EXPECT_EQ(buf[c.size], 'Z');
    EXPECT_EQ(std::fgetc(m.f), c.next_char);
  }
}

TEST(DazReadCdata, AfterTagReadsElementText) {
  MemFile m("<name>  My scene  </name><next>");
  char buf[64];
  ASSERT_EQ(daz_read_tag(m.f, buf, sizeof buf, "<>"), 4);
  // 60 is the character code of '<'. The tag reader has consumed '>', so the text starts at the
  // blanks before "My scene", whose trimmed length is 8.
  EXPECT_EQ(daz_read_cdata(m.f, buf, sizeof buf, 60), 8);
  EXPECT_STREQ(buf, "My scene");
  // The closing tag lost its '<' to the text reader: the next tag read is the following one.
  EXPECT_EQ(daz_read_tag(m.f, buf, sizeof buf, "<>"), 4);
  EXPECT_STREQ(buf, "next");
}

// ------------------------------------------------------------ daz_read_tag_2

struct Tag2Case {
  const char* name;
  std::string text;
  int length;  // -1: the whole text
  int position;
  int size;
  // Where the scan stopped, or -1 when no token was opened. A closed token gives the index of its
  // closing delimiter, 5 in "ab<cd>ef"; one cut by the size gives the first character not stored,
  // 3 in "<abcdef>" with size 3.
  int expected_index;
  const char* expected;  // null: buffer not examined
};

TEST(DazReadTag2, ScansMemoryBuffer) {
  const std::vector<Tag2Case> cases = {
      {"token found", "ab<cd>ef", -1, 0, 10, 5, "cd"},
      {"position at the length", "ab<cd>ef", -1, 8, 10, -1, nullptr},
      {"no opening delimiter after the position", "ab<cd>ef", -1, 3, 10, -1, nullptr},
      {"text ends inside the token", "x<abc", -1, 0, 10, 5, "abc"},
      {"size runs out", "<abcdef>", -1, 0, 3, 3, "ab"},
      {"exact fit ends on the closing delimiter", "<ab>", -1, 0, 3, 3, "ab"},
      {"size below 2", "<ab>", -1, 0, 1, 1, ""},
      {"opening delimiter is the last character", "ab<", -1, 0, 10, 3, ""},
      {"length shorter than the text", "<abcdef>", 4, 0, 10, 4, "abc"},
      {"second token from a later position", "<a> <bc>", -1, 3, 10, 7, "bc"},
  };
  for (const Tag2Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int len = c.length < 0 ? static_cast<int>(c.text.size()) : c.length;
    std::vector<char> buf(c.size + 4, 'Z');
    EXPECT_EQ(daz_read_tag_2(c.text.c_str(), len, c.position, buf.data(), c.size, "<>"),
              c.expected_index);
    if (c.expected) {
      EXPECT_STREQ(buf.data(), c.expected);
    }
    EXPECT_EQ(buf[c.size], 'Z');
  }
}

// The result points into the argument itself, so it lives only as long as that text. Empty or
// all-blank text gives null, as a null argument does, so callers must test for it.
TEST(StrTrimLeft, PointsAtFirstNonBlank) {
  char text[] = " \t\n a b ";
  EXPECT_EQ(strTrimLeft(text), text + 4);
  const char* ctext = "x";
  EXPECT_EQ(strTrimLeft(ctext), ctext);
  for (const char* t : {static_cast<const char*>(nullptr), "", " \t\r\n "}) EXPECT_EQ(strTrimLeft(t), nullptr);
}

// ------------------------------------------------------------ number lists

enum Kind { kFloat, kDouble, kInt };

struct ListCase {
  const char* name;
  Kind kind;
  std::string text;
  bool check;
  char separator;
  int expected_count;
  std::vector<double> values;
  int length = -1;  // -1: the whole text
};

// Runs the parser of the given kind on an array of its own type and hands the values back as
// doubles, so one table serves the three parsers. The count returned is not cut to capacity.
int parse(Kind kind, const std::string& text, int length, bool check, char sep, std::vector<double>* out,
          int capacity) {
  std::vector<float> f(capacity);
  std::vector<double> d(capacity);
  std::vector<int> i(capacity);
  int n = 0;
  switch (kind) {
    case kFloat: n = daz_parse_float_buf(text.c_str(), length, f.data(), capacity, check, sep); break;
    case kDouble: n = daz_parse_double_buf(text.c_str(), length, d.data(), capacity, check, sep); break;
    case kInt: n = daz_parse_int_buf(text.c_str(), length, i.data(), capacity, check, sep); break;
  }
  out->clear();
  // A parser may count more numbers than it stored, so the copy stops at capacity; a count of -1
  // leaves the list empty.
  for (int k = 0; k < n && k < capacity; k++)
    out->push_back(kind == kFloat ? f[k] : kind == kDouble ? d[k] : i[k]);
  return n;
}

TEST(DazParseNumbers, TableOfLists) {
  // The parsers differ at the edges. "1 + 2" gives two floats but three doubles, as the lone plus
  // counts as 0 for double. An e can start a float, so "end 7" gives 0 and 7. Integers take their
  // base from the prefix: 010 is 8, 0x10 is 16. White space separates numbers whatever the
  // separator is.
  const std::vector<ListCase> cases = {
      {"three floats", kFloat, "1.5 2 -3e2", true, ' ', 3, {1.5, 2, -300}},
      {"letter with check", kFloat, "1 2 x", true, ' ', -1, {}},
      {"letter without check", kFloat, "1 2 x", false, ' ', 2, {1, 2}},
      {"double commas", kDouble, "1,2,,3", false, ',', 3, {1, 2, 3}},
      {"octal and hex ints", kInt, "010 0x10 -7", false, ' ', 3, {8, 16, -7}},
      {"float leading plus converts", kFloat, "+5 1", true, ' ', 2, {5, 1}},
      {"float plus alone gives nothing", kFloat, "1 + 2", true, ' ', 2, {1, 2}},
      {"double plus alone counts as 0", kDouble, "1 + 2", true, ' ', 3, {1, 0, 2}},
      {"word starting like a number counts 0", kFloat, "end 7", false, ' ', 2, {0, 7}},
      {"letters after a number are skipped", kFloat, "1abc 2", false, ' ', 2, {1, 2}},
      {"semicolon is not the separator", kDouble, "1;2", false, ',', 1, {1}},
      {"separator passes the check", kFloat, "1;2", true, ';', 2, {1, 2}},
      {"int check refuses a dot", kInt, "1 2.5", true, ' ', -1, {}},
      {"int skips a non-starting byte", kInt, "x5", false, ' ', 1, {5}},
      {"byte above 127 is skipped", kFloat, "\xb5" "5", false, ' ', 1, {5}},
      {"byte above 127 fails the check", kFloat, "\xb5" "5", true, ' ', -1, {}},
      {"length ends the walk", kFloat, "1 2 3", false, ' ', 2, {1, 2}, 3},
      {"length zero", kFloat, "1 2 3", false, ' ', 0, {}, 0},
      {"tabs and newlines separate", kInt, "1\t2\n3\r\n", true, ',', 3, {1, 2, 3}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int len = c.length < 0 ? static_cast<int>(c.text.size()) : c.length;
    std::vector<double> got;
    EXPECT_EQ(parse(c.kind, c.text, len, c.check, c.separator, &got, 16), c.expected_count);
    ASSERT_EQ(got.size(), c.values.size());
    for (size_t k = 0; k < got.size(); k++) EXPECT_NEAR(got[k], c.values[k], 1e-6) << k;
  }
}

// A null array makes the call a pure count, whatever the capacity, so a caller can count first,
// allocate and parse again.
TEST(DazParseNumbers, NullArrayOnlyCounts) {
  const char* text = "1 2 3";
  EXPECT_EQ(daz_parse_float_buf(text, 5, nullptr, 0, true, ' '), 3);
  EXPECT_EQ(daz_parse_double_buf(text, 5, nullptr, 10, true, ' '), 3);
  EXPECT_EQ(daz_parse_int_buf(text, 5, nullptr, 10, true, ' '), 3);
}

TEST(DazParseNumbers, NeverWritesPastCapacity) {
  const std::string text = "1 2 3 4 5";
  const int len = static_cast<int>(text.size());
  // Exact-size arrays (the sanitizer build sees any write past them) with a
  // sentinel region checked by hand.
  for (int capacity : {0, 1, 3, 5}) {
    SCOPED_TRACE(capacity);
    // Two extra elements of -1 sit behind the capacity told to the parser. They also keep data()
    // non-null for capacity 0, so that round tests an array with no room and not the count-only
    // call.
    std::vector<float> f(capacity + 2, -1.0f);
    std::vector<double> d(capacity + 2, -1.0);
    std::vector<int> i(capacity + 2, -1);
    // The count stays 5 when fewer were stored, so a result above capacity tells the caller that
    // the list was cut.
    EXPECT_EQ(daz_parse_float_buf(text.c_str(), len, f.data(), capacity, false, ' '), 5);
    EXPECT_EQ(daz_parse_double_buf(text.c_str(), len, d.data(), capacity, false, ' '), 5);
    EXPECT_EQ(daz_parse_int_buf(text.c_str(), len, i.data(), capacity, false, ' '), 5);
    for (int k = 0; k < capacity + 2; k++) {
      const double want = k < capacity ? k + 1 : -1;
      EXPECT_EQ(f[k], want) << k;
      EXPECT_EQ(d[k], want) << k;
      EXPECT_EQ(i[k], want) << k;
    }
  }
}

// ------------------------------------------------------------ fields

struct FieldCase {
  const char* name;
  std::string text;
  int position;
  // Characters the field may hold, without the NUL: size 3 keeps "abc" and puts the NUL at index
  // 3, so the buffer needs size + 1 bytes.
  int size;
  // How far to advance the position, separator included: "  ab , cd" gives 6 from position 0, then
  // 3 from position 6. At the end of the text it is 0.
  int consumed;
  const char* field;
};

TEST(DazParseTag, ReadsOneField) {
  const std::vector<FieldCase> cases = {
      {"trimmed field, separator consumed", "  ab , cd", 0, 64, 6, "ab"},
      {"last field", "  ab , cd", 6, 64, 3, "cd"},
      {"separator at once", ",x", 0, 64, 1, ""},
      {"long field keeps size characters", "abcdef,g", 0, 3, 7, "abc"},
      {"NUL ends the text", std::string("ab\0cd", 5), 0, 64, 2, "ab"},
      {"position at the end", "ab", 2, 64, 0, ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> buf(c.size + 4, 'Z');
    // Goes in as the room and comes back as the field's length, so a loop has to set it again
    // before each call.
    int size = c.size;
    EXPECT_EQ(daz_parse_tag(c.text.data(), static_cast<int>(c.text.size()), buf.data(), &size,
                            c.position, ','),
              c.consumed);
    EXPECT_STREQ(buf.data(), c.field);
    EXPECT_EQ(size, static_cast<int>(std::strlen(c.field)));
    EXPECT_EQ(buf[c.size + 1], 'Z');
  }
}

// The text has five stretches between its commas, but the empty one and the blank one at the end
// are not counted. The strings handed back are allocated, and the caller releases each with free.
TEST(DazParseTagsBuf, SplitsNonEmptyFields) {
  const std::string text = "a, b,,c , ";
  const int len = static_cast<int>(text.size());
  EXPECT_EQ(daz_parse_tags_buf(text.c_str(), len, nullptr, 0, ','), 3);

  char* fields[3] = {nullptr, nullptr, nullptr};
  ASSERT_EQ(daz_parse_tags_buf(text.c_str(), len, fields, 3, ','), 3);
  EXPECT_STREQ(fields[0], "a");
  EXPECT_STREQ(fields[1], "b");
  EXPECT_STREQ(fields[2], "c");
  for (char* f : fields) std::free(f);

  // Too small an array: the count still says how many there are.
  char* two[3] = {nullptr, nullptr, nullptr};
  EXPECT_EQ(daz_parse_tags_buf(text.c_str(), len, two, 2, ','), 3);
  EXPECT_STREQ(two[1], "b");
  EXPECT_EQ(two[2], nullptr);
  for (char* f : two) std::free(f);

  // A field is kept to 64 characters.
  const std::string longer = std::string(70, 'x') + ",y";
  char* got[2] = {nullptr, nullptr};
  ASSERT_EQ(daz_parse_tags_buf(longer.c_str(), static_cast<int>(longer.size()), got, 2, ','), 2);
  EXPECT_EQ(std::string(got[0]), std::string(64, 'x'));
  EXPECT_STREQ(got[1], "y");
  for (char* f : got) std::free(f);
}

// ------------------------------------------------------------ XML escaping

TEST(Xmlstr, EscapesForAttributes) {
  // A line feed becomes a numeric reference because an XML reader turns a raw one in an attribute
  // into a blank. Some bytes above 127 become plain text, such as 0x85 three dots and 0x9c "oe",
  // while 0x91 and 0xe9 pass unchanged. A literal like "a\x96" "b" is split because b would be
  // read as a hex digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a<b", "a&lt;b"},
      {"a& b", "a&amp; b"},
      {"line\n", "line&#10;"},
      {"caf&#233;", "caf&#233;"},
      {"&#x41;", "&#x41;"},
      {"\"'`>", "&quot;&apos;&apos;&gt;"},
      {"wait\x85", "wait..."},
      {"it\x92s", "it&apos;s"},
      {"\x93q\x94", "&quot;q&quot;"},
      {"a\x96" "b", "a-b"},
      {"c\x9c" "ur", "coeur"},
      {"\x91", "\x91"},
      {"\xe9t\xe9", "\xe9t\xe9"},
      {"", ""},
      // Control characters cannot be written in XML: dropped (tab and CR stay).
      {"a\x01" "b\tc\rd\x1f", "ab\tc\rd"},
      // Only a well-formed reference to a character XML accepts passes through.
      {"&#foo", "&amp;#foo"},
      {"&#1;", "&amp;#1;"},
      {"&#12", "&amp;#12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_STREQ(xmlstr(c.first.c_str()), c.second.c_str());
  }
  EXPECT_EQ(xmlstr(nullptr), nullptr);
}

TEST(Xmlstr, LimitIs5000Characters) {
  EXPECT_EQ(std::strlen(xmlstr(std::string(6000, 'a').c_str())), 5000u);
  // A replacement that does not fit whole is dropped; later bytes still go in.
  const std::string near = std::string(4998, 'a') + "<b&c";
  // Two characters of room are left after the 4998: the four for < do not fit, b does, the five
  // for & do not, c does, which makes exactly 5000.
  const std::string got = xmlstr(near.c_str());
  EXPECT_EQ(got, std::string(4998, 'a') + "bc");
  const std::string fits = std::string(4995, 'a') + "<";
  EXPECT_EQ(std::string(xmlstr(fits.c_str())), std::string(4995, 'a') + "&lt;");
}

// What xmlstr writes must read back through the XML reader as the text itself.
std::string g_read_back;
// Start-tag handler that keeps the decoded value of attribute v for the test to compare. "(none)"
// tells a missing attribute from an empty one.
void readBackStart(void*, const char*, const char** atts) {
  char buf[256];
  const char* v = daz_xml_attr_value("v", atts);
  g_read_back = v ? daz_xml_char_value(v, buf, 255) : "(none)";
}

TEST(Xmlstr, ReadsBackThroughTheXmlReader) {
  // Not everything survives xmlstr: the backtick comes back as an apostrophe and control
  // characters are gone. The reference to 233 is passed on and decoded by the reader to byte 0xe9,
  // while "&#foo;" had its & escaped and reads back as typed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a<b>&c\"d'e`f", "a<b>&c\"d'e'f"},
      {"two\nlines", "two\nlines"},
      {"ctrl\x01\x02\x1b" "end", "ctrlend"},
      {"caf&#233; \xe9", "caf\xe9 \xe9"},
      {"&#foo; &#1;", "&#foo; &#1;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string doc = std::string("<e v=\"") + xmlstr(c.first.c_str()) + "\"/>";
    g_read_back.clear();
    daz_xml_element_start_handler(readBackStart);
    // The encoding is named because a lone 0xe9 byte is not valid UTF-8, which XML assumes when
    // nothing is declared.
    ASSERT_EQ(daz_xml_parse_buffer(doc.c_str(), static_cast<int>(doc.size()), "ISO-8859-1"), 1) << doc;
    EXPECT_EQ(g_read_back, c.second);
  }
}

// What daz_xml_exact writes reads back through the XML reader (in the
// program's one-byte encoding) as the very same bytes.
TEST(DazXmlExact, ReadsBackByteForByte) {
  std::string everyByte;
  // NUL is left out because it would end the C string. The loop collects 227 characters: 32 to 255
  // and the three allowed control characters.
  for (int c = 1; c < 256; c++)
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') everyByte += static_cast<char>(c);
  const std::vector<std::string> cases = {
      "a<b>&c\"d'e`f", "tab\there", "two\nlines\r\n", "&#65; &amp; &#233;", "B\x96" "ck \x85\x92\x93\x94\x9c",
      std::string(200, '\xe9'), "\xe2\x80\x93 utf-8", everyByte,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_TRUE(daz_xml_keeps(text.c_str()));
    const std::string doc = "<e v=\"" + daz_xml_exact(text.c_str()) + "\"/>";
    g_read_back.clear();
    daz_xml_element_start_handler([](void*, const char*, const char** atts) {
      const char* v = daz_xml_attr_value("v", atts);
      // With a null buffer and size 0 the value comes back whole in allocated memory, whatever its
      // length, and the handler must free it.
      char* whole = v ? daz_xml_char_value(v, nullptr, 0) : nullptr;
      g_read_back = whole ? whole : "(none)";
      free(whole);
    });
    ASSERT_EQ(daz_xml_parse_buffer(doc.c_str(), static_cast<int>(doc.size()), "ISO-8859-1"), 1) << doc;
    EXPECT_EQ(g_read_back, text);
  }
}

// XML carries no control character but tab, line feed and carriage return:
// such a text is not kept, and what is written of it leaves them out.
TEST(DazXmlExact, ControlCharactersAreNotKept) {
  // Tab, line feed and carriage return are written as numeric references, since raw ones in an
  // attribute would be read back as blanks. Byte 0x7f is kept.
  const struct {
    const char* text;
    bool keeps;
    const char* written;
  } cases[] = {
      {"plain", true, "plain"},      {"", true, ""},
      {"\x01", false, ""},           {"a\x1f" "b\x0b" "c", false, "abc"},
      {"t\tn\nr\r", true, "t&#9;n&#10;r&#13;"}, {"\x7f", true, "\x7f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(daz_xml_keeps(c.text), c.keeps) << c.text;
    EXPECT_EQ(daz_xml_exact(c.text), c.written) << c.text;
  }
  EXPECT_TRUE(daz_xml_keeps(nullptr));
  EXPECT_EQ(daz_xml_exact(nullptr), "");
}

struct ValidateCase {
  const char* text;
  // Bytes of the buffer with its NUL. "ab" and the entity for & need 2 + 5 + 1 = 8: with 6 the
  // entity is dropped and c still goes in, with 8 there is no room for c.
  int size;
  const char* expected;
};

// Each & is escaped here, even one that starts a numeric reference as xmlstr would let through, so
// text already escaped is escaped twice.
TEST(DazXmlValidateString, EscapesIntoCallerBuffer) {
  const std::vector<ValidateCase> cases = {
      {"a\"b&c<d>e", 100, "a&quot;b&amp;c&lt;d&gt;e"},
      {"&#10;", 100, "&amp;#10;"},
      {"ab&c", 6, "abc"},      // the entity does not fit: dropped
      {"ab&c", 8, "ab&amp;"},  // fits with its NUL; no room for c
      {"abcdef", 4, "abc"},
      {"abc", 1, ""},
      {"", 10, ""},
  };
  for (const ValidateCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> buf(c.size + 4, 'Z');
    EXPECT_EQ(daz_xml_validate_string(c.text, buf.data(), c.size), static_cast<int>(std::strlen(c.expected)));
    EXPECT_STREQ(buf.data(), c.expected);
    EXPECT_EQ(buf[c.size], 'Z');
  }
  // Null text, a null buffer and size 0 each give 0. The buffer starts as "xyz", so the last check
  // shows that it was emptied.
  char buf[4] = "xyz";
  EXPECT_EQ(daz_xml_validate_string(nullptr, buf, 4), 0);
  EXPECT_EQ(daz_xml_validate_string("a", nullptr, 4), 0);
  EXPECT_EQ(daz_xml_validate_string("a", buf, 0), 0);
  EXPECT_STREQ(buf, "");
}

}  // namespace
