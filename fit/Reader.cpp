#include "fit/Reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <unordered_set>

namespace {

constexpr std::size_t Block_Size = std::size_t{1} << 20;
constexpr std::size_t Listed_Names = 8;  // more would make a message a page
constexpr std::string_view Byte_Order_Mark = "\xEF\xBB\xBF";
constexpr char Blanks = ' ';  // the separator of a file split at runs of blanks

/* fields */

struct T_Field {
  std::string_view Text;  // trimmed; a quoted field without its quotes
  std::size_t Index;      // from 0
  uint64_t Line;          // where the field starts
  bool Quoted;
};

enum class Scan {
  Record,    // a whole record, the cursor past its line end
  Partial,   // the text ends inside the record, and more is to come
  Bad,       // a quoting error, in the message
  Too_Long,  // the line is longer than Reader_Longest_Line
};

struct T_Cursor {
  std::string_view Text;
  std::size_t Position;
  uint64_t Line;  // of the byte at Position
  bool Final;     // no text follows Text
};

// Blanks surround fields; a tab is a blank unless it separates them. A
// carriage return is one too, so that CRLF ends a line as LF does.
bool Blank(char c, char Separator) {
  return c == ' ' || c == '\r' || (c == '\t' && Separator != '\t');
}

bool Ends_Record(char c) { return c == '\n' || c == '#'; }

std::string Where(const std::string &Name, uint64_t Line) {
  return Name + ":" + std::to_string(Line) + ": ";
}

std::string Where(const std::string &Name, uint64_t Line, std::size_t Column) {
  return Where(Name, Line) + "column " + std::to_string(Column + 1) + ": ";
}

// The scan of one record: where it started, how far it may go.
struct T_Scanner {
  T_Cursor *Cursor;
  char Separator;
  const std::string &Name;
  std::string *Scratch;  // a quoted field's text
  std::string *Error;
  std::size_t Start;
  // Two bytes beyond the longest line: a carriage return, and one more
  // that shows the line is too long.
  std::size_t Stop;
  std::size_t i;
  uint64_t Line;
  uint64_t Open_Quote = 0;  // the line of a quoted field not yet closed

  T_Scanner(T_Cursor *C, char S, const std::string &N, std::string *Sc,
            std::string *E)
      : Cursor(C),
        Separator(S),
        Name(N),
        Scratch(Sc),
        Error(E),
        Start(C->Position),
        Stop(std::min(C->Text.size(), Start + Reader_Longest_Line + 2)),
        i(Start),
        Line(C->Line) {}

  char At(std::size_t k) const { return Cursor->Text[k]; }
  bool Splits(char c) const {
    return Separator == Blanks ? Blank(c, Blanks) : c == Separator;
  }

  Scan Long() const {
    *Error = Name + ": line " + std::to_string(Cursor->Line) +
             " is longer than 1 MiB";
    if (Open_Quote != 0)
      *Error += " (its quoted field from line " + std::to_string(Open_Quote) +
                " does not end)";
    return Scan::Too_Long;
  }

  // At Stop: the end of the record, or of what can be seen of it.
  Scan Out() const {
    if (Stop - Start > Reader_Longest_Line + 1) return Long();
    return Cursor->Final ? Scan::Record : Scan::Partial;
  }

  Scan Bad(std::size_t Index, uint64_t At_Line, const char *What) const {
    *Error = Where(Name, At_Line, Index) + What;
    return Scan::Bad;
  }

