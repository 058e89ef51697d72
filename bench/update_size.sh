#!/bin/sh
# Time and peak memory of an update from a 64 MiB executable in each asset
# form, served by a local HTTP server, with and without a digest check.
# Usage: bench/update_size.sh [BUILD_DIR]   (default build-bench)
set -eu
bench=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-bench}
tool=$(cd "$build" && pwd)/bench/update_to
[ -x "$tool" ] || { echo "missing $tool: ninja -C $build update_to" >&2; exit 1; }
work=$(mktemp -d)
cd "$work"
python3 "$bench/make_executable.py" tplforge
mkdir assets
(cd assets && cp ../tplforge tplforge && gzip -6 -f tplforge && mv tplforge.gz t_linux_amd64.gz)
tar -czf assets/t_linux_amd64.tar.gz tplforge
zip -q -6 assets/t_linux_amd64.zip tplforge
cp tplforge assets/t_linux_amd64
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory assets >/dev/null 2>&1 &
server=$!
trap 'kill $server; rm -rf "$work"' EXIT
sleep 0.5
for a in t_linux_amd64 t_linux_amd64.gz t_linux_amd64.tar.gz t_linux_amd64.zip; do
  for check in plain digest; do
    mkdir -p bin && cp tplforge bin/tplforge
    digest=""
    [ $check = digest ] && digest="sha256:$(sha256sum "assets/$a" | cut -d' ' -f1)"
    /usr/bin/time -f "%e %M" -o stats "$tool" "http://127.0.0.1:$port/$a" bin/tplforge $digest
    cmp -s tplforge bin/tplforge || { echo "$a: wrong result" >&2; exit 1; }
    set -- $(cat stats)
    printf '%-22s %-6s %6.2f s  %7.1f MiB peak\n' "$a" "$check" "$1" "$(echo "$2 / 1024" | bc -l)"
  done
done
