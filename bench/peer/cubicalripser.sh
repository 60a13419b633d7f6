#!/usr/bin/env bash
# Builds the CubicalRipser peer (its T-construction program, tcubicalripser, in which the voxels
# are the top cells as in our grid complex) from the source shipped beside the project in
# ../shared/peers/cubicalripser, in a copy outside shared/ (which is read-only), for the
# benchmarks only: nothing of it is linked into the programs or the library.
#
#   bench/peer/cubicalripser.sh [BUILDDIR]      (default: build/peers/cubicalripser)
#
# Prints the path of the program. Rebuilds only when the copy is missing or older than the source.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source="$root/../shared/peers/cubicalripser/src"
build=${1:-$root/build/peers/cubicalripser}
if [ ! -f "$source/Makefile" ]; then
  echo "$0: no CubicalRipser source in $source" >&2
  exit 2
fi
if [ ! -x "$build/tcubicalripser" ] || [ -n "$(find "$source" -newer "$build/tcubicalripser" -print -quit)" ]; then
  mkdir -p "$build"
  cp -R "$source/." "$build/"
  chmod -R u+w "$build"
  # Its Makefile passes -arch for Apple's compilers; g++ takes none.
  make -C "$build" -j 4 CXX=g++ ARCHFLAGS= tcubicalripser >"$build/make.log" 2>&1 || {
    tail -20 "$build/make.log" >&2
    exit 1
  }
fi
echo "$build/tcubicalripser"
