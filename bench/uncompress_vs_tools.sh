#!/bin/sh
# Times uncompress against gzip -dc and unzip -p on the same 64 MiB
# executable-like file in each packed form, and reports the ratio of the
# mean times (ours / tool) and each side's peak memory.
# Usage: bench/uncompress_vs_tools.sh [BUILD_DIR]   (default build-bench,
# configured with -DTPLFORGE_BENCH=ON)
set -eu
build=${1:-build-bench}
cat_tool=$(cd "$build" && pwd)/bench/uncompress_cat
[ -x "$cat_tool" ] || { echo "missing $cat_tool: ninja -C $build uncompress_cat" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Pages of code-like noise, text and zeros: compresses about as an
# executable does.
python3 - <<'PY'
import random
r = random.Random(1)
words = [b"runtime.", b"main.", b"github.com/", b"(*T).", b"error", b"\x48\x89\xe5", b"\0\0\0\0"]
out, size = [], 0
while size < 64 << 20:
    k = r.randrange(8)
    if k < 3:
        page = bytes(b & 0x3F for b in r.randbytes(4096))
    elif k < 7:
        page = b"".join(r.choice(words) for _ in range(700))[:4096]
    else:
        page = bytes(4096)
    out.append(page); size += len(page)
open("tplforge", "wb").write(b"".join(out)[:64 << 20])
PY
gzip -6 -c tplforge > tplforge.gz
tar -czf tplforge.tar.gz tplforge
zip -q -6 tplforge.zip tplforge
ls -l tplforge tplforge.gz tplforge.tar.gz tplforge.zip | awk '{print $5, $9}'

compare() {  # name ours tool
  hyperfine -N --warmup 2 --runs 10 --export-json "$1.json" \
    --output=null -n ours "$2" -n tool "$3" >/dev/null
  ours_mem=$(/usr/bin/time -f %M sh -c "$2 >/dev/null" 2>&1 | tail -n1)
  tool_mem=$(/usr/bin/time -f %M sh -c "$3 >/dev/null" 2>&1 | tail -n1)
  python3 - "$1" "$ours_mem" "$tool_mem" <<'PY'
import json, sys
name, om, tm = sys.argv[1:]
r = {x["command"]: x["mean"] for x in json.load(open(name + ".json"))["results"]}
print(f"{name:7} ours {r['ours']*1000:7.1f} ms {int(om)/1024:6.1f} MiB   "
      f"tool {r['tool']*1000:7.1f} ms {int(tm)/1024:6.1f} MiB   "
      f"ratio {r['ours']/r['tool']:.3f}")
PY
}
compare gz "$cat_tool tplforge.gz tplforge" "gzip -dc tplforge.gz"
compare tar.gz "$cat_tool tplforge.tar.gz tplforge" "gzip -dc tplforge.tar.gz"
compare zip "$cat_tool tplforge.zip tplforge" "unzip -p tplforge.zip tplforge"
