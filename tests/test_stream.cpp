// Grouped input fitted as it is read (arcfit_fit_groups_stream): the same
// bytes and messages as the whole read (arcfit_read_file, then
// arcfit_fit_groups and arcfit_report), contiguous or not, through a file,
// a redirected standard input and a pipe.
#include <arcfit/fit.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calls.h"
#include "circles.h"
#include "fit/read/Reader.h"
#include "programs.h"

namespace {

struct T_Run {
  int Status = -1;
  std::string Out;
  std::vector<std::string> Told;  // the message lines
  std::string Message;
};

struct T_Flags {
  bool Json = false;
  bool Residuals = false;
  bool Reject = false;
  bool Roundness = false;
  uint32_t Threads = 3;  // that fit the groups
};

arcfit_fit_options Fit_Options(double Radius, const T_Flags &F) {
  arcfit_fit_options O = Defaults(Radius);
  O.reject = F.Reject ? 1 : 0;
  if (F.Roundness)
    O.compute |= ARCFIT_COMPUTE_ROUNDNESS | ARCFIT_COMPUTE_MINIMAX;
  O.threads = F.Threads;
  return O;
}

arcfit_report_options Report_Options(const T_Flags &F) {
  arcfit_report_options R;
  arcfit_report_options_init(&R);
  R.format = F.Json ? ARCFIT_FORMAT_JSON : ARCFIT_FORMAT_TEXT;
  R.residuals = F.Residuals ? 1 : 0;
  return R;
}

arcfit_read_options Read_Options(const char *Columns, const char *Group,
                                 const char *Weights = nullptr) {
  arcfit_read_options R;
  arcfit_read_options_init(&R);
  R.columns = Columns;
  R.group = Group;
  R.weights = Weights;
  return R;
}

std::string Quoted(const char *Name, std::size_t Size) {
  std::string Out(arcfit_quote(Name, Size, ARCFIT_QUOTE_WHOLE, nullptr, 0),
                  '\0');
  (void)arcfit_quote(Name, Size, ARCFIT_QUOTE_WHOLE, Out.data(),
                     Out.size() + 1);
  return Out;
}

// The whole read: every point held, the groups fitted together, and the
// messages as a caller of those three calls words them.
T_Run Whole(const std::string &Path, double Radius, const T_Flags &F,
            const char *Columns = "x,y", const char *Group = "g",
            const char *Weights = nullptr) {
  T_Run R;
  const arcfit_read_options Read = Read_Options(Columns, Group, Weights);
  arcfit_sample Sample;
  char Message[1024];
  R.Status = arcfit_read_file(Path.c_str(), "in", &Read, &Sample, Message,
                              sizeof Message);
  if (R.Status == ARCFIT_STATUS_FITTED && Sample.n == 0) {
    R.Status = ARCFIT_STATUS_BAD_INPUT;
    R.Message = "no points in in";
  } else if (R.Status != ARCFIT_STATUS_FITTED) {
    R.Message = Message;
  }
  if (R.Status != ARCFIT_STATUS_FITTED) {
    arcfit_sample_free(&Sample);
    return R;
  }
  arcfit_fit_options O = Fit_Options(Radius, F);
  O.lines = Sample.lines;
  O.weights = Sample.weights;
  std::vector<arcfit_fit_result> Fits(Sample.groups);
  R.Status = arcfit_fit_groups(Sample.xy, Sample.n, Sample.group_of,
                               Sample.groups, &O, Fits.data());
  for (std::size_t g = 0; g < Sample.groups; g++) {
    const std::string Name =
        "group '" + Quoted(Sample.group_names[g], Sample.group_name_sizes[g]) +
        "': ";
    for (std::size_t k = 0; k < Fits[g].warning_count; k++)
      R.Told.push_back("warning: " + Name + Fits[g].warnings[k].text);
    if (Fits[g].status != ARCFIT_STATUS_FITTED)
      R.Told.push_back(Name + Fits[g].error);
  }
  const arcfit_report_options Report = Report_Options(F);
  EXPECT_EQ(arcfit_report(Fits.data(), Fits.size(), &Sample, &Report, Append,
                          &R.Out, nullptr),
            ARCFIT_STATUS_FITTED);
  for (arcfit_fit_result &Fit : Fits) arcfit_fit_result_free(&Fit);
  arcfit_sample_free(&Sample);
  return R;
}

T_Run Streamed(const std::string &Path, double Radius, const T_Flags &F,
               const char *Columns = "x,y", const char *Group = "g",
               const char *Weights = nullptr) {
  T_Run R;
  const arcfit_read_options Read = Read_Options(Columns, Group, Weights);
  const arcfit_fit_options O = Fit_Options(Radius, F);
  const arcfit_report_options Report = Report_Options(F);
  char Message[1024];
  int Code = 0;
  R.Status = arcfit_fit_groups_stream(
      Path.c_str(), "in", &Read, &O, &Report, Append, &R.Out,
      [](void *Context, const char *Line) {
        static_cast<std::vector<std::string> *>(Context)->push_back(Line);
      },
      &R.Told, &Code, Message, sizeof Message);
  R.Message = Message;
  return R;
}

std::string Line(const std::string &Group, T_Point P) {
  char Text[128];
  (void)std::snprintf(Text, sizeof Text, "%s,%.6f,%.6f\n", Group.c_str(), P.X,
                      P.Y);
  return Text;
}

// Group g's points: an arc about a centre of its own; a short arc (a
// warning) every seventh, one point (a failure) every eleventh.
std::vector<T_Point> Feature(int g, int Points) {
  if (g % 11 == 4) return {{1.0 * g, 2.0}};
  return Arc({100.0 + 7.25 * g, -50.0 + 3.5 * g}, 2.5, 30.0 * g,
             g % 7 == 3 ? 15.0 : 200.0, Points, 0.002,
             static_cast<uint32_t>(g + 1));
}

// Groups First to Last - 1, each whole in its turn, named "F-g".
std::string Contiguous(int First, int Last, int Points) {
  std::string Text;
  for (int g = First; g < Last; g++)
    for (const T_Point P : Feature(g, Points))
      Text += Line("F-" + std::to_string(g), P);
  return Text;
}

const std::string Head = "g,x,y\n";

// A group of Points points on an arc (one point: a failure), named Name,
// however long.
std::string Named(const std::string &Name, int Points) {
  if (Points == 1) return Name + Line("", {3.0, 4.0});
  std::string Text;
  for (const T_Point P : Arc({3.0, 4.0}, 2.5, 10.0, 200.0, Points, 0.002, 5))
    Text += Name + Line("", P);
  return Text;
}

// The lines of Text, which the next line follows.
std::size_t Lines(const std::string &Text) {
  std::size_t Count = 0;
  for (const char c : Text) Count += c == '\n' ? 1 : 0;
  return Count;
}

struct Stream_Case {
  const char *What;
  std::string Text;
  std::string Again;  // the warning's group and line, or "" for none
};

std::string Again_At(const std::string &Group, const std::string &Before) {
  return "'" + Group + "' appears again on line " +
         std::to_string(Lines(Before) + 1);
}

std::vector<Stream_Case> Cases() {
  const std::string Many = Contiguous(0, 2500, 30);  // several blocks
  // A group whose points run over several of the reader's blocks.
  std::string Large;
  for (const T_Point P : Arc({5.0, 6.0}, 2.5, 0.0, 300.0, 30000, 0.001, 9))
    Large += Line("large", P);
  std::string Crlf = Head + Contiguous(0, 40, 9);
  for (std::size_t i = 0; (i = Crlf.find('\n', i)) != std::string::npos; i += 2)
    Crlf.replace(i, 1, "\r\n");
  std::string Comma = "g;x;y\n" + Contiguous(0, 30, 8);
  for (char &c : Comma)
    if (c == ',') c = ';';
  for (char &c : Comma)
    if (c == '.') c = ',';
  return {
      {"contiguous groups", Head + Contiguous(0, 60, 12), ""},
      {"one group", Head + Contiguous(1, 2, 40), ""},
      {"only failed groups", Head + "a,1,1\nb,2,2\nb,2,2\n", ""},
      {"comments, blank lines and a last line without its end",
       "# made by hand\n" + Head + "\n" + Contiguous(0, 5, 6) + "# end\nz,1,2",
       ""},
      {"CRLF", Crlf, ""},
      {"decimal commas", Comma, ""},
      {"quoted names, escaped when shown",
       Head +
           "\"a,\tb\",1,0\n\"a,\tb\",0,1\n\"a,\tb\",-1,0\n\"\xC3\xA9\",5,6\n" +
           "\"\xC3\xA9\",6,5\n\"\xC3\xA9\",7,6\n",
       ""},
      {"many groups over several blocks", Head + Many, ""},
      // More rows than its table's lines are made from at once.
      {"many small groups", Head + Contiguous(0, 4500, 3), ""},
      {"a group larger than a block",
       Head + Contiguous(0, 3, 9) + Large + Contiguous(3, 6, 9), ""},
      {"a group again after another, in one block",
       Head + Contiguous(0, 4, 8) + Contiguous(1, 2, 5) + Contiguous(4, 6, 8),
       Again_At("F-1", Head + Contiguous(0, 4, 8))},
      {"the first group again after many blocks",
       Head + Many + Contiguous(0, 1, 5), Again_At("F-0", Head + Many)},
      {"interleaved points", Head + "A,0,1\nB,10,11\nA,1,0\nB,11,10\nA,2,1\n",
       "'A' appears again on line 4"},
      // Its table row is longer than the block its spool is read back in.
      {"a name longer than a block",
       Head + Contiguous(0, 3, 9) + Named(std::string(100000, 'n'), 7) +
           Named(std::string(70000, 'm'), 1) + Contiguous(3, 5, 9),
       ""},
  };
}

class Stream : public ::testing::TestWithParam<T_Flags> {};

// "Text", or the outputs and fits the form adds, e.g. "JsonResidualsReject".
std::string Form_Name(const ::testing::TestParamInfo<T_Flags> &Info) {
  const T_Flags &F = Info.param;
  std::string Name = std::string(F.Json ? "Json" : "") + (F.Residuals ? "Residuals" : "") +
                     (F.Reject ? "Reject" : "") + (F.Roundness ? "Roundness" : "");
  return Name.empty() ? "Text" : Name;
}

TEST_P(Stream, WritesWhatTheWholeReadWrites) {
  const T_Flags F = GetParam();
  for (const Stream_Case &C : Cases()) {
    SCOPED_TRACE(C.What);
    Scratch Dir;
    Spill(Dir.File("in"), C.Text);
    const T_Run W = Whole(Dir.File("in"), 2.5, F);
    const T_Run S = Streamed(Dir.File("in"), 2.5, F);
    EXPECT_EQ(S.Status, W.Status);
    EXPECT_EQ(S.Message, "");
    ASSERT_EQ(S.Out, W.Out);
    std::vector<std::string> Told = W.Told;
    if (!C.Again.empty())
      Told.insert(Told.begin(),
                  "warning: group " + C.Again +
                      ", after other groups: every point is held to fit the "
                      "groups");
    EXPECT_EQ(S.Told, Told);
  }
}

// The groups are fitted and written on the threads, batch after batch,
// each batch handed on beside the next one's fits: every byte and message
// is the whole read's, in the input's order, on any number of threads.
TEST(StreamThreads, WritesTheSameBytesOnAnyNumberOfThreads) {
  // Three batches of points; a warning every seventh group, a failure
  // every eleventh.
  const std::string Text = Head + Contiguous(0, 560, 250);
  Scratch Dir;
  Spill(Dir.File("in"), Text);
  for (const T_Flags Form : {T_Flags{}, T_Flags{true, false, false, false}}) {
    const T_Run W = Whole(Dir.File("in"), 2.5, Form);
    ASSERT_EQ(W.Status, ARCFIT_STATUS_TOO_FEW);  // its one-point groups
    ASSERT_GT(W.Told.size(), 100u);
    for (const uint32_t Threads : {1u, 2u, 3u, 15u}) {
      SCOPED_TRACE(std::to_string(Threads) + " threads, " +
                   (Form.Json ? "JSON" : "text"));
      T_Flags F = Form;
      F.Threads = Threads;
      const T_Run S = Streamed(Dir.File("in"), 2.5, F);
      EXPECT_EQ(S.Status, W.Status);
      EXPECT_EQ(S.Out, W.Out);
      EXPECT_EQ(S.Told, W.Told);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, Stream,
                         ::testing::Values(T_Flags{},
                                           T_Flags{false, true, false, false},
                                           T_Flags{true, false, false, false},
                                           T_Flags{true, true, false, false},
                                           T_Flags{false, true, true, true},
                                           T_Flags{true, true, true, true}),
                         Form_Name);

// The first error is the whole read's, wherever it is, and nothing is
// written: not the groups before it, nor those streamed.
TEST(StreamErrors, TheWholeReadsMessageAndNothingWritten) {
  const struct {
    const char *What;
    std::string Text;
    int Status;
    std::string Message;
  } Table[] = {
      {"a bad number after many groups",
       Head + Contiguous(0, 2000, 30) + "F-x,1,zz\n", ARCFIT_STATUS_BAD_INPUT,
       "in:" + std::to_string(Lines(Head + Contiguous(0, 2000, 30)) + 1) +
           ": column 3: 'zz' is not a number"},
      {"a bad line after a group appeared again",
       Head + Contiguous(0, 2, 5) + Contiguous(0, 1, 5) + "F-9,,1\n",
       ARCFIT_STATUS_BAD_INPUT, "in:17: column 2: no value"},
      {"no group name", Head + "a,1,2\n,3,4\n", ARCFIT_STATUS_BAD_INPUT,
       "in:3: column 1: no group name"},
      {"a header alone", Head, ARCFIT_STATUS_BAD_INPUT, "no points in in"},
      {"nothing: the columns by name are still checked", "",
       ARCFIT_STATUS_BAD_INPUT,
       "--columns: 'x' is a column name, but the input has no header line"},
  };
  for (const auto &C : Table) {
    SCOPED_TRACE(C.What);
    Scratch Dir;
    Spill(Dir.File("in"), C.Text);
    const T_Run W = Whole(Dir.File("in"), 2.5, T_Flags{});
    const T_Run S = Streamed(Dir.File("in"), 2.5, T_Flags{});
    EXPECT_EQ(W.Status, C.Status);
    EXPECT_EQ(W.Message.rfind(C.Message, 0), 0u) << W.Message;
    EXPECT_EQ(S.Status, W.Status);
    EXPECT_EQ(S.Message, W.Message);
    EXPECT_EQ(S.Out, "");
    EXPECT_TRUE(S.Told.empty());
  }
  // A column choice the input cannot have.
  Scratch Dir;
  Spill(Dir.File("in"), Head + "a,1,2\n");
  const T_Run S = Streamed(Dir.File("in"), 2.5, T_Flags{}, "x,y", "h");
  EXPECT_EQ(S.Status, ARCFIT_STATUS_BAD_INPUT);
  EXPECT_EQ(S.Message,
            "--group: no column named 'h'; the header names: g, x, y");
}

// Weights ride with their points through the stream: the groups weighed
// as the whole read weighs them, and a weight that is not positive, late
// in the input, the whole read's message with nothing written.
TEST(StreamWeights, WeighsAsTheWholeReadWeighs) {
  // Groups over several blocks, each point weighed 1 to 4 in turn.
  std::string Weighted = "g,x,y,w\n";
  std::size_t Point = 0;
  for (const char c : Contiguous(0, 2500, 30))
    Weighted += c == '\n' ? "," + std::to_string(1 + Point++ % 4) + "\n"
                          : std::string(1, c);
  for (const T_Flags F : {T_Flags{}, T_Flags{true, true, false, false},
                          T_Flags{false, false, true, false}}) {
    Scratch Dir;
    Spill(Dir.File("in"), Weighted);
    const T_Run W = Whole(Dir.File("in"), 2.5, F, "x,y", "g", "w");
    const T_Run S = Streamed(Dir.File("in"), 2.5, F, "x,y", "g", "w");
    const T_Run Plain = Streamed(Dir.File("in"), 2.5, F);
    EXPECT_EQ(S.Status, W.Status);
    EXPECT_EQ(S.Message, "");
    ASSERT_EQ(S.Out, W.Out);
    EXPECT_EQ(S.Told, W.Told);
    EXPECT_NE(S.Out, Plain.Out) << "the weights were not used";
  }
  Scratch Dir;
  const std::string Bad = Weighted + "F-x,1,2,0\n";
  Spill(Dir.File("in"), Bad);
  const T_Run W = Whole(Dir.File("in"), 2.5, T_Flags{}, "x,y", "g", "w");
  const T_Run S = Streamed(Dir.File("in"), 2.5, T_Flags{}, "x,y", "g", "w");
  EXPECT_EQ(W.Status, ARCFIT_STATUS_BAD_INPUT);
  EXPECT_NE(W.Message.find("weight 0 is not positive"), std::string::npos)
      << W.Message;
  EXPECT_EQ(S.Status, W.Status);
  EXPECT_EQ(S.Message, W.Message);
  EXPECT_EQ(S.Out, "");
}

TEST(StreamErrors, OptionsTheGroupsCannotTake) {
  Scratch Dir;
  Spill(Dir.File("in"), Head + "a,1,2\n");
  const arcfit_read_options Read = Read_Options("x,y", "g");
  const arcfit_read_options No_Group = Read_Options("x,y", "");
  arcfit_fit_options O = Fit_Options(2.5, T_Flags{});
  arcfit_fit_options Several = O;
  Several.circles = 2;
  arcfit_fit_options No_Radius = O;
  No_Radius.radius = -1.0;
  arcfit_report_options Text = Report_Options(T_Flags{});
  arcfit_report_options Svg = Text;
  Svg.format = ARCFIT_FORMAT_SVG;
  const struct {
    const arcfit_read_options *Read;
    const arcfit_fit_options *Fit;
    const arcfit_report_options *Report;
    const char *Message;
  } Table[] = {
      {&No_Group, &O, &Text, "group: no column names the groups"},
      {&Read, &Several, &Text, "circles: a group is one circle"},
      {&Read, &No_Radius, &Text, "radius: "},
      {&Read, &O, &Svg, "format: groups are reported as text or JSON"},
      {&Read, nullptr, &Text, "options: "},
  };
  for (const auto &C : Table) {
    SCOPED_TRACE(C.Message);
    std::string Out;
    char Message[256];
    EXPECT_EQ(arcfit_fit_groups_stream(
                  Dir.File("in").c_str(), "in", C.Read, C.Fit, C.Report, Append,
                  &Out, nullptr, nullptr, nullptr, Message, sizeof Message),
              ARCFIT_STATUS_BAD_OPTIONS);
    EXPECT_EQ(std::string(Message).rfind(C.Message, 0), 0u) << Message;
    EXPECT_EQ(Out, "");
  }
}

/* the tool, with its input as a file, redirected, and through a pipe */

struct Tool_Run {
  int Status = -1;
  std::string Out, Err;
};

Tool_Run Tool(const Scratch &Dir, const std::string &Command) {
  const std::string Line =
      "cd '" + Dir.File("") + "' && " + Command + " > out 2> err";
  const int Status = std::system(Line.c_str());
  Tool_Run R;
  R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  R.Out = Slurp(Dir.File("out"));
  R.Err = Slurp(Dir.File("err"));
  return R;
}

TEST(StreamTool, StandardInputAndPipesAreReadAsTheFileIs) {
  const std::string Tool_Path = "'" ARCFIT_TOOL_PATH "' ";
  for (const std::string &Text :
       {Head + Contiguous(0, 2500, 30),
        Head + Contiguous(0, 2500, 30) + Contiguous(7, 8, 6)}) {
    for (const char *Flags : {"", "--json --residuals", "--reject"}) {
      SCOPED_TRACE(Flags);
      Scratch Dir;
      Spill(Dir.File("in"), Text);
      const std::string Arguments =
          std::string("--radius 2.5 --columns x,y --group g ") + Flags;
      const Tool_Run File = Tool(Dir, Tool_Path + Arguments + " in");
      const Tool_Run Redirected = Tool(Dir, Tool_Path + Arguments + " < in");
      const Tool_Run Piped = Tool(Dir, "cat in | " + Tool_Path + Arguments);
      EXPECT_EQ(File.Status, 1);  // groups of one point among them
      EXPECT_NE(File.Out.size(), 0u);
      // The same report, but that a JSON document names its input as
      // given: the file, or "-" for standard input.
      std::string From_Standard_Input = File.Out;
      const std::string Named = "\n  \"input\": \"in\",\n";
      const std::size_t At = From_Standard_Input.find(Named);
      EXPECT_EQ(At != std::string::npos, std::string(Flags).find("--json") == 0);
      if (At != std::string::npos)
        From_Standard_Input.replace(At, Named.size(), "\n  \"input\": \"-\",\n");
      for (const Tool_Run *Other : {&Redirected, &Piped}) {
        EXPECT_EQ(Other->Status, File.Status);
        EXPECT_TRUE(Other->Out == From_Standard_Input);
      }
      // The file is named as it was given; standard input as <stdin>.
      std::string Err = File.Err;
      EXPECT_EQ(Redirected.Err, Err);
      EXPECT_EQ(Piped.Err, Err);
      EXPECT_EQ(Err.find("arcfit: warning: group 'F-7' appears again") !=
                    std::string::npos,
                Text.size() > Head.size() + Contiguous(0, 2500, 30).size());
    }
  }
}

// Standard input shared with a program before: read again from where the
// tool found it, not from the file's start.
TEST(StreamTool, StandardInputIsReadAgainFromWhereItStood) {
  Scratch Dir;
  const std::string Text =
      Head + Contiguous(0, 3, 6) + Contiguous(1, 2, 4) + Contiguous(3, 5, 6);
  Spill(Dir.File("in"), "not,points\n" + Text);
  Spill(Dir.File("rest"), Text);
  const std::string Tool_Path = "'" ARCFIT_TOOL_PATH "' ";
  const std::string Arguments = "--radius 2.5 --columns x,y --group g";
  const Tool_Run Shared =
      Tool(Dir, "{ read -r skipped; " + Tool_Path + Arguments + "; } < in");
  const Tool_Run Alone = Tool(Dir, Tool_Path + Arguments + " rest");
  EXPECT_EQ(Shared.Status, Alone.Status);
  EXPECT_EQ(Shared.Out, Alone.Out);
  EXPECT_EQ(Shared.Err, Alone.Err);
  EXPECT_NE(Alone.Err.find("group 'F-1' appears again on line 20"),
            std::string::npos)
      << Alone.Err;
}

TEST(StreamTool, ATemporaryFileThatCannotBeMadeIsStatus3AndNamed) {
  Scratch Dir;
  Spill(Dir.File("in"), Head + Contiguous(0, 3, 6));
  const Tool_Run R = Tool(Dir, "TMPDIR=/nonexistent/place '" ARCFIT_TOOL_PATH
                               "' --radius 2.5 --columns x,y --group g in");
  EXPECT_EQ(R.Status, 3);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err,
            "arcfit: cannot make a temporary file in '/nonexistent/place': No "
            "such file or directory\n");
}

}  // namespace

/* the reader beneath: the points handed on as they stand */

namespace {

// What a taker was given: each group's run of points, in order.
struct T_Taken {
  std::vector<T_Point> Points;
  std::vector<uint32_t> Lines;
  std::vector<std::string> Runs;  // the group of each run
};

// Takes every run that has ended (all of them at the end), as the streamed
// fit does, or asks for the whole input once Stop points have come.
Reader_Taker Taker(T_Taken *Into, std::size_t Stop = SIZE_MAX) {
  return [Into, Stop](const T_Sample &S, std::size_t Kept, bool Final,
                      std::size_t *Taken) {
    if (Into->Points.size() + Kept >= Stop) return false;
    std::size_t End = Kept;
    while (!Final && End > 0 && S.Group_Of[End - 1] == S.Group_Of[Kept - 1])
      End--;
    for (std::size_t i = 0; i < End; i++) {
      if (i == 0 || S.Group_Of[i] != S.Group_Of[i - 1])
        Into->Runs.push_back(S.Group_Names[S.Group_Of[i]]);
      Into->Points.push_back(S.Points[i]);
      Into->Lines.push_back(S.Lines[i]);
    }
    *Taken = End;
    return true;
  };
}

bool Same_Points(const std::vector<T_Point> &A, const std::vector<T_Point> &B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); i++)
    if (std::memcmp(&A[i], &B[i], sizeof A[i]) != 0) return false;
  return true;
}

