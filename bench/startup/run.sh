#!/usr/bin/env bash
# Launches the built Zodi five times on a virtual display against the local Zodi service,
# each time with a fresh home, and prints the time to its window and to the start-up
# refresh written to the product state file, side by side with curl reading the
# catalogue and the history; then the idle CPU over 20 s and the resident memory.
#   bench/startup/run.sh [BUILD_DIR] [RUNS] [IDLE_SECONDS]     (defaults: build, 5, 20)
# The build must talk to a local service (ZODI_LOCAL_SERVICE_PORT=N scripts/build); the
# service is started here on that port. Like the app itself, it runs only while no other
# Zodi runs on this machine.
set -euo pipefail

build_dir=$(cd "${1:-build}" && pwd)
runs=${2:-5}
idle=${3:-20}
app="$build_dir/ValsoZodi_artefacts/RelWithDebInfo/Valso Zodi"
tools="$build_dir/tools/bin"
bench="$build_dir/bench/bin/zodi-bench-startup"

for tool in "$app" "$tools/zodi-service" "$tools/zodi-release" "$bench" Xvfb curl; do
    if [ ! -x "$tool" ] && ! command -v "$tool" > /dev/null; then
        echo "missing: $tool (build ValsoZodi, zodi-service, zodi-release and zodi-bench-startup)" >&2
        exit 1
    fi
done

base=$(sed -n 's/^ZODI_SERVICE_BASE_URL:STRING=//p' "$build_dir/CMakeCache.txt")
port=$(printf '%s' "$base" | sed -n 's|^http://127\.0\.0\.1:\([0-9]*\)/v1$|\1|p')
if [ -z "$port" ]; then
    echo "this build talks to $base, not to a local service" >&2
    exit 1
fi

work=$(mktemp -d)
service_pid=""
xvfb_pid=""
cleanup() {
    for pid in "$service_pid" "$xvfb_pid"; do
        if [ -n "$pid" ]; then
            kill -TERM "$pid" 2> /dev/null || true
            wait "$pid" 2> /dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/releases"
for version in 1.1.0 1.2.0; do
    "$tools/zodi-release" release --version "$version" --releases "$work/releases" --date 2026-06-18 \
        --summary "Benchmark release." --change "Sound:Benchmark" > /dev/null
done

"$tools/zodi-service" --port "$port" --releases "$work/releases" > "$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 100); do
    grep -q "listening on" "$work/service.log" && break
    if ! kill -0 "$service_pid" 2> /dev/null; then
        echo "the service did not start (is port $port in use?):" >&2
        cat "$work/service.log" >&2
        exit 1
    fi
    sleep 0.1
done

display_number=140
while [ -e "/tmp/.X${display_number}-lock" ]; do
    display_number=$((display_number + 1))
done
Xvfb ":$display_number" -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display_number"
for _ in $(seq 1 50); do
    xdpyinfo > /dev/null 2>&1 && break
    sleep 0.1
done

"$bench" "$app" "Application Support/Valso Audio/Products/valso.quorla.json" "$runs" "$idle" \
    "$base/catalog" "$base/releases/valso.quorla"
