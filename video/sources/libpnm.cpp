/*
 * Reads, writes and converts PBM, PGM and PPM images, plain and raw, and counts their colours.
 * Reading goes from the magic number to the header and then row by row into one xel array, and
 * writing runs the other way. In a xel, grey and bitmap values sit in b with r and g at zero, and
 * a bitmap's b is 0 for black and 1 for white, the reverse of the bits in the file. Failures do
 * not end the program: they are passed up as -1 or a null pointer, or as 255 from pbm_getbit.
 * Colour tables are chained hash tables that can be turned into flat histograms and back.
 */
#include "video/sources/libpnm.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

const xelval pnm_pbmmaxval = 1;
const char* progname = "pnm";

// Keeps the pointer and not a copy, so the name must live as long as messages may be printed.
void pnm_init2(const char* name) { progname = name ? name : "pnm"; }

// Folds the raw variant of each format into its plain one, so callers can switch on three types;
// an unknown number gives -1.
int PNM_FORMAT_TYPE(int format) {
  switch (format) {
    case PPM_FORMAT:
    case RPPM_FORMAT:
      return PPM_FORMAT;
    case PGM_FORMAT:
    case RPGM_FORMAT:
      return PGM_FORMAT;
    case PBM_FORMAT:
    case RPBM_FORMAT:
      return PBM_FORMAT;
    default:
      return -1;
  }
}

// The text is itself the printf format and must hold exactly one %s, for progname.
static void message(const char* format) { fprintf(stderr, format, progname); }

// ---------------------------------------------------------------------------
// Arrays

char* pm_allocrow(int cols, int size) {
  char* row = nullptr;
  // The division tests for overflow before the product is formed. The extra byte keeps a row of
  // zero columns from asking malloc for nothing.
  if (cols >= 0 && size > 0 && (size_t)cols <= SIZE_MAX / (size_t)size)
    row = (char*)malloc((size_t)cols * size + 1);
  if (!row) message("%s: out of memory allocating a row\n");
  return row;
}

void pm_freerow(char* row) { free(row); }

// Makes one block for all samples and a separate table of row pointers into it, with a spare slot
// at the end.
char** pm_allocarray(int cols, int rows, int size) {
  // Sizes come from file headers: refuse any whose byte count would overflow.
  if (cols < 0 || rows < 0 || size <= 0 || (cols && (size_t)rows > SIZE_MAX / (size_t)cols / size)) {
    message("%s: out of memory allocating an array\n");
    return nullptr;
  }
  char** array = (char**)malloc(((size_t)rows + 1) * sizeof(char*));
  char* block = (char*)malloc((size_t)rows * cols * size + 1);
  if (!array || !block) {
    free(array);
    free(block);
    message("%s: out of memory allocating an array\n");
    return nullptr;
  }
  // The cast widens the product before it can overflow an int.
  for (int i = 0; i < rows; i++) array[i] = block + (size_t)i * cols * size;
  array[rows] = nullptr;
  // The block is found again from row 0, or from the slot after the rows when the
  // image has none.
  if (rows == 0) array[0] = block;
  return array;
}

void pm_freearray(char** array, int rows) {
  if (!array) return;
  // Row 0 points at the start of the sample block, so this frees all the rows at once. Callers
  // must not replace or free single rows.
  free(array[0]);
  free(array);
}

// ---------------------------------------------------------------------------
// Tokens

int pbm_getc(FILE* file) {
  int ch = getc(file);
  if (ch == EOF) {
    message("%s: EOF / read error\n");
    return -1;
  }
  // A comment is swallowed up to its line end, and that line end is returned, so a comment
  // separates tokens like any blank.
  if (ch == '#') {
    do {
      ch = getc(file);
      if (ch == EOF) {
        message("%s: EOF / read error\n");
        return -1;
      }
    } while (ch != '\n' && ch != '\r');
  }
  return ch;
}

