// Solar access results: the point record, the header block that names the
// flags, the site and the days of a results file, reads, clear-site values,
// titles, the text export and the multi-criteria values.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/meteo.h"
#include "analyses/solar_access.h"
#include "analyses/solar_day.h"
#include "analyses/solar_paths.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/geometry.h"
#include "model/registry.h"
#include "core/site_ranges.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_parse.h"

// Turns computed solar access values into stored records and brings them back as single values,
// arrays and text tables. A tagged header block carries the flags, site, weather file, climate
// print and days; reading it sets the eras_res_* flags, resProps and usedJours, and these fix the
// layout of the binary records, so the header has to be read before a record. A record is unpacked
// into the blocks of usedJours, from which the value, array and export functions work. The same
// parsed block is also compared with the settings of a run, to decide whether stored results still
// apply or can be resumed. Clear-site tables go through the same blocks, flags and export code.
_site_props resProps = {51.0f, 0, 0, 0, 0, 0, 0, 0};
char eras_res_meteo[256] = "";
bool eras_clear_site_export = false;

namespace {

// Running totals over the points of one element, in the order direct, diffused, reflected,
// sunshine. They are shared between calls: cleared by sumOnElementInit, filled by sumOnElementAdd,
// written by sumOnElementExport.
float elementSums[4] = {0, 0, 0, 0};

bool option(int index) { return bqOptionsList[index].ivalue != 0; }

// Differs from roundHalfUp on negative halves: -2.5 becomes -3 here and -2 there.
int roundHalfAway(float v) { return erasRounded(v); }
int roundHalfUp(float v) { return erasRounded(v, true); }

// Values stored per quantity and day: 24 hour slots, or one day total. It follows the flag of the
// results that were read, while writePointResult goes by the analysis's own hours member.
int slots() { return eras_res_hours ? 24 : 1; }

int dayNumber(const jourSolaire& day) { return bqErasMoisJourToNum(day.mois, day.jour); }

const char* monthName(const jourSolaire& day) {
  return day.mois >= 1 && day.mois <= 12 ? data_mois[day.mois - 1].nom : "?";
}

// Floats of one record as the result flags lay it out.
long recordFloats() {
  // Hourly results with direct, intervals and diffused take 2*24 + 24 + 24 = 96 floats a day, so
  // 288 for three days. The 24 interval floats are there for daily results too: direct with
  // intervals then takes 2 + 24 = 26 a day.
  const long n = slots();
  long perDay = 0;
  if (eras_res_direct) perDay += 2 * n + (eras_res_intervals ? 24 : 0);
  if (eras_res_diffused) perDay += n;
  if (eras_res_reflected) perDay += n;
  return perDay * usedJours_nb;
}

// Reads one record into the used days' blocks; false when it is missing,
// holds the no-value mark, or holds a value that no computation gives (not
// finite, or beyond what an int holds: a damaged file).
bool readRecord(FILE* file) {
  // With no quantity flagged or no day in use the count is 0: the file is not touched, the blocks
  // are cleared and the read succeeds.
  const long count = recordFloats();
  std::vector<float> record(count > 0 ? count : 1, 0.0f);
  if (count > 0 && (!file || fread(record.data(), sizeof(float), count, file) != static_cast<size_t>(count)))
    return false;
  // The first float is enough to recognise a failed point, because writePointResult fills its
  // whole record with the mark.
  if (count > 0 && record[0] == kElementNoValue) return false;
  if (!erasRecordUsable(record.data(), count)) return false;
  const int n = slots();
  const float* r = record.data();
  // Cleared before copying because the record may leave out a quantity, and a daily record fills
  // only slot 0. Without this, values of the previous point would stay in place and
  // eras_get_nrj_value, which sums 24 slots, would add them in.
  for (int d = 0; d < usedJours_nb; d++) {
    jourSolaire& day = usedJours[d];
    memset(day.direct, 0, sizeof day.direct);
    memset(day.soleil, 0, sizeof day.soleil);
    memset(day.intervalles, 0, sizeof day.intervalles);
    memset(day.diffus, 0, sizeof day.diffus);
    memset(day.reflechi, 0, sizeof day.reflechi);
  }
  // The order must mirror writePointResult: first the direct group for all days (direct, sunshine
  // and intervals day by day), then diffused for all days, then reflected for all days.
  if (eras_res_direct)
    for (int d = 0; d < usedJours_nb; d++) {
      memcpy(usedJours[d].direct, r, n * sizeof(float));
      r += n;
      memcpy(usedJours[d].soleil, r, n * sizeof(float));
      r += n;
      // Intervals are 24 floats whatever the number of slots, so r advances by 24 here and not by
      // n.
      if (eras_res_intervals) {
        memcpy(usedJours[d].intervalles, r, 24 * sizeof(float));
        r += 24;
      }
    }
  if (eras_res_diffused)
    for (int d = 0; d < usedJours_nb; d++, r += n) memcpy(usedJours[d].diffus, r, n * sizeof(float));
  if (eras_res_reflected)
    for (int d = 0; d < usedJours_nb; d++, r += n) memcpy(usedJours[d].reflechi, r, n * sizeof(float));
  return true;
}

// Shade (5) has no block of its own: it returns the sunshine block and the caller subtracts that
// from the time the sun is up. Callers check that kind is 1 to 5 before using the pointer, since
// other kinds give null.
const float* blockOf(const jourSolaire& day, int kind) {
  switch (kind) {
    case 1: return day.direct;
    case 2: return day.diffus;
    case 3: return day.reflechi;
    case 4:
    case 5: return day.soleil;
    default: return nullptr;
  }
}

// The share of hour slot j during which the sun is up, for the shade.
bool hourWindow(const jourSolaire& day, int j, float* u) {
  // A slot is centred on its hour, so slot 6 runs from 5.5 to 6.5. With sunrise at 5.8 it gets 6 -
  // 5.8 + 0.5 = 0.7 of an hour. A slot whose centre lies outside sunrise to sunset gives false and
  // leaves u as it was.
  if (!(day.lever <= j && j <= day.coucher)) return false;
  if (j - day.lever < 0.5f)
    *u = j - day.lever + 0.5f;
  else if (day.coucher - j < 0.5f)
    *u = day.coucher - j + 0.5f;
  else
    *u = 1;
  return true;
}

// Keeps a shade duration from going below zero when the summed sunshine exceeds the time the sun
// is up.
float floor0(float v) { return v < 0 ? 0 : v; }

// Writes the complete values of every used day from the blocks.
void fillComplete(float* values, bool withIntervals) {
  // Here the quantities are interleaved slot by slot (direct, diffused, reflected, sunshine),
  // unlike the record, where they lie in separate runs. A quantity that is not flagged takes no
  // place in the slots.
  const int n = slots();
  float* v = values;
  for (int d = 0; d < usedJours_nb; d++) {
    const jourSolaire& day = usedJours[d];
    // The day ends with five totals whatever the flags: direct, diffused, reflected, their sum,
    // then sunshine. A quantity that is not flagged shows as 0 there, so readers can step over a
    // fixed five floats.
    float sums[4] = {0, 0, 0, 0};
    for (int s = 0; s < n; s++) {
      if (eras_res_direct) *v++ = day.direct[s];
      if (eras_res_diffused) *v++ = day.diffus[s];
      if (eras_res_reflected) *v++ = day.reflechi[s];
      if (eras_res_direct) *v++ = day.soleil[s];
      sums[0] += eras_res_direct ? day.direct[s] : 0;
      sums[1] += eras_res_diffused ? day.diffus[s] : 0;
      sums[2] += eras_res_reflected ? day.reflechi[s] : 0;
      sums[3] += eras_res_direct ? day.soleil[s] : 0;
    }
    // The intervals sit between the slots and the five totals. The buffer must have been sized by
    // completeSize with the same withIntervals.
    if (withIntervals && eras_res_direct && eras_res_intervals) {
      memcpy(v, day.intervalles, 24 * sizeof(float));
      v += 24;
    }
    *v++ = sums[0];
    *v++ = sums[1];
    *v++ = sums[2];
    *v++ = sums[0] + sums[1] + sums[2];
    *v++ = sums[3];
  }
}

int completeSize(bool withIntervals) {
  // The flags are used as numbers, so they must be 0 or 1. Hourly direct and diffused give B = 3;
  // with intervals a day then takes 3*24 + 5 + 24 = 101 floats. Must stay in step with
  // fillComplete.
  const int B = 2 * eras_res_direct + eras_res_diffused + eras_res_reflected;
  const int intervals = withIntervals && eras_res_direct && eras_res_intervals ? 24 : 0;
  return (B * slots() + 5 + intervals) * usedJours_nb;
}

// Reads tags until the header block; its tag, or false at the records or the
// end of the file.
bool findExtraData(FILE* file, char* tag) {
  // From the file's start, past the scene path and the element name, which
  // may read as any tag.
  calculPastHeaderTexts(file);
  while (file) {
    const int len = daz_read_tag(file, tag, 20, "<>");
    // A length of 0 is not taken as the end by itself; only together with the end of the file does
    // the search stop.
    if (len == 0 && feof(file)) return false;
    // Stops before the records, whose binary content could read as any tag.
    if (strncmp(tag, "TheResults", 10) == 0) return false;
    // Compares nine characters only, so the tags of all versions pass; readStoredBlock then tells
    // them apart by the full tag.
    if (strncmp(tag, "ExtraData", 9) == 0) return true;
  }
  return false;
}

// Both end days belong to the period.
bool dlsOn(int number) { return resProps.dlsFrom <= number && number <= resProps.dlsTo; }

const char* durationUnit() { return option(kResExportFormatTime) ? "hh:mm" : "h"; }

// A solar hour of the day as the clock of the results' site reads it, with
// daylight saving when the day is in its period: every time of day an
// export writes (sunrise, sunset, sunshine intervals) is on the one clock.
const char* clockTime(const jourSolaire& day, float solarHour) {
  const int number = dayNumber(day);
  return FORMAT_TIME(number, solarHour, resProps.longitude, resProps.gmtOffset, dlsOn(number));
}

// Shared by exportHeader and the table titles of exportClearSiteValues, so that both name the two
// columns alike.
const char kClearSiteSunshineTitles[] = "Start sunshine [clock time]\tEnd sunshine [clock time]";

void writeDuration(FILE* file, float hours) {
  // Writes its own leading tab, so callers add no separator.
  if (option(kResExportFormatTime))
    fprintf(file, "\t%s", FORMAT_DUREE(hours));
  else
    fprintf(file, "\t%.2f", hours);
}

// Keeps what the clear-site table changes while a results file is exported
// around it: the flags and site of the results, and their days.
struct ResultsState {
  // There are two sets to keep: the eras_res_* globals that describe the results read, and the
  // analysis's own flags that steer a computation.
  unsigned char flags[5];
  unsigned char own[4];
  _site_props site;
  std::vector<int> days;
  void save(SolarAccess* sa) {
    const unsigned char f[5] = {eras_res_direct, eras_res_diffused, eras_res_reflected, eras_res_hours, eras_res_intervals};
    memcpy(flags, f, sizeof flags);
    own[0] = sa->direct;
    own[1] = sa->diffused;
    own[2] = sa->reflected;
    own[3] = sa->sunshineIntervals;
    site = resProps;
    days.clear();
    // Only the day numbers are kept. restore computes the days anew from them, so the block values
    // of the point read before are not brought back.
    for (int d = 0; d < usedJours_nb; d++) days.push_back(dayNumber(usedJours[d]));
  }
  void restore(SolarAccess* sa) {
    eras_res_direct = flags[0];
    eras_res_diffused = flags[1];
    eras_res_reflected = flags[2];
    eras_res_hours = flags[3];
    eras_res_intervals = flags[4];
    sa->direct = own[0];
    sa->diffused = own[1];
    sa->reflected = own[2];
    sa->sunshineIntervals = own[3];
    // The site goes back before the days, because erasCalculerJourSolaire below takes the latitude
    // from resProps.
    resProps = site;
    // Days that are still the same, in the same order, are left alone; otherwise the list is
    // rebuilt in the saved order, which the records follow.
    bool same = usedJours_nb == static_cast<int>(days.size());
    for (int d = 0; same && d < usedJours_nb; d++) same = dayNumber(usedJours[d]) == days[d];
    if (same || erasInit(static_cast<int>(days.size())) < 0) return;
    for (int number : days) {
      int month = 0, dom = 0;
      bqErasNumToMoisJour(number, &month, &dom);
      jourSolaire& day = usedJours[usedJours_nb++];
      day.mois = static_cast<short>(month);
      day.jour = static_cast<short>(dom);
      erasCalculerJourSolaire(&day, resProps.latitude);
    }
  }
};

}  // namespace

