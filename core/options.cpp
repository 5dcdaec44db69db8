/*
 * Holds the user's preferences in one global table and moves them to and from a text stream.
 * optionsInit must run first: it gives each entry its type, its name and, for arrays, its storage.
 * The setters then change values only, while writing and reading follow the type kept in the
 * entry. The name is both the tag written and the key searched on reading, so entries are matched
 * by name and their order in the stream does not matter. Values read pass a check of syntax and
 * range before they replace a default.
 */
#include "core/options.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/site_ranges.h"
#include "toolkit/daz_parse.h"

bqOption bqOptionsList[kOptionsCount];

namespace {

// Guards the table against indexes outside 0 to 65; the functions that take an index return
// without effect on any other.
bool validIndex(int index) { return index >= 0 && index < kOptionsCount; }

// Fills the four values after alpha with zeros, because array options are copied at their full
// length of eight.
void addColour(const char* name, int index, float r, float g, float b, float a) {
  const float values[kOptionArraySize] = {r, g, b, a, 0.0f, 0.0f, 0.0f, 0.0f};
  addOption(name, index, values);
}

// What the next word of a settings line holds.
enum Word { kNoWord, kNotANumber, kNumber };

// The next word of a settings line, as a double when it is one finite
// number: a damaged value never reaches the program cut or shifted, and
// the words after it keep their places. The word stops before the next
// tag, which stays for the tag reader.
Word readNumber(FILE* file, double* value) {
  // Room for 63 characters and the terminator, which matches the width in the format below.
  char word[64];
  if (fscanf(file, " %63[^<> \t\r\n]", word) != 1) return kNoWord;
  char* end = nullptr;
  // Whole numbers as "%i" read them (a leading 0x is hexadecimal), others as decimals.
  const long whole = strtol(word, &end, 0);
  // The whole word must be consumed: "0x10" gives 16 here, while "1.5" stops at the point and goes
  // on to the decimal reading.
  if (*end == '\0' && end != word) {
    *value = static_cast<double>(whole);
    return kNumber;
  }
  *value = strtod(word, &end);
  // Trailing characters, as in "1.5abc", and values such as "inf", "nan" or "1e999" count as a
  // word that is not a number, so the caller can skip it and still go on to the next one.
  return end != word && *end == '\0' && std::isfinite(*value) ? kNumber : kNotANumber;
}

// The site values a scene takes from the settings: out of their range they
// are left as they were, as the settings window refuses them.
const bq_value_range* siteRange(int index) {
  // Options without a site range give null, which takes reads as no further limit.
  switch (index) {
    case kLatitude: return &kSiteLatitudeRange;
    case kLongitude: return &kSiteLongitudeRange;
    case kAltitude: return &kSiteAltitudeRange;
    case kSunriseHindrance:
    case kSunsetHindrance: return &kSiteHindranceRange;
    case kGMTOffset: return &kSiteGMTOffsetRange;
    case kDaylightSavingStart:
    case kDaylightSavingEnd: return &kSiteDaylightSavingDayRange;
    default: return nullptr;
  }
}

// What an int option holds, and what a float one does.
constexpr bq_value_range kIntRange = {INT32_MIN, INT32_MAX, false, true};
// Just inside the largest float, about 3.4028e38, so that the later cast from double to float
// stays finite.
constexpr bq_value_range kFloatRange = {-3.4e38, 3.4e38, false, false};

// Whether a value read for the option may be stored in it.
bool takes(int index, double v, bool whole) {
  // The value must fit the storage type first and the site range second. A latitude of 95 fits a
  // float but lies outside -90 to 90, so it is refused and the entry keeps what it had.
  if (!bq_value_in_range(v, whole ? kIntRange : kFloatRange)) return false;
  const bq_value_range* r = siteRange(index);
  return !r || bq_value_in_range(v, *r);
}

}  // namespace

// The name must be unique and not empty, since optionByName finds an entry by it. Without a name
// the index serves as one: entry 12 becomes "12". Names longer than 39 characters are cut to fit
// the field.
void set_option_name(int index, const char* name) {
  if (!validIndex(index)) return;
  bqOption& o = bqOptionsList[index];
  memset(o.name, 0, sizeof o.name);
  if (name && *name)
    snprintf(o.name, sizeof o.name, "%s", name);
  else
    snprintf(o.name, sizeof o.name, "%i", index);
}

