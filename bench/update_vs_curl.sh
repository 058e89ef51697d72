#!/bin/sh
# Time of an update from a 64 MiB executable served over loopback HTTPS
# (openssl s_server), bare and as .tar.gz, side by side with curl fetching
# the same asset (`curl -s URL > file`, `curl -s URL | tar -xzO > file`):
# RUNS rounds interleaved, medians and their ratios; then the peak memory of
# each update. Files live on tmpfs.
#
# The server's throwaway certificate has to be trusted by libcurl and curl
# alike, so the script runs itself in a private mount namespace where the
# system's CA bundle is bind-mounted over with one that holds it: nothing
# outside these processes sees it. Needs root, or unprivileged user
# namespaces (then `unshare -rm`).
# Usage: bench/update_vs_curl.sh [BUILD_DIR] [RUNS]   (default build, 21)
set -eu
bench=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-21}
tool=$build/bench/update_to
[ -x "$tool" ] || { echo "missing $tool: ninja -C $build update_to" >&2; exit 1; }
bundle=/etc/ssl/certs/ca-certificates.crt

if [ "${UPDATE_VS_CURL_NS:-}" != 1 ]; then
  export UPDATE_VS_CURL_NS=1
  if [ "$(id -u)" = 0 ]; then exec unshare -m "$0" "$build" "$runs"; fi
  exec unshare -rm "$0" "$build" "$runs"
fi

work=$(mktemp -d /dev/shm/update_vs_curl.XXXXXX)
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem \
  -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
cat "$bundle" cert.pem > bundle.pem
mount --bind bundle.pem "$bundle"

python3 "$bench/make_executable.py" tplforge
mkdir assets bin
cp tplforge assets/t_linux_amd64
tar -czf assets/t_linux_amd64.tar.gz tplforge
cp tplforge bin/tplforge

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd assets && exec openssl s_server -quiet -WWW -accept "127.0.0.1:$port" \
  -cert ../cert.pem -key ../key.pem) >/dev/null 2>&1 &
server=$!
trap 'kill $server; umount "$bundle"; rm -rf "$work"' EXIT
url=https://127.0.0.1:$port
until curl -s -o /dev/null "$url/t_linux_amd64.tar.gz"; do sleep 0.1; done

# Rounds interleaved, so that the machine's drift touches all alike; the
# median of each.
python3 - "$runs" "$tool" "$url" <<'PY'
import statistics, subprocess, sys, time
runs, tool, url = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cmds = {
    "update bare": [tool, url + "/t_linux_amd64", "bin/tplforge"],
    "curl bare": ["sh", "-c", "curl -s %s/t_linux_amd64 > out" % url],
    "update tar.gz": [tool, url + "/t_linux_amd64.tar.gz", "bin/tplforge"],
    "curl tar.gz": ["sh", "-c", "curl -s %s/t_linux_amd64.tar.gz | tar -xzO > out" % url],
}
times = {k: [] for k in cmds}
for r in range(runs + 3):
    for k, c in cmds.items():
        start = time.perf_counter()
        subprocess.run(c, check=True)
        if r >= 3:  # warm-up rounds
            times[k].append((time.perf_counter() - start) * 1000)
med = {k: statistics.median(v) for k, v in times.items()}
for k in cmds:
    print("%-14s median %6.1f ms  (min %6.1f)" % (k, med[k], min(times[k])))
for form in ("bare", "tar.gz"):
    print("%-7s update / curl: %.2fx" % (form, med["update " + form] / med["curl " + form]))
PY
cmp tplforge bin/tplforge

for a in t_linux_amd64 t_linux_amd64.tar.gz; do
  /usr/bin/time -f "%M" -o stats "$tool" "$url/$a" bin/tplforge
  cmp -s tplforge bin/tplforge || { echo "$a: wrong result" >&2; exit 1; }
  printf '%-22s %7.1f MiB peak\n' "$a" "$(echo "$(cat stats) / 1024" | bc -l)"
done