// The no-value mark passes through unrounded, so a caller can still recognise it in the int. The
// range test is written in the negative so that a NaN, for which both comparisons are false, also
// ends as no value.
int erasRounded(float value, bool halfUp) {
  if (value == kElementNoValue) return static_cast<int>(kElementNoValue);
  const float r = halfUp || value >= 0 ? value + 0.5f : value - 0.5f;
  // The float added up as the exports always did; what no int holds is no
  // value rather than a conversion out of range.
  if (!(r > -2147483649.0 && r < 2147483648.0)) return static_cast<int>(kElementNoValue);
  return static_cast<int>(r);
}

bool erasRecordUsable(const float* values, long count) {
  // Written as "not below" so that NaN, which fails any comparison, is refused together with
  // infinities and magnitudes of 2^31 or more. An empty record passes.
  for (long i = 0; i < count; i++)
    if (!(std::fabs(values[i]) < 2147483648.0f)) return false;
  return true;
}

// ---- Values from the blocks ----

float eras_get_nrj_value(int kind, int day, int hour) {
  // Day 0 sums over all used days and 1 to usedJours_nb picks one. Hour 0 or less means the whole
  // day and 1 to 24 picks slot hour - 1. An hour above 24 adds nothing and gives 0.
  if (kind < 1 || kind > 5 || day < 0 || day > usedJours_nb) return 0;
  const int first = day >= 1 ? day - 1 : 0;
  const int last = day >= 1 ? day : usedJours_nb;
  // up gathers the time the sun is above the horizon, and shade is up minus the sunshine. For one
  // hour with u = 0.7 and 0.5 h of sunshine, the shade is 0.2 h.
  float sum = 0, up = 0;
  for (int d = first; d < last; d++) {
    const jourSolaire& jd = usedJours[d];
    const float* b = blockOf(jd, kind);
    if (hour <= 0) {
      // Sums 24 slots even for daily results, which works because readRecord clears the slots it
      // does not fill.
      for (int s = 0; s < 24; s++) sum += b[s];
      up += jd.duree;
    } else if (hour <= 24) {
      sum += b[hour - 1];
      float u = 0;
      if (hourWindow(jd, hour - 1, &u)) up += u;
      else if (kind == 5 && day >= 1) return b[hour - 1];
    }
  }
  return kind == 5 ? floor0(up - sum) : sum;
}

float eras_get_nrj_value_no_h(int kind, int day) {
  if (kind < 1 || kind > 5 || day < 0 || day > usedJours_nb) return 0;
  const int first = day >= 1 ? day - 1 : 0;
  const int last = day >= 1 ? day : usedJours_nb;
  float sum = 0, length = 0;
  for (int d = first; d < last; d++) {
    // For results stored with one value a day: the day's total is in slot 0. Shade is the summed
    // day length minus the summed sunshine.
    sum += blockOf(usedJours[d], kind)[0];
    length += usedJours[d].duree;
  }
  return kind == 5 ? floor0(length - sum) : sum;
}

// ---- Header block ----

void SolarAccess::writeExtraData(FILE* file) { writeBlock(file, false); }

// Used for solar access and for comfort, which differ here only in the analysis whose climate
// print is written. The flags come from the analysis itself, not from the eras_res_* globals, and
// the site from the scene, or from calProps when there is no scene.
void SolarAccess::writeBlock(FILE* file, bool comfort) {
  if (!file) return;
  const _site_props& site = groupe ? groupe->site : calProps;
  fputs("\n<ExtraDataV4>", file);
  fprintf(file, "\n<direct> <%i>", direct);
  fprintf(file, "\n<sunshineIntervals> <%i>", sunshineIntervals);
  fprintf(file, "\n<diffused> <%i>", diffused);
  fprintf(file, "\n<reflected> <%i>", reflected);
  fprintf(file, "\n<hours> <%i>", hours);
  fprintf(file, "\n<isoSky> <%i>", isoSky);
  // %f writes six decimals, so a float read back may differ slightly from the one in memory.
  // siteMatches therefore compares real values through siteValueMatches rather than for equality.
  fprintf(file, "\n<latitude> <%f>", site.latitude);
  fprintf(file, "\n<longitude> <%f>", site.longitude);
  fprintf(file, "\n<altitude> <%f>", site.altitude);
  fprintf(file, "\n<hindranceSunrise> <%f>", site.hindranceSunrise);
  fprintf(file, "\n<hindranceSunset> <%f>", site.hindranceSunset);
  fprintf(file, "\n<gmtOffset> <%i>", site.gmtOffset);
  fprintf(file, "\n<dlsFrom> <%i>", site.dlsFrom);
  fprintf(file, "\n<dlsTo> <%i>", site.dlsTo);
  fprintf(file, "\n<meteoFile> <%s>", erasMeteoFileInUse());
  // Readers before it skip this pair, as any pair they do not know.
  fprintf(file, "\n<climate> <%016llx>",
          static_cast<unsigned long long>(erasClimatePrint(comfort ? kComfort : kSolarAccess)));
  fputs("\n<endExtraData>", file);
  // The day count and numbers follow the end tag as plain text, where readDays expects them. Their
  // order is the order of the days inside the records.
  fprintf(file, "\n%i", usedJours_nb);
  for (int d = 0; d < usedJours_nb; d++) fprintf(file, " %i", dayNumber(usedJours[d]));
  fflush(file);
}

