// The tool's reader, and the text of its numbers.
#include <cmath>
#include <string>
#include <vector>

#include "fit/Reader.h"
#include "fit/Text.h"
#include "support.h"

namespace {

uint64_t Bits(double Value) {
  uint64_t Word;
  std::memcpy(&Word, &Value, sizeof Word);
  return Word;
}

// The very same double, bit for bit: -0 differs from +0.
::testing::AssertionResult SameDouble(double Expected, double Actual) {
  if (Bits(Expected) == Bits(Actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected " << std::hexfloat << Expected << ", got " << Actual;
}

struct NumberCase {
  const char *Text;
  Number_Status Status;
  double Value;
};

TEST(ReaderNumber, DecimalAndExponentNotationOnly) {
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
    double Value = 42.0;
    EXPECT_EQ(Reader_Number(K.Text, &Value), K.Status);
    if (K.Status == Number_Status::Ok)
      EXPECT_TRUE(SameDouble(K.Value, Value));
    else
      EXPECT_TRUE(SameDouble(42.0, Value));
  }
}

::testing::AssertionResult Reads(const std::string &Text,
                                 const std::string &Columns,
                                 const std::vector<T_Point> &Points,
                                 const std::vector<uint32_t> &Lines) {
  T_Sample Sample;
  std::string Error;
  if (!Reader_Parse(Text, "in", Columns, &Sample, &Error))
    return ::testing::AssertionFailure() << "refused: " << Error;
  if (Sample.Points.size() != Points.size())
    return ::testing::AssertionFailure()
           << Sample.Points.size() << " points, expected " << Points.size();
  for (std::size_t i = 0; i < Points.size(); i++) {
    if (Bits(Sample.Points[i].X) != Bits(Points[i].X) ||
        Bits(Sample.Points[i].Y) != Bits(Points[i].Y))
      return ::testing::AssertionFailure()
             << "point " << i << ": " << Sample.Points[i].X << ", "
             << Sample.Points[i].Y;
    if (Sample.Lines[i] != Lines[i])
      return ::testing::AssertionFailure()
             << "point " << i << " from line " << Sample.Lines[i]
             << ", expected " << Lines[i];
  }
  return ::testing::AssertionSuccess();
}

TEST(ReaderParse, SeparatorsOfEveryKind) {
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
  EXPECT_TRUE(Reads("", "", {}, {}));
  EXPECT_TRUE(Reads("# nothing but a comment\n\n", "", {}, {}));
}

TEST(ReaderParse, HeaderNamesTheColumns) {
  const std::string Text = "id;x;y;z\n7;0;1;5\n8;1;0;5\n";
  EXPECT_TRUE(Reads(Text, "x,y", {{0, 1}, {1, 0}}, {2, 3}));
  EXPECT_TRUE(Reads(Text, "y, x", {{1, 0}, {0, 1}}, {2, 3}));
  EXPECT_TRUE(Reads(Text, "2,4", {{0, 5}, {1, 5}}, {2, 3}));
  // Any other text makes the first line a header, even beside numbers.
  EXPECT_TRUE(Reads("1;2;hole A\n0;1;hole B\n", "", {{0, 1}}, {2}));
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
      {"column zero", "0,1\n", "0,1",
       "--columns: column 0 is not a column number (columns count from 1)"},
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
    EXPECT_EQ(Error, K.Message);
    EXPECT_TRUE(Sample.Points.empty());
    EXPECT_TRUE(Sample.Lines.empty());
  }
}

TEST(FitText, ShortestTextThatReadsBack) {
  EXPECT_EQ(Fit_Shortest(-0x1.8000000000001p+1), "-3.0000000000000004");
  EXPECT_EQ(Fit_Shortest(0.1), "0.1");
  EXPECT_EQ(Fit_Shortest(1.0), "1");
  EXPECT_EQ(Fit_Shortest(6102345.7711), "6102345.7711");
  // A float widened by hand prints the digits it holds.
  EXPECT_EQ(Fit_Shortest(static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(Fit_Rounded(0.000123456789), "0.000123457");
}

}  // namespace
