// The reading of a file or of standard input in blocks, those after the
// start parsed on several threads straight into the sample's tables.
#ifndef ARCFIT_FIT_READ_BLOCKS_H
#define ARCFIT_FIT_READ_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/types.h>

#include "fit/read/Plain.h"
#include "fit/read/Records.h"

struct T_Blocks_Closer {
  void operator()(FILE *File) const { (void)std::fclose(File); }
};

// An input being read: Path ("-" for standard input), Block bytes at once.
struct T_Input {
  T_Input(const std::string &P, std::size_t B, std::string *E)
      : Path(P), Block(B), Error(E) {}

  const std::string &Path;
  std::size_t Block;
  std::string *Error;
  FILE *File = nullptr;
  std::unique_ptr<FILE, T_Blocks_Closer> Owned;  // none for standard input
  bool Final = false;                            // the end has been read
  uint64_t Size = 0;                             // of a regular file, or 0
  bool Regular = false;  // a regular file, which can be read again
  off_t Start = 0;       // from there: where standard input stood at first
  // Null, or where each block read is written too (an input that cannot
  // be read again).
  FILE *Copy = nullptr;
  uint64_t Got = 0;                              // the bytes read so far
};

// Opens the input; false with the message.
bool Blocks_Open(T_Input *In);

// Appends the next block of the input to Text; false with the message.
bool Blocks_Next(T_Input *In, std::string *Text);

// The input again from its start, for another read: a regular file
// rewound, or else the copy of what was read followed by the rest of the
// input, which is read to its end; false with the message.
bool Blocks_Again(T_Input *In);

// The rest of the input, once its start has fixed Layout: Pending is what
// the start left unread. Blocks are parsed on Threads threads (1: on this
// one alone), each piece of whole lines into its place in the tables; the
// points, their lines, their groups and the first error are those of the
// serial reading.
bool Blocks_Rest(T_Input *In, const T_Plain_Layout &Layout, unsigned Threads,
                 T_Records *R, std::string *Pending);

// Blocks_Rest for about Bytes more of the input (at least a block), so
// that the caller may take the points read before it goes on: Pending then
// holds what follows the last record read.
bool Blocks_Window(T_Input *In, const T_Plain_Layout &Layout, unsigned Threads,
                   T_Records *R, std::string *Pending, uint64_t Bytes);

#endif
