#!/usr/bin/env python3
"""The loader jar of a signed release: the jar with its DLL entries replaced
by the signed DLLs, written as the build wrote it (the same entries in the
same order, with the same dates, attributes and compression), and the checks
that hold a signed jar to the one SHA256SUMS lists.

A DLL entry (.../ARCH/NAME.dll) stands for dist's ARCH/NAME.dll. What
records a DLL's bytes is an entry beside it named for a digest
(NAME.dll.sha256) holding that digest in hex; a Maven checksum file beside a
jar (JAR.sha1) holds the jar's digest the same way.

    signed_jar.py dlls DIST JAR       the dist paths of JAR's DLLs, once each
                                      entry is checked against DIST
    signed_jar.py sign DIST JAR FOLDER [PATH=FILE...]
                                      JAR with the DLL of each PATH replaced
                                      by FILE, and each checksum file beside
                                      JAR rewritten to match, into FOLDER;
                                      prints the names written
    signed_jar.py maven-files DIST    the Maven files SHA256SUMS lists that
                                      an OpenPGP signature (.asc) is for
    signed_jar.py check DIST          check-dist's lines on every jar of DIST
                                      that holds a DLL
"""

import hashlib
import os
import shutil
import struct
import sys
import zlib

# The digests that Maven's checksum files and the jar's records are named for.
CHECKSUMS = ("md5", "sha1", "sha256", "sha512")
_LOCAL = b"PK\x03\x04"
_CENTRAL = b"PK\x01\x02"
_END = b"PK\x05\x06"
_DESCRIPTOR = b"PK\x07\x08"


class JarError(Exception):
    pass


class Entry:
    """One entry as the archive holds it: its central record's fields and the
    raw bytes of its local header, data and data descriptor."""

    def __init__(self, central, name, local, data, descriptor):
        self.central = central  # the fixed 46 bytes, then name, extra, comment
        self.name = name
        self.local = local
        self.data = data
        self.descriptor = descriptor

    @property
    def flags(self):
        return struct.unpack_from("<H", self.central, 8)[0]

    @property
    def method(self):
        return struct.unpack_from("<H", self.central, 10)[0]

    def content(self):
        crc, compressed, size = struct.unpack_from("<III", self.central, 16)
        if self.method == 0:
            data = self.data
        elif self.method == 8:
            inflater = zlib.decompressobj(-15)
            data = inflater.decompress(self.data) + inflater.flush()
            if not inflater.eof or inflater.unused_data:
                raise JarError("%s: its deflated data does not end where the archive says" % self.name)
        else:
            raise JarError("%s: compression method %d, neither stored nor deflated" % (self.name, self.method))
        if len(data) != size or zlib.crc32(data) != crc:
            raise JarError("%s: its data does not have the size and CRC the archive records" % self.name)
        return data


def read_jar(data):
    """The entries of a jar, in the order they stand in it; refuses what a jar
    as the build writes it never holds (Zip64, encryption, gaps, a prefix)."""
    end = data.rfind(_END)
    if end < 0 or end + 22 > len(data):
        raise JarError("no end of central directory")
    disk, cd_disk, here, count, cd_size, cd_offset, comment = struct.unpack_from("<HHHHIIH", data, end + 4)
    if disk or cd_disk or here != count or end + 22 + comment != len(data) or cd_offset + cd_size != end:
        raise JarError("an end of central directory that is not one archive's")
    entries = []
    position = cd_offset
    expected = 0
    for _ in range(count):
        if data[position:position + 4] != _CENTRAL:
            raise JarError("a central directory record that is not one")
        flags, method = struct.unpack_from("<HH", data, position + 8)
        compressed, size = struct.unpack_from("<II", data, position + 20)
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, position + 28)
        offset = struct.unpack_from("<I", data, position + 42)[0]
        central = data[position:position + 46 + name_length + extra_length + comment_length]
        name = central[46:46 + name_length].decode("utf-8")
        position += len(central)
        if flags & 1 or 0xFFFFFFFF in (compressed, size, offset):
            raise JarError("%s: encrypted or Zip64" % name)
        if offset != expected or data[offset:offset + 4] != _LOCAL:
            raise JarError("%s: its local header is not where the entry before it ends" % name)
        local_name, local_extra = struct.unpack_from("<HH", data, offset + 26)
        local = data[offset:offset + 30 + local_name + local_extra]
        if local[30:30 + local_name] != central[46:46 + name_length]:
            raise JarError("%s: its local header names another file" % name)
        start = offset + len(local)
        body = data[start:start + compressed]
        descriptor = b""
        if flags & 8:
            length = 16 if data[start + compressed:start + compressed + 4] == _DESCRIPTOR else 12
            descriptor = data[start + compressed:start + compressed + length]
        expected = start + compressed + len(descriptor)
        # What a reader that streams the jar sees must be what its index says.
        fields = central[16:28]
        if flags & 8:
            agrees = descriptor[-12:] == fields and local[14:26] in (bytes(12), fields)
        else:
            agrees = local[14:26] == fields
        if not agrees:
            raise JarError("%s: its local header or data descriptor disagrees with the central directory" % name)
        entries.append(Entry(central, name, local, body, descriptor))
    if expected != cd_offset or position != end:
        raise JarError("bytes between the entries and the central directory")
    return entries, data[end:]


