#pragma once
// The header of a NumPy .npy file: the magic bytes "\x93NUMPY", the format version (1.0, 2.0 or
// 3.0), the length of the header text (2 bytes in version 1, 4 in the later ones, little-endian)
// and the text itself, a Python dictionary literal such as
//   {'descr': '<f4', 'fortran_order': False, 'shape': (64, 64, 64), }
// that gives the dtype, the order of the axes and the shape. The data follows it.

#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <string>
#include <vector>

#include "images/imageerror.h"
#include "images/sampletype.h"

namespace quarn::homology {

struct npyheader {
  int major = 0, minor = 0;         // the format version
  std::string descr;                // the dtype as written, such as "<f4"
  sampletype sample;                // the dtype decoded
  bool fortran = false;             // axis 0 fastest rather than the last axis
  std::vector<std::int64_t> shape;  // as written, axis 0 first (may be empty: a scalar)
  std::int64_t dataoffset = 0;      // bytes before the data: magic, version, length and text

  // The longest header text read; NumPy itself refuses texts above 10000 bytes by default.
  static constexpr std::int64_t longest = 1 << 20;

  // Reads the header from the start of `in`, leaving `in` at the first byte of the data; throws,
  // naming `name`, if it is not a header of a supported version whose dtype is bool, an integer
  // or a float.
  static npyheader read(std::istream& in, const std::string& name) {
    npyheader h;
    const std::string file = "The .npy file '" + name + "'";
    unsigned char lead[12];
    const auto take = [&](int n, int at) {
      in.read(reinterpret_cast<char*>(lead) + at, n);
      if (in.gcount() != n) imageerror(file + " ends inside its header.");
    };
    take(8, 0);
    if (std::string(reinterpret_cast<const char*>(lead), 6) != "\x93NUMPY")
      imageerror("The file '" + name + "' is not a .npy file: it does not begin with \\x93NUMPY.");
    h.major = lead[6];
    h.minor = lead[7];
    if (h.major < 1 || h.major > 3 || h.minor != 0)
      imageerror(file + " has format version " + std::to_string(h.major) + "." +
                 std::to_string(h.minor) + "; versions 1.0, 2.0 and 3.0 are read.");
    std::int64_t length;
    if (h.major == 1) {
      take(2, 8);
      length = lead[8] | (lead[9] << 8);
      h.dataoffset = 10 + length;
    } else {
      take(4, 8);
      length = static_cast<std::int64_t>(lead[8]) | (static_cast<std::int64_t>(lead[9]) << 8) |
               (static_cast<std::int64_t>(lead[10]) << 16) |
               (static_cast<std::int64_t>(lead[11]) << 24);
      h.dataoffset = 12 + length;
    }
    if (length > longest)
      imageerror(file + " has a header text of " + std::to_string(length) + " bytes; at most " +
                 std::to_string(longest) + " are read.");
    std::string text(static_cast<std::size_t>(length), '\0');
    in.read(&text[0], length);
    if (in.gcount() != length)
      imageerror(file + " ends " + std::to_string(in.gcount()) + " bytes into its header text of " +
                 std::to_string(length) + ".");
    h.parse(text, name);
    return h;
  }

 private:
  // A small parser of the dictionary literal; `at` is the position in the text.
  struct parser {
    const std::string& text;
    const std::string& name;
    std::size_t at = 0;

