#include "fit/read/Reader.h"

#include "fit/Chars.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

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

/* the plain line */

// What the start of the input has fixed for every later line, as the
// lines of plain fields need it: no header or quote can come into play.
struct T_Layout {
  char Separator;
  Mark Rule;  // Point or Comma
  std::size_t X;
  std::size_t Y;
  std::size_t Fields;  // 0: any number of fields that reaches X and Y
};

// Lines are read as plain once the first number has settled the decimal
// mark; before, a line may be the one that settles it. A group column's
// text is taken by the record scanner alone, so grouped input is read
// through it.
bool Plain_Layout(const T_Read &R, T_Layout *L) {
  if (!R.Decided || R.Rule == Mark::Either || R.Group != No_Group)
    return false;
  *L = {R.Separator, R.Rule, R.X, R.Y,
        R.Header.Line != 0 ? R.Header.Count() : 0};
  return true;
}

const char *Skip_Blanks(const char *p, const char *End, char Separator) {
  while (p < End && Blank(*p, Separator)) p++;
  return p;
}

bool Field_Ends(char c, char Separator) {
  return Separator == Blanks ? Blank(c, Blanks) : c == Separator;
}

// A number with a decimal comma, through a copy with a point in its place;
// *After: the end of the field, before its trailing blanks.
bool Comma_Number(const char *p, const char *End, char Separator, double *Value,
                  const char **After) {
  char Copy[64];
  std::size_t n = 0;
  for (; p < End && !Field_Ends(*p, Separator); p++) {
    if (n == sizeof Copy || *p == '.') return false;
    Copy[n++] = *p == ',' ? '.' : *p;
  }
  while (n > 0 && Blank(Copy[n - 1], Separator)) {
    n--;
    p--;
  }
  *After = p;
  return Reader_Number(std::string_view(Copy, n), Value) == Number_Status::Ok;
}

// The number at p, as Reader_Number reads the field it begins; *After: the
// first byte past it.
bool Plain_Number(const char *p, const char *End, const T_Layout &L,
                  double *Value, const char **After) {
  if (L.Rule == Mark::Comma)
    return Comma_Number(p, End, L.Separator, Value, After);
  if (End - p > 1 && *p == '+' && (p[1] == '.' || (p[1] >= '0' && p[1] <= '9')))
    p++;
  const T_Chars_Read Parsed = Chars_Read(p, End, Value);
  *After = Parsed.End;
  return Parsed.Status == Chars_Status::Ok && std::isfinite(*Value);
}

// A field that is not a coordinate: anything but a quote or a comment.
const char *Plain_Text(const char *p, const char *End, char Separator) {
  while (p < End && !Field_Ends(*p, Separator)) {
    if (*p == '"' || *p == '#') return nullptr;
    p++;
  }
  return p;
}

// A coordinate's field at p: the number and the blanks after it; the end
// of the field, or nullptr when the number does not end it.
const char *Plain_Coordinate(const char *p, const char *End, const T_Layout &L,
                             double *Value) {
  const char *After = nullptr;
  if (!Plain_Number(p, End, L, Value, &After)) return nullptr;
  p = Skip_Blanks(After, End, L.Separator);
  const bool Ends =
      p == End || (L.Separator == Blanks ? p > After : *p == L.Separator);
  return Ends ? p : nullptr;
}

// The point of a line of plain fields, [p, End) without its line end: no
// quote, no comment, the coordinates numbers, as many fields as the layout
// wants. Such a line reads as the record scanner would read it; false
// leaves any other line to the scanner, which reads it or names its error.
bool Plain_Line(const char *p, const char *End, const T_Layout &L,
                T_Point *Point) {
  if (static_cast<std::size_t>(End - p) > Reader_Longest_Line) return false;
  const char S = L.Separator;
  std::size_t Index = 0;
  for (;; Index++) {
    p = Skip_Blanks(p, End, S);
    if (S == Blanks && p == End) break;
    p = Index == L.X   ? Plain_Coordinate(p, End, L, &Point->X)
        : Index == L.Y ? Plain_Coordinate(p, End, L, &Point->Y)
                       : Plain_Text(p, End, S);
    if (p == nullptr) return false;
    if (p == End) {
      Index++;
      break;
    }
    if (S != Blanks) p++;  // the separator
  }
  return L.Fields != 0 ? Index == L.Fields : Index > std::max(L.X, L.Y);
}

