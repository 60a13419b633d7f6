/*
 * Fills jsonresults objects by hand, writes them with writejson or writejsonstring to a string
 * stream and compares the text. Whole documents are compared character by character, so a change
 * in key order, spacing or the final line end fails the test. A successful run, a failed run and
 * cubical coordinates are covered.
 */
#include "homology/jsonresults.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quarn::homology {
namespace {

std::string jsonstring(const std::string& s) {
  std::ostringstream out;
  writejsonstring(out, s);
  return out.str();
}

TEST(JsonResults, StringsAreEscapedAndAlwaysValidUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain (0,1)", "\"plain (0,1)\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n\x01", "\"tab\\u0009here\\u000a\\u0001\""},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82",
       "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82\""},
      {"\xff", "\"\\ufffd\""},
      {"\xC3", "\"\\ufffd\""},                        // cut short
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},             // overlong
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(jsonstring(c.in), c.out) << c.in;
}

TEST(JsonResults, TheDocument) {
  jsonresults r;
  r.program = "aw_simplicial";
  r.version = "0.01";
  r.input = "t.sim";
  r.cellsread = 14;
  r.cellstotal = 42;
  r.dimension = 3;  // no 3-dimensional generator: its Betti number 0 is written all the same
  r.aw = true;
  // Generators are numbered in the order they are added, whatever their text: (1,3) gets index 1
  // and (1,2) index 2. The decomposition below refers to these indices.
  r.addgenerator("(2)", 0, {2});
  r.addgenerator("(1,3)", 1, {1, 3});
  r.addgenerator("(1,2)", 1, {1, 2});
  r.addgenerator("(0,1,3)", 2, {0, 1, 3});
  // An entry holds the cell and its image twice, as texts for "maps" and as coordinates for
  // "mapcoordinates".
  r.maps.push_back(
      {"pi",
       {{"(4)", {"(2)"}, {4}, {{2}}}, {"(2,4)", {"(1,2)", "(1,3)"}, {2, 4}, {{1, 2}, {1, 3}}}}});
  r.addcheck("pi i = id_H", true);
  r.addcheck("phi i = 0", false);
  // Cell texts are turned into generator indices: (1,3) and (1,2) become [1, 2]. (9) is no
  // generator, so its index is -1.
  r.adddecomposition("(0,1,3)", {{"(1,3)", "(1,2)"}, {"(1,2)", "(9)"}});
  std::ostringstream out;
  writejson(out, r);
  // The json delimiter is needed because the document contains )" inside, as in "(2)", which would
  // end a plain raw string.
  const std::string document = R"json({
  "program": "aw_simplicial",
  "version": "0.01",
  "input": "t.sim",
  "algorithm": 2,
  "cells": {"read": 14, "total": 42},
  "generators": [
    {"index": 0, "cell": "(2)", "dimension": 0, "coordinates": [2]},
    {"index": 1, "cell": "(1,3)", "dimension": 1, "coordinates": [1, 3]},
    {"index": 2, "cell": "(1,2)", "dimension": 1, "coordinates": [1, 2]},
    {"index": 3, "cell": "(0,1,3)", "dimension": 2, "coordinates": [0, 1, 3]}
  ],
  "betti": [1, 2, 1, 0],
  "maps": {
    "pi": [
      ["(4)", ["(2)"]],
      ["(2,4)", ["(1,2)", "(1,3)"]]
    ]
  },
  "mapcoordinates": {
    "pi": [
      [[4], [[2]]],
      [[2, 4], [[1, 2], [1, 3]]]
    ]
  },
  "verification": [
    {"identity": "pi i = id_H", "holds": true},
    {"identity": "phi i = 0", "holds": false}
  ],
  "decompositions": [
    {"generator": 3, "products": [[1, 2], [2, -1]]}
  ],
  "error": null
}
)json";
  EXPECT_EQ(out.str(), document);
  // Counts that were never set and a verification that never ran are written as null, while
  // generators and maps are empty. "decompositions" is absent here, where aw is left unset.
  jsonresults failed;
  failed.program = "gvf_cubical";
  failed.failed = true;
  failed.error = "Boundary cell appears too early in the filter.";
  std::ostringstream empty;
  writejson(empty, failed);
  const std::string faileddocument = R"json({
  "program": "gvf_cubical",
  "version": "",
  "input": "",
  "algorithm": 2,
  "cells": {"read": null, "total": null},
  "generators": [],
  "betti": [],
  "maps": {},
  "mapcoordinates": {},
  "verification": null,
  "error": "Boundary cell appears too early in the filter."
}
)json";
  EXPECT_EQ(empty.str(), faileddocument);
}

TEST(JsonResults, CubicalCoordinatesComeAsIntervalPairs) {
  jsonresults r;
  // Turns the flat list 0, 1, 1, 1 into the pairs [0, 1] and [1, 1]; the single point [1] is an
  // interval with equal ends.
  r.intervals = true;
  r.dimension = 2;
  r.addgenerator("[0,1]x[1]", 1, {0, 1, 1, 1});
  r.maps.push_back(
      {"incl",
       {{"[0,1]x[1]", {"[0,1]x[1]", "[1]x[-2,1]"}, {0, 1, 1, 1}, {{0, 1, 1, 1}, {1, 1, -2, 1}}}}});
  std::ostringstream out;
  writejson(out, r);
  const std::string json = out.str();
  const char* expected[] = {
      R"({"index": 0, "cell": "[0,1]x[1]", "dimension": 1, "coordinates": [[0, 1], [1, 1]]})",
      R"("betti": [0, 1, 0])",
      R"([[[0, 1], [1, 1]], [[[0, 1], [1, 1]], [[1, 1], [-2, 1]]]])",
  };
  // Searches for fragments, so this test does not depend on the rest of the document.
  for (const char* part : expected) EXPECT_NE(json.find(part), std::string::npos) << part << json;
}

}  // namespace
}  // namespace quarn::homology
