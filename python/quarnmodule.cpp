// The compiled part of the Python module: complexes, homology results and A-W decompositions on
// top of the library's numbered interface. The Python package (quarn/__init__.py) wraps these
// classes. A result keeps its generators and maps as cell numbers of the complex, as the programs
// do; cells cross the border as plain data, (dimension, text, coordinates), only when Python asks
// for them, and never as registry numbers, so a Python object never depends on a point registry.
//
// What a call shares with other calls is handled in one marked place below.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "algebra/algebracontext.h"
#include "aw/awdecomposition.h"
#include "aw/awdiagonal.h"
#include "aw/gridaw.h"
#include "aw/serrediagonal.h"
#include "aw/subdivisiondiagonal.h"
#include "cells/computationcontext.h"
#include "cells/cubecell.h"
#include "cells/pointregistry.h"
#include "cells/simplex.h"
#include "containers/compactchain.h"
#include "grid/gridcomplex.h"
#include "grid/gridhomology.h"
#include "homology/driver.h"
#include "homology/filteredcomplex.h"
#include "homology/gridrun.h"
#include "homology/homologygvf.h"
#include "homology/numberedcomplex.h"
#include "homology/numbermap.h"
#include "homology/readinput.h"
#include "homology/verify.h"
#include "images/bitimage.h"
#include "images/bitwriter.h"
#include "images/imageshape.h"
#include "images/readimage.h"
#include "images/sampletype.h"
#include "images/threshold.h"
#include "support/errortext.h"
#include "support/reporter.h"
#include "support/stopcheck.h"
#include "support/stopwatch.h"
#include "support/teestream.h"
#include "support/threadpool.h"
#include "tight/gridmembers.h"
#include "tight/matchingsplit.h"
#include "tight/tightbasis.h"

namespace py = pybind11;
using namespace quarn::homology;

namespace {

// ---------------------------------------------------------------------------------------------
// What a call shares with other calls, all of it here.
//
// Each complex owns a computation context (cells/computationcontext.h): the points of its cubical
// cells, the modulus and the pivot source of algorithm 3. A call installs it on its own thread
// for its length, so a new complex numbers its points exactly as a program run on the same cells
// does, its points are freed with it, and calls on different complexes in different threads
// share nothing. Calls on one complex and its results take turns through the complex's mutex.
//
// A long call (reading, closing, a computation, spelling out a map, the verification, the A-W
// step) runs without the GIL. On the main thread it installs a stop check that the library's
// poll points run every 50 ms: it takes the GIL back for a moment to run Python's signal
// handlers, and a KeyboardInterrupt (or any exception a handler raises) unwinds the call.
//
// No thread waits for a complex's mutex while it holds the GIL, and the only thread that takes
// the GIL while holding a mutex is the long call's own stop check: so no two calls wait for each
// other.
//
// The algorithms, the verification and the matrix reduction report through the `reporter` they
// are given (see `callreport`), so no call writes to the programs' channels; and the programs'
// stopwatch is silenced (`silenceprogramtime`), since it would print a run's time at exit.

// A complex's context and the mutex its calls take turns by.
struct complexstate {
  computationcontext context;
  std::mutex mutex;
};

// A complex held by one call: its mutex taken (waited for without the GIL) and its context
// installed on the current thread. Made with the GIL held.
class heldcomplex {
 public:
  explicit heldcomplex(complexstate& state) : lock(take(state.mutex)), scope(state.context) {}
  heldcomplex(const heldcomplex&) = delete;
  heldcomplex& operator=(const heldcomplex&) = delete;

 private:
  static std::unique_lock<std::mutex> take(std::mutex& mutex) {
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      const py::gil_scoped_release released;
      lock.lock();
    }
    return lock;
  }

  std::unique_lock<std::mutex> lock;
  computationcontext::scope scope;
};

