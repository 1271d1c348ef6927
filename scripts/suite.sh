# The two passes of the test suite, shared by scripts/test.sh and
# scripts/test-under-load.sh (sourced; needs $top, the project folder).
#
# - The normal pass runs every test.
# - The sanitizer pass (AddressSanitizer and UndefinedBehaviorSanitizer) runs
#   every test but those labelled "timing": they check behaviour over real time
#   of code that other tests run as well, and the normal pass covers them.
# - Tests mostly wait, so ctest runs three times as many at once as there are
#   cores; tests labelled "heavy" (video encoders, soaks) each take one of the
#   run's "cores", so no more of them run at once than there are cores.

# build_pass DIR [cmake flags...]: configures and builds one build folder.
# Debug information is kept to line tables (-g1): enough for the sanitizers'
# reports and for backtraces, and much quicker to build than full -g.
# CAMD_BUILD_OPT sets the optimisation (default -O2). Test sources are
# compiled at -O1: they are most of the build, and what they check is the
# product's code, which keeps its optimisation.
build_pass() {
  local dir=$1
  shift
  local flags="${CAMD_BUILD_OPT:--O2} -g1 -DNDEBUG"
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
    -DCAMD_TEST_COMPILE_OPTIONS=-O1 "$@" >/dev/null
  cmake --build "$dir" -j "${CAMD_BUILD_JOBS:-$(nproc)}"
}

# build_sanitize_pass DIR: the build of the sanitizer pass, at -O1: the level
# the sanitizers are made for (their reports are as exact), and much quicker
# to build with their instrumentation than -O2.
build_sanitize_pass() {
  CAMD_BUILD_OPT=-O1 build_pass "$1" -DCAMD_SANITIZE=ON -DCAMD_BENCH=OFF
}

# test_pass DIR normal|sanitize [ctest arguments...]: runs one pass on the
# cores this process may use.
test_pass() {
  local dir=$1 kind=$2
  shift 2
  local cores
  cores=$(nproc)
  local spec="$dir/cores.json"
  printf '{"version":{"major":1,"minor":0},"local":[{"cores":[{"id":"all","slots":%d}]}]}\n' "$cores" >"$spec"
  local select=()
  [ "$kind" = sanitize ] && select=(-LE timing)
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" -j $((cores * 3)) --resource-spec-file "$spec" --output-on-failure \
    --timeout 300 "${select[@]}" "$@"
}