namespace {

// When resuming, both sides must agree. Otherwise the file only has to hold what is wanted: a
// quantity that is in the file but not asked for passes, and one asked for but absent does not.
bool flagMatches(int inFile, unsigned char mine, bool resuming) {
  if (resuming && (inFile != 0) != (mine != 0)) return false;
  return !mine || inFile != 0;
}

// The position in this list is the index that flagOf uses, so the two must change together.
const char* const kFlagKeys[6] = {"direct", "sunshineIntervals", "diffused", "reflected", "hours", "isoSky"};
// The position is shared by StoredBlock's real and hasReal, kRealRange, siteReal and
// siteFromBlock, and it is also the order of the values in a version-3 block. Moving one entry
// means moving it in all of them.
const char* const kRealKeys[5] = {"latitude", "longitude", "altitude", "hindranceSunrise", "hindranceSunset"};
// Same rule as for the real keys: the index is shared with ints, hasInt, kIntRange and the lists
// in siteFromBlock and siteMatches.
const char* const kIntKeys[3] = {"gmtOffset", "dlsFrom", "dlsTo"};

// The values a site takes, those the program takes anywhere else: a block
// that holds another is damaged, rather than a site cut or shifted into a
// scene.
const bq_value_range* const kRealRange[5] = {&kSiteLatitudeRange, &kSiteLongitudeRange, &kSiteAltitudeRange,
                                             &kSiteHindranceRange, &kSiteHindranceRange};
const bq_value_range* const kIntRange[3] = {&kSiteGMTOffsetRange, &kSiteDaylightSavingDayRange,
                                            &kSiteDaylightSavingDayRange};

int* flagOf(StoredBlock* b, int k) {
  int* flags[6] = {&b->direct, &b->sunshineIntervals, &b->diffused, &b->reflected, &b->hours, &b->isoSky};
  return flags[k];
}

// The whole text is one number (blanks around it allowed).
bool wholeText(const char* text, const char* end) {
  // strtol and strtod leave end at the start of the text when they find no number, so an empty or
  // wordy value is refused here.
  if (end == text) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') end++;
  return *end == 0;
}

bool readWholeLong(const char* text, long* value) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  // Base 0 also takes a 0x prefix, and reads a leading zero as octal: "010" gives 8.
  const long v = strtol(text, &end, 0);
  if (errno == ERANGE || !wholeText(text, end)) return false;
  *value = v;
  return true;
}