// Registers a string entry and takes its own copy of the text. The value must not point to the
// text already stored in this entry, which is freed before the copy is made. A null or empty value
// is kept as a null pointer with count 0.
void addOption(const char* name, int index, const char* value) {
  if (!validIndex(index)) return;
  set_option_name(index, name);
  bqOption& o = bqOptionsList[index];
  o.type = kOptString;
  free(o.svalue);
  o.svalue = nullptr;
  o.count = 0;
  if (value && *value) {
    o.svalue = strdup(value);
    o.count = o.svalue ? static_cast<int>(strlen(o.svalue)) : 0;
  }
}

// The type set here decides how optionsWrite prints the entry and how optionsRead parses it.
void addOption(const char* name, int index, float value) {
  if (!validIndex(index)) return;
  set_option_name(index, name);
  bqOption& o = bqOptionsList[index];
  o.type = kOptFloat;
  o.count = 1;
  o.fvalue = value;
}

void addOption(const char* name, int index, int value) {
  if (!validIndex(index)) return;
  set_option_name(index, name);
  bqOption& o = bqOptionsList[index];
  o.type = kOptInt;
  o.count = 1;
  o.ivalue = value;
}

// The array is allocated the first time and reused afterwards. Values must hold eight ints; null
// leaves the contents as they are, which means zeros for a new array.
void addOption(const char* name, int index, const int* values) {
  if (!validIndex(index)) return;
  set_option_name(index, name);
  bqOption& o = bqOptionsList[index];
  o.type = kOptIntArray;
  o.count = kOptionArraySize;
  if (!o.iarray) o.iarray = static_cast<int*>(calloc(kOptionArraySize, sizeof(int)));
  if (o.iarray && values) memcpy(o.iarray, values, kOptionArraySize * sizeof(int));
}

// Works as the int array version does, with its own storage, so an entry changed from one array
// type to the other keeps both arrays until it is registered again.
void addOption(const char* name, int index, const float* values) {
  if (!validIndex(index)) return;
  set_option_name(index, name);
  bqOption& o = bqOptionsList[index];
  o.type = kOptFloatArray;
  o.count = kOptionArraySize;
  if (!o.farray) o.farray = static_cast<float*>(calloc(kOptionArraySize, sizeof(float)));
  if (o.farray && values) memcpy(o.farray, values, kOptionArraySize * sizeof(float));
}

