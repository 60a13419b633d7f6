// The compiled part of the Python module: complexes, homology results and A-W decompositions on
// top of the library's cell-level interface. The Python package (quarn/__init__.py) wraps these
// classes; cells cross the border as plain data, (dimension, text, coordinates), never as
// registry numbers, so a Python object never depends on the process-wide point registry.
//
// Two pieces of process-wide state of the library need care when it runs many times in one
// process, and each is handled in one place below: the output channels (`quietcall`) and the
// point registry of cubical cells (`registryscope`).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "algebra/randomsource.h"
#include "aw/awdecomposition.h"
#include "aw/awdiagonal.h"
#include "aw/serrediagonal.h"
#include "aw/subdivisiondiagonal.h"
#include "cells/cubecell.h"
#include "cells/pointregistry.h"
#include "cells/simplex.h"
#include "containers/hashset.h"
#include "homology/chainmap.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/homologygvf.h"
#include "support/stopwatch.h"
#include "support/teestream.h"

namespace py = pybind11;
using namespace quarn::homology;

namespace {

// ---------------------------------------------------------------------------------------------
// The library's output, silenced for the length of a call.
//
// The algorithms still write their messages and progress to the global channels of
// support/teestream.h. Every entry point that runs library code holds a `quietcall`: the channels
// print nothing while it lives (the progress indicator goes to standard error if asked for) and
// get their switches back when it ends, also when the call fails. When the algorithms report
// through an object they are given, this class is the one place to change.
class quietcall {
 public:
  explicit quietcall(bool progress = false) {
    for (int k = 0; k < count; ++k) {
      saved[k] = {channels[k]->show, channels[k]->log, channels[k]->console};
      channels[k]->show = false;
      channels[k]->log = false;
    }
    if (progress) {
      progressout.show = true;
      progressout.console = &std::cerr;
    }
  }
  ~quietcall() {
    if (progressout.show) progressout.console->flush();
    for (int k = 0; k < count; ++k) {
      channels[k]->show = saved[k].show;
      channels[k]->log = saved[k].log;
      channels[k]->console = saved[k].console;
    }
  }
  quietcall(const quietcall&) = delete;
  quietcall& operator=(const quietcall&) = delete;

  // The program stopwatch prints the run's total time when the process ends if the run took
  // more than a second; a Python process is no run of a program, so it never prints.
  static void silenceprogramtime() { programtime.setprintmode(0); }

 private:
  struct switches {
    bool show;
    bool log;
    std::ostream* console;
  };
  static constexpr int count = 5;
  teestream* const channels[count] = {&textout, &progressout, &debugout, &logonlyout, &seqout};
  switches saved[count];
};
// ---------------------------------------------------------------------------------------------

// The point registry, scoped to one complex. Each complex owns the points of its cubical cells;
// while a call works on it they are swapped into the global registry, which is empty at all other
// times. So a new complex starts from an empty registry and numbers its points exactly as a
// program run on the same cells does (the subdivision diagonal depends on those numbers), and
// the points are freed with the complex, however many complexes a process makes.
class registryscope {
 public:
  explicit registryscope(pointregistry& own) : own(own) { cubepoints.swap(own); }
  ~registryscope() { cubepoints.swap(own); }
  registryscope(const registryscope&) = delete;
  registryscope& operator=(const registryscope&) = delete;

 private:
  pointregistry& own;
};

// A thrown text of the library that reports a failed allocation: its own texts for the
// allocations it tests, and any other that speaks of allocating or of memory.
bool isallocationfailure(const char* text) {
  static const char* const known[] = {
      "Cannot increase a table.",
      "Too little mem for a piece.",
      "Error in operator =.",
      "Cannot add an element to a chain.",
      "Cannot remove a pair from a chain.",
      "Cannot shorten a sum of chains.",
  };
  for (const char* k : known)
    if (std::strcmp(text, k) == 0) return true;
  std::string t(text);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"alloc", "memory", " mem "})
    if (t.find(word) != std::string::npos) return true;
  return false;
}

template <class cell>
std::string textof(const cell& c) {
  std::ostringstream out;
  out << c;
  return out.str();
}

// What differs between the two kinds of cells: their plain coordinates and how a cell is made
// from them. Both are used inside a registry scope.
template <class cell>
struct kind;

