// A small XML reader over expat: the handlers are set for one parse, values are
// handed back in the parse's 8-bit encoding through iconv.
#pragma once
#include <expat.h>

#include <cstddef>

// Handlers for the next parse (cleared when that parse ends). The start handler
// is required.
void daz_xml_element_start_handler(XML_StartElementHandler fn);
void daz_xml_element_end_handler(XML_EndElementHandler fn);
void daz_xml_cdata_handler(XML_CharacterDataHandler character_data_fn,
                           XML_StartCdataSectionHandler cdata_start_fn,
                           XML_EndCdataSectionHandler cdata_end_fn);

// 1 success (also when a handler stopped the parser), -1 cannot open the file or
// start a parser, -10 read error, -20 parse error.
int daz_xml_parse_file(const char* path, const char* encoding);
// The whole buffer is the document: 1, -1 no parser, -20 parse error (truncated
// XML included).
int daz_xml_parse_buffer(const char* buffer, int length, const char* encoding);

// Inside the handlers: the raw UTF-8 value of the first attribute of that name,
// null when absent.
const char* daz_xml_attr_value(const char* name, const char** attributes);
// The text converted from UTF-8 to the current parse encoding, into `buffer`
// (which holds max+1 bytes; at most max bytes are copied) or, when buffer is
// null, into a new string that the caller frees. A character the encoding cannot
// hold ends the value. Null for null.
char* daz_xml_char_value(const char* text, char* buffer, int max);

// The length of the first bytes of `text` (at most `max`) that end on a whole
// character of the current parse encoding: a cut never splits a UTF-8
// sequence when the parse gives UTF-8; a one-byte encoding is cut anywhere.
size_t daz_xml_cut_length(const char* text, size_t max);

// The encoding to read a file with so that its texts come back as the bytes it
// holds: "UTF-8" when it opens with a UTF-8 byte-order mark or its XML
// declaration names UTF-8, else `fallback`. Files that declare another
// encoding, or none, keep being read as they always were.
const char* daz_xml_file_encoding(const char* path, const char* fallback);

// Whether the bytes are UTF-8 text that an XML reader takes: well formed, in
// shortest form, no surrogate, nothing above U+10FFFF, neither U+FFFE nor
// U+FFFF.
bool daz_xml_utf8_text(const char* text, size_t length);

// The XML declaration (version 1.0, no line end) of a document whose content
// is `body`: encoding "UTF-8" when the content is UTF-8 text, else
// "ISO-8859-1", in which every byte is a character of its own and reads back
// as it was written. A static text.
const char* daz_xml_declaration(const char* body, size_t length);

// A converter outside any parse for daz_xml_char_value: 1 success, -1 failure.
int daz_xml_iconv_start(const char* to_encoding, const char* from_encoding);
void daz_xml_iconv_stop();
