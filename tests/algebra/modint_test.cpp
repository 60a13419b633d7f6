/*
 * Checks the arithmetic of modint and the functions around it: reduction on construction,
 * inversion, range checks in integer mode, the choice of a prime modulus and the texts that name
 * the ring. The modulus is state shared by all these calls, so each test sets it before it relies
 * on it, and the fixture puts 2 back. Tables of opcase go through checkall, while tables of
 * failing operations go through thrown, which yields the message to compare.
 */
#include "algebra/modint.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "capture.h"

namespace quarn::homology {
namespace {

using testing::thrown;

// Every test sets the modulus it needs; the rest of the test program expects 2 afterwards.
class Modint : public ::testing::Test {
 protected:
  // Runs after a failed test too, so a modulus such as 0 or 32749 can't leak into the next one.
  void TearDown() override { setmodulus(2); }
};

// The operation is a closure, not a finished value, because operands are reduced by the modulus in
// force when they are built; checkall sets that first.
struct opcase {
  const char* what;
  std::function<modint()> compute;
  int value;
};

// The modulus p stays set on return, and the expectations that follow a call rely on it.
void checkall(int p, const opcase* begin, const opcase* end) {
  setmodulus(p);
  for (const opcase* c = begin; c != end; ++c) EXPECT_EQ(c->compute().value(), c->value) << c->what;
}

TEST_F(Modint, ArithmeticModuloTwo) {
  // 0 and 1 are their own residues for every prime and unchanged in integer mode, so these may be
  // built before checkall sets the modulus.
  const modint zero = 0, one = 1;
  const opcase cases[] = {
      {"1 + 1", [&] { return one + one; }, 0},
      {"-1", [&] { return -one; }, 1},
      {"-0", [&] { return -zero; }, 0},
      {"1 * 1", [&] { return one * one; }, 1},
      {"1 / 1", [&] { return one / one; }, 1},
      {"= 5", [] { return modint(5); }, 1},
      {"= -1", [] { return modint(-1); }, 1},
      {"= -2", [] { return modint(-2); }, 0},
      {"= INT_MIN", [] { return modint(INT_MIN); }, 0},
  };
  checkall(2, std::begin(cases), std::end(cases));
  EXPECT_EQ(delta(modint(1)), 1);
  EXPECT_EQ(delta(modint(0)), 0);
}

TEST_F(Modint, ArithmeticModuloFive) {
  // Results lie in 0 .. 4 even for negative input: -7 gives 3, where the % of C++ would give -2.
  // Division multiplies by the inverse: 4 * 4 = 16 = 1, so 3 / 4 = 3 * 4 = 12 = 2.
  const opcase cases[] = {
      {"= -7", [] { return modint(-7); }, 3},
      {"= -5", [] { return modint(-5); }, 0},
      {"= 12", [] { return modint(12); }, 2},
      {"4 * 4", [] { return modint(4) * modint(4); }, 1},
      {"3 + 4", [] { return modint(3) + modint(4); }, 2},
      {"-2", [] { return -modint(2); }, 3},
      {"3 / 4", [] { return modint(3) / modint(4); }, 2},
      {"2 / 3", [] { return modint(2) / modint(3); }, 4},
  };
  checkall(5, std::begin(cases), std::end(cases));
  EXPECT_EQ(delta(modint(4)), 1);
  modint x = 3;
  x = -1;  // assignment reduces like construction
  EXPECT_EQ(x.value(), 4);
  EXPECT_TRUE(modint(4) == -1);  // an int is converted before comparing
  EXPECT_TRUE(modint(4) == 9);
  EXPECT_TRUE(modint(4) != 3);
}

// The largest allowed modulus: sums and products of values near p must not wrap in 16 bits.
TEST_F(Modint, LargestModulusKeepsSumsAndProductsExact) {
  // A constant, so the lambdas can use it without a capture. 32748 + 32748 = 65496 is beyond 16
  // bits and reduces to 32747; 1 / 2 is 16375, since 2 * 16375 = p + 1.
  const int p = 32749;
  const opcase cases[] = {
      {"(p-1) + (p-1)", [] { return modint(p - 1) + modint(p - 1); }, p - 2},
      {"(p-1) * (p-1)", [] { return modint(p - 1) * modint(p - 1); }, 1},
      {"20000 + 20000", [] { return modint(20000) + modint(20000); }, 40000 - p},
      {"1 / 2", [] { return modint(1) / modint(2); }, (p + 1) / 2},
  };
  checkall(p, std::begin(cases), std::end(cases));
}

TEST_F(Modint, InversionWritesItsTraceUnlessTheShortcutApplies) {
  setmodulus(5);
  std::ostringstream trace;
  std::ostream* console = debugout.console;
  const bool show = debugout.show;
  debugout.console = &trace;
  debugout.show = true;
  const modint q1 = modint(2) / modint(3);
  // A copy taken between the divisions shows which of them wrote the text.
  const std::string after3 = trace.str();
  const modint q2 = modint(3) / modint(4);  // 4 = p - 1: no trace
  const modint q3 = modint(3) / modint(1);
  // The console points to a local stream until here, so it must be put back before the test
  // returns.
  debugout.console = console;
  debugout.show = show;
  EXPECT_EQ(q1.value(), 4);
  EXPECT_EQ(q2.value(), 2);
  EXPECT_EQ(q3.value(), 3);
  EXPECT_EQ(after3, "  (inversion of 3)\n");
  EXPECT_EQ(trace.str(), "  (inversion of 3)\n");
}

TEST_F(Modint, InverseOfEveryUnitOfAPrime) {
  for (std::uint32_t p : {2u, 3u, 7u, 101u}) {
    for (std::uint32_t a = 1; a < p; ++a) EXPECT_EQ(a * inverse(a, p) % p, 1u) << a << " mod " << p;
  }
  // Products of the exponentiation need 64 bits for a large prime.
  const std::uint32_t big = 2147483647u;
  // 2 * 1073741824 = 2^31 = big + 1, which leaves 1.
  EXPECT_EQ(inverse(2, big), 1073741824u);
  EXPECT_EQ(static_cast<std::uint64_t>(12345) * inverse(12345, big) % big, 1u);
  EXPECT_EQ(thrown([] { inverse(3, 0); }), "Inversion needs a prime modulus.");
}

TEST_F(Modint, IntegerModeChecksTheSixteenBitRange) {
  // 0 is kept as it is, not raised to the prime 2, and selects integer mode. Operands in the table
  // below fit -32768 .. 32767 unless the construction itself is tested, so the message comes from
  // the operation.
  EXPECT_EQ(setmodulus(0), 0);
  const struct {
    const char* what;
    std::function<void()> compute;
    const char* message;
  } errors[] = {
      {"= 40000",
       [] {
         modint x = 40000;
         (void)x;
       },
       "Number out of range at assignment."},
      {"= -32769",
       [] {
         modint x = -32769;
         (void)x;
       },
       "Number out of range at assignment."},
      {"200 * 200", [] { (void)(modint(200) * modint(200)); }, "Number out of range (*)."},
      {"-200 * 200", [] { (void)(modint(-200) * modint(200)); }, "Number out of range (*)."},
      {"32767 + 1", [] { (void)(modint(32767) + modint(1)); }, "Number out of range (+)."},
      {"-32768 + -1", [] { (void)(modint(-32768) + modint(-1)); }, "Number out of range (+)."},
      {"-(-32768)", [] { (void)(-modint(-32768)); }, "Number out of range (unary -)."},
      {"-32768 / -1", [] { (void)(modint(-32768) / modint(-1)); },
       "Number out of range at assignment."},
      {"1 / 0", [] { (void)(modint(1) / modint(0)); }, "Division by zero."},
  };
  for (const auto& e : errors) EXPECT_EQ(thrown(e.compute), e.message) << e.what;

  // Integer division truncates toward zero, so -7 / 2 is -3, not -4. 181 is the last number whose
  // square fits: 182 * 182 = 33124.
  const opcase cases[] = {
      {"7 / -2", [] { return modint(7) / modint(-2); }, -3},
      {"-7 / 2", [] { return modint(-7) / modint(2); }, -3},
      {"181 * 181", [] { return modint(181) * modint(181); }, 32761},
      {"32766 + 1", [] { return modint(32766) + modint(1); }, 32767},
      {"-(-32767)", [] { return -modint(-32767); }, 32767},
      {"= -32768", [] { return modint(-32768); }, -32768},
  };
  checkall(0, std::begin(cases), std::end(cases));
  // Without a modulus delta is the magnitude; modulo 5 it gave 1 for 4.
  EXPECT_EQ(delta(modint(-7)), 7);
  EXPECT_EQ(delta(modint(0)), 0);
}

TEST_F(Modint, ModulusChangesLeaveExistingValues) {
  setmodulus(7);
  const modint six = 6;
  setmodulus(2);
  // The stored number isn't reduced again when read, so values built under another modulus must
  // not be mixed with new ones.
  EXPECT_EQ(six.value(), 6);
  EXPECT_EQ(modint(6).value(), 0);
}

TEST_F(Modint, SetmodulusTakesTheNextPrimeOfTheMagnitude) {
  const struct {
    int n, p;
  } cases[] = {{2, 2}, {1, 2}, {4, 5}, {-3, 3}, {0, 0}, {-1, 2}, {24, 29}, {32749, 32749}};
  for (const auto& c : cases) {
    EXPECT_EQ(setmodulus(c.n), c.p) << c.n;
    EXPECT_EQ(currentmodulus(), c.p) << c.n;
  }
  setmodulus(3);
  // The next prime after 32749 is 32771, beyond 16 bits. INT_MIN has no magnitude that fits an
  // int.
  EXPECT_EQ(thrown([] { setmodulus(32750); }), "Modulus out of range.");
  EXPECT_EQ(thrown([] { setmodulus(INT_MIN); }), "Modulus out of range.");
  EXPECT_EQ(currentmodulus(), 3);  // a rejected modulus changes nothing
}

TEST_F(Modint, PrimesByTrialDivision) {
  // The squares 25 and 49 fail if the division stops before the root. 46349 squared exceeds
  // INT_MAX, as does the search at INT_MAX if its bound is computed in int.
  const struct {
    int n;
    bool prime;
    int next;
  } cases[] = {{-7, false, 7},
               {0, false, 0},
               {1, false, 2},
               {2, true, 2},
               {3, true, 3},
               {4, false, 5},
               {25, false, 29},
               {49, false, 53},
               {97, true, 97},
               {46349, true, 46349},
               {INT_MAX, true, INT_MAX},
               {INT_MAX - 1, false, INT_MAX},
               {-INT_MAX, false, INT_MAX}};
  for (const auto& c : cases) {
    EXPECT_EQ(isprime(c.n), c.prime) << c.n;
    EXPECT_EQ(nextprime(c.n), c.next) << c.n;
  }
  EXPECT_EQ(thrown([] { nextprime(INT_MIN); }), "Number out of range (nextprime).");
}

TEST_F(Modint, RingTextsFollowTheModulus) {
  setmodulus(2);
  const char* name = ringname();
  EXPECT_STREQ(name, "Z modulo 2");
  EXPECT_STREQ(ringsymbol(), "Z_2");
  setmodulus(0);
  EXPECT_STREQ(ringname(), "the ring of integers");
  EXPECT_STREQ(ringsymbol(), "Z");
  setmodulus(10007);
  EXPECT_STREQ(ringname(), "Z modulo 10007");
  EXPECT_STREQ(ringsymbol(), "Z_10007");
  // Compares addresses, not texts: name now reads "Z modulo 10007", so a caller that needs the old
  // text must copy it before the modulus changes.
  EXPECT_EQ(ringname(), name);  // one buffer, rebuilt in place
}

}  // namespace
}  // namespace quarn::homology