TEST(ReaderStream, HandsOnThePointsTheWholeReadReads) {
  std::string Crlf = Head + Contiguous(0, 300, 12);
  for (std::size_t i = 0; (i = Crlf.find('\n', i)) != std::string::npos; i += 2)
    Crlf.replace(i, 1, "\r\n");
  const std::string Texts[] = {
      Head + Contiguous(0, 300, 12),
      "\xEF\xBB\xBF# exported\n" + Head + Contiguous(0, 200, 7) +
          "# done\nlast,1,2",  // no line end after the last
      Crlf,
  };
  for (const std::string &Text : Texts)
    for (const std::size_t Block : {std::size_t{97}, std::size_t{4096}})
      for (const unsigned Threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(Block) + " bytes a block, " +
                     std::to_string(Threads) + " threads");
        Scratch Dir;
        Spill(Dir.File("in"), Text);
        T_Reader_Options Options;
        Options.Columns = "x,y";
        Options.Group = "g";
        Options.Block = Block;
        Options.Threads = Threads;
        T_Sample Whole;
        std::string Error;
        ASSERT_TRUE(Reader_Read(Dir.File("in"), "in", Options, &Whole, &Error))
            << Error;
        T_Taken Taken;
        T_Sample Under_Way;
        T_Sample Again;
        ASSERT_EQ(Reader_Stream(Dir.File("in"), "in", Options, Taker(&Taken),
                                &Under_Way, &Again, &Error),
                  Reader_Stream_Status::Read)
            << Error;
        EXPECT_TRUE(Same_Points(Taken.Points, Whole.Points));
        EXPECT_EQ(Taken.Lines, Whole.Lines);
        EXPECT_EQ(Taken.Runs, Whole.Group_Names);  // contiguous: one run each
        // Asked for the whole input part way: the whole read's sample.
        T_Taken Part;
        ASSERT_EQ(Reader_Stream(Dir.File("in"), "in", Options,
                                Taker(&Part, Whole.Points.size() / 2),
                                &Under_Way, &Again, &Error),
                  Reader_Stream_Status::Whole)
            << Error;
        EXPECT_TRUE(Same_Points(Again.Points, Whole.Points));
        EXPECT_EQ(Again.Lines, Whole.Lines);
        EXPECT_EQ(Again.Group_Of, Whole.Group_Of);
        EXPECT_EQ(Again.Group_Names, Whole.Group_Names);
        // A bad line late on: the whole read's message, whatever was taken.
        Spill(Dir.File("bad"), Text + "q,1,\n");
        std::string Expected;
        EXPECT_FALSE(
            Reader_Read(Dir.File("bad"), "in", Options, &Whole, &Expected));
        T_Taken Before_Error;
        EXPECT_EQ(
            Reader_Stream(Dir.File("bad"), "in", Options, Taker(&Before_Error),
                          &Under_Way, &Again, &Error),
            Reader_Stream_Status::Failed);
        EXPECT_EQ(Error, Expected);
      }
}

}  // namespace
