/*
 * Reads XML through expat and hands texts back in the caller's 8-bit encoding. Handlers go into
 * file-wide pointers first; a parse then copies them into its parser, pushes an iconv converter on
 * a stack, feeds the data, and on its end pops the converter and clears the pointers. While
 * handlers run, the innermost parse's converter serves the text conversion and its encoding
 * decides where a cut may fall. This state is shared and unlocked, so parses may nest but must not
 * run at once in several threads. The last functions pick an encoding for reading a file or
 * declaring a document.
 */
#include "toolkit/daz_xml.h"

#include <iconv.h>

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The value iconv_open returns on failure; here it also marks that no converter is set.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr int kMaxNesting = 15;

// Handlers for the next parse; cleared when a parse ends.
XML_StartElementHandler xml_element_start = nullptr;
XML_EndElementHandler xml_element_end = nullptr;
XML_CharacterDataHandler xml_element_cdata = nullptr;
XML_StartCdataSectionHandler xml_element_cdata_start = nullptr;
XML_EndCdataSectionHandler xml_element_cdata_end = nullptr;

// One converter per running parse (a handler may parse another file), and
// whether it gives UTF-8.
iconv_t stack_iconv[kMaxNesting];
bool stack_utf8[kMaxNesting];
// Number of running parses; the innermost one's entry is at nb_iconv - 1.
int nb_iconv = 0;
// The converter daz_xml_char_value uses: the innermost parse's, or the one of
// daz_xml_iconv_start outside any parse; and whether it gives UTF-8.
iconv_t g_iconv = kNoConverter;
bool g_utf8 = false;
iconv_t user_iconv = kNoConverter;
bool user_utf8 = false;

bool isUtf8(const char* encoding) {
  return encoding && (strcasecmp(encoding, "UTF-8") == 0 || strcasecmp(encoding, "UTF8") == 0);
}

// Expat holds its own copy from parserStart, so clearing these when a nested parse ends does not
// disturb the enclosing one. A second nested parse has to set its handlers again.
void clearHandlers() {
  xml_element_start = nullptr;
  xml_element_end = nullptr;
  xml_element_cdata = nullptr;
  xml_element_cdata_start = nullptr;
  xml_element_cdata_end = nullptr;
}

// Returns a parser with its converter pushed, or null with the stack unchanged. A non-null result
// must be given back to parserStop, innermost parse first, as the stack pops its top entry.
XML_Parser parserStart(const char* encoding) {
  if (!xml_element_start) {
    std::fputs("\n daz_xml_parse_start: Define at least element_start callback", stdout);
    std::fflush(stdout);
    return nullptr;
  }
  if (!encoding) encoding = "UTF-8";
  if (nb_iconv >= kMaxNesting) {
    std::fputs("\n daz_xml_parse_start: Too many nested parses", stderr);
    std::fflush(stderr);
    return nullptr;
  }
  // The given encoding overrides the document's declaration.
  XML_Parser parser = XML_ParserCreate(encoding);
  if (!parser) {
    std::fputs("\n daz_xml_parse_start: Unable to allocate memory for parser", stderr);
    std::fflush(stderr);
    return nullptr;
  }
  // Expat passes text to handlers as UTF-8 whatever the document used, so this converter leads
  // from UTF-8 back to the requested encoding.
  iconv_t cd = iconv_open(encoding, "UTF-8");
  if (cd == kNoConverter) {
    std::fputs("\n parser_start: Unable to allocate iconv", stderr);
    std::fflush(stderr);
    // Freed directly because nothing has been pushed yet: parserStop would pop and close the
    // converter of an enclosing parse.
    XML_ParserFree(parser);
    return nullptr;
  }
  stack_utf8[nb_iconv] = isUtf8(encoding);
  stack_iconv[nb_iconv++] = cd;
  g_iconv = cd;
  g_utf8 = isUtf8(encoding);
  XML_SetElementHandler(parser, xml_element_start, xml_element_end);
  XML_SetCharacterDataHandler(parser, xml_element_cdata);
  XML_SetCdataSectionHandler(parser, xml_element_cdata_start, xml_element_cdata_end);
  return parser;
}

void parserStop(XML_Parser parser) {
  if (nb_iconv > 0) iconv_close(stack_iconv[--nb_iconv]);
  // Hands conversion back to the enclosing parse, whose remaining handler calls need their own
  // converter, or to none after the outermost.
  g_iconv = nb_iconv > 0 ? stack_iconv[nb_iconv - 1] : kNoConverter;
  g_utf8 = nb_iconv > 0 && stack_utf8[nb_iconv - 1];
  XML_ParserFree(parser);
  clearHandlers();
}

}  // namespace

