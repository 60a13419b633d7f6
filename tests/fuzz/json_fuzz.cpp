// Fuzz target: the JSON writer of --json. The input's bytes, cut at zero bytes, fill a document
// (names, cell texts, identities, the error text: a file name or a cell text may hold any byte);
// the written document must always be valid JSON (RFC 8259, in UTF-8), end with a line break,
// and give back every text that was plain ASCII unchanged.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "homology/jsonresults.h"
#include "tests/fuzz/fuzzsupport.h"

namespace quarn::homology::fuzzing {
namespace {

// A strict validating reader; it keeps the decoded strings, in document order.
class jsonreader {
 public:
  explicit jsonreader(const std::string& text) : s(text) {}

  // The whole text must be one value: after it only blanks may follow, so reaching the end of `s`
  // is part of the verdict.
  bool document() {
    space();
    if (!value(0)) return false;
    space();
    return i == s.size();
  }
  // Keys are stored as well as values, each when its closing quote is met, so a flat object yields
  // key, value, key, value.
  std::vector<std::string> strings;

 private:
  bool value(int depth) {
    // Bounds the recursion through composite(), so deep nesting ends in a refusal instead of
    // exhausting the stack.
    if (depth > 64 || i >= s.size()) return false;
    switch (s[i]) {
      case '{':
        return composite(depth, '}', true);
      case '[':
        return composite(depth, ']', false);
      case '"':
        return string();
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }
  bool composite(int depth, char close, bool object) {
    ++i;
    space();
    // Only an empty container may close here. After a comma the loop demands another member, so
    // "[1,]" is refused: value() meets ']' and number() finds no digit.
    if (peek() == close) return ++i, true;
    for (;;) {
      if (object) {
        if (peek() != '"' || !string()) return false;
        space();
        if (peek() != ':') return false;
        ++i;
        space();
      }
      if (!value(depth + 1)) return false;
      space();
      if (peek() == close) return ++i, true;
      if (peek() != ',') return false;
      ++i;
      space();
    }
  }
  // Expects `i` on the opening quote, which it skips unchecked; both callers have looked at it. On
  // success `i` stands behind the closing quote.
  bool string() {
    ++i;
    std::string decoded;
    while (i < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '"') {
        ++i;
        strings.push_back(decoded);
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++i >= s.size()) return false;
        const char e = s[i++];
        const std::string simple = "\"\\/bfnrt";
        if (simple.find(e) != std::string::npos) {
          decoded += e;
          continue;
        }
        if (e != 'u' || i + 4 > s.size()) return false;
        unsigned code = 0;
        for (int k = 0; k < 4; ++k) {
          const char h = s[i++];
          const int d = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                               : -1;
          if (d < 0) return false;
          code = code * 16 + static_cast<unsigned>(d);
        }
        if (code >= 0xD800 && code < 0xE000) return false;  // the writer makes no pairs
        // A code from 0x80 up is checked but leaves nothing in `decoded`, so only texts of plain
        // ASCII can be compared with what was given.
        if (code < 0x80) decoded += static_cast<char>(code);
        continue;
      }
      if (c < 0x80) {
        decoded += static_cast<char>(c);
        ++i;
        continue;
      }
      // Length by lead byte; 0 refuses a stray continuation byte (0x80 to 0xBF), 0xC0 and 0xC1,
      // which could only begin overlong forms, and leads beyond 0xF4.
      const int length = c >= 0xC2 && c < 0xE0   ? 2
                         : c >= 0xE0 && c < 0xF0 ? 3
                         : c >= 0xF0 && c < 0xF5 ? 4
                                                 : 0;
      if (length == 0 || i + length > s.size()) return false;
      // Keeps the payload bits of the lead byte, to which each continuation byte adds six: C3 A9
      // gives 3, then 3 * 64 + 0x29 = 0xE9.
      unsigned long code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
      for (int k = 1; k < length; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        code = code << 6 | (d & 0x3F);
      }
      // Refuses overlong forms (E0 80 80 would decode to 0), surrogates and codes past 0x10FFFF.
      // Two-byte forms need no test, since a lead of at least 0xC2 already gives 0x80 or more.
      if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
          (code >= 0xD800 && code < 0xE000) || code >= 0x110000)
        return false;
      decoded.append(s, i, static_cast<std::size_t>(length));
      i += static_cast<std::size_t>(length);
    }
    return false;
  }
  bool number() {
    const std::size_t start = i;
    if (peek() == '-') ++i;
    // A leading zero ends the integer part: in "01" the 1 is left over, and the caller refuses it
    // as neither comma, bracket nor end.
    if (peek() == '0') {
      ++i;
    } else if (digit()) {
      while (digit()) ++i;
    } else {
      return false;
    }
    if (peek() == '.') {
      ++i;
      if (!digit()) return false;
      while (digit()) ++i;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i;
      if (peek() == '+' || peek() == '-') ++i;
      if (!digit()) return false;
      while (digit()) ++i;
    }
    return i > start;
  }
  bool word(const char* w) {
    const std::string text(w);
    if (s.compare(i, text.size(), text) != 0) return false;
    i += text.size();
    return true;
  }
  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  bool digit() const { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }
  // The zero returned at the end matches no character the grammar asks for, so callers need no
  // bounds test of their own.
  char peek() const { return i < s.size() ? s[i] : '\0'; }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& s;
  std::size_t i = 0;
};

