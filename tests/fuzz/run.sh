#!/usr/bin/env bash
# Builds every fuzz target with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each, one after the other, for the given number of seconds on its corpus.
#
#   tests/fuzz/run.sh SECONDS [TARGET...]
#
# Everything goes to tests/fuzz/out/ (ignored by git; QUARN_FUZZ_OUT moves it): bin/ the
# targets, seeds/ the seed corpus made by seeds.py, corpus/<target>/ the inputs the fuzzer keeps
# between runs, artifacts/<target>/ the inputs of findings, logs/<target>.log the fuzzer's output.
# The exit status is 1 if any target had a finding (a crash, a sanitizer report, a leak, a failed
# check, a timeout of 10 seconds on one input, or more than 2 GB of memory). QUARN_FUZZ_SEED fixes
# the fuzzer's random seed (default 0: a new seed every run), so that a smoke run in CI repeats.
set -euo pipefail

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${QUARN_FUZZ_OUT:-$here/out}
cxx=${QUARN_FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "$0: $cxx not found; libFuzzer comes with clang (set QUARN_FUZZ_CXX to use another)" >&2
  exit 2
fi
all=(simplex_fuzz cubecell_fuzz complex_simplicial_fuzz complex_cubical_fuzz arguments_fuzz
  homology_simplicial_fuzz homology_cubical_fuzz reduce_simplicial_fuzz reduce_cubical_fuzz json_fuzz
  npy_fuzz tiff_fuzz)
targets=("${@:-${all[@]}}")
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=all -Wall -Wextra -Wpedantic -I"$root")

source_of() {
  case "$1" in
    complex_simplicial_fuzz) echo "$here/complex_fuzz.cpp" ;;
    complex_cubical_fuzz) echo "$here/complex_fuzz.cpp -DQUARN_FUZZ_CUBICAL" ;;
    homology_simplicial_fuzz) echo "$here/homology_fuzz.cpp" ;;
    homology_cubical_fuzz) echo "$here/homology_fuzz.cpp -DQUARN_FUZZ_CUBICAL" ;;
    reduce_simplicial_fuzz) echo "$here/reduce_fuzz.cpp" ;;
    reduce_cubical_fuzz) echo "$here/reduce_fuzz.cpp -DQUARN_FUZZ_CUBICAL" ;;
    *) echo "$here/$1.cpp" ;;
  esac
}

# Libraries a target links beyond the runtime.
libs_of() {
  case "$1" in
    tiff_fuzz) echo "-ltiff" ;;
  esac
}

dict_of() {
  case "$1" in
    arguments_fuzz) echo "$here/arguments.dict" ;;
    npy_fuzz) echo "$here/npy.dict" ;;
    tiff_fuzz) echo "$here/tiff.dict" ;;
    json_fuzz) echo "$here/json.dict" ;;
    *) echo "$here/cells.dict" ;;
  esac
}

mkdir -p "$out/bin" "$out/logs"
rm -rf "$out/seeds"
python3 "$here/seeds.py" "$out/seeds"
python3 "$here/imageseeds.py" "$out/seeds"

failed=()
for target in "${targets[@]}"; do
  # shellcheck disable=SC2046  # the source may carry a definition, the libraries are words
  "$cxx" "${flags[@]}" $(source_of "$target") -o "$out/bin/$target" $(libs_of "$target")
  mkdir -p "$out/corpus/$target" "$out/artifacts/$target"
  echo "== $target: $seconds seconds"
  # The fuzzer returns non-zero on a finding; the summary lines of its log are shown either way.
  if "$out/bin/$target" "$out/corpus/$target" "$out/seeds/$target" \
    -dict="$(dict_of "$target")" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -max_total_time="$seconds" -seed="${QUARN_FUZZ_SEED:-0}" -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$target/" >"$out/logs/$target.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' \
      "$out/logs/$target.log" || true
  else
    failed+=("$target")
    tail -n 40 "$out/logs/$target.log"
    echo "== $target: FINDING, see $out/logs/$target.log and $out/artifacts/$target/"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]}"
  exit 1
fi
echo "No findings."
