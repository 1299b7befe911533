#!/usr/bin/env python3
"""Checks the files of a dist/ folder against SHA256SUMS and, once signed,
SHA256SUMS.signed, failing closed: every line of each list must read as
"DIGEST  PATH" (as sha256sum writes it), every file must be listed exactly
once, a listed file must be there, and each file must have the digest of the
list that speaks for it (SHA256SUMS.signed for a signed file). A signed file
must also be the bytes SHA256SUMS lists with a signature added (a signed
jar: its DLLs signed), so that no line of either list goes unchecked; an
OpenPGP signature FILE.asc, which signing adds, is listed in
SHA256SUMS.signed alone. Prints one line per check, "ok    ..."
or "FAIL  ...", and exits 1 on any failure.

    dist_sums.py DIST
"""

import array
import hashlib
import os
import re
import struct
import sys

import signed_jar

SUMS = "SHA256SUMS"
SIGNED = "SHA256SUMS.signed"

# sha256sum's text mode: 64 lower-case hex digits, two spaces, a relative
# path. No escaped names (a leading backslash), no CR, no blank line.
_LINE = re.compile(rb"([0-9a-f]{64})  ([^\x00-\x20\x7f-\xff\\][^\x00-\x1f\x7f-\xff\\]*)")


def _path_problem(path):
    if path.startswith("/") or path.endswith((" ", "/")):
        return "not a relative path"
    if any(part in ("", ".", "..") for part in path.split("/")):
        return "not a plain relative path"
    return None


class SumList:
    """One checksum list as read: its entries, and the lines it cannot stand by."""

    def __init__(self, name, data):
        self.name = name
        self.digests = {}
        self.problems = []
        if data == b"":
            self.problems.append("is empty")
            return
        if not data.endswith(b"\n"):
            self.problems.append("does not end its last line")
        lines_of = {}
        for number, line in enumerate(data.split(b"\n")[:-1] if data.endswith(b"\n") else data.split(b"\n"), 1):
            match = _LINE.fullmatch(line)
            problem = None if match else 'is not "SHA-256  PATH"'
            if match:
                path = match.group(2).decode("ascii")
                problem = _path_problem(path)
            if problem:
                self.problems.append("line %d %s: %r" % (number, problem, line.decode("latin-1")))
                continue
            lines_of.setdefault(path, []).append(number)
            self.digests[path] = match.group(1).decode("ascii")
        for path, numbers in sorted(lines_of.items()):
            if len(numbers) > 1:
                self.problems.append("lists %s %d times (lines %s)" % (path, len(numbers), ", ".join(map(str, numbers))))


def file_digest(data):
    return hashlib.sha256(data).hexdigest()


def _folded_word_sum(image, field):
    """The 16-bit one's-complement sum of image's little-endian words that
    its PE checksum holds, the checksum's own field at offset field left out.
    65536 is 1 modulo 65535, so the words' sum is the image read as one
    number, modulo 65535 (0xFFFF standing for a nonzero multiple)."""
    image = bytearray(image)
    image[field:field + 4] = b"\0\0\0\0"
    folded = int.from_bytes(image, "little") % 0xFFFF
    return 0xFFFF if folded == 0 and any(image) else folded


def unsigned_digests(data):
    """The SHA-256 of each image the file can have been before Authenticode
    signing: those of unsigned_images. Empty for a file that is no signed PE."""
    return {file_digest(image) for image in unsigned_images(data)}


