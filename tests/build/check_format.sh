#!/usr/bin/env bash
# The format check on a scratch tree: a file that drifts is named and fails it, a
# formatted one is left out and untouched; format lays the tree out so that the check
# passes; a clang-format of another major version is refused, not used.
set -euo pipefail
cmake=$1 source=$2 clang_format=$3 major=$4 scratch=$5
rm -rf "$scratch"
mkdir -p "$scratch/src/store" "$scratch/tests"
cp "$source/.clang-format" "$scratch/"
kept='int twice(int a)
{
    return 2 * a;
}'
printf '%s\n' "$kept" >"$scratch/src/store/Kept.cpp"
printf 'int  half( int a ) { return a/2; }\nint third(int a) {return a/3;}\n' >"$scratch/tests/Drifts.h"
run() { (cd "$scratch" && "$cmake" -DCLANG_FORMAT="$clang_format" -DMAJOR="$2" -DMODE="$1" -P "$source/cmake/RunClangFormat.cmake") 2>&1; }
fail() { echo "$1"; printf '%s\n' "$2"; exit 1; }

if out=$(run check "$major"); then fail "a drifting file passed the check:" "$out"; fi
grep -q 'tests/Drifts.h' <<<"$out" || fail "the drifting file is not named:" "$out"
! grep -q 'Kept.cpp' <<<"$out" || fail "a formatted file is named:" "$out"
grep -q '1 file drift' <<<"$out" || fail "the count is wrong:" "$out"

if out=$(run check $((major + 1))); then fail "another major version was used:" "$out"; fi
grep -q "is not clang-format $((major + 1))" <<<"$out" || fail "another version refused without saying why:" "$out"

out=$(run format "$major") || fail "format failed:" "$out"
out=$(run check "$major") || fail "the check fails after format:" "$out"
[ "$(cat "$scratch/src/store/Kept.cpp")" = "$kept" ] || fail "format changed a formatted file:" "$(cat "$scratch/src/store/Kept.cpp")"
echo "format-check names drift, format mends it"
