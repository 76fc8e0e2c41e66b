#include "fit/read/Plain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fit/Chars.h"
#include "fit/read/Columns.h"

namespace {

const char *Skip_Blanks(const char *p, const char *End, char Separator) {
  while (p < End && Scan_Blank(*p, Separator)) p++;
  return p;
}

// A number with a decimal comma, through a copy with a point in its place;
// *After: the end of the field, before its trailing blanks.
bool Comma_Number(const char *p, const char *End, char Separator, double *Value,
                  const char **After) {
  char Copy[64];
  std::size_t n = 0;
  for (; p < End && !Scan_Splits(*p, Separator); p++) {
    if (n == sizeof Copy || *p == '.') return false;
    Copy[n++] = *p == ',' ? '.' : *p;
  }
  while (n > 0 && Scan_Blank(Copy[n - 1], Separator)) {
    n--;
    p--;
  }
  *After = p;
  return Reader_Number(std::string_view(Copy, n), Value) == Number_Status::Ok;
}

// The number at p, as Reader_Number reads the field it begins; *After: the
// first byte past it.
bool Number(const char *p, const char *End, const T_Plain_Layout &L,
            double *Value, const char **After) {
  if (L.Rule == Number_Mark::Comma)
    return Comma_Number(p, End, L.Separator, Value, After);
  if (End - p > 1 && *p == '+' && (p[1] == '.' || (p[1] >= '0' && p[1] <= '9')))
    p++;
  const T_Chars_Read Parsed = Chars_Read(p, End, Value);
  *After = Parsed.End;
  return Parsed.Status == Chars_Status::Ok && std::isfinite(*Value);
}

// A field that is not a coordinate: anything but a quote or a comment.
const char *Text(const char *p, const char *End, char Separator) {
  while (p < End && !Scan_Splits(*p, Separator)) {
    if (*p == '"' || *p == '#') return nullptr;
    p++;
  }
  return p;
}

// A coordinate's field at p: the number and the blanks after it; the end
// of the field, or nullptr when the number does not end it.
const char *Coordinate(const char *p, const char *End, const T_Plain_Layout &L,
                       double *Value) {
  const char *After = nullptr;
  if (!Number(p, End, L, Value, &After)) return nullptr;
  p = Skip_Blanks(After, End, L.Separator);
  const bool Ends =
      p == End || (L.Separator == Scan_Blanks ? p > After : *p == L.Separator);
  return Ends ? p : nullptr;
}

// The group column's field at p, trimmed as the scanner trims it; nullptr
// for an empty one, whose error the scanner names.
const char *Group(const char *p, const char *End, char Separator,
                  std::string_view *Name) {
  const char *Field_End = Text(p, End, Separator);
  if (Field_End == nullptr) return nullptr;
  const char *Last = Field_End;
  while (Last > p && Scan_Blank(Last[-1], Separator)) Last--;
  if (Last == p) return nullptr;
  *Name = std::string_view(p, static_cast<std::size_t>(Last - p));
  return Field_End;
}

// The point of a line of plain fields, [p, End) without its line end: no
// quote, no comment, the coordinates numbers, the group named, as many
// fields as the layout wants.
bool Line(const char *p, const char *End, const T_Plain_Layout &L,
          T_Point *Point, double *Z, std::string_view *Name) {
  if (static_cast<std::size_t>(End - p) > Reader_Longest_Line) return false;
  const char S = L.Separator;
  std::size_t Index = 0;
  bool Named = L.Group == Columns_No_Group;
  for (;; Index++) {
    p = Skip_Blanks(p, End, S);
    if (S == Scan_Blanks && p == End) break;
    if (Index == L.X) {
      p = Coordinate(p, End, L, &Point->X);
    } else if (Index == L.Y) {
      p = Coordinate(p, End, L, &Point->Y);
    } else if (Index == L.Z) {
      p = Coordinate(p, End, L, Z);
    } else if (Index == L.Group) {
      p = Group(p, End, S, Name);
      Named = true;
    } else {
      p = Text(p, End, S);
    }
    if (p == nullptr) return false;
    if (p == End) {
      Index++;
      break;
    }
    if (S != Scan_Blanks) p++;  // the separator
  }
  const std::size_t Last = std::max(
      {L.X, L.Y, L.Z != Columns_No_Group ? L.Z : std::size_t{0}});
  return Named && (L.Fields != 0 ? Index == L.Fields : Index > Last);
}

}  // namespace

uint32_t T_Plain_Names::Index(std::string_view Name) {
  if (!Names_.empty() && Name == Last_) return Last_Index_;
  const auto Found = Map_.find(Name);
  if (Found != Map_.end()) {
    Last_ = Name;
    Last_Index_ = Found->second;
    return Last_Index_;
  }
  const auto New = static_cast<uint32_t>(Names_.size());
  Names_.push_back(Name);
  Hashes_.push_back(Map_.hash_function()(Name));
  Map_.emplace(Name, New);
  Last_ = Name;
  Last_Index_ = New;
  return New;
}

void T_Plain_Names::Clear() {
  Names_.clear();
  Hashes_.clear();
  Map_.clear();
  Last_ = {};
  Last_Index_ = 0;
}

void Plain_Lines(const T_Plain_Layout &L, T_Cursor *Cursor, T_Plain_Out *Out) {
  const char *Begin = Cursor->Text.data();
  const char *Text_End = Begin + Cursor->Text.size();
  const char *p = Begin + Cursor->Position;
  while (p < Text_End && Cursor->Line <= UINT32_MAX && Out->Count < Out->Room) {
    const auto *Line_End =
        static_cast<const char *>(std::memchr(p, '\n', Text_End - p));
    if (Line_End == nullptr && !Cursor->Final) break;
    const char *End = Line_End == nullptr ? Text_End : Line_End;
    T_Point Point;
    double Z = 0.0;
    std::string_view Name;
    if (!Line(p, End, L, &Point, &Z, &Name)) break;
    Out->Points[Out->Count] = Point;
    if (Out->Z != nullptr) Out->Z[Out->Count] = Z;
    Out->Lines[Out->Count] = static_cast<uint32_t>(Cursor->Line);
    if (Out->Group_Of != nullptr)
      Out->Group_Of[Out->Count] = Out->Names->Index(Name);
    Out->Count++;
    if (Line_End == nullptr) {
      p = Text_End;
      break;
    }
    p = Line_End + 1;
    Cursor->Line++;
  }
  Cursor->Position = static_cast<std::size_t>(p - Begin);
}
