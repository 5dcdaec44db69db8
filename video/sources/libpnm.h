// The encoder's own reader of netpbm images: bit, grey and colour images, each
// plain (text) or raw (binary), with samples of one byte.
//
// Failures print a message on the standard error and return -1 or null; the file
// stays positioned after what was read.
#pragma once
#include <cstdio>

typedef unsigned char xelval;
// One pixel: red, green, blue. Grey and bit pixels keep their value in b, with
// r = g = 0; a bit pixel is 0 for black and pnm_pbmmaxval for white.
struct xel {
  xelval r, g, b;
};
typedef xel pixel;
typedef unsigned char bit;  // in a bit row read from a file: 1 black, 0 white
typedef unsigned char gray;

#define PBM_FORMAT ('P' * 256 + '1')
#define PGM_FORMAT ('P' * 256 + '2')
#define PPM_FORMAT ('P' * 256 + '3')
#define RPBM_FORMAT ('P' * 256 + '4')
#define RPGM_FORMAT ('P' * 256 + '5')
#define RPPM_FORMAT ('P' * 256 + '6')
// The type of a format is its plain variant.
int PNM_FORMAT_TYPE(int format);

extern const xelval pnm_pbmmaxval;
// The name that begins every message ("pnm" until pnm_init2 gives another).
extern const char* progname;
void pnm_init2(const char* name);

// Arrays: `rows` row pointers into one block of rows x cols x size bytes.
char* pm_allocrow(int cols, int size);
void pm_freerow(char* row);
char** pm_allocarray(int cols, int rows, int size);
void pm_freearray(char** array, int rows);
#define pnm_allocarray(cols, rows) ((xel**)pm_allocarray(cols, rows, sizeof(xel)))
#define pnm_allocrow(cols) ((xel*)pm_allocrow(cols, sizeof(xel)))

// Tokens of the plain formats and of headers.
int pbm_getc(FILE* file);
int pbm_getint(FILE* file);
bit pbm_getbit(FILE* file);
int pbm_getrawbyte(FILE* file);
int pbm_readmagicnumber(FILE* file);
int pbm_readpbminitrest(FILE* file, int* colsP, int* rowsP);
int pgm_readpgminitrest(FILE* file, int* colsP, int* rowsP, gray* maxvalP);
int ppm_readppminitrest(FILE* file, int* colsP, int* rowsP, xelval* maxvalP);

// Reading: the header, one row, a whole image (null on failure). 0 or -1.
int pnm_readpnminit(FILE* file, int* colsP, int* rowsP, xelval* maxvalP, int* formatP);
int pbm_readpbmrow(FILE* file, bit* bitrow, int cols, int format);
int pgm_readpgmrow(FILE* file, gray* grayrow, int cols, gray maxval, int format);
int ppm_readppmrow(FILE* file, pixel* pixelrow, int cols, xelval maxval, int format);
int pnm_readpnmrow(FILE* file, xel* xelrow, int cols, xelval maxval, int format);
xel** pnm_readpnm(FILE* file, int* colsP, int* rowsP, xelval* maxvalP, int* formatP);

// Converts rows upward (bit to grey to colour) and rescales samples from maxval to
// newmaxval. Promoting downward is refused: message and -1, nothing changed.
int pnm_promoteformatrow(xel* xelrow, int cols, xelval maxval, int format, xelval newmaxval,
                         int newformat);
int pnm_promoteformat(xel** xels, int cols, int rows, xelval maxval, int format,
                      xelval newmaxval, int newformat);

// Writing. 0 or -1.
int putus(unsigned short n, FILE* file);
int pbm_writepbminit(FILE* file, int cols, int rows, int forceplain);
int pgm_writepgminit(FILE* file, int cols, int rows, gray maxval, int forceplain);
int ppm_writeppminit(FILE* file, int cols, int rows, xelval maxval, int forceplain);
int pbm_writepbmrow(FILE* file, const bit* bitrow, int cols, int forceplain);
int pgm_writepgmrow(FILE* file, const gray* grayrow, int cols, gray maxval, int forceplain);
int ppm_writeppmrow(FILE* file, const pixel* pixelrow, int cols, xelval maxval, int forceplain);
int pnm_writepnminit(FILE* file, int cols, int rows, xelval maxval, int format, int forceplain);
int pnm_writepnmrow(FILE* file, const xel* xelrow, int cols, xelval maxval, int format,
                    int forceplain);
int pnm_writepnm(FILE* file, xel** xels, int cols, int rows, xelval maxval, int format,
                 int forceplain);

// Pixels of a given look.
xel pnm_backgroundxel(xel** xels, int cols, int rows, xelval maxval, int format);
xel pnm_backgroundxelrow(const xel* xelrow, int cols, xelval maxval, int format);
xel pnm_whitexel(xelval maxval, int format);
xel pnm_blackxel(xelval maxval, int format);
// 0, or -1 for an unknown format (the pixel is left as it was).
int pnm_invertxel(xel* x, xelval maxval, int format);

// Colour histograms (vectors of colours with a count or value) and hashes of
// colours.
struct colorhist_item {
  pixel color;
  int value;
};
typedef colorhist_item* colorhist_vector;
struct colorhist_list_item {
  colorhist_item ch;
  colorhist_list_item* next;
};
typedef colorhist_list_item* colorhist_list;
typedef colorhist_list* colorhash_table;
#define HASH_SIZE 20023

colorhist_vector ppm_computecolorhist(pixel** pixels, int cols, int rows, int maxcolors,
                                      int* colorsP);
void ppm_addtocolorhist(colorhist_vector chv, int* colorsP, int maxcolors, const pixel* colorP,
                        int value, int position);
void ppm_freecolorhist(colorhist_vector chv);
colorhash_table ppm_computecolorhash(pixel** pixels, int cols, int rows, int maxcolors,
                                     int* colorsP);
colorhash_table ppm_alloccolorhash();
int ppm_addtocolorhash(colorhash_table cht, const pixel* colorP, int value);
colorhist_vector ppm_colorhashtocolorhist(colorhash_table cht, int maxcolors);
colorhash_table ppm_colorhisttocolorhash(colorhist_vector chv, int colors);
int ppm_lookupcolor(colorhash_table cht, const pixel* colorP);
void ppm_freecolorhash(colorhash_table cht);

// Files: "-" is the standard input (reading); null on failure, with a message.
FILE* pm_openr(const char* name);
FILE* pm_openw(const char* name);
int pm_closer(FILE* file);
int pm_closew(FILE* file);
void pm_perror(const char* reason);