void optionsInit() {
  // The table lives for the whole run; a second initialisation reuses the arrays
  // it already owns instead of leaking them.
  for (bqOption& o : bqOptionsList) {
    // The array pointers are carried over the memset, which would otherwise lose them. The string
    // is freed instead, because its default is registered again from nothing.
    int* ia = o.iarray;
    float* fa = o.farray;
    free(o.svalue);
    memset(&o, 0, sizeof o);
    o.iarray = ia;
    o.farray = fa;
  }

  // The literal picks the overload and with it the option's type: 1 makes an int entry, 1.0f a
  // float one. Changing a default from 3.0f to 3 would therefore change how the entry is stored,
  // written and read. The quoted names are the keys in the settings file, so a renamed one no
  // longer matches files written before.
  addOption("kElementsOn", kElementsOn, 1);
  addOption("kProjInfosOn", kProjInfosOn, 1);
  addOption("kBordersOn", kBordersOn, 1);
  addOption("kGrilleOn", kGrilleOn, 0);
  addOption("kStereoSectors", kStereoSectors, 0);
  addOption("kVisionSectors", kVisionSectors, 0);
  addOption("kResDraw3D", kResDraw3D, 1);
  addOption("kResDrawScene", kResDrawScene, 1);
  addOption("kTexturesOn", kTexturesOn, 1);
  addColour("kVcColorStart", kVcColorStart, 0.9f, 0.9f, 0.9f, 1.0f);
  addColour("kSkyColor", kSkyColor, 0.2f, 0.2f, 0.7f, 1.0f);
  addColour("kBorderColor", kBorderColor, 0.1f, 0.1f, 0.1f, 1.0f);
  addColour("kTextColor", kTextColor, 0.0f, 0.0f, 0.0f, 1.0f);
  addColour("kHiliteColor", kHiliteColor, 0.85f, 0.0f, 0.0f, 1.0f);
  addColour("kUniformeColor", kUniformeColor, 0.8f, 0.8f, 0.5f, 1.0f);
  addColour("kBgColor", kBgColor, 0.8f, 0.8f, 0.8f, 1.0f);
  addColour("kLegendBgColor", kLegendBgColor, 0.7f, 0.7f, 0.7f, 1.0f);
  addOption("kDeltaAzimut", kDeltaAzimut, 3.0f);
  addOption("kDeltaHauteur", kDeltaHauteur, 3.0f);
  addOption("kDeltaCoord", kDeltaCoord, 1.0f);
  addOption("kZoomFact", kZoomFact, 1.5f);
  addOption("kPerspAngle", kPerspAngle, 70.0f);
  addOption("kDefaultZValue", kDefaultZValue, 0.0f);
  addOption("kPasGrille", kPasGrille, 10.0f);
  addOption("kLatitude", kLatitude, 51.0f);
  addOption("kAltitude", kAltitude, 75.0f);
  addOption("kLongitude", kLongitude, 0.0f);
  addOption("kAlbedoGlobal", kAlbedoGlobal, 0.3f);
  addOption("kIsotropicSky", kIsotropicSky, 1);
  addOption("kErasDirect", kErasDirect, 1);
  addOption("kErasSunshineTimeIntervals", kErasSunshineTimeIntervals, 0);
  addOption("kErasDiffused", kErasDiffused, 1);
  addOption("kErasReflected", kErasReflected, 0);
  addOption("kErasTransmitted", kErasTransmitted, 0);
  addOption("kErasHoursDetail", kErasHoursDetail, 1);
  addOption("kSunriseHindrance", kSunriseHindrance, 0.0f);
  addOption("kSunsetHindrance", kSunsetHindrance, 0.0f);
  addOption("kGMTOffset", kGMTOffset, 1);
  addOption("kDaylightSavingStart", kDaylightSavingStart, 0);
  addOption("kDaylightSavingEnd", kDaylightSavingEnd, 0);
  addOption("kUseMeteoFile", kUseMeteoFile, 0);
  addOption("kErasTimeStep", kErasTimeStep, 0.05f);
  addOption("kTriangMethod", kTriangMethod, 1);
  addOption("kGriddingXcells", kGriddingXcells, 50);
  addOption("kGriddingYcells", kGriddingYcells, 50);
  addOption("kKeep3DSTris", kKeep3DSTris, 0);
  addColour("kCourbesColorStart", kCourbesColorStart, 0.0f, 0.0f, 1.0f, 1.0f);
  addColour("kCourbesColorEnd", kCourbesColorEnd, 1.0f, 0.0f, 0.0f, 1.0f);
  addOption("kCompareInPercent", kCompareInPercent, 0);
  addOption("kCompareToClearSite", kCompareToClearSite, 0);
  addOption("kHourResHeight", kHourResHeight, 50);
  addOption("kAntialiasingOn", kAntialiasingOn, 1);
  addOption("kVisibiliteAllAround", kVisibiliteAllAround, 1);
  addOption("kDeconcaviseAddContour", kDeconcaviseAddContour, 0);
  addOption("kProjChangeGain", kProjChangeGain, 0.2f);
  addOption("kXRayTransparency", kXRayTransparency, 0.7f);
  addOption("kModellerUseSelection", kModellerUseSelection, 0);
  addOption("kResExportXYZ", kResExportXYZ, 1);
  addOption("kResExportAlignPointResults", kResExportAlignPointResults, 0);
  addOption("kResExportFormatTime", kResExportFormatTime, 0);
  addOption("kResExportErasOnlySSTime", kResExportErasOnlySSTime, 0);
  addOption("kResExportHeader", kResExportHeader, 1);
  addOption("kResExportClearSiteValuesInHeader", kResExportClearSiteValuesInHeader, 1);
  // The cast selects the string overload; a bare nullptr would be ambiguous between the three
  // pointer versions.
  addOption("kResExportClearSiteOrients", kResExportClearSiteOrients, static_cast<const char*>(nullptr));
  addOption("kResExportSumByElement", kResExportSumByElement, 0);
  addOption("kResExportSunshineTimeIntervals", kResExportSunshineTimeIntervals, 1);
}

// The setters do not look at the entry's type: each writes the field of its own overload. The
// argument must therefore match the registered type; a float given to an int option lands in
// fvalue, while ivalue, the field that is written to the file, stays the same. Booleans share
// ivalue with the ints as 0 or 1.
void bqSetOption(int index, bool value) {
  if (validIndex(index)) bqOptionsList[index].ivalue = value ? 1 : 0;
}

void bqSetOption(int index, int value) {
  if (validIndex(index)) bqOptionsList[index].ivalue = value;
}

void bqSetOption(int index, float value) {
  if (validIndex(index)) bqOptionsList[index].fvalue = value;
}

// Replaces the owned copy under the same rule as the registration: the text passed in must not be
// the one stored here.
void bqSetOption(int index, const char* value) {
  if (!validIndex(index)) return;
  bqOption& o = bqOptionsList[index];
  free(o.svalue);
  o.svalue = nullptr;
  o.count = 0;
  if (value && *value) {
    o.svalue = strdup(value);
    o.count = o.svalue ? static_cast<int>(strlen(o.svalue)) : 0;
  }
}