def unsigned_images(data):
    """Each image the file can have been before Authenticode signing
    (osslsigncode, signtool) appended its certificate table: without the
    table, without the up to 7 zeros that aligned it to 8 bytes, with the
    table's directory entry cleared and the checksum taken again. Empty for a
    file that is no signed PE."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        return set()
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if header + 24 + 2 > len(data) or data[header:header + 4] != b"PE\0\0":
        return set()
    optional = header + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic not in (0x10B, 0x20B):
        return set()
    directories = optional + (96 if magic == 0x10B else 112)
    security = directories + 4 * 8
    checksum = optional + 64
    if security + 8 > len(data) or struct.unpack_from("<I", data, directories - 4)[0] <= 4:
        return set()
    offset, size = struct.unpack_from("<II", data, security)
    if size == 0 or offset + size != len(data) or offset <= security + 8:
        return set()
    images = []
    image = bytearray(data[:offset])
    struct.pack_into("<II", image, security, 0, 0)
    # Zeros at the end add nothing to the word sum: one sum serves every length.
    word_sum = _folded_word_sum(image, checksum)
    for padding in range(8):
        if padding and image[offset - padding] != 0:
            break
        candidate = image[:offset - padding]
        struct.pack_into("<I", candidate, checksum, word_sum + len(candidate))
        images.append(bytes(candidate))
    return images


def signatures_added(signed, sums):
    """The OpenPGP signatures (FILE.asc) that SHA256SUMS.signed lists for
    files SHA256SUMS lists: files that signing adds, which no rebuild makes."""
    return [path for path in signed.digests if path.endswith(".asc") and path[:-len(".asc")] in sums.digests]


def verify(sums_data, signed_data, digests, unsigned=None):
    """The checks of one dist: sums_data and signed_data (None when unsigned)
    are the two lists' bytes, digests each file's SHA-256 by relative path
    (None for one that is not a regular file), unsigned the unsigned_digests
    of each signed file. Returns (passed, line) pairs."""
    unsigned = unsigned or {}
    results = []
    sums = SumList(SUMS, sums_data)
    lists = [sums]
    signed = None
    if signed_data is not None:
        signed = SumList(SIGNED, signed_data)
        lists.append(signed)
    for listed in lists:
        if listed.problems:
            results.append((False, "%s: %s" % (listed.name, "; ".join(listed.problems))))
        else:
            results.append((True, "%s: every line reads, no file twice" % listed.name))
    added = set(signatures_added(signed, sums)) if signed is not None else set()
    if signed is not None:
        for path in sorted(set(signed.digests) - set(sums.digests) - added):
            results.append((False, "%s lists %s, which %s does not" % (SIGNED, path, SUMS)))

    checked = {SUMS: 0, SIGNED: 0}
    failed_before = len([r for r in results if not r[0]])
    for path in sorted(set(sums.digests) | set(signed.digests if signed else {}) | set(digests)):
        judge = signed if signed is not None and path in signed.digests else sums
        if path not in digests:
            results.append((False, "%s: missing, though %s lists it" % (path, judge.name)))
        elif digests[path] is None:
            results.append((False, "%s: not a regular file" % path))
        elif path not in sums.digests and not (judge is signed and path in added):
            results.append((False, "%s: %s does not list it" % (path, SUMS)))
        elif digests[path] != judge.digests[path]:
            results.append((False, "%s: its SHA-256 is not the one %s lists" % (path, judge.name)))
        elif judge is signed and path in sums.digests and sums.digests[path] not in unsigned.get(path, ()):
            results.append((False, "%s: not the bytes %s lists with a signature added" % (path, SUMS)))
        else:
            checked[judge.name] += 1
    if len([r for r in results if not r[0]]) == failed_before:
        results.append((True, "every file in dist/ is listed and has its listed SHA-256 (%d by %s, %d by %s)"
                        % (checked[SUMS], SUMS, checked[SIGNED], SIGNED)))
    return results


def read_dist(dist):
    """The two lists' bytes, every other file's digest and each signed one's
    unsigned digests, as verify takes them."""
    digests = {}
    unsigned = {}
    for directory, folders, files in os.walk(dist):
        folders.sort()
        for name in folders + files:
            full = os.path.join(directory, name)
            path = os.path.relpath(full, dist).replace(os.sep, "/")
            if path in (SUMS, SIGNED):
                continue
            if os.path.islink(full) or not (os.path.isdir(full) or os.path.isfile(full)):
                digests[path] = None
            elif os.path.isfile(full):
                with open(full, "rb") as file:
                    data = file.read()
                digests[path] = file_digest(data)
                unsigned[path] = data

    def contents(name):
        full = os.path.join(dist, name)
        if not os.path.exists(full):
            return None
        with open(full, "rb") as file:
            return file.read()

    sums_data = contents(SUMS)
    signed_data = contents(SIGNED)
    signed = SumList(SIGNED, signed_data).digests if signed_data is not None else {}
    files = {path: data for path, data in unsigned.items() if path in signed}
    unsigned = {path: unsigned_digests(data) for path, data in files.items()}
    # A signed jar and its checksum files: before signing, the jar held the
    # unsigned DLLs.
    sums = SumList(SUMS, sums_data).digests if sums_data is not None else {}
    unsigned.update(signed_jar.unsigned_digests(files, sums, signed, unsigned_images))
    return sums_data, signed_data, digests, unsigned


def main(arguments):
    if len(arguments) != 1:
        print("usage: dist_sums.py DIST", file=sys.stderr)
        return 2
    sums_data, signed_data, digests, unsigned = read_dist(arguments[0])
    if sums_data is None:
        print("FAIL  %s: missing: run ./build.sh first" % SUMS)
        return 1
    results = verify(sums_data, signed_data, digests, unsigned)
    for passed, line in results:
        print(("ok    " if passed else "FAIL  ") + line)
    return 0 if all(passed for passed, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
