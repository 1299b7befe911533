#!/usr/bin/env python3
"""Flips bits of a signed dist/ in memory and hands each result to the
checksum check that scripts/check-dist.sh runs (scripts/dist_sums.py), which
must fail every one, naming what was changed: every bit of SHA256SUMS and of
SHA256SUMS.signed; bit 0 of every byte of each listed file up to 64 KiB, and
of the first and last 256 bytes and 256 more spread over each larger one
(each flip rehashes the whole file); and a file missing, an extra file, a
folder where a file was, a file listed twice.

    dist_sums_sweep.py SOURCE_DIR DIST
"""

import os
import re
import sys
import time

source_dir, dist = sys.argv[1:3]
# The very module check-dist.sh runs, from the checkout under test, which
# this leaves as it was: no __pycache__ beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(source_dir, "scripts"))
import dist_sums as sums_check  # noqa: E402

sums, signed, digests, unsigned = sums_check.read_dist(dist)
assert signed is not None, "the dist is not signed"
names = {"SHA256SUMS": re.compile(r"SHA256SUMS(?!\.signed)"), "SHA256SUMS.signed": re.compile(r"SHA256SUMS\.signed")}
failures = []
sweeps = 0


def expect_failure(what, named, *arguments):
    global sweeps
    sweeps += 1
    failed = [line for passed, line in sums_check.verify(*arguments) if not passed]
    if not failed:
        failures.append("%s: passes" % what)
    elif not any(named(line) for line in failed):
        failures.append("%s: fails without naming it: %s" % (what, " | ".join(failed)))


baseline = sums_check.verify(sums, signed, digests, unsigned)
if not all(passed for passed, _ in baseline):
    sys.exit("the dist as built and signed fails: %s" % [line for passed, line in baseline if not passed])

start = time.monotonic()
for list_name, data in (("SHA256SUMS", sums), ("SHA256SUMS.signed", signed)):
    for offset in range(len(data)):
        for bit in range(8):
            flipped = bytearray(data)
            flipped[offset] ^= 1 << bit
            lists = (bytes(flipped), signed) if list_name == "SHA256SUMS" else (sums, bytes(flipped))
            expect_failure("%s byte %d bit %d" % (list_name, offset, bit), names[list_name].search,
                           *lists, digests, unsigned)
lists_done = time.monotonic()


def offsets_of(size):
    if size <= 64 * 1024:
        return range(size)
    spread = {256 + (size - 512) * i // 256 for i in range(256)}
    return sorted(set(range(256)) | set(range(size - 256, size)) | spread)


for path in sorted(digests):
    with open(os.path.join(dist, path), "rb") as file:
        data = file.read()
    names_file = re.compile(r"^%s:" % re.escape(path)).search
    for offset in offsets_of(len(data)):
        flipped = bytearray(data)
        flipped[offset] ^= 1
        changed = dict(digests)
        changed[path] = sums_check.file_digest(bytes(flipped))
        changed_unsigned = dict(unsigned)
        if path in unsigned:
            changed_unsigned[path] = sums_check.unsigned_digests(bytes(flipped))
        expect_failure("%s byte %d" % (path, offset), names_file, sums, signed, changed, changed_unsigned)
files_done = time.monotonic()

# The cases of a whole file, by its path.
some = sorted(digests)[0]
without = {path: digest for path, digest in digests.items() if path != some}
expect_failure("%s missing" % some, re.compile(r"^%s: missing" % re.escape(some)).search,
               sums, signed, without, unsigned)
expect_failure("an extra file", re.compile(r"^extra/file\.txt: SHA256SUMS does not list it").search,
               sums, signed, dict(digests, **{"extra/file.txt": sums_check.file_digest(b"extra")}), unsigned)
expect_failure("a folder in place of %s" % some, re.compile(r"^%s: not a regular file" % re.escape(some)).search,
               sums, signed, dict(digests, **{some: None}), unsigned)
line = next(line for line in sums.split(b"\n") if line.endswith(some.encode()))
expect_failure("%s listed twice" % some, re.compile(r"^SHA256SUMS: .*lists %s 2 times" % re.escape(some)).search,
               sums + line + b"\n", signed, digests, unsigned)
signed_line = signed.split(b"\n")[0]
expect_failure("a signed file listed twice", names["SHA256SUMS.signed"].search,
               sums, signed + signed_line + b"\n", digests, unsigned)

for failure in failures[:40]:
    print("FAIL  " + failure)
print("%d changes checked (lists %.1f s, files %.1f s): %d passed or went unnamed"
      % (sweeps, lists_done - start, files_done - lists_done, len(failures)))
sys.exit(1 if failures else 0)
