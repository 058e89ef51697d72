# Writes the stand-in executable that the update benchmarks serve: 64 MiB of
# pages, a quarter of them zeros and the rest random bytes below 0x40, so
# that it compresses about as a real executable does. Always the same bytes.
# Usage: python3 bench/make_executable.py FILE
import random
import sys

r = random.Random(7)
pages = []
for i in range(64 * 256):
    k = r.randrange(4)
    pages.append(bytes(4096) if k == 0 else bytes(b & 0x3F for b in r.randbytes(4096)))
open(sys.argv[1], "wb").write(b"".join(pages))
