// Points from text: one point a line, as measuring machines, scanners and
// spreadsheets export them.
#ifndef ARCFIT_FIT_READER_H
#define ARCFIT_FIT_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/Point.h"

// The points read, each with the line of the input it came from and, when
// a group column is read, the group it belongs to.
struct T_Sample {
  std::vector<T_Point> Points;
  // Per point, its z, when three coordinates are read; else empty.
  std::vector<double> Z;
  std::vector<uint32_t> Lines;
  // Per point, an index into Group_Names; empty without a group column.
  std::vector<uint32_t> Group_Of;
  // The distinct values of the group column in the order they first
  // appear, each as read (unquoted and trimmed), each held once.
  std::vector<std::string> Group_Names;
  // Per point, its weight (positive), when a weights column is read; else
  // empty.
  std::vector<double> Weights;
};

// How a comma inside a field is read.
enum class Reader_Decimal {
  Detect,  // a decimal comma when fields are separated by ';' or tabs
  Comma,   // always a decimal comma; a decimal point is then an error
  Point    // never: only the decimal point
};

struct T_Reader_Options {
  std::string Columns;  // "" (the first two) or "A,B": numbers from 1, or names
  // 2: x and y; 3: x, y and z too (Columns "" for the first three, or
  // "A,B,C").
  int Dimensions = 2;
  Reader_Decimal Decimal = Reader_Decimal::Detect;
  // How Reader_Read goes through its input, which does not change what it
  // reads: the bytes of one read (0: Reader_Block), and the threads that
  // parse blocks, the caller's among them (0: Reader_Threads(), and never
  // more; 1: none besides the caller's).
  std::size_t Block = 0;
  unsigned Threads = 0;
  // "" (none) or one column, chosen as in Columns, whose text names each
  // point's group; it is neither coordinate column, and an empty one is
  // an error.
  std::string Group;
  // "" (none) or one column, chosen as in Columns, of each point's weight,
  // a positive number; neither coordinate column nor the group's, and only
  // with Dimensions 2.
  std::string Weights;
};

// The longest line read, without its line end; a longer one is an error, so
// that what is held at once stays bounded.
constexpr std::size_t Reader_Longest_Line = std::size_t{1} << 20;

// The bytes Reader_Read asks for at once.
constexpr std::size_t Reader_Block = std::size_t{1} << 18;

/* numbers and messages */

enum class Number_Status { Ok, Not_A_Number, Not_Finite, Out_Of_Range };

// A decimal or exponent-notation number, read independently of the locale,
// correctly rounded to double precision; an optional leading '+' is taken.
// The whole text must be the number. Out_Of_Range: beyond the largest
// double, or so small that it would round to zero. *Value is written only
// for Ok.
Number_Status Reader_Number(std::string_view Text, double *Value);

// Text safe to show in a one-line message: control bytes and bytes above
// 0x7e escaped as \xNN, and cut after about Longest characters (a file's
// name is shown whole with std::string::npos).
std::string Reader_Quote(std::string_view Text, std::size_t Longest = 40);

/* reading */

// The threads Reader_Read parses with by default: the cores this process
// may run on.
unsigned Reader_Threads();

// Reads points from text. The first of ';', tab and ',' that separates the
// fields of the first line (not blank, not a comment) separates them in the
// whole text; without any, runs of spaces and tabs do. Fields may be quoted
// as RFC 4180 writes them. '#' outside quotes starts a comment; blank lines
// and lines of empty fields are skipped; CRLF and a UTF-8 byte-order mark
// are accepted. That first line is a header naming the columns when none of
// its fields reads as a number (a word for a value that is not finite, as
// NaN or Inf, is a name: no coordinate may be one); every later line must
// then have as many fields. Name is the input's name in messages. On an error, nothing is
// kept in Sample and Error holds one line: a bad column choice is reported
// as such, a bad line as "name:line: ...".
bool Reader_Parse(std::string_view Text, const std::string &Name,
                  const T_Reader_Options &Options, T_Sample *Sample,
                  std::string *Error);

// Reader_Parse on a file, or on standard input for "-", read in blocks so
// that no more than a few of them a thread and the points are held at
// once. Once the start of the input has fixed the separator, the header
// and the decimal mark, later blocks are parsed by a pool of
// Options.Threads threads, each block's points written straight into their
// place; the points, their lines, their groups and the first error in the
// input's order are those of Reader_Parse on the whole text.
bool Reader_Read(const std::string &Path, const std::string &Name,
                 const T_Reader_Options &Options, T_Sample *Sample,
                 std::string *Error);

/* reading as the points come */

// What Reader_Stream's taker is given after each block of the input: the
// first Kept points of Sample stand (its tables may be longer), the last
// of them when Final. It may take the first *Taken of them, which the
// reader then forgets with the names of the groups no point left belongs
// to; it returns false to have the input read whole instead.
using Reader_Taker = std::function<bool(
    const T_Sample &Sample, std::size_t Kept, bool Final, std::size_t *Taken)>;

enum class Reader_Stream_Status {
  Read,   // every point was given to the taker
  Whole,  // the taker asked for the whole input: *Whole holds it
  Failed  // the message is in *Error
};

// Reader_Read on a file or standard input ("-"), a block at a time, the
// points handed to Take as they stand, so that what is held is what Take
// leaves and a block. A standard input or a pipe is copied to a temporary
// file as it is read, so that when Take asks for the whole input it is
// read again from that copy (a regular file from its start), into *Whole,
// exactly as Reader_Read reads it. The first error in the input is the
// one Reader_Read finds, and found before Take is given the points after
// it. Sample holds the points under way.
Reader_Stream_Status Reader_Stream(const std::string &Path,
                                   const std::string &Name,
                                   const T_Reader_Options &Options,
                                   const Reader_Taker &Take, T_Sample *Sample,
                                   T_Sample *Whole, std::string *Error);

#endif
