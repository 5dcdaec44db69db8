// Weather data: hourly direct and diffuse radiation and sky cover for any day of
// the year, read from and written to weather files, and made from the monthly
// climate values of the month table.
//
// A weather file is tagged text (numbers with '.' as decimal separator):
//   <!-- Brisquel meteo file ... -->
//   <valuestype> 0
//   <day> month:day
//   <direct>   24 hourly values, Wh/m2
//   <diffused> 24 hourly values, Wh/m2
//   <skycover> 24 hourly values, percent
// with one day block per day that holds a value; other days are all 0.
// Values the sky cannot give (see meteoValueLimit) are neither read nor
// written.
#pragma once

#include <cstdint>

// The kind of an hourly value.
enum mfhdType { kMeteoDirect = 0, kMeteoDiffus = 1, kMeteoSkyCover = 2 };

class meteoFileData {
 public:
  // Row n - 1 holds day number n: 24 direct values (Wh/m2, hours 0 to 23), 24
  // diffuse values (Wh/m2), then 24 sky-cover fractions 0..1. The last row is
  // never addressed.
  float values[366][72];
  // The solar model uses the values only while this is set (from option
  // kUseMeteoFile at each solar-access initialisation).
  short inUse;
  // The path the data were read from (owned), or null.
  char* fileName;
  // Read from the file and written back to it; not used by the solar model.
  int valuestype;
  // A print of `values`, made when they are read, cleared or edited, so that
  // results computed from them can tell cheaply whether they still are.
  uint64_t valuesPrint;

  meteoFileData();
  virtual ~meteoFileData();
  meteoFileData(const meteoFileData&) = delete;
  meteoFileData& operator=(const meteoFileData&) = delete;

  // All values 0, no file name, not in use, valuestype 0.
  void clear();
  // The 72 values of a date, or null when the date does not exist.
  float* jourData(int month, int day);
  // The value of a kind at fractional hour t of a day's 72 values, interpolated
  // between hour trunc(t) and the next (hour 23 is followed by hour 0).
  // Negative or NaN values mark missing data and count as 0.
  static float jourDataValue(const float* values, float t, int kind);
  // Writes the weather file: 1, or -1 when it cannot be written or a value
  // lies out of range (reported; nothing is written).
  int write(const char* path);
  // Reads the whole file, then takes it: the number of days loaded; -1 when
  // the file cannot be opened, is malformed or holds a value out of range
  // (reported: the first fault of form, or every value out of range with the
  // first few named by day and hour; the data are unchanged). With `repair`
  // values out of range are told and taken brought into range (a word that is
  // not a number as 0), so that an editor can mend the file.
  int read(const char* path, bool repair = false);
  // Whoever changes `values` other than by read or clear calls this after.
  void valuesEdited();
};

// The most an hourly value of a kind can be on day number n (1 to 365), every
// value being at least 0: for direct and diffuse radiation (both on the
// horizontal) the energy that reaches the top of the atmosphere that day, the
// solar model's E0, to the tenth of a Wh/m2 below; 1 for sky cover.
float meteoValueLimit(int dayNumber, int kind);

// A day's 72 values hold something (a NaN counts): days without any are left
// out of weather files.
bool meteoDayHasValue(const float* values);

// The current weather data, or null when none is loaded.
extern meteoFileData* meteoData;

// The file of the weather data the solar model reads (option kUseMeteoFile
// with weather data loaded), "" when it reads the monthly climate values.
const char* erasMeteoFileInUse();
// A print of what the results of the analysis of that key (solar access or
// comfort; 0 for any other) read besides the scene and the run's settings:
// the time step the sun's course is summed over, the weather data in use (their file name and values) or else the monthly
// clear-sky values, the foliage of every month and, for comfort, the
// months' air temperature, wind and clothing. Cheap: the weather values'
// print is kept with them.
uint64_t erasClimatePrint(int analysisKey);

// Writes a weather file made from the monthly climate values (the 15th of each
// month, hour by hour, under the clear-sky model at latitude kLatitude). Returns
// the result of the write, or -3 when memory fails (reported).
int bqErasMonthlyDataToMeteoFile(const char* path);