bool readWholeReal(const char* text, double* value) {
  char* end = nullptr;
  const double v = strtod(text, &end);
  // strtod accepts "nan" and "inf" and returns infinity on overflow, so the finite test covers
  // both cases.
  if (!wholeText(text, end) || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// The climate print: exactly sixteen hexadecimal digits.
bool readPrint(const char* text, uint64_t* value) {
  uint64_t v = 0;
  int n = 0;
  for (; text[n]; n++) {
    const char c = text[n];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // A seventeenth digit is refused before the shift, so no digit is pushed out of the 64 bits.
    if (d < 0 || n >= 16) return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  if (n != 16) return false;
  *value = v;
  return true;
}

// The site values the block holds, each within its range.
bool siteUsable(const StoredBlock& b, std::string* damage) {
  char text[128];
  // Only values the block holds are checked; an absent one keeps the caller's value later on. The
  // damage text repeats the pair as tags, so that the message points to its place in the file.
  for (int k = 0; k < 5; k++)
    if (b.hasReal[k] && !bq_value_in_range(b.real[k], *kRealRange[k])) {
      snprintf(text, sizeof text, "<%s> <%g>", kRealKeys[k], b.real[k]);
      *damage = text;
      return false;
    }
  for (int k = 0; k < 3; k++)
    if (b.hasInt[k] && !bq_value_in_range(static_cast<double>(b.ints[k]), *kIntRange[k])) {
      snprintf(text, sizeof text, "<%s> <%ld>", kIntKeys[k], b.ints[k]);
      *damage = text;
      return false;
    }
  return true;
}

// One pair of a version-4 block into the block; false when its value is
// not one its key takes, or its tag was not closed (the next tag opened
// inside it).
bool takePair(const char* key, const char* value, StoredBlock* b) {
  if (strchr(value, '<')) return false;
  long number = 0;
  for (int k = 0; k < 6; k++)
    if (strcmp(key, kFlagKeys[k]) == 0) {
      // The number must be whole, but any value other than 0 is stored as 1. Code further on
      // multiplies by these flags and relies on that.
      if (!readWholeLong(value, &number)) return false;
      *flagOf(b, k) = number != 0;
      return true;
    }
  for (int k = 0; k < 5; k++)
    if (strcmp(key, kRealKeys[k]) == 0) {
      b->hasReal[k] = true;
      return readWholeReal(value, &b->real[k]);
    }
  for (int k = 0; k < 3; k++)
    if (strcmp(key, kIntKeys[k]) == 0) {
      b->hasInt[k] = true;
      return readWholeLong(value, &b->ints[k]);
    }
  if (strcmp(key, "meteoFile") == 0) {
    b->hasMeteo = true;
    b->meteo = value;
  } else if (strcmp(key, "climate") == 0) {
    b->hasClimate = true;
    return readPrint(value, &b->climate);
  }
  // Readers skip the pairs they do not know.
  return true;
}

// The tag pairs of a version-4 block up to "<endExtraData>"; false, with
// the pair that cannot be read, when one cannot or the block does not end.
bool readTaggedPairs(FILE* file, StoredBlock* b, std::string* damage) {
  // The key buffer fits the longest known key, sunshineIntervals with its 17 characters. A longer
  // new key needs a larger buffer.
  char key[20], value[255];
  while (daz_read_tag(file, key, sizeof key, "<>") > 0) {
    if (strcmp(key, "endExtraData") == 0) return true;
    // Reaching the records before the end tag means the block was cut. Leaving the loop reports
    // the whole block as damaged, since no single pair is to blame.
    if (strcmp(key, "TheResults") == 0) break;
    const int len = daz_read_tag(file, value, sizeof value, "<>");
    // An empty value, such as the weather file's when monthly values are used, is allowed; only
    // the end of the file makes a zero length a failure.
    if (len == 0 && feof(file)) break;
    if (!takePair(key, value, b)) {
      *damage = std::string("<") + key + "> <" + value + ">";
      return false;
    }
  }
  *damage = "<ExtraDataV4>";
  return false;
}

// The positional blocks of the older versions: four flags (the fourth the
// sky), the hours from version 2, the latitude, and from version 3 the rest
// of the site, then the weather file's tag.
bool readOlderBlock(FILE* file, StoredBlock* b) {
  int f[4], h = 0;
  double lat = 0;
  if (fscanf(file, "%i %i %i %i", &f[0], &f[1], &f[2], &f[3]) != 4) return false;
  b->direct = f[0] != 0;
  b->diffused = f[1] != 0;
  b->reflected = f[2] != 0;
  b->isoSky = f[3] != 0;
  if (b->version >= 2) {
    if (fscanf(file, "%i", &h) != 1) return false;
    b->hours = h != 0;
  }
  // %lf also accepts "nan" and "inf", hence the finite test, here and for the version-3 values
  // below.
  if (fscanf(file, "%lf", &lat) != 1 || !std::isfinite(lat)) return false;
  b->hasReal[0] = true;
  b->real[0] = lat;
  if (b->version == 3) {
    double v[4];
    long i[3];
    if (fscanf(file, "%lf %lf %lf %lf %li %li %li", &v[0], &v[1], &v[2], &v[3], &i[0], &i[1], &i[2]) != 7)
      return false;
    // The latitude already fills index 0, so these four go to 1 to 4: longitude, altitude, sunrise
    // hindrance and sunset hindrance.
    for (int k = 0; k < 4; k++) {
      if (!std::isfinite(v[k])) return false;
      b->hasReal[k + 1] = true;
      b->real[k + 1] = v[k];
    }
    for (int k = 0; k < 3; k++) {
      b->hasInt[k] = true;
      b->ints[k] = i[k];
    }
  }
  char meteo[255];
  // Emptied first so that a tag that yields nothing leaves an empty name. hasMeteo is set in
  // either case, so an older block is always compared by weather file.
  meteo[0] = 0;
  daz_read_tag(file, meteo, sizeof meteo, "<>");
  b->hasMeteo = true;
  b->meteo = meteo;
  return true;
}

// The days after a block: their count, then the day numbers, each a day
// of the year; the text read so far is the damage of a block whose days
// cannot be read.
bool readDays(FILE* file, StoredBlock* b, std::string* damage) {
  char token[32];
  std::string read = "<endExtraData>";
  // Reads a token as text first, so that something like "12abc" is refused whole rather than read
  // as 12. The token joins the damage text before it is checked, which puts the failing one last:
  // for "2 80 400" the text is "<endExtraData> 2 80 400", as 400 is beyond 365.
  auto next = [&](int* value, int lo, int hi) {
    if (fscanf(file, "%31s", token) != 1) return false;
    read += std::string(" ") + token;
    long v = 0;
    if (!readWholeLong(token, &v) || v < lo || v > hi) return false;
    *value = static_cast<int>(v);
    return true;
  };
  int count = 0;
  // A count of 0 is readable here. It is readExtraData that refuses a file without days.
  bool ok = next(&count, 0, 365);
  for (int d = 0; ok && d < count; d++) {
    int number = 0;
    ok = next(&number, 1, 365);
    if (ok) b->days.push_back(number);
  }
  if (!ok) *damage = read;
  return ok;
}

// What was found where the header block belongs.
enum BlockFound { kBlockRead, kNoBlock, kBlockDamaged };

// The block the file reaches first (its tag looked for past the header
// texts), with its days, every value checked.
BlockFound readStoredBlock(FILE* file, StoredBlock* b, std::string* damage) {
  char tag[20];
  if (!findExtraData(file, tag)) return kNoBlock;
  if (strcmp(tag, "ExtraDataV4") == 0) {
    if (!readTaggedPairs(file, b, damage)) return kBlockDamaged;
  } else {
    // Any other tag that starts with ExtraData counts as version 1. The version-4 branch does not
    // set the version, so b must come in as a new StoredBlock.
    b->version = strcmp(tag, "ExtraDataV2") == 0 ? 2 : strcmp(tag, "ExtraDataV3") == 0 ? 3 : 1;
    if (!readOlderBlock(file, b)) {
      *damage = std::string("<") + tag + ">";
      return kBlockDamaged;
    }
  }
  // The site is checked first, so when both it and the days are bad the message names the site
  // value.
  if (!siteUsable(*b, damage) || !readDays(file, b, damage)) return kBlockDamaged;
  return kBlockRead;
}

// The site the block holds; what it does not hold stays as it was.
void siteFromBlock(const StoredBlock& b, _site_props* site) {
  float* reals[5] = {&site->latitude, &site->longitude, &site->altitude, &site->hindranceSunrise,
                     &site->hindranceSunset};
  int32_t* ints[3] = {&site->gmtOffset, &site->dlsFrom, &site->dlsTo};
  for (int k = 0; k < 5; k++)
    if (b.hasReal[k]) *reals[k] = static_cast<float>(b.real[k]);
  for (int k = 0; k < 3; k++)
    if (b.hasInt[k]) *ints[k] = static_cast<int32_t>(b.ints[k]);
}

// The flags, site and weather file of the values read, as the block holds
// them; what it does not hold stays as it was.
void takeStoredBlock(const StoredBlock& b) {
  // A negative flag means that the block did not name it, which is different from 0, named and
  // off.
  if (b.direct >= 0) eras_res_direct = static_cast<unsigned char>(b.direct);
  if (b.sunshineIntervals >= 0) eras_res_intervals = static_cast<unsigned char>(b.sunshineIntervals);
  if (b.diffused >= 0) eras_res_diffused = static_cast<unsigned char>(b.diffused);
  if (b.reflected >= 0) eras_res_reflected = static_cast<unsigned char>(b.reflected);
  if (b.hours >= 0) eras_res_hours = static_cast<unsigned char>(b.hours);
  siteFromBlock(b, &resProps);
  if (b.hasMeteo) snprintf(eras_res_meteo, sizeof eras_res_meteo, "%s", b.meteo.c_str());
}

}  // namespace

bool SolarAccess::readExtraData(FILE* file) {
  // The block is parsed into a local copy, so a missing, damaged or dayless block leaves the
  // flags, site and days in use untouched.
  StoredBlock b;
  std::string damage;
  const BlockFound found = readStoredBlock(file, &b, &damage);
  if (found == kNoBlock) {
    if (Bq)
      Bq->error(
          "SolarAccess::read_extra_data : Unable to find the 'ExtraData' section \t\tin the results file. "
          "The file contents may be corrupted.");
    return false;
  }
  if (found == kBlockDamaged) {
    if (Bq) Bq->error(getLS("lsk_eras_block_1", true), daz_html_text(damage).c_str());
    return false;
  }
  if (b.days.empty()) {
    if (Bq) Bq->error("SolarAccess::read_extra_data : Days number (%i) found in the results file is not valid", 0);
    return false;
  }
  // Reset before takeStoredBlock, which leaves what the block does not hold: an older block never
  // names the intervals, and those of the file read before would otherwise change the record
  // layout.
  eras_res_intervals = 0;
  eras_res_meteo[0] = 0;
  // A first-version block holds no hours flag: its values read as hourly.
  if (b.version != 4 && b.hours < 0) b.hours = 1;
  takeStoredBlock(b);
  if (b.version != 4) hours = eras_res_hours;
  direct = eras_res_direct;
  diffused = eras_res_diffused;
  reflected = eras_res_reflected;
  sunshineIntervals = eras_res_intervals;

  const int count = static_cast<int>(b.days.size());
  if (erasInit(count) < 0) return false;
  usedJours_nb = 0;
  for (int d = 0; d < count; d++) {
    int month = 0, dom = 0;
    bqErasNumToMoisJour(b.days[d], &month, &dom);
    jourSolaire& day = usedJours[d];
    day.mois = static_cast<short>(month);
    day.jour = static_cast<short>(dom);
    // Needs the latitude of the file, so takeStoredBlock must have run before this loop.
    erasCalculerJourSolaire(&day, resProps.latitude);
    // Raised once the day is filled, so the count covers only days that are ready.
    usedJours_nb = d + 1;
  }
  return true;
}

namespace {

// Whether the block was written by a run of these flags: strictly as a
// resumed run needs, or as the file format allows.
bool flagsMatch(const StoredBlock& b, const SolarRunSettings& want, bool strict) {
  // A flag the block does not name cannot differ, so it passes.
  if (b.direct >= 0 && !flagMatches(b.direct, want.direct, strict)) return false;
  if (b.sunshineIntervals >= 0 && !flagMatches(b.sunshineIntervals, want.sunshineIntervals, strict)) return false;
  if (b.diffused >= 0 && !flagMatches(b.diffused, want.diffused, strict)) return false;
  if (b.reflected >= 0 && !flagMatches(b.reflected, want.reflected, strict)) return false;
  // The sky model affects only the diffused part, so a difference is ignored when no diffused
  // value is wanted.
  if (b.isoSky >= 0 && strict && want.diffused && (b.isoSky != 0) != (want.isoSky != 0)) return false;
  // Hourly and daily records have different sizes, so a resumed run cannot append one kind to the
  // other.
  if (b.hours >= 0 && strict && (b.hours != 0) != (want.hours != 0)) return false;
  return true;
}

float siteReal(const _site_props& site, int k) {
  const float v[5] = {site.latitude, site.longitude, site.altitude, site.hindranceSunrise, site.hindranceSunset};
  return v[k];
}

// Whether the block's values were made at the site. Every value a results
// file holds depends on the site (the sun's path, the hindrance angles,
// the clear-sky model's altitude; the clock times of the exports on the
// longitude, the GMT offset and the daylight saving): a version-4 block's
// site is the scene's, to the text's sixth decimal. Blocks of the older
// versions, which other programs wrote, are judged as they always were
// (their latitude within 0.1; their altitude and hindrance angles, when
// they hold them, within 1 m and 0.1 degree when resuming).
bool siteMatches(const StoredBlock& b, const _site_props& site, bool strict) {
  if (b.version == 4) {
    for (int k = 0; k < 5; k++)
      if (b.hasReal[k] && !siteValueMatches(b.real[k], siteReal(site, k))) return false;
    // Whole numbers survive the text exactly, so these are compared for equality.
    const long ints[3] = {site.gmtOffset, site.dlsFrom, site.dlsTo};
    for (int k = 0; k < 3; k++)
      if (b.hasInt[k] && b.ints[k] != ints[k]) return false;
    return true;
  }
  // real[0] can be used without a check because readOlderBlock fails when it finds no latitude.
  if (std::fabs(b.real[0] - site.latitude) > 0.1) return false;
  return !(b.version == 3 && strict &&
           (std::fabs(b.real[2] - site.altitude) > 1.0 || std::fabs(b.real[3] - site.hindranceSunrise) > 0.1 ||
            std::fabs(b.real[4] - site.hindranceSunset) > 0.1));
}

// Whether the block's values were made with the weather file `meteo` (""
// for the monthly values), by its name (the folder of the program may
// move), and the climate values of `climate`. Blocks written before the
// climate print are judged without it.
bool climateMatches(const StoredBlock& b, const char* meteo, uint64_t climate) {
  if (b.hasMeteo) {
    // Only the file names are compared, so the same weather file in another folder still matches.
    // The null tests below turn a missing name into an empty one before strcmp.
    const char* stored = daz_filename_name(b.meteo.c_str());
    const char* now = daz_filename_name(meteo ? meteo : "");
    if (strcmp(stored ? stored : "", now ? now : "") != 0) return false;
  }
  return !b.hasClimate || b.climate == climate;
}

// The same days, in any order: the records follow the file's order, which
// a resumed run then takes.
bool sameDays(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.size() != b.size()) return false;
  // Sorts copies, because matchSettings still hands the file's own order to its caller.
  std::vector<int> x = a, y = b;
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  return x == y;
}

// What differs between the block and a run of these settings at the site:
// the one comparison that a resumed run, a probe and the check of results
// in the session make.
unsigned blockChanges(const StoredBlock& b, const SolarRunSettings& want, const _site_props& site, bool strict) {
  // The bits add up, so a caller can name all the differences at once; 0 means that the block
  // fits.
  unsigned changes = 0;
  if (!flagsMatch(b, want, strict)) changes |= calculOptionsChanged;
  if (!siteMatches(b, site, strict)) changes |= calculSiteChanged;
  if (!climateMatches(b, erasMeteoFileInUse(), want.climate)) changes |= calculClimateChanged;
  if (!sameDays(b.days, want.days)) changes |= calculDaysChanged;
  return changes;
}

// What a run started now would take from the options and the selected
// solar days, at a site of that latitude.
SolarRunSettings settingsNow(float latitude, bool comfort) {
  SolarRunSettings s;
  s.isoSky = option(kIsotropicSky);
  s.direct = option(kErasDirect);
  s.sunshineIntervals = option(kErasSunshineTimeIntervals);
  s.diffused = option(kErasDiffused);
  s.reflected = option(kErasReflected);
  // Comfort runs its solar access hourly.
  s.hours = comfort || option(kErasHoursDetail);
  // The selected days in registry order, those whose sun path exists at the
  // latitude, as the run's initialisation takes them.
  for (int i = 0; joursolGlyphes && i < joursolGlyphes->count; i++) {
    const Glyphe& g = joursolGlyphes->items[i];
    if (!g.selected || g.type != kGlypheJourSol) continue;
    // The glyph's data pointer carries the day number itself and must not be dereferenced.
    const int number = static_cast<int>(reinterpret_cast<intptr_t>(g.data));
    int month = 0, dom = 0;
    if (!bqErasNumToMoisJour(number, &month, &dom)) continue;
    arc2D arc;
    // A day without a sun path at this latitude is dropped, as the run would drop it. Keeping it
    // here would make a fitting file look different in its days.
    if (erasSetArcJourSolaire(&arc, dom, month, latitude)) s.days.push_back(number);
  }
  s.climate = erasClimatePrint(comfort ? kComfort : kSolarAccess);
  return s;
}

}  // namespace

SolarRunSettings SolarAccess::runSettings(bool comfort) const {
  SolarRunSettings s;
  // These are the settings of the run as it is set up, from the analysis's own flags and
  // usedJours. optionSettings instead foretells them from the options and the selected days.
  s.direct = direct;
  s.diffused = diffused;
  s.reflected = reflected;
  s.isoSky = isoSky;
  s.hours = hours;
  s.sunshineIntervals = sunshineIntervals;
  for (int d = 0; d < usedJours_nb; d++) s.days.push_back(dayNumber(usedJours[d]));
  s.climate = erasClimatePrint(comfort ? kComfort : kSolarAccess);
  return s;
}

SolarRunSettings SolarAccess::optionSettings(bool comfort) const {
  return settingsNow(groupe ? groupe->site.latitude : bqOptionsList[kLatitude].fvalue, comfort);
}

long SolarAccess::recordBytes(const SolarRunSettings& s) {
  // Counts as recordFloats does, but from settings rather than the result flags, so a size can be
  // had before a header is read. Hourly direct with intervals over two days gives (48 + 24) * 2 =
  // 144 floats, or 576 bytes at four bytes each.
  const long n = s.hours ? 24 : 1, days = static_cast<long>(s.days.size());
  long floats = 0;
  if (s.direct) floats += (2 * n + (s.sunshineIntervals ? 24 : 0)) * days;
  if (s.diffused) floats += n * days;
  if (s.reflected) floats += n * days;
  return floats * static_cast<long>(sizeof(float));
}

bool SolarAccess::matchSettings(FILE* file, const SolarRunSettings& want, bool strict, std::vector<int>* fileDays) {
  StoredBlock b;
  std::string damage;
  // Reads the file up to the end of its day list. fileDays is filled only when everything matches.
  if (readStoredBlock(file, &b, &damage) != kBlockRead ||
      blockChanges(b, want, groupe ? groupe->site : calProps, strict) != 0)
    return false;
  if (fileDays) *fileDays = b.days;
  return true;
}

bool SolarAccess::matchRun(FILE* file, bool resuming, bool comfort) {
  std::vector<int> days;
  if (!matchSettings(file, runSettings(comfort), resuming, &days)) return false;
  // The records already in the file hold their days in the file's order, so a resumed run takes
  // that order before it adds more.
  if (resuming) adoptDayOrder(days);
  return true;
}

bool SolarAccess::matchExtraData(FILE* file, bool resuming) { return matchRun(file, resuming, false); }

bool SolarAccess::probeMatch(FILE* file, long* bytes) {
  const SolarRunSettings want = optionSettings(false);
  // The expected record size is given even when the answer is false. With no day selected the file
  // is not read at all.
  if (bytes) *bytes = recordBytes(want);
  return !want.days.empty() && matchSettings(file, want, true, nullptr);
}

bool erasResultsBlock(FILE* file, StoredBlock* block, std::string* damage) {
  if (!file || !block) return false;
  // After a failure, an empty damage text tells a file without a block from one whose block is
  // damaged. block may then hold the values read before the failure, so it is only to be used when
  // the result is true.
  std::string why;
  *block = StoredBlock();
  if (readStoredBlock(file, block, &why) == kBlockRead) return true;
  if (damage) *damage = why;
  return false;
}

unsigned erasBlockChanges(const StoredBlock& block, const Groupe* scene, int analysisKey) {
  // For other analyses 0 means that nothing was compared, not that the block was found to fit.
  if (analysisKey != kSolarAccess && analysisKey != kComfort) return 0;
  const _site_props& site = scene ? scene->site : calProps;
  const SolarRunSettings want = settingsNow(site.latitude, analysisKey == kComfort);
  unsigned changes = blockChanges(block, want, site, true);
  // A run needs a day: without one, no file is what it would write.
  if (want.days.empty()) changes |= calculDaysChanged;
  return changes;
}

void erasBlockSite(const StoredBlock& block, _site_props* site) {
  if (site) siteFromBlock(block, site);
}

void SolarAccess::adoptDayOrder(const std::vector<int>& days) {
  if (static_cast<int>(days.size()) != usedJours_nb) return;
  bool moved = false;
  // Puts the days in place one position at a time by swapping; those before i are already right.
  // For 80, 172, 355 and the file order 355, 80, 172, the first swap gives 355, 172, 80 and the
  // second 355, 80, 172.
  for (int i = 0; i < usedJours_nb; i++) {
    int j = i;
    while (j < usedJours_nb && dayNumber(usedJours[j]) != days[i]) j++;
    if (j == usedJours_nb) return;  // not the same days: nothing to follow
    if (j != i) {
      std::swap(usedJours[i], usedJours[j]);
      moved = true;
    }
  }
  // Skipped when the order already agreed.
  if (moved) sunPositions();
}

// ---- Records ----

void SolarAccess::writePointResult(FILE* file) {
  if (!file) return;
  // The layout written below is the one readRecord expects once readExtraData has taken these
  // flags. A change in one of them has to be made in the other and in the size counts.
  const int n = hours ? 24 : 1;
  // A failed point still takes a full record, so the records after it stay at their places.
  // readRecord sees the mark in its first float and reports no value.
  if (eras_point_failed) {
    long count = 0;
    if (direct) count += (2 * n + (sunshineIntervals ? 24 : 0)) * usedJours_nb;
    if (diffused) count += n * usedJours_nb;
    if (reflected) count += n * usedJours_nb;
    const float none = kElementNoValue;
    for (long i = 0; i < count; i++) fwrite(&none, sizeof none, 1, file);
    return;
  }
  if (direct)
    for (int d = 0; d < usedJours_nb; d++) {
      fwrite(usedJours[d].direct, sizeof(float), n, file);
      fwrite(usedJours[d].soleil, sizeof(float), n, file);
      if (sunshineIntervals) fwrite(usedJours[d].intervalles, sizeof(float), 24, file);
    }
  if (diffused)
    for (int d = 0; d < usedJours_nb; d++) fwrite(usedJours[d].diffus, sizeof(float), n, file);
  if (reflected)
    for (int d = 0; d < usedJours_nb; d++) fwrite(usedJours[d].reflechi, sizeof(float), n, file);
}

float SolarAccess::readPointResult(FILE* file) {
  if (!readRecord(file)) return kElementNoValue;
  // readWhat selects what to show: the quantity (0 total, 1 direct, 2 diffused, 3 reflected, 4
  // sunshine, 5 shade), then the day and the hour, both counted from 1 with 0 for all.
  const int index = readWhat[0], day = readWhat[1], hour = readWhat[2];
  auto V = [&](int kind) {
    // Daily results have nothing in slots 1 to 23, so the hour is ignored for them.
    return eras_res_hours ? eras_get_nrj_value(kind, day, hour) : eras_get_nrj_value_no_h(kind, day);
  };
  float value = 0;
  // Sunshine is stored along with direct, so without the direct flag sunshine and shade stay 0.
  // The total adds up whichever energies the file holds.
  if (eras_res_direct) {
    if (index == 4 || index == 5) value = V(index);
    else if (index == 0 || index == 1) value = V(1);
  }
  if (eras_res_diffused && (index == 0 || index == 2)) value += V(2);
  if (eras_res_reflected && (index == 0 || index == 3)) value += V(3);
  return value;
}

void SolarAccess::readCompletePointResult(FILE* file, float* values, bool withIntervals) {
  if (!values) return;
  if (!readRecord(file)) {
    // A missing or failed record fills the whole array with the mark, so any slot or total a
    // caller looks at shows it.
    const int size = completeSize(withIntervals);
    for (int i = 0; i < size; i++) values[i] = kElementNoValue;
    return;
  }
  fillComplete(values, withIntervals);
}

// The size to use with readCompletePointResult when withIntervals is true.
int SolarAccess::exportResultSize() { return completeSize(true); }

int SolarAccess::pointResultSize() {
  // The size without intervals, equal to completeSize(false). It also fits what
  // clearSiteCompleteValues writes.
  const int B = 2 * eras_res_direct + eras_res_diffused + eras_res_reflected;
  return (B * slots() + 5) * usedJours_nb;
}

void SolarAccess::formatValue(float value, char* text) {
  const int index = readWhat[0];
  // Durations are hours and need two decimals, such as 7.25; energies and percentages are written
  // as whole numbers.
  if ((index == 4 || index == 5) && !option(kCompareInPercent))
    sprintf(text, "%.2f", value);
  else
    sprintf(text, "%i", roundHalfAway(value));
}

// ---- Clear site ----

float SolarAccess::clearSiteValue() {
  erasCalculerENvects(orientation, true);
  const int index = readWhat[0], day = readWhat[1];
  // The clear-site blocks are hourly even when the results are daily. Hour 0 then sums the 24
  // slots, which is why eras_get_nrj_value is used here and not the variant without hours.
  const int h = eras_res_hours ? readWhat[2] : 0;
  float value = 0;
  if (direct) {
    if (index == 0 || index == 1) value = eras_get_nrj_value(1, day, h);
    else if (index == 4) value = eras_get_nrj_value(4, day, h);
  }
  if (diffused && (index == 0 || index == 2)) value += eras_get_nrj_value(2, day, h);
  return value;
}

void SolarAccess::clearSiteCompleteValues(float* values) {
  if (!values) return;
  erasCalculerENvects(orientation, true);
  float* v = values;
  for (int d = 0; d < usedJours_nb; d++) {
    const jourSolaire& day = usedJours[d];
    float sums[3] = {0, 0, 0};
    // Sums the hourly blocks up front: the sums serve as the single slot of daily results and as
    // the day's totals.
    for (int s = 0; s < 24; s++) {
      sums[0] += day.direct[s];
      sums[1] += day.diffus[s];
      sums[2] += day.soleil[s];
    }
    const int n = eras_res_hours ? 24 : 1;
    for (int s = 0; s < n; s++) {
      const float dir = eras_res_hours ? day.direct[s] : sums[0];
      const float dif = eras_res_hours ? day.diffus[s] : sums[1];
      const float sun = eras_res_hours ? day.soleil[s] : sums[2];
      if (eras_res_direct) *v++ = dir;
      if (eras_res_diffused) *v++ = dif;
      // Nothing is reflected on a clear site, but the place is kept so that the layout still
      // follows the flags.
      if (eras_res_reflected) *v++ = 0;
      if (eras_res_direct) *v++ = sun;
    }
    const float dir = eras_res_direct ? sums[0] : 0, dif = eras_res_diffused ? sums[1] : 0;
    *v++ = dir;
    *v++ = dif;
    *v++ = 0;
    *v++ = dir + dif;
    *v++ = eras_res_direct ? sums[2] : 0;
  }
}

// ---- Titles ----

void SolarAccess::resultsTitle(char* text, int elementType) {
  const bool percent = option(kCompareInPercent);
  const int index = readWhat[0], day = readWhat[1], hour = readWhat[2];
  if (elementType == kElementPoints) {
    sprintf(text, "Energy values are in %s", percent ? "%" : "wh/m2");
    return;
  }
  static const char* const names[] = {"Total", "Direct", "Diffused", "Reflected", "Sunshine duration", "Shade duration"};
  const char* first = index >= 0 && index <= 5 ? names[index] : "?";
  const bool duration = index == 4 || index == 5;
  const char* unit = percent ? "%" : duration ? "h" : "wh/m2";
  // len counts the characters written so far, and each further piece is added at text + len. The
  // caller's buffer must hold the whole title.
  int len = sprintf(text, "%s %s [ %s ] -", first, duration ? "" : "energy", unit);
  if (day >= 1 && day <= usedJours_nb)
    len += sprintf(text + len, " %s %i", monthName(usedJours[day - 1]), usedJours[day - 1].jour);
  else
    len += sprintf(text + len, " Days total");
  // Hours count from 1 in readWhat, as 0 means all, so hour 13 is shown as 12.
  if (hour >= 1)
    len += sprintf(text + len, " - Hour %i (solar time)", hour - 1);
  else
    len += sprintf(text + len, " - Hours total");
  len += sprintf(text + len, " - Lat: %.1f, Lon: %.1f, Alt: %.1f, Hindrance: [%.2f, %.2f], GMT: %i", resProps.latitude,
                 resProps.longitude, resProps.altitude, resProps.hindranceSunrise, resProps.hindranceSunset,
                 resProps.gmtOffset);
  // A name shorter than two characters counts as no weather file, as in exportHeader.
  if (strlen(eras_res_meteo) >= 2) sprintf(text + len, " - Meteo file: %s", daz_filename_name(eras_res_meteo));
}

// ---- Export ----

void SolarAccess::exportHeader(FILE* file) {
  if (!file) return;
  const bool onlySun = option(kResExportErasOnlySSTime);
  // The sign is written apart from the absolute value, so that an offset of 0 or more shows a
  // plus: 1 gives "+1" and -3 gives "-3".
  fprintf(file, "# Site Parameters :\tLatitude: %f\tLongitude: %f\tAltitude: %f\tHindrance: [%f, %f]\tGMT: %s%i\n",
          resProps.latitude, resProps.longitude, resProps.altitude, resProps.hindranceSunrise, resProps.hindranceSunset,
          resProps.gmtOffset >= 0 ? "+" : "-", std::abs(resProps.gmtOffset));
  // Humidity and turbidity come from the monthly table, so their titles and values appear only
  // when no weather file is named. Both places must use the same test to keep the columns aligned.
  const bool meteo = strlen(eras_res_meteo) >= 2;
  if (meteo) {
    fprintf(file, "# Meteo file used :\t%s\n", eras_res_meteo);
    fputs("# Computed Days :\n#\tName\tSunrise [clock time]\tSunset [clock time]\tDayLight saving", file);
  } else {
    fputs("# Computed Days :\n#\tName\tSunrise [clock time]\tSunset [clock time]\tDayLight saving\tHumidity\tTurbidity",
          file);
  }
  for (int d = 0; d < usedJours_nb; d++) {
    const jourSolaire& day = usedJours[d];
    const int number = dayNumber(day);
    const bool dls = dlsOn(number);
    fprintf(file, "\n\t%s/%i", monthName(day), day.jour);
    fprintf(file, "\t%s", clockTime(day, day.lever));
    fprintf(file, "\t%s", clockTime(day, day.coucher));
    fprintf(file, "\t%s", dls ? "ON" : "OFF");
    if (!meteo && day.mois >= 1 && day.mois <= 12)
      fprintf(file, "\t%.3f\t%.3f", data_mois[day.mois - 1].valeurs[kMoisHumidite],
              data_mois[day.mois - 1].valeurs[kMoisTurbidite]);
  }
  if (option(kResExportClearSiteValuesInHeader)) {
    const int kept = bqOptionsList[kResExportHeader].ivalue;
    // exportClearSiteValues writes a header of its own when this option is on. Turning it off for
    // the nested call keeps the two functions from calling each other, and the clear-site table
    // from repeating the header.
    bqOptionsList[kResExportHeader].ivalue = 0;
    // The clear-site table replaces the site, the result flags and possibly the days, all of which
    // the rest of this header and the rows after it still need.
    ResultsState state;
    state.save(this);
    exportClearSiteValues(file);
    state.restore(this);
    bqOptionsList[kResExportHeader].ivalue = kept;
  }
  // Without coordinates the three columns stay, empty, so the values begin in the same column
  // either way.
  const char* xyz = option(kResExportXYZ) ? "\n# X\tY\tZ\t" : "\n#\t\t\t";
  if (eras_res_hours) {
    fputs("\n# Computed values :", file);
    fprintf(file, "\n# %s", kErasSolarHoursText);
    fputs("\n#\t", file);
    if (eras_res_direct && !onlySun) fputs(" [Direct] [wh/m2]\t", file);
    if (eras_res_diffused) fputs(" Diffused [wh/m2]\t", file);
    if (eras_res_reflected) fputs(" Reflected [wh/m2]\t", file);
    if (eras_res_direct) {
      fputs(" Sunshine duration [min]", file);
      fprintf(file, "\n# And by day :\n#\tSunshine duration [%s]", durationUnit());
      if (eras_res_intervals && option(kResExportSunshineTimeIntervals))
        fputs("\tSunshine intervals (start-end,...) [clock time]", file);
    }
    fputs(xyz, file);
    for (int h = 0; h < 24; h++) {
      fprintf(file, "h:%i", h);
      // One tab for each column exportCompletePointResult writes per hour. Direct, diffused and
      // sunshine give 3; with only sunshine durations asked for, the direct column drops out and 2
      // remain.
      const int columns = (eras_res_direct && !onlySun) + eras_res_diffused + eras_res_reflected + eras_res_direct;
      for (int c = 0; c < columns; c++) fputc('\t', file);
    }
  } else {
    fputs("\n# Computed values :", file);
    fputs(xyz, file);
    if (eras_res_direct && !onlySun) fputs("Direct [wh/m2]\t", file);
    if (eras_res_diffused) fputs("Diffused [wh/m2]\t", file);
    if (eras_res_reflected) fputs("Reflected [wh/m2]\t", file);
  }
  if (eras_res_direct) {
    fprintf(file, "Sunshine duration [%s]\t", durationUnit());
    // Clear-site rows carry the first and last sunny time instead of a list of intervals, so the
    // title changes with them.
    if (eras_clear_site_export)
      fputs(kClearSiteSunshineTitles, file);
    else if (eras_res_intervals && option(kResExportSunshineTimeIntervals))
      fputs("Sunshine intervals [clock time] - start\tend\t...", file);
  }
  if (!option(kResExportXYZ)) fputs("\n\t\t", file);
}

void SolarAccess::exportCompletePointResult(FILE* file, float* values, bool lastOfElement) {
  if (!file || !values) return;
  const bool onlySun = option(kResExportErasOnlySSTime);
  const int n = slots();
  // Walks the layout of fillComplete with its intervals, or that of clearSiteCompleteValues during
  // a clear-site export. Each value has to be stepped over even when it is not written, or the
  // following columns shift.
  const float* v = values;
  for (int d = 0; d < usedJours_nb; d++) {
    const jourSolaire& day = usedJours[d];
    float sun = 0;
    for (int s = 0; s < n; s++) {
      if (eras_res_direct) {
        if (!onlySun) fprintf(file, "\t%i", roundHalfUp(*v));
        v++;
      }
      if (eras_res_diffused) fprintf(file, "\t%i", roundHalfUp(*v++));
      if (eras_res_reflected) fprintf(file, "\t%i", roundHalfUp(*v++));
      if (eras_res_direct) {
        // Hourly sunshine is written in minutes, so 0.25 h gives 15, while the day's sum after the
        // slots is a duration in the unit of the title.
        if (eras_res_hours) fprintf(file, "\t%i", roundHalfUp(60 * *v));
        sun += *v++;
      }
    }
    if (eras_res_direct) writeDuration(file, sun);
    // clearSiteCompleteValues writes no intervals, so these 24 floats are stepped over only in
    // other exports, and also when they are not printed.
    if (!eras_clear_site_export && eras_res_direct && eras_res_intervals) {
      if (option(kResExportSunshineTimeIntervals))
        for (int i = 0; i < 24 && v[i] > 0; i++) fprintf(file, "\t%s", clockTime(day, v[i]));
      v += 24;
    }
    if (eras_clear_site_export) {
      const int steps = erasDayStepCount(&day, PAS_H);
      // Finds the first and last time step with direct sun. Both stay at -1 for a surface that
      // gets none that day, and no times are then written.
      int first = -1, last = -1;
      for (int s = 0; s < steps; s++) {
        const int i = erasStepIndex(&day, PAS_H, s);
        if (i >= 0 && day.pasDirect[i] > 0) {
          if (first < 0) first = s;
          last = s;
        }
      }
      if (first >= 0) {
        fprintf(file, "\t%s", clockTime(day, erasStepTime(&day, PAS_H, first)));
        fprintf(file, "\t%s", clockTime(day, erasStepTime(&day, PAS_H, last)));
      }
      if (d + 1 < usedJours_nb) fputc('\n', file);
    }
    // Steps over the five totals of the day, which a row does not print.
    v += 5;
  }
  if (!option(kResExportAlignPointResults) && !eras_clear_site_export && !option(kResExportXYZ) && !lastOfElement)
    fputs("\n\t\t", file);
}

// The complete values of one orientation on a clear site, exported as a row.
static void exportClearRow(SolarAccess* sa, FILE* file, const float* direction, bool last) {
  float unit[3] = {0, 0, 1};
  // The directions in the tables, such as {1, 1, 0}, are not of unit length, so they are
  // normalised before use.
  Norme(direction, unit);
  sa->orientation = unit;
  std::vector<float> values(static_cast<size_t>(sa->pointResultSize()) + 5, 0.0f);
  sa->clearSiteCompleteValues(values.data());
  sa->exportCompletePointResult(file, values.data(), last);
  // unit is local to this function, so orientation must not keep pointing at it after the return.
  sa->orientation = Zenith;
}

void SolarAccess::exportClearSiteValues(FILE* file) {
  if (!file) return;
  static float working[3] = {0, 0, 1};
  float* kept = orientation;
  orientation = working;
  // When the computation cannot be set up nothing is written, and the orientation is put back.
  if (!initCalcul()) {
    orientation = kept;
    return;
  }
  // From here resProps and the result flags describe the clear site, and they are not put back at
  // the end. exportHeader therefore saves and restores them around its call.
  resProps = calProps;
  eras_res_direct = direct;
  eras_res_diffused = diffused;
  // With the flag off, the reflected column leaves both the titles and the rows.
  eras_res_reflected = 0;
  // Read by exportHeader and exportCompletePointResult, so it must be on before either is called
  // and off again before ordinary results are exported.
  eras_clear_site_export = true;
  const bool onlySun = option(kResExportErasOnlySSTime);
  if (option(kResExportHeader)) {
    const int kept2 = bqOptionsList[kResExportClearSiteValuesInHeader].ivalue;
    // The counterpart of the guard in exportHeader: that header must not start another clear-site
    // table.
    bqOptionsList[kResExportClearSiteValuesInHeader].ivalue = 0;
    exportHeader(file);
    bqOptionsList[kResExportClearSiteValuesInHeader].ivalue = kept2;
  }
  // The titles use the same flags and the same order as the columns of exportCompletePointResult.
  auto titles = [&]() {
    if (eras_res_direct && !onlySun) fputs("\tDirect [wh/m2]", file);
    if (eras_res_diffused) fputs("\tDiffused [wh/m2]", file);
    if (eras_res_direct) fprintf(file, "\tSunshine duration [%s]\t%s", durationUnit(), kClearSiteSunshineTitles);
  };
  const char* orients = bqOptionsList[kResExportClearSiteOrients].svalue;
  float angles[360];
  int count = orients ? daz_parse_float_buf(orients, static_cast<int>(strlen(orients)), angles, 360, false, ',') : 0;
  // Keeps the loop inside angles whatever count the parser returns.
  if (count > 360) count = 360;
  const float up[3] = {0, 0, 1};
  if (count > 0) {
    fputs("\n# Clear site values by orientation (East = 0, Anti-Clockwise) :", file);
    fputs("\n# Orientation [deg]", file);
    titles();
    fputs("\nHorizontal Surface\t", file);
    exportClearRow(this, file, up, false);
    for (int i = 0; i < count; i++) {
      float dir[3];
      // An angle of 0 points along x, which is east, and 90 along y, which is north; the elevation
      // of 0 makes the surface vertical.
      Spherique2Cartesien(angles[i] * kErasDegToRad, 0, dir);
      fprintf(file, "\n%i", roundHalfAway(angles[i]));
      exportClearRow(this, file, dir, i == count - 1);
    }
  } else {
    fputs("\n# Clear site values :", file);
    fputs("\n# Orientation", file);
    titles();
    // In these directions x is east, y is north and z is up, in line with the angles of the other
    // branch.
    static const struct {
      const char* name;
      float d[3];
    } rows[] = {{"Horizontal Surface", {0, 0, 1}}, {"North", {0, 1, 0}},    {"North-East", {1, 1, 0}},
                {"East", {1, 0, 0}},               {"South-East", {1, -1, 0}}, {"South", {0, -1, 0}},
                {"South-West", {-1, -1, 0}},       {"West", {-1, 0, 0}},    {"North-West", {-1, 1, 0}}};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
      fprintf(file, "\n%s", rows[i].name);
      exportClearRow(this, file, rows[i].d, i + 1 == sizeof rows / sizeof rows[0]);
    }
    fflush(file);
  }
  eras_clear_site_export = false;
  endCalcul();
  orientation = kept;
}

