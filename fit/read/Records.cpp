#include "fit/read/Records.h"

#include <algorithm>

#include "fit/report/Text.h"

namespace {

// The points a serial read makes room for at once.
constexpr std::size_t Room_Step = 4096;

bool Grouped(const T_Records &R) { return R.Group != Columns_No_Group; }

// A third number a point: its z, or its weight (kept as z while reading).
bool Spatial(const T_Records &R) {
  return R.Options.Dimensions == 3 || !R.Options.Weights.empty();
}

bool Weighted(const T_Records &R) { return !R.Options.Weights.empty(); }

int Dimensions(const T_Records &R) { return Spatial(R) ? 3 : 2; }

// Which coordinate a column is: 0, 1, 2 for x, y, z; -1 for none.
int Coordinate_Of(const T_Records &R, std::size_t Index) {
  if (Index == R.X) return 0;
  if (Index == R.Y) return 1;
  return Index == R.Z ? 2 : -1;
}

// Room at Kept for Room_Step points when the tables end there; beyond it,
// what the tables hold already is the room (see T_Records).
std::size_t Room(T_Records *R) {
  T_Sample &S = *R->Sample;
  if (S.Points.size() == R->Kept) {
    S.Points.resize(R->Kept + Room_Step);
    S.Lines.resize(R->Kept + Room_Step);
    if (Spatial(*R)) S.Z.resize(R->Kept + Room_Step);
    if (Grouped(*R)) S.Group_Of.resize(R->Kept + Room_Step);
  }
  return S.Points.size() - R->Kept;
}

void Keep(T_Records *R, T_Point Point, double Z, uint32_t Line,
          uint32_t Group) {
  (void)Room(R);
  T_Sample &S = *R->Sample;
  S.Points[R->Kept] = Point;
  if (Spatial(*R)) S.Z[R->Kept] = Z;
  S.Lines[R->Kept] = Line;
  if (Grouped(*R)) S.Group_Of[R->Kept] = Group;
  R->Kept++;
}

// The plain lines at the cursor, room after room.
void Plain(T_Records *R, const T_Plain_Layout &Layout, T_Cursor *Cursor) {
  for (;;) {
    const std::size_t Free = Room(R);
    T_Sample &S = *R->Sample;
    T_Plain_Out Out{S.Points.data() + R->Kept,
                    Spatial(*R) ? S.Z.data() + R->Kept : nullptr,
                    S.Lines.data() + R->Kept,
                    Grouped(*R) ? S.Group_Of.data() + R->Kept : nullptr,
                    Free,
                    0,
                    &R->Names};
    Plain_Lines(Layout, Cursor, &Out);
    Records_Take(R, R->Kept, Out.Count, R->Names);
    R->Names.Clear();
    if (Out.Count < Free) return;
  }
}

// The separator of the record at the cursor: the first of ';', tab, ','
// and runs of blanks that splits it into fields (more than one, but for
// blanks) with every quote around a field, or that splits it before a
// quoting error; else the first of ';', tab and
// ',' that splits it at all (a quote may stand for inches); else blanks.
Scan_Status Detect(T_Records *R, const T_Cursor &Cursor, char *Separator) {
  *Separator = Scan_Blanks;
  bool Found = false;
  for (const char Candidate : {';', '\t', ',', Scan_Blanks}) {
    T_Cursor Probe = Cursor;
    std::size_t Count = 0;
    bool Stray = false;
    const Scan_Status S = Scan_Record(
        &Probe, Candidate, R->Name, &R->Scratch, R->Error,
        [&](const T_Field &F) {
          Count++;
          Stray = Stray ||
                  (!F.Quoted && F.Text.find('"') != std::string_view::npos);
        });
    if (S == Scan_Status::Partial || S == Scan_Status::Too_Long) return S;
    // A quoting error after a field has split it too: the error is its.
    const bool Split = S == Scan_Status::Bad
                           ? Count > 0
                           : Count >= (Candidate == Scan_Blanks ? 1 : 2);
    if (!Split) continue;
    if (!Stray) {
      *Separator = Candidate;
      return Scan_Status::Record;
    }
    if (!Found && Candidate != Scan_Blanks) *Separator = Candidate;
    Found = true;
  }
  return Scan_Status::Record;
}

bool Choose_All(T_Records *R) {
  if (Weighted(*R) && R->Options.Dimensions == 3) {
    *R->Error = "--weights: for points in the plane only";
    return false;
  }
  if (Weighted(*R))
    return Columns_Choose(R->Options.Columns, R->Header, &R->X, &R->Y,
                          nullptr, R->Error) &&
           Columns_Choose_Group(R->Options.Group, R->Header, R->X, R->Y,
                                Columns_No_Group, &R->Group, R->Error) &&
           Columns_Choose_Weights(R->Options.Weights, R->Header, R->X, R->Y,
                                  R->Group, &R->Z, R->Error);
  return Columns_Choose(R->Options.Columns, R->Header, &R->X, &R->Y,
                        Spatial(*R) ? &R->Z : nullptr, R->Error) &&
         Columns_Choose_Group(R->Options.Group, R->Header, R->X, R->Y, R->Z,
                              &R->Group, R->Error);
}

// The first Count weights read as z checked: false, with the line of the
// first that is not positive, when one is not.
bool Check_Weights(T_Records *R, std::size_t Count) {
  const T_Sample &S = *R->Sample;
  for (std::size_t i = 0; i < Count; i++)
    if (!(S.Z[i] > 0)) {
      *R->Error = Scan_Where(R->Name, S.Lines[i], R->Z) + "weight " +
                  Text_Shortest(S.Z[i]) + " is not positive";
      return false;
    }
  return true;
}

// The weights read as z, moved to their place; false, with the line of
// the first that is not positive, when one is not.
bool Take_Weights(T_Records *R) {
  T_Sample &S = *R->Sample;
  if (!Check_Weights(R, S.Z.size())) return false;
  S.Weights = std::move(S.Z);
  S.Z.clear();
  return true;
}

bool Content(const T_Field &F) { return F.Quoted || !F.Text.empty(); }

// One coordinate of a point, as the record's field gives it.
struct T_Coordinate {
  bool Seen = false;
  double Value = 0.0;
  std::string Error;  // empty when Value holds the number
};

void Read_Coordinate(T_Records *R, const T_Field &F, Number_Mark *Rule,
                     uint64_t *Mark_Line, T_Coordinate *C) {
  C->Seen = true;
  if (F.Text.empty()) {
    C->Error = Scan_Where(R->Name, F.Line, F.Index) + "no value";
    return;
  }
  const Number_Status Status =
      Number_Read(F.Text, *Rule, &C->Value, &R->Number_Scratch);
  const bool Comma = F.Text.find(',') != std::string_view::npos;
  const bool Point = F.Text.find('.') != std::string_view::npos;
  if (Status == Number_Status::Ok) {
    if (*Rule == Number_Mark::Either && (Comma || Point)) {
      *Rule = Comma ? Number_Mark::Comma : Number_Mark::Point;
      *Mark_Line = F.Line;
    }
    return;
  }
  const std::string Text =
      Scan_Where(R->Name, F.Line, F.Index) + "'" + Reader_Quote(F.Text) + "' ";
  double Ignored = 0.0;
  const Number_Mark Other =
      *Rule == Number_Mark::Comma ? Number_Mark::Point : Number_Mark::Comma;
  if (Status == Number_Status::Not_A_Number && *Mark_Line != 0 &&
      Number_Read(F.Text, Other, &Ignored, &R->Number_Scratch) ==
          Number_Status::Ok) {
    C->Error = Text + (Point ? "has a decimal point" : "has a decimal comma") +
               ", but line " + std::to_string(*Mark_Line) +
               (Point ? " has a decimal comma" : " has a decimal point");
    return;
  }
  C->Error = Text + Number_Problem(Status);
}

Scan_Status Fail(T_Records *R, const std::string &Message) {
  *R->Error = Message;
  return Scan_Status::Bad;
}

Scan_Status Data(T_Records *R, T_Cursor *Cursor) {
  T_Coordinate Coordinates[3];
  std::size_t Count = 0;
  bool Any = false;
  bool Named = false;
  Number_Mark Rule = R->Rule;
  uint64_t Mark_Line = R->Mark_Line;
  const uint64_t Line = Cursor->Line;
  T_Cursor Probe = *Cursor;
  const Scan_Status S =
      Scan_Record(&Probe, R->Separator, R->Name, &R->Scratch, R->Error,
                  [&](const T_Field &F) {
                    Count = F.Index + 1;
                    Any = Any || Content(F);
                    const int k = Coordinate_Of(*R, F.Index);
                    if (k >= 0)
                      Read_Coordinate(R, F, &Rule, &Mark_Line, &Coordinates[k]);
                    else if (F.Index == R->Group) {
                      Named = !F.Text.empty();
                      R->Group_Text.assign(F.Text);
                    }
                  });
  if (S != Scan_Status::Record) return S;
  *Cursor = Probe;
  if (!Any) return S;  // a blank line, a comment, empty fields
  // A count that differs is how a decimal comma read as a separator shows.
  if (R->Header.Line != 0 && Count != R->Header.Count())
    return Fail(R, Scan_Where(R->Name, Line) + std::to_string(Count) +
                       " fields, but the header on line " +
                       std::to_string(R->Header.Line) + " names " +
                       std::to_string(R->Header.Count()));
  const std::size_t Columns[3] = {R->X, R->Y, R->Z};
  for (int k = 0; k < Dimensions(*R); k++) {
    const std::size_t Column = Columns[k];
    if (!Coordinates[k].Seen)
      return Fail(R, Scan_Where(R->Name, Line, Column) + "no value");
    if (!Coordinates[k].Error.empty()) return Fail(R, Coordinates[k].Error);
  }
  if (Grouped(*R) && !Named)
    return Fail(R, Scan_Where(R->Name, Line, R->Group) + "no group name");
  if (Line > UINT32_MAX)
    return Fail(R, R->Name + ": more than 4294967295 lines");
  Keep(R, {Coordinates[0].Value, Coordinates[1].Value}, Coordinates[2].Value,
       static_cast<uint32_t>(Line),
       Grouped(*R) ? R->Groups.Index(R->Group_Text) : 0);
  R->Rule = Rule;
  R->Mark_Line = Mark_Line;
  return S;
}

// Until the first record with content: its separator, the decimal mark
// possible, and whether it is a header.
Scan_Status First(T_Records *R, T_Cursor *Cursor) {
  char Separator = Scan_Blanks;
  Scan_Status S = Detect(R, *Cursor, &Separator);
  if (S != Scan_Status::Record) return S;
  const Number_Mark Rule = Number_First_Mark(R->Options.Decimal, Separator);
  bool Any = false;
  bool Number = false;
  T_Cursor Probe = *Cursor;
  S = Scan_Record(
      &Probe, Separator, R->Name, &R->Scratch, R->Error, [&](const T_Field &F) {
        Any = Any || Content(F);
        double Ignored = 0.0;
        // A word for a value no coordinate may have (NaN, Inf) is a name;
        // a number too large to hold (1e999) is still a number.
        const Number_Status Read =
            Number_Read(F.Text, Rule, &Ignored, &R->Number_Scratch);
        Number = Number || Read == Number_Status::Ok ||
                 Read == Number_Status::Out_Of_Range;
      });
  if (S != Scan_Status::Record) return S;
  if (!Any) {
    *Cursor = Probe;
    return S;
  }
  R->Decided = true;
  R->Separator = Separator;
  R->Rule = Rule;
  if (!Number) {
    T_Header &Header = R->Header;
    Header.Line = Cursor->Line;
    Probe = *Cursor;
    (void)Scan_Record(&Probe, Separator, R->Name, &R->Scratch, R->Error,
                      [&](const T_Field &F) {
                        Header.Text += F.Text;
                        Header.Ends.push_back(Header.Text.size());
                      });
    *Cursor = Probe;
  }
  if (!Choose_All(R)) return Scan_Status::Bad;
  return R->Header.Line != 0 ? Scan_Status::Record : Data(R, Cursor);
}

}  // namespace