template <>
struct kind<cubecell> {
  // (left corner, right corner) as tuples.
  static py::tuple coords(const cubecell& c) {
    const int n = c.spacedim();
    py::tuple left(n), right(n);
    const int* L = c.leftcorner();
    const int* R = c.rightcorner();
    for (int i = 0; i < n; ++i) {
      left[i] = py::int_(L[i]);
      right[i] = py::int_(R[i]);
    }
    return py::make_tuple(left, right);
  }
  // From (left corner, right corner); registers the left corner, then the right one, as the
  // reader does.
  static cubecell make(const py::handle& coords) {
    auto corners = coords.cast<std::pair<std::vector<int>, std::vector<int>>>();
    const std::vector<int>& a = corners.first;
    const std::vector<int>& b = corners.second;
    if (a.size() != b.size()) throw "The two corners of a cubical cell differ in length.";
    if (a.empty()) throw "A cubical cell needs at least one interval.";
    if (a.size() > static_cast<std::size_t>(maxspacedim)) throw "Dimension too high.";
    return cubecell(static_cast<int>(a.size()), a.data(), b.data());
  }
};

template <>
struct kind<simplex> {
  static py::tuple coords(const simplex& s) {
    py::tuple v(s.dim() + 1);
    for (int i = 0; i <= s.dim(); ++i) v[i] = py::int_(s[i]);
    return v;
  }
  // From the vertex numbers, checked as the reader checks them.
  static simplex make(const py::handle& coords) {
    auto v = coords.cast<std::vector<int>>();
    if (v.empty()) throw "A simplex needs at least one vertex.";
    for (std::size_t i = 1; i < v.size(); ++i)
      if (v[i] <= v[i - 1]) throw "Simplex reading error: wrong vertices.\n";
    return simplex(v);
  }
};

// (dimension, text, coordinates) of a cell.
template <class cell>
py::tuple plain(const cell& c) {
  return py::make_tuple(c.dim(), textof(c), kind<cell>::coords(c));
}

template <class cell>
py::list plainchain(const hashset<cell>& ch) {
  py::list out;
  for (int k = 0; k < ch.size(); ++k) out.append(plain(ch.element(k)));
  return out;
}

// A closed complex with the points of its cells.
template <class cell>
struct complexdata {
  pointregistry points;
  filteredcomplex<cell> K;
  int inputcount = 0;  // cells given, duplicates counted once
  int dimension = -1;  // the highest cell dimension, -1 when empty

  // Closes the complex under faces once the given cells are in.
  void close() {
    inputcount = K.size();
    K.addboundaries();
    for (int n = 0; n < K.size(); ++n)
      if (K.cell(n).dim() > dimension) dimension = K.cell(n).dim();
  }
};

template <class cell>
using complexptr = std::shared_ptr<complexdata<cell>>;

// The cell with these coordinates, which must belong to the complex (inside the complex's registry
// scope).
template <class cell>
cell memberof(const complexdata<cell>& C, const py::handle& coords) {
  const cell c = kind<cell>::make(coords);
  if (C.K.number(c) < 0) {
    static std::string text;  // outlives the throw, until the translator has read it
    text = "The cell " + textof(c) + " is not in the complex.";
    throw text.c_str();
  }
  return c;
}

template <class cell>
class complexhandle {
 public:
  explicit complexhandle(complexptr<cell> data) : data(std::move(data)) {}

  // The given cells, in their order, closed under faces.
  static complexhandle fromcoords(const py::iterable& given) {
    auto data = std::make_shared<complexdata<cell>>();
    quietcall quiet;
    registryscope scope(data->points);
    for (const py::handle& coords : given) data->K.add(kind<cell>::make(coords));
    data->close();
    return complexhandle(data);
  }

  // The cells of a file, read with the programs' reader.
  static complexhandle fromfile(const std::string& name) {
    auto data = std::make_shared<complexdata<cell>>();
    quietcall quiet;
    registryscope scope(data->points);
    std::error_code error;
    std::ifstream in;
    // As the programs: a directory opens on POSIX systems but reads nothing.
    if (!std::filesystem::is_directory(name, error)) in.open(name);
    if (!in.is_open()) {
      const std::string text = std::string("Cannot ") + "open" + " the file '" + name + "'.";
      PyErr_SetString(
          std::filesystem::exists(name, error) ? PyExc_OSError : PyExc_FileNotFoundError,
          text.c_str());
      throw py::error_already_set();
    }
    readcells(in, data->K);
    data->close();
    return complexhandle(data);
  }

  int size() const { return data->K.size(); }
  int inputcount() const { return data->inputcount; }
  int dimension() const { return data->dimension; }