bool ascii(const std::string& s) {
  // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass as
  // ASCII.
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace
}  // namespace quarn::homology::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarn::homology;
  using namespace quarn::homology::fuzzing;
  std::vector<std::string> fields(1);
  // Stops as soon as the 64th field is opened, so that one stays empty and the remaining input
  // counts only through `size`.
  for (std::size_t k = 0; k < size && fields.size() < 64; ++k) {
    if (data[k] == 0)
      fields.emplace_back();
    else
      fields.back() += static_cast<char>(data[k]);
  }
  const auto field = [&](std::size_t k) { return k < fields.size() ? fields[k] : std::string(); };
  jsonresults r;
  r.program = field(0);
  r.version = field(1);
  r.input = field(2);
  r.algorithm = static_cast<int>(size % 7) - 3;  // -a takes any number
  r.cellsread = fields.size() % 3 == 0 ? -1 : static_cast<long long>(field(3).size());
  r.cellstotal = fields.size() % 2 == 0 ? -1 : static_cast<long long>(size);
  // Parity and the next bit of the size are independent, so sizes 0 to 3 give all four pairs of
  // `aw` and `failed`.
  r.aw = size % 2 == 1;
  r.failed = size % 4 >= 2;
  r.error = field(3);
  r.dimension = static_cast<int>(size % 5) - 1;
  r.intervals = size % 3 == 0;  // an odd count of coordinates then leaves one unpaired
  // One coordinate per byte; the products run from -2147483520 to 2130706305, so a 32-bit int does
  // not overflow.
  const auto at = [](const std::string& f) {
    jsonresults::coordinates c;
    for (const char x : f)
      c.push_back(static_cast<signed char>(x) * 16777215);  // reaches both ends of int
    return c;
  };
  // The other fields by turns: generators, map entries, identities, decompositions.
  for (std::size_t k = 4; k < fields.size(); ++k) {
    const std::string& f = fields[k];
    switch (k % 4) {
      case 0:
        r.addgenerator(f, static_cast<int>(f.size() % 5) - 1, at(f));
        break;
      case 1:
        // The first entry always opens a map, so back() is valid; later ones join the last map
        // unless the length of `f` is a multiple of 3, zero included.
        if (r.maps.empty() || f.size() % 3 == 0) r.maps.push_back({f, {}});
        r.maps.back().entries.push_back({f, {field(k - 1), f}, at(f), {at(field(k - 1)), at(f)}});
        break;
      case 2:
        r.addcheck(f, f.size() % 2 == 0);
        break;
      default:
        // Here `k` is at least 7, and field k - 3 is the text that case 0 gave to a generator in
        // the same round.
        r.adddecomposition(f, {{field(k - 3), f}, {f, "no generator"}});
        break;
    }
  }
  std::ostringstream out;
  writejson(out, r);
  const std::string document = out.str();
  jsonreader reader(document);
  check(reader.document(), "the JSON document does not parse");
  check(!document.empty() && document.back() == '\n',
        "the JSON document ends without a line break");
  // The strings in order: "program", its value, "version", its value, "input", its value.
  check(reader.strings.size() >= 6, "the JSON document lacks its first keys");
  const std::string* given[] = {&r.program, &r.version, &r.input};
  // Values sit at the odd places 1, 3 and 5, which the size check above covers.
  for (int k = 0; k < 3; ++k)
    check(!ascii(*given[k]) || reader.strings[static_cast<std::size_t>(2 * k + 1)] == *given[k],
          "an ASCII text of the JSON document does not read back unchanged");
  return 0;
}