uint32_t T_Group_Table::Index(std::string_view Name) {
  return Index(Name, std::hash<std::string_view>()(Name));
}

uint32_t T_Group_Table::Index(std::string_view Name, std::size_t Hash) {
  std::vector<std::string> &Names = Sample_->Group_Names;
  if (2 * (Names.size() + 1) > Slots_.size()) Grow();
  const std::size_t Mask = Slots_.size() - 1;
  const auto Low = static_cast<uint32_t>(Hash);
  for (std::size_t i = Hash & Mask;; i = (i + 1) & Mask) {
    T_Slot &Slot = Slots_[i];
    if (Slot.Index_1 == 0) {
      const auto New = static_cast<uint32_t>(Names.size());
      Names.emplace_back(Name);
      Slot = {New + 1, Low};
      return New;
    }
    if (Slot.Hash == Low && Names[Slot.Index_1 - 1] == Name)
      return Slot.Index_1 - 1;
  }
}

void T_Group_Table::Grow() {
  std::vector<T_Slot> Old(std::max<std::size_t>(64, 2 * Slots_.size()));
  Old.swap(Slots_);
  const std::size_t Mask = Slots_.size() - 1;
  for (const T_Slot &Slot : Old) {
    if (Slot.Index_1 == 0) continue;
    const std::string &Name = Sample_->Group_Names[Slot.Index_1 - 1];
    std::size_t i = std::hash<std::string_view>()(Name) & Mask;
    while (Slots_[i].Index_1 != 0) i = (i + 1) & Mask;
    Slots_[i] = Slot;
  }
}