static bool isBlank(int ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Skips blanks, then reads digits and one character beyond them. In a raw file that character is
// the single blank after the last header number, so the samples start right at the next byte. End
// of file straight after the digits returns -1.
int pbm_getint(FILE* file) {
  int ch;
  do {
    ch = pbm_getc(file);
  } while (isBlank(ch));
  if (ch == -1) return -1;
  if (ch < '0' || ch > '9') {
    message("%s: junk in file where an integer should be\n");
    return -1;
  }
  int value = 0;
  do {
    // Up to 214748363 the next step gives at most 2147483639, which still fits an int.
    if (value > (INT_MAX - 9) / 10) {
      // A number too large for any image is as wrong as junk.
      message("%s: junk in file where an integer should be\n");
      return -1;
    }
    value = value * 10 + (ch - '0');
    ch = pbm_getc(file);
    if (ch == -1) return -1;
  } while (ch >= '0' && ch <= '9');
  return value;
}

// Plain bitmaps need no blanks between digits, so one character is one pixel. 255 marks a failed
// read, since 0 and 1 are both pixels.
bit pbm_getbit(FILE* file) {
  int ch;
  do {
    ch = pbm_getc(file);
  } while (isBlank(ch));
  if (ch == '0') return 0;
  if (ch == '1') return 1;
  if (ch != -1) message("%s: junk in file where bits should be\n");
  return 255;
}

// Bypasses pbm_getc because in raw data '#' is an ordinary byte and not the start of a comment.
int pbm_getrawbyte(FILE* file) {
  int ch = getc(file);
  if (ch == EOF) {
    message("%s: EOF / read error\n");
    return -1;
  }
  return ch;
}

int pbm_readmagicnumber(FILE* file) {
  int c1 = getc(file);
  int c2 = c1 == EOF ? EOF : getc(file);
  if (c2 == EOF) {
    message("%s: EOF / read error reading magic number\n");
    return -1;
  }
  // Packs both characters into one number: "P6" is 80 * 256 + 54 = 20534.
  return c1 * 256 + c2;
}

int pbm_readpbminitrest(FILE* file, int* colsP, int* rowsP) {
  *colsP = pbm_getint(file);
  if (*colsP < 0) return -1;
  *rowsP = pbm_getint(file);
  if (*rowsP < 0) return -1;
  return 0;
}

static int readMaxval(FILE* file, xelval* maxvalP) {
  int maxval = pbm_getint(file);
  if (maxval < 0) return -1;
  // Raw samples are read as one byte each, so larger ranges are refused.
  if (maxval > 255) {
    message("%s: maxval is too large\n");
    return -1;
  }
  *maxvalP = (xelval)maxval;
  return 0;
}

int pgm_readpgminitrest(FILE* file, int* colsP, int* rowsP, gray* maxvalP) {
  if (pbm_readpbminitrest(file, colsP, rowsP) < 0) return -1;
  return readMaxval(file, maxvalP);
}

int ppm_readppminitrest(FILE* file, int* colsP, int* rowsP, xelval* maxvalP) {
  if (pbm_readpbminitrest(file, colsP, rowsP) < 0) return -1;
  return readMaxval(file, maxvalP);
}

// ---------------------------------------------------------------------------
// Reading

int pnm_readpnminit(FILE* file, int* colsP, int* rowsP, xelval* maxvalP, int* formatP) {
  int format = pbm_readmagicnumber(file);
  if (format < 0) return -1;
  *formatP = format;
  switch (PNM_FORMAT_TYPE(format)) {
    case PPM_FORMAT:
      return ppm_readppminitrest(file, colsP, rowsP, maxvalP);
    case PGM_FORMAT:
      return pgm_readpgminitrest(file, colsP, rowsP, maxvalP);
    // A bitmap header has no maxval, so the fixed one is reported.
    case PBM_FORMAT:
      *maxvalP = pnm_pbmmaxval;
      return pbm_readpbminitrest(file, colsP, rowsP);
    default:
      message("%s: bad magic number - not a ppm, pgm, or pbm file\n");
      return -1;
  }
}

int pbm_readpbmrow(FILE* file, bit* bitrow, int cols, int format) {
  if (format == PBM_FORMAT) {
    for (int i = 0; i < cols; i++) bitrow[i] = pbm_getbit(file);
    return 0;
  }
  if (format == RPBM_FORMAT) {
    int byte = 0;
    for (int i = 0; i < cols; i++) {
      // Raw bitmaps hold eight pixels a byte, leftmost in the high bit, and each row starts on a
      // new byte. Ten columns take two bytes, and the low six bits of the second are ignored.
      if (i % 8 == 0) {
        byte = pbm_getrawbyte(file);
        if (byte < 0) return -1;
      }
      bitrow[i] = (bit)((byte >> (7 - i % 8)) & 1);
    }
    return 0;
  }
  message("%s: can't happen\n");
  return -1;
}

int pgm_readpgmrow(FILE* file, gray* grayrow, int cols, gray maxval, int format) {
  if (format == PGM_FORMAT) {
    for (int i = 0; i < cols; i++) {
      int v = pbm_getint(file);
      if (v < 0) return -1;
      grayrow[i] = (gray)v;
    }
    return 0;
  }
  // Raw grey rows have the same layout as the buffer and are read in one go.
  if (format == RPGM_FORMAT) {
    if (fread(grayrow, 1, (size_t)cols, file) != (size_t)cols) {
      message("%s: EOF / read error\n");
      return -1;
    }
    return 0;
  }
  message("%s: can't happen\n");
  return -1;
}

int ppm_readppmrow(FILE* file, pixel* pixelrow, int cols, xelval maxval, int format) {
  if (format == PPM_FORMAT) {
    for (int i = 0; i < cols; i++) {
      int r = pbm_getint(file);
      if (r < 0) return -1;
      int g = pbm_getint(file);
      if (g < 0) return -1;
      int b = pbm_getint(file);
      if (b < 0) return -1;
      pixelrow[i].r = (xelval)r;
      pixelrow[i].g = (xelval)g;
      pixelrow[i].b = (xelval)b;
    }
    return 0;
  }
  if (format == RPPM_FORMAT) {
    // Goes through a packed r, g, b buffer, so nothing depends on the order or padding of the
    // fields in pixel.
    xelval* raw = (xelval*)pm_allocrow(cols, 3);
    if (!raw) return -1;
    size_t want = (size_t)cols * 3;
    bool ok = fread(raw, 1, want, file) == want;
    if (ok) {
      for (int i = 0; i < cols; i++) {
        pixelrow[i].r = raw[3 * i];
        pixelrow[i].g = raw[3 * i + 1];
        pixelrow[i].b = raw[3 * i + 2];
      }
    } else {
      message("%s: EOF / read error\n");
    }
    pm_freerow((char*)raw);
    return ok ? 0 : -1;
  }
  message("%s: can't happen\n");
  return -1;
}

int pnm_readpnmrow(FILE* file, xel* xelrow, int cols, xelval maxval, int format) {
  switch (PNM_FORMAT_TYPE(format)) {
    case PPM_FORMAT:
      return ppm_readppmrow(file, xelrow, cols, maxval, format);
    // The row is read into a temporary buffer and spread into xels after success, so a failed read
    // leaves xelrow untouched.
    case PGM_FORMAT: {
      gray* row = (gray*)pm_allocrow(cols, 1);
      if (!row) return -1;
      int r = pgm_readpgmrow(file, row, cols, maxval, format);
      if (r == 0)
        for (int i = 0; i < cols; i++) xelrow[i] = xel{0, 0, row[i]};
      pm_freerow((char*)row);
      return r;
    }
    // The file's 1 is black, which becomes b = 0; its 0 becomes 1, the bitmap maxval. From here on
    // larger means lighter in every format.
    case PBM_FORMAT: {
      bit* row = (bit*)pm_allocrow(cols, 1);
      if (!row) return -1;
      int r = pbm_readpbmrow(file, row, cols, format);
      if (r == 0)
        for (int i = 0; i < cols; i++) xelrow[i] = xel{0, 0, row[i] == 1 ? (xelval)0 : pnm_pbmmaxval};
      pm_freerow((char*)row);
      return r;
    }
    default:
      message("%s: can't happen\n");
      return -1;
  }
}

// The caller owns the array and releases it with pm_freearray. A row that fails frees the whole
// image, so a partly read one is not returned.
xel** pnm_readpnm(FILE* file, int* colsP, int* rowsP, xelval* maxvalP, int* formatP) {
  if (pnm_readpnminit(file, colsP, rowsP, maxvalP, formatP) < 0) return nullptr;
  xel** xels = pnm_allocarray(*colsP, *rowsP);
  if (!xels) return nullptr;
  for (int row = 0; row < *rowsP; row++) {
    if (pnm_readpnmrow(file, xels[row], *colsP, *maxvalP, *formatP) < 0) {
      pm_freearray((char**)xels, *rowsP);
      return nullptr;
    }
  }
  return xels;
}

// ---------------------------------------------------------------------------
// Promotion

static xelval rescale(xelval v, int from, int to) {
  // A zero maxval would divide by zero, so the value passes unchanged.
  if (from == to || from == 0) return v;
  // Half of the old range is added to round to nearest: 7 of 15 becomes (1785 + 7) / 15 = 119 of
  // 255.
  return (xelval)(((int)v * to + from / 2) / from);
}

int pnm_promoteformatrow(xel* xelrow, int cols, xelval maxval, int format, xelval newmaxval,
                         int newformat) {
  int from = PNM_FORMAT_TYPE(format), to = PNM_FORMAT_TYPE(newformat);
  // Promotion goes from bitmap to grey to colour. The reverse would lose information and is
  // refused before the row is touched.
  if ((from == PPM_FORMAT && (to == PGM_FORMAT || to == PBM_FORMAT)) ||
      (from == PGM_FORMAT && to == PBM_FORMAT)) {
    fprintf(stderr, "\nerror: %s", "pnm_promoteformatrow: can't promote downwards!");
    return -1;
  }
  if (from == to && maxval == newmaxval) return 0;
  // Bitmap values run from 0 to 1 whatever maxval the caller passes, so they are scaled from 1.
  int source = from == PBM_FORMAT ? pnm_pbmmaxval : maxval;
  for (int i = 0; i < cols; i++) {
    xel& x = xelrow[i];
    // Grey and bitmap values sit in b alone, so the scaled value is copied into all three
    // components.
    if (to == PPM_FORMAT && from != PPM_FORMAT) {
      xelval v = rescale(x.b, source, newmaxval);
      x = xel{v, v, v};
    } else if (to == PPM_FORMAT) {
      x = xel{rescale(x.r, source, newmaxval), rescale(x.g, source, newmaxval),
              rescale(x.b, source, newmaxval)};
    } else if (to == PGM_FORMAT) {
      // Also serves bitmaps turned to grey: 1 becomes newmaxval and 0 stays 0.
      x.b = rescale(x.b, source, newmaxval);
    }
  }
  return 0;
}

int pnm_promoteformat(xel** xels, int cols, int rows, xelval maxval, int format,
                      xelval newmaxval, int newformat) {
  // The formats are the same for each row, so a refusal comes at row 0, before anything has
  // changed.
  for (int row = 0; row < rows; row++)
    if (pnm_promoteformatrow(xels[row], cols, maxval, format, newmaxval, newformat) < 0) return -1;
  return 0;
}

// ---------------------------------------------------------------------------
// Writing

int putus(unsigned short n, FILE* file) {
  // Recursion prints the higher digits first: 255 calls itself with 25 and that with 2, so 2, 5, 5
  // come out in order.
  if (n >= 10 && putus((unsigned short)(n / 10), file) < 0) return -1;
  return putc('0' + n % 10, file) == EOF ? -1 : 0;
}

static int writeFailed() {
  message("%s: write error\n");
  return -1;
}

int pbm_writepbminit(FILE* file, int cols, int rows, int forceplain) {
  // Digits 1 to 3 after the P name the plain formats and 4 to 6 the raw ones. A bitmap header ends
  // after the size.
  return fprintf(file, "%c%c\n%d %d\n", 'P', forceplain ? '1' : '4', cols, rows) < 0 ? -1 : 0;
}

int pgm_writepgminit(FILE* file, int cols, int rows, gray maxval, int forceplain) {
  return fprintf(file, "%c%c\n%d %d\n%d\n", 'P', forceplain ? '2' : '5', cols, rows, maxval) < 0
             ? -1
             : 0;
}

int ppm_writeppminit(FILE* file, int cols, int rows, xelval maxval, int forceplain) {
  return fprintf(file, "%c%c\n%d %d\n%d\n", 'P', forceplain ? '3' : '6', cols, rows, maxval) < 0
             ? -1
             : 0;
}

int pbm_writepbmrow(FILE* file, const bit* bitrow, int cols, int forceplain) {
  if (forceplain) {
    int charcount = 0;
    for (int i = 0; i < cols; i++) {
      // Breaks the line after 70 digits; the reader skips line ends between pixels.
      if (charcount >= 70) {
        putc('\n', file);
        charcount = 0;
      }
      putc(bitrow[i] ? '1' : '0', file);
      charcount++;
    }
    putc('\n', file);
    // The putc results are not looked at one by one, as the stream's error flag stays set and one
    // test after the row catches them.
    return ferror(file) ? writeFailed() : 0;
  }
  int byte = 0, n = 0;
  for (int i = 0; i < cols; i++) {
    // Pixels enter at the low end and move up, so the first of eight ends in the high bit.
    byte = (byte << 1) | (bitrow[i] ? 1 : 0);
    if (++n == 8) {
      putc(byte, file);
      byte = n = 0;
    }
  }
  // A partial last byte is moved to the high end: two left-over pixels 1, 0 give 2 << 6 = 128, and
  // the padding bits are zero.
  if (n) putc(byte << (8 - n), file);
  return ferror(file) ? writeFailed() : 0;
}

int pgm_writepgmrow(FILE* file, const gray* grayrow, int cols, gray maxval, int forceplain) {
  if (!forceplain) {
    if (fwrite(grayrow, 1, (size_t)cols, file) != (size_t)cols) return writeFailed();
    return 0;
  }
  int charcount = 0;
  for (int i = 0; i < cols; i++) {
    if (i > 0) {
      // Counts three characters a value, the widest a byte prints, plus one for the blank. The
      // count reaches 67 after 17 values, so the line breaks there.
      if (charcount >= 65) {
        putc('\n', file);
        charcount = 0;
      } else {
        putc(' ', file);
        charcount++;
      }
    }
    putus(grayrow[i], file);
    charcount += 3;
  }
  if (cols > 0) putc('\n', file);
  return ferror(file) ? writeFailed() : 0;
}

int ppm_writeppmrow(FILE* file, const pixel* pixelrow, int cols, xelval maxval, int forceplain) {
  if (!forceplain) {
    size_t n = (size_t)cols * 3;
    xelval* raw = (xelval*)pm_allocrow(cols, 3);
    if (!raw) return -1;
    for (int i = 0; i < cols; i++) {
      raw[3 * i] = pixelrow[i].r;
      raw[3 * i + 1] = pixelrow[i].g;
      raw[3 * i + 2] = pixelrow[i].b;
    }
    bool ok = fwrite(raw, 1, n, file) == n;
    pm_freerow((char*)raw);
    return ok ? 0 : writeFailed();
  }
  int charcount = 0;
  for (int i = 0; i < cols; i++) {
    if (i > 0) {
      if (charcount >= 65) {
        putc('\n', file);
        charcount = 0;
      } else {
        fputs("  ", file);
        charcount += 2;
      }
    }
    putus(pixelrow[i].r, file);
    putc(' ', file);
    putus(pixelrow[i].g, file);
    putc(' ', file);
    putus(pixelrow[i].b, file);
    // 11 stands for three numbers of up to three digits and the two blanks between them.
    charcount += 11;
  }
  if (cols > 0) putc('\n', file);
  return ferror(file) ? writeFailed() : 0;
}

int pnm_writepnminit(FILE* file, int cols, int rows, xelval maxval, int format, int forceplain) {
  switch (PNM_FORMAT_TYPE(format)) {
    case PPM_FORMAT:
      return ppm_writeppminit(file, cols, rows, maxval, forceplain);
    case PGM_FORMAT:
      return pgm_writepgminit(file, cols, rows, maxval, forceplain);
    case PBM_FORMAT:
      return pbm_writepbminit(file, cols, rows, forceplain);
    default:
      message("%s: can't happen\n");
      return -1;
  }
}

int pnm_writepnmrow(FILE* file, const xel* xelrow, int cols, xelval maxval, int format,
                    int forceplain) {
  switch (PNM_FORMAT_TYPE(format)) {
    case PPM_FORMAT:
      return ppm_writeppmrow(file, xelrow, cols, maxval, forceplain);
    case PGM_FORMAT:
    case PBM_FORMAT: {
      bool isBit = PNM_FORMAT_TYPE(format) == PBM_FORMAT;
      unsigned char* row = (unsigned char*)pm_allocrow(cols, 1);
      if (!row) return -1;
      // Undoes the reader's inversion: b = 0 is black and is written as bit 1.
      for (int i = 0; i < cols; i++) row[i] = isBit ? (xelrow[i].b == 0 ? 1 : 0) : xelrow[i].b;
      int r = isBit ? pbm_writepbmrow(file, row, cols, forceplain)
                    : pgm_writepgmrow(file, row, cols, maxval, forceplain);
      pm_freerow((char*)row);
      return r;
    }
    default:
      message("%s: can't happen\n");
      return -1;
  }
}

int pnm_writepnm(FILE* file, xel** xels, int cols, int rows, xelval maxval, int format,
                 int forceplain) {
  // A failure in the header or in a row stops at once and leaves what was already written in the
  // file.
  if (pnm_writepnminit(file, cols, rows, maxval, format, forceplain) < 0) return -1;
  for (int row = 0; row < rows; row++)
    if (pnm_writepnmrow(file, xels[row], cols, maxval, format, forceplain) < 0) return -1;
  return 0;
}

// ---------------------------------------------------------------------------
// Pixels

static bool same(const xel& a, const xel& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Guesses the background from the four corners, so the image needs at least one row and one
// column. Three equal corners win over a pair, and pairs are tried starting with the upper left.
// If the two upper corners are white and the two lower ones black, white is returned.
xel pnm_backgroundxel(xel** xels, int cols, int rows, xelval maxval, int format) {
  xel ul = xels[0][0], ur = xels[0][cols - 1], ll = xels[rows - 1][0],
      lr = xels[rows - 1][cols - 1];
  if ((same(ul, ur) && same(ur, ll)) || (same(ul, ur) && same(ur, lr)) ||
      (same(ul, ll) && same(ll, lr)))
    return ul;
  if (same(ur, ll) && same(ll, lr)) return ur;
  if (same(ul, ur) || same(ul, ll) || same(ul, lr)) return ul;
  if (same(ur, ll) || same(ur, lr)) return ur;
  if (same(ll, lr)) return ll;
  // Four bit pixels always hold an equal pair, so only grey and colour images get
  // here.
  xel avg;
  avg.r = (xelval)((ul.r + ur.r + ll.r + lr.r) / 4);
  avg.g = (xelval)((ul.g + ur.g + ll.g + lr.g) / 4);
  avg.b = (xelval)((ul.b + ur.b + ll.b + lr.b) / 4);
  if (PNM_FORMAT_TYPE(format) != PPM_FORMAT) avg.r = avg.g = 0;
  return avg;
}

// Needs at least one column. If the ends differ, grey and colour rows get their mean, but a bitmap
// has no value in between, so its pixels are counted: of 8 columns, 3 black ones give white and 4
// give black.
xel pnm_backgroundxelrow(const xel* xelrow, int cols, xelval maxval, int format) {
  xel first = xelrow[0], last = xelrow[cols - 1];
  if (same(first, last)) return first;
  if (PNM_FORMAT_TYPE(format) == PBM_FORMAT) {
    int black = 0;
    for (int i = 0; i < cols; i++)
      if (xelrow[i].b == 0) black++;
    return black < cols / 2 ? pnm_whitexel(maxval, format) : pnm_blackxel(maxval, format);
  }
  return xel{(xelval)((first.r + last.r) / 2), (xelval)((first.g + last.g) / 2),
             (xelval)((first.b + last.b) / 2)};
}

xel pnm_whitexel(xelval maxval, int format) {
  switch (PNM_FORMAT_TYPE(format)) {
    case PPM_FORMAT:
      return xel{maxval, maxval, maxval};
    case PGM_FORMAT:
      return xel{0, 0, maxval};
    default:
      return xel{0, 0, pnm_pbmmaxval};
  }
}

xel pnm_blackxel(xelval maxval, int format) { return xel{0, 0, 0}; }

// Components must not exceed maxval, or the difference wraps when it is cut back to xelval.
int pnm_invertxel(xel* x, xelval maxval, int format) {
  switch (PNM_FORMAT_TYPE(format)) {
    case PPM_FORMAT:
      *x = xel{(xelval)(maxval - x->r), (xelval)(maxval - x->g), (xelval)(maxval - x->b)};
      return 0;
    case PGM_FORMAT:
      x->b = (xelval)(maxval - x->b);
      return 0;
    case PBM_FORMAT:
      x->b = x->b == 0 ? pnm_pbmmaxval : 0;
      return 0;
    default:
      fprintf(stderr, "\nerror: %s", "can't happen");
      return -1;
  }
}

// ---------------------------------------------------------------------------
// Colour histograms and hashes

static int hashOf(const pixel& p) { return ((int)p.r * 33023 + (int)p.g * 30013 + (int)p.b * 27011) % HASH_SIZE; }

colorhash_table ppm_alloccolorhash() {
  // calloc leaves each bucket as a null pointer, which is an empty chain.
  colorhash_table cht = (colorhash_table)calloc(HASH_SIZE, sizeof(colorhist_list));
  if (!cht) message("%s: out of memory allocating hash table\n");
  return cht;
}

void ppm_freecolorhash(colorhash_table cht) {
  if (!cht) return;
  for (int i = 0; i < HASH_SIZE; i++) {
    colorhist_list l = cht[i];
    while (l) {
      // The link is saved first because the item holding it is freed on the next line.
      colorhist_list next = l->next;
      free(l);
      l = next;
    }
  }
  free(cht);
}

// Maps each distinct colour to its number of pixels. The caller frees the table with
// ppm_freecolorhash.
colorhash_table ppm_computecolorhash(pixel** pixels, int cols, int rows, int maxcolors,
                                     int* colorsP) {
  colorhash_table cht = ppm_alloccolorhash();
  if (!cht) return nullptr;
  *colorsP = 0;
  for (int row = 0; row < rows; row++)
    for (int col = 0; col < cols; col++) {
      const pixel& p = pixels[row][col];
      int h = hashOf(p);
      colorhist_list l = cht[h];
      while (l && !same(l->ch.color, p)) l = l->next;
      if (l) {
        l->ch.value++;
        continue;
      }
      // The count goes up before the test, so exactly maxcolors colours still pass. One more frees
      // the table and returns null with *colorsP at maxcolors + 1, which tells this case from lack
      // of memory.
      if (++*colorsP > maxcolors) {
        ppm_freecolorhash(cht);
        return nullptr;
      }
      l = (colorhist_list)malloc(sizeof(colorhist_list_item));
      if (!l) {
        message("%s: out of memory computing hash table\n");
        ppm_freecolorhash(cht);
        return nullptr;
      }
      l->ch.color = p;
      l->ch.value = 1;
      // New items go to the front of their chain, so no walk to its end is needed.
      l->next = cht[h];
      cht[h] = l;
    }
  return cht;
}

// Does not look for the colour first. A colour added twice is held twice, and since the newer item
// is at the front, ppm_lookupcolor finds its value.
int ppm_addtocolorhash(colorhash_table cht, const pixel* colorP, int value) {
  colorhist_list l = (colorhist_list)malloc(sizeof(colorhist_list_item));
  if (!l) return -1;
  int h = hashOf(*colorP);
  l->ch.color = *colorP;
  l->ch.value = value;
  l->next = cht[h];
  cht[h] = l;
  return 0;
}

// Copies items in bucket order, not by count, and leaves the table to its owner. At most maxcolors
// are copied; slots past the number of colours found stay unset, so the caller needs that number
// too.
colorhist_vector ppm_colorhashtocolorhist(colorhash_table cht, int maxcolors) {
  colorhist_vector chv = (colorhist_vector)malloc((size_t)(maxcolors > 0 ? maxcolors : 1) *
                                                  sizeof(colorhist_item));
  if (!chv) {
    message("%s: out of memory generating histogram\n");
    return nullptr;
  }
  int j = 0;
  for (int i = 0; i < HASH_SIZE; i++)
    for (colorhist_list l = cht[i]; l && j < maxcolors; l = l->next) chv[j++] = l->ch;
  return chv;
}

colorhist_vector ppm_computecolorhist(pixel** pixels, int cols, int rows, int maxcolors,
                                      int* colorsP) {
  colorhash_table cht = ppm_computecolorhash(pixels, cols, rows, maxcolors, colorsP);
  if (!cht) return nullptr;
  colorhist_vector chv = ppm_colorhashtocolorhist(cht, maxcolors);
  // The histogram holds copies, so the table can go before the vector is used.
  ppm_freecolorhash(cht);
  return chv;
}

// Stores each colour's index in chv as its value, not its count, so a lookup gives a position in
// the vector. A repeated colour would have two indexes and is refused.
colorhash_table ppm_colorhisttocolorhash(colorhist_vector chv, int colors) {
  colorhash_table cht = ppm_alloccolorhash();
  if (!cht) return nullptr;
  for (int i = 0; i < colors; i++) {
    const pixel& p = chv[i].color;
    int h = hashOf(p);
    for (colorhist_list l = cht[h]; l; l = l->next)
      if (same(l->ch.color, p)) {
        fprintf(stderr, "%s: same color found twice - %d %d %d\n", progname, p.r, p.g, p.b);
        ppm_freecolorhash(cht);
        return nullptr;
      }
    colorhist_list l = (colorhist_list)malloc(sizeof(colorhist_list_item));
    if (!l) {
      message("%s: out of memory\n");
      ppm_freecolorhash(cht);
      return nullptr;
    }
    l->ch.color = p;
    l->ch.value = i;
    l->next = cht[h];
    cht[h] = l;
  }
  return cht;
}

// The value's meaning depends on the table's builder: a pixel count from ppm_computecolorhash, an
// index from ppm_colorhisttocolorhash. -1 means the colour is absent.
int ppm_lookupcolor(colorhash_table cht, const pixel* colorP) {
  for (colorhist_list l = cht[hashOf(*colorP)]; l; l = l->next)
    if (same(l->ch.color, *colorP)) return l->ch.value;
  return -1;
}

void ppm_addtocolorhist(colorhist_vector chv, int* colorsP, int maxcolors, const pixel* colorP,
                        int value, int position) {
  for (int i = 0; i < *colorsP; i++) {
    if (!same(chv[i].color, *colorP)) continue;
    // Known colour: move it to `position`, shifting the items between by one.
    if (position > i) {
      for (int j = i; j < position; j++) chv[j] = chv[j + 1];
    } else if (position < i) {
      // Moving item 3 to position 0 shifts items 0..2 up to 1..3. The loop runs downwards so that
      // no item is overwritten before it is copied.
      for (int j = i; j > position; j--) chv[j] = chv[j - 1];
    }
    chv[position].color = *colorP;
    chv[position].value = value;
    return;
  }
  // A new colour needs a position from 0 to *colorsP, or a gap of unset slots would be left. When
  // the vector is full the colour is dropped without notice.
  if (*colorsP < maxcolors) {
    for (int j = *colorsP; j > position; j--) chv[j] = chv[j - 1];
    chv[position].color = *colorP;
    chv[position].value = value;
    ++*colorsP;
  }
}

void ppm_freecolorhist(colorhist_vector chv) { free(chv); }

// ---------------------------------------------------------------------------
// Files

void pm_perror(const char* reason) { fprintf(stderr, "%s: %s\n", progname, reason); }

FILE* pm_openr(const char* name) {
  // "-" stands for standard input, which pm_closer recognises and leaves open.
  if (strcmp(name, "-") == 0) return stdin;
  FILE* f = fopen(name, "rb");
  if (!f) pm_perror(name);
  return f;
}

FILE* pm_openw(const char* name) {
  FILE* f = fopen(name, "wb");
  if (!f) pm_perror(name);
  return f;
}

int pm_closer(FILE* file) {
  if (ferror(file)) {
    message("%s: a file read error occurred at some point\n");
    return -1;
  }
  if (file == stdin) return 0;
  if (fclose(file) != 0) {
    pm_perror("fclose");
    return -1;
  }
  return 0;
}

int pm_closew(FILE* file) {
  // Flushing first brings out write errors still hidden in the buffer, so the test below can see
  // them.
  fflush(file);
  if (ferror(file)) {
    message("%s: a file write error occurred at some point\n");
    return -1;
  }
  // Standard output is flushed but stays open for the rest of the program.
  if (file == stdout) return 0;
  if (fclose(file) != 0) {
    pm_perror("fclose");
    return -1;
  }
  return 0;
}
