#include "toolkit/daz_xml.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr int kMaxNesting = 15;

// Handlers for the next parse; cleared when a parse ends.
XML_StartElementHandler xml_element_start = nullptr;
XML_EndElementHandler xml_element_end = nullptr;
XML_CharacterDataHandler xml_element_cdata = nullptr;
XML_StartCdataSectionHandler xml_element_cdata_start = nullptr;
XML_EndCdataSectionHandler xml_element_cdata_end = nullptr;

// One converter per running parse (a handler may parse another file).
iconv_t stack_iconv[kMaxNesting];
int nb_iconv = 0;
// The converter daz_xml_char_value uses: the innermost parse's, or the one of
// daz_xml_iconv_start outside any parse.
iconv_t g_iconv = kNoConverter;
iconv_t user_iconv = kNoConverter;

void clearHandlers() {
  xml_element_start = nullptr;
  xml_element_end = nullptr;
  xml_element_cdata = nullptr;
  xml_element_cdata_start = nullptr;
  xml_element_cdata_end = nullptr;
}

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
  iconv_t cd = iconv_open(encoding, "UTF-8");
  if (cd == kNoConverter) {
    std::fputs("\n parser_start: Unable to allocate iconv", stderr);
    std::fflush(stderr);
    XML_ParserFree(parser);
    return nullptr;
  }
  stack_iconv[nb_iconv++] = cd;
  g_iconv = cd;
  XML_SetElementHandler(parser, xml_element_start, xml_element_end);
  XML_SetCharacterDataHandler(parser, xml_element_cdata);
  XML_SetCdataSectionHandler(parser, xml_element_cdata_start, xml_element_cdata_end);
  return parser;
}

void parserStop(XML_Parser parser) {
  if (nb_iconv > 0) iconv_close(stack_iconv[--nb_iconv]);
  g_iconv = nb_iconv > 0 ? stack_iconv[nb_iconv - 1] : kNoConverter;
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
    const bool final = std::feof(file) != 0;
    if (XML_Parse(parser, piece, static_cast<int>(n), final) == XML_STATUS_ERROR) {
      const int line = static_cast<int>(XML_GetCurrentLineNumber(parser));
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
  parserStop(parser);
  return result;
}

int daz_xml_parse_buffer(const char* buffer, int length, const char* encoding) {
  XML_Parser parser = parserStart(encoding);
  if (!parser) return -1;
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
    if (len > static_cast<size_t>(max)) len = static_cast<size_t>(max);
    out = buffer;
  } else {
    out = static_cast<char*>(std::malloc(len + 1));
    if (!out) return nullptr;
  }
  if (g_iconv == kNoConverter) {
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
  size_t dst_left = len;
  iconv(g_iconv, nullptr, nullptr, nullptr, nullptr);
  iconv(g_iconv, &src, &src_left, &dst, &dst_left);
  *dst = 0;
  return out;
}

int daz_xml_iconv_start(const char* to_encoding, const char* from_encoding) {
  iconv_t cd = (to_encoding && from_encoding) ? iconv_open(to_encoding, from_encoding) : kNoConverter;
  if (cd == kNoConverter) {
    std::fputs("\n daz_xml_iconv_start: error in iconv initialisation", stderr);
    std::fflush(stderr);
    return -1;
  }
  daz_xml_iconv_stop();
  user_iconv = cd;
  g_iconv = cd;
  return 1;
}

void daz_xml_iconv_stop() {
  // Only the converter of daz_xml_iconv_start is closed here: those of running
  // parses belong to them.
  if (user_iconv == kNoConverter) return;
  if (g_iconv == user_iconv) g_iconv = kNoConverter;
  iconv_close(user_iconv);
  user_iconv = kNoConverter;
}