bool Records_Layout(const T_Records &R, T_Plain_Layout *L) {
  if (!R.Decided || R.Rule == Number_Mark::Either) return false;
  *L = {R.Separator, R.Rule, R.X, R.Y, R.Z, R.Group,
        R.Header.Line != 0 ? R.Header.Count() : 0};
  return true;
}

bool Records_Process(T_Records *R, std::string_view Text, bool Final,
                     std::size_t *Used) {
  *Used = 0;
  T_Cursor Cursor{Text, 0, R->Line, Final};
  if (!R->Begun) {
    if (!Final && Text.size() < Scan_Byte_Order_Mark.size() &&
        Scan_Byte_Order_Mark.substr(0, Text.size()) == Text)
      return true;
    R->Begun = true;
    if (Text.substr(0, Scan_Byte_Order_Mark.size()) == Scan_Byte_Order_Mark)
      Cursor.Position = Scan_Byte_Order_Mark.size();
  }
  T_Plain_Layout Layout{};
  while (Cursor.Position < Text.size()) {
    if (Records_Layout(*R, &Layout)) {
      Plain(R, Layout, &Cursor);
      if (Cursor.Position == Text.size()) break;
    }
    const Scan_Status S = R->Decided ? Data(R, &Cursor) : First(R, &Cursor);
    if (S == Scan_Status::Partial) break;
    if (S != Scan_Status::Record) return false;
  }
  *Used = Cursor.Position;
  R->Line = Cursor.Line;
  return true;
}

