#!/bin/sh
# Compares our template engine with Go's text/template on a ~2.8 MB
# action-heavy template: the outputs must be identical; prints wall time
# (hyperfine when installed) and peak memory (/usr/bin/time -v) of both.
# Run from the repository root: bench/gotemplate_vs_go.sh [BYTES]
set -eu
bytes=${1:-2800000}
work=${TMPDIR:-/tmp}/gotemplate_vs_go
mkdir -p "$work"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTPLFORGE_BENCH=ON -DTPLFORGE_TESTS=OFF >/dev/null
ninja -C build-bench gotemplate_render >/dev/null
(cd bench/go && GO111MODULE=off go build -o "$work/render_go" render.go)
cpp=build-bench/bench/gotemplate_render
"$cpp" --make "$bytes" >"$work/template.txt"
echo "template: $(wc -c <"$work/template.txt") bytes"
"$work/render_go" "$work/template.txt" >"$work/go.out"
"$cpp" "$work/template.txt" >"$work/cpp.out"
cmp "$work/go.out" "$work/cpp.out" && echo "outputs identical ($(wc -c <"$work/cpp.out") bytes)"
if command -v hyperfine >/dev/null; then
  hyperfine -N -w 2 -r 10 \
    "$work/render_go $work/template.txt" "$cpp $work/template.txt" \
    --output=null
fi
for prog in "$work/render_go" "$cpp"; do
  /usr/bin/time -v "$prog" "$work/template.txt" 2>"$work/time.txt" >/dev/null
  echo "$prog: $(grep -E 'Elapsed|Maximum resident' "$work/time.txt" | sed 's/^\s*//' | tr '\n' ' ')"
done
