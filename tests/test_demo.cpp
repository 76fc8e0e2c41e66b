// The demonstration program, run as a user runs it.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support.h"

namespace {

struct Outcome {
  std::string Output;
  int Status = -1;
};

// Runs a shell command line and collects what it writes to the pipe.
Outcome Capture(const std::string &Command) {
  Outcome Result;
  FILE *Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) return Result;
  char Buffer[256];
  std::size_t n;
  while ((n = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0)
    Result.Output.append(Buffer, n);
  const int Status = pclose(Pipe);
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

std::string Slurp(const char *Path) {
  std::string Text;
  if (FILE *File = std::fopen(Path, "rb")) {
    char Buffer[256];
    std::size_t n;
    while ((n = std::fread(Buffer, 1, sizeof Buffer, File)) > 0)
      Text.append(Buffer, n);
    std::fclose(File);
  }
  return Text;
}

const std::string Demo = "'" ARCFIT_DEMO_PATH "'";

TEST(Demo, PrintsTheSevenLineLogAndSucceeds) {
  const Outcome R = Capture(Demo + " ignored arguments 2>/dev/null");
  EXPECT_EQ(R.Status, 0);
  // The seven lines, each ending with a blank; the same file checks the
  // builds made without CMake.
  EXPECT_EQ(R.Output, Slurp(ARCFIT_DEMO_LOG));
}

TEST(Demo, WritesNothingToStandardError) {
  const Outcome R = Capture(Demo + " 2>&1 >/dev/null");
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Output, "");
}

TEST(Demo, UnwritableOutputIsAFailure) {
  if (std::FILE *Full = std::fopen("/dev/full", "w")) {
    std::fclose(Full);
  } else {
    GTEST_SKIP() << "no /dev/full here";
  }
  const Outcome R = Capture(Demo + " 2>&1 >/dev/full");
  EXPECT_NE(R.Status, 0);
  EXPECT_EQ(R.Output.rfind("arcfit-demo: cannot write the log: ", 0), 0u)
      << R.Output;
  EXPECT_EQ(R.Output.back(), '\n');
}

}  // namespace