// Needs an array already allocated by addOption and eight readable values; without either, nothing
// is changed.
void bqSetOption(int index, const int* values) {
  if (!validIndex(index) || !values) return;
  bqOption& o = bqOptionsList[index];
  if (o.iarray) memcpy(o.iarray, values, kOptionArraySize * sizeof(int));
}

void bqSetOption(int index, const float* values) {
  if (!validIndex(index) || !values) return;
  bqOption& o = bqOptionsList[index];
  if (o.farray) memcpy(o.farray, values, kOptionArraySize * sizeof(float));
}

// Prints the entries by type and stops at the first failed write. Floats keep six decimals, so
// 0.05 is written as 0.050000. The decimal separator follows the numeric locale of the thread, and
// readNumber depends on the same locale when the values are read back.
int optionsWrite(FILE* file) {
  if (!file) return -1;
  int result = 0;
  for (int i = 0; i < kOptionsCount; i++) {
    const bqOption& o = bqOptionsList[i];
    switch (o.type) {
      case kOptInt:
        result = fprintf(file, "\n<%s> %i", o.name, o.ivalue);
        break;
      case kOptFloat:
        result = fprintf(file, "\n<%s> %f", o.name, o.fvalue);
        break;
      case kOptFloatArray:
        // The tag goes out with the first value and the loop adds the other seven on the same
        // line. A missing array is written as zeros, so the line keeps its eight places.
        result = fprintf(file, "\n<%s> %f", o.name, o.farray ? o.farray[0] : 0.0f);
        for (int k = 1; k < kOptionArraySize && result >= 0; k++)
          result = fprintf(file, " %f", o.farray ? o.farray[k] : 0.0f);
        break;
      case kOptIntArray:
        result = fprintf(file, "\n<%s> %i", o.name, o.iarray ? o.iarray[0] : 0);
        for (int k = 1; k < kOptionArraySize && result >= 0; k++)
          result = fprintf(file, " %i", o.iarray ? o.iarray[k] : 0);
        break;
      case kOptString:
        // The text is put between the same signs as a tag, and optionsRead takes it back with the
        // tag reader.
        result = fprintf(file, "\n<%s> <%s>", o.name, o.svalue ? o.svalue : "");
        break;
      default:
        break;
    }
    if (result < 0) return result;
  }
  return fprintf(file, "\n<options_end>\n");
}

namespace {

// Compares with letter case and returns the first match, or -1 when no entry has that name.
int optionByName(const char* name) {
  for (int i = 0; i < kOptionsCount; i++)
    if (strcmp(bqOptionsList[i].name, name) == 0) return i;
  return -1;
}

}  // namespace

// The type in the table, not the form of the text, decides how many words are taken after a tag. A
// refused value leaves the entry unchanged and reading goes on with the next tag.
void optionsRead(FILE* file) {
  if (!file) return;
  char tag[32];
  char text[1000];
  while (daz_read_tag(file, tag, sizeof tag, "<>") > 0 && strcmp(tag, "options_end") != 0) {
    const int index = optionByName(tag);
    if (index < 0) continue;  // what follows is read as the next tag
    bqOption& o = bqOptionsList[index];
    double v = 0;
    switch (o.type) {
      case kOptInt:
        if (readNumber(file, &v) == kNumber && takes(index, v, true)) bqSetOption(index, static_cast<int>(v));
        break;
      case kOptFloat:
        if (readNumber(file, &v) == kNumber && takes(index, v, false)) bqSetOption(index, static_cast<float>(v));
        break;
      case kOptFloatArray:
        // Straight into the entry: a short line keeps the remaining values.
        for (int k = 0; k < kOptionArraySize && o.farray; k++) {
          // Each word uses up one place even when it is refused: "1 x 3" sets the first and third
          // values and leaves the second as it was. The start of the next tag gives kNoWord and
          // ends the array early.
          const Word w = readNumber(file, &v);
          if (w == kNoWord) break;
          if (w == kNumber && takes(index, v, false)) o.farray[k] = static_cast<float>(v);
        }
        break;
      case kOptIntArray:
        for (int k = 0; k < kOptionArraySize && o.iarray; k++) {
          const Word w = readNumber(file, &v);
          if (w == kNoWord) break;
          if (w == kNumber && takes(index, v, true)) o.iarray[k] = static_cast<int>(v);
        }
        break;
      case kOptString:
        // Text is limited to the buffer of 1000 characters with its terminator, and bqSetOption
        // makes the copy that the table keeps.
        daz_read_tag(file, text, sizeof text, "<>");
        bqSetOption(index, static_cast<const char*>(text));
        break;
      default:
        break;
    }
  }
}