// ---- Sums and multi-criteria ----

void SolarAccess::sumOnElementInit() { memset(elementSums, 0, sizeof elementSums); }

void SolarAccess::sumOnElementAdd(float* values) {
  if (!values) return;
  const int group = 2 * eras_res_direct + eras_res_diffused + eras_res_reflected;
  const float* v = values;
  for (int d = 0; d < usedJours_nb; d++) {
    // Goes past the slots to the day's totals. Intervals are stepped over whenever the results
    // have them, so values must have been read with intervals included.
    v += group * slots();
    if (eras_res_direct && eras_res_intervals) v += 24;
    // A failed point is filled with the mark throughout, so its first total already shows it and
    // the point is left out of the sums.
    if (v[0] == kElementNoValue) return;
    elementSums[0] += v[0];
    elementSums[1] += v[1];
    elementSums[2] += v[2];
    // v[3] is the sum of the three energies and is not gathered; the sunshine is in v[4].
    elementSums[3] += v[4];
    v += 5;
  }
}

void SolarAccess::sumOnElementExport(FILE* file) {
  if (!file) return;
  if (eras_res_direct && !option(kResExportErasOnlySSTime)) fprintf(file, "\t%i", roundHalfAway(elementSums[0]));
  if (eras_res_diffused) fprintf(file, "\t%i", roundHalfAway(elementSums[1]));
  if (eras_res_reflected) fprintf(file, "\t%i", roundHalfAway(elementSums[2]));
  if (eras_res_direct) writeDuration(file, elementSums[3]);
}

