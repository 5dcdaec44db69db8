// RGB to the encoder's Y, Cb, Cr 4:2:0 planes: full-range luminance, and chroma
// the mean of each 2 x 2 square, every value truncated.
//
// The products of the conversion are the factors times the samples in double,
// rounded once to float, and the sums are float sums in a fixed order; the
// planes are therefore a fixed function of the samples. The SSE2 conversion
// first estimates every value with one product a channel; only where an
// estimate lies too near a whole number for the truncation to be sure (and for
// runs of groups after such groups in a row, as in grey areas) does it form the
// table's products in float four samples at a time (checked against the table
// products before first use) and add them in the same order.
#pragma once
#include <cstdint>

// rows: `height` rows of `width` pixels of R, G, B bytes (width and height even);
// lum, cb, cr: the planes' rows. lumDiv and chromDiv divide the luminance and
// the sum of a square's four chroma products (1 and 4 for samples up to 255).
void RgbToYcc(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
              uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv);

// The conversion with one table look-up per product, and with SSE2 where the
// machine has it (which takes the table path for other divisors than 1 and 4,
// for widths that are not a multiple of 8, and should its products ever differ
// from the table's). Both give the same planes.
void RgbToYccPortable(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                      uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv);
void RgbToYccSse2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                  uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv);

// The SSE2 conversion's choices in eight lanes, sixteen pixels at a time, where
// the processor has AVX2 (the SSE2 conversion where it has not, and for the
// same divisors and widths); the same planes. RgbToYcc takes it.
void RgbToYccAvx2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                  uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv);

// Whether RgbToYccAvx2 runs with AVX2 on this machine.
bool RgbToYccAvx2Runs();
