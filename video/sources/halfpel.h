// Rows of the half-sample planes of a reference picture: the rounded mean of
// two horizontal neighbours, of two vertical neighbours, and of the four
// samples of a 2x2 square, as the stream's decoder forms its predictions.
#pragma once
#include <cstdint>

// out[x] = (a[x] + a[x + 1] + 1) / 2 for x < n.
void HalfRowX(const uint8_t* a, uint8_t* out, int n);
// out[x] = (a[x] + b[x] + 1) / 2 for x < n.
void HalfRowY(const uint8_t* a, const uint8_t* b, uint8_t* out, int n);
// out[x] = (a[x] + a[x + 1] + b[x] + b[x + 1] + 2) / 4 for x < n.
void HalfRowBoth(const uint8_t* a, const uint8_t* b, uint8_t* out, int n);

// The same sample by sample, and with SSE2 where the machine has it (sample by
// sample elsewhere); all give the same bytes.
void HalfRowXPortable(const uint8_t* a, uint8_t* out, int n);
void HalfRowYPortable(const uint8_t* a, const uint8_t* b, uint8_t* out, int n);
void HalfRowBothPortable(const uint8_t* a, const uint8_t* b, uint8_t* out, int n);
void HalfRowXSse2(const uint8_t* a, uint8_t* out, int n);
void HalfRowYSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int n);
void HalfRowBothSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int n);
