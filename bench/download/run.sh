#!/usr/bin/env bash
# Downloads a 1 GiB installer from the local Zodi service through ZodiApi::download and
# with curl, in alternating rounds, and prints each one's throughput, time to the first
# byte, time of a small JSON request and peak memory, and the median throughput ratio.
#   bench/download/run.sh [BUILD_DIR] [SIZE] [ROUNDS]     (defaults: build, 1G, 3)
# BENCH_OUT chooses where both write the installer (default: a temporary folder; a
# tmpfs such as /dev/shm leaves the disk out of the comparison).
set -euo pipefail

build_dir=$(cd "${1:-build}" && pwd)
size=${2:-1G}
rounds=${3:-3}
service="$build_dir/tools/bin/zodi-service"
bench="$build_dir/bench/bin/zodi-bench-download"

for tool in "$service" "$bench" /usr/bin/time curl; do
    if [ ! -x "$tool" ] && ! command -v "$tool" > /dev/null; then
        echo "missing: $tool (build the zodi-service and zodi-bench-download targets)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
service_pid=""
cleanup() {
    if [ -n "$service_pid" ]; then
        kill -TERM "$service_pid" 2> /dev/null || true
        wait "$service_pid" 2> /dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/releases/1.0.0" "$work/out"
head -c "$size" /dev/urandom > "$work/releases/1.0.0/Quorla-1.0.0.dmg"
cat > "$work/releases/1.0.0/release.json" << 'JSON'
{
  "version": "1.0.0", "date": "2026-11-30", "summary": "Benchmark release.", "status": "stable",
  "notesUrl": "https://valso.audio/quorla/releases/1.0.0/", "platform": "macos-universal",
  "filename": "Quorla-1.0.0.dmg", "contentType": "application/x-apple-diskimage",
  "changes": [ { "title": "New", "lines": ["Benchmark."] } ]
}
JSON

"$service" --port 0 --releases "$work/releases" > "$work/service.out" 2> "$work/service.log" &
service_pid=$!
for _ in $(seq 1 600); do
    grep -q "listening on" "$work/service.out" 2> /dev/null && break
    sleep 0.1
done
base=$(sed -n 's/^zodi-service listening on \(http:[^ ]*\)$/\1/p' "$work/service.out")
if [ -z "$base" ]; then
    echo "the service did not start" >&2
    cat "$work/service.log" >&2
    exit 1
fi

# Warm the page cache so both downloads read the installer from memory.
cat "$work/releases/1.0.0/Quorla-1.0.0.dmg" > /dev/null

out="${BENCH_OUT:-$work/out}"
mkdir -p "$out"
ratios=()

for round in $(seq 1 "$rounds"); do
    ours=$("$bench" "$base" "$out/zodi-bench.dmg")
    rm -f "$out/zodi-bench.dmg"

    grant=$(curl -s -X POST -H "Content-Type: application/json" -H "Accept: application/json" \
        -d '{"schema":1,"product":"valso.quorla","platform":"macos-universal"}' "$base/downloads/authorise")
    token=$(printf '%s' "$grant" | sed -n 's/.*"token": *"\([^"]*\)".*/\1/p')
    path=$(printf '%s' "$grant" | sed -n 's/.*"downloadPath": *"\([^"]*\)".*/\1/p')

    curl_stats=$(/usr/bin/time -f "%e %M" curl -s -o "$out/curl-bench.dmg" -w "%{size_download} %{time_total} %{time_starttransfer}\n" \
        -H "Authorization: Bearer $token" -H "Accept: application/octet-stream" "$base$path" 2> "$work/time.out")
    read -r curl_bytes curl_seconds curl_first <<< "$curl_stats"
    curl_rss=$(tail -n 1 "$work/time.out" | awk '{ print $2 }')
    rm -f "$out/curl-bench.dmg"

    # The same ten small requests the Zodi's side makes before it downloads.
    curl_small=$(for _ in $(seq 1 10); do
        curl -s -o /dev/null -w "%{time_total}\n" -H "Accept: application/json" "$base/catalog"
    done | awk '{ total += $1 } END { printf "%.1f", total / NR * 1000 }')

    ours_mbps=$(printf '%s' "$ours" | sed -n 's/.*mbps=\([0-9.]*\).*/\1/p')
    ours_rss=$(printf '%s' "$ours" | sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p')
    curl_mbps=$(awk -v b="$curl_bytes" -v s="$curl_seconds" 'BEGIN { printf "%.1f", b / s / 1e6 }')
    ratio=$(awk -v a="$ours_mbps" -v b="$curl_mbps" 'BEGIN { printf "%.2f", a / b }')
    ratios+=("$ratio")

    echo "round $round"
    echo "  ZodiApi::download: $ours"
    echo "  curl:              bytes=$curl_bytes seconds=$curl_seconds mbps=$curl_mbps first_byte_ms=$(awk -v f="$curl_first" 'BEGIN { printf "%.1f", f * 1000 }') small_request_ms=$curl_small peak_rss_kib=$curl_rss"
    echo "  throughput ratio (ZodiApi / curl): ${ratio}x; peak memory: ZodiApi ${ours_rss} KiB, curl ${curl_rss} KiB"
done

median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "median throughput ratio (ZodiApi / curl) over $rounds rounds: ${median}x"
