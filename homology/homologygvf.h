#pragma once
// The selector of the homology algorithms (option -a), on a numbered complex. Callers that hold
// a filtered complex and want the results as sets and maps of cells use homology/cellapi.h.

#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "homology/homologygvf0.h"
#include "homology/homologygvf1.h"
#include "homology/homologygvf2.h"
#include "homology/homologygvf3.h"
#include "homology/livecomplex.h"
#include "homology/numberedcomplex.h"
#include "reduce/flatchainmap.h"
#include "support/reporter.h"
#include "support/stopwatch.h"

namespace quarn::homology {

// Runs algorithm `algorithm` on K; an algorithm that does not exist is rejected before anything
// is printed.
template <class complex>
void homologygvf(const complex& K, numberchain& H, numbermap& pi, numbermap& incl, numbermap& phi,
                 int algorithm, const reporter& report) {
  static_assert(iscomplexmodel<complex>, "the algorithms need a model of the complex interface");
  switch (algorithm) {
    case 0:
      homologygvf0(K, H, pi, incl, phi, report);
      return;
    case 1:
      homologygvf1(K, H, pi, incl, phi, report);
      return;
    case 2:
      homologygvf2(K, H, pi, incl, phi, report);
      return;
    case 3:
      homologygvf3(K, H, pi, incl, phi, report);
      return;
    default:
      throw "Wrong homology algorithm requested.";
  }
}

// Algorithm `algorithm` (0, 1 or 2) on K, its field written flat in K's numbers, run on the live
// cells alone (homology/livecomplex.h): a reduced Morse complex is mostly isolated cells, on which
// the numbered maps of the algorithm would take some hundred bytes a cell. Every step of the
// frame on a live cell reads live cells only, and an isolated cell is born, never read, never
// killed, with pi and incl its own identity and no phi entry; so the run on the live cells is the
// run on K with the isolated cells left out. Kept exactly as the run on K gives them: H in the
// order of the frame's critical chain (replayed below from the births and kills on the live
// cells and the isolated cells' births), every image and its element order, every message and
// progress line. The entries of the flat maps come in increasing cell number, without empty
// images: their readers look them up by cell.
template <class complex>
void gvfbesideisolated(const complex& K, int algorithm, flatfield& field, bool keepphi,
                       const reporter& report) {
  const int n = K.size();
  if (n == 0) return;
  const livecomplex<complex> L(K);
  const int m = L.size();
  constexpr std::uint32_t none = UINT32_MAX;
  std::vector<std::uint32_t> killed(static_cast<std::size_t>(m), none);  // per live cell
  int shown = 0;  // the next cell of K whose progress line is due
  const auto progressthrough = [&](int last) {
    for (; shown <= last; shown += 17) report.showprogress(shown, n);
  };
  // The last live cell shows the isolated cells after it as well: the frame ends right after.
  const auto through = [&](int i) { return i + 1 == m ? n - 1 : static_cast<int>(L.original(i)); };
  struct recorder {
    std::vector<std::uint32_t>& victims;
    const std::function<void(int)> progress;
    void born(std::uint32_t c) { progress(static_cast<int>(c)); }
    void killed(int i, std::uint32_t u) {
      victims[static_cast<std::size_t>(i)] = u;
      progress(i);
    }
  };
  numberchain H;
  numbermap pi, incl, phi;
  if (m == 0) {
    report.messages << "Computing a homology gradient vector field...\n";
    stopwatch watch;
    progressthrough(n - 1);
    report.messages << "Homology gvf computed in " << watch << ".\n";
  } else {
    const reporter live{report.messages, {}, report.debug};  // the progress is K's, shown here
    recorder watch{killed, [&](int i) { progressthrough(through(i)); }};
    switch (algorithm) {
      case 0:
        homologygvf0(L, H, pi, incl, phi, live, watch);
        break;
      case 1:
        homologygvf1(L, H, pi, incl, phi, live, watch);
        break;
      case 2:
        homologygvf2(L, H, pi, incl, phi, live, watch);
        break;
      default:
        throw "Wrong homology algorithm requested.";
    }
  }
  try {
    numberchain critical;  // the frame's, over K's numbers
    for (int c = 0, i = 0; c < n; ++c) {
      const auto x = static_cast<std::uint32_t>(c);
      const std::uint32_t u = L.live(x) ? killed[static_cast<std::size_t>(i++)] : none;
      if (u == none)
        critical.toggle(x);
      else if (critical.contains(L.original(static_cast<int>(u))))
        critical.toggle(L.original(static_cast<int>(u)));
    }
    field.H.assign(critical.begin(), critical.end());
    critical = numberchain();
    field.pi.reserve(n);
    field.incl.reserve(n);
    std::vector<std::uint32_t> image;
    const auto put = [&](const numbermap& from, std::uint32_t c, int i, flatchainmap& to) {
      const int k = from.find(static_cast<std::uint32_t>(i));
      if (k < 0 || from.entryimage(k).empty()) return;
      image.clear();
      for (const std::uint32_t y : from.entryimage(k))
        image.push_back(L.original(static_cast<int>(y)));
      to.add(c, image);
    };
    for (int c = 0, i = 0; c < n; ++c) {
      const auto x = static_cast<std::uint32_t>(c);
      if (!L.live(x)) {
        field.pi.add(x, &x, &x + 1);
        field.incl.add(x, &x, &x + 1);
        continue;
      }
      put(pi, x, i, field.pi);
      put(incl, x, i, field.incl);
      if (keepphi) put(phi, x, i, field.phi);
      ++i;
    }
  } catch (const std::bad_alloc&) {
    throw "Not enough memory for the reduction.";
  }
}

}  // namespace quarn::homology
