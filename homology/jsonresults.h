#pragma once
// The results of a run as one JSON document (--json FILE), for scripts that would otherwise parse
// the printed lines. The document holds plain data only (cells as their printed texts and their
// integer coordinates, in printed order), so it knows nothing of cells, chains or maps;
// programs/jsonprinter.h fills it from the results of a run.
//
// The document (keys in this order; docs/output.md shows an example):
//   "program", "version", "input", "algorithm"
//   "cells": {"read": N, "total": N}           null where the run did not get that far
//   "generators": [{"index": k, "cell": "...", "dimension": d, "coordinates": C}, ...]
//                                              as the gen_k lines
//   "betti": [b0, b1, ...]                     generators per dimension, 0 to the complex's
//                                              dimension
//   "maps": {"pi": [["cell", ["cell", ...]], ...], "incl": ..., "phi": ...}   those printed
//   "mapcoordinates": the same shape as "maps", each cell as its coordinates C
//   "verification": [{"identity": "...", "holds": true}, ...]   null without --verify
//   "decompositions": [{"generator": k, "products": [[i, j], ...]}, ...]   A-W programs only
//   "tight": [{"index": k, "dimension": d, "cells": ["...", ...], "coordinates": [c, ...],
//             "class": [k, ...]}, ...]   with --tight only, as the tight_k lines; null if the run
//             failed before them
//   "error": null, or the text printed after "ERROR: " (or the ABORT line's text)
// C is a simplex's vertex list [v0, v1, ...], or a cubical cell's intervals as pairs
// [[left, right], ...] (a degenerate interval [a] as [a, a]). The texts stay beside the
// coordinates, so a script written for the texts alone keeps working.

#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarn::homology {

struct jsonresults {
  // A cell's integer coordinates: the vertices of a simplex, or the left and right end of each
  // interval of a cubical cell in turn (written as pairs when `intervals` is set).
  using coordinates = std::vector<int>;
  struct generator {
    std::string cell;
    int dimension;
    coordinates at;
  };
  struct mapentry {
    std::string cell;
    std::vector<std::string> image;
    coordinates at;
    std::vector<coordinates> imageat;  // those of `image`, in its order
  };
  struct map {
    std::string name;
    std::vector<mapentry> entries;
  };
  struct check {
    std::string identity;
    bool holds;
  };
  struct decomposition {
    int generator;                              // index into the generators
    std::vector<std::pair<int, int>> products;  // pairs of indices into the generators
  };

  std::string program;
  std::string version;
  std::string input;
  int algorithm = 2;
  long long cellsread = -1;  // -1: not known
  long long cellstotal = -1;
  int dimension = -1;      // of the complex; -1: empty or not known
  bool intervals = false;  // cubical cells: coordinates come in pairs
  std::vector<generator> generators;
  std::vector<map> maps;
  bool verified = false;  // --verify was given: the checks below were made
  std::vector<check> checks;
  bool aw = false;  // an A-W program: the decompositions belong to the document
  std::vector<decomposition> decompositions;
  // The tight representatives (--tight): a cell's coordinates are a JSON text already, since
  // their shape depends on the kind of cell.
  struct tightentry {
    int dimension;
    std::vector<std::string> cells;
    std::vector<std::string> coordinates;
    std::vector<int> classes;  // indices into the generators
  };
  bool tightasked = false;
  bool tightdone = false;
  std::vector<tightentry> tight;
  bool failed = false;
  std::string error;

