// Plain lines: a line of unquoted fields without a comment, most of any
// export, read with one std::from_chars a coordinate instead of through
// the record scanner, and read as the scanner would read it.
#ifndef ARCFIT_FIT_READ_PLAIN_H
#define ARCFIT_FIT_READ_PLAIN_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fit/Point.h"
#include "fit/read/Number.h"
#include "fit/read/Scan.h"

// What the start of the input has fixed for every later line, as the
// lines of plain fields need it: no header or quote can come into play.
struct T_Plain_Layout {
  char Separator;
  Number_Mark Rule;  // Point or Comma
  std::size_t X;
  std::size_t Y;
  std::size_t Z;       // Columns_No_Group: none (two coordinates)
  std::size_t Group;   // Columns_No_Group: none
  std::size_t Fields;  // 0: any number of fields that reaches the columns
};

// The group names of a stretch of text, each once, in the order they
// first appear there: views into that text, valid while it is.
class T_Plain_Names {
 public:
  uint32_t Index(std::string_view Name);
  const std::vector<std::string_view> &Names() const { return Names_; }
  // std::hash of each name, for the sample's table of them.
  const std::vector<std::size_t> &Hashes() const { return Hashes_; }
  void Clear();

 private:
  std::vector<std::string_view> Names_;
  std::vector<std::size_t> Hashes_;
  std::unordered_map<std::string_view, uint32_t> Map_;
  // The points of one group mostly follow each other.
  std::string_view Last_;
  uint32_t Last_Index_ = 0;
};

// Where plain lines' points go: Room of them from the start of each array,
// Count written so far; with a z column, Z holds each point's z; with a
// group column, Group_Of holds each point's index into Names.
struct T_Plain_Out {
  T_Point *Points;
  double *Z;
  uint32_t *Lines;
  uint32_t *Group_Of;
  std::size_t Room;
  std::size_t Count;
  T_Plain_Names *Names;
};

// Reads the plain lines at the cursor, each whole line up to the first that
// is not plain or until Out has no room, numbered by the cursor's lines; a
// line that is not plain is left to the record scanner, which reads it or
// names its error.
void Plain_Lines(const T_Plain_Layout &L, T_Cursor *Cursor, T_Plain_Out *Out);

#endif
