// Tagged text, number lists and XML escaping: the readers behind every text
// format of the program (settings, locale strings, scenes, workspaces, weather).
#pragma once
#include <cstdio>
#include <string>

// Next token of an open file between the delimiter pair (first character opens,
// second closes: "<>", "||", "{}", "\"\""). Keeps at most size-1 characters,
// drops the rest of the token, consumes the closing delimiter. Returns the
// length stored; 0 at end of file and for an empty token.
int daz_read_tag(FILE* file, char* buffer, int size, const char* delimiters);

// Text from the current position up to end_char (consumed, not stored), white
// space trimmed at both ends (no trailing trim when the file ends). At most
// size-1 characters are kept. Returns the length; 0 at end of file.
int daz_read_cdata(FILE* file, char* buffer, int size, int end_char);

// The token reader on a memory buffer. Returns the index where the scan stopped
// (closing delimiter, length, or first character not stored), -1 when no token
// starts at or after the position.
int daz_read_tag_2(const char* text, int length, int position, char* buffer, int size,
                   const char* delimiters);

// Pointer at the first non-white-space character; null for a null, empty or
// all-blank text.
const char* strTrimLeft(const char* text);
char* strTrimLeft(char* text);

// Number lists separated by white space or `separator`. Values are stored only
// while fewer than `capacity` were stored (a null array only counts); the result
// is the count of numbers in the text, so a result above the capacity tells the
// caller that the array was too small. With `check`, a byte outside the allowed
// set gives -1 and nothing is stored.
int daz_parse_float_buf(const char* text, int length, float* values, int capacity, bool check,
                        char separator);
int daz_parse_double_buf(const char* text, int length, double* values, int capacity, bool check,
                         char separator);
int daz_parse_int_buf(const char* text, int length, int* values, int capacity, bool check,
                      char separator);

// One field of a separated list from `position`: at most *size_in_out characters
// are stored (the buffer holds one more), *size_in_out becomes the field's
// length; returns the number of characters consumed.
int daz_parse_tag(const char* text, int length, char* buffer, int* size_in_out, int position,
                  char separator);
// Every non-empty field (64 characters at most each) as a new string (strdup,
// the caller frees), stored while fewer than `capacity` were stored; returns the
// count of non-empty fields. A null array only counts.
int daz_parse_tags_buf(const char* text, int length, char** fields, int capacity, char separator);

// The text escaped for an XML attribute value, in a static buffer (5000
// characters at most) that the next call overwrites; null for null.
const char* xmlstr(const char* text);

// Whether a text written with daz_xml_exact reads back byte for byte: XML
// cannot carry control characters other than tab, line feed and carriage
// return, not even as references.
bool daz_xml_keeps(const char* text);
// The text escaped for an XML attribute value of a file in a one-byte
// encoding so that it reads back byte for byte: '&', '<', '>', '"' and '\''
// as entities, tab, line feed and carriage return as character references
// (a reader would turn them into blanks), every other byte as it is. Bytes
// that daz_xml_keeps refuses are left out. Empty for null.
std::string daz_xml_exact(const char* text);

// A text shown as it stands inside a message's simple HTML: '<', '>' and
// '&' as entities.
std::string daz_html_text(const std::string& text);

// The text with '"', '&', '<' and '>' escaped into the caller's buffer of `size`
// bytes (always terminated). Returns the length written.
int daz_xml_validate_string(const char* text, char* buffer, int size);
