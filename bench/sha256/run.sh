#!/bin/sh
# Builds and runs the digest benchmark: a 1 GiB file hashed by the Zodi's installer
# verification and by `openssl dgst -sha256`, side by side. Extra arguments go to the
# benchmark (--size-mib N, --rounds R, --file PATH).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-"$here/../../build"}
cmake --build "$build" --target zodi-bench-sha256 --parallel 2
exec "$build/bench/bin/zodi-bench-sha256" "$@"
