/*
 * Splits text into tokens, numbers and fields, and escapes text for XML and HTML. The two stream
 * readers move the file position, so successive calls walk through a file; the token and field
 * readers on memory keep no position and return how far they got, from which the caller goes on.
 * The three number-list functions share one template and differ only in the accepted characters
 * and the conversion they give it. The field-list function repeats the single-field one. The
 * escapers go through the text once, byte by byte, and one of them answers from a static buffer,
 * the only state kept between calls.
 */
#include "toolkit/daz_parse.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The cast is needed because a byte above 0x7F can be a negative char, which isspace does not
// accept. It also turns EOF into an ordinary byte, so callers test for EOF first.
bool isBlank(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

// A pair of equal delimiters works, since the opening one is consumed before the closing one is
// looked for. When no token opens before the end of the file the buffer is left untouched, so the
// caller must go by the result. A token cut off by the end of the file is returned like a closed
// one.
int daz_read_tag(FILE* file, char* buffer, int size, const char* delimiters) {
  if (!file || !buffer || size < 1 || !delimiters || !delimiters[0] || !delimiters[1]) return 0;
  const int open = static_cast<unsigned char>(delimiters[0]);
  const int close = static_cast<unsigned char>(delimiters[1]);
  int c;
  while ((c = std::fgetc(file)) != EOF && c != open) {
  }
  if (c == EOF) return 0;
  // The whole token is consumed even when it does not fit, so that the next
  // call starts after its closing delimiter.
  int n = 0;
  while ((c = std::fgetc(file)) != EOF && c != close) {
    if (n < size - 1) buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = 0;
  return n;
}

int daz_read_cdata(FILE* file, char* buffer, int size, int end_char) {
  if (!file || !buffer || size < 1) return 0;
  buffer[0] = 0;
  // fgetc returns bytes as unsigned values, so the end character is brought to the same range. If
  // it is itself a blank, the skip of leading blanks passes over it until some text has begun.
  const int end = static_cast<unsigned char>(end_char);
  int c;
  while ((c = std::fgetc(file)) != EOF && isBlank(c)) {
  }
  if (c == EOF) return 0;
  int n = 0;
  bool at_eof = false;
  for (;;) {
    if (c == EOF) {
      at_eof = true;
      break;
    }
    if (c == end) break;
    // Reached only with size 1, as the test after the store catches larger sizes. With size 4,
    // "abcdef<" stores "abc", drops 'd' and leaves 'e' for the next read.
    if (n >= size - 1) break;
    buffer[n++] = static_cast<char>(c);
    if (n == size - 1) {
      // Full: one more character is dropped, the rest stays in the stream.
      if (std::fgetc(file) == EOF) at_eof = true;
      break;
    }
    c = std::fgetc(file);
  }
  if (!at_eof) {
    while (n > 0 && isBlank(buffer[n - 1])) n--;
  }
  buffer[n] = 0;
  return n;
}

// The closing delimiter is not stepped over: "<a><b>" from 0 gives "a" and index 2, and from 2
// gives "b" and index 5. With two equal delimiters the caller must go on from one past the result,
// or the closing one would open the next token.
int daz_read_tag_2(const char* text, int length, int position, char* buffer, int size,
                   const char* delimiters) {
  if (!text || !delimiters || !delimiters[0] || !delimiters[1]) return -1;
  if (position < 0) position = 0;
  if (position >= length) return -1;
  int i = position;
  while (i < length && text[i] != delimiters[0]) i++;
  if (i >= length) return -1;
  i++;  // after the opening delimiter
  if (buffer && size >= 1) buffer[0] = 0;
  // Without room for a character the scan stops just after the opening delimiter, and the result
  // is that index.
  if (!buffer || size < 2 || i >= length) return i;
  int n = 0;
  while (i < length && text[i] != delimiters[1] && n < size - 1) buffer[n++] = text[i++];
  buffer[n] = 0;
  return i;
}

const char* strTrimLeft(const char* text) {
  if (!text) return nullptr;
  while (*text && isBlank(*text)) text++;
  return *text ? text : nullptr;
}

char* strTrimLeft(char* text) {
  return const_cast<char*>(strTrimLeft(static_cast<const char*>(text)));
}

namespace {

// What each number-list reader accepts and how it converts.
struct FloatList {
  // '+' does not begin a float: in "+5" it is skipped and the conversion starts at '5', with the
  // same value.
  static bool begins(int c) { return isDigit(c) || c == '.' || c == '-' || c == 'e' || c == 'E'; }
  // strchr also finds the terminating zero of its list, so a zero byte has to be excluded first.
  static bool allowed(int c) { return isDigit(c) || (c != 0 && std::strchr(".+-eE", c) != nullptr); }
  static float convert(const char* s) { return std::strtof(s, nullptr); }
};
struct DoubleList {
  static bool begins(int c) {
    return isDigit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
  }
  static bool allowed(int c) { return isDigit(c) || (c != 0 && std::strchr(".+-eE", c) != nullptr); }
  static double convert(const char* s) { return std::strtod(s, nullptr); }
};
struct IntList {
  static bool begins(int c) { return isDigit(c) || c == '+' || c == '-'; }
  static bool allowed(int c) { return isDigit(c) || c == '+' || c == '-'; }
  // Base 0 follows the prefix: "010" gives 8 and "0x1F" gives 31. With the check on, the 'x' is
  // refused.
  static int convert(const char* s) { return static_cast<int>(std::strtol(s, nullptr, 0)); }
};

// The conversion does not know the length and reads on while the number continues, so the text
// must be terminated or followed by a character that ends the number. The separator must not be
// one that can begin a number, since the skip over a word stops at it.
template <class Kind, class T>
int parseList(const char* text, int length, T* values, int capacity, bool check, char separator) {
  if (!text || length < 1) return 0;
  if (capacity < 0) capacity = 0;
  if (check) {
    for (int i = 0; i < length; i++) {
      const char c = text[i];
      // A zero byte fails here too unless it is the separator, so the length must not include the
      // terminator.
      if (!Kind::allowed(c) && !isBlank(c) && c != separator) return -1;
    }
  }
  int count = 0;
  int i = 0;
  while (i < length) {
    const char c = text[i];
    // Skipping goes one character at a time, so unchecked "x7" gives 7, while "3abc 4" gives 3 and
    // 4.
    if (c == 0 || !Kind::begins(c)) {
      i++;
      continue;
    }
    const T v = Kind::convert(text + i);
    if (values && count < capacity) values[count] = v;
    count++;
    // The end of the conversion is not used: the word runs to the next
    // separator or blank.
    while (i < length && text[i] != separator && !isBlank(text[i])) i++;
  }
  return count;
}

}  // namespace

int daz_parse_float_buf(const char* text, int length, float* values, int capacity, bool check,
                        char separator) {
  return parseList<FloatList>(text, length, values, capacity, check, separator);
}

int daz_parse_double_buf(const char* text, int length, double* values, int capacity, bool check,
                         char separator) {
  return parseList<DoubleList>(text, length, values, capacity, check, separator);
}

int daz_parse_int_buf(const char* text, int length, int* values, int capacity, bool check,
                      char separator) {
  return parseList<IntList>(text, length, values, capacity, check, separator);
}

// With " ab , c" and ',' the first call stores "ab", sets the size to 2 and returns 5, separator
// included; the call from position 5 stores "c" and returns 2. Characters beyond the maximum are
// consumed but not stored.
int daz_parse_tag(const char* text, int length, char* buffer, int* size_in_out, int position,
                  char separator) {
  if (!size_in_out) return 0;
  const int max = *size_in_out < 0 ? 0 : *size_in_out;
  *size_in_out = 0;
  if (!text || !buffer) return 0;
  if (position < 0) position = 0;
  buffer[0] = 0;
  if (position >= length) return 0;
  int i = position;
  while (i < length && text[i] && isBlank(text[i])) i++;
  int n = 0;
  while (i < length && text[i] && text[i] != separator) {
    if (n < max) buffer[n++] = text[i];
    i++;
  }
  if (i < length && text[i] && text[i] == separator) i++;
  while (n > 0 && isBlank(buffer[n - 1])) n--;
  buffer[n] = 0;
  *size_in_out = n;
  return i - position;
}

int daz_parse_tags_buf(const char* text, int length, char** fields, int capacity, char separator) {
  if (!text) return 0;
  if (capacity < 0) capacity = 0;
  int count = 0;
  int position = 0;
  // Empty fields advance the position without being counted: "a,,b" gives 2.
  while (position < length && text[position]) {
    char field[65];
    int size = 64;
    const int used = daz_parse_tag(text, length, field, &size, position, separator);
    if (used <= 0) break;
    position += used;
    if (size > 0) {
      if (fields && count < capacity) fields[count] = strdup(field);
      count++;
    }
  }
  return count;
}

namespace {

constexpr int kXmlStrMax = 5000;

// A character reference "&#NNN;" or "&#xHHH;" naming a character that XML
// accepts: passed through as written.
bool isCharReference(const char* amp) {
  const char* p = amp + 1;
  if (*p != '#') return false;
  p++;
  const bool hex = (*p == 'x');
  if (hex) p++;
  const char* digits = p;
  long value = 0;
  while (hex ? std::isxdigit(static_cast<unsigned char>(*p)) != 0 : isDigit(*p)) {
    // Tested before each further digit, so that a long run of digits cannot overflow the value.
    if (value > 0x10FFFF) return false;
    const int d = isDigit(*p) ? *p - '0' : (std::tolower(static_cast<unsigned char>(*p)) - 'a' + 10);
    value = value * (hex ? 16 : 10) + d;
    p++;
  }
  if (p == digits || *p != ';') return false;
  // Zero and the surrogates 0xD800 to 0xDFFF are among the values refused, and their ampersand is
  // then escaped.
  return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
         (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
}

}  // namespace

const char* xmlstr(const char* text) {
  static char out[kXmlStrMax + 1];
  if (!text) return nullptr;
  int n = 0;
  for (const char* p = text; *p && n < kXmlStrMax; p++) {
    // Unsigned, so that the cases from 0x85 up can match where char is signed.
    const unsigned char c = static_cast<unsigned char>(*p);
    const char* rep = nullptr;
    switch (c) {
      case '\n': rep = "&#10;"; break;
      case '"': rep = "&quot;"; break;
      case '&':
        // "&#10;" stays as it is, but "&amp;" becomes "&amp;amp;", so text with named entities
        // must not be escaped twice.
        if (!isCharReference(p)) rep = "&amp;";
        break;
      case '\'':
      case '`': rep = "&apos;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      // This case and those below for high bytes take the text as one byte per character and write
      // plain ASCII substitutes, so the original bytes do not read back.
      case 0x85: rep = "..."; break;
      case 0x92: rep = "&apos;"; break;
      case 0x93:
      case 0x94: rep = "&quot;"; break;
      case 0x96: rep = "-"; break;
      case 0x9C: rep = "oe"; break;
      default:
        // Control characters cannot be written in an XML document (not even as
        // references): dropped so that the file reads back.
        if (c < 0x20 && c != '\t' && c != '\r') continue;
        break;
    }
    if (!rep) {
      out[n++] = static_cast<char>(c);
      continue;
    }
    const int len = static_cast<int>(std::strlen(rep));
    // A replacement is written whole or not at all (a lone '&' would make the
    // document unreadable).
    if (n + len + 1 <= kXmlStrMax) {
      std::memcpy(out + n, rep, len);
      n += len;
    }
  }
  out[n] = 0;
  return out;
}

namespace {

bool xmlCannotCarry(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

}  // namespace

bool daz_xml_keeps(const char* text) {
  if (!text) return true;
  for (const char* p = text; *p; p++)
    if (xmlCannotCarry(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Unlike xmlstr, this escapes the ampersand of a character reference too: "&#10;" in the text
// becomes "&amp;#10;" and reads back as those five characters.
std::string daz_xml_exact(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (!xmlCannotCarry(c)) out += static_cast<char>(c);
        break;
    }
  }
  return out;
}

// Quotes are left alone, so the result suits text between tags, not an attribute value.
std::string daz_html_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

int daz_xml_validate_string(const char* text, char* buffer, int size) {
  if (!buffer || size < 1) return 0;
  std::memset(buffer, 0, size);
  if (!text) return 0;
  int n = 0;
  for (const char* p = text; *p; p++) {
    const char* rep = nullptr;
    switch (*p) {
      case '"': rep = "&quot;"; break;
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      default: break;
    }
    if (!rep) {
      if (n < size - 1) buffer[n++] = *p;
      continue;
    }
    const int len = static_cast<int>(std::strlen(rep));
    // The 1 is for the terminator: "&amp;" needs a size of 6. A replacement that does not fit is
    // left out and the scan goes on, so "a&b" with size 5 gives "ab".
    if (n + len + 1 <= size) {
      std::memcpy(buffer + n, rep, len);
      n += len;
    }
  }
  buffer[n] = 0;
  return n;
}
