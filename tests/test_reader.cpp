// The tool's reader, and the text of its numbers.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fit/read/Reader.h"
#include "fit/report/Text.h"
#include "programs.h"
#include "reading.h"
#include "support.h"

namespace {

// Checks how text becomes doubles, points, source lines, groups and weights, or else an exact
// error message. Small inputs go to Reader_Parse against tables of expected results. Larger ones
// are written to a scratch file and read by Reader_Read in different block sizes and thread
// counts, and there the outcome of Reader_Parse on the same text is the reference. Parsed and
// Read_File wrap these two calls into a T_Outcome, which Same compares. Doubles are compared as
// 64-bit words wherever a lost sign of zero or a last-place error must show.
uint64_t Bits(double Value) {
  uint64_t Word;
  std::memcpy(&Word, &Value, sizeof Word);
  return Word;
}

// The very same double, bit for bit: -0 differs from +0.
::testing::AssertionResult SameDouble(double Expected, double Actual) {
  // Comparing the words instead of the values also lets a NaN match a NaN with the same bits,
  // which == would refuse.
  if (Bits(Expected) == Bits(Actual)) return ::testing::AssertionSuccess();
  // Hexadecimal output shows a finite double exactly, so two values that differ in their last bit
  // also look different in the failure message, where the default six digits would print them
  // alike.
  return ::testing::AssertionFailure()
         << "expected " << std::hexfloat << Expected << ", got " << Actual;
}

// Value counts only where Status is Ok. The other rows hold 0 as a filler, because the test then
// checks that the output was left as it was.
struct NumberCase {
  const char *Text;
  Number_Status Status;
  double Value;
};

TEST(ReaderNumber, DecimalAndExponentNotationOnly) {
  // The rows at the ends of the range come in pairs: 4.9e-324 still rounds to the least subnormal
  // and is Ok, while 1e-400 would round to zero and is Out_Of_Range instead of a silent 0.
  // Likewise 1.7976931348623157e308 is the largest finite double, and 1e309 is refused, not turned
  // into infinity.
  const NumberCase Cases[] = {
      {"1.5", Number_Status::Ok, 1.5},
      {"+2", Number_Status::Ok, 2.0},
      {"-0", Number_Status::Ok, -0.0},
      {"1e3", Number_Status::Ok, 1000.0},
      {"-2.5E-1", Number_Status::Ok, -0.25},
      {".5", Number_Status::Ok, 0.5},
      {"5.", Number_Status::Ok, 5.0},
      // Correctly rounded to double precision.
      {"0.1", Number_Status::Ok, 0x1.999999999999ap-4},
      // Survey coordinates keep their tenths of a millimetre: single
      // precision would make these 6102346 and 589634.3125.
      {"6102345.7711", Number_Status::Ok, 0x1.747527159b3dp+22},
      {"589634.2898", Number_Status::Ok, 0x1.1fe849460aa65p+19},
      // Halfway between two doubles, to the even one.
      {"9007199254740993", Number_Status::Ok, 0x1p+53},
      {"1.7976931348623157e308", Number_Status::Ok, 0x1.fffffffffffffp+1023},
      {"1e39", Number_Status::Ok, 1e39},
      {"1e-40", Number_Status::Ok, 1e-40},
      {"4.9e-324", Number_Status::Ok, 0x1p-1074},  // the least subnormal
      {"1e309", Number_Status::Out_Of_Range, 0},
      {"-1e309", Number_Status::Out_Of_Range, 0},
      {"1e-400", Number_Status::Out_Of_Range, 0},
      {"nan", Number_Status::Not_Finite, 0},
      {"inf", Number_Status::Not_Finite, 0},
      {"-Infinity", Number_Status::Not_Finite, 0},
      {"l.25", Number_Status::Not_A_Number, 0},
      {"1,5", Number_Status::Not_A_Number, 0},
      {"0x10", Number_Status::Not_A_Number, 0},
      {"", Number_Status::Not_A_Number, 0},
      {"+", Number_Status::Not_A_Number, 0},
      {"+-1", Number_Status::Not_A_Number, 0},
      {"--1", Number_Status::Not_A_Number, 0},
      {"1e", Number_Status::Not_A_Number, 0},
      {" 1", Number_Status::Not_A_Number, 0},
      {"1 ", Number_Status::Not_A_Number, 0},
  };
  for (const NumberCase &K : Cases) {
    SCOPED_TRACE(K.Text);
    // 42 is a marker that no row of the table expects. After a refusal it must still be there,
    // which shows that Reader_Number writes its output on success alone.
    double Value = 42.0;
    EXPECT_EQ(Reader_Number(K.Text, &Value), K.Status);
    if (K.Status == Number_Status::Ok)
      EXPECT_TRUE(SameDouble(K.Value, Value));
    else
      EXPECT_TRUE(SameDouble(42.0, Value));
  }
}

::testing::AssertionResult Reads(const std::string &Text,
                                 const T_Reader_Options &Options,
                                 const std::vector<T_Point> &Points,
                                 const std::vector<uint32_t> &Lines) {
  T_Sample Sample;
  std::string Error;
  // The name "in" stands for the input in messages, so a refused line is reported as in:LINE:
  // followed by the reason.
  if (!Reader_Parse(Text, "in", Options, &Sample, &Error))
    return ::testing::AssertionFailure() << "refused: " << Error;
  // The counts must agree before the loop below, which indexes the sample by the number of
  // expected points. The caller has to pass as many expected lines as points, since Lines is read
  // with the same index.
  if (Sample.Points.size() != Points.size())
    return ::testing::AssertionFailure()
           << Sample.Points.size() << " points, expected " << Points.size();
  for (std::size_t i = 0; i < Points.size(); i++) {
    if (Bits(Sample.Points[i].X) != Bits(Points[i].X) ||
        Bits(Sample.Points[i].Y) != Bits(Points[i].Y))
      return ::testing::AssertionFailure()
             << "point " << i << ": " << Sample.Points[i].X << ", "
             << Sample.Points[i].Y;
    // The line is the one in the input text, counted from 1, with blank lines, comments and the
    // header included. It is what lets a later message point back into the user's file.
    if (Sample.Lines[i] != Lines[i])
      return ::testing::AssertionFailure()
             << "point " << i << " from line " << Sample.Lines[i]
             << ", expected " << Lines[i];
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Reads(const std::string &Text,
                                 const std::string &Columns,
                                 const std::vector<T_Point> &Points,
                                 const std::vector<uint32_t> &Lines) {
  // This overload sets the choice of columns and leaves every other option at its default. An
  // empty string chooses no columns, and the first two are then read.
  T_Reader_Options Options;
  Options.Columns = Columns;
  return Reads(Text, Options, Points, Lines);
}

TEST(ReaderParse, SeparatorsOfEveryKind) {
  // Each spelling must give the single point (1, 2). Blanks around a ',' belong to the separator
  // and not to a field, so "1 , 2" has two fields, and separators left over at the end of a line
  // do no harm.
  for (const char *Line : {"1,2", "1;2", "1\t2", "1   2", "1 , 2", " 1 2 ",
                           "1,2,", "1;2;;", "+1 2e0"}) {
    SCOPED_TRACE(Line);
    EXPECT_TRUE(Reads(std::string(Line) + "\n", "", {{1, 2}}, {1}));
  }
}

TEST(ReaderParse, CommentsBlankLinesLineEndsAndByteOrderMark) {
  const std::string Text =
      "\xEF\xBB\xBF# exported 2026-12-01\r\n"
      "\r\n"
      "0,1   # first probe\r\n"
      "   \t \r\n"
      "1,0\r\n"
      "# 2,2\n"
      "2,1";  // no line end at the end
  EXPECT_TRUE(Reads(Text, "", {{0, 1}, {1, 0}, {2, 1}}, {3, 5, 7}));
  // Input without any point is read successfully and gives an empty sample. It is no error for the
  // reader.
  EXPECT_TRUE(Reads("", "", {}, {}));
  EXPECT_TRUE(Reads("# nothing but a comment\n\n", "", {}, {}));
}

TEST(ReaderParse, HeaderNamesTheColumns) {
  const std::string Text = "id;x;y;z\n7;0;1;5\n8;1;0;5\n";
  EXPECT_TRUE(Reads(Text, "x,y", {{0, 1}, {1, 0}}, {2, 3}));
  EXPECT_TRUE(Reads(Text, "y, x", {{1, 0}, {0, 1}}, {2, 3}));
  EXPECT_TRUE(Reads(Text, "2,4", {{0, 5}, {1, 5}}, {2, 3}));
  // A first line with a number is data: its text columns are labels.
  EXPECT_TRUE(Reads("1;2;hole A\n0;1;hole B\n", "", {{1, 2}, {0, 1}}, {1, 2}));
  // Without a header the first line is data.
  EXPECT_TRUE(Reads("7;0;1\n", "3,2", {{1, 0}}, {1}));
}

struct ErrorCase {
  const char *Name;
  std::string Text;
  const char *Columns;
  const char *Message;
};

TEST(ReaderParse, ErrorsNameTheLineTheColumnAndTheText) {
  const ErrorCase Cases[] = {
      {"not a number", "x,y\n0,1\n1,l.25\n", "",
       "in:3: column 2: 'l.25' is not a number"},
      {"NaN", "0,1\nnan,0\n", "",
       "in:2: column 1: 'nan' is not a finite number"},
      {"infinity", "0,1\n1,-inf\n", "",
       "in:2: column 2: '-inf' is not a finite number"},
      {"out of range", "0,1\n1e309,0\n", "",
       "in:2: column 1: '1e309' is out of double-precision range"},
      {"missing value", "0,1\n1\n", "", "in:2: column 2: no value"},
      // Whole numbers leave the decimal mark open; the first mark decides.
      {"mark decided late", "x;y\n1;2\n3;4\n1.5;2\n2,5;1\n", "",
       "in:5: column 1: '2,5' has a decimal comma, but line 4 has a decimal "
       "point"},
      {"empty field", "0,1\n,1\n", "", "in:2: column 1: no value"},
      {"chosen column missing", "0,1,2\n0,1\n", "1,3",
       "in:2: column 3: no value"},
      {"control bytes are escaped", "0,1\n1,\x1b[2J\n", "",
       "in:2: column 2: '\\x1b[2J' is not a number"},
      {"long text is cut", "0,1\n1," + std::string(100, '9') + "x\n", "",
       "in:2: column 2: '9999999999999999999999999999999999999999...' is not a "
       "number"},
      {"unknown column name", "x,y\n0,1\n", "x,z",
       "--columns: no column named 'z'; the header names: x, y"},
      {"name without header", "0,1\n", "x,y",
       "--columns: 'x' is a column name, but the input has no header line"},
      {"a first line with a number and NaN is data", "1,nan\n", "",
       "in:1: column 2: 'nan' is not a finite number"},
      {"a number too large is a number, not a name", "x,1e999\n", "",
       "in:1: column 1: 'x' is not a number"},
      {"column zero", "0,1\n", "0,1",
       "--columns: column 0 is not a column number (columns count from 1)"},
      {"a column beyond any number", "0,1\n", "1,18446744073709551616",
       "--columns: column 18446744073709551616 is not a column number "
       "(columns count from 1)"},
      {"a column far beyond the line's", "0,1\n", "1,18446744073709551615",
       "in:1: column 18446744073709551615: no value"},
      {"one column", "0,1\n", "1",
       "--columns wants two columns, as in 2,3 or x,y; got '1'"},
      {"same column twice", "0,1\n", "2,2",
       "--columns: x and y are the same column"},
      {"bad choice, empty input", "", "x,y",
       "--columns: 'x' is a column name, but the input has no header line"},
  };
  for (const ErrorCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Sample Sample;
    std::string Error;
    EXPECT_FALSE(Reader_Parse(K.Text, "in", K.Columns, &Sample, &Error));
    // The whole message is compared, so a change to its wording, its quoting or its line and
    // column numbers has to be made in the table too.
    EXPECT_EQ(Error, K.Message);
    EXPECT_TRUE(Sample.Points.empty());
    EXPECT_TRUE(Sample.Lines.empty());
  }
}

// A column is any the lines have: no count of columns is too many.
TEST(Reader, ColumnsFarToTheRightAreRead) {
  constexpr std::size_t Width = 150000;
  std::string Text;
  for (const char *Pair : {"0,1", "1,0", "2,1", "1,2"}) {
    // This writes Width - 2 = 149998 filler fields, so the pair after them lands in columns 149999
    // and 150000. A line comes to 299999 characters and its line end, which keeps it below the 1
    // MiB limit.
    for (std::size_t k = 0; k + 2 < Width; k++) Text += "7,";
    Text += std::string(Pair) + "\n";
  }
  T_Sample Sample;
  std::string Error;
  ASSERT_TRUE(Reader_Parse(Text, "in", "149999,150000", &Sample, &Error))
      << Error;
  ASSERT_EQ(Sample.Points.size(), 4u);
  EXPECT_EQ(Sample.Points[3].X, 1.0);
  EXPECT_EQ(Sample.Points[3].Y, 2.0);
  // One column past the end is an error on the first line, not a value taken from the next line.
  // Without a header there is nothing to check the choice against before the data.
  EXPECT_FALSE(Reader_Parse(Text, "in", "149999,150001", &Sample, &Error));
  EXPECT_EQ(Error, "in:1: column 150001: no value");
}

// Builds options with the given columns and decimal mark and leaves the rest at their defaults.
// With Detect the reader finds the mark in the input itself, and with Point or Comma a number that
// uses the other mark is refused.
T_Reader_Options With(const char *Columns,
                      Reader_Decimal Decimal = Reader_Decimal::Detect) {
  T_Reader_Options Options;
  Options.Columns = Columns;
  Options.Decimal = Decimal;
  return Options;
}

struct ExportCase {
  const char *Name;
  std::string Text;
  T_Reader_Options Options;
  // Points and Lines run in parallel: entry i of Lines is the line on which the record of point i
  // begins.
  std::vector<T_Point> Points;
  std::vector<uint32_t> Lines;
};

// Each form as a measuring program or a spreadsheet writes it.
TEST(ReaderParse, ExportForms) {
  const ExportCase Cases[] = {
      {"European: ';', decimal commas, a header with units",
       "Punkt;X [mm];Y [mm]\r\n1;12,5;-3,25\r\n2;0,125;1,5e-3\r\n",
       With("X [mm],Y [mm]"),
       {{12.5, -3.25}, {0.125, 1.5e-3}},
       {2, 3}},
      {"European, names in another case",
       "Punkt;X [mm];Y [mm]\n1;12,5;-3,25\n",
       With("x [mm], y [MM]"),
       {{12.5, -3.25}},
       {2}},
      {"a header whose names read as values no coordinate has",
       "NaN,x,Inf,y,nan,infinity,-INF\n9,0.5,9,2,9,9,9\n",
       With("x,y"),
       {{0.5, 2}},
       {2}},
      {"a header of such names alone, chosen by number",
       "nan;inf\n1;2\n",
       With(""),
       {{1, 2}},
       {2}},
      {"';' with decimal points",
       "x;y\n1.5;2\n-0.25;4\n",
       With(""),
       {{1.5, 2}, {-0.25, 4}},
       {2, 3}},
      {"quoted CSV",
       "\"x\",\"y\"\n\"10\",\"20\"\n\"-1.5\" , \"2.25\"\n",
       With("x,y"),
       {{10, 20}, {-1.5, 2.25}},
       {2, 3}},
      {"quotes doubled, separators, '#' and a line break inside",
       "label,x,y\n\"bore \"\"A\"\", #1, top\",1,2\n\"two\nlines\",3,4\n"
       "x5,5,6 # a comment\n",
       With("x,y"),
       {{1, 2}, {3, 4}, {5, 6}},
       {2, 3, 5}},
      {"a label column on every line",
       "1,0,ok\n0,1,ok\n-1,0,ok\n",
       With(""),
       {{1, 0}, {0, 1}, {-1, 0}},
       {1, 2, 3}},
      {"a point id first, with a header",
       "id,x,y\nP1,1,2\nP2,3,4\n",
       With("x,y"),
       {{1, 2}, {3, 4}},
       {2, 3}},
      {"a point id first, numbered, no header",
       "101 1.5 2.5\n102 3 4\n",
       With("2,3"),
       {{1.5, 2.5}, {3, 4}},
       {1, 2}},
      {"tab-separated, names with spaces",
       "X [mm]\tY [mm]\n1.5\t2.5\n  3\t 4 \n",
       With("X [mm],Y [mm]"),
       {{1.5, 2.5}, {3, 4}},
       {2, 3}},
      {"tab-separated, decimal commas",
       "1,5\t2,5\n",
       With(""),
       {{1.5, 2.5}},
       {1}},
      {"blanks, quoted names",
       "\"X [mm]\"  \"Y [mm]\"\n1 2\n",
       With("X [mm],Y [mm]"),
       {{1, 2}},
       {2}},
      {"spreadsheet rows of empty cells are skipped",
       "x;y\n1;2\n;\n ; \n3;4\n",
       With(""),
       {{1, 2}, {3, 4}},
       {2, 5}},
      {"a trailing separator on every line",
       "x;y;\n1;2;\n",
       With(""),
       {{1, 2}},
       {2}},
      {"--decimal-comma on a ',' file of quoted numbers",
       "\"1,5\",\"-2,25\"\n",
       With("", Reader_Decimal::Comma),
       {{1.5, -2.25}},
       {1}},
      {"--decimal-point on a ';' file",
       "1.5;2\n",
       With("", Reader_Decimal::Point),
       {{1.5, 2}},
       {1}},
      {"byte-order mark, CRLF and comments before the header",
       "\xEF\xBB\xBF# probe run 7\r\n\r\n\"x\";\"y\"\r\n1,5;2\r\n",
       With(""),
       {{1.5, 2}},
       {4}},
      {"a line just 1 MiB long, its CRLF aside",
       "1," + std::string(Reader_Longest_Line - 3, '0') + "5\r\n",
       With(""),
       {{1, 5}},
       {1}},
  };
  for (const ExportCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    EXPECT_TRUE(Reads(K.Text, K.Options, K.Points, K.Lines));
  }
}

// Like ErrorCase, but with full options, so that a row can also fix the decimal mark. Message is
// the complete text expected.
struct RefusedCase {
  const char *Name;
  std::string Text;
  T_Reader_Options Options;
  std::string Message;
};

std::string Repeated(const std::string &Text, std::size_t Count) {
  std::string Out;
  for (std::size_t k = 0; k < Count; k++) Out += Text;
  return Out;
}

// Builds a header of numbered names: Names(3) is c1;c2;c3 and a line end. With 20 names the error
// lists the first 8 and sums up the other 12, so a wide header cannot flood the message.
std::string Names(int Count) {
  std::string Header;
  for (int i = 1; i <= Count; i++)
    Header += (i > 1 ? ";" : "") + std::string("c") + std::to_string(i);
  return Header + "\n";
}

// Input that used to be misread or dropped, and the other errors of the
// rules that prevent it.
TEST(ReaderParse, RefusedRatherThanMisread) {
  const RefusedCase Cases[] = {
      {"a typo on line 1", "10mm,0\n0,1\n-1,0\n", With(""),
       "in:1: column 1: '10mm' is not a number"},
      {"a letter O on line 1", "0.7071,O.7071\n1,0\n", With(""),
       "in:1: column 2: 'O.7071' is not a number"},
      {"a header over rows of four fields", "X;Y\n1;2;3;4\n", With(""),
       "in:2: 4 fields, but the header on line 1 names 2"},
      {"decimal commas in a ',' file", "x,y\n1,25,3,5\n", With(""),
       "in:2: 4 fields, but the header on line 1 names 2"},
      {"decimal commas read as points", "1,5;2\n",
       With("", Reader_Decimal::Point),
       "in:1: column 1: '1,5' is not a number"},
      {"decimal points where commas are asked for", "1.5;2\n",
       With("", Reader_Decimal::Comma),
       "in:1: column 1: '1.5' is not a number"},
      {"a decimal point after decimal commas", "1,5;2\n3;4\n1.5;2\n", With(""),
       "in:3: column 1: '1.5' has a decimal point, but line 1 has a decimal "
       "comma"},
      {"a decimal comma after decimal points", "1.5\t2\n3\t4,5\n", With(""),
       "in:2: column 2: '4,5' has a decimal comma, but line 1 has a decimal "
       "point"},
      {"a thousands separator", "x;y\n1.234,5;2\n", With(""),
       "in:2: column 1: '1.234,5' is not a number"},
      {"a quoted field that does not end", "1,\"2\n3,4\n", With(""),
       "in:1: column 2: the quoted field does not end"},
      {"text after the closing quote", "x,y\n\"1\"2,3\n", With(""),
       "in:2: column 1: text after the closing quote"},
      {"an error on the line a quoted line break leads to",
       "l,x,y\n\"a\nb\",1,2\n\"c\",3,z\n", With("x,y"),
       "in:4: column 3: 'z' is not a number"},
      {"names that differ in case only", "X;y;x2;X\n1;2;3;4\n", With("x,y"),
       "--columns: more than one column is named 'x': 1 'X', 4 'X'"},
      {"the same name twice", "x;x;y\n1;2;3\n", With("x,y"),
       "--columns: more than one column is named 'x': 1 'x', 2 'x'"},
      {"an unknown name among many", Names(20) + "1\n", With("c1,z"),
       "--columns: no column named 'z'; the header names: c1, c2, c3, c4, "
       "c5, c6, c7, c8, and 12 more"},
      {"a column beyond the header", "x;y\n1;2\n", With("1,3"),
       "--columns: no column 3; the header on line 1 names 2"},
      {"a line longer than 1 MiB",
       "1,2\n" + std::string(Reader_Longest_Line + 1, '5'), With(""),
       "in: line 2 is longer than 1 MiB"},
      {"a quote that never closes",
       "1,2\n\"" + std::string(2 * Reader_Longest_Line, 'a') + "\n", With(""),
       "in: the quoted field from line 2 runs on past 1 MiB without its "
       "closing quote (a record, with the line breaks in its quoted fields, "
       "is at most 1 MiB)"},
      {"a quoted field of many short lines, longer than 1 MiB",
       "1,2\n3,\"" + Repeated("a short line\n", 100000) + "\"\n", With(""),
       "in: the quoted field from line 2 runs on past 1 MiB without its "
       "closing quote (a record, with the line breaks in its quoted fields, "
       "is at most 1 MiB)"},
      {"a record of many lines, longer than 1 MiB after its quoted field",
       "1,2\n\"" + Repeated("a\n", 200000) + "\"," +
           std::string(700000, '5') + "\n",
       With(""),
       "in: the record of lines 2 to 200002 is longer than 1 MiB (a record, "
       "with the line breaks in its quoted fields, is at most 1 MiB)"},
      {"NUL bytes and no line end", std::string(3 * Reader_Longest_Line, '\0'),
       With(""), "in: line 1 is longer than 1 MiB"},
  };
  for (const RefusedCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Sample Sample;
    std::string Error;
    EXPECT_FALSE(Reader_Parse(K.Text, "in", K.Options, &Sample, &Error));
    EXPECT_EQ(Error, K.Message);
    EXPECT_TRUE(Sample.Points.empty());
  }
}

// The blocks a file is read in do not show: every record that straddles a
// block boundary, and an error past one, read as from the whole text.
TEST(ReaderRead, BlocksReadAsTheWholeText) {
  std::string Long = "\xEF\xBB\xBF\"id\";\"x\";\"y\"\r\n";
  // Grows the text to at least three times the longest record allowed. Record 0 has a quoted label
  // over two lines, the x value 0,25 and a y of "-0", so the test also covers records that span
  // lines, comments, decimal commas and the sign of zero.
  for (int i = 0; Long.size() < 3 * Reader_Longest_Line; i++)
    Long += (i % 7 == 0 ? "\"label\nwith a line break\""
                        : "P" + std::to_string(i)) +
            ";" + std::to_string(i) + ",25;-" + std::to_string(i % 97) +
            (i % 5 == 0 ? "  # note\r\n" : "\r\n");
  // Besides the whole text these are: a bad last record, which makes both readers fail far into
  // the input; the text without its final CRLF, which is the two characters cut off; an empty
  // input; and a header with no data.
  const std::string Texts[] = {Long, Long + "P;1;x\n",
                               Long.substr(0, Long.size() - 2), "", "x;y\n"};
  Scratch Directory;
  const std::string Path = Directory.File("points.csv");
  for (const std::string &Text : Texts) {
    Spill(Path, Text);
    T_Sample Whole;
    T_Sample Read;
    std::string Whole_Error;
    std::string Read_Error;
    const T_Reader_Options Options = With("x,y");
    const bool Parsed = Reader_Parse(Text, "in", Options, &Whole, &Whole_Error);
    // Success or failure, and the message below, must be those of the parse in memory. The
    // expected result is not written out here, since agreement between the two ways of reading is
    // what is tested.
    EXPECT_EQ(Reader_Read(Path, "in", Options, &Read, &Read_Error), Parsed);
    EXPECT_EQ(Read_Error, Whole_Error);
    // This has to stop the test on a mismatch, because the loop indexes both samples by one count.
    // For the text with the bad record both samples are empty and the loop does nothing.
    ASSERT_EQ(Read.Points.size(), Whole.Points.size());
    for (std::size_t i = 0; i < Read.Points.size(); i++) {
      EXPECT_TRUE(SameDouble(Whole.Points[i].X, Read.Points[i].X));
      EXPECT_TRUE(SameDouble(Whole.Points[i].Y, Read.Points[i].Y));
      EXPECT_EQ(Whole.Lines[i], Read.Lines[i]);
    }
  }
}

// What a sample and its error are, for comparing two reads of one input.
struct T_Outcome {
  // The reader's return value, false for a refusal. It has no default, so it must be set from the
  // call before two outcomes are compared.
  bool Read;
  std::string Error;
  T_Sample Sample;
};

::testing::AssertionResult Same(const T_Outcome &Expected,
                                const T_Outcome &Actual) {
  // The result and the message come first, because on a mismatch they explain more than the
  // differences in the points that follow from it.
  if (Actual.Read != Expected.Read || Actual.Error != Expected.Error)
    return ::testing::AssertionFailure()
           << "read " << Actual.Read << " '" << Actual.Error << "', expected "
           << Expected.Read << " '" << Expected.Error << "'";
  const T_Sample &E = Expected.Sample;
  const T_Sample &A = Actual.Sample;
  // Both lengths are checked up front, since the loop below reads Points and Lines of the two
  // samples with the same index.
  if (A.Points.size() != E.Points.size() || A.Lines.size() != E.Lines.size())
    return ::testing::AssertionFailure()
           << A.Points.size() << " points, expected " << E.Points.size();
  for (std::size_t i = 0; i < E.Points.size(); i++)
    if (Bits(A.Points[i].X) != Bits(E.Points[i].X) ||
        Bits(A.Points[i].Y) != Bits(E.Points[i].Y) || A.Lines[i] != E.Lines[i])
      return ::testing::AssertionFailure()
             << "point " << i << ": " << A.Points[i].X << ", " << A.Points[i].Y
             << " from line " << A.Lines[i] << ", expected " << E.Points[i].X
             << ", " << E.Points[i].Y << " from line " << E.Lines[i];
  // The message gives only the counts, so when these are equal the names themselves differ.
  if (A.Group_Names != E.Group_Names)
    return ::testing::AssertionFailure()
           << A.Group_Names.size() << " group names, expected "
           << E.Group_Names.size();
  if (A.Group_Of != E.Group_Of)
    return ::testing::AssertionFailure() << "the points' groups differ";
  // The sizes must be compared first: this form of std::equal takes its length from the first
  // range alone and would read past the end of a shorter second one.
  if (A.Weights.size() != E.Weights.size() ||
      !std::equal(A.Weights.begin(), A.Weights.end(), E.Weights.begin(),
                  [](double a, double b) { return Bits(a) == Bits(b); }))
    return ::testing::AssertionFailure() << "the points' weights differ";
  return ::testing::AssertionSuccess();
}

// Reads the whole text from memory in one call. The tests below use this outcome as the reference
// for reads from a file in blocks and on threads.
T_Outcome Parsed(const std::string &Text, const T_Reader_Options &Options) {
  T_Outcome O;
  O.Read = Reader_Parse(Text, "in", Options, &O.Sample, &O.Error);
  return O;
}

// An empty Group, the default here, means that no group column is chosen. Weights and Group take a
// column number or a name, as Columns does.
T_Reader_Options Weighed(const char *Columns, const char *Weights,
                         const char *Group = "") {
  T_Reader_Options Options = With(Columns);
  Options.Weights = Weights;
  Options.Group = Group;
  return Options;
}

// A weights column, by number or name, on lines the scanner reads (quoted,
// commented) and on plain ones, in one block and in many on threads.
TEST(ReaderWeights, EachPointHasTheWeightOfItsLine) {
  std::string Text = "id;x;y;\"sigma^-2\"\n";
  std::vector<double> Expected;
  // Three times Reader_Block makes the file too long for a single block, even at that size.
  for (int i = 0; Text.size() < 3 * Reader_Block; i++) {
    // The weights run from 0.5 to 12.5 in steps of 1. They are above zero, as the reader demands,
    // and exact in binary, so they can be compared with == after the trip through text.
    const double W = 0.5 + i % 13;
    std::string Weight = Text_Shortest(W);  // with the file's decimal comma
    // The y values are written 1,5, so the weights need the comma too. A weight such as 0.5 with a
    // point would be refused as a second decimal mark in the same file.
    std::replace(Weight.begin(), Weight.end(), '.', ',');
    // Every eleventh weight is quoted and followed by a comment, which sends its line through the
    // record scanner. Scanned and plain lines thus alternate within one file, and their weights
    // must still come out in the order of the lines.
    Text += "P" + std::to_string(i) + ";" + std::to_string(i) + ";1,5;" +
            (i % 11 == 0 ? "\"" + Weight + "\" # probe 2" : Weight) + "\n";
    Expected.push_back(W);
  }
  Scratch Directory;
  const std::string Path = Directory.File("weights.csv");
  Spill(Path, Text);
  for (const char *Column : {"4", "sigma^-2", "SIGMA^-2"}) {
    SCOPED_TRACE(Column);
    T_Reader_Options Options = Weighed("x,y", Column);
    const T_Outcome Whole = Parsed(Text, Options);
    ASSERT_TRUE(Whole.Read) << Whole.Error;
    EXPECT_EQ(Whole.Sample.Weights, Expected);
    EXPECT_TRUE(Whole.Sample.Z.empty());
    // Set only after the reference was parsed. Blocks of 4096 bytes cut the file into many pieces,
    // so records lie across their borders with one thread as well as with four.
    Options.Block = 4096;
    for (unsigned Threads : {1u, 4u}) {
      Options.Threads = Threads;
      T_Outcome Read;
      Read.Read = Reader_Read(Path, "in", Options, &Read.Sample, &Read.Error);
      EXPECT_TRUE(Same(Whole, Read));
    }
  }
  // Without a weights column the vector stays empty and is not filled with ones, although the file
  // has such a column.
  EXPECT_TRUE(Parsed(Text, With("x,y")).Sample.Weights.empty());
}

// A weight that is not a positive number names its line, in one block and
// deep in a file read on threads; a weights column that is another
// column, or one for points in space, is refused.
TEST(ReaderWeights, BadWeightsAndColumnsAreErrors) {
  struct Case {
    std::string Last;  // the last line of a long file
    T_Reader_Options Options;
    // Where this is empty only the position is checked. A weight that is read but not positive is
    // printed as a number and not as its text, so -2,5 in the file appears as -2.5 in the message.
    std::string Error;  // after "in:LINE: " for a line
  } const Cases[] = {
      {"9;9;0", Weighed("x,y", "w"), "column 3: weight 0 is not positive"},
      {"9;9;-0", Weighed("x,y", "w"), "column 3: weight -0 is not positive"},
      {"9;9;-2,5", Weighed("x,y", "3"), "column 3: weight -2.5 is not positive"},
      {"9;9;heavy", Weighed("x,y", "w"), "column 3: 'heavy' is not a number"},
      {"9;9;", Weighed("x,y", "w"), "column 3: no value"},
      {"9;9;1e999", Weighed("x,y", "w"), ""},  // the reader's own message
  };
  std::string Head = "x;y;w\n";
  // The good lines fill at least two blocks, so the bad one lies well beyond the first. Their
  // weights are 1, 2 or 3, and only whole numbers occur, which leaves the decimal mark open for
  // the -2,5 of the last line.
  for (int i = 0; Head.size() < 2 * Reader_Block; i++)
    Head += std::to_string(i) + ";1;" + std::to_string(1 + i % 3) + "\n";
  // Each line ends in one line feed, so their count is the number of lines, header included, and
  // the line added after them has the number Lines + 1.
  const auto Lines = static_cast<int>(std::count(Head.begin(), Head.end(), '\n'));
  Scratch Directory;
  const std::string Path = Directory.File("bad.csv");
  for (const Case &K : Cases) {
    SCOPED_TRACE(K.Last);
    const std::string Text = Head + K.Last + "\n";
    Spill(Path, Text);
    const T_Outcome Whole = Parsed(Text, K.Options);
    EXPECT_FALSE(Whole.Read);
    EXPECT_TRUE(Whole.Sample.Points.empty() && Whole.Sample.Weights.empty());
    const std::string Where = "in:" + std::to_string(Lines + 1) + ": ";
    if (!K.Error.empty()) {
      EXPECT_EQ(Whole.Error, Where + K.Error);
    }
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // It is the one check of the message for the row with an empty Error.
    EXPECT_EQ(Whole.Error.rfind(Where, 0), 0u) << Whole.Error;
    T_Reader_Options Threaded = K.Options;
    Threaded.Block = 4096;
    Threaded.Threads = 4;
    T_Outcome Read;
    Read.Read = Reader_Read(Path, "in", Threaded, &Read.Sample, &Read.Error);
    EXPECT_TRUE(Same(Whole, Read));
  }
  T_Reader_Options Space = Weighed("", "3");
  Space.Dimensions = 3;
  const struct {
    T_Reader_Options Options;
    const char *Error;
  } Columns[] = {
      {Weighed("x,y", "x"), "--weights: column 1 is the x column"},
      {Weighed("2,1", "1"), "--weights: column 1 is the y column"},
      {Weighed("x,y", "w", "w"), "--weights: column 3 is the group column"},
      {Weighed("x,y", "v"),
       "--weights: no column named 'v'; the header names: x, y, w"},
      {Weighed("x,y", "4"),
       "--weights: no column 4; the header on line 1 names 3"},
      {Space, "--weights: for points in the plane only"},
  };
  for (const auto &K : Columns) {
    SCOPED_TRACE(K.Error);
    // The input itself is in order, with three named columns and one good record, so only the
    // choice of columns can cause the error. With "2,1" column 1 is y, which is why a weight taken
    // from it is reported as the y column.
    const T_Outcome O = Parsed("x;y;w\n0;1;2\n", K.Options);
    EXPECT_FALSE(O.Read);
    EXPECT_EQ(O.Error, K.Error);
  }
}

// Most lines are read without the record scanner. A comment at the end of a
// line changes none of its fields but sends it through the scanner, so each
// line here, after a start that fixes the layout, must read the same with
// and without one: the same numbers, the same error.
TEST(ReaderParse, PlainLinesReadAsTheScannerReadsThem) {
  struct Layout {
    // One or two good lines that settle the separator, whether there is a header and, where a
    // fraction occurs, the decimal mark, before the line under test is reached.
    const char *Start;
    const char *Columns;
    Reader_Decimal Decimal;
    char Separator;  // ' ' for runs of blanks
    const char *Group;
  };
  const Layout Layouts[] = {
      {"x,y\n1.5,2\n", "", Reader_Decimal::Detect, ',', ""},
      {"id,x,y\nP1,1.5,2\n", "x,y", Reader_Decimal::Detect, ',', ""},
      {"1.5,2\n", "", Reader_Decimal::Detect, ',', ""},
      {"x;y\n1,5;2,5\n", "", Reader_Decimal::Detect, ';', ""},
      {"x;y\n1.5;2.5\n", "", Reader_Decimal::Detect, ';', ""},
      {"x\ty\tz\n1.5\t2\t3\n", "1,3", Reader_Decimal::Detect, '\t', ""},
      {"1,5\t2,5\n", "", Reader_Decimal::Comma, '\t', ""},
      {"1.5 2\n", "", Reader_Decimal::Detect, ' ', ""},
      {"id x y\nP1 1.5 2\n", "2,3", Reader_Decimal::Detect, ' ', ""},
      // A group column, before the coordinates, between them, after them.
      {"id,x,y\nP1,1.5,2\n", "x,y", Reader_Decimal::Detect, ',', "id"},
      {"x;id;y\n1,5;P1;2\n", "x,y", Reader_Decimal::Detect, ';', "id"},
      {"1.5 2 P1\n", "", Reader_Decimal::Detect, ' ', "3"},
      {"1.5\t2\tP1\n", "", Reader_Decimal::Detect, '\t', "3"},
  };
  // Fields of a line, '|' standing for the layout's separator.
  const char *Lines[] = {
      "3|4",
      " 3 | 4 ",
      "3|4\r",
      "+3|+.5",
      "-0|-0.0",
      "1e5|2E-3",
      "3|4|",
      "3||4",
      "|3|4",
      "3",
      "3|4|5",
      "P2|3|4",
      "3|4|5|6",
      "3|x",
      "x|3",
      "3|4x",
      "3|4 5",
      "3 4|5",
      "3|1,5",
      "1,5|3",
      "1.5|3",
      "3|1.2,5",
      "nan|1",
      "1|inf",
      "1e400|1",
      "1e-400|1",
      "0x10|1",
      "1.5.5|1",
      "+-1|1",
      "++1|1",
      "+|1",
      "-|1",
      "1e|1",
      ".|1",
      "|",
      "||",
      "3|4\"",
      "3|\"4\"",
      "\"3\"|4",
      "3\t|4",
      "3|4\t",
      "\t3|4",
      "1.25e+2|-.5e-1",
      "3|4||",
      "00012|0.000",
      "12345678901234567890|1",
      "1,000|2",
      // Group names: one met before, trimmed, with a blank inside.
      "P1|3|4",
      "3|P1|4",
      "3|4|P1",
      " P 2 |3|4",
      "3|4| P 2\r",
      "\"P1\"|3|4",
  };
  for (const Layout &L : Layouts) {
    T_Reader_Options Options;
    Options.Columns = L.Columns;
    Options.Decimal = L.Decimal;
    Options.Group = L.Group;
    for (const char *Fields : Lines) {
      std::string Line = Fields;
      // The same field pattern takes on each layout's separator. "3||4" has an empty field in the
      // middle with ',' but only a longer run of blanks with ' ', so one pattern can be an error
      // in one layout and a point in another.
      std::replace(Line.begin(), Line.end(), '|', L.Separator);
      const std::string Text = std::string(L.Start) + "# a comment\n" + Line;
      SCOPED_TRACE(Text);
      // The line is tried with a line end and as the unfinished last line of the input, where the
      // reader meets the end of the text instead of a line feed.
      for (const char *End : {"\n", ""}) {
        const T_Outcome Plain = Parsed(Text + End, Options);
        // Only agreement is required. Whether a line such as "3|4x" is a point or an error is
        // settled by the other tests; here both ways must settle it alike, down to the message.
        EXPECT_TRUE(Same(Parsed(Text + " # c" + End, Options), Plain));
        // The line is also read twice in a row, so that the second reading starts from whatever
        // the first has fixed, such as the decimal mark or a group name already met.
        EXPECT_TRUE(Same(Parsed(Text + "\n" + Line + End, Options),
                         Parsed(Text + " #\n" + Line + " #" + End, Options)));
      }
    }
  }
}

// Options is taken by value, so the block size and thread count set here do not reach the caller,
// which reuses its options for the next combination.
T_Outcome Read_File(const std::string &Path, T_Reader_Options Options,
                    std::size_t Block, unsigned Threads) {
  Options.Block = Block;
  Options.Threads = Threads;
  T_Outcome O;
  O.Read = Reader_Read(Path, "in", Options, &O.Sample, &O.Error);
  return O;
}

// Lines of points, a label first; every seventh label quoted over three
// lines whose middle one reads as a point, so that a piece that begins
// inside the quotes would find a point there.
std::string Labelled(int Count, const char *Separator, const char *End) {
  std::string Text =
      std::string("id") + Separator + "x" + Separator + "y" + End;
  for (int i = 0; i < Count; i++) {
    // With ',' and a plain line end, record 3 is written as the three lines "P3 then 7,8 then
    // ",3.5,-3 with the quotes open across the middle one. The sum binds tighter than the ?:, so
    // the whole quoted label is one branch.
    Text += i % 7 == 3 ? "\"P" + std::to_string(i) + End + "7" + Separator +
                             "8" + End + "\""
                       : "P" + std::to_string(i);
    Text += Separator + std::to_string(i) + ".5" + Separator + "-" +
            std::to_string(i % 97) + (i % 11 == 0 ? " # note" : "") + End;
    // An empty line after every thirteenth record, together with the labels over three lines,
    // makes line numbers run ahead of record numbers. A piece that counted its lines wrongly would
    // show in Lines.
    if (i % 13 == 0) Text += End;
  }
  return Text;
}

// Points of 41 features, the feature named last: now plain, now quoted
// (the same name), now quoted with a comma or over two lines, so that a
// piece that begins inside the quotes would find a point there.
std::string Features(int Count) {
  std::string Text = "x,y,feature\n";
  for (int i = 0; i < Count; i++) {
    const std::string Number = std::to_string(i % 41);
    Text += std::to_string(i) + ".25,-" + std::to_string(i % 97) + ",";
    // The first condition that holds decides. Record 4 gets a name over two lines, record 2 one
    // with a comma, record 1 a plain name in quotes and record 0 a bare one. Record 11 meets both
    // i % 9 == 2 and i % 5 == 1 and takes the comma.
    Text += i % 23 == 4   ? "\"bore\n" + Number + ",7\""
            : i % 9 == 2  ? "\"bore, " + Number + "\""
            : i % 5 == 1  ? "\"bore " + Number + "\""
                          : "bore " + Number;
    Text += "\n";
  }
  return Text;
}

// A read on several threads, in pieces as small as a few lines, gives what
// the serial reading of the whole text gives: the points, their lines and
// the first error in the input's order, whatever the pieces in flight
// found beyond it.
TEST(ReaderRead, PiecesOnThreadsReadAsTheWholeText) {
  const std::string Plain = Labelled(3000, ",", "\n");
  const std::string Windows = Labelled(3000, ";", "\r\n");
  std::string European = "x;y\n";
  for (int i = 0; i < 3000; i++)
    European += std::to_string(i) + "," + std::to_string(i % 10) + ";-" +
                std::to_string(i) + "\n";
  // Whole numbers leave the decimal mark open until a line far on.
  std::string Undecided = "x;y\n";
  for (int i = 0; i < 3000; i++)
    Undecided += std::to_string(i) + (i == 2000 ? ".5;" : ";") +
                 std::to_string(i % 10) + (i == 2900 ? ",5\n" : "\n");
  const auto Replaced = [](std::string Text, const std::string &What,
                           const std::string &By) {
    // Replaces the first match only, in its own copy of the text. The string looked for must
    // occur: otherwise find returns npos and replace throws std::out_of_range, so a change to the
    // generators above cannot quietly turn a case into unchanged input.
    return Text.replace(Text.find(What), What.size(), By);
  };
  const std::string Grouped = Features(3000);
  struct Case {
    std::string Text;
    const char *Columns;
    const char *Group = "";
  };
  // The replaced strings must match what the generators write. Feature record 1500 is
  // 1500.25,-45,bore 24, since 1500 % 97 is 45 and 1500 % 41 is 24 and none of the quoting
  // conditions holds. Label P2999 is quoted because 2999 % 7 is 3, so the 3000 letters put into it
  // make a quoted field longer than several of the blocks.
  const Case Cases[] = {
      {Plain, "x,y"},
      {Windows, "x,y"},
      {"\xEF\xBB\xBF" + Windows, "2,3"},
      {European, ""},
      {Plain.substr(0, Plain.size() - 1), "x,y"},  // no last line end
      // An error late, and another one earlier: the earlier is named.
      {Replaced(Replaced(Plain, "P2900,", "P2900,x"), "P1500,", "P1500,,"),
       "x,y"},
      {Replaced(Plain, "P2900,", "P2900,1,"), "x,y"},  // a field too many
      {Replaced(Windows, "P2000;2000.5", "P2000;2000,5"), "x,y"},
      {Replaced(European, "2500,", "2500."), ""},
      {Undecided, ""},
      {Plain + "\"P\n1,2,3\n", "x,y"},  // a quote that does not close
      {Replaced(Plain, "\"P2999\n", "\"P2999\n" + std::string(3000, 'a')),
       "x,y"},
      // The group column: plain, quoted, over two lines, and as the
      // labels of every line.
      {Grouped, "", "feature"},
      {Plain, "x,y", "id"},
      // An empty group name early and a number that is not one late: the
      // earlier is named.
      {Replaced(Replaced(Grouped, "\n2900.25,", "\n2900.25x,"),
                "\n1500.25,-45,bore 24\n", "\n1500.25,-45,\n"),
       "", "feature"},
  };
  Scratch Directory;
  const std::string Path = Directory.File("points.csv");
  for (const Case &K : Cases) {
    Spill(Path, K.Text);
    T_Reader_Options Options = With(K.Columns);
    Options.Group = K.Group;
    const T_Outcome Whole = Parsed(K.Text, Options);
    // Blocks of 16 bytes are shorter than many of the lines, so a single record can reach over
    // several blocks. The larger sizes put the borders in other places and several records into
    // one block.
    for (const std::size_t Block : {16, 61, 1000, 4096}) {
      SCOPED_TRACE(std::string(K.Text, 0, 20) + " in blocks of " +
                   std::to_string(Block));
      EXPECT_TRUE(Same(Whole, Read_File(Path, Options, Block, 4)));
      // The same blocks on one thread tell a mistake in joining pieces from one that appears only
      // when they are read at the same time.
      EXPECT_TRUE(Same(Whole, Read_File(Path, Options, Block, 1)));
    }
    EXPECT_TRUE(Same(Whole, Read_File(Path, Options, 0, 0)));
  }
}

TEST(ReaderRead, UnreadableInputIsOneLine) {
  T_Sample Sample;
  std::string Error;
  EXPECT_FALSE(
      Reader_Read("/nonexistent/points.csv", "in", With(""), &Sample, &Error));
  // These messages name the path, not "in", because the failure concerns the file and no line of
  // it. The words after the colon are the system's own text for the error.
  EXPECT_EQ(Error,
            "cannot open '/nonexistent/points.csv': No such file or directory");
  // On a POSIX system a directory can be opened for reading and fails only when it is read, so
  // this reaches the second kind of failure, "cannot read", where the missing file gave "cannot
  // open".
  EXPECT_FALSE(Reader_Read("/", "in", With(""), &Sample, &Error));
  EXPECT_EQ(Error, "cannot read '/': Is a directory");
}

TEST(FitText, ShortestTextThatReadsBack) {
  // The value is the next double after -3 away from zero, about 4.4e-16 beyond it. It takes all 17
  // digits to tell the two apart, whereas 0.1 and 1 need only a few.
  EXPECT_EQ(Text_Shortest(-0x1.8000000000001p+1), "-3.0000000000000004");
  EXPECT_EQ(Text_Shortest(0.1), "0.1");
  EXPECT_EQ(Text_Shortest(1.0), "1");
  EXPECT_EQ(Text_Shortest(6102345.7711), "6102345.7711");
  // A float widened by hand prints the digits it holds.
  EXPECT_EQ(Text_Shortest(static_cast<double>(0.1f)), "0.10000000149011612");
  // Text_Rounded keeps six significant digits, not six decimals: 0.000123456789 becomes
  // 0.000123457, with the leading zeros not counted.
  EXPECT_EQ(Text_Rounded(0.000123456789), "0.000123457");
}

}  // namespace

// Three columns, for the shapes in space: chosen as two are, read by the
// record scanner whatever the form, in blocks as in one text.
struct SpaceCase {
  const char *Name;
  std::string Text;
  const char *Columns;
  std::vector<std::array<double, 3>> Points;  // empty: Message is the error
  // Compared only when the input is refused, so the rows with points leave it empty.
  const char *Message;
};

TEST(ReaderParse, ThreeColumnsForShapesInSpace) {
  const SpaceCase Cases[] = {
      {"the first three", "1 2 3 9\n4 5 6 9\n", "", {{1, 2, 3}, {4, 5, 6}}, ""},
      {"named, any order", "id;Z;X;Y\nA;3;1,5;2\n", "X,Y,Z", {{1.5, 2, 3}}, ""},
      {"numbered", "1,2,3,4\n", "4,1,2", {{4, 1, 2}}, ""},
      {"quoted and commented", "\"1\",\"2\",\"3\" # probe 1\n", "",
       {{1, 2, 3}}, ""},
      {"no z value", "1 2 3\n4 5\n", "", {}, "in:2: column 3: no value"},
      {"z not a number", "1;2;x\n", "", {}, "in:1: column 3: 'x' is not a number"},
      {"two columns", "1 2 3\n", "1,2", {},
       "--columns wants three columns, as in 2,3,4 or x,y,z; got '1,2'"},
      {"x and z the same", "1 2 3\n", "1,2,1", {},
       "--columns: x and z are the same column"},
      {"too few in the header", "x y\n1 2\n", "", {},
       "--columns: no column 3; the header on line 1 names 2"},
  };
  for (const SpaceCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    T_Reader_Options Options = With(K.Columns);
    // Three dimensions change what a choice of columns means: three are wanted instead of two, and
    // an empty choice takes columns 1, 2 and 3. That is why a header with two names is refused
    // even though no column was asked for.
    Options.Dimensions = 3;
    T_Sample Sample;
    std::string Error;
    const bool Read = Reader_Parse(K.Text, "in", Options, &Sample, &Error);
    EXPECT_EQ(Read, !K.Points.empty());
    if (!Read) {
      EXPECT_EQ(Error, K.Message);
    }
    // For a refused input K.Points is empty, so this line and the next also check that an error
    // leaves neither points nor z values behind.
    ASSERT_EQ(Sample.Points.size(), K.Points.size());
    ASSERT_EQ(Sample.Z.size(), K.Points.size());
    for (std::size_t i = 0; i < K.Points.size(); i++) {
      EXPECT_EQ(Sample.Points[i].X, K.Points[i][0]);
      EXPECT_EQ(Sample.Points[i].Y, K.Points[i][1]);
      EXPECT_EQ(Sample.Z[i], K.Points[i][2]);
    }
  }
  // The group column is none of the three.
  T_Reader_Options Options = With("");
  Options.Dimensions = 3;
  Options.Group = "3";
  T_Sample Sample;
  std::string Error;
  // With no columns given, x, y and z are columns 1 to 3, so a group in column 3 collides with z,
  // although column 4 holds a label that could have served.
  EXPECT_FALSE(Reader_Parse("1 2 3 a\n", "in", Options, &Sample, &Error));
  EXPECT_EQ(Error, "--group: column 3 is the z column");
}

TEST(ReaderRead, ThreeColumnsInBlocksReadAsTheWholeText) {
  // Plain lines and, now and then, one the record scanner reads (quoted,
  // with a comment), across many blocks on several threads.
  std::string Text = "X;Y;Z\n";
  // Declared outside the loop because the checks below need the final number of records.
  int Count = 0;
  for (; Text.size() < 3 * Reader_Block; Count++)
    Text += (Count % 101 == 0 ? "\"" + std::to_string(Count) + ",5\""
                              : std::to_string(Count) + ",5") +
            ";-" + std::to_string(Count % 97) + ";" +
            std::to_string(Count % 13) + ",25" +
            (Count % 101 == 0 ? " # probe\n" : "\n");
  Scratch Directory;
  const std::string Path = Directory.File("cloud.csv");
  Spill(Path, Text);
  for (const std::size_t Block : {std::size_t{4096}, std::size_t{0}}) {
    SCOPED_TRACE(Block);
    T_Reader_Options Options = With("");
    Options.Dimensions = 3;
    Options.Threads = 4;
    Options.Block = Block;
    T_Sample Read;
    std::string Error;
    ASSERT_TRUE(Reader_Read(Path, "in", Options, &Read, &Error)) << Error;
    ASSERT_EQ(Read.Points.size(), static_cast<std::size_t>(Count));
    ASSERT_EQ(Read.Z.size(), Read.Points.size());
    // Each value can be worked out from i. Record 102, for example, is 102,5;-5;11,25 and gives
    // 102.5, -5 and 11.25. Halves and quarters are exact in binary, so == is fair. The ASSERT
    // forms stop at the first mismatch instead of reporting thousands.
    for (int i = 0; i < Count; i++) {
      ASSERT_EQ(Read.Points[i].X, i + 0.5);
      // For multiples of 97 the file says -0 while this expression is the integer 0. The two
      // compare equal by value, so the sign of zero is not tested here.
      ASSERT_EQ(Read.Points[i].Y, -(i % 97));
      ASSERT_EQ(Read.Z[i], i % 13 + 0.25);
      ASSERT_EQ(Read.Lines[i], static_cast<uint32_t>(i + 2));
    }
  }
}