def write_jar(entries, end):
    out = bytearray()
    central = bytearray()
    for entry in entries:
        record = bytearray(entry.central)
        struct.pack_into("<I", record, 42, len(out))
        out += entry.local + entry.data + entry.descriptor
        central += record
    end = bytearray(end)
    struct.pack_into("<II", end, 12, len(central), len(out))
    return bytes(out + central + end)


def _with_content(entry, content):
    """entry holding content, compressed as the build compresses (zlib's
    default level and memory), every other field as it was."""
    if entry.method == 8:
        deflater = zlib.compressobj(6, zlib.DEFLATED, -15, 8)
        data = deflater.compress(content) + deflater.flush()
    elif entry.method == 0:
        data = content
    else:
        raise JarError("%s: compression method %d, neither stored nor deflated" % (entry.name, entry.method))
    fields = struct.pack("<III", zlib.crc32(content), len(data), len(content))
    central = bytearray(entry.central)
    central[16:28] = fields
    local = bytearray(entry.local)
    descriptor = bytearray(entry.descriptor)
    if entry.flags & 8:
        descriptor[len(descriptor) - 12:] = fields
    else:
        local[14:26] = fields
    return Entry(bytes(central), entry.name, bytes(local), data, bytes(descriptor))


def digest_of(algorithm, data):
    return hashlib.new(algorithm, data).hexdigest()


def checksum_algorithm(name):
    """The digest a record or checksum file is named for, or None."""
    suffix = name.rsplit(".", 1)[-1]
    return suffix if "." in name and suffix in CHECKSUMS else None


def rewritten_checksum(text, old, new, algorithm, what):
    """A record of old's digest as the same record of new's."""
    old_digest = digest_of(algorithm, old).encode()
    if text.count(old_digest) != 1:
        raise JarError("%s does not hold the %s of what it records" % (what, algorithm.upper()))
    return text.replace(old_digest, digest_of(algorithm, new).encode())


def dist_path(name):
    """The file of dist/ a DLL entry stands for, or None for another entry."""
    parts = name.split("/")
    return "/".join(parts[-2:]) if name.lower().endswith(".dll") and len(parts) >= 2 else None


def with_dlls(data, dlls):
    """The jar data with each DLL entry whose dist path dlls names holding
    those bytes instead, and what records its bytes rewritten to match."""
    entries, end = read_jar(data)
    by_name = {entry.name: entry for entry in entries}
    replaced = {}
    for entry in entries:
        path = dist_path(entry.name)
        if path is None or path not in dlls:
            continue
        old = entry.content()
        replaced[entry.name] = dlls[path]
        for algorithm in CHECKSUMS:
            record = by_name.get("%s.%s" % (entry.name, algorithm))
            if record is not None:
                replaced[record.name] = rewritten_checksum(record.content(), old, dlls[path], algorithm, record.name)
    return write_jar([_with_content(entry, replaced[entry.name]) if entry.name in replaced else entry
                      for entry in entries], end)


def dll_entries(data):
    """Each DLL entry's name, dist path and bytes."""
    entries, _ = read_jar(data)
    return [(entry.name, dist_path(entry.name), entry.content()) for entry in entries if dist_path(entry.name)]


def _read(path):
    with open(path, "rb") as file:
        return file.read()


def check_against_dist(dist, jar_path, data):
    """The problems of a jar's DLLs against dist/ as it is: each DLL entry
    must be its dist file's very bytes."""
    problems = []
    for name, path, content in dll_entries(data):
        full = os.path.join(dist, path)
        if not os.path.isfile(full):
            problems.append("%s holds %s, but dist/ has no %s" % (jar_path, name, path))
            continue
        if content != _read(full):
            problems.append("%s: %s is not %s as dist/ holds it" % (jar_path, name, path))
    return problems


