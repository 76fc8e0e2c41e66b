#include "fit/Reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

bool Separator(char c) { return c == ',' || c == ';' || c == '\t'; }

std::string_view Trim(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

// Splits a line (without its comment and line end) into fields.
void Split(std::string_view Line, std::vector<std::string_view> *Fields) {
  Fields->clear();
  std::size_t Start = 0;
  for (std::size_t i = 0; i <= Line.size(); i++) {
    if (i < Line.size() && !Separator(Line[i])) continue;
    std::string_view Piece = Trim(Line.substr(Start, i - Start));
    // Within a piece, runs of spaces separate fields too.
    if (Piece.empty()) {
      Fields->push_back(Piece);
    } else {
      while (!Piece.empty()) {
        const std::size_t Blank = Piece.find(' ');
        Fields->push_back(Piece.substr(0, Blank));
        if (Blank == std::string_view::npos) break;
        Piece = Trim(Piece.substr(Blank));
      }
    }
    Start = i + 1;
  }
}

// The next line of Text from *Position, without its line end and comment.
std::string_view Next_Line(std::string_view Text, std::size_t *Position) {
  const std::size_t End = Text.find('\n', *Position);
  const std::size_t Stop = End == std::string_view::npos ? Text.size() : End;
  std::string_view Line = Text.substr(*Position, Stop - *Position);
  *Position = End == std::string_view::npos ? Text.size() + 1 : End + 1;
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  const std::size_t Hash = Line.find('#');
  if (Hash != std::string_view::npos) Line = Line.substr(0, Hash);
  return Line;
}

bool Blank(std::string_view Line) {
  return std::all_of(Line.begin(), Line.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

bool Digits(std::string_view Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// Resolves one column of --columns to a 0-based index.
bool Resolve(std::string_view Choice, const std::vector<std::string> &Header,
             std::size_t *Index, std::string *Error) {
  if (Digits(Choice)) {
    unsigned long Number = 0;
    const auto Result =
        std::from_chars(Choice.data(), Choice.data() + Choice.size(), Number);
    if (Result.ec != std::errc() || Number == 0 || Number > 100000) {
      *Error = "--columns: column " + Reader_Quote(Choice) +
               " is not a column number (columns count from 1)";
      return false;
    }
    *Index = Number - 1;
    return true;
  }
  if (Header.empty()) {
    *Error = "--columns: '" + Reader_Quote(Choice) +
             "' is a column name, but the input has no header line";
    return false;
  }
  for (std::size_t i = 0; i < Header.size(); i++)
    if (Header[i] == Choice) {
      *Index = i;
      return true;
    }
  std::string Names;
  for (const std::string &Name : Header)
    Names += (Names.empty() ? "" : ", ") + Reader_Quote(Name);
  *Error = "--columns: no column named '" + Reader_Quote(Choice) +
           "'; the header names: " + Names;
  return false;
}

bool Choose(const std::string &Columns, const std::vector<std::string> &Header,
            std::size_t *X, std::size_t *Y, std::string *Error) {
  if (Columns.empty()) {
    *X = 0;
    *Y = 1;
    return true;
  }
  const std::size_t Comma = Columns.find(',');
  if (Comma == std::string::npos ||
      Columns.find(',', Comma + 1) != std::string::npos) {
    *Error = "--columns wants two columns, as in 2,3 or x,y; got '" +
             Reader_Quote(Columns) + "'";
    return false;
  }
  const std::string_view All(Columns);
  if (!Resolve(Trim(All.substr(0, Comma)), Header, X, Error) ||
      !Resolve(Trim(All.substr(Comma + 1)), Header, Y, Error))
    return false;
  if (*X == *Y) {
    *Error = "--columns: x and y are the same column";
    return false;
  }
  return true;
}

std::string Where(const std::string &Name, uint32_t Line, std::size_t Column) {
  return Name + ":" + std::to_string(Line) + ": column " +
         std::to_string(Column + 1) + ": ";
}

// A first line names the columns when one of its fields is not a number;
// an empty field, as a trailing separator leaves, names nothing.
bool Names_Columns(const std::vector<std::string_view> &Fields) {
  double Ignored = 0.0;
  return std::any_of(Fields.begin(), Fields.end(), [&](std::string_view F) {
    return !F.empty() &&
           Reader_Number(F, &Ignored) == Number_Status::Not_A_Number;
  });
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

// The value in column c of a line's fields.
bool Coordinate(const std::vector<std::string_view> &Fields, std::size_t c,
                const std::string &Name, uint32_t Line, double *Value,
                std::string *Error) {
  if (c >= Fields.size() || Fields[c].empty()) {
    *Error = Where(Name, Line, c) + "no value";
    return false;
  }
  const char *Why = Problem(Reader_Number(Fields[c], Value));
  if (Why == nullptr) return true;
  *Error = Where(Name, Line, c) + "'" + Reader_Quote(Fields[c]) + "' " + Why;
  return false;
}

// Reader_Parse without the clean-up: on false, Sample may hold the points
// of the lines before the bad one.
bool Parse(std::string_view Text, const std::string &Name,
           const std::string &Columns, T_Sample *Sample, std::string *Error) {
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  std::vector<std::string_view> Fields;
  std::size_t X = 0;
  std::size_t Y = 1;
  bool First = true;
  std::size_t Position = 0;
  uint32_t Line_Number = 0;
  while (Position <= Text.size()) {
    const std::string_view Line = Next_Line(Text, &Position);
    if (Line_Number == UINT32_MAX) {
      *Error = Name + ": more than 4294967295 lines";
      return false;
    }
    Line_Number++;
    if (Blank(Line)) continue;
    Split(Line, &Fields);
    if (First) {
      First = false;
      const bool Names = Names_Columns(Fields);
      const std::vector<std::string> Header =
          Names ? std::vector<std::string>(Fields.begin(), Fields.end())
                : std::vector<std::string>();
      if (!Choose(Columns, Header, &X, &Y, Error)) return false;
      if (Names) continue;
    }
    T_Point P{};
    if (!Coordinate(Fields, X, Name, Line_Number, &P.X, Error) ||
        !Coordinate(Fields, Y, Name, Line_Number, &P.Y, Error))
      return false;
    Sample->Points.push_back(P);
    Sample->Lines.push_back(Line_Number);
  }
  // Input without a line to read still gets its column choice checked.
  return !First || Choose(Columns, {}, &X, &Y, Error);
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

std::string Reader_Quote(std::string_view Text) {
  constexpr std::size_t Longest = 40;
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
                  const std::string &Columns, T_Sample *Sample,
                  std::string *Error) {
  Sample->Points.clear();
  Sample->Lines.clear();
  if (Parse(Text, Name, Columns, Sample, Error)) return true;
  Sample->Points.clear();  // nothing is kept from input with an error
  Sample->Lines.clear();
  return false;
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