// Runs Python's signal handlers; an exception they raise stops the computation.
void checksignals(void*) {
  const py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// Whether the current thread is Python's main thread, the only one that runs signal handlers.
// With the GIL held.
bool onmainthread() {
  const py::object main = py::module_::import("threading").attr("main_thread")();
  return main.attr("ident").cast<unsigned long>() == PyThread_get_thread_ident();
}

// The long part of a call: the GIL released for its length and, on the main thread, the stop
// check installed. Made with the GIL held; nothing inside may touch a Python object.
class withoutgil {
 public:
  withoutgil() : main(onmainthread()) {
    if (main) check.emplace(&checksignals, nullptr);
  }
  withoutgil(const withoutgil&) = delete;
  withoutgil& operator=(const withoutgil&) = delete;

 private:
  bool main;
  py::gil_scoped_release released;  // after `main`, which needs the GIL
  std::optional<stopcheck> check;   // installed without the GIL, removed before it comes back
};

// Every computation draws the pivots of algorithm 3 from the start of the sequence, as a program
// run does, so that it picks the same generators.
void freshpivots() { currentpivots().reset(); }

// A Python process is no run of a program: the stopwatch never prints its total-time line.
void silenceprogramtime() { programtime.setprintmode(0); }
// ---------------------------------------------------------------------------------------------

// Where one call reports: nowhere by default; with progress the progress indicators (and nothing
// else) go to standard error through a channel of the call's own.
class callreport {
 public:
  explicit callreport(bool progress) {
    if (!progress) return;
    errors.console = &std::cerr;
    report.progress.stream = &errors;
  }
  ~callreport() {
    if (report.progress.stream) std::cerr.flush();
  }
  callreport(const callreport&) = delete;
  callreport& operator=(const callreport&) = delete;

  const reporter& get() const { return report; }

 private:
  teestream errors{true, false, true};
  reporter report;  // default: every channel drops what it is given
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
// from them. Both are used with the complex held.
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

// A closed complex with the context of its cells, and its numbered view once a computation needs
// it (built with the complex held; it refers to K, which never moves).
template <class cell>
struct complexdata {
  complexstate state;
  filteredcomplex<cell> K;
  std::optional<numberedcomplex<cell>> numbered;
  int inputcount = 0;  // cells given, duplicates counted once
  int dimension = -1;  // the highest cell dimension, -1 when empty

  // Closes the complex under faces once the given cells are in; on `pool`, if given.
  void close(threadpool* pool = nullptr) {
    inputcount = K.size();
    K.addboundaries(nullptr, pool);
    for (int n = 0; n < K.size(); ++n)
      if (K.dim(n) > dimension) dimension = K.dim(n);
  }

  // The view the algorithms read, made once and shared by every result of this complex.
  const numberedcomplex<cell>& view() {
    if (!numbered) numbered.emplace(K);
    return *numbered;
  }
};

template <class cell>
using complexptr = std::shared_ptr<complexdata<cell>>;

// The number of the cell with these coordinates, which must belong to the complex (with the
// complex held).
template <class cell>
std::uint32_t memberof(const complexdata<cell>& C, const py::handle& coords) {
  const cell c = kind<cell>::make(coords);
  const int n = C.K.number(c);
  if (n < 0) {
    throw errortext("The cell " + textof(c) + " is not in the complex.");
  }
  return static_cast<std::uint32_t>(n);
}

// The cells of a numbered chain as plain data, in the chain's order.
template <class cell>
py::list plainchain(const numberedcomplex<cell>& N, const numberchain& chain) {
  py::list out;
  for (const std::uint32_t x : chain) out.append(plain(N.cell(static_cast<int>(x))));
  return out;
}

// What the last reading of a file met: its warnings, and the place of a cell that failed to read.
readstop& lastreadstop() {
  static thread_local readstop stop;  // per thread: read without the GIL, then asked for
  return stop;
}

template <class cell>
class complexhandle {
 public:
  explicit complexhandle(complexptr<cell> data) : data(std::move(data)) {}

  // The given cells, in their order, closed under faces.
  static complexhandle fromcoords(const py::iterable& given) {
    auto data = std::make_shared<complexdata<cell>>();
    const heldcomplex held(data->state);
    // The cells are Python objects, read with the GIL: Ctrl-C is checked here directly.
    int count = 0;
    for (const py::handle& coords : given) {
      data->K.add(kind<cell>::make(coords));
      if ((++count & 0xFFF) == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    const withoutgil released;
    data->close();
    return complexhandle(data);
  }

  // The cells of a file, read with the programs' reader on `threads` threads (0: all cores).
  static complexhandle fromfile(const std::string& name, int threads) {
    lastreadstop() = readstop();
    auto data = std::make_shared<complexdata<cell>>();
    const heldcomplex held(data->state);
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
    const withoutgil released;
    threadpool pool(threads);
    readcells(in, data->K, lastreadstop(), nullptr, &pool);
    data->close(&pool);
    return complexhandle(data);
  }

  int size() const { return data->K.size(); }
  int inputcount() const { return data->inputcount; }
  int dimension() const { return data->dimension; }

  // The cells in the order they were added: the given cells, then the faces of the closure.
  py::list cells() const {
    const heldcomplex held(data->state);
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
  const heldcomplex held(data->state);
  if (k > 0 && (n < 1 || n > maxspacedim)) throw "Dimension too high.";
  const int* c = corners.data();  // the caller holds the array for the length of the call
  const withoutgil released;
  for (py::ssize_t i = 0; i < k; ++i) {
    data->K.add(cubecell(static_cast<int>(n), c + i * n));
    if ((i & 0xFF) == 0) poll();
  }
  data->close();
  return complexhandle<cubecell>(data);
}

// (generator, pairs of 1-dimensional generators) for each result of the A-W step, as plain cells
// of N.
template <class cell>
py::list cupresults(const numberedcomplex<cell>& N, const std::vector<awresult<cell>>& results) {
  py::list out;
  for (const awresult<cell>& r : results) {
    py::list pairs;
    for (const std::uint64_t p : r.decomposition)
      pairs.append(py::make_tuple(plain(N.cell(static_cast<int>(firstof(p)))),
                                  plain(N.cell(static_cast<int>(secondof(p))))));
    out.append(py::make_tuple(plain(generatorcell(N, r)), pairs));
  }
  return out;
}

// Per dimension the tight cycles of T as (cells, class), the cells as plaincell(c) gives the
// cell number c.
template <class plainfunction>
py::list tightlists(const tightresult& T, plainfunction plaincell) {
  py::list out;
  for (const std::vector<tightcycle>& dimension : T.cycles) {
    py::list cycles;
    for (const tightcycle& z : dimension) {
      py::list cells;
      for (const std::uint32_t c : z.cells) cells.append(plaincell(c));
      cycles.append(py::make_tuple(cells, z.classes));
    }
    out.append(cycles);
  }
  return out;
}

template <class cell>
class resulthandle {
 public:
  resulthandle(const complexhandle<cell>& complex, int algorithm, bool reduce, bool progress)
      : data(complex.shared()) {
    if (algorithm < 0 || algorithm > 3) throw "Wrong homology algorithm requested.";
    const heldcomplex held(data->state);
    const withoutgil released;
    const callreport report(progress);
    freshpivots();
    // The maps of K are spelled out when first asked for (`spellout`), so phi of the Morse
    // complexes is always kept.
    homologyrequest request;
    request.algorithm = algorithm;
    request.reduce = reduce;
    request.pi = request.incl = request.phi = false;
    request.laterphi = true;
    field = computefield(data->view(), H, pi, incl, phi, request, report.get());
  }

  bool reduced() const { return field != nullptr; }

  // The critical cells left by the reduction per dimension (empty without reduce): those of the
  // complex the algorithm runs on, as the programs' "Reduction:" line counts them.
  std::vector<int> critical() const { return field ? field->left() : std::vector<int>{}; }

  // The generators in the programs' printed order: by dimension, then by their place in H.
  py::list generators() const {
    const heldcomplex held(data->state);
    py::list out;
    for (const std::uint32_t g : printorder()) out.append(plain(view().cell(static_cast<int>(g))));
    return out;
  }

  // The number of generators of each dimension 0 .. the complex's dimension.
  std::vector<int> betti() const {
    std::vector<int> counts(static_cast<std::size_t>(data->dimension + 1), 0);
    for (const std::uint32_t g : H)
      ++counts[static_cast<std::size_t>(view().dim(static_cast<int>(g)))];
    return counts;
  }

  // The image under the map `name` of the chain of the given cells, toggled in their order.
  py::list apply(const std::string& name, const py::iterable& given) {
    const heldcomplex held(data->state);
    const numbermap& m = map(name);
    numberchain chain;
    for (const py::handle& coords : given) chain.toggle(memberof(*data, coords));
    if (!field || spelled(name)) return plainchain(view(), m.apply(chain));
    // The images of the chain's cells alone, added in its order as the whole map would add them.
    numberchain sum;
    for (const std::uint32_t x : chain) sum.add(reducedimage(name, x));
    return plainchain(view(), sum);
  }

  // The cycle of one generator.
  py::list inclusion(const py::handle& coords) {
    const heldcomplex held(data->state);
    const std::uint32_t g = memberof(*data, coords);
    if (!H.contains(g))
      throw errortext("The cell " + textof(view().cell(static_cast<int>(g))) +
                      " is not a homology generator.");
    return plainchain(view(),
                      field && !spelled("incl") ? reducedimage("incl", g) : incl.imageof(g));
  }

  // The entries of the map with non-empty images, in entry order, as the programs print them.
  py::list entries(const std::string& name) {
    const heldcomplex held(data->state);
    const numbermap& m = spelledout(name);
    py::list out;
    for (int k = 0; k < m.size(); ++k)
      if (!m.entryimage(k).empty())
        out.append(py::make_tuple(plain(view().cell(static_cast<int>(m.entrycell(k)))),
                                  plainchain(view(), m.entryimage(k))));
    return out;
  }

  // The tight representatives, as --tight prints them: per dimension a list of (cells, class),
  // the class as indices into the generators in printed order. Computed once, and certified.
  py::list tight() {
    const heldcomplex held(data->state);
    const numberedcomplex<cell>& N = view();
    if (!tightcycles) {
      const withoutgil released;
      if (field) {
        composedfield<numberedcomplex<cell>>& F = *field->field;
        tightoptions options;
        options.split = matchingsplit(N, field->collapses);
        tightcycles = tightbasis(
            N, H,
            [&F](std::uint32_t x, std::vector<std::uint32_t>& out) {
              F.pi(static_cast<int>(x), out);
            },
            [&F](std::uint32_t g, std::vector<std::uint32_t>& out) {
              F.incl(static_cast<int>(g), out);
            },
            options);
      } else {
        tightcycles = tightbasis(N, H, mapfunction(pi), mapfunction(incl));
      }
    }
    return tightlists(*tightcycles,
                      [&N](std::uint32_t c) { return plain(N.cell(static_cast<int>(c))); });
  }

  // The seven identities of a homology gradient vector field (the programs' check), named as the
  // programs' verification lines name them.
  // The compositions are summed on `threads` threads (0: all cores).
  std::vector<std::pair<std::string, bool>> verify(int threads) {
    const heldcomplex held(data->state);
    const withoutgil released;
    for (const char* name : {"pi", "incl", "phi"}) spellout(name);
    std::vector<std::pair<std::string, bool>> out;
    threadpool pool(threads);
    for (const identitycheck& c : verifygvf(view(), H, pi, incl, phi, nullptr, &pool))
      out.emplace_back(c.identity, c.holds);
    return out;
  }

  // For every 2-dimensional generator, in the order of H (as the A-W programs walk them): the
  // generator and the pairs of 1-dimensional generators of pi x pi of its restricted diagonal.
  // A reduced result reads pi and incl as the A-W programs do under --reduce: on request.
  // The generators are decomposed on `threads` threads (0: all cores), the results in order.
  py::list cup(awdiagonalof<cell> diagonal, int threads) {
    const heldcomplex held(data->state);
    const numberedcomplex<cell>& N = view();
    std::vector<awresult<cell>> results;
    {
      const withoutgil released;
      threadpool pool(threads);
      awdecomposition(
          N, H, pi, incl, field.get(), false, false, diagonal,
          [&](const awresult<cell>& r) { results.push_back(r); }, false, &pool);
    }
    return cupresults(N, results);
  }

 private:
  // The image of one cell under the map `name` of the composed field, as a chain.
  const numberchain& reducedimage(const std::string& name, std::uint32_t x) {
    composedfield<numberedcomplex<cell>>& F = *field->field;
    if (name == "pi")
      F.pi(static_cast<int>(x), scratch);
    else if (name == "incl")
      F.incl(static_cast<int>(x), scratch);
    else
      F.phi(static_cast<int>(x), scratch);
    image.clear();
    for (const std::uint32_t e : scratch) image.toggle(e);
    return image;
  }

  bool spelled(const std::string& name) const { return done[index(name)]; }

  // The whole map `name`, spelled out from the composed field once, in the driver's entry order:
  // pi and phi in increasing cell number, incl per generator in the generators' order.
  const numbermap& spellout(const std::string& name) {
    map(name);  // rejects an unknown name
    numbermap& m = name == "pi" ? pi : name == "incl" ? incl : phi;
    if (!field || spelled(name)) return m;
    std::vector<std::uint32_t> cells;
    if (name == "incl")
      cells = printorder();  // the programs' order of the incl lines under --reduce
    else
      for (int x = 0; x < view().size(); ++x) cells.push_back(static_cast<std::uint32_t>(x));
    try {
      for (const std::uint32_t x : cells) {
        poll();
        reducedimage(name, x);
        detail::addimage(m, x, scratch);
      }
    } catch (...) {
      m = numbermap();  // stopped or failed: a later call starts again, not on half a map
      throw;
    }
    done[index(name)] = true;
    return m;
  }

  // `spellout` without the GIL, for a call that then reads the map with it.
  const numbermap& spelledout(const std::string& name) {
    const withoutgil released;
    return spellout(name);
  }

  static int index(const std::string& name) { return name == "pi" ? 0 : name == "incl" ? 1 : 2; }

  const numbermap& map(const std::string& name) const {
    if (name == "pi") return pi;
    if (name == "incl") return incl;
    if (name == "phi") return phi;
    throw "Unknown map: one of 'pi', 'incl' and 'phi' expected.";
  }

  const numberedcomplex<cell>& view() const { return *data->numbered; }

  // The generators sorted by dimension, stably, as the programs number them gen_0, gen_1, ...
  std::vector<std::uint32_t> printorder() const {
    std::vector<std::uint32_t> order(H.begin(), H.end());
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return view().dim(static_cast<int>(a)) < view().dim(static_cast<int>(b));
    });
    return order;
  }

  complexptr<cell> data;  // the complex, whose numbered view numbers the cells below
  numberchain H;
  numbermap pi, incl, phi;                    // with reduce: empty until spelled out
  std::unique_ptr<reducedfield<cell>> field;  // with reduce only: the way to every image
  bool done[3] = {false, false, false};       // with reduce: pi, incl, phi spelled out
  std::vector<std::uint32_t> scratch;         // one image of the composed field
  numberchain image;                          // the same as a chain
  std::optional<tightresult> tightcycles;     // once asked for
};

// ---------------------------------------------------------------------------------------------
// Voxel images: the presence bits of an array or an image file, computed on the grid of places
// (grid/gridhomology.h) as the programs compute an image file under --reduce. The cells of the
// closure are made only where the exact path (reduce=False) or a picture needs them.

// How the samples of a NumPy dtype are stored; false for a dtype the readers have no type for.
// A complex number is two floats, `pair` set.
bool sampleof(const py::dtype& type, sampletype& sample, bool& pair) {
  const char letter = type.kind();
  const auto size = static_cast<int>(type.itemsize());
  const char order = type.byteorder();
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  const bool swapped = order == (first == 1 ? '>' : '<');
  pair = letter == 'c';
  const int part = pair ? size / 2 : size;
  // The 16-byte float is decoded as x87 extended precision, which NumPy's longdouble is only
  // where the machine's long double has a 64-bit significand.
  if ((letter == 'f' || letter == 'c') && part == 16 &&
      std::numeric_limits<long double>::digits != 64)
    return false;
  switch (letter) {
    case 'b':
      sample = sampletype(sampletype::kind::boolean, size, false);
      break;
    case 'i':
      sample = sampletype(sampletype::kind::signedint, size, swapped);
      break;
    case 'u':
      sample = sampletype(sampletype::kind::unsignedint, size, swapped);
      break;
    case 'f':
    case 'c':
      sample = sampletype(sampletype::kind::floating, part, swapped);
      break;
    default:
      return false;
  }
  return sample.supported();
}

// The rule of present voxels: 0 nonzero, 1 at least `bound`, 2 at most `bound`.
threshold voxelrule(int rule, double bound) {
  if (rule == 1) return threshold::atleast(bound);
  if (rule == 2) return threshold::atmost(bound);
  return threshold();
}

// Packs the presence bits of the samples at `base` (any strides, in bytes) into `image`, whose
// shape is set and bits cleared. The walk follows memory, the axis of the smallest stride
// innermost, so C, Fortran and transposed arrays are read in the order they lie; a row is
// classified straight from the buffer where its samples are adjacent and gathered a chunk at a
// time where they are not, so no copy of the array is ever made.
void packbits(const char* base, const std::vector<py::ssize_t>& strides, const sampletype& sample,
              bool pair, const threshold& rule, bitimage& image) {
  const int d = image.dimension();
  std::vector<std::int64_t> voxelstride(static_cast<std::size_t>(d), 1);
  for (int k = d - 2; k >= 0; --k) voxelstride[k] = voxelstride[k + 1] * image.shape[k + 1];
  std::vector<int> axes(static_cast<std::size_t>(d));
  for (int k = 0; k < d; ++k) axes[k] = k;
  // Outermost first: decreasing stride; the last axis wins a tie, so C order stays C order.
  std::stable_sort(axes.begin(), axes.end(),
                   [&](int a, int b) { return std::abs(strides[a]) > std::abs(strides[b]); });
  const int inner = axes[static_cast<std::size_t>(d - 1)];
  const auto length = static_cast<std::size_t>(image.shape[inner]);
  const py::ssize_t step = strides[inner];
  const auto bytes = static_cast<py::ssize_t>(sample.bytes() * (pair ? 2 : 1));
  const std::size_t chunk = std::min<std::size_t>(length, std::size_t{1} << 14);
  std::vector<unsigned char> gathered(step == bytes ? 0 : chunk * static_cast<std::size_t>(bytes));
  std::vector<unsigned char> flags(chunk * (pair ? 2 : 1));
  std::vector<std::int64_t> index(static_cast<std::size_t>(d), 0);
  const char* row = base;
  std::int64_t first = 0;  // the C-order index of the row's first voxel
  while (true) {
    for (std::size_t done = 0; done < length; done += chunk) {
      const std::size_t n = std::min(chunk, length - done);
      const char* at = row + static_cast<py::ssize_t>(done) * step;
      const unsigned char* in = reinterpret_cast<const unsigned char*>(at);
      if (!gathered.empty()) {
        for (std::size_t i = 0; i < n; ++i)
          std::memcpy(&gathered[i * static_cast<std::size_t>(bytes)],
                      at + static_cast<py::ssize_t>(i) * step, static_cast<std::size_t>(bytes));
        in = gathered.data();
      }
      sample.classify(rule, in, n * (pair ? 2 : 1), flags.data());
      if (pair)  // a complex sample is present where either part is
        for (std::size_t i = 0; i < n; ++i) flags[i] = flags[2 * i] | flags[2 * i + 1];
      const std::int64_t start = first + static_cast<std::int64_t>(done) * voxelstride[inner];
      if (inner == d - 1) {
        bitwriter::putrun(image, start, flags.data(), n);
      } else {
        for (std::size_t i = 0; i < n; ++i)
          if (flags[i]) image.set(start + static_cast<std::int64_t>(i) * voxelstride[inner]);
      }
      poll(stopcheck::pollsteps);
    }
    // The next row: the outer axes counted like the digits of a number, innermost first.
    int j = d - 2;
    for (; j >= 0; --j) {
      const int k = axes[static_cast<std::size_t>(j)];
      row += strides[k];
      first += voxelstride[k];
      if (++index[k] < image.shape[k]) break;
      row -= strides[k] * static_cast<py::ssize_t>(image.shape[k]);
      first -= voxelstride[k] * image.shape[k];
      index[k] = 0;
    }
    if (j < 0) return;
  }
}

// A voxel image with its context and the mutex its calls take turns by; the cells of its
// closure once the exact path asks for them.
struct imagedata {
  complexstate state;
  bitimage image;
  std::int64_t voxels = 0;  // present
  std::int64_t cells = -1;  // of the closure, counted when first asked for
  std::optional<complexhandle<cubecell>> cubes;

  void count() {
    voxels = 0;
    for (const std::uint64_t word : image.bits) voxels += __builtin_popcountll(word);
  }
};

// The image's dimension, or -1 without a present voxel (the empty complex).
int imagedimension(const imagedata& data) { return data.voxels ? data.image.dimension() : -1; }

class imagehandle {
 public:
  // The voxels of a NumPy array under the rule (see voxelrule), packed from its buffer.
  static imagehandle fromarray(const py::array& array, int rule, double bound) {
    sampletype sample;
    bool pair = false;
    if (!sampleof(array.dtype(), sample, pair))
      throw errortext("A voxel array holds numbers or booleans, not " +
                      py::str(array.dtype()).cast<std::string>() + ".");
    if (pair && rule != 0)
      throw "Complex values have no order: threshold and below take real ones.";
    const threshold chosen = voxelrule(rule, bound);
    auto data = std::make_shared<imagedata>();
    const heldcomplex held(data->state);
    std::vector<py::ssize_t> strides;
    for (py::ssize_t k = 0; k < array.ndim(); ++k) {
      data->image.shape.push_back(static_cast<std::int64_t>(array.shape(k)));
      strides.push_back(array.strides(k));
    }
    checkimageshape(data->image.shape, "the array");
    const char* base = static_cast<const char*>(array.data());  // the caller holds the array
    const withoutgil released;
    data->image.clear();
    packbits(base, strides, sample, pair, chosen, data->image);
    data->count();
    return imagehandle(data);
  }

  // The image file `path` (.npy or TIFF, told by its content) under the rule.
  static imagehandle fromfile(const std::string& path, int rule, double bound) {
    const threshold chosen = voxelrule(rule, bound);
    auto data = std::make_shared<imagedata>();
    const heldcomplex held(data->state);
    const withoutgil released;
    data->image = readimage(path, chosen);
    data->count();
    return imagehandle(data);
  }

  std::vector<std::int64_t> shape() const { return data->image.shape; }
  std::int64_t inputcount() const { return data->voxels; }
  int dimension() const { return imagedimension(*data); }

  // The cells of the closure, counted on the grid without making them.
  std::int64_t size() {
    const heldcomplex held(data->state);
    if (data->cells < 0) {
      const withoutgil released;
      std::int64_t n = 0;
      for (const std::int64_t c : gridcomplex(data->image).cellcounts()) n += c;
      data->cells = n;
    }
    return data->cells;
  }

  // The present voxels as full unit cubes listed in C order and closed under faces, as a file
  // listing them in that order: the complex of the exact path. Made once.
  complexhandle<cubecell> cubes() {
    const heldcomplex held(data->state);
    if (!data->cubes) {
      auto cells = std::make_shared<complexdata<cubecell>>();
      const heldcomplex own(cells->state);
      const withoutgil released;
      const bitimage& image = data->image;
      const int d = image.dimension();
      std::vector<int> corner(static_cast<std::size_t>(d), 0);
      const std::int64_t n = image.voxels();
      for (std::int64_t v = 0; v < n; ++v) {
        if (image.at(v)) cells->K.add(cubecell(d, corner.data()));
        for (int k = d - 1; k >= 0; --k) {
          if (++corner[k] < image.shape[k]) break;
          corner[k] = 0;
        }
        if ((v & 0xFFF) == 0) poll();
      }
      cells->close();
      data->cubes.emplace(cells);
    }
    return *data->cubes;
  }

  const std::shared_ptr<imagedata>& shared() const { return data; }

 private:
  explicit imagehandle(std::shared_ptr<imagedata> data) : data(std::move(data)) {}
  std::shared_ptr<imagedata> data;
};

// The homology of an image on its grid, as gvf_cubical --reduce computes it for an image file:
// the same generators and maps, places printed in the cubical text form.
class imageresulthandle {
 public:
  imageresulthandle(const imagehandle& image, int algorithm, bool progress) : data(image.shared()) {
    if (algorithm < 0 || algorithm > 3) throw "Wrong homology algorithm requested.";
    const heldcomplex held(data->state);
    const withoutgil released;
    const callreport report(progress);
    freshpivots();
    result.reduced =
        gridhomology(data->image, detail::gridsolver{algorithm, report.get()}, report.get(), true);
    result.generators = result.reduced->generators();
  }

  std::vector<std::int64_t> critical() const { return result.reduced->left(); }

  py::list generators() const {
    const heldcomplex held(data->state);
    py::list out;
    for (const std::uint64_t g : result.printorder()) out.append(plainplace(g));
    return out;
  }

  std::vector<int> betti() const {
    std::vector<int> counts(static_cast<std::size_t>(imagedimension(*data) + 1), 0);
    for (const std::uint64_t g : result.generators)
      ++counts[static_cast<std::size_t>(result.grid().dim(g))];
    return counts;
  }

  // The image under `name` of the chain of the given cells, in increasing place order.
  py::list apply(const std::string& name, const py::iterable& given) {
    const heldcomplex held(data->state);
    checkname(name);
    std::vector<std::uint64_t> chain;
    for (const py::handle& coords : given) chain.push_back(placeof(coords));
    cancel(chain);
    std::vector<std::uint64_t> sum, image;
    for (const std::uint64_t x : chain) {
      if (name == "pi")
        reduction().pi(x, image);
      else if (name == "phi")
        reduction().phi(x, image);
      else
        reduction().incl(x, image);
      sum.insert(sum.end(), image.begin(), image.end());
    }
    cancel(sum);
    return plainplaces(sum);
  }

  py::list inclusion(const py::handle& coords) {
    const heldcomplex held(data->state);
    const std::uint64_t g = placeof(coords);
    if (std::find(result.generators.begin(), result.generators.end(), g) == result.generators.end())
      throw errortext("The cell " + placetext(g) + " is not a homology generator.");
    std::vector<std::uint64_t> image;
    reduction().incl(g, image);
    return plainplaces(image);
  }

  // The entries with non-empty images, in the order the programs print them for an image.
  py::list entries(const std::string& name) {
    const heldcomplex held(data->state);
    checkname(name);
    {
      const withoutgil released;
      spellout(name);
    }
    py::list out;
    for (const auto& [x, image] : map(name))
      out.append(py::make_tuple(plainplace(x), plainplaces(image)));
    return out;
  }

  // The compositions are summed on `threads` threads (0: all cores).
  std::vector<std::pair<std::string, bool>> verify(int threads) {
    const heldcomplex held(data->state);
    const withoutgil released;
    for (const char* name : {"pi", "incl", "phi"}) spellout(name);
    std::vector<std::pair<std::string, bool>> out;
    threadpool pool(threads);
    for (const identitycheck& c : verifygrid(
             result, [](const identitycheck&) {}, &pool))
      out.emplace_back(c.identity, c.holds);
    return out;
  }

  // The tight representatives, as resulthandle::tight gives them, over the members of the grid
  // (tight/gridmembers.h).
  py::list tight() {
    const heldcomplex held(data->state);
    if (!tightcycles) {
      const withoutgil released;
      members.emplace(result);
      tightcycles = gridtightbasis(result, *members);
    }
    return tightlists(*tightcycles,
                      [this](std::uint32_t c) { return plainplace(members->place(c)); });
  }

  // As resulthandle::cup, over the cells that the A-W step touches (aw/gridaw.h).
  py::list cup(awdiagonalof<cubecell> diagonal, int threads) {
    const heldcomplex held(data->state);
    std::optional<gridawcomplex> A;
    std::vector<awresult<cubecell>> results;
    {
      const withoutgil released;
      threadpool pool(threads);
      A.emplace(result, &pool, diagonal);  // nothing displayed or checked: empty ones skip
      gridawdecomposition(
          *A, false, false, diagonal, [&](const awresult<cubecell>& r) { results.push_back(r); },
          &pool);
    }
    return cupresults(A->complex(), results);
  }

 private:
  gridreduction& reduction() { return *result.reduced; }

  static void checkname(const std::string& name) {
    if (name != "pi" && name != "incl" && name != "phi")
      throw "Unknown map: one of 'pi', 'incl' and 'phi' expected.";
  }
  gridmap& map(const std::string& name) {
    return name == "pi" ? result.pi : name == "incl" ? result.incl : result.phi;
  }

  // The whole map `name`, as the programs spell it out for an image: pi and phi over the members
  // in increasing place order, incl per generator in the algorithm's order. Once.
  void spellout(const std::string& name) {
    const int which = name == "pi" ? 0 : name == "incl" ? 1 : 2;
    if (done[which]) return;
    gridmap& m = map(name);
    gridreduction& R = reduction();
    std::vector<std::uint64_t> image;
    try {
      if (which == 1) {
        for (const std::uint64_t g : result.generators) {
          R.incl(g, image);
          if (!image.empty()) m.emplace_back(g, image);
        }
      } else {
        const gridcomplex& G = R.grid;
        std::uint64_t x[maxspacedim];
        for (std::uint64_t p = 0; p < G.places(); ++p) {
          if ((p & 0xFF) == 0) poll();
          G.coordinates(p, x);
          if (!G.contains(x)) continue;
          if (which == 0)
            R.pi(p, image);
          else
            R.phi(p, image);
          if (!image.empty()) m.emplace_back(p, image);
        }
      }
    } catch (...) {
      m.clear();  // stopped or failed: a later call starts again, not on half a map
      throw;
    }
    done[which] = true;
  }

  // The place of the cell with these (left, right) corners, which must be in the complex.
  std::uint64_t placeof(const py::handle& coords) const {
    auto corners = coords.cast<std::pair<std::vector<long long>, std::vector<long long>>>();
    const std::vector<long long>& a = corners.first;
    const std::vector<long long>& b = corners.second;
    const gridcomplex& G = result.grid();
    const int d = G.dimension();
    std::uint64_t x[maxspacedim] = {};
    bool inside = a.size() == b.size() && static_cast<int>(a.size()) == d;
    for (int k = 0; k < d && inside; ++k) {
      const long long width = b[k] - a[k];
      inside = a[k] >= 0 && (width == 0 || width == 1) && b[k] <= data->image.shape[k];
      if (inside) x[k] = static_cast<std::uint64_t>(2 * a[k] + width);
    }
    if (!inside || !G.contains(x))
      throw errortext("The cell " + cornerstext(a, b) + " is not in the complex.");
    return G.place(x);
  }

  // The text form of a cell given by its corners, as a cubical cell prints it.
  static std::string cornerstext(const std::vector<long long>& a, const std::vector<long long>& b) {
    std::string text;
    for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
      text += (k ? "x[" : "[") + std::to_string(std::min(a[k], b[k]));
      if (a[k] != b[k]) text += "," + std::to_string(std::max(a[k], b[k]));
      text += "]";
    }
    return text;
  }

  std::string placetext(std::uint64_t p) const {
    std::ostringstream out;
    result.grid().write(out, p);
    return out.str();
  }

  // (dimension, text, (left corner, right corner)) of a place, as plain() gives for a cell.
  py::tuple plainplace(std::uint64_t p) const {
    const gridcomplex& G = result.grid();
    std::uint64_t x[maxspacedim];
    G.coordinates(p, x);
    const int d = G.dimension();
    py::tuple left(d), right(d);
    for (int k = 0; k < d; ++k) {
      left[k] = py::int_(x[k] >> 1);
      right[k] = py::int_((x[k] >> 1) + (x[k] & 1));
    }
    return py::make_tuple(G.dim(x), placetext(p), py::make_tuple(left, right));
  }
  py::list plainplaces(const std::vector<std::uint64_t>& places) const {
    py::list out;
    for (const std::uint64_t p : places) out.append(plainplace(p));
    return out;
  }

  // Sorts places and drops them in pairs (Z_2).
  static void cancel(std::vector<std::uint64_t>& v) {
    std::sort(v.begin(), v.end());
    std::size_t w = 0;
    for (std::size_t r = 0; r < v.size();) {
      std::size_t e = r;
      while (e < v.size() && v[e] == v[r]) ++e;
      if ((e - r) & 1) v[w++] = v[r];
      r = e;
    }
    v.resize(w);
  }

  std::shared_ptr<imagedata> data;         // the image the grid reads
  gridresult result;                       // its image unused: the grid reads `data`'s
  bool done[3] = {false, false, false};    // pi, incl, phi spelled out
  std::optional<gridmembers> members;      // once the tight representatives are asked for
  std::optional<tightresult> tightcycles;  // the same
};

// The coordinates of the one cell that `text` holds (blanks around it allowed).
template <class cell>
py::object parsecell(const std::string& text) {
  computationcontext own;  // the points of this one cell, dropped at the end
  const computationcontext::scope installed(own);
  std::istringstream in(text);
  cell c;
  in >> c;
  skipblanks(in);
  if (c.dim() < 0 || in.peek() != std::char_traits<char>::eof()) {
    throw errortext("Not a cell: '" + text + "'.");
  }
  return kind<cell>::coords(c);
}

template <class cell>
void bindkind(py::module_& m, const char* complexname, const char* resultname) {
  py::class_<complexhandle<cell>>(m, complexname)
      .def_static("from_coords", &complexhandle<cell>::fromcoords)
      .def_static("from_file", &complexhandle<cell>::fromfile, py::arg("name"),
                  py::arg("threads") = 0)
      .def_property_readonly("size", &complexhandle<cell>::size)
      .def_property_readonly("input_count", &complexhandle<cell>::inputcount)
      .def_property_readonly("dimension", &complexhandle<cell>::dimension)
      .def("cells", &complexhandle<cell>::cells);
  py::class_<resulthandle<cell>>(m, resultname)
      .def(py::init<const complexhandle<cell>&, int, bool, bool>())
      .def_property_readonly("reduced", &resulthandle<cell>::reduced)
      .def("critical", &resulthandle<cell>::critical)
      .def("generators", &resulthandle<cell>::generators)
      .def("betti", &resulthandle<cell>::betti)
      .def("apply", &resulthandle<cell>::apply)
      .def("inclusion", &resulthandle<cell>::inclusion)
      .def("entries", &resulthandle<cell>::entries)
      .def("verify", &resulthandle<cell>::verify)
      .def("tight", &resulthandle<cell>::tight);
}

}  // namespace

PYBIND11_MODULE(_quarn, m) {
  m.doc() = "The compiled part of quarn; use the package quarn.";
  silenceprogramtime();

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
  m.def("cup_cubical", [](resulthandle<cubecell>& r, const std::string& diagonal, int threads) {
    if (diagonal == "serre") return r.cup(&serre::awdiagonal, threads);
    if (diagonal == "subdivision") return r.cup(&subdivision::awdiagonal, threads);
    throw "Unknown diagonal: 'serre' or 'subdivision' expected.";
  });
  py::class_<imagehandle>(m, "ImageData")
      .def_static("from_array", &imagehandle::fromarray)
      .def_static("from_file", &imagehandle::fromfile)
      .def_property_readonly("shape", &imagehandle::shape)
      .def_property_readonly("size", &imagehandle::size)
      .def_property_readonly("input_count", &imagehandle::inputcount)
      .def_property_readonly("dimension", &imagehandle::dimension)
      .def("cubes", &imagehandle::cubes);
  py::class_<imageresulthandle>(m, "ImageResult")
      .def(py::init<const imagehandle&, int, bool>())
      .def_property_readonly("reduced", [](const imageresulthandle&) { return true; })
      .def("critical", &imageresulthandle::critical)
      .def("generators", &imageresulthandle::generators)
      .def("betti", &imageresulthandle::betti)
      .def("apply", &imageresulthandle::apply)
      .def("inclusion", &imageresulthandle::inclusion)
      .def("entries", &imageresulthandle::entries)
      .def("verify", &imageresulthandle::verify)
      .def("tight", &imageresulthandle::tight);
  m.def("cup_cubical", [](imageresulthandle& r, const std::string& diagonal, int threads) {
    if (diagonal == "serre") return r.cup(&serre::awdiagonal, threads);
    if (diagonal == "subdivision") return r.cup(&subdivision::awdiagonal, threads);
    throw "Unknown diagonal: 'serre' or 'subdivision' expected.";
  });
  m.def("is_image_file", &isimagefile);
  m.def("cup_simplicial", [](resulthandle<simplex>& r, int threads) {
    return r.cup(&quarn::homology::awdiagonal, threads);
  });
  m.def("last_read_warnings", [] {
    // (message, line, column) for each warning of the last file read, in the programs' order.
    const readstop& stop = lastreadstop();
    py::list out;
    for (const readnote& note : stop.notes)
      out.append(py::make_tuple(note.message, note.line, note.column));
    if (stop.early) {
      const std::string line = readstopwarning(stop);
      out.append(py::make_tuple(line.substr(9, line.size() - 10), stop.line, stop.column));
    }
    return out;
  });
  m.def("last_read_failure", []() -> py::object {
    // (line, column, text) of the cell whose reading failed in the last file read, or None.
    const readstop& stop = lastreadstop();
    if (!stop.failed) return py::none();
    return py::make_tuple(stop.line, stop.column, stop.text);
  });
  m.def("registry_points", [] {
    // The points in the calling thread's own registry (0 while every complex keeps its own).
    int total = 0;
    for (int n = 1; n <= maxspacedim; ++n) total += currentpoints().size(n);
    return total;
  });
}