  // The quoted field from the quote at i, up to the separator after it.
  Scan Quoted(T_Field *F) {
    F->Quoted = true;
    Open_Quote = Line;
    Scratch->clear();
    for (i++;; i++) {
      if (i == Stop) {
        const Scan S = Out();
        return S != Scan::Record
                   ? S
                   : Bad(F->Index, F->Line, "the quoted field does not end");
      }
      if (At(i) == '"') {
        if (i + 1 == Stop && Out() == Scan::Partial) return Scan::Partial;
        if (i + 1 == Stop || At(i + 1) != '"') break;
        i++;  // a doubled quote stands for one
      } else if (At(i) == '\n') {
        Line++;
      }
      Scratch->push_back(At(i));
    }
    Open_Quote = 0;
    const std::size_t After = ++i;
    while (i < Stop && Blank(At(i), Separator)) i++;
    if (i < Stop && !Ends_Record(At(i)) &&
        !(Separator == Blanks ? i > After : Splits(At(i))))
      return Bad(F->Index, Line, "text after the closing quote");
    F->Text = *Scratch;
    return Scan::Record;
  }

  void Plain(T_Field *F) {
    const std::size_t Begin = i;
    while (i < Stop && !Ends_Record(At(i)) && !Splits(At(i))) i++;
    std::size_t End = i;
    while (End > Begin && Blank(At(End - 1), Separator)) End--;
    F->Text = Cursor->Text.substr(Begin, End - Begin);
  }

  // Past the comment and the line end, once the last field is read.
  Scan Finish() {
    while (i < Stop && At(i) != '\n') i++;
    if (i == Stop) {
      const Scan S = Out();
      if (S != Scan::Record) return S;
    }
    const bool Return = i > Start && At(i - 1) == '\r';
    if (i - Start - (Return ? 1 : 0) > Reader_Longest_Line) return Long();
    if (i < Stop) {
      i++;
      Line++;
    }
    Cursor->Position = i;
    Cursor->Line = Line;
    return Scan::Record;
  }
};

// Scans the record at the cursor and gives each of its fields to Visit.
// Only Record moves the cursor, so a record that comes in pieces is scanned
// again from its start: Visit must keep what it learns until then.
template <class Visitor>
Scan Scan_Record(T_Cursor *Cursor, char Separator, const std::string &Name,
                 std::string *Scratch, std::string *Error, Visitor &&Visit) {
  T_Scanner S(Cursor, Separator, Name, Scratch, Error);
  for (std::size_t Index = 0;; Index++) {
    while (S.i < S.Stop && Blank(S.At(S.i), Separator)) S.i++;
    const bool End = S.i == S.Stop || Ends_Record(S.At(S.i));
    if (Separator == Blanks && End) break;
    T_Field F{{}, Index, S.Line, false};
    if (!End && S.At(S.i) == '"') {
      const Scan Q = S.Quoted(&F);
      if (Q != Scan::Record) return Q;
    } else {
      S.Plain(&F);
    }
    Visit(F);
    if (S.i == S.Stop || Ends_Record(S.At(S.i))) break;
    if (Separator != Blanks) S.i++;  // the separator
  }
  return S.Finish();
}

/* numbers */

// The decimal mark of the numbers: Either until the first number with a
// mark decides it, in a file whose separator leaves both possible.
enum class Mark { Either, Comma, Point };

// A field as a number, its comma read as a decimal comma by Rule.
Number_Status Read_Value(std::string_view Text, Mark Rule, double *Value,
                         std::string *Scratch) {
  const bool Comma =
      Rule == Mark::Comma ||
      (Rule == Mark::Either && Text.find(',') != std::string_view::npos);
  if (!Comma) return Reader_Number(Text, Value);
  if (Text.find('.') != std::string_view::npos)
    return Number_Status::Not_A_Number;
  Scratch->assign(Text);
  std::replace(Scratch->begin(), Scratch->end(), ',', '.');
  return Reader_Number(*Scratch, Value);
}

const char *Problem(Number_Status Status) {
  switch (Status) {
    case Number_Status::Ok:
      break;
    case Number_Status::Not_A_Number:
      return "is not a number";
    case Number_Status::Not_Finite:
      return "is not a finite number";
    case Number_Status::Out_Of_Range:
      return "is out of double-precision range";
  }
  return nullptr;
}

/* the header and the choice of columns */

// The names of a header line, in one block of text.
struct T_Header {
  std::string Text;
  std::vector<std::size_t> Ends;
  uint64_t Line = 0;  // 0: there is no header

