// Locale strings: every user-visible text of the program is looked up by key
// ("lsk_<area>_<n>") in the locale file "Annexes/locale/ls_EN.txt".
//
// File format: a header tag <BQ-locale-strings> (any letter case), then records
// made of a key between '<' and '>' and its text between two '|' characters.
// A text may span lines and hold printf placeholders, but no '|'.
#pragma once

class localString {
 public:
  localString(const char* key, const char* text);
  virtual ~localString();
  localString(const localString&) = delete;
  localString& operator=(const localString&) = delete;

  char* key;   // owned
  char* text;  // owned
};

// Replaces the loaded strings with those of the file. Returns the number of
// strings loaded, -1 when the file cannot be opened (the loaded strings stay),
// -2 for a wrong header, -3 when the list cannot be grown (what was read before
// stays loaded).
int localLoadStrings(const char* path);

// Deletes every loaded string.
void localCleanStrings();

// The text of the key (the first loaded string with that exact key). When no
// string has that key: the key itself when key_if_missing is true, else null.
// A null key gives null.
const char* getLS(const char* key, bool key_if_missing);

// The number of strings loaded and the room the list has for them.
int localStringsCount();
int localStringsCapacity();

// Changes every time the loaded strings are freed, so that a holder of texts
// returned by getLS knows when it must look them up again.
unsigned localStringsGeneration();
