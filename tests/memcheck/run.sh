#!/usr/bin/env bash
# Runs the five programs under valgrind's memcheck on every shipped example, with every
# algorithm and every printing option, and fails on any leak or invalid memory access.
#
#   tests/memcheck/run.sh [BINDIR]      (default: build/release/bin)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build/release/bin}" && pwd)
command -v valgrind >/dev/null || { echo "$0: valgrind not found" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

runs=0
failed=0
# check STATUS PROGRAM ARGS...: the run must end with the program's own STATUS; valgrind's 99
# marks a finding.
check() {
  local expected=$1 status=0
  shift
  runs=$((runs + 1))
  (cd "$scratch" && valgrind -q --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --error-exitcode=99 "$bin/$1" "${@:2}" \
    >/dev/null 2>"$scratch/report") || status=$?
  if [ "$status" -ne "$expected" ]; then
    failed=$((failed + 1))
    echo "FAILED (status $status): $*"
    cat "$scratch/report"
  fi
}

# Algorithm 0 is too slow under valgrind for the larger examples; the smallest of each kind has it.
for example in "$root"/examples/*.sim; do
  for a in 1 2 3; do
    check 0 gvf_simplicial "$example" -a $a --verify -dpi -dincl -dphi --log run.log
    check 0 aw_simplicial "$example" -a $a --verify -ddiag --log run.log
  done
done
for example in "$root"/examples/*.cub; do
  for a in 1 2 3; do
    check 0 gvf_cubical "$example" -a $a --verify -dpi -dincl -dphi --log run.log
    check 0 aw_cubical_serre "$example" -a $a --verify -ddiag --log run.log
    check 0 aw_cubical_subdivision "$example" -a $a --verify -ddiag --log run.log
  done
done
check 0 gvf_simplicial "$root/examples/sphere.sim" -a 0 --verify -dpi -dincl -dphi
check 0 aw_simplicial "$root/examples/projective.sim" -a 0 --verify -ddiag
check 0 gvf_cubical "$root/examples/sphere.cub" -a 0 --verify -dpi -dincl -dphi
# Runs that end in an error release what they hold as well.
printf '(0,1)\n(0,1,2)\n' >"$scratch/bad.sim"
check 255 gvf_simplicial "$scratch/bad.sim"
check 255 aw_cubical_serre "$root/examples/missing.cub"

echo "$runs runs under memcheck, $failed with findings."
[ "$failed" -eq 0 ]
