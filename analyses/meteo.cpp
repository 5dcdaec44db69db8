#include "analyses/meteo.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/solar_day.h"
#include "core/bq.h"
#include "core/safe_file.h"
#include "core/locale.h"
#include "core/options.h"
#include "core/value_range.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_parse.h"

meteoFileData* meteoData = nullptr;

namespace {

// 64-bit FNV-1a, going on from `h`.
uint64_t hashBytes(uint64_t h, const void* bytes, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < n; i++) {
    h ^= p[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;

}  // namespace

meteoFileData::meteoFileData() : inUse(0), fileName(nullptr), valuestype(0), valuesPrint(0) {
  memset(values, 0, sizeof(values));
  valuesEdited();
}

void meteoFileData::valuesEdited() { valuesPrint = hashBytes(kHashStart, values, sizeof values); }

meteoFileData::~meteoFileData() { free(fileName); }

void meteoFileData::clear() {
  memset(values, 0, sizeof(values));
  free(fileName);
  fileName = nullptr;
  inUse = 0;
  valuestype = 0;
  valuesEdited();
}

float* meteoFileData::jourData(int month, int day) {
  if (month < 1 || month > 12) return nullptr;
  const _data_mois& m = data_mois[month - 1];
  if (day < 1 || day > m.nbJours) return nullptr;
  return values[m.decalage + day - 1];
}

// Weather files mark missing hours with negative numbers (or hold NaN); such an
// hour brings nothing rather than its magnitude.
static float known(float v) { return v >= 0 ? v : 0.0f; }

float meteoFileData::jourDataValue(const float* values, float t, int kind) {
  if (!values || kind < kMeteoDirect || kind > kMeteoSkyCover || !std::isfinite(t)) return 0;
  const double whole = floor(t);
  const double frac = t - whole;
  int i = (int)fmod(whole, 24.0);
  if (i < 0) i += 24;
  const float* v = values + 24 * kind;
  const float a = known(v[i]);
  const float b = known(v[(i + 1) % 24]);
  return fabsf((float)(a + (b - a) * frac));
}

bool meteoDayHasValue(const float* row) {
  if (!row) return false;
  for (int i = 0; i < 72; i++)
    if (row[i] != 0) return true;  // NaN counts as a value too
  return false;
}

// The word after a "<day>" tag, at most 49 characters; false when it is longer
// (or missing).
static bool readDayWord(FILE* f, char* word) {
  memset(word, 0, 50);
  if (fscanf(f, "%49s", word) != 1) return false;
  const int next = fgetc(f);
  if (next == EOF) return true;
  ungetc(next, f);
  return isspace(next) != 0;
}

float meteoValueLimit(int dayNumber, int kind) {
  if (kind == kMeteoSkyCover) return 1.0f;
  // To the tenth of a Wh/m2 below, the precision of the file: a value at the
  // limit is written and read back as the limit itself.
  return (float)(floor(eclairement_extraterrestre(dayNumber) * 10.0) / 10.0);
}

namespace {

// The file writes sky cover in per cent; the data hold it as a fraction.
float fileValue(float held, int kind) { return kind == kMeteoSkyCover ? held * 100.0f : held; }
float heldValue(float written, int kind) { return kind == kMeteoSkyCover ? written * 0.01f : written; }

bool inRange(float value, float limit) { return bq_value_in_range(value, {0, limit, false, false}); }

// The values out of range of one reading or writing: their count, and the
// first few told one per line.
class OutOfRange {
 public:
  // An hour of a day whose value, as the file writes it (`text`), lies outside
  // 0 to `limit` (in the file's unit).
  void add(int month, int day, int hour, int kind, const char* text, float limit) {
    if (++count_ > kListed) return;
    static const char* const kLines[3] = {"lsk_meteo_bad_0", "lsk_meteo_bad_1", "lsk_meteo_bad_2"};
    char line[400];
    snprintf(line, sizeof line, getLS(kLines[kind], true), month, day,
             bqErasNomJour((short)bqErasMoisJourToNum(month, day)), hour, text, limit);
    list_ += "<li>";
    list_ += line;
    list_ += "</li>";
  }
  int count() const { return count_; }
  // Tells the user with the locale text of `key` ("%s" file, "%s" list, "%i"
  // count).
  void tell(const char* key, const char* path) const {
    if (Bq) Bq->warning(getLS(key, true), path, list_.c_str(), count_);
  }

 private:
  static constexpr int kListed = 5;
  int count_ = 0;
  std::string list_;
};

// Reads the words of a block up to the next tag, whose '<' is left for the tag
// reader; the first 24 are the hours, as written (a word is kept to its first
// 63 characters).
int blockWords(FILE* f, char words[24][64]) {
  int n = 0, length = 0, c;
  for (;;) {
    c = fgetc(f);
    if (c != EOF && c != '<' && !isspace(c)) {
      if (n < 24 && length < 63) words[n][length] = (char)c;
      length++;
      continue;
    }
    if (length > 0) {
      if (n < 24) words[n][length < 63 ? length : 63] = 0;
      n++;
      length = 0;
    }
    if (c == EOF || c == '<') break;
  }
  if (c == '<') ungetc(c, f);
  return n < 24 ? n : 24;
}

// The value of a word written as a number and nothing else, NaN otherwise.
float wordValue(const char* word) {
  double v = 0;
  return bq_value_of_text(word, &v) ? (float)v : NAN;
}

// One reading of a weather file: the year is read into a scratch copy, so
// that a file refused leaves the data as they were.
struct MeteoReading {
  std::vector<float> year = std::vector<float>(366 * 72, 0.0f);
  int valuestype = 0;
  int days = 0;     // day blocks well formed
  int loaded = 0;   // of dates that exist
  OutOfRange faults;
};

// Reads a whole file; false after telling the first fault of its form. Values
// out of range are counted in `r.faults` and read as brought into range (a
// word that is not a number as 0).
bool readMeteoFile(FILE* f, const char* path, MeteoReading& r) {
  static const char* const kBlocks[3] = {"direct", "diffused", "skycover"};
  static const char* const kMissing[3] = {
      "eras_validate_meteofile : Error in the meteo file.\nUnable to find <direct> tag for day %i:%i",
      "eras_validate_meteofile : Error in the meteo file.\nUnable to find <diffused> tag for day %i:%i",
      "eras_validate_meteofile : Error in the meteo file.\nUnable to find <skycover> tag for day %i:%i"};
  char tag[50];
  char word[50];
  char words[24][64];
  while (daz_read_tag(f, tag, 50, "<>") > 0) {
    if (strcmp(tag, "valuestype") == 0) {
      if (fscanf(f, "%d", &r.valuestype) != 1) r.valuestype = 0;
      continue;
    }
    if (strcmp(tag, "day") != 0) continue;
    int month = 0, day = 0;
    const bool whole = readDayWord(f, word);
    const size_t length = strlen(word);
    const bool colon = (length > 1 && word[1] == ':') || (length > 2 && word[2] == ':');
    const bool parsed = sscanf(word, "%d:%d", &month, &day) == 2;
    if (!whole || !colon || !parsed || month < 1 || month > 12 || day < 1 || day > 31) {
      if (Bq)
        Bq->warning("eras_validate_meteofile : Error in the meteo file.\nInvalid month:day value - month %i , day %i",
                    month, day);
      return false;
    }
    // A date that does not exist (2:30) is read for its form and skipped.
    const bool exists = day <= data_mois[month - 1].nbJours;
    const int dayNumber = exists ? bqErasMoisJourToNum(month, day) : 0;
    float* row = exists ? &r.year[72 * (dayNumber - 1)] : nullptr;
    for (int kind = 0; kind < 3; kind++) {
      const int n = daz_read_tag(f, tag, 50, "<>");
      if (n <= 0 || strcmp(tag, kBlocks[kind]) != 0) {
        if (Bq) Bq->warning(kMissing[kind], month, day);
        return false;
      }
      const int hours = blockWords(f, words);
      if (!row) continue;
      const float limit = fileValue(meteoValueLimit(dayNumber, kind), kind);
      for (int h = 0; h < hours; h++) {
        float v = wordValue(words[h]);
        if (!inRange(v, limit)) {
          r.faults.add(month, day, h, kind, words[h], limit);
          v = std::isnan(v) || v < 0 ? 0 : limit;
        }
        row[24 * kind + h] = heldValue(v, kind);
      }
    }
    r.days++;
    if (row) r.loaded++;
  }
  if (r.days == 0) {
    if (Bq) Bq->warning(getLS("lsk_erasdefs_1", true), path);
    return false;
  }
  return true;
}

}  // namespace

int meteoFileData::write(const char* path) {
  // Values the reader would refuse are never written.
  OutOfRange faults;
  for (int month = 1; month <= 12; month++) {
    for (int day = 1; day <= data_mois[month - 1].nbJours; day++) {
      const float* row = jourData(month, day);
      const int n = bqErasMoisJourToNum(month, day);
      for (int kind = 0; kind < 3; kind++) {
        const float limit = meteoValueLimit(n, kind);
        for (int h = 0; h < 24; h++) {
          const float v = row[24 * kind + h];
          if (inRange(v, limit)) continue;
          char text[32];
          snprintf(text, sizeof text, "%g", fileValue(v, kind));
          faults.add(month, day, h, kind, text, fileValue(limit, kind));
        }
      }
    }
  }
  if (faults.count() > 0) {
    faults.tell("lsk_erasdefs_6", path ? path : "");
    return -1;
  }
  // Written beside the file and renamed over it at the end, so that a failed
  // write leaves the weather file as it was.
  bqSafeFile safe;
  FILE* f = path ? safe.open(path) : nullptr;
  if (!f) {
    if (Bq) Bq->error("meteoFileData::write: unable to open/write meteo file\n%s", path ? path : "");
    return -1;
  }
  fprintf(f, "<!-- Brisquel meteo file\n\tUse '.' (dot) as decimal separator NOT ',' (coma) -->");
  fprintf(f, "\n\n<valuestype> %i", valuestype);
  for (int month = 1; month <= 12; month++) {
    for (int day = 1; day <= data_mois[month - 1].nbJours; day++) {
      const float* row = jourData(month, day);
      if (!meteoDayHasValue(row)) continue;
      fprintf(f, "\n\n<day> %i:%i", month, day);
      fprintf(f, "\n<direct>");
      for (int h = 0; h < 24; h++) fprintf(f, "\t%.1f", row[h]);
      fprintf(f, "\n<diffused>");
      for (int h = 0; h < 24; h++) fprintf(f, "\t%.1f", row[24 + h]);
      fprintf(f, "\n<skycover>");
      for (int h = 0; h < 24; h++) fprintf(f, "\t%.2f", row[48 + h] * 100.0f);
    }
  }
  // A full disk shows only here; the file is then not what was asked for.
  if (!safe.commit()) {
    if (Bq) Bq->error("meteoFileData::write: unable to open/write meteo file\n%s", path);
    return -1;
  }
  return 1;
}

int meteoFileData::read(const char* path, bool repair) {
  FILE* f = path ? fopen(path, "r") : nullptr;
  if (!f) {
    if (Bq) Bq->error("eras_validate_meteofile : Unable to open/read meteo file\n%s", path ? path : "");
    return -1;
  }
  MeteoReading r;
  const bool formed = readMeteoFile(f, path, r);
  fclose(f);
  if (!formed) return -1;
  if (r.faults.count() > 0) {
    r.faults.tell(repair ? "lsk_erasdefs_5" : "lsk_erasdefs_4", path);
    if (!repair) return -1;
  }
  char* name = strdup(path);
  clear();
  fileName = name;
  valuestype = r.valuestype;
  memcpy(values, r.year.data(), sizeof(float) * 365 * 72);
  valuesEdited();
  return r.loaded;
}

const char* erasMeteoFileInUse() {
  const bool used = bqOptionsList[kUseMeteoFile].ivalue != 0 && meteoData;
  return used && meteoData->fileName ? meteoData->fileName : "";
}

uint64_t erasClimatePrint(int analysisKey) {
  if (analysisKey != kSolarAccess && analysisKey != kComfort) return 0;
  const bool weather = bqOptionsList[kUseMeteoFile].ivalue != 0 && meteoData;
  uint64_t h = hashBytes(kHashStart, &weather, sizeof weather);
  // The time step the sun's course is summed over.
  const float step = erasRunStep();
  h = hashBytes(h, &step, sizeof step);
  if (weather) {
    h = hashBytes(h, &meteoData->valuesPrint, sizeof meteoData->valuesPrint);
    // The results name their weather file by its name.
    const char* name = daz_filename_name(erasMeteoFileInUse());
    if (name) h = hashBytes(h, name, strlen(name) + 1);
  }
  // The monthly values the model reads: the clear-sky ones only without
  // weather data, the foliage of vegetal faces always, and what the comfort
  // model adds.
  static const int kClearSky[] = {kMoisHumidite, kMoisTurbidite, kMoisRatio, kMoisNebulosite};
  static const int kComfortOnly[] = {kMoisTempAir, kMoisVent, kMoisVetement};
  for (const _data_mois& m : data_mois) {
    if (!weather)
      for (int k : kClearSky) h = hashBytes(h, &m.valeurs[k], sizeof(float));
    h = hashBytes(h, &m.valeurs[kMoisVegetation], sizeof(float));
    if (analysisKey == kComfort)
      for (int k : kComfortOnly) h = hashBytes(h, &m.valeurs[k], sizeof(float));
  }
  return h;
}

int bqErasMonthlyDataToMeteoFile(const char* path) {
  meteoFileData* data = new (std::nothrow) meteoFileData();
  jourSolaire day;
  memset(&day, 0, sizeof(day));
  // One-hour steps, so that step index and hour coincide.
  day.nbPas = erasStepCount(1.0f);
  day.pasDirect = (float*)calloc(day.nbPas, sizeof(float));
  day.pasDiffus = (float*)calloc(day.nbPas, sizeof(float));
  day.pasSoleil = (float*)calloc(day.nbPas, sizeof(float));
  if (!data || !day.pasDirect || !day.pasDiffus || !day.pasSoleil) {
    delete data;
    free(day.pasDirect);
    free(day.pasDiffus);
    free(day.pasSoleil);
    fprintf(stderr, "\n bqErasMonthlyDataToMeteoFile : unable to allocate memory.");
    fflush(stderr);
    if (Bq) Bq->error(getLS("lsk_erasdefs_3", true), path ? path : "");
    return -3;
  }
  const float latitude = bqOptionsList[kLatitude].fvalue;
  // The solar model takes the monthly values while no weather data are in use.
  const short wasInUse = meteoData ? meteoData->inUse : 0;
  if (meteoData) meteoData->inUse = 0;
  for (int month = 1; month <= 12; month++) {
    day.jour = 15;
    day.mois = (short)month;
    erasCalculerJourSolaire(&day, latitude);
    calculer_jour_ENvects(&day, Zenith, latitude, 1.0f);
    float* row = data->jourData(month, 15);
    for (int h = 0; h < 24; h++) {
      row[h] = day.pasDirect[h];
      row[24 + h] = day.pasDiffus[h];
      row[48 + h] = data_mois[month - 1].valeurs[kMoisNebulosite];
    }
  }
  if (meteoData) meteoData->inUse = wasInUse;
  const int result = data->write(path);
  delete data;
  free(day.pasDirect);
  free(day.pasDiffus);
  free(day.pasSoleil);
  return result;
}
