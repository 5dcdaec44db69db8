// The options table: every user preference of the program, 66 typed entries
// addressed by index, filled with defaults at start and kept in the settings file.
#pragma once

#include <cstdio>

enum bqOptionType { kOptInt = 0, kOptFloat = 1, kOptFloatArray = 2, kOptIntArray = 3, kOptString = 4 };

enum bqOptionIndex {
  kElementsOn = 0,
  kProjInfosOn = 1,
  kBordersOn = 2,
  kGrilleOn = 3,
  kStereoSectors = 4,
  kVisionSectors = 5,
  kResDraw3D = 6,
  kResDrawScene = 7,
  kTexturesOn = 8,
  kVcColorStart = 9,
  kSkyColor = 10,
  kBorderColor = 11,
  kTextColor = 12,
  kHiliteColor = 13,
  kUniformeColor = 14,
  kBgColor = 15,
  kLegendBgColor = 16,
  kDeltaAzimut = 17,
  kDeltaHauteur = 18,
  kDeltaCoord = 19,
  kZoomFact = 20,
  kPerspAngle = 21,
  kDefaultZValue = 22,
  kPasGrille = 23,
  kLatitude = 24,
  kAltitude = 25,
  kLongitude = 26,
  kAlbedoGlobal = 27,
  kIsotropicSky = 28,
  kErasDirect = 29,
  kErasSunshineTimeIntervals = 30,
  kErasDiffused = 31,
  kErasReflected = 32,
  kErasTransmitted = 33,
  kErasHoursDetail = 34,
  kSunriseHindrance = 35,
  kSunsetHindrance = 36,
  kGMTOffset = 37,
  kDaylightSavingStart = 38,
  kDaylightSavingEnd = 39,
  kUseMeteoFile = 40,
  kErasTimeStep = 41,
  kTriangMethod = 42,
  kGriddingXcells = 43,
  kGriddingYcells = 44,
  kKeep3DSTris = 45,
  kCourbesColorStart = 46,
  kCourbesColorEnd = 47,
  kCompareInPercent = 48,
  kCompareToClearSite = 49,
  kHourResHeight = 50,
  kAntialiasingOn = 51,
  kVisibiliteAllAround = 52,
  kDeconcaviseAddContour = 53,
  kProjChangeGain = 54,
  kXRayTransparency = 55,
  kModellerUseSelection = 56,
  kResExportXYZ = 57,
  kResExportAlignPointResults = 58,
  kResExportFormatTime = 59,
  kResExportErasOnlySSTime = 60,
  kResExportHeader = 61,
  kResExportClearSiteValuesInHeader = 62,
  kResExportClearSiteOrients = 63,
  kResExportSumByElement = 64,
  kResExportSunshineTimeIntervals = 65,
  kOptionsCount = 66
};

// Array options hold this many values; a colour is red, green, blue, alpha in 0..1
// followed by four values that are kept and saved but used by nothing.
constexpr int kOptionArraySize = 8;

struct bqOption {
  char name[40];
  int type;    // bqOptionType
  int count;   // 1 for int and float, 8 for arrays, the string's length for a string
  int ivalue;  // int options, also booleans 0/1
  float fvalue;
  int* iarray;    // int[8], owned
  float* farray;  // float[8], owned
  char* svalue;   // owned, null when empty
};

extern bqOption bqOptionsList[kOptionsCount];

// Zeroes the table and registers the 66 options with their defaults.
void optionsInit();

void set_option_name(int index, const char* name);
void addOption(const char* name, int index, const char* value);
void addOption(const char* name, int index, float value);
void addOption(const char* name, int index, int value);
void addOption(const char* name, int index, const int* values);
void addOption(const char* name, int index, const float* values);

void bqSetOption(int index, bool value);
void bqSetOption(int index, int value);
void bqSetOption(int index, float value);
void bqSetOption(int index, const char* value);
void bqSetOption(int index, const int* values);
void bqSetOption(int index, const float* values);

// The options block of the settings file: one line per option in index
// order, each starting with a line end ("\n<key> value"; arrays give their
// eight values, strings "<text>"), then "\n<options_end>\n". The result of
// the last write (negative on failure).
int optionsWrite(FILE* file);
// Reads option lines up to and including "<options_end>" (or the end of the
// file, or an empty tag) and stores each value in the option of that key. A
// tag that names no option is skipped; what follows it is read as the next
// tag. Numbers are read as they come: a short array keeps its other values.
void optionsRead(FILE* file);
