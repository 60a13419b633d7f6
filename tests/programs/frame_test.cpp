#include "programs/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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
  testing::gvf<simplex> g;
  testing::readcomplex("(1)", g);
  const numberedcomplex<simplex>& N = testing::numbered(g);
  numbermap a, b;
  a.add(0, 0);
  capture out(textout);
  const int status = guarded([&] { reportwrongpi(N, 3, 0, 0, a, b, programreporter()); });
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

// A file that would be truncated is the input by any name: itself, another path, a hard or a
// symbolic link, or a name that resolves to it before it exists. Other files and a missing input
// under another name are no clash.
TEST(Frame, OutputFilesThatAreTheInput) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "frame_sameasinput";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  const std::string in = (dir / "t.sim").string();
  std::ofstream(in) << "(0,1)\n";
  std::ofstream((dir / "other.sim").string()) << "(0,1)\n";
  fs::create_hard_link(in, dir / "hard.sim");
  fs::create_symlink(in, dir / "soft.sim");
  const struct {
    std::string other;
    bool clash;
  } cases[] = {
      {in, true},
      {(dir / "sub" / ".." / "t.sim").string(), true},
      {(dir / "hard.sim").string(), true},
      {(dir / "soft.sim").string(), true},
      {(dir / "other.sim").string(), false},
      {(dir / "new.log").string(), false},
      {(dir / "sub").string(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sameasinput(in.c_str(), c.other.c_str()), c.clash) << c.other;
  const std::string missing = (dir / "missing.sim").string();
  EXPECT_TRUE(sameasinput(missing.c_str(), missing.c_str()));
  EXPECT_FALSE(sameasinput(missing.c_str(), in.c_str()));
  fs::remove_all(dir);
}

TEST(Frame, FailuresUnderQuietReachTheStandardError) {
  ::testing::internal::CaptureStderr();
  {
    capture out(textout);
    textout.show = false;  // as --quiet leaves it
    EXPECT_EQ(guarded([] { throw "Something went wrong."; }), -1);
    textout.show = true;
    EXPECT_EQ(guarded([] { throw "Shown on the console only."; }), -1);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Something went wrong.\n");
}

// The JSON file is replaced only once the document is complete: preparing leaves an existing file
// as it is and no other file behind, so a run killed midway destroys nothing. The new file keeps
// the old one's permissions and goes where a link points. A device is written in place, and one
// that takes the document only in part fails.
TEST(Frame, TheJsonFileIsReplacedWhole) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "frame_json";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path target = dir / "out.json";
  const auto contents = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  std::ofstream(target) << "old\n";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("out.json", dir / "link.json");
  for (const char* name : {"out.json", "link.json"}) {
    detail::jsonoutput json;
    json.results.program = name;
    ASSERT_TRUE(detail::preparejson(json, (dir / name).c_str()));
    EXPECT_EQ(contents(target), name == std::string("out.json") ? "old\n" : "");
    EXPECT_EQ(files(), (std::vector<std::string>{"link.json", "out.json"}));
    ASSERT_TRUE(detail::writejsonoutput(json));
    std::ostringstream expected;
    writejson(expected, json.results);
    EXPECT_EQ(contents(target), expected.str()) << name;
    EXPECT_EQ(files(), (std::vector<std::string>{"link.json", "out.json"}));
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(target) << "";  // the link's turn starts from an empty file
  }
  detail::jsonoutput nowhere;
  EXPECT_FALSE(detail::preparejson(nowhere, (dir / "missing" / "out.json").c_str()));
  if (fs::is_character_file("/dev/full")) {
    detail::jsonoutput full;
    ASSERT_TRUE(detail::preparejson(full, "/dev/full"));
    EXPECT_FALSE(detail::writejsonoutput(full));
  }
  fs::remove_all(dir);
}

TEST(Frame, VersionLineIsTheBannersSecondLine) {
  const programtexts texts{"Title.", nullptr, "filename - x,", "gvf_cubical"};
  EXPECT_EQ(bannertext(texts), "Title.\n" + versionline() + "\n" + settings::licenseline);
  EXPECT_EQ(versionline().rfind("Version 0.01 (Apr 4, 2011). ", 0), 0u);
}

}  // namespace
}  // namespace quarn::homology