bool Records_Pending(T_Records *R, std::string *Pending, bool Final) {
  std::size_t Used = 0;
  if (!Records_Process(R, *Pending, Final, &Used)) return false;
  Pending->erase(0, Used);
  return true;
}

void Records_Take(T_Records *R, std::size_t From, std::size_t Count,
                  const T_Plain_Names &Names) {
  T_Sample &S = *R->Sample;
  if (From != R->Kept) {
    std::copy_n(S.Points.data() + From, Count, S.Points.data() + R->Kept);
    std::copy_n(S.Lines.data() + From, Count, S.Lines.data() + R->Kept);
    if (Spatial(*R))
      std::copy_n(S.Z.data() + From, Count, S.Z.data() + R->Kept);
    if (Grouped(*R))
      std::copy_n(S.Group_Of.data() + From, Count,
                  S.Group_Of.data() + R->Kept);
  }
  if (Grouped(*R) && Count > 0) {
    std::vector<uint32_t> Global(Names.Names().size());
    for (std::size_t i = 0; i < Global.size(); i++)
      Global[i] = R->Groups.Index(Names.Names()[i], Names.Hashes()[i]);
    uint32_t *Group_Of = S.Group_Of.data() + R->Kept;
    for (std::size_t i = 0; i < Count; i++) Group_Of[i] = Global[Group_Of[i]];
  }
  R->Kept += Count;
}

void Records_Drop(T_Records *R, std::size_t Count) {
  if (Count == 0) return;
  T_Sample &S = *R->Sample;
  const std::size_t Left = R->Kept - Count;
  const auto Shift = [&](auto *Table) {
    std::copy(Table->begin() + static_cast<std::ptrdiff_t>(Count),
              Table->begin() + static_cast<std::ptrdiff_t>(R->Kept),
              Table->begin());
    Table->resize(Left);
  };
  Shift(&S.Points);
  Shift(&S.Lines);
  // A weighted read's weights are in Z until its end, then in Weights;
  // those taken so far may be in both.
  if (Spatial(*R) && S.Z.size() >= R->Kept) Shift(&S.Z);
  if (!S.Weights.empty() && S.Weights.size() >= R->Kept) Shift(&S.Weights);
  if (Grouped(*R)) Shift(&S.Group_Of);
  R->Kept = Left;
  if (!Grouped(*R)) return;
  std::vector<std::string> Old;
  Old.swap(S.Group_Names);
  R->Groups.Clear();
  std::vector<uint32_t> Renumbered(Old.size(), UINT32_MAX);
  for (uint32_t &Group : S.Group_Of) {
    if (Renumbered[Group] == UINT32_MAX)
      Renumbered[Group] = R->Groups.Index(Old[Group]);
    Group = Renumbered[Group];
  }
}

bool Records_Finish(T_Records *R) {
  if (!R->Decided && !Choose_All(R)) return false;
  T_Sample &S = *R->Sample;
  S.Points.resize(R->Kept);
  S.Lines.resize(R->Kept);
  S.Z.resize(Spatial(*R) ? R->Kept : 0);
  S.Group_Of.resize(Grouped(*R) ? R->Kept : 0);
  return !Weighted(*R) || Take_Weights(R);
}

bool Records_Weights_So_Far(T_Records *R) {
  if (!Weighted(*R)) return true;
  if (!Check_Weights(R, R->Kept)) return false;
  T_Sample &S = *R->Sample;
  S.Weights.assign(S.Z.begin(), S.Z.begin() + static_cast<std::ptrdiff_t>(R->Kept));
  return true;
}

bool Records_Forget(T_Sample *Sample) {
  Sample->Points.clear();
  Sample->Lines.clear();
  Sample->Z.clear();
  Sample->Group_Of.clear();
  Sample->Group_Names.clear();
  Sample->Weights.clear();
  return false;
}
