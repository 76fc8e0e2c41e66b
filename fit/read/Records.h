// The serial reading of records: the first line's separator, header and
// decimal mark, then each record's point, through plain lines wherever the
// layout they settle allows.
#ifndef ARCFIT_FIT_READ_RECORDS_H
#define ARCFIT_FIT_READ_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fit/read/Columns.h"
#include "fit/read/Number.h"
#include "fit/read/Plain.h"
#include "fit/read/Reader.h"

// The group names met so far, each held once, in the sample's Group_Names:
// an open-addressed table of their indices, each slot with bits of its
// name's hash, so that a name is compared only with those of its hash.
class T_Group_Table {
 public:
  explicit T_Group_Table(T_Sample *S) : Sample_(S) {}

  // The index of Name, a new one for a name not met before; Hash is
  // std::hash of Name, given by a caller that has it already.
  uint32_t Index(std::string_view Name);
  uint32_t Index(std::string_view Name, std::size_t Hash);
  // Forgets every name, to be met anew (the sample's names are the
  // caller's to empty).
  void Clear() { Slots_.clear(); }

 private:
  struct T_Slot {
    uint32_t Index_1;  // the index and 1; 0: empty
    uint32_t Hash;     // the hash's low bits
  };
  void Grow();

  T_Sample *Sample_;
  std::vector<T_Slot> Slots_;  // a power of two of them, at most half full
};

// A read under way. The first Kept points of the sample's tables stand;
// the tables may be longer, the room of blocks parsed on other threads,
// which write nowhere below Kept plus the line ends read so far.
struct T_Records {
  T_Records(const T_Reader_Options &O, const std::string &N, T_Sample *S,
            std::string *E)
      : Options(O), Name(N), Sample(S), Error(E), Groups(S) {}

  const T_Reader_Options &Options;
  const std::string &Name;
  T_Sample *Sample;
  std::string *Error;
  uint64_t Line = 1;
  bool Begun = false;    // past the byte-order mark
  bool Decided = false;  // the first line has set what follows
  char Separator = Scan_Blanks;
  Number_Mark Rule = Number_Mark::Point;
  uint64_t Mark_Line = 0;  // the line that decided Rule, when one did
  T_Header Header;
  std::size_t X = 0;
  std::size_t Y = 1;
  std::size_t Z = Columns_No_Group;  // none, but with Options.Dimensions 3
  std::size_t Group = Columns_No_Group;
  T_Group_Table Groups;
  std::size_t Kept = 0;
  std::string Group_Text;  // the record's, kept from a scratch that moves on
  std::string Scratch;
  std::string Number_Scratch;
  T_Plain_Names Names;
};

// Whether every later line can be tried as a plain line, and how: once the
// first number has settled the decimal mark; before, a line may be the one
// that settles it.
bool Records_Layout(const T_Records &R, T_Plain_Layout *L);

// Reads the records of Text, which follows what was read before; *Used:
// the bytes of the records read whole. False with the message.
bool Records_Process(T_Records *R, std::string_view Text, bool Final,
                     std::size_t *Used);

// Reads the records of Pending, which follows what was read before, and
// keeps in it what is not yet a whole record.
bool Records_Pending(T_Records *R, std::string *Pending, bool Final);

// Takes Count points written from index From of the sample's tables by
// Plain_Lines, with their group indices into Names, as the next that
// stand: moved down to Kept when From is beyond it.
void Records_Take(T_Records *R, std::size_t From, std::size_t Count,
                  const T_Plain_Names &Names);

// Forgets the first Count points that stand, and the names of the groups
// that no point left belongs to: the groups left are numbered anew in the
// order they appear.
void Records_Drop(T_Records *R, std::size_t Count);

// The end of the input: the column choice of an input without a line to
// read is still checked, and the tables are cut to the points that stand.
bool Records_Finish(T_Records *R);

// Before the end of a weighted input: the weights of the points that stand
// so far, checked, in the sample's Weights as Records_Finish leaves them;
// false, naming the line, when one is not positive. True unweighted.
bool Records_Weights_So_Far(T_Records *R);

// Empties the sample, nothing being kept from input with an error; false.
bool Records_Forget(T_Sample *Sample);

#endif
