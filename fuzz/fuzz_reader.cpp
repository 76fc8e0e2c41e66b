// The tool's reader with any bytes, any column choice and any decimal
// rule: it either keeps finite points from increasing lines, or refuses
// with one printable line. And the points it keeps, with points from any
// bits, written back with the shortest digits in an export form the input
// picks (separator, decimal comma, quotes, header, label column, comments,
// CRLF, byte-order mark), read back as the same doubles, bit for bit, from
// the lines they were written on.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fit/read/Reader.h"
#include "fuzz_support.h"

namespace {

uint64_t Bits(double Value) {
  uint64_t Word = 0;
  std::memcpy(&Word, &Value, sizeof Word);
  return Word;
}

const Reader_Decimal Decimals[] = {
    Reader_Decimal::Detect, Reader_Decimal::Comma, Reader_Decimal::Point};

// An export form: how the points are written out.
struct T_Form {
  char Separator;  // ',', ';', '\t' or ' '
  bool Comma;      // decimal commas
  bool Quoted;     // every field in quotes
  bool Header;
  int Label;  // 0 none, 1 a label column first, 2 last
  bool Crlf;
  bool Bom;
  bool Comments;
  uint8_t Label_Kind;
};

T_Form Form_Of(uint8_t A, uint8_t B) {
  T_Form F{};
  F.Separator = ",;\t "[A & 3];
  F.Comma = (A & 4) != 0;
  F.Quoted = (A & 8) != 0;
  F.Header = (A & 16) != 0;
  F.Label = (A >> 5) % 3;
  F.Crlf = (B & 1) != 0;
  F.Bom = (B & 2) != 0;
  F.Comments = (B & 4) != 0;
  F.Label_Kind = static_cast<uint8_t>(B >> 3);
  return F;
}

// A field written as RFC 4180 writes it: in quotes, quotes doubled.
std::string Quote(std::string_view Text) {
  std::string Out = "\"";
  for (char c : Text) Out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return Out + "\"";
}

std::string Number(double Value, const T_Form &F) {
  char Text[32];
  const auto Result = std::to_chars(Text, Text + sizeof Text, Value);
  std::string Out(Text, Result.ptr);
  if (F.Comma)
    for (char &c : Out)
      if (c == '.') c = ',';
  // A decimal comma needs quotes where a comma would separate fields: in a
  // ',' file, and on the first line of one split at blanks.
  const bool Needs = F.Comma && (F.Separator == ',' || F.Separator == ' ');
  return F.Quoted || Needs ? Quote(Out) : Out;
}

// Labels that try the quoting: a doubled quote, every separator, a '#', a
// line break, or plain text; the ones with more than letters are quoted.
std::string Label_Text(std::size_t i, const T_Form &F) {
  const char *const Kinds[] = {"P",          "say \"hi\"", "a,b;c\td", "#3",
                               "two\nlines", "X [mm]",     "",         "-"};
  return std::string(Kinds[(F.Label_Kind + i) % 8]) + std::to_string(i);
}

std::string Label(std::size_t i, const T_Form &F, uint64_t *Extra_Lines) {
  const std::string Text = Label_Text(i, F);
  const bool Plain = Text.find_first_of("\" ,;\t#\n") == std::string::npos;
  if (Text.find('\n') != std::string::npos) (*Extra_Lines)++;
  return Plain && !F.Quoted ? Text : Quote(Text);
}

void Line_End(const T_Form &F, std::string *Out, uint64_t *Line) {
  *Out += F.Crlf ? "\r\n" : "\n";
  (*Line)++;
}

// Points written in form F; *Lines the line each is on.
std::string Write(const std::vector<T_Point> &Points, const T_Form &F,
                  std::vector<uint32_t> *Lines) {
  std::string Out = F.Bom ? "\xEF\xBB\xBF" : "";
  uint64_t Line = 1;
  const std::string Sep(1, F.Separator);
  if (F.Comments) {
    Out += "# exported \"by hand\"; x, y";
    Line_End(F, &Out, &Line);
    Line_End(F, &Out, &Line);
  }
  if (F.Header) {
    const std::string X = "X [mm]";
    const std::string Y = "y";
    const std::string Names = Quote(X) + Sep + (F.Quoted ? Quote(Y) : Y);
    Out += F.Label == 1   ? Quote("id") + Sep + Names
           : F.Label == 2 ? Names + Sep + Quote("label")
                          : Names;
    Line_End(F, &Out, &Line);
  }
  for (std::size_t i = 0; i < Points.size(); i++) {
    Lines->push_back(static_cast<uint32_t>(Line));
    uint64_t Extra = 0;
    const std::string Values =
        Number(Points[i].X, F) + Sep + Number(Points[i].Y, F);
    Out += F.Label == 1   ? Label(i, F, &Extra) + Sep + Values
           : F.Label == 2 ? Values + Sep + Label(i, F, &Extra)
                          : Values;
    Line += Extra;
    if (F.Comments && i % 2 == 0) Out += " # probe " + std::to_string(i);
    Line_End(F, &Out, &Line);
    if (F.Comments && i % 3 == 1) Line_End(F, &Out, &Line);
  }
  return Out;
}

T_Reader_Options Options_For(const T_Form &F) {
  T_Reader_Options Options;
  if (F.Label == 1) Options.Columns = F.Header ? "x [mm],Y" : "2,3";
  // Only ';' and tabs imply the decimal comma; a ',' file or one split at
  // blanks says so by the option.
  const bool Implied = F.Separator == ';' || F.Separator == '\t';
  if (F.Comma && !Implied) Options.Decimal = Reader_Decimal::Comma;
  if (!F.Comma && !Implied && (F.Label_Kind & 1) != 0)
    Options.Decimal = Reader_Decimal::Point;
  return Options;
}

void Check_Round_Trip(const std::vector<T_Point> &Points, const T_Form &F) {
  std::vector<uint32_t> Lines;
  const std::string Text = Write(Points, F, &Lines);
  T_Sample Back;
  std::string Error;
  const bool Read = Reader_Parse(Text, "again", Options_For(F), &Back, &Error);
  if (!Read || Back.Points.size() != Points.size())
    std::fprintf(stderr, "%s\n--- written:\n%s---\n", Error.c_str(),
                 Text.c_str());
  REQUIRE(Read);
  REQUIRE(Back.Points.size() == Points.size());
  for (std::size_t i = 0; i < Points.size(); i++) {
    REQUIRE(Bits(Back.Points[i].X) == Bits(Points[i].X));
    REQUIRE(Bits(Back.Points[i].Y) == Bits(Points[i].Y));
    REQUIRE(Back.Lines[i] == Lines[i]);
  }
  if (F.Label == 0) return;
  // The labels as a group column: each point's own, as written, unquoted.
  T_Reader_Options Grouped = Options_For(F);
  Grouped.Group = F.Label == 1 ? "1" : "3";
  T_Sample Groups;
  REQUIRE(Reader_Parse(Text, "again", Grouped, &Groups, &Error));
  REQUIRE(Groups.Points.size() == Points.size());
  REQUIRE(Groups.Group_Of.size() == Points.size());
  for (std::size_t i = 0; i < Points.size(); i++) {
    REQUIRE(Groups.Group_Of[i] < Groups.Group_Names.size());
    REQUIRE(Groups.Group_Names[Groups.Group_Of[i]] == Label_Text(i, F));
  }
}

// Finite doubles from any bits, 16 bytes a point.
std::vector<T_Point> Points_Of(std::string_view Bytes) {
  std::vector<T_Point> Points;
  for (std::size_t i = 0; i + 16 <= Bytes.size() && Points.size() < 8;
       i += 16) {
    T_Point P{};
    std::memcpy(&P.X, Bytes.data() + i, 8);
    std::memcpy(&P.Y, Bytes.data() + i + 8, 8);
    if (std::isfinite(P.X) && std::isfinite(P.Y)) Points.push_back(P);
  }
  return Points;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, std::size_t Size) {
  if (Size < 2) return 0;
  // Two bytes choose the decimal rule and the export form; then, up to a
  // NUL, the columns; the rest is the text.
  const T_Form Form = Form_Of(Data[0], Data[1]);
  const std::string_view All(reinterpret_cast<const char *>(Data + 2),
                             Size - 2);
  const std::size_t Split = All.find('\0');
  const bool Chosen = Split != std::string_view::npos && Split <= 16;
  T_Reader_Options Options;
  Options.Columns = std::string(Chosen ? All.substr(0, Split) : "");
  Options.Decimal = Decimals[(Data[1] >> 6) % 3];
  const std::string_view Text = Chosen ? All.substr(Split + 1) : All;

  T_Sample Sample;
  std::string Error;
  if (!Reader_Parse(Text, "in", Options, &Sample, &Error)) {
    REQUIRE(One_Printable_Line(Error));
    REQUIRE(Sample.Points.empty() && Sample.Lines.empty());
  }
  REQUIRE(Sample.Points.size() == Sample.Lines.size());
  for (std::size_t i = 0; i < Sample.Points.size(); i++) {
    REQUIRE(std::isfinite(Sample.Points[i].X));
    REQUIRE(std::isfinite(Sample.Points[i].Y));
    REQUIRE(Sample.Lines[i] >= 1);
    if (i > 0) REQUIRE(Sample.Lines[i] > Sample.Lines[i - 1]);
  }

  std::vector<T_Point> Points = Sample.Points;
  if (Points.size() > 64) Points.resize(64);
  for (const T_Point &P : Points_Of(Text)) Points.push_back(P);
  Check_Round_Trip(Points, Form);
  return 0;
}
