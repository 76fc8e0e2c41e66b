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

const std::string Demo = "'" ARCFIT_DEMO_PATH "'";

TEST(Demo, PrintsTheSevenLineLogAndSucceeds) {
  const Outcome R = Capture(Demo + " ignored arguments 2>/dev/null");
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Output,
            "0 ::: C=[ -3.000000 , 5.000000 ] 2.8719 \n"
            "1 ::: C=[ -0.969226 , 2.969229 ] 1.4768 \n"
            "2 ::: C=[ 0.075019 , 1.924982 ] 0.8020 \n"
            "3 ::: C=[ 0.642089 , 1.357911 ] 0.4204 \n"
            "4 ::: C=[ 0.939370 , 1.060630 ] 0.0851 \n"
            "5 ::: C=[ 0.999561 , 1.000439 ] 0.0006 \n"
            "6 ::: C=[ 1.000000 , 1.000000 ] 0.0000 \n");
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