  // The cells in the order they were added: the given cells, then the faces of the closure.
  py::list cells() const {
    quietcall quiet;
    registryscope scope(data->points);
    py::list out;
    const int n = data->K.size();
    for (int k = n - 1; k >= 0; --k) out.append(plain(data->K.cell(k)));
    return out;
  }

  const complexptr<cell>& shared() const { return data; }

 private:
  complexptr<cell> data;
};

// Full unit cubes from a k x n array of corners, in row order.
complexhandle<cubecell> fromcubes(const py::array_t<int, py::array::c_style>& corners) {
  if (corners.ndim() != 2) throw "The corners of the cubes must form a 2-dimensional array.";
  const auto k = corners.shape(0);
  const auto n = corners.shape(1);
  auto data = std::make_shared<complexdata<cubecell>>();
  quietcall quiet;
  registryscope scope(data->points);
  if (k > 0 && (n < 1 || n > maxspacedim)) throw "Dimension too high.";
  const int* c = corners.data();
  for (py::ssize_t i = 0; i < k; ++i) data->K.add(cubecell(static_cast<int>(n), c + i * n));
  data->close();
  return complexhandle<cubecell>(data);
}

template <class cell>
class resulthandle {
 public:
  resulthandle(const complexhandle<cell>& complex, int algorithm, bool progress)
      : data(complex.shared()) {
    quietcall quiet(progress);
    registryscope scope(data->points);
    // A program run draws the pivots of algorithm 3 from the start of the sequence; so does
    // every computation here, so that it picks the same generators.
    pivotrandom.reset();
    homologygvf(data->K, H, pi, incl, phi, algorithm);
  }

  // The generators in the programs' printed order: by dimension, then by their place in H.
  py::list generators() const {
    quietcall quiet;
    registryscope scope(data->points);
    py::list out;
    for (int d = 0, printed = 0; printed < H.size(); ++d)
      for (int k = 0; k < H.size(); ++k)
        if (H.element(k).dim() == d) {
          out.append(plain(H.element(k)));
          ++printed;
        }
    return out;
  }

  // The image under the map `name` of the chain of the given cells, toggled in their order.
  py::list apply(const std::string& name, const py::iterable& given) const {
    quietcall quiet;
    registryscope scope(data->points);
    cellchain<cell> chain;
    for (const py::handle& coords : given) togglecell(chain, memberof(*data, coords));
    return plainchain(map(name).apply(chain));
  }

  // The cycle of one generator.
  py::list inclusion(const py::handle& coords) const {
    quietcall quiet;
    registryscope scope(data->points);
    const cell c = memberof(*data, coords);
    if (!H.contains(c)) {
      static std::string text;  // outlives the throw, until the translator has read it
      text = "The cell " + textof(c) + " is not a homology generator.";
      throw text.c_str();
    }
    return plainchain(incl.imageof(c));
  }

  // The entries of the map with non-empty images, in entry order, as the programs print them.
  py::list entries(const std::string& name) const {
    quietcall quiet;
    registryscope scope(data->points);
    const chainmap<cell>& m = map(name);
    py::list out;
    for (int k = 0; k < m.size(); ++k)
      if (!m.entryimage(k).empty())
        out.append(py::make_tuple(plain(m.entrycell(k)), plainchain(m.entryimage(k))));
    return out;
  }

  // The seven identities of a homology gradient vector field, each computed in full from the
  // maps and compared as linear maps, named as the programs' verification lines name them.
  std::vector<std::pair<std::string, bool>> verify() const {
    quietcall quiet;
    registryscope scope(data->points);
    const filteredcomplex<cell>& K = data->K;
    std::vector<std::pair<std::string, bool>> out;
    chainmap<cell> bd;
    boundarymap(K, bd);
    out.emplace_back("phi bd phi = phi", compose(compose(phi, bd), phi) == phi);
    out.emplace_back("bd phi bd = bd", compose(compose(bd, phi), bd) == bd);
    const chainmap<cell> Z;
    out.emplace_back("phi phi = 0", compose(phi, phi) == Z);
    {
      chainmap<cell> A = compose(bd, phi);
      A.add(compose(phi, bd));
      A.addidentity(K);
      out.emplace_back("i pi = id - bd phi - phi bd", compose(incl, pi) == A);
    }
    {
      chainmap<cell> I;
      I.addidentity(H);
      out.emplace_back("pi i = id_H", compose(pi, incl) == I);
    }
    out.emplace_back("pi phi = 0", compose(pi, phi) == Z);
    out.emplace_back("phi i = 0", compose(phi, incl) == Z);
    return out;
  }

