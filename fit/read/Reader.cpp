// The reader's front: a text or a file read through the record reading,
// the plain lines and the blocks on threads, and the numbers and messages
// they share.
#include "fit/read/Reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fit/Chars.h"
#include "fit/Spool.h"
#include "fit/Threads.h"
#include "fit/read/Blocks.h"
#include "fit/read/Records.h"

unsigned Reader_Threads() { return Threads_Available(); }

Number_Status Reader_Number(std::string_view Text, double *Value) {
  if (Text.size() > 1 && Text[0] == '+' &&
      (Text[1] == '.' || (Text[1] >= '0' && Text[1] <= '9')))
    Text.remove_prefix(1);
  if (Text.empty()) return Number_Status::Not_A_Number;
  const char *End = Text.data() + Text.size();
  double Result = 0.0;
  const T_Chars_Read Parsed = Chars_Read(Text.data(), End, &Result);
  if (Parsed.End != End) return Number_Status::Not_A_Number;
  if (Parsed.Status == Chars_Status::Out_Of_Range)
    return Number_Status::Out_Of_Range;
  if (Parsed.Status != Chars_Status::Ok) return Number_Status::Not_A_Number;
  if (!std::isfinite(Result)) return Number_Status::Not_Finite;
  *Value = Result;
  return Number_Status::Ok;
}

std::string Reader_Quote(std::string_view Text, std::size_t Longest) {
  std::string Quoted;
  for (std::size_t i = 0; i < Text.size(); i++) {
    if (Quoted.size() >= Longest) {
      Quoted += "...";
      break;
    }
    const auto Byte = static_cast<unsigned char>(Text[i]);
    if (Byte < 0x20 || Byte > 0x7e || Byte == '\\' || Byte == '\'') {
      char Escape[8];
      (void)std::snprintf(Escape, sizeof Escape, "\\x%02x", Byte);
      Quoted += Escape;
    } else {
      Quoted += static_cast<char>(Byte);
    }
  }
  return Quoted;
}

bool Reader_Parse(std::string_view Text, const std::string &Name,
                  const T_Reader_Options &Options, T_Sample *Sample,
                  std::string *Error) {
  Records_Forget(Sample);
  T_Records R(Options, Name, Sample, Error);
  std::size_t Used = 0;
  return (Records_Process(&R, Text, true, &Used) && Records_Finish(&R)) ||
         Records_Forget(Sample);
}

namespace {

// The blocks of input a streamed read parses on its threads at once (8
// MiB of the usual blocks): the points they make, some 20 to 30 bytes of
// text a point, are most of what it holds.
constexpr uint64_t Stream_Window = 32;
// The first window is smaller, and each is twice the last up to that, so
// that the first points are handed on, and fitted, early.
constexpr uint64_t Stream_First_Window = 4;

unsigned Threads_Of(const T_Reader_Options &Options) {
  // More threads than cores would only take turns.
  return Options.Threads != 0 ? std::min(Options.Threads, Reader_Threads())
                              : Reader_Threads();
}

// The input, opened, read whole into Sample.
bool Read_Whole(T_Input *Input, const std::string &Name,
                const T_Reader_Options &Options, T_Sample *Sample,
                std::string *Error) {
  T_Input &In = *Input;
  const unsigned Threads = Threads_Of(Options);
  T_Records R(Options, Name, Sample, Error);
  std::string Pending;  // the unread end of a record, and what follows
  T_Plain_Layout Layout{};
  bool Read = true;
  // The start of the input, until it has fixed how every line is read.
  while (Read && !In.Final && !Records_Layout(R, &Layout))
    Read = Blocks_Next(&In, &Pending) &&
           Records_Pending(&R, &Pending, In.Final);
  if (Read && !In.Final)
    Read = Blocks_Rest(&In, Layout, Threads, &R, &Pending);
  return (Read && Records_Finish(&R)) || Records_Forget(Sample);
}

std::size_t Block_Of(const T_Reader_Options &Options) {
  return Options.Block != 0 ? Options.Block : Reader_Block;
}

}  // namespace

bool Reader_Read(const std::string &Path, const std::string &Name,
                 const T_Reader_Options &Options, T_Sample *Sample,
                 std::string *Error) {
  Records_Forget(Sample);
  T_Input In{Path, Block_Of(Options), Error};
  return Blocks_Open(&In) && Read_Whole(&In, Name, Options, Sample, Error);
}

Reader_Stream_Status Reader_Stream(const std::string &Path,
                                   const std::string &Name,
                                   const T_Reader_Options &Options,
                                   const Reader_Taker &Take, T_Sample *Sample,
                                   T_Sample *Whole, std::string *Error) {
  Records_Forget(Sample);
  Records_Forget(Whole);
  T_Input In{Path, Block_Of(Options), Error};
  if (!Blocks_Open(&In)) return Reader_Stream_Status::Failed;
  T_Spool Copy;
  if (!In.Regular) {
    Copy = Spool_Open(Error);
    if (Copy == nullptr) return Reader_Stream_Status::Failed;
    In.Copy = Copy.get();
  }
  const unsigned Threads = Threads_Of(Options);
  T_Records R(Options, Name, Sample, Error);
  std::string Pending;  // the unread end of a record, and what follows
  T_Plain_Layout Layout{};
  bool Read = true;
  bool Taking = true;
  uint64_t Window = Stream_First_Window;
  while (Read && Taking && !In.Final) {
    // Once the start has fixed how lines are read, a window of blocks is
    // parsed on the threads before the points are taken.
    if (Records_Layout(R, &Layout)) {
      Read =
          Blocks_Window(&In, Layout, Threads, &R, &Pending, Window * In.Block);
      Window = std::min(2 * Window, Stream_Window);
    } else {
      Read =
          Blocks_Next(&In, &Pending) && Records_Pending(&R, &Pending, In.Final);
    }
    Read = Read &&
           (In.Final ? Records_Finish(&R) : Records_Weights_So_Far(&R));
    std::size_t Taken = 0;
    if (Read) Taking = Take(*Sample, R.Kept, In.Final, &Taken);
    if (Read && Taking) Records_Drop(&R, Taken);
  }
  if (!Read) {
    Records_Forget(Sample);
    return Reader_Stream_Status::Failed;
  }
  if (Taking) return Reader_Stream_Status::Read;
  Records_Forget(Sample);
  if (Blocks_Again(&In) && Read_Whole(&In, Name, Options, Whole, Error))
    return Reader_Stream_Status::Whole;
  return Reader_Stream_Status::Failed;
}
