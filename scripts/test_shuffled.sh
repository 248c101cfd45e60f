#!/usr/bin/env bash
# Runs every test program of a build in one process each, its tests shuffled and the run repeated,
# which CTest (a process per test) never does: it finds tests that pass only in file order or only
# in a fresh process. Exits non-zero when a program fails, and names it.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'USAGE'
usage: scripts/test_shuffled.sh [--seed SEED] [BUILD_DIR]
       scripts/test_shuffled.sh --help

Runs each test program of BUILD_DIR (default build/test, the build of scripts/test.sh; build it
first) once with --gtest_shuffle --gtest_repeat=2 and the random seed SEED (1 to 99999; default
ZV_TEST_SEED, else a random one), which it prints. The programs come from CTest's list of tests;
tests that CTest gives an environment or arguments of their own run apart from the rest of their
program, as CTest runs them, and disabled tests not at all. A program that runs longer than
ZV_TEST_TIMEOUT seconds (default 1200) fails. Prints the output of each program that failed and
the command that repeats its run. Exit codes: 0 all passed, 1 a program failed, 2 wrong use.
USAGE
}

refuse() {
  echo "test_shuffled.sh: $1" >&2
  usage >&2
  exit 2
}

seed=${ZV_TEST_SEED:-}
build=
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --seed) [ $# -ge 2 ] || refuse "--seed needs a value"; seed=$2; shift 2 ;;
    --seed=*) seed=${1#--seed=}; shift ;;
    -*) refuse "unknown option $1" ;;
    *) [ -z "$build" ] || refuse "one build folder only"; build=$1; shift ;;
  esac
done
build=${build:-build/test}
# gtest takes seeds from 1 to 99999 (0 would mean "from the time", which is not printed).
[ -n "$seed" ] || seed=$((RANDOM % 99999 + 1))
[[ "$seed" =~ ^[1-9][0-9]{0,4}$ ]] || refuse "the seed must be a number from 1 to 99999: $seed"
[ -f "$build/CTestTestfile.cmake" ] || refuse "no tests in $build (build it first, e.g. scripts/test.sh)"
command -v jq > /dev/null || ./scripts/deps.sh jq

# One run per program and per environment, working folder and arguments that CTest gives its
# tests (gtest_discover_tests gives each test its own --gtest_filter, which is set aside here).
# The run of a program's plain tests leaves out those that run apart; a run apart names its tests.
# CTest entries that are not GoogleTest tests of one name run as they are.
# shellcheck disable=SC2016
runs_query='
  def property($name): [(.properties // [])[] | select(.name == $name) | .value];
  def filtered: startswith("--gtest_filter=") or . == "--gtest_also_run_disabled_tests";
  [.tests[] | select(.command != null and (property("DISABLED") | first // false | not)) | {
     program: .command[0],
     arguments: [.command[1:][] | select(filtered | not)],
     test: ([.command[1:][] | select(startswith("--gtest_filter=")) | ltrimstr("--gtest_filter=")] | first),
     environment: (property("ENVIRONMENT") | add // []),
     folder: (property("WORKING_DIRECTORY") | first // "")}]
  | group_by(.program)[]
  | group_by([.arguments, .environment, .folder])
  | (map(select(.[0].arguments == [] and .[0].environment == [])) | max_by(length)) as $plain
  | (map(select(. != $plain)) | map(.[].test)) as $apart
  | .[]
  | {program: .[0].program, arguments: .[0].arguments, environment: .[0].environment, folder: .[0].folder,
     filter: (if any(.test == null) then ""
              elif . == $plain then (if $apart == [] or any($apart[]; . == null) then "" else "-" + ($apart | join(":")) end)
              else map(.test) | join(":") end)}'
mapfile -t runs < <(ctest --test-dir "$build" --show-only=json-v1 | jq -c "$runs_query")
[ ${#runs[@]} -gt 0 ] || refuse "CTest lists no tests in $build"

echo "Seed $seed: ${#runs[@]} runs of the test programs in $build (repeat with --seed $seed)"
output=$(mktemp)
trap 'rm -f "$output"' EXIT
failed=()
for run in "${runs[@]}"; do
  mapfile -t environment < <(jq -r '.environment[]' <<< "$run")
  mapfile -t arguments < <(jq -r '.arguments[]' <<< "$run")
  program=$(jq -r .program <<< "$run")
  folder=$(jq -r .folder <<< "$run")
  filter=$(jq -r .filter <<< "$run")
  command=(env "${environment[@]}" "$program" "${arguments[@]}")
  [ -z "$filter" ] || command+=("--gtest_filter=$filter")
  command+=(--gtest_shuffle --gtest_repeat=2 "--gtest_random_seed=$seed")
  name=$(basename "$program")${filter:+ ($filter)}
  printf '%-60s ' "$name"
  start=$SECONDS
  if (cd "${folder:-.}" && timeout --kill-after=10 "${ZV_TEST_TIMEOUT:-1200}" "${command[@]}") > "$output" 2>&1; then
    echo "passed ($((SECONDS - start)) s)"
  else
    echo "FAILED ($((SECONDS - start)) s)"
    cat "$output"
    echo "FAILED: $name; its run again:"
    echo "  cd $(printf '%q' "${folder:-$PWD}") && $(printf '%q ' "${command[@]}")"
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Seed $seed: ${#failed[@]} of ${#runs[@]} runs failed:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "Seed $seed: all ${#runs[@]} runs passed"
