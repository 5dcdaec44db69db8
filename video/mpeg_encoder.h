// The MPEG-1 video encoder's run interface: open a run on a parameter file and an
// output file, add frames one by one, stop.
//
// One run at a time, on the caller's thread. Every function answers 1 for success
// and 0 for failure, with a message on the standard error. A run that fails in a
// way it cannot recover from is closed and its partial output file removed; the
// process itself is never ended.
#pragma once

// Reads the parameter file and opens the output stream. 0 when the parameters are
// refused, the output cannot be created, or a run is already open.
int MPEG_Encoder_Init(const char* paramFile, const char* outputFile);

// Codes the next frame: `rgb` holds height rows (top row first) of width x 3
// bytes R, G, B with samples up to maxval; with rgb null the frame is the next
// file of the parameter file's input list. Frames the pattern types B are counted
// and left out of the stream. 0 when the frame cannot be taken (the run goes on
// without it) or when the run failed (the run is then closed).
int MPEG_Encoder_Add_Frame(void* rgb, unsigned width, unsigned height, unsigned maxval);

// Ends the stream, closes the file and frees the run. 1 when the whole stream was
// written; 0 when no run was open or the file could not be completed (it is then
// removed).
int MPEG_Encoder_Stop();

// Whether a run is open.
int MPEG_Encoder_Running();
