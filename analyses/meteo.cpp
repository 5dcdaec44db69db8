#include "analyses/meteo.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "analyses/analysis.h"
#include "analyses/solar_day.h"
#include "core/bq.h"
#include "core/safe_file.h"
#include "core/locale.h"
#include "core/options.h"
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

int meteoFileData::write(const char* path) {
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

// The validation pass: every day block well formed. The number of days, or -1
// after reporting the first fault.
static int validateMeteoFile(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) {
    if (Bq) Bq->error("eras_validate_meteofile : Unable to open/read meteo file\n%s", path);
    return -1;
  }
  static const char* const kBlocks[3] = {"direct", "diffused", "skycover"};
  static const char* const kMissing[3] = {
      "eras_validate_meteofile : Error in the meteo file.\nUnable to find <direct> tag for day %i:%i",
      "eras_validate_meteofile : Error in the meteo file.\nUnable to find <diffused> tag for day %i:%i",
      "eras_validate_meteofile : Error in the meteo file.\nUnable to find <skycover> tag for day %i:%i"};
  char tag[50];
  char word[50];
  int days = 0;
  while (daz_read_tag(f, tag, 50, "<>") > 0) {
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
      fclose(f);
      return -1;
    }
    for (int b = 0; b < 3; b++) {
      const int n = daz_read_tag(f, tag, 50, "<>");
      if (n <= 0 || strcmp(tag, kBlocks[b]) != 0) {
        if (Bq) Bq->warning(kMissing[b], month, day);
        fclose(f);
        return -1;
      }
    }
    days++;
  }
  fclose(f);
  if (days == 0) {
    if (Bq) Bq->warning(getLS("lsk_erasdefs_1", true), path);
    return -1;
  }
  return days;
}

// Up to 24 numbers into values, each times `scale`; a missing number ends the
// block (the tag reader then finds the next tag).
static void readHours(FILE* f, float* values, float scale) {
  for (int h = 0; h < 24; h++) {
    float v;
    if (fscanf(f, "%f", &v) != 1) return;
    values[h] = v * scale;
  }
}

int meteoFileData::read(const char* path) {
  if (!path) {
    if (Bq) Bq->error("eras_validate_meteofile : Unable to open/read meteo file\n%s", "");
    return -1;
  }
  if (validateMeteoFile(path) < 0) return -1;
  FILE* f = fopen(path, "r");
  if (!f) return -2;
  char* name = strdup(path);
  clear();
  fileName = name;
  char tag[50];
  int loaded = 0;
  while (daz_read_tag(f, tag, 50, "<>") > 0) {
    if (strcmp(tag, "valuestype") == 0) {
      if (fscanf(f, "%d", &valuestype) != 1) valuestype = 0;
      continue;
    }
    if (strcmp(tag, "day") != 0) continue;
    int month = 0, day = 0;
    if (fscanf(f, " %d:%d", &month, &day) != 2) continue;
    float* row = jourData(month, day);
    if (!row) continue;  // a date that does not exist (2:30)
    if (daz_read_tag(f, tag, 50, "<>") > 0 && strcmp(tag, "direct") == 0) readHours(f, row, 1.0f);
    if (daz_read_tag(f, tag, 50, "<>") > 0 && strcmp(tag, "diffused") == 0)
      readHours(f, row + 24, 1.0f);
    if (daz_read_tag(f, tag, 50, "<>") > 0 && strcmp(tag, "skycover") == 0)
      readHours(f, row + 48, 0.01f);
    loaded++;
  }
  fclose(f);
  valuesEdited();
  return loaded;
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
