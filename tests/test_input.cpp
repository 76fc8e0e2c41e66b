// The tool on the exports it used to misread or drop, and on input without
// an end: a fit, or exit status 2 and one line, in bounded memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "programs.h"

namespace {

struct Ran_Tool {
  int Status = -1;
  std::string Out;
  std::string Err;
  long Peak_KiB = 0;  // the tool's own peak resident memory
};

// Runs the tool itself, not a shell, with standard input from Input, so
// that its peak memory is its own.
Ran_Tool Arcfit(const std::vector<std::string> &Arguments,
                const std::string &Input) {
  Scratch Directory;
  const std::string Out = Directory.File("out");
  const std::string Err = Directory.File("err");
  std::vector<std::string> Words = {ARCFIT_TOOL_PATH};
  Words.insert(Words.end(), Arguments.begin(), Arguments.end());
  std::vector<char *> Argv;
  for (std::string &Word : Words) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, Input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Ran_Tool Result;
  pid_t Child = 0;
  const int Spawned =
      posix_spawn(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  EXPECT_EQ(Spawned, 0);
  if (Spawned != 0) return Result;
  int Status = 0;
  rusage Usage{};
  EXPECT_EQ(wait4(Child, &Status, 0, &Usage), Child);
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  Result.Out = Slurp(Out);
  Result.Err = Slurp(Err);
  Result.Peak_KiB = Usage.ru_maxrss;
  return Result;
}

Ran_Tool Arcfit_Text(const std::vector<std::string> &Arguments,
                     const std::string &Text) {
  Scratch Directory;
  Spill(Directory.File("in"), Text);
  return Arcfit(Arguments, Directory.File("in"));
}

struct ToolCase {
  const char *Name;
  std::vector<std::string> Arguments;
  std::string Input;
  int Status;
  std::string Says;  // the start of the output, or the error line
};

TEST(ToolInput, ReadsWhatWasMisreadAndRefusesWhatIsUnclear) {
  const std::string Arc = "1,0,ok\n0,1,ok\n-1,0,ok\n";
  const ToolCase Cases[] = {
      {"a label column: line 1 is data",
       {"--radius", "1"},
       Arc,
       0,
       "centre: 0, 0\nradius: 1\npoints: 3\n"},
      {"European decimal commas",
       {"--radius", "1"},
       "X [mm];Y [mm]\n1,0;0\n0;1,0\n-1;0\n",
       0,
       "centre: 0, 0\nradius: 1\npoints: 3\n"},
      {"a typo on line 1",
       {"--radius", "1"},
       "10mm,0\n0,1\n-1,0\n",
       2,
       "arcfit: <stdin>:1: column 1: '10mm' is not a number\n"},
      {"a letter O on line 1",
       {"--radius", "1"},
       "0.7071,O.7071\n1,0\n",
       2,
       "arcfit: <stdin>:1: column 2: 'O.7071' is not a number\n"},
      {"a header over four fields",
       {"--radius", "1"},
       "X;Y\n1;0;2;5\n",
       2,
       "arcfit: <stdin>:2: 4 fields, but the header on line 1 names 2\n"},
      {"--decimal-point on decimal commas",
       {"--radius", "1", "--decimal-point"},
       "1,0;0\n0;1\n",
       2,
       "arcfit: <stdin>:1: column 1: '1,0' is not a number\n"},
      {"--decimal-comma on quoted numbers",
       {"--radius", "1", "--decimal-comma"},
       "\"1,0\",\"0\"\n\"0\",\"1,0\"\n\"-1,0\",\"0\"\n",
       0,
       "centre: 0, 0\nradius: 1\npoints: 3\n"},
  };
  for (const ToolCase &K : Cases) {
    SCOPED_TRACE(K.Name);
    const Ran_Tool R = Arcfit_Text(K.Arguments, K.Input);
    EXPECT_EQ(R.Status, K.Status);
    if (K.Status == 0) {
      EXPECT_EQ(R.Out.substr(0, K.Says.size()), K.Says);
    } else {
      EXPECT_EQ(R.Err, K.Says);
      EXPECT_EQ(R.Out, "");
    }
  }
  const Ran_Tool Both =
      Arcfit_Text({"--radius", "1", "--decimal-comma", "--decimal-point"}, Arc);
  EXPECT_EQ(Both.Status, 2);
  EXPECT_EQ(Both.Err.find('\n'), Both.Err.size() - 1) << Both.Err;
}

// Far above what the tool needs to hold two blocks of 1 MiB, even with a
// sanitizer's shadow memory; far below what holding the input would take.
constexpr long Bounded_KiB = 96 * 1024;

// A run's peak beyond that of a run that reads nothing: a child's peak
// counts the parent's pages it started with where spawning copies them
// (under valgrind, which turns the spawn into a fork).
long Beyond_Start(const Ran_Tool &R) {
  static const long Start = Arcfit({"--version"}, "/dev/null").Peak_KiB;
  return R.Peak_KiB - Start;
}

TEST(ToolInput, InputWithoutAnEndIsOneLineInBoundedMemory) {
  const Ran_Tool File = Arcfit({"--radius", "1", "/dev/zero"}, "/dev/null");
  EXPECT_EQ(File.Status, 2);
  EXPECT_EQ(File.Err, "arcfit: /dev/zero: line 1 is longer than 1 MiB\n");
  EXPECT_LT(Beyond_Start(File), Bounded_KiB);
  const Ran_Tool Standard = Arcfit({"--radius", "1"}, "/dev/zero");
  EXPECT_EQ(Standard.Status, 2);
  EXPECT_EQ(Standard.Err, "arcfit: <stdin>: line 1 is longer than 1 MiB\n");
  EXPECT_LT(Beyond_Start(Standard), Bounded_KiB);
}

TEST(ToolInput, LongLinesOfSeparatorsAreOneLineInBoundedMemory) {
  for (const char *Fill : {",", ";", " ", "\""}) {
    SCOPED_TRACE(Fill);
    const Ran_Tool R = Arcfit_Text(
        {"--radius", "1"}, "0,1\n" + std::string(8 << 20, *Fill) + "\n");
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err.substr(0, 42),
              "arcfit: <stdin>: line 2 is longer than 1 M");
    EXPECT_EQ(R.Err.find('\n'), R.Err.size() - 1);
    EXPECT_LT(Beyond_Start(R), Bounded_KiB);
  }
}

}  // namespace