void daz_xml_element_start_handler(XML_StartElementHandler fn) { xml_element_start = fn; }

void daz_xml_element_end_handler(XML_EndElementHandler fn) { xml_element_end = fn; }

void daz_xml_cdata_handler(XML_CharacterDataHandler character_data_fn,
                           XML_StartCdataSectionHandler cdata_start_fn,
                           XML_EndCdataSectionHandler cdata_end_fn) {
  xml_element_cdata = character_data_fn;
  xml_element_cdata_start = cdata_start_fn;
  xml_element_cdata_end = cdata_end_fn;
}

int daz_xml_parse_file(const char* path, const char* encoding) {
  FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    std::printf("\n daz_xml_parse_file: Unable to open/read file '%s'", path ? path : "(null)");
    std::fflush(stdout);
    return -1;
  }
  XML_Parser parser = parserStart(encoding);
  if (!parser) {
    std::fclose(file);
    return -1;
  }
  int result = 1;
  char piece[2048];
  for (;;) {
    const size_t n = std::fread(piece, 1, sizeof piece, file);
    if (std::ferror(file)) {
      std::printf("\n daz_xml_parse_file: Read error - : %s", std::strerror(errno));
      std::fflush(stdout);
      result = -10;
      break;
    }
    // With a file of exactly 2048 bytes the first read does not reach the end; the second returns
    // 0 bytes and sets it, and that empty final piece tells expat the document is complete. An
    // empty file thus ends as a parse error, -20.
    const bool final = std::feof(file) != 0;
    if (XML_Parse(parser, piece, static_cast<int>(n), final) == XML_STATUS_ERROR) {
      const int line = static_cast<int>(XML_GetCurrentLineNumber(parser));
      // A handler that stops the parser makes XML_Parse report an error too; this code tells a
      // deliberate stop from broken XML.
      if (XML_GetErrorCode(parser) == XML_ERROR_ABORTED) {
        std::printf("\n daz_xml_parse_file: Parsing stopped at line %d, file %s", line, path);
        std::fflush(stdout);
        result = 1;
      } else {
        std::fprintf(stderr, "\n daz_xml_parse_file: Parse error at line %d: %s\n file %s", line,
                     XML_ErrorString(XML_GetErrorCode(parser)), path);
        std::fflush(stderr);
        result = -20;
      }
      break;
    }
    if (final) break;
  }
  std::fclose(file);
  // Comes after the error code and line number are read, since it frees the parser that holds
  // them.
  parserStop(parser);
  return result;
}

int daz_xml_parse_buffer(const char* buffer, int length, const char* encoding) {
  XML_Parser parser = parserStart(encoding);
  if (!parser) return -1;
  // A null buffer or negative length is parsed as an empty document, which has no root element and
  // so gives -20.
  if (!buffer || length < 0) length = 0;
  int result = 1;
  // The buffer is the whole document: a document cut short is an error.
  if (XML_Parse(parser, buffer, length, 1) == XML_STATUS_ERROR &&
      XML_GetErrorCode(parser) != XML_ERROR_ABORTED) {
    std::printf("\n daz_xml_parse_buffer: Parse error at line %d:\n%s\n",
                static_cast<int>(XML_GetCurrentLineNumber(parser)),
                XML_ErrorString(XML_GetErrorCode(parser)));
    std::fflush(stdout);
    result = -20;
  }
  parserStop(parser);
  return result;
}

const char* daz_xml_attr_value(const char* name, const char** attributes) {
  if (!name || !attributes) return nullptr;
  // Expat lists names and values alternately and ends with a null name, hence the step of two.
  for (int i = 0; attributes[i]; i += 2)
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  return nullptr;
}

char* daz_xml_char_value(const char* text, char* buffer, int max) {
  if (!text) return nullptr;
  size_t len = std::strlen(text);
  char* out;
  if (buffer) {
    if (max < 0) max = 0;
    // With max 4, "abcdef" is cut to 4 bytes and the terminator goes to buffer[4], hence the max+1
    // bytes required.
    if (len > static_cast<size_t>(max)) len = static_cast<size_t>(max);
    out = buffer;
  } else {
    out = static_cast<char*>(std::malloc(len + 1));
    if (!out) return nullptr;
  }
  if (g_iconv == kNoConverter) {
    // Unlike memcpy, memmove lets text and buffer overlap.
    std::memmove(out, text, len);
    out[len] = 0;
    return out;
  }
  // Converted from a copy of the input; the value ends where the conversion
  // stops (a character the encoding cannot hold, or a broken sequence).
  std::string in(text, len);
  char* src = &in[0];
  size_t src_left = len;
  char* dst = out;
  // Output may take as many bytes as the input, which keeps the terminator's byte free. If the cut
  // above split a character, iconv stops before its incomplete sequence and the value ends there.
  size_t dst_left = len;
  // Puts the converter back in its initial state, so nothing carries over from an earlier text.
  iconv(g_iconv, nullptr, nullptr, nullptr, nullptr);
  iconv(g_iconv, &src, &src_left, &dst, &dst_left);
  *dst = 0;
  return out;
}

