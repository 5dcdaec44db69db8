/*
 * Keeps the loaded locale strings in one growable array of owned pointers, searched from the start
 * at each lookup. Loading replaces the whole list, and freeing it advances a generation number
 * that tells holders of returned texts to look them up again. The list is plain shared state
 * without a lock.
 */
#include "core/locale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "toolkit/daz_parse.h"

namespace {

localString** strings = nullptr;
int count = 0;
int capacity = 0;
unsigned generation = 0;

const int kFirstCapacity = 100;
const int kGrowBy = 50;

// Room for one more string; false when the list cannot be grown.
bool makeRoom() {
  if (count < capacity) return true;
  // The room goes 0, 100, 150, 200; on failure the old array and its strings stay valid, since
  // realloc leaves them untouched.
  int wanted = capacity == 0 ? kFirstCapacity : capacity + kGrowBy;
  void* grown = realloc(strings, sizeof(localString*) * wanted);
  if (!grown) return false;
  strings = static_cast<localString**>(grown);
  capacity = wanted;
  return true;
}

// Reads the records after the header; returns the count, or -3 when the list
// cannot hold one more string.
int readRecords(FILE* file) {
  char key[100];
  char text[2024];
  for (;;) {
    if (daz_read_tag(file, key, sizeof(key), "<>") < 3) break;
    if (daz_read_tag(file, text, sizeof(text), "||") < 2) break;
    if (!makeRoom()) return -3;
    localString* s = new (std::nothrow) localString(key, text);
    // A failed copy of either text drops the record, and the destructor frees the half that was
    // made.
    if (!s || !s->key || !s->text) {
      delete s;
      return -3;
    }
    strings[count++] = s;
  }
  return count;
}

}  // namespace

localString::localString(const char* k, const char* t)
    : key(k ? strdup(k) : nullptr), text(t ? strdup(t) : nullptr) {}

localString::~localString() {
  free(key);
  free(text);
}

int localLoadStrings(const char* path) {
  FILE* file = path ? fopen(path, "r") : nullptr;
  if (!file) return -1;
  // Freed once the file is open but before its header is checked, so a wrong header leaves the
  // list empty.
  localCleanStrings();
  char header[2048];
  if (daz_read_tag(file, header, sizeof(header), "<>") < 3 ||
      strcasecmp(header, "BQ-locale-strings") != 0) {
    fclose(file);
    return -2;
  }
  int result = readRecords(file);
  fclose(file);
  return result;
}

void localCleanStrings() {
  for (int i = 0; i < count; ++i) delete strings[i];
  free(strings);
  strings = nullptr;
  count = 0;
  capacity = 0;
  ++generation;
}

const char* getLS(const char* key, bool key_if_missing) {
  if (!key) return nullptr;
  for (int i = 0; i < count; ++i)
    if (strcmp(strings[i]->key, key) == 0) return strings[i]->text;
  return key_if_missing ? key : nullptr;
}

int localStringsCount() { return count; }
int localStringsCapacity() { return capacity; }
unsigned localStringsGeneration() { return generation; }