  // Appends the next generator in printed order.
  void addgenerator(const std::string& cell, int dimension, coordinates at = {}) {
    index.emplace(cell, static_cast<int>(generators.size()));
    generators.push_back({cell, dimension, std::move(at)});
  }
  void addcheck(const std::string& identity, bool holds) {
    verified = true;
    checks.push_back({identity, holds});
  }
  // The decomposition of the generator `cell` into the products of the generators named by the
  // pairs of texts; a text that names no generator gives the index -1.
  void adddecomposition(const std::string& cell,
                        const std::vector<std::pair<std::string, std::string>>& products) {
    decomposition d{indexof(cell), {}};
    d.products.reserve(products.size());
    for (const auto& p : products) d.products.emplace_back(indexof(p.first), indexof(p.second));
    decompositions.push_back(std::move(d));
  }
  int indexof(const std::string& cell) const {
    const auto found = index.find(cell);
    return found == index.end() ? -1 : found->second;
  }

 private:
  std::unordered_map<std::string, int> index;
};

// Writes s as a JSON string: quotes, backslashes and control characters escaped; bytes that are
// not valid UTF-8 (a file name may hold any) become U+FFFD, so the document always parses.
inline void writejsonstring(std::ostream& out, const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  out << '"';
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out << '\\' << static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      out << "\\u00" << hex[c >> 4] << hex[c & 15];
      ++i;
    } else if (c < 0x80) {
      out << static_cast<char>(c);
      ++i;
    } else {
      // The length of the sequence that c starts, and the least code point it may encode.
      const int length = c >= 0xC2 && c < 0xE0   ? 2
                         : c >= 0xE0 && c < 0xF0 ? 3
                         : c >= 0xF0 && c < 0xF5 ? 4
                                                 : 0;
      bool valid = length > 0 && i + length <= n;
      unsigned long code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
      for (int k = 1; valid && k < length; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        valid = (d & 0xC0) == 0x80;
        code = code << 6 | (d & 0x3F);
      }
      if (valid)
        valid = !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
                !(code >= 0xD800 && code < 0xE000) && code < 0x110000;
      if (valid) {
        out.write(s.data() + i, length);
        i += length;
      } else {
        out << "\\ufffd";
        ++i;
      }
    }
  }
  out << '"';
}

// Writes a cell's coordinates: a flat list, or with `pairs` a list of [left, right] pairs.
inline void writejsoncoordinates(std::ostream& out, const jsonresults::coordinates& at,
                                 bool pairs) {
  out << '[';
  const std::size_t step = pairs ? 2 : 1;
  for (std::size_t k = 0; k + step <= at.size(); k += step) {
    if (k) out << ", ";
    if (pairs)
      out << '[' << at[k] << ", " << at[k + 1] << ']';
    else
      out << at[k];
  }
  out << ']';
}

// The "tight" member, with its leading comma, when --tight asked for it.
inline void writejsontight(std::ostream& out, const jsonresults& r) {
  if (!r.tightasked) return;
  out << ",\n  \"tight\": ";
  if (!r.tightdone) {
    out << "null";
    return;
  }
  out << "[";
  for (std::size_t k = 0; k < r.tight.size(); ++k) {
    const jsonresults::tightentry& t = r.tight[k];
    out << (k ? ",\n    " : "\n    ") << "{\"index\": " << k << ", \"dimension\": " << t.dimension
        << ", \"cells\": [";
    for (std::size_t c = 0; c < t.cells.size(); ++c) {
      if (c) out << ", ";
      writejsonstring(out, t.cells[c]);
    }
    out << "], \"coordinates\": [";
    for (std::size_t c = 0; c < t.coordinates.size(); ++c)
      out << (c ? ", " : "") << t.coordinates[c];
    out << "], \"class\": [";
    for (std::size_t c = 0; c < t.classes.size(); ++c) out << (c ? ", " : "") << t.classes[c];
    out << "]}";
  }
  out << (r.tight.empty() ? "]" : "\n  ]");
}

