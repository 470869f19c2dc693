#!/usr/bin/env bash
# The tree's own checks, run by the test command after the native build:
#   format   every C/C++ file as the committed .clang-format lays it out
#   layers   no #include up the layers of docs/architecture.md (scripts/check-layers.py)
#   tidy     the product code built natively passes the committed .clang-tidy, over the
#            native build's compile_commands.json (the Windows-only code is not in it)
#   scripts/check-tree.sh [format|layers|tidy ...]   (all three unless told)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${NALO_JOBS:-$(nproc)}
checks=("$@")
[ ${#checks[@]} -gt 0 ] || checks=(format layers tidy)
status=0

for check in "${checks[@]}"; do
  case $check in
    format)
      unformatted=$(git ls-files '*.cpp' '*.h' '*.inl' '*.c' |
        { xargs -P "$jobs" -n 16 clang-format --dry-run -Werror 2>&1 || true; } |
        sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
      if [ -n "$unformatted" ]; then
        echo "check-tree: not as .clang-format lays them out (clang-format -i them):" $unformatted
        status=1
      else
        echo "check-tree: every C/C++ file is formatted"
      fi
      ;;
    layers)
      python3 scripts/check-layers.py || status=1
      ;;
    tidy)
      database=build/native/compile_commands.json
      [ -f "$database" ] || { echo "check-tree: no $database: build the native preset first" >&2; exit 2; }
      # The product's sources: everything the native build compiles but the tests, the
      # benchmarks, the fuzz targets and the fixtures.
      mapfile -t sources < <(python3 -c '
import json, os, sys
root = os.getcwd() + "/"
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(entry["file"])
    if path.startswith(root) and path[len(root):].split("/")[0] not in ("tests", "bench", "fuzz", "fixtures"):
        print(path)' "$database" | sort -u)
      if printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p build/native --quiet >build/native/clang-tidy.log 2>&1; then
        echo "check-tree: clang-tidy finds nothing in ${#sources[@]} sources"
      else
        grep -E 'warning:|error:' build/native/clang-tidy.log | head -40
        echo "check-tree: clang-tidy findings (build/native/clang-tidy.log)"
        status=1
      fi
      ;;
    *) echo "check-tree: no check '$check' (format, layers, tidy)" >&2; exit 2 ;;
  esac
done
exit $status
