#include "programs/frame.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "cells/simplex.h"
#include "homology/fixtures.h"
#include "homology/homologygvf0.h"

namespace quarn::homology {
namespace {

using testing::capture;

TEST(Frame, TheGuardedRegionTurnsEveryFailureIntoALineAndMinusOne) {
  // Records, when the computation's objects go, whether the message was printed already.
  struct owned {
    const capture& out;
    bool& printedbefore;
    ~owned() { printedbefore = !out.str().empty(); }
  };
  const struct {
    void (*fail)();
    const char* line;
  } cases[] = {
      {[] { throw "Something went wrong."; }, "ERROR: Something went wrong.\n"},
      {[] { throw std::bad_alloc(); }, "ERROR: std::bad_alloc\n"},
      {[] { throw std::runtime_error("disk full"); }, "ERROR: disk full\n"},
      {[] { throw 42; }, "ABORT: An unknown error occurred.\n"},
  };
  for (const auto& c : cases) {
    capture out(textout);
    bool printedbefore = true;
    const int status = guarded([&] {
      owned o{out, printedbefore};
      c.fail();
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(out.str(), c.line);
    EXPECT_FALSE(printedbefore);
  }
  capture out(textout);
  EXPECT_EQ(guarded([] {}), 0);
  EXPECT_EQ(out.str(), "");
}

TEST(Frame, TheReportOfTheReferenceAlgorithmEndsTheRun) {
  chainmap<simplex> a, b;
  a.add(simplex(std::vector<int>{1}), simplex(std::vector<int>{1}));
  capture out(textout);
  const int status = guarded(
      [&] { reportwrongpi(3, simplex(std::vector<int>{1}), simplex(std::vector<int>{1}), a, b); });
  EXPECT_EQ(status, -1);
  EXPECT_NE(out.str().find("The correct map piAdd:\nERROR: Wrong map pi detected.\n\n"),
            std::string::npos)
      << out.str();
}

TEST(Frame, CommandLineText) {
  char w0[] = "gvf_cubical", w1[] = "-a", w2[] = "3", w3[] = "my file.txt";
  char* words[] = {w0, w1, w2, w3};
  EXPECT_EQ(commandlinetext(4, words), "gvf_cubical -a 3 my file.txt");
  EXPECT_EQ(commandlinetext(1, words), "gvf_cubical");
}

}  // namespace
}  // namespace quarn::homology
