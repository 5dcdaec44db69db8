// The specifics file: per-frame types and per-frame, per-slice and
// per-macroblock quantiser scales and motion vectors, after the C preprocessor.
#pragma once
#include <cstdint>
#include <cstdio>

struct BlockMotion {
  int32_t typ;  // 0 skip, 1 forward, 2 backward, 3 both
  int32_t fx, fy, bx, by;
};

struct SliceSpec {
  int32_t num;
  int8_t qscale;
  SliceSpec* next;
};

struct BlockSpec {
  int32_t num;
  int32_t relative;
  int8_t qscale;
  BlockMotion* mv;
  BlockSpec* next;
};

struct FrameSpec {
  int32_t framenum;  // -1 while unused
  int32_t frametype;  // 1 I, 2 P, 3 B, -1 none
  int8_t qscale;  // -1 none
  SliceSpec* slc;
  BlockSpec* bs;
  FrameSpec* next;
};

extern int specificsOn;
extern FrameSpec* fsl;

// Preprocesses and reads the specifics file named in the parameter file: 1, or 0
// with a message (the file cannot be preprocessed or read, or has no version).
int Specifics_Init();
// Frees the lists and resets the look-up state.
void Specifics_Reset();
// Reads an open, already preprocessed file: 1, or 0 when it has no version line
// before its first entry.
int Parse_Specifics_File(FILE* fp);
void Parse_Specifics_File_v1(FILE* fp);
void Parse_Specifics_File_v2(FILE* fp);
FrameSpec* MakeFslEntry();
void AddSlc(FrameSpec* c, int snum, int qs);
BlockSpec* AddBs(FrameSpec* c, int bnum, int rel, int qs);
// Forced scale of a frame (level 0), slice (1) or macroblock (2); -1 for none.
// For a macroblock, *info receives its motion entry, or null.
int SpecLookup(int fn, int typ, int num, BlockMotion** info, int start_qs);
int SpecTypeLookup(int fn);