int daz_xml_iconv_start(const char* to_encoding, const char* from_encoding) {
  // Opened before the previous converter is closed, so a failure leaves that one in use.
  iconv_t cd = (to_encoding && from_encoding) ? iconv_open(to_encoding, from_encoding) : kNoConverter;
  if (cd == kNoConverter) {
    std::fputs("\n daz_xml_iconv_start: error in iconv initialisation", stderr);
    std::fflush(stderr);
    return -1;
  }
  daz_xml_iconv_stop();
  user_iconv = cd;
  user_utf8 = isUtf8(to_encoding);
  g_iconv = cd;
  g_utf8 = user_utf8;
  return 1;
}

void daz_xml_iconv_stop() {
  // Only the converter of daz_xml_iconv_start is closed here: those of running
  // parses belong to them.
  if (user_iconv == kNoConverter) return;
  // During a parse the current converter may be the parse's own, which must stay selected.
  if (g_iconv == user_iconv) {
    g_iconv = kNoConverter;
    g_utf8 = false;
  }
  iconv_close(user_iconv);
  user_iconv = kNoConverter;
  user_utf8 = false;
}

// Under UTF-8, "a" followed by the bytes C3 A9 with max 2 gives 1: the byte at index 2 is a
// continuation byte, so the cut steps back to C3 and drops the whole character.
size_t daz_xml_cut_length(const char* text, size_t max) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  if (length <= max) return length;
  if (!g_utf8) return max;
  // Back to the first byte of the character the cut would split.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  return n;
}

const char* daz_xml_file_encoding(const char* path, const char* fallback) {
  FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return fallback;
  char head[512];
  // Reads at most 511 bytes, leaving room for the terminator the string searches need; a
  // declaration not closed within them yields the fallback.
  const size_t n = std::fread(head, 1, sizeof head - 1, file);
  std::fclose(file);
  head[n] = 0;
  // A UTF-8 byte-order mark says what the file holds, whatever follows.
  if (std::strncmp(head, "\xEF\xBB\xBF", 3) == 0) return "UTF-8";
  // Only a declaration that opens the file counts.
  if (std::strncmp(head, "<?xml", 5) != 0) return fallback;
  const char* end = std::strstr(head, "?>");
  if (!end) return fallback;
  const std::string declaration(head, end - head);
  size_t at = declaration.find("encoding");
  if (at == std::string::npos) return fallback;
  at += 8;
  auto blanks = [&] {
    while (at < declaration.size() && declaration[at] && std::strchr(" \t\r\n", declaration[at])) at++;
  };
  blanks();
  if (at >= declaration.size() || declaration[at] != '=') return fallback;
  at++;
  blanks();
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return fallback;
  // The closing quote must be the same character as the opening one.
  const size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string::npos) return fallback;
  const std::string named = declaration.substr(at + 1, close - at - 1);
  return strcasecmp(named.c_str(), "UTF-8") == 0 ? "UTF-8" : fallback;
}

bool daz_xml_utf8_text(const char* text, size_t length) {
  if (!text) return true;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    // The sequence's continuation bytes, its first bits and the least code
    // it may carry (a smaller one is an overlong form).
    int more = 0;
    unsigned long code = 0, least = 0;
    // C0 and C1 are left out because they could only begin overlong forms; a stray continuation
    // byte or anything above F4 also falls through to the refusal.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
      code = c & 0x1F;
      least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      code = c & 0x0F;
      least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      code = c & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    // The lead byte and its continuation bytes must all fit: C3 as the last byte leaves 1, not
    // more than the 1 needed after it, and is refused before reading past the end.
    if (length - i <= static_cast<size_t>(more)) return false;
    for (int k = 1; k <= more; k++) {
      const unsigned char next = p[i + k];
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 * 64 + 0x29 gives 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    // E0 9F BF decodes to 0x7FF, below the least 0x800, and is refused as overlong; ED A0 80 gives
    // the surrogate 0xD800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF)
      return false;
    i += more + 1;
  }
  return true;
}

// Plain ASCII, an empty body and a null one all count as UTF-8.
const char* daz_xml_declaration(const char* body, size_t length) {
  return daz_xml_utf8_text(body, length) ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                         : "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
}