  std::size_t Count() const { return Ends.size(); }
  std::string_view Name(std::size_t i) const {
    const std::size_t Begin = i == 0 ? 0 : Ends[i - 1];
    return std::string_view(Text).substr(Begin, Ends[i] - Begin);
  }
};

bool Digits(std::string_view Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

std::string_view Trim(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Same_But_Case(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

// The first few of Items, each as Show gives it, then how many more.
template <class Shower>
std::string Listed(std::size_t Count, Shower &&Show) {
  std::string List;
  for (std::size_t i = 0; i < Count && i < Listed_Names; i++)
    List += (i == 0 ? "" : ", ") + Show(i);
  if (Count > Listed_Names)
    List += ", and " + std::to_string(Count - Listed_Names) + " more";
  return List;
}

// The columns named Choice: those named exactly so, or else those whose
// names differ from it in the case of letters only.
std::vector<std::size_t> Named(const T_Header &Header,
                               std::string_view Choice) {
  std::vector<std::size_t> Exact;
  std::vector<std::size_t> Loose;
  for (std::size_t i = 0; i < Header.Count(); i++) {
    if (Header.Name(i) == Choice)
      Exact.push_back(i);
    else if (Exact.empty() && Same_But_Case(Header.Name(i), Choice))
      Loose.push_back(i);
  }
  return Exact.empty() ? Loose : Exact;
}

bool Resolve_Name(std::string_view Choice, const std::string &Option,
                  const T_Header &Header, std::size_t *Index,
                  std::string *Error) {
  const std::vector<std::size_t> Found = Named(Header, Choice);
  if (Found.size() == 1) {
    *Index = Found[0];
    return true;
  }
  if (Found.empty()) {
    *Error =
        Option + ": no column named '" + Reader_Quote(Choice) +
        "'; the header names: " + Listed(Header.Count(), [&](std::size_t i) {
          return Reader_Quote(Header.Name(i));
        });
    return false;
  }
  *Error = Option + ": more than one column is named '" + Reader_Quote(Choice) +
           "': " + Listed(Found.size(), [&](std::size_t i) {
             return std::to_string(Found[i] + 1) + " '" +
                    Reader_Quote(Header.Name(Found[i])) + "'";
           });
  return false;
}

// Resolves one column of an option (--columns, --group) to an index from 0.
bool Resolve(std::string_view Choice, const std::string &Option,
             const T_Header &Header, std::size_t *Index, std::string *Error) {
  if (Digits(Choice)) {
    unsigned long Number = 0;
    const auto Result =
        std::from_chars(Choice.data(), Choice.data() + Choice.size(), Number);
    if (Result.ec != std::errc() || Number == 0 || Number > 100000) {
      *Error = Option + ": column " + Reader_Quote(Choice) +
               " is not a column number (columns count from 1)";
      return false;
    }
    *Index = Number - 1;
    if (Header.Line == 0 || *Index < Header.Count()) return true;
    *Error = Option + ": no column " + std::to_string(Number) +
             "; the header on line " + std::to_string(Header.Line) + " names " +
             std::to_string(Header.Count());
    return false;
  }
  if (Header.Line == 0) {
    *Error = Option + ": '" + Reader_Quote(Choice) +
             "' is a column name, but the input has no header line";
    return false;
  }
  return Resolve_Name(Choice, Option, Header, Index, Error);
}

bool Choose(const std::string &Columns, const T_Header &Header, std::size_t *X,
            std::size_t *Y, std::string *Error) {
  if (Columns.empty()) {
    *X = 0;
    *Y = 1;
    return Resolve("1", "--columns", Header, X, Error) &&
           Resolve("2", "--columns", Header, Y, Error);
  }
  const std::size_t Comma = Columns.find(',');
  if (Comma == std::string::npos ||
      Columns.find(',', Comma + 1) != std::string::npos) {
    *Error = "--columns wants two columns, as in 2,3 or x,y; got '" +
             Reader_Quote(Columns) + "'";
    return false;
  }
  const std::string_view All(Columns);
  if (!Resolve(Trim(All.substr(0, Comma)), "--columns", Header, X, Error) ||
      !Resolve(Trim(All.substr(Comma + 1)), "--columns", Header, Y, Error))
    return false;
  if (*X == *Y) {
    *Error = "--columns: x and y are the same column";
    return false;
  }
  return true;
}

constexpr std::size_t No_Group = SIZE_MAX;

bool Choose_Group(const std::string &Group, const T_Header &Header,
                  std::size_t X, std::size_t Y, std::size_t *Index,
                  std::string *Error) {
  *Index = No_Group;
  if (Group.empty()) return true;
  if (!Resolve(Trim(Group), "--group", Header, Index, Error)) return false;
  if (*Index != X && *Index != Y) return true;
  *Error = "--group: column " + std::to_string(*Index + 1) + " is the " +
           (*Index == X ? "x" : "y") + " column";
  return false;
}

/* the groups */

// The group names met so far, each held once, in the sample's Group_Names:
// a set of indices into them, searched with the name being read standing
// in as the index Sought.
class T_Group_Table {
 public:
  explicit T_Group_Table(T_Sample *S)
      : Sample_(S), Set_(0, Hash{this}, Same{this}) {}
  T_Group_Table(const T_Group_Table &) = delete;
  T_Group_Table &operator=(const T_Group_Table &) = delete;

  uint32_t Index(std::string_view Name) {
    Sought_Name_ = Name;
    const auto Found = Set_.find(Sought);
    if (Found != Set_.end()) return *Found;
    const auto New = static_cast<uint32_t>(Sample_->Group_Names.size());
    Sample_->Group_Names.emplace_back(Name);
    Set_.insert(New);
    return New;
  }

 private:
  static constexpr uint32_t Sought = UINT32_MAX;  // lines end before it

  std::string_view Name(uint32_t i) const {
    return i == Sought ? Sought_Name_
                       : std::string_view(Sample_->Group_Names[i]);
  }
  struct Hash {
    const T_Group_Table *Table;
    std::size_t operator()(uint32_t i) const {
      return std::hash<std::string_view>()(Table->Name(i));
    }
  };
  struct Same {
    const T_Group_Table *Table;
    bool operator()(uint32_t a, uint32_t b) const {
      return Table->Name(a) == Table->Name(b);
    }
  };

  T_Sample *Sample_;
  std::string_view Sought_Name_;
  std::unordered_set<uint32_t, Hash, Same> Set_;
};

/* the reading of a whole input */

struct T_Read {
  T_Read(const T_Reader_Options &O, const std::string &N, T_Sample *S,
         std::string *E)
      : Options(O), Name(N), Sample(S), Error(E), Groups(S) {}

  const T_Reader_Options &Options;
  const std::string &Name;
  T_Sample *Sample;
  std::string *Error;
  uint64_t Line = 1;
  bool Begun = false;    // past the byte-order mark
  bool Decided = false;  // the first line has set what follows
  char Separator = Blanks;
  Mark Rule = Mark::Point;
  uint64_t Mark_Line = 0;  // the line that decided Rule, when one did
  T_Header Header;
  std::size_t X = 0;
  std::size_t Y = 1;
  std::size_t Group = No_Group;
  T_Group_Table Groups;
  std::string Group_Text;  // the record's, kept from a scratch that moves on
  std::string Scratch;
  std::string Number_Scratch;
};

// The separator of the record at the cursor: the first of ';', tab, ','
// and runs of blanks that splits it into fields (more than one, but for
// blanks) with every quote around a field, or that splits it before a
// quoting error; else the first of ';', tab and
// ',' that splits it at all (a quote may stand for inches); else blanks.
Scan Detect(T_Read *R, const T_Cursor &Cursor, char *Separator) {
  *Separator = Blanks;
  bool Found = false;
  for (const char Candidate : {';', '\t', ',', Blanks}) {
    T_Cursor Probe = Cursor;
    std::size_t Count = 0;
    bool Stray = false;
    const Scan S = Scan_Record(
        &Probe, Candidate, R->Name, &R->Scratch, R->Error,
        [&](const T_Field &F) {
          Count++;
          Stray = Stray ||
                  (!F.Quoted && F.Text.find('"') != std::string_view::npos);
        });
    if (S == Scan::Partial || S == Scan::Too_Long) return S;
    // A quoting error after a field has split it too: the error is its.
    const bool Split =
        S == Scan::Bad ? Count > 0 : Count >= (Candidate == Blanks ? 1 : 2);
    if (!Split) continue;
    if (!Stray) {
      *Separator = Candidate;
      return Scan::Record;
    }
    if (!Found && Candidate != Blanks) *Separator = Candidate;
    Found = true;
  }
  return Scan::Record;
}

bool Choose_All(T_Read *R) {
  return Choose(R->Options.Columns, R->Header, &R->X, &R->Y, R->Error) &&
         Choose_Group(R->Options.Group, R->Header, R->X, R->Y, &R->Group,
                      R->Error);
}

bool Content(const T_Field &F) { return F.Quoted || !F.Text.empty(); }

// One coordinate of a point, as the record's field gives it.
struct T_Coordinate {
  bool Seen = false;
  double Value = 0.0;
  std::string Error;  // empty when Value holds the number
};

void Read_Coordinate(T_Read *R, const T_Field &F, Mark *Rule,
                     uint64_t *Mark_Line, T_Coordinate *C) {
  C->Seen = true;
  if (F.Text.empty()) {
    C->Error = Where(R->Name, F.Line, F.Index) + "no value";
    return;
  }
  const Number_Status Status =
      Read_Value(F.Text, *Rule, &C->Value, &R->Number_Scratch);
  const bool Comma = F.Text.find(',') != std::string_view::npos;
  const bool Point = F.Text.find('.') != std::string_view::npos;
  if (Status == Number_Status::Ok) {
    if (*Rule == Mark::Either && (Comma || Point)) {
      *Rule = Comma ? Mark::Comma : Mark::Point;
      *Mark_Line = F.Line;
    }
    return;
  }
  const std::string Text =
      Where(R->Name, F.Line, F.Index) + "'" + Reader_Quote(F.Text) + "' ";
  double Ignored = 0.0;
  const Mark Other = *Rule == Mark::Comma ? Mark::Point : Mark::Comma;
  if (Status == Number_Status::Not_A_Number && *Mark_Line != 0 &&
      Read_Value(F.Text, Other, &Ignored, &R->Number_Scratch) ==
          Number_Status::Ok) {
    C->Error = Text + (Point ? "has a decimal point" : "has a decimal comma") +
               ", but line " + std::to_string(*Mark_Line) +
               (Point ? " has a decimal comma" : " has a decimal point");
    return;
  }
  C->Error = Text + Problem(Status);
}

Scan Fail(T_Read *R, const std::string &Message) {
  *R->Error = Message;
  return Scan::Bad;
}

Scan Data(T_Read *R, T_Cursor *Cursor) {
  T_Coordinate Coordinates[2];
  std::size_t Count = 0;
  bool Any = false;
  bool Grouped = false;
  Mark Rule = R->Rule;
  uint64_t Mark_Line = R->Mark_Line;
  const uint64_t Line = Cursor->Line;
  T_Cursor Probe = *Cursor;
  const Scan S =
      Scan_Record(&Probe, R->Separator, R->Name, &R->Scratch, R->Error,
                  [&](const T_Field &F) {
                    Count = F.Index + 1;
                    Any = Any || Content(F);
                    if (F.Index == R->X)
                      Read_Coordinate(R, F, &Rule, &Mark_Line, &Coordinates[0]);
                    else if (F.Index == R->Y)
                      Read_Coordinate(R, F, &Rule, &Mark_Line, &Coordinates[1]);
                    else if (F.Index == R->Group) {
                      Grouped = !F.Text.empty();
                      R->Group_Text.assign(F.Text);
                    }
                  });
  if (S != Scan::Record) return S;
  *Cursor = Probe;
  if (!Any) return Scan::Record;  // a blank line, a comment, empty fields
  // A count that differs is how a decimal comma read as a separator shows.
  if (R->Header.Line != 0 && Count != R->Header.Count())
    return Fail(R, Where(R->Name, Line) + std::to_string(Count) +
                       " fields, but the header on line " +
                       std::to_string(R->Header.Line) + " names " +
                       std::to_string(R->Header.Count()));
  for (int k = 0; k < 2; k++) {
    const std::size_t Column = k == 0 ? R->X : R->Y;
    if (!Coordinates[k].Seen)
      return Fail(R, Where(R->Name, Line, Column) + "no value");
    if (!Coordinates[k].Error.empty()) return Fail(R, Coordinates[k].Error);
  }
  if (R->Group != No_Group && !Grouped)
    return Fail(R, Where(R->Name, Line, R->Group) + "no group name");
  if (Line > UINT32_MAX)
    return Fail(R, R->Name + ": more than 4294967295 lines");
  R->Sample->Points.push_back({Coordinates[0].Value, Coordinates[1].Value});
  R->Sample->Lines.push_back(static_cast<uint32_t>(Line));
  if (R->Group != No_Group)
    R->Sample->Group_Of.push_back(R->Groups.Index(R->Group_Text));
  R->Rule = Rule;
  R->Mark_Line = Mark_Line;
  return Scan::Record;
}

Mark First_Rule(Reader_Decimal Decimal, char Separator) {
  switch (Decimal) {
    case Reader_Decimal::Comma:
      return Mark::Comma;
    case Reader_Decimal::Point:
      return Mark::Point;
    case Reader_Decimal::Detect:
      break;
  }
  return Separator == ';' || Separator == '\t' ? Mark::Either : Mark::Point;
}

// Until the first record with content: its separator, the decimal mark
// possible, and whether it is a header.
Scan First(T_Read *R, T_Cursor *Cursor) {
  char Separator = Blanks;
  Scan S = Detect(R, *Cursor, &Separator);
  if (S != Scan::Record) return S;
  const Mark Rule = First_Rule(R->Options.Decimal, Separator);
  bool Any = false;
  bool Number = false;
  T_Cursor Probe = *Cursor;
  S = Scan_Record(
      &Probe, Separator, R->Name, &R->Scratch, R->Error, [&](const T_Field &F) {
        Any = Any || Content(F);
        double Ignored = 0.0;
        Number =
            Number || Read_Value(F.Text, Rule, &Ignored, &R->Number_Scratch) !=
                          Number_Status::Not_A_Number;
      });
  if (S != Scan::Record) return S;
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
  if (!Choose_All(R)) return Scan::Bad;
  return R->Header.Line != 0 ? Scan::Record : Data(R, Cursor);
}

// Reads the records of Text; *Used: the bytes of the records read whole.
bool Process(T_Read *R, std::string_view Text, bool Final, std::size_t *Used) {
  *Used = 0;
  T_Cursor Cursor{Text, 0, R->Line, Final};
  if (!R->Begun) {
    if (!Final && Text.size() < Byte_Order_Mark.size() &&
        Byte_Order_Mark.substr(0, Text.size()) == Text)
      return true;
    R->Begun = true;
    if (Text.substr(0, Byte_Order_Mark.size()) == Byte_Order_Mark)
      Cursor.Position = Byte_Order_Mark.size();
  }
  while (Cursor.Position < Text.size()) {
    const Scan S = R->Decided ? Data(R, &Cursor) : First(R, &Cursor);
    if (S == Scan::Partial) break;
    if (S != Scan::Record) return false;
  }
  *Used = Cursor.Position;
  R->Line = Cursor.Line;
  return true;
}

// Input without a line to read still gets its column choice checked.
bool Finish(T_Read *R) { return R->Decided || Choose_All(R); }

bool Forget(T_Sample *Sample) {
  Sample->Points.clear();  // nothing is kept from input with an error
  Sample->Lines.clear();
  Sample->Group_Of.clear();
  Sample->Group_Names.clear();
  return false;
}

}  // namespace

Number_Status Reader_Number(std::string_view Text, double *Value) {
  if (Text.size() > 1 && Text[0] == '+' &&
      (Text[1] == '.' || (Text[1] >= '0' && Text[1] <= '9')))
    Text.remove_prefix(1);
  if (Text.empty()) return Number_Status::Not_A_Number;
  const char *End = Text.data() + Text.size();
  double Result = 0.0;
  const auto Parsed = std::from_chars(Text.data(), End, Result);
  if (Parsed.ptr != End) return Number_Status::Not_A_Number;
  if (Parsed.ec == std::errc::result_out_of_range)
    return Number_Status::Out_Of_Range;
  if (Parsed.ec != std::errc()) return Number_Status::Not_A_Number;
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
  Forget(Sample);
  T_Read R(Options, Name, Sample, Error);
  std::size_t Used = 0;
  return (Process(&R, Text, true, &Used) && Finish(&R)) || Forget(Sample);
}

bool Reader_Parse(std::string_view Text, const std::string &Name,
                  const std::string &Columns, T_Sample *Sample,
                  std::string *Error) {
  T_Reader_Options Options;
  Options.Columns = Columns;
  return Reader_Parse(Text, Name, Options, Sample, Error);
}

bool Reader_Read(const std::string &Path, const std::string &Name,
                 const T_Reader_Options &Options, T_Sample *Sample,
                 std::string *Error) {
  Forget(Sample);
  const bool Standard = Path == "-";
  FILE *File = Standard ? stdin : std::fopen(Path.c_str(), "rb");
  if (File == nullptr) {
    *Error =
        "cannot open '" + Reader_Quote(Path) + "': " + std::strerror(errno);
    return false;
  }
  T_Read R(Options, Name, Sample, Error);
  // The unread end of a line, and the next block after it.
  std::string Pending;
  bool Read = true;
  for (bool Final = false; Read && !Final;) {
    const std::size_t Held = Pending.size();
    Pending.resize(Held + Block_Size);
    const std::size_t Got = std::fread(&Pending[Held], 1, Block_Size, File);
    Pending.resize(Held + Got);
    Final = Got < Block_Size;
    if (Final && std::ferror(File) != 0) {
      *Error = "cannot read '" + Reader_Quote(Standard ? "<stdin>" : Path) +
               "': " + std::strerror(errno);
      Read = false;
      break;
    }
    std::size_t Used = 0;
    Read = Process(&R, Pending, Final, &Used);
    Pending.erase(0, Used);
  }
  if (!Standard) (void)std::fclose(File);
  return (Read && Finish(&R)) || Forget(Sample);
}

bool Reader_Load(const std::string &Path, std::string *Text,
                 std::string *Error) {
  const bool Standard = Path == "-";
  FILE *File = Standard ? stdin : std::fopen(Path.c_str(), "rb");
  if (File == nullptr) {
    *Error =
        "cannot open '" + Reader_Quote(Path) + "': " + std::strerror(errno);
    return false;
  }
  Text->clear();
  char Buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(Buffer, 1, sizeof Buffer, File)) > 0)
    Text->append(Buffer, n);
  const bool Failed = std::ferror(File) != 0;
  const int Code = errno;
  if (!Standard) (void)std::fclose(File);
  if (Failed) {
    *Error = "cannot read '" + Reader_Quote(Standard ? "<stdin>" : Path) +
             "': " + std::strerror(Code);
    return false;
  }
  return true;
}
