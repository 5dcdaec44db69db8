// The encoder's parameter file: keyword lines read once when an encoding run
// starts, the list of input frame files, and the settings they give.
#pragma once
#include <cstdio>
#include <string>

// Indexes of optionSeen.
enum {
  OPTION_GOP = 0,
  OPTION_PATTERN = 1,
  OPTION_PIXEL = 2,
  OPTION_PQSCALE = 3,
  OPTION_OUTPUT = 4,
  OPTION_RANGE = 5,
  OPTION_PSEARCH_ALG = 6,
  OPTION_IQSCALE = 7,
  OPTION_INPUT_DIR = 8,
  OPTION_INPUT_CONVERT = 9,
  OPTION_INPUT = 10,
  OPTION_BQSCALE = 11,
  OPTION_BASE_FORMAT = 12,
  OPTION_SPF = 13,
  OPTION_BSEARCH_ALG = 14,
  OPTION_REF_FRAME = 15,
  LAST_OPTION = 15,
  OPTION_RESIZE = 16,
  OPTION_IO_CONVERT = 17,
  OPTION_SLAVE_CONVERT = 18,
  OPTION_IQTABLE = 19,
  OPTION_NIQTABLE = 20,
  OPTION_FRAME_RATE = 21,
  OPTION_ASPECT_RATIO = 22,
  OPTION_YUV_SIZE = 23,
  OPTION_SPECIFICS = 24,
  OPTION_DEFS_SPECIFICS = 25,
  OPTION_BUFFER_SIZE = 26,
  OPTION_BIT_RATE = 27,
  OPTION_USER_DATA = 28,
  OPTION_YUV_FORMAT = 29,
  OPTION_GAMMA = 30,
  OPTION_PARALLEL = 31,
  NUM_OPTIONS = 32
};

extern int optionSeen[NUM_OPTIONS];
extern const char* const optionText[LAST_OPTION + 1];

// Text settings.
extern std::string currentPath;       // INPUT_DIR
extern std::string currentGOPPath;    // GOP_INPUT_DIR
extern std::string currentFramePath;  // FRAME_INPUT_DIR
extern std::string inputConversion;   // INPUT_CONVERT ("*": files read as they are)
extern std::string ioConversion;      // IO_SERVER_CONVERT
extern std::string slaveConversion;   // SLAVE_CONVERT
extern std::string yuvConversion;     // YUV_FORMAT
extern std::string outputFileName;    // OUTPUT (the run's output replaces it)
extern std::string userDataFileName;  // USER_DATA
extern std::string specificsFile;     // SPECIFICS_FILE
extern std::string specificsDefines;  // SPECIFICS_DEFINES

// Number settings.
extern int numInputFiles;
extern int stdinUsed;
extern int forceIalign;
extern int parallelTestFrames;
extern int parallelTimeChunks;
extern int tuneingOn;
extern int yuvWidth, yuvHeight;    // SIZE rounded down to whole macroblocks
extern int realWidth, realHeight;  // SIZE as given
extern int outputWidth, outputHeight;  // RESIZE, whole macroblocks
extern int GammaCorrection;
extern float GammaValue;

// One line of the input list.
struct InputListEntry {
  std::string prefix;
  std::string suffix;
  int isPattern;
  int first;
  int last;
  int step;
  int digits;
  int count;
  int sameName;
};
extern int numInputFileEntries;

struct MachineEntry {
  std::string machineName;
  std::string userName;
  std::string executable;
  std::string remoteParamFile;
  int remote;
};
extern int numMachines;

// Reads the whole parameter file: 1, or 0 with one message on the standard error.
// Mode 0 is the encoder's; 1 and 2 are the group and frame combining modes.
int ReadParamFile(const char* fileName, int function);
// Appends the list lines of an open file up to a line starting with endInput.
int ReadInputFileNames(FILE* fpointer, const char* endInput);
// The file name of input frame n (empty with standard-input input or beyond the
// end of the list).
std::string GetNthInputFileName(int n);
void ReadMachineNames(FILE* fpointer);
// Reads one whole line (any length) without its line end; false at end of file.
bool ReadLine(FILE* f, std::string& line);
const char* SkipSpacesTabs(const char* start);
// Picture-rate code 1..8 of a frame rate, 0 (with a message) for any other rate.
int GetFrameRate(const char* p);
// Pel-aspect-ratio code 1..14, 0 (with a message) for any other ratio.
int GetAspectRatio(const char* p);
int JM2JPEG();
// Restores every setting of the parameter file to its start value.
void ResetParamSettings();

// Setters kept here that store a parameter for another part of the encoder.
void SetIOConvert(int separate);
void SetParallelPerfect(int val);
void SetRemoteShell(const char* shell);

// IQTABLE and NIQTABLE replaced the default matrices.
extern int customQtable;
extern int customNIQtable;