// Writes the document, ended by a line break.
inline void writejson(std::ostream& out, const jsonresults& r) {
  const auto str = [&](const std::string& s) { writejsonstring(out, s); };
  const auto number = [&](long long n) {
    if (n < 0)
      out << "null";
    else
      out << n;
  };
  const auto coordinates = [&](const jsonresults::coordinates& at) {
    writejsoncoordinates(out, at, r.intervals);
  };
  out << "{\n  \"program\": ";
  str(r.program);
  out << ",\n  \"version\": ";
  str(r.version);
  out << ",\n  \"input\": ";
  str(r.input);
  out << ",\n  \"algorithm\": " << r.algorithm << ",\n  \"cells\": {\"read\": ";
  number(r.cellsread);
  out << ", \"total\": ";
  number(r.cellstotal);
  out << "},\n  \"generators\": [";
  // A dimension without generators still has its Betti number 0, up to the complex's dimension.
  std::vector<int> betti(static_cast<std::size_t>(r.dimension + 1), 0);
  for (std::size_t k = 0; k < r.generators.size(); ++k) {
    const jsonresults::generator& g = r.generators[k];
    out << (k ? ",\n    " : "\n    ") << "{\"index\": " << k << ", \"cell\": ";
    str(g.cell);
    out << ", \"dimension\": " << g.dimension << ", \"coordinates\": ";
    coordinates(g.at);
    out << "}";
    if (g.dimension >= 0) {
      if (betti.size() <= static_cast<std::size_t>(g.dimension)) betti.resize(g.dimension + 1);
      ++betti[g.dimension];
    }
  }
  out << (r.generators.empty() ? "]" : "\n  ]") << ",\n  \"betti\": [";
  for (std::size_t d = 0; d < betti.size(); ++d) out << (d ? ", " : "") << betti[d];
  out << "],\n  \"maps\": {";
  // The maps twice: as texts, then as coordinates, entry for entry.
  for (const bool texts : {true, false}) {
    if (!texts) out << ",\n  \"mapcoordinates\": {";
    for (std::size_t m = 0; m < r.maps.size(); ++m) {
      out << (m ? ",\n    " : "\n    ");
      str(r.maps[m].name);
      out << ": [";
      const std::vector<jsonresults::mapentry>& entries = r.maps[m].entries;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        const jsonresults::mapentry& entry = entries[e];
        out << (e ? ",\n      [" : "\n      [");
        if (texts)
          str(entry.cell);
        else
          coordinates(entry.at);
        out << ", [";
        const std::size_t n = texts ? entry.image.size() : entry.imageat.size();
        for (std::size_t k = 0; k < n; ++k) {
          if (k) out << ", ";
          if (texts)
            str(entry.image[k]);
          else
            coordinates(entry.imageat[k]);
        }
        out << "]]";
      }
      out << (entries.empty() ? "]" : "\n    ]");
    }
    out << (r.maps.empty() ? "}" : "\n  }");
  }
  out << ",\n  \"verification\": ";
  if (!r.verified) {
    out << "null";
  } else {
    out << "[";
    for (std::size_t k = 0; k < r.checks.size(); ++k) {
      out << (k ? ",\n    " : "\n    ") << "{\"identity\": ";
      str(r.checks[k].identity);
      out << ", \"holds\": " << (r.checks[k].holds ? "true" : "false") << "}";
    }
    out << (r.checks.empty() ? "]" : "\n  ]");
  }
  if (r.aw) {
    out << ",\n  \"decompositions\": [";
    for (std::size_t k = 0; k < r.decompositions.size(); ++k) {
      const jsonresults::decomposition& d = r.decompositions[k];
      out << (k ? ",\n    " : "\n    ") << "{\"generator\": " << d.generator << ", \"products\": [";
      for (std::size_t p = 0; p < d.products.size(); ++p)
        out << (p ? ", [" : "[") << d.products[p].first << ", " << d.products[p].second << "]";
      out << "]}";
    }
    out << (r.decompositions.empty() ? "]" : "\n  ]");
  }
  writejsontight(out, r);
  out << ",\n  \"error\": ";
  if (r.failed)
    str(r.error);
  else
    out << "null";
  out << "\n}\n";
}

}  // namespace quarn::homology