float SolarAccess::promePointValue(int index, float* values) {
  if (!values || index < 0) return 0;
  const int size = pointResultSize();
  const int perDay = usedJours_nb > 0 ? size / usedJours_nb : 0;
  const int B = 2 * eras_res_direct + eras_res_diffused + eras_res_reflected;
  // Each point has three floats in front of its values, and the values are laid out without
  // intervals. For hourly direct over one day the size is 2*24 + 5 = 53, so point 1 starts at 1*56
  // + 3 = 59.
  const float* point = values + static_cast<size_t>(index) * (size + 3) + 3;
  const int day = readWhat[1];
  float sum = 0;
  for (int d = 0; d < usedJours_nb; d++) {
    // With a day chosen only that one counts; otherwise the days are summed.
    if (day >= 1 && d != day - 1) continue;
    // The fourth of the five totals is the day's total energy. In the example above it is at
    // offset 48 + 3 = 51.
    sum += point[d * perDay + B * slots() + 3];
  }
  return sum;
}

int SolarAccess::promeCriteriaParams(int* fn, float* params) {
  *fn = 1;
  params[0] = 0;
  params[1] = 300;
  params[2] = 0;
  params[3] = 0;
  return 1;
}

// ---- Clear-site values by orientation ----

int bqErasClearSiteValuesByOrientation(Groupe* scene, const char* path) {
  Glyphe* entry = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kSolarAccess)));
  if (!entry || !entry->data || !scene || !path) return 0;
  Analysis* sa = static_cast<Analysis*>(entry->data);
  static const struct {
    const char* name;
    float d[3];
  } rows[] = {{"Horizontal", {0, 0, 1}}, {"North", {0, 1, 0}},       {"North-East", {1, 1, 0}},
              {"East", {1, 0, 0}},       {"South-East", {1, -1, 0}}, {"South", {0, -1, 0}},
              {"South-West", {-1, -1, 0}}, {"West", {-1, 0, 0}},     {"North-West", {-1, 1, 0}}};
  // The point is put 10 units above the top of the scene's box, so that nothing in the scene
  // stands over it. A box without height counts as having its top at 0.
  const float top = scene->box[5] > scene->box[2] ? scene->box[5] : 0;
  const float point[3] = {0, 0, top + 10};
  MultiElement* group = new MultiElement(nullptr, 0);
  group->name("ClearSiteValues");
  for (const auto& row : rows) {
    Element* e = elementCreate(nullptr, kElementPoints, 1, point, 1.0f, row.d[0], row.d[1], row.d[2], false, false);
    if (!e) continue;
    e->name(row.name);
    // An element the group refuses still belongs to this function and is deleted here; the others
    // are left to the group.
    if (group->addSubElement(e) < 0) delete e;
  }
  Calcul* calcul = new Calcul(calculSingle);
  calcul->groupe = scene;
  calcul->analysis = sa;
  calcul->element = group;
  calcul->Execute(true);
  // Only a completed computation is exported, and 0 is returned otherwise. The state is read
  // before calcul is deleted.
  const bool done = calcul->state == calculComplete;
  if (done) calcul->Export(path, true);
  // calcul still points at group, so it is deleted first.
  delete calcul;
  delete group;
  return done ? 1 : 0;
}
