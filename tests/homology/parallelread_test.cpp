#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cells/computationcontext.h"
#include "cells/cubecell.h"
#include "cells/simplex.h"
#include "homology/readinput.h"
#include "support/threadpool.h"

namespace quarn::homology {
namespace {

// Everything a reading leaves behind, in printable form: the cells in element order (with the
// point numbers of cubical cells), the stop, the notes and the error.
template <class cell>
std::string outcome(const std::string& text, threadpool* pool, std::size_t blockbytes,
                    std::vector<int>* progress = nullptr, bool close = false) {
  computationcontext context;
  const computationcontext::scope installed(context);
  std::istringstream in(text);
  filteredcomplex<cell> K;
  readstop stop;
  std::ostringstream out;
  static std::vector<int>* calls;
  calls = progress;
  try {
    readcells(
        in, K, stop, [](int n) { calls->push_back(n); }, pool, blockbytes);
  } catch (const char* error) {
    out << "error " << error << "\n";
  }
  if (close) {  // read again after the closure: the numbers and faces it gave
    try {
      K.addboundaries(nullptr, pool);
    } catch (const char* error) {
      out << "closure error " << error << "\n";
    }
    out << "closed " << K.size() << " " << K.compactlyclosed() << "\n";
    const boundaryoffsets offsets = K.recordedoffsets();
    const std::uint32_t* faces = K.recordedfaces();
    for (int i = 0; offsets && i < K.size(); ++i, out << ";")
      for (std::uint64_t f = offsets[i]; f < offsets[i + 1]; ++f) out << faces[f] << ",";
    out << "\n";
  }
  for (int n = K.size() - 1; n >= 0; --n) {
    out << K.cell(n);
    if constexpr (std::is_same<cell, cubecell>::value)
      out << "@" << K.cell(n).leftpoint() << "," << K.cell(n).rightpoint();
    out << " ";
  }
  out << "\nstop " << stop.early << stop.failed << " " << stop.line << ":" << stop.column << " '"
      << stop.text << "' " << stop.format << "\n"
      << readwarnings(stop);
  return out.str();
}

// Each input read by one thread and by three in blocks of every small size: the same outcome.
template <class cell>
void samewitheveryblock(const std::vector<std::string>& inputs) {
  threadpool pool(3);
  for (const std::string& text : inputs) {
    const std::string expected = outcome<cell>(text, nullptr, 0);
    for (std::size_t block = 1; block <= 24; ++block)
      ASSERT_EQ(outcome<cell>(text, &pool, block), expected) << text << "\nblocks of " << block;
  }
}

TEST(ParallelRead, SimplicesAsOneThreadReadsThem) {
  samewitheveryblock<simplex>({
      "", "(0,1,2)\n(1,2,3)\n(0,1,2)\n(2,3,4)\n",
      "(0,1) (1,2)\n(2,3)",                       // no line end at the end
      "; head\n(0,1) ; note (5,6)\n\n(1,2)\r\n",  // comments and CRLF
      "\xEF\xBB\xBF(0,1)\n(1,2) #\n(2,3)\n",      // a byte order mark, an early stop
      "\xEF\xBB\xBF# header\n(0,1)\n",            // the stop names no format when cells came
      "OFF\n3 1 0\n",                             // a mesh format
      "(0,1)\n(1,\n2)\n(2,3)\n(3,\n4) x\n",       // cells over two lines
      "(0,1)\n(1,2\n",                            // and one the input ends in
      "(0,1)\n(2,1)\n(3,4)\n",                    // an error: its place and text
      "(0,1)\n(1,2) (\xC3\xA9t\xC3\xA9\n",        // columns count characters
      "(0)\n()\n(1)\n",                           // the empty cell ends the list
  });
}

TEST(ParallelRead, CubesAsOneThreadReadsThem) {
  samewitheveryblock<cubecell>({
      "[0,1]x[0,1]\n[1,2]x[0,1]\n(5,5)\n[0,1]x[0,1]\n",  // points numbered in input order
      "(0,1)\n(1,2)\n(2,3)\n",                           // simplices read as cubes: the note
      "[0,1]x[0]\n[0,1]x[0]x[4]\n[7]\n",                 // mixed space dimensions: the note
      "[0,1]\n[2,\n3]x[\n4]\n[9] stop\n",                // a cell over three lines
      "[0,1]x\n[0,1]\n",                                 // which no reader takes
      "[0,1]\n[1,2]x[3\n",                               // a cell cut by the end
      "[0,1]\n[1,2]x(3)\n[5]\n",                         // an error
      "(2147483647)\n",                                  // an error of the cell's making
  });
}

// The poll points and progress calls come at the same cells, across many rounds of blocks.
TEST(ParallelRead, ProgressAsOneThread) {
  std::string text;
  for (int i = 0; i < 140000; ++i) text += "(" + std::to_string(i % 70000) + ")\n";
  std::vector<int> one, many;
  threadpool pool(4);
  const std::string expected = outcome<simplex>(text, nullptr, 0, &one);
  EXPECT_EQ(outcome<simplex>(text, &pool, 4096, &many), expected);
  EXPECT_EQ(many, one);
  EXPECT_EQ(one, (std::vector<int>{65536, 70000}));
}

// Repeated cells are told apart on the pool: the first occurrence is kept wherever the repeats
// fall (in one block, across block borders, across rounds), and the failures, stops and closure
// that follow see the same complex as with one thread.
TEST(ParallelRead, RepeatsAsOneThread) {
  std::string many;  // 40 cells, so that the hash table matters, then repeats and a spill
  for (int i = 0; i < 40; ++i)
    many += "(" + std::to_string(i) + "," + std::to_string(i + 1) + ")\n";
  const std::string repeats = "(3,4)\n(39,40)\n(0,\n1)\n(40,41)\n(5,6)\n(40,41)\n";
  const std::vector<std::string> inputs = {
      "(0,1)\n(1,2)\n(0,1)\n(2,3)\n(1,2)\n(0,1)\n",    // repeats near and far
      "(0,1) (0,1) (0,1)\n(1,2) (1,2)\n",              // repeats in one line
      "(0,1,2,3)\n(1,2,3,4)\n(0,1,2,3)\n(1,2,3,4)\n",  // cells that keep their vertices apart
      "(0,1)\n(0,1)\n(1,2)\n(2,1)\n(1,2)\n",           // a failing line after repeats
      "(0,1)\n(1,2)\n(0,1)\nx\n(3,4)\n",               // an early stop after repeats
      many + repeats,                                  // a spill after repeats
      "(0,1,2,3,4,5,6,7,8,9)\n" + many + "(0,1,2,3,4,5,6,7,8,9)\n",  // closed by hashing
  };
  for (const std::string& text : inputs) {
    const std::string expected = outcome<simplex>(text, nullptr, 0, nullptr, true);
    for (const int threads : {1, 2, 5}) {
      threadpool pool(threads);
      for (const std::size_t block : {1, 7, 64, 1 << 20})
        EXPECT_EQ(outcome<simplex>(text, &pool, block, nullptr, true), expected)
            << text << "\n"
            << threads << " threads, blocks of " << block;
    }
  }
}

// A source that fails after some bytes: the cells before, and a bad stream, as with one thread.
class failingbuf : public std::streambuf {
 public:
  explicit failingbuf(std::string text) : text(std::move(text)) {}

 protected:
  std::streamsize xsgetn(char* to, std::streamsize n) override {
    if (given == text.size()) throw std::ios_base::failure("read error");
    const std::size_t k = std::min(text.size() - given, static_cast<std::size_t>(n));
    text.copy(to, k, given);
    given += k;
    return static_cast<std::streamsize>(k);
  }
  int_type underflow() override {
    char c;
    return xsgetn(&c, 1) == 1 ? traits_type::to_int_type(c) : traits_type::eof();
  }

 private:
  std::string text;
  std::size_t given = 0;
};

TEST(ParallelRead, AReadErrorLeavesTheStreamBad) {
  threadpool pool(2);
  for (threadpool* p : {static_cast<threadpool*>(nullptr), &pool}) {
    failingbuf source("(0,1)\n(1,2)\n");
    std::istream in(&source);
    filteredcomplex<simplex> K;
    readstop stop;
    readcells(in, K, stop, nullptr, p, 4);
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(K.size(), 2);
  }
}

}  // namespace
}  // namespace quarn::homology