def jars_of(paths):
    return sorted(path for path in paths if path.startswith("maven/") and path.endswith(".jar"))


def unsigned_digests(files, sums, signed, unsigned_images):
    """For each signed jar and its checksum files beside it, the SHA-256 they
    had before signing: the jar with each DLL entry as the unsigned bytes that
    SHA256SUMS lists for its dist file (one of unsigned_images of it), and
    what records them rewritten back. files maps paths to bytes, sums and
    signed are the two lists' digests by path."""
    result = {}
    for jar in jars_of(signed):
        if jar not in files:
            continue
        result[jar] = set()
        try:
            dlls = {}
            for _, path, content in dll_entries(files[jar]):
                if path not in sums:
                    continue
                for image in unsigned_images(content):
                    if hashlib.sha256(image).hexdigest() == sums[path]:
                        dlls[path] = image
            unsigned_jar = with_dlls(files[jar], dlls)
        except JarError:
            continue
        result[jar].add(hashlib.sha256(unsigned_jar).hexdigest())
        for algorithm in CHECKSUMS:
            checksum = "%s.%s" % (jar, algorithm)
            if checksum in signed and checksum in files:
                try:
                    text = rewritten_checksum(files[checksum], files[jar], unsigned_jar, algorithm, checksum)
                except JarError:
                    result[checksum] = set()
                    continue
                result[checksum] = {hashlib.sha256(text).hexdigest()}
    return result


def _listed(dist):
    try:
        with open(os.path.join(dist, "SHA256SUMS"), "rb") as file:
            return [line[66:].decode("utf-8", "replace") for line in file.read().splitlines() if len(line) > 66]
    except OSError:
        return []


def check(dist):
    """check-dist's lines on each jar SHA256SUMS lists that holds a DLL."""
    failed = False
    for jar in jars_of(_listed(dist)):
        full = os.path.join(dist, jar)
        if not os.path.isfile(full):
            continue
        data = _read(full)
        try:
            dlls = dll_entries(data)
            problems = check_against_dist(dist, jar, data) if dlls else []
        except JarError as error:
            dlls, problems = True, ["%s: %s" % (jar, error)]
        if not dlls:
            continue
        for algorithm in CHECKSUMS:
            checksum = full + "." + algorithm
            if os.path.isfile(checksum) and digest_of(algorithm, data).encode() not in _read(checksum):
                problems.append("%s.%s: does not hold the jar's %s" % (jar, algorithm, algorithm.upper()))
        for problem in problems:
            print("FAIL  " + problem)
        if not problems:
            print("ok    %s: its DLLs are dist's %s, and its checksum files hold it"
                  % (jar, ", ".join(path for _, path, _ in dlls)))
        failed = failed or bool(problems)
    return 1 if failed else 0


def main(arguments):
    try:
        if arguments[:1] == ["dlls"] and len(arguments) == 3:
            dist, jar = arguments[1:]
            data = _read(jar)
            problems = check_against_dist(dist, jar, data)
            if problems:
                raise JarError("; ".join(problems))
            for _, path, _ in dll_entries(data):
                print(path)
            return 0
        if arguments[:1] == ["sign"] and len(arguments) >= 4:
            dist, jar, folder = arguments[1:4]
            data = _read(jar)
            problems = check_against_dist(dist, jar, data)
            if problems:
                raise JarError("; ".join(problems))
            dlls = {}
            for pair in arguments[4:]:
                path, _, file = pair.partition("=")
                dlls[path] = _read(file)
            signed = with_dlls(data, dlls)
            outputs = [(os.path.basename(jar), jar, signed)]
            for algorithm in CHECKSUMS:
                checksum = "%s.%s" % (jar, algorithm)
                if os.path.isfile(checksum):
                    text = rewritten_checksum(_read(checksum), data, signed, algorithm, checksum)
                    outputs.append((os.path.basename(checksum), checksum, text))
            for name, original, content in outputs:
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(content)
                shutil.copymode(original, os.path.join(folder, name))
                print(name)
            return 0
        if arguments[:1] == ["maven-files"] and len(arguments) == 2:
            for path in _listed(arguments[1]):
                if path.startswith("maven/") and checksum_algorithm(path) is None and not path.endswith(".asc"):
                    print(path)
            return 0
        if arguments[:1] == ["check"] and len(arguments) == 2:
            return check(arguments[1])
    except (JarError, OSError) as error:
        print("signed_jar.py: %s" % error, file=sys.stderr)
        return 1
    print(__doc__.split("\n\n", 2)[2].rstrip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