// Reads the plain lines at the cursor, each whole line up to the first that
// is not plain, into Points and Lines (the cursor's line numbers).
void Plain_Lines(const T_Layout &L, T_Cursor *Cursor,
                 std::vector<T_Point> *Points, std::vector<uint32_t> *Lines) {
  const char *Begin = Cursor->Text.data();
  const char *Text_End = Begin + Cursor->Text.size();
  const char *p = Begin + Cursor->Position;
  while (p < Text_End && Cursor->Line <= UINT32_MAX) {
    const auto *Line_End =
        static_cast<const char *>(std::memchr(p, '\n', Text_End - p));
    if (Line_End == nullptr && !Cursor->Final) break;
    const char *End = Line_End == nullptr ? Text_End : Line_End;
    T_Point Point;
    if (!Plain_Line(p, End, L, &Point)) break;
    Points->push_back(Point);
    Lines->push_back(static_cast<uint32_t>(Cursor->Line));
    if (Line_End == nullptr) {
      p = Text_End;
      break;
    }
    p = Line_End + 1;
    Cursor->Line++;
  }
  Cursor->Position = static_cast<std::size_t>(p - Begin);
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
  T_Layout Layout{};
  while (Cursor.Position < Text.size()) {
    if (Plain_Layout(*R, &Layout)) {
      Plain_Lines(Layout, &Cursor, &R->Sample->Points, &R->Sample->Lines);
      if (Cursor.Position == Text.size()) break;
    }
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

/* the reading of a file in blocks */

struct T_Closer {
  void operator()(FILE *File) const { (void)std::fclose(File); }
};

struct T_Input {
  T_Input(const std::string &P, std::size_t B, std::string *E)
      : Path(P), Block(B), Error(E) {}

  const std::string &Path;
  std::size_t Block;
  std::string *Error;
  FILE *File = nullptr;
  std::unique_ptr<FILE, T_Closer> Owned;  // none for standard input
  bool Final = false;                     // the end has been read
  uint64_t Size = 0;                      // of a regular file, or 0
  uint64_t Got = 0;                       // the bytes read so far
};

bool Open(T_Input *In) {
  const bool Standard = In->Path == "-";
  if (!Standard) In->Owned.reset(std::fopen(In->Path.c_str(), "rb"));
  In->File = Standard ? stdin : In->Owned.get();
  if (In->File == nullptr) {
    *In->Error =
        "cannot open '" + Reader_Quote(In->Path) + "': " + std::strerror(errno);
    return false;
  }
  struct stat Status {};
  if (fstat(fileno(In->File), &Status) == 0 && S_ISREG(Status.st_mode))
    In->Size = static_cast<uint64_t>(Status.st_size);
  return true;
}

// Appends the next block of the input to Text.
bool Next_Block(T_Input *In, std::string *Text) {
  const std::size_t Held = Text->size();
  Text->resize(Held + In->Block);
  const std::size_t Got = std::fread(&(*Text)[Held], 1, In->Block, In->File);
  Text->resize(Held + Got);
  In->Got += Got;
  In->Final = Got < In->Block;
  if (!In->Final || std::ferror(In->File) == 0) return true;
  *In->Error = "cannot read '" +
               Reader_Quote(In->Owned ? In->Path : "<stdin>") +
               "': " + std::strerror(errno);
  return false;
}

// Reads the records of Pending, and keeps what is not yet a whole record.
bool Serial(T_Read *R, std::string *Pending, bool Final) {
  std::size_t Used = 0;
  if (!Process(R, *Pending, Final, &Used)) return false;
  Pending->erase(0, Used);
  return true;
}

// The points a byte of the input makes, as its start shows; 0 when the
// start is too short to tell.
double Density(const T_Input &In, std::size_t Unread, const T_Sample &Sample) {
  const uint64_t Read = In.Got - Unread;
  if (Sample.Points.size() < 1000 || Read == 0) return 0.0;
  return static_cast<double>(Sample.Points.size()) / static_cast<double>(Read);
}

// Room for about Bytes of input at Density, and a tenth more: pages not
// written are not taken, so too much room costs address space only, and a
// table that does not grow is not copied.
void Expect(double Density, uint64_t Bytes, std::vector<T_Point> *Points,
            std::vector<uint32_t> *Lines) {
  // "1 2\n" is the least a point takes
  const double Most = static_cast<double>(Bytes) / 4.0 + 1.0;
  const auto Count = static_cast<std::size_t>(
      std::min(Most, 1.1 * Density * static_cast<double>(Bytes)));
  Points->reserve(Points->size() + Count);
  Lines->reserve(Lines->size() + Count);
}

// A piece of the input, whole lines unless a line is longer than a block,
// parsed apart from the rest as if a record began where it begins.
struct T_Piece {
  std::string Text;
  bool Final = false;
  std::vector<T_Point> Points;
  std::vector<uint32_t> Lines;  // counted from 0 at the piece's start
  std::size_t Used = 0;         // the bytes of the plain lines read
  uint64_t Passed = 0;          // the line ends in them

  // Empty, with its storage kept for the next piece.
  void Clear() {
    Text.clear();
    Final = false;
    Points.clear();
    Lines.clear();
    Used = 0;
    Passed = 0;
  }
};

void Parse_Piece(const T_Layout &Layout, T_Piece *Piece) {
  T_Cursor Cursor{Piece->Text, 0, 0, Piece->Final};
  Plain_Lines(Layout, &Cursor, &Piece->Points, &Piece->Lines);
  Piece->Used = Cursor.Position;
  Piece->Passed = Cursor.Line;
}

struct T_Flight {
  std::unique_ptr<T_Piece> Piece;
  std::future<void> Done;  // not valid: parsed by the caller
};

T_Flight Launch(const T_Layout &Layout, std::unique_ptr<T_Piece> Piece) {
  T_Flight Flight{std::move(Piece), {}};
  try {
    Flight.Done = std::async(std::launch::async, Parse_Piece, std::cref(Layout),
                             Flight.Piece.get());
  } catch (const std::system_error &) {
    Parse_Piece(Layout, Flight.Piece.get());  // no thread to be had
  }
  return Flight;
}

// Takes a parsed piece into the sample. Its lines stand only if it begins
// where a record begins: when the serial reader has nothing pending. After
// its last plain line, or in place of all of them, the serial reader goes
// on, so an error is found, and named, as in a serial run.
bool Land(T_Flight *Flight, T_Read *R, std::string *Pending) {
  if (Flight->Done.valid()) Flight->Done.get();
  T_Piece &P = *Flight->Piece;
  if (!Pending->empty() || R->Line + P.Passed > UINT32_MAX) {
    Pending->append(P.Text);
  } else {
    T_Sample &S = *R->Sample;
    S.Points.insert(S.Points.end(), P.Points.begin(), P.Points.end());
    const auto Base = static_cast<uint32_t>(R->Line);
    for (const uint32_t Line : P.Lines) S.Lines.push_back(Base + Line);
    R->Line += P.Passed;
    Pending->assign(P.Text, P.Used, std::string::npos);
  }
  return Serial(R, Pending, P.Final);
}

// The pieces' storage, freed, to the system: the release of a mapped block
// raises glibc's threshold for mapping the next ones, so that most pieces
// come from the heap, which would keep them through the fit (4 MiB).
void Give_Back() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

// The rest of the input, in pieces parsed on Threads threads; each piece
// ends after the last line end of its blocks, and what follows that goes
// to the next. The storage of the pieces is taken once, by this thread,
// and used again for piece after piece: the memory of a read stays that of
// the pieces in flight and goes back to the system when it ends, instead
// of staying with the heap through the fit.
bool Parallel(T_Input *In, const T_Layout &Layout, unsigned Threads,
              double Density, T_Read *R, std::string *Pending) {
  std::string Tail = std::move(*Pending);
  Pending->clear();
  std::deque<T_Flight> Flights;
  std::vector<std::unique_ptr<T_Piece>> Spare;
  const auto Land_First = [&] {
    const bool Landed = Land(&Flights.front(), R, Pending);
    Flights.front().Piece->Clear();
    Spare.push_back(std::move(Flights.front().Piece));
    Flights.pop_front();
    return Landed;
  };
  bool Read = true;
  while (Read && !In->Final) {
    std::unique_ptr<T_Piece> Piece;
    if (Spare.empty()) {
      Piece = std::make_unique<T_Piece>();
    } else {
      Piece = std::move(Spare.back());
      Spare.pop_back();
    }
    Piece->Text.assign(Tail);
    Tail.clear();
    if (!Next_Block(In, &Piece->Text)) return false;
    Piece->Final = In->Final;
    const std::size_t End = Piece->Text.rfind('\n');
    if (!Piece->Final && End != std::string::npos) {
      Tail.assign(Piece->Text, End + 1, std::string::npos);
      Piece->Text.resize(End + 1);
    }
    Expect(Density, Piece->Text.size(), &Piece->Points, &Piece->Lines);
    Flights.push_back(Launch(Layout, std::move(Piece)));
    if (Flights.size() >= Threads) Read = Land_First();
  }
  while (Read && !Flights.empty()) Read = Land_First();
  return Read;  // pieces still in flight are waited for as they go
}

}  // namespace

unsigned Reader_Threads() {
  return std::max(1U, std::min(8U, std::thread::hardware_concurrency()));
}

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
  T_Input In{Path, Options.Block != 0 ? Options.Block : Reader_Block, Error};
  if (!Open(&In)) return false;
  const unsigned Threads =
      Options.Threads != 0 ? Options.Threads : Reader_Threads();
  T_Read R(Options, Name, Sample, Error);
  std::string Pending;  // the unread end of a record, and what follows
  T_Layout Layout{};
  bool Read = true;
  // The start of the input, until it has fixed how every line is read.
  while (Read && !In.Final && !Plain_Layout(R, &Layout))
    Read = Next_Block(&In, &Pending) && Serial(&R, &Pending, In.Final);
  const double Points_A_Byte = Density(In, Pending.size(), *Sample);
  if (Read && !In.Final && In.Size > In.Got)
    Expect(Points_A_Byte, In.Size - In.Got, &Sample->Points, &Sample->Lines);
  if (Read && !In.Final && Threads > 1) {
    Read = Parallel(&In, Layout, Threads, Points_A_Byte, &R, &Pending);
    Give_Back();
  }
  while (Read && !In.Final)
    Read = Next_Block(&In, &Pending) && Serial(&R, &Pending, In.Final);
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
