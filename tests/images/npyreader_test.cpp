/*
 * Checks the .npy reader by building whole files in memory, reading them through a string stream
 * and comparing the voxels or the error text with values worked out in the test. The makers
 * npyarray and npyfile give the bytes, readbytes runs the reader on them, and voxelsof turns the
 * bit image back into C order, so file layouts of either order are judged against one expected
 * list. Files that must fail go through npyerror, which compares messages word for word. The tests
 * share no state and touch no file on disk.
 */
#include "images/npyreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "imagefiles.h"

namespace quarn::homology {
namespace {

using testing::npyarray;
using testing::npyfile;
using testing::thrown;
using testing::voxelsof;

// The stream's full length goes along as the file size, and 'a.npy' is the name that the expected
// messages below quote.
bitimage readbytes(const std::string& bytes, const threshold& rule = threshold()) {
  std::istringstream in(bytes);
  return readnpy(in, static_cast<std::int64_t>(bytes.size()), rule, "a.npy");
}

// Runs the reader for its error text; the image is dropped, so a test that wants the voxels calls
// readbytes instead.
std::string npyerror(const std::string& bytes) {
  return thrown([&] { readbytes(bytes); });
}

// Values with zeros, negatives and a run longer than a word of bits, in C order.
std::vector<double> pattern(std::int64_t n, bool withnegatives) {
  // The values repeat with period 5: 0, 2, 4, 1, 3, or with negatives -2, 0, 2, -1, 1. One value
  // in five is zero, at i % 5 == 0 in the first case and at i % 5 == 1 in the second.
  std::vector<double> v;
  for (std::int64_t i = 0; i < n; ++i)
    v.push_back(static_cast<double>((i * 7) % 5) - (withnegatives ? 2 : 0));
  return v;
}

// The voxels expected under the default threshold. NaN != 0 holds in C++ while the reader is
// expected to leave NaN out, so this helper does not suit lists with NaN; the threshold test
// writes its expectations by hand.
std::vector<bool> nonzero(const std::vector<double>& v) {
  std::vector<bool> b;
  for (const double x : v) b.push_back(x != 0);
  return b;
}

TEST(Npyreader, EveryDtypeInBothByteOrders) {
  const std::vector<std::int64_t> shape = {3, 5, 7};  // 105 voxels: two words of bits
  for (const char* type :
       {"b1", "i1", "u1", "i2", "u2", "i4", "u4", "i8", "u8", "f2", "f4", "f8", "f16"}) {
    for (const char order : {'<', '>'}) {
      // A single byte has no order and is written with '|', so both passes of the inner loop build
      // the same file for these types.
      const bool onebyte = std::string(type).size() == 2 && type[1] == '1';
      const std::string descr = std::string(1, onebyte ? '|' : order) + type;
      // Floats need the shifted pattern: without it the values 3 and 4 occur, for which npyvalue
      // has no half float and throws. Unsigned types and bool keep to 0 to 4, as a negative value
      // would wrap.
      const bool negatives = type[0] == 'i' || type[0] == 'f';
      // Half floats are written from a table: keep to its values.
      const std::vector<double> v = pattern(105, negatives);
      const bitimage image = readbytes(npyarray(descr, shape, v));
      EXPECT_EQ(image.shape, shape) << descr;
      EXPECT_EQ(voxelsof(image), nonzero(v)) << descr;
      EXPECT_EQ(image.bits.size(), 2u) << descr;
      // 105 voxels fill the first word and 41 bits of the second, so shifting by 41 leaves just
      // the 23 unused bits.
      EXPECT_EQ(image.bits[1] >> (105 - 64), 0u) << descr << ": the unused bits stay clear";
    }
  }
}

TEST(Npyreader, OrdersVersionsAndDimensions) {
  // The shape, the order in which the file stores the values, and the major format version.
  struct layout {
    std::vector<std::int64_t> shape;
    bool fortran;
    int version;
  };
  // Version 1 stores the header length in two bytes, versions 2 and 3 in four. The shapes of 70
  // and 65 voxels run past one 64-bit word, and axes of length 1 must survive in the shape.
  const std::vector<layout> cases = {
      {{70}, false, 1},         {{70}, true, 2},
      {{5, 13}, false, 3},      {{5, 13}, true, 1},
      {{2, 3, 4}, true, 3},     {{2, 1, 3, 5}, true, 2},
      {{2, 1, 3, 5}, false, 1}, {{1, 1, 1, 1, 1}, true, 1},
  };
  for (const layout& c : cases) {
    std::int64_t n = 1;
    for (const std::int64_t e : c.shape) n *= e;
    std::vector<double> v = pattern(n, true);
    // An asymmetric pattern, so that a transposed read differs.
    if (n > 1) v[1] = 0;
    // The last voxel has the same place in both orders. Setting it makes a dropped final value
    // show, and gives the one-voxel shape a present voxel.
    v[static_cast<std::size_t>(n - 1)] = 1;
    const std::string descr = "<i4";
    // npyarray takes v in C order and permutes it for Fortran files: for (2, 3, 4) the second
    // value stored is v[12], the voxel (1, 0, 0). The expected voxels therefore need no permuting.
    const bitimage image = readbytes(npyarray(descr, c.shape, v, c.fortran, c.version));
    EXPECT_EQ(image.shape, c.shape) << testing::npyshape(c.shape) << " fortran " << c.fortran;
    EXPECT_EQ(voxelsof(image), nonzero(v))
        << testing::npyshape(c.shape) << " fortran " << c.fortran;
  }
}

TEST(Npyreader, HeaderSpellings) {
  // Keys in any order, double quotes, Python 2 long integers, no trailing comma, 25 axes.
  const std::vector<std::string> dicts = {
      "{'shape': (2, 3), 'fortran_order': False, 'descr': '|u1'}",
      "{\"descr\": \"|u1\", \"fortran_order\": False, \"shape\": (2L, 3L)}",
      "{ 'descr' : '|u1' , 'fortran_order' : False , 'shape' : ( 2 , 3 , ) , }",
  };
  for (const std::string& dict : dicts) {
    // The length 6 is given because the data begins with a zero byte, which would otherwise end
    // the string at once.
    const bitimage image = readbytes(npyfile(dict, std::string("\0\1\0\2\0\3", 6)));
    EXPECT_EQ(image.shape, (std::vector<std::int64_t>{2, 3})) << dict;
    EXPECT_EQ(voxelsof(image), (std::vector<bool>{false, true, false, true, false, true})) << dict;
  }
  std::string axes = "(";
  for (int i = 0; i < 25; ++i) axes += "1, ";
  // 25 axes are the most the reader takes, and the tuple ends in a comma and a space. One voxel is
  // enough data, since every axis has length 1.
  const bitimage deep = readbytes(npyfile(
      "{'descr': '|b1', 'fortran_order': True, 'shape': " + axes + ")}", std::string("\1", 1)));
  EXPECT_EQ(deep.dimension(), 25);
  EXPECT_TRUE(deep.at(0));
}

TEST(Npyreader, Thresholds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> floats = {0, -0.0, 0.5, 1, 2, -1, nan, inf, -inf};
  // present[i] is the expected voxel for floats[i].
  struct rulecase {
    threshold rule;
    std::vector<bool> present;
  };
  // Both bounds are inclusive: 1 passes atleast(1) and 0.5 passes atmost(0.5). NaN is absent under
  // each rule, even atleast(-inf), which every other value meets.
  const std::vector<rulecase> cases = {
      {threshold(), {0, 0, 1, 1, 1, 1, 0, 1, 1}},
      {threshold::atleast(1), {0, 0, 0, 1, 1, 0, 0, 1, 0}},
      {threshold::atmost(0.5), {1, 1, 1, 0, 0, 1, 0, 0, 1}},
      {threshold::atleast(-inf), {1, 1, 1, 1, 1, 1, 0, 1, 1}},
      {threshold::atmost(-inf), {0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const char* descr : {"<f4", ">f8", "<f16"}) {
    for (const rulecase& c : cases) {
      const bitimage image = readbytes(npyarray(descr, {9}, floats), c.rule);
      EXPECT_EQ(voxelsof(image), c.present) << descr << " rule " << c.rule.bound();
    }
  }
  // A half float's least subnormal is nonzero; NaN and -0 are absent.
  EXPECT_EQ(voxelsof(readbytes(npyarray("<f2", {4}, {std::ldexp(1.0, -24), nan, -0.0, -2}))),
            (std::vector<bool>{true, false, false, true}));
}

TEST(Npyreader, IntegerThresholdsAreExact) {
  // 2^53 + 1 has no double: compared as a double it would equal the bound 2^53.
  const std::string big("\x01\0\0\0\0\0\x20\0", 8);       // 2^53 + 1, little-endian
  const std::string max = std::string(8, '\xff');         // 2^64 - 1 as u8, -1 as i8
  const std::string min = std::string(7, '\0') + "\x80";  // -2^63 as i8
  // value holds the raw bytes of one element, least significant first.
  struct intcase {
    std::string descr, value;
    threshold rule;
    bool present;
  };
  const double two53 = std::ldexp(1.0, 53), two63 = std::ldexp(1.0, 63),
               two64 = std::ldexp(1.0, 64);
  // For an integer v, v >= b means v >= ceil(b), and v <= b means v <= floor(b): 5 fails
  // atleast(5.5) because 5 < 6, and -5 fails atmost(-5.5) because -5 > -6. Bounds outside the
  // type's range need their own answer: 2^64 - 1 rounded to a double is 2^64 and would wrongly
  // meet atleast(2^64).
  const std::vector<intcase> cases = {
      {"<i8", big, threshold::atleast(two53), true},
      {"<i8", big, threshold::atmost(two53), false},
      {"<u8", big, threshold::atmost(two53), false},
      {"<u8", max, threshold::atleast(two64), false},  // 2^64 is above every u8
      {"<u8", max, threshold::atmost(two64), true},
      {"<u8", max, threshold::atleast(two63), true},
      {"<i8", max, threshold::atleast(-0.5), false},  // -1 < 0 = ceil(-0.5)
      {"<i8", max, threshold::atmost(-0.5), true},
      {"<i8", min, threshold::atleast(-two63), true},
      {"<i8", min, threshold::atmost(-two63), true},
      {"<i8", min, threshold::atmost(-two64), false},
      {"|u1", "\x05", threshold::atleast(4.5), true},
      {"|u1", "\x05", threshold::atleast(5.5), false},
      {"|u1", "\x05", threshold::atleast(-300), true},
      {"|i1", "\xfb", threshold::atmost(-5), true},  // -5
      {"|i1", "\xfb", threshold::atmost(-5.5), false},
      {"|b1", "\x02", threshold::atleast(1), true},  // any nonzero byte is True
  };
  for (const intcase& c : cases) {
    // Built from raw bytes, as npyarray takes doubles and could not carry 2^53 + 1.
    const std::string file =
        npyfile("{'descr': '" + c.descr + "', 'fortran_order': False, 'shape': (1,), }", c.value);
    EXPECT_EQ(readbytes(file, c.rule).at(0), c.present) << c.descr << " bound " << c.rule.bound();
  }
  // NaN is refused when the threshold is made, before any image is read.
  EXPECT_EQ(thrown([] { threshold::atleast(std::nan("")); }),
            "The threshold of an image must be a number, not NaN.");
}

TEST(Npyreader, MalformedFiles) {
  const std::string u8 = "{'descr': '|u1', 'fortran_order': False, 'shape': (2, 3), }";
  const std::string six(6, '\1');
  struct badcase {
    std::string bytes, error;
  };
  std::string lyingv2 = npyfile(u8, six, 2);
  // Bytes 8 to 11 hold the version 2 header length, lowest byte first. The true length is 116, and
  // 0x7f in byte 10 adds 127 * 65536, giving the 8323188 of the message.
  lyingv2[10] = '\x7f';  // a header text longer than the file
  // Positions in messages count from 1: 'false' starts at index 34 and is reported as character
  // 35. The 3037000499 x 3037000499 shape has just under 2^63 voxels, so it is the count of grid
  // cells, not of voxels, that rules it out.
  const std::vector<badcase> cases = {
      {std::string("\x93NUMPX\1\0", 8),
       "The file 'a.npy' is not a .npy file: it does not begin with \\x93NUMPY."},
      {"\x93NUM", "The .npy file 'a.npy' ends inside its header."},
      {npyfile(u8, six).replace(6, 1, "\4"),
       "The .npy file 'a.npy' has format version 4.0; versions 1.0, 2.0 and 3.0 are read."},
      {npyfile(u8, six).substr(0, 40),
       "The .npy file 'a.npy' ends 30 bytes into its header text of 118."},
      {lyingv2,
       "The .npy file 'a.npy' has a header text of 8323188 bytes; at most 1048576 are read."},
      {npyfile(u8, six.substr(0, 5)),
       "The .npy file 'a.npy' holds 5 bytes of data where its header promises 6 (shape (2, 3) "
       "of 8-bit unsigned integers)."},
      {npyfile(u8, six + "\1"),
       "The .npy file 'a.npy' holds 7 bytes of data where its header promises 6 (shape (2, 3) "
       "of 8-bit unsigned integers)."},
      {npyfile("{'descr': '<c8', 'fortran_order': False, 'shape': (1,), }", "12345678"),
       "The .npy file 'a.npy' holds values of dtype '<c8', which is not read: bool, integers of "
       "1, 2, 4 or 8 bytes and floats of 2, 4, 8 or 16 bytes are."},
      {npyfile("{'descr': [('x', '<i4')], 'fortran_order': False, 'shape': (1,), }", "1234"),
       "The .npy file 'a.npy' holds a structured dtype, which is not read: bool, integer and "
       "float dtypes are."},
      {npyfile("{'descr': '|u1', 'fortran_order': False, 'shape': (), }", "1"),
       "The image in 'a.npy' has 0 axes; 1 to 25 are read."},
      {npyfile("{'descr': '|u1', 'fortran_order': False, 'shape': (3, 0), }", ""),
       "The image in 'a.npy' of shape (3, 0) has no voxels: axis 1 is of length 0."},
      {npyfile("{'descr': '|u1', 'fortran_order': False, 'shape': (3037000499, 3037000499), }", ""),
       "The image in 'a.npy' of shape (3037000499, 3037000499) is too big: its grid would have "
       "2^63 cells or more."},
      {npyfile("{'descr': '|u1', 'fortran_order': False, 'shape': (99999999999999999999,), }", ""),
       "The .npy file 'a.npy' has an axis longer than 2^63 - 1."},
      {npyfile("{'descr': '|u1', 'fortran_order': False, 'shape': (2, 3), 'x': 1}", six),
       "The header of the .npy file 'a.npy' has the unknown key 'x'."},
      // Bytes of the file are shown as '?' in a message: a zero byte would cut the text short.
      {npyfile(std::string("{'descr': '|u1', 'fortran_order': False, 'sh\0\npe': (2, 3)}", 57),
               six),
       "The header of the .npy file 'a.npy' has the unknown key 'sh??pe'."},
      {npyfile("{'descr': '|u1', 'fortran_order': False}", six),
       "The header of the .npy file 'a.npy' has no 'shape'."},
      {npyfile("{'descr': '|u1', 'fortran_order': false, 'shape': (6,)}", six),
       "The header of the .npy file 'a.npy' cannot be read: True or False expected at character "
       "35."},
      {npyfile("{'descr': '|u1', 'fortran_order': False, 'shape': (2; 3)}", six),
       "The header of the .npy file 'a.npy' cannot be read: ',' or ')' expected at character 53."},
  };
  // The case after this loop has 2^60 values of 16 bytes, 2^64 bytes in all. In 64 bits that
  // product wraps to 0 and would match the empty data, so the reader must notice the overflow
  // itself.
  for (const badcase& c : cases) EXPECT_EQ(npyerror(c.bytes), c.error);
  // The length that overflows 64 bits when multiplied by the size of a value.
  EXPECT_EQ(npyerror(npyfile("{'descr': '<f16', 'fortran_order': False, 'shape': "
                             "(1152921504606846976,), }",
                             "")),
            "The .npy file 'a.npy' holds 0 bytes of data where its header promises more (shape "
            "(1152921504606846976,) of 128-bit floats).");
}

TEST(Npyreader, StreamsLargeImagesInChunks) {
  // More values than one read of the reader's buffer, in Fortran order, so that the running
  // index crosses chunks.
  const std::vector<std::int64_t> shape = {129, 257, 3};
  // 99459 values of two bytes. In Fortran order the second value in the file belongs 257 * 3 = 771
  // places on in C order, so neighbours in a chunk land far apart in the image.
  std::vector<double> v(129 * 257 * 3, 0);
  for (std::size_t i = 0; i < v.size(); i += 11) v[i] = 1;
  const bitimage image = readbytes(npyarray("<u2", shape, v, true));
  EXPECT_EQ(voxelsof(image), nonzero(v));
}

}  // namespace
}  // namespace quarn::homology
