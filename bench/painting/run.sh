#!/bin/sh
# Builds and runs the painting benchmark: how long the artwork takes to decode, and how
# long one paint of the main view takes at scale 1 and 2. Extra arguments go to the
# benchmark (--rounds R). Needs a display (xvfb-run provides one).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-"$here/../../build"}
cmake --build "$build" --target zodi-bench-painting --parallel 2
exec "$build/bench/bin/zodi-bench-painting" "$@"