  // For every 2-dimensional generator, in the order of H (as the A-W programs walk them): the
  // generator and the pairs of 1-dimensional generators of pi x pi of its restricted diagonal.
  py::list cup(awdiagonalof<cell> diagonal) const {
    quietcall quiet;
    registryscope scope(data->points);
    py::list out;
    for (int g = 0; g < H.size(); ++g) {
      const cell& h = H.element(g);
      if (h.dim() != 2) continue;
      const tensorchain<cell> D = awdiagonalofchain(incl.imageof(h), diagonal);
      const tensorchain<cell> P = tensorimage(pi, restrictedto1(D));
      py::list pairs;
      for (int k = 0; k < P.size(); ++k)
        pairs.append(py::make_tuple(plain(P.firstcell(k)), plain(P.secondcell(k))));
      out.append(py::make_tuple(plain(h), pairs));
    }
    return out;
  }

 private:
  const chainmap<cell>& map(const std::string& name) const {
    if (name == "pi") return pi;
    if (name == "incl") return incl;
    if (name == "phi") return phi;
    throw "Unknown map: one of 'pi', 'incl' and 'phi' expected.";
  }

  complexptr<cell> data;  // the complex, whose registry numbers the cells below
  hashset<cell> H{0};
  chainmap<cell> pi, incl, phi;
};

// The coordinates of the one cell that `text` holds (blanks around it allowed).
template <class cell>
py::object parsecell(const std::string& text) {
  pointregistry own;  // the points of this one cell, dropped at the end
  quietcall quiet;
  registryscope scope(own);
  std::istringstream in(text);
  cell c;
  in >> c;
  skipblanks(in);
  if (c.dim() < 0 || in.peek() != std::char_traits<char>::eof()) {
    static std::string message;  // outlives the throw, until the translator has read it
    message = "Not a cell: '" + text + "'.";
    throw message.c_str();
  }
  return kind<cell>::coords(c);
}

template <class cell>
void bindkind(py::module_& m, const char* complexname, const char* resultname) {
  py::class_<complexhandle<cell>>(m, complexname)
      .def_static("from_coords", &complexhandle<cell>::fromcoords)
      .def_static("from_file", &complexhandle<cell>::fromfile)
      .def_property_readonly("size", &complexhandle<cell>::size)
      .def_property_readonly("input_count", &complexhandle<cell>::inputcount)
      .def_property_readonly("dimension", &complexhandle<cell>::dimension)
      .def("cells", &complexhandle<cell>::cells);
  py::class_<resulthandle<cell>>(m, resultname)
      .def(py::init<const complexhandle<cell>&, int, bool>())
      .def("generators", &resulthandle<cell>::generators)
      .def("apply", &resulthandle<cell>::apply)
      .def("inclusion", &resulthandle<cell>::inclusion)
      .def("entries", &resulthandle<cell>::entries)
      .def("verify", &resulthandle<cell>::verify);
}

}  // namespace

PYBIND11_MODULE(_quarn, m) {
  m.doc() = "The compiled part of quarn; use the package quarn.";
  quietcall::silenceprogramtime();

  // A thrown text of the library becomes ValueError with the same text, or MemoryError when it
  // reports a failed allocation.
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const char* text) {
      PyErr_SetString(isallocationfailure(text) ? PyExc_MemoryError : PyExc_ValueError, text);
    }
  });

  bindkind<cubecell>(m, "CubicalData", "CubicalResult");
  bindkind<simplex>(m, "SimplicialData", "SimplicialResult");
  m.def("cubes", &fromcubes);
  m.def("parse_cubical", &parsecell<cubecell>);
  m.def("parse_simplex", &parsecell<simplex>);
  m.def("cup_cubical", [](const resulthandle<cubecell>& r, const std::string& diagonal) {
    if (diagonal == "serre") return r.cup(&serre::awdiagonal);
    if (diagonal == "subdivision") return r.cup(&subdivision::awdiagonal);
    throw "Unknown diagonal: 'serre' or 'subdivision' expected.";
  });
  m.def("cup_simplicial",
        [](const resulthandle<simplex>& r) { return r.cup(&quarn::homology::awdiagonal); });
  m.def("registry_points", [] {
    // The points in the global registry between calls (0 while every complex keeps its own).
    int total = 0;
    for (int n = 1; n <= maxspacedim; ++n) total += cubepoints.size(n);
    return total;
  });
}