    [[noreturn]] void fail(const std::string& what) const {
      imageerror("The header of the .npy file '" + name + "' cannot be read: " + what +
                 " expected at character " + std::to_string(at + 1) + ".");
    }
    void blanks() {
      while (at < text.size() &&
             (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    }
    bool next(char c) {
      blanks();
      if (at < text.size() && text[at] == c) {
        ++at;
        return true;
      }
      return false;
    }
    std::string quoted() {
      blanks();
      if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) fail("a quoted text");
      const char quote = text[at++];
      const std::size_t end = text.find(quote, at);
      if (end == std::string::npos) fail("the closing quote");
      std::string s = text.substr(at, end - at);
      at = end + 1;
      return s;
    }
    bool truth() {
      blanks();
      for (const char* word : {"True", "False"}) {
        const std::string w = word;
        if (text.compare(at, w.size(), w) == 0) {
          at += w.size();
          return w == "True";
        }
      }
      fail("True or False");
    }
    std::vector<std::int64_t> tuple() {
      std::vector<std::int64_t> shape;
      if (!next('(')) fail("a tuple");
      while (!next(')')) {
        blanks();
        if (at >= text.size() || text[at] < '0' || text[at] > '9') fail("an axis length");
        std::int64_t n = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
          const int digit = text[at] - '0';
          if (n > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            imageerror("The .npy file '" + name + "' has an axis longer than 2^63 - 1.");
          n = 10 * n + digit;
          ++at;
        }
        if (at < text.size() && text[at] == 'L') ++at;  // as Python 2 wrote long integers
        shape.push_back(n);
        if (shape.size() > 64) fail("at most 64 axes");
        if (!next(',')) {
          if (!next(')')) fail("',' or ')'");
          break;
        }
      }
      return shape;
    }
  };

  void parse(const std::string& text, const std::string& name) {
    parser p{text, name};
    if (!p.next('{')) p.fail("'{'");
    bool seen[3] = {false, false, false};
    while (!p.next('}')) {
      const std::string key = p.quoted();
      if (!p.next(':')) p.fail("':'");
      if (key == "descr") {
        p.blanks();
        if (p.at < text.size() && (text[p.at] == '[' || text[p.at] == '('))
          imageerror("The .npy file '" + name +
                     "' holds a structured dtype, which is not read: bool, integer and float "
                     "dtypes are.");
        descr = p.quoted();
        seen[0] = true;
      } else if (key == "fortran_order") {
        fortran = p.truth();
        seen[1] = true;
      } else if (key == "shape") {
        shape = p.tuple();
        seen[2] = true;
      } else {
        imageerror("The header of the .npy file '" + name + "' has the unknown key '" +
                   printable(key) + "'.");
      }
      if (!p.next(',')) {
        if (!p.next('}')) p.fail("',' or '}'");
        break;
      }
    }
    p.blanks();
    if (p.at != text.size()) p.fail("the end of the header");
    const char* keys[3] = {"descr", "fortran_order", "shape"};
    for (int k = 0; k < 3; ++k)
      if (!seen[k])
        imageerror("The header of the .npy file '" + name + "' has no '" + keys[k] + "'.");
    sample = decode(descr, name);
  }

  // The sample type of a NumPy type string: an optional byte order ('<', '>', '|', '='), a kind
  // letter ('b' bool, 'i', 'u', 'f') and the size in bytes.
  static sampletype decode(const std::string& descr, const std::string& name) {
    std::size_t at = 0;
    char order = '=';
    if (!descr.empty() && std::string("<>|=").find(descr[0]) != std::string::npos)
      order = descr[at++];
    sampletype::kind kind = sampletype::kind::unsignedint;
    bool known = at < descr.size();
    if (known) {
      switch (descr[at++]) {
        case 'b':
          kind = sampletype::kind::boolean;
          break;
        case 'i':
          kind = sampletype::kind::signedint;
          break;
        case 'u':
          kind = sampletype::kind::unsignedint;
          break;
        case 'f':
          kind = sampletype::kind::floating;
          break;
        default:
          known = false;
      }
    }
    int bytes = 0;
    if (known) {
      const std::string digits = descr.substr(at);
      known = !digits.empty() && digits.size() <= 2 &&
              digits.find_first_not_of("0123456789") == std::string::npos;
      if (known) bytes = std::stoi(digits);
    }
    const bool swapped = littlehost() ? order == '>' : order == '<';
    const sampletype s(kind, bytes, swapped);
    if (!known || !s.supported())
      imageerror("The .npy file '" + name + "' holds values of dtype '" + printable(descr) +
                 "', which is not read: bool, integers of 1, 2, 4 or 8 bytes and floats of 2, 4, "
                 "8 or 16 bytes are.");
    return s;
  }

  static bool littlehost() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
  }
};

}  // namespace quarn::homology
