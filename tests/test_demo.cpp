// The demonstration program, run as a user runs it.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "programs.h"
#include "support.h"

namespace {

const std::string Demo = "'" ARCFIT_DEMO_PATH "'";

TEST(Demo, PrintsTheSevenLineLogAndSucceeds) {
  const Ran R = Shell(Demo + " ignored arguments 2>/dev/null");
  EXPECT_EQ(R.Status, 0);
  // The seven lines, each ending with a blank; the same file checks the
  // builds made without CMake.
  EXPECT_EQ(R.Out, Slurp(ARCFIT_DEMO_LOG));
}

TEST(Demo, WritesNothingToStandardError) {
  const Ran R = Shell(Demo + " 2>&1 >/dev/null");
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, "");
}

TEST(Demo, UnwritableOutputIsAFailure) {
  if (std::FILE *Full = std::fopen("/dev/full", "w")) {
    std::fclose(Full);
  } else {
    GTEST_SKIP() << "no /dev/full here";
  }
  const Ran R = Shell(Demo + " 2>&1 >/dev/full");
  EXPECT_NE(R.Status, 0);
  EXPECT_EQ(R.Out.rfind("arcfit-demo: cannot write the log: ", 0), 0u) << R.Out;
  EXPECT_EQ(R.Out.back(), '\n');
}

}  // namespace
