#!/usr/bin/env python3
"""Changes a signed dist/ and hands each result to the checks that
scripts/check-dist.sh runs on its files (scripts/dist_sums.py and
scripts/dist_maven.py), which must fail every one, naming what was changed:
- every bit of SHA256SUMS and of SHA256SUMS.signed, each list cut at every
  length, and a table of lines that are no plain "DIGEST  PATH";
- bit 0 of every byte of each listed file up to 64 KiB, and of the first and
  last 256 bytes and 256 more spread over each larger one (each flip rehashes
  the whole file), and each file cut short;
- a file missing, an extra file, a folder where a file was, a file listed
  twice; a file and a folder each replaced by a symbolic link to a copy of
  itself, on disk;
- certificate tables after every padding from 0 to 8 bytes, zero or not, on
  a PE file of this dist made to need each, its checksum taken by a sum of
  this test's own; and a signed file re-aligned by 8 bytes;
- every byte of each Maven checksum file, POM and metadata, bytes spread over
  each jar, with the lists rewritten to match, and a table of repositories
  changed by hand (some of which must pass).

    dist_sums_sweep.py SOURCE_DIR DIST
"""

import hashlib
import os
import re
import shutil
import struct
import sys
import tempfile
import time

source_dir, dist = sys.argv[1:3]
# The very modules check-dist.sh runs, from the checkout under test, which
# this leaves as it was: no __pycache__ beside them.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(source_dir, "scripts"))
import dist_maven as maven_check  # noqa: E402
import dist_sums as sums_check  # noqa: E402

sums, signed, digests, unsigned = sums_check.read_dist(dist)
assert signed is not None, "the dist is not signed"
names = {"SHA256SUMS": re.compile(r"SHA256SUMS(?!\.signed)"), "SHA256SUMS.signed": re.compile(r"SHA256SUMS\.signed")}
failures = []
sweeps = 0


def named_file(path):
    return re.compile(r"^%s:" % re.escape(path)).search


def expect(what, named, results):
    """named None: every check must pass; else one must fail, and a failure name it."""
    global sweeps
    sweeps += 1
    failed = [line for passed, line in results if not passed]
    if named is None:
        if failed:
            failures.append("%s: fails: %s" % (what, " | ".join(failed)))
    elif not failed:
        failures.append("%s: passes" % what)
    elif not any(named(line) for line in failed):
        failures.append("%s: fails without naming it: %s" % (what, " | ".join(failed)))


def expect_failure(what, named, *arguments):
    expect(what, named, sums_check.verify(*arguments))


baseline = sums_check.verify(sums, signed, digests, unsigned)
if not all(passed for passed, _ in baseline):
    sys.exit("the dist as built and signed fails: %s" % [line for passed, line in baseline if not passed])

start = time.monotonic()
for list_name, data in (("SHA256SUMS", sums), ("SHA256SUMS.signed", signed)):

    def with_list(changed):
        return (changed, signed) if list_name == "SHA256SUMS" else (sums, changed)

    for offset in range(len(data)):
        for bit in range(8):
            flipped = bytearray(data)
            flipped[offset] ^= 1 << bit
            expect_failure("%s byte %d bit %d" % (list_name, offset, bit), names[list_name].search,
                           *with_list(bytes(flipped)), digests, unsigned)
    # Cut anywhere, a list is no longer the dist's; cut by its last newline
    # alone, every line still reads, and only the list's own rule is left.
    for length in range(len(data)):
        named = re.compile(r"^%s: does not end its last line" % re.escape(list_name)).search if length == len(
            data) - 1 else lambda line: True
        expect_failure("%s cut to %d bytes" % (list_name, length), named, *with_list(data[:length]), digests, unsigned)
    # Lines that name a listed file, but not as sha256sum writes it.
    first, rest = data.split(b"\n", 1)
    digest, path = first[:64], first[66:]
    line_fails = re.compile(r"^%s: line 1 " % re.escape(list_name)).search
    for what, line in (
            ("a ./ path", digest + b"  ./" + path),
            ("a path through ./", digest + b"  " + path.replace(b"/", b"/./", 1)),
            ("a path through ../", digest + b"  " + path.replace(b"/", b"/../" + path.split(b"/")[0] + b"/", 1)),
            ("a doubled slash", digest + b"  " + path.replace(b"/", b"//", 1)),
            ("an absolute path", digest + b"  /" + path),
            ("a path ending in /", digest + b"  " + path + b"/"),
            ("a path ending in a space", digest + b"  " + path + b" "),
            ("a binary-mode line", digest + b" *" + path),
            ("an escaped name", b"\\" + digest + b"  " + path),
            ("a CR before the newline", first + b"\r"),
            ("upper-case digits", digest.upper() + b"  " + path),
            ("a tab for the spaces", digest + b"\t" + path),
            ("a blank line", b""),
    ):
        expect_failure("%s: %s" % (list_name, what), line_fails, *with_list(line + b"\n" + rest), digests, unsigned)
lists_done = time.monotonic()


def offsets_of(size):
    if size <= 64 * 1024:
        return range(size)
    spread = {256 + (size - 512) * i // 256 for i in range(256)}
    return sorted(set(range(256)) | set(range(size - 256, size)) | spread)


contents = {}
for path in sorted(digests):
    with open(os.path.join(dist, path), "rb") as file:
        contents[path] = data = file.read()

    def changed_to(changed):
        digests_now = dict(digests, **{path: sums_check.file_digest(changed)})
        unsigned_now = dict(unsigned)
        if path in unsigned:
            unsigned_now[path] = sums_check.unsigned_digests(changed)
        return digests_now, unsigned_now

    for offset in offsets_of(len(data)):
        flipped = bytearray(data)
        flipped[offset] ^= 1
        expect_failure("%s byte %d" % (path, offset), named_file(path), sums, signed, *changed_to(bytes(flipped)))
    for length in sorted({0, len(data) // 2, len(data) - 1}):
        expect_failure("%s cut to %d bytes" % (path, length), named_file(path), sums, signed,
                       *changed_to(data[:length]))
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

# Symbolic links, on disk, in a copy: each to a copy of what it replaces,
# so that only the link itself is wrong.
scratch = tempfile.mkdtemp()
try:
    copy = os.path.join(scratch, "dist")
    shutil.copytree(dist, copy, symlinks=True)
    # A signed PE file: the padding rows below take its certificate table.
    signed_path = sorted(path for path in digests if path in unsigned and path.endswith((".dll", ".exe")))[0]
    for what, path in (("a listed file", sorted(path for path in digests if path not in unsigned)[0]),
                       ("a signed file", signed_path), ("a folder", os.path.dirname(signed_path)),
                       ("a Maven file", sorted(path for path in digests if path.startswith("maven/"))[0])):
        full = os.path.join(copy, path)
        target = os.path.join(scratch, "target")
        os.rename(full, target)
        os.symlink(target, full)
        try:
            expect("%s (%s) a link to its copy" % (what, path), re.compile(r"^%s: not a regular file" % re.escape(path)).search,
                   sums_check.verify(*sums_check.read_dist(copy)))
            if path.startswith("maven/"):
                expect("%s a link to its copy, in the Maven check" % path,
                       re.compile(r"^%s: not a regular file" % re.escape(path)).search,
                       maven_check.verify(maven_check.read_maven(copy)))
        finally:
            os.remove(full)
            os.rename(target, full)
    expect("the copy put back", None, sums_check.verify(*sums_check.read_dist(copy)))
finally:
    shutil.rmtree(scratch)


# Certificate tables after each padding, on a PE file of this dist: its image
# without the table, made to a length that needs the padding by bytes after
# its sections, its checksum taken by this test's own sum.
def pe_fields(data):
    header = struct.unpack_from("<I", data, 0x3C)[0]
    optional = header + 24
    directories = optional + (96 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 112)
    return optional + 64, directories + 4 * 8


def with_checksum(data, field):
    """data with the PE checksum at field: the words summed with their
    carries folded back, the field left out, plus the file's length."""
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for offset in range(0, len(padded), 2):
        if field <= offset < field + 4:
            continue
        total += padded[offset] | padded[offset + 1] << 8
        total = (total & 0xFFFF) + (total >> 16)
    changed = bytearray(data)
    struct.pack_into("<I", changed, field, (total + len(data)) & 0xFFFFFFFF)
    return bytes(changed)


pe = contents[signed_path]
checksum_field, security = pe_fields(pe)
table_offset, table_size = struct.unpack_from("<II", pe, security)
image = bytearray(pe[:table_offset])
struct.pack_into("<II", image, security, 0, 0)
table = struct.pack("<IHH", 8 + 24, 0x200, 2) + bytes(range(1, 25))


def signed_after(before, padding):
    signed_file = bytearray(before + padding + table)
    struct.pack_into("<II", signed_file, security, len(before) + len(padding), len(table))
    return with_checksum(bytes(signed_file), checksum_field)


for needed in range(8):
    # Bytes after the sections that are not zeros, so that no zero of the
    # image's own passes for padding.
    before = with_checksum(bytes(image) + b"\xab" * ((8 - len(image) - needed) % 8 or 8), checksum_field)
    assert (len(before) + needed) % 8 == 0
    wanted = sums_check.file_digest(before)
    padded = signed_after(before, b"\0" * needed)
    if wanted not in sums_check.unsigned_digests(padded):
        failures.append("a table after %d zeros: the file before it is not found" % needed)
    for at in range(needed):
        # 0xFF with the other byte of its word where the padding holds it:
        # a word of 0xFFFF leaves the checksum's sum as it was, so that only
        # the rule of zeros can refuse it.
        padding = bytearray(needed)
        for byte in {at, ((len(before) + at) ^ 1) - len(before)} & set(range(needed)):
            padding[byte] = 0xFF
        if wanted in sums_check.unsigned_digests(signed_after(before, bytes(padding))):
            failures.append("a table after %d bytes of padding, byte %d not zero: accepted" % (needed, at))
    sweeps += 1 + needed
# Eight zeros align nothing: no signer writes them.
before = with_checksum(bytes(image) + b"\xab" * ((8 - len(image)) % 8 or 8), checksum_field)
if sums_check.file_digest(before) in sums_check.unsigned_digests(signed_after(before, b"\0" * 8)):
    failures.append("a table after 8 zeros: accepted")
# The dist's own signed file with its table moved 8 bytes on, listed as it now is.
realigned = signed_after(bytes(pe[:table_offset]), b"\0" * 8)
line = re.compile(rb"^[0-9a-f]{64}  %s$" % re.escape(signed_path.encode()), re.M)
expect_failure("%s re-aligned by 8 zeros" % signed_path,
               re.compile(r"^%s: not the bytes SHA256SUMS lists with a signature added" % re.escape(signed_path)).search,
               sums, line.sub(("%s  %s" % (sums_check.file_digest(realigned), signed_path)).encode(), signed),
               dict(digests, **{signed_path: sums_check.file_digest(realigned)}),
               dict(unsigned, **{signed_path: sums_check.unsigned_digests(realigned)}))
sweeps += 1
padding_done = time.monotonic()

# The Maven repository: every byte that is no jar's, bytes spread over each
# jar, each changed alone (SHA256SUMS would list it as it is then).
repository = maven_check.read_maven(dist)
expect("dist/maven as built", None, maven_check.verify(repository))
for path, data in sorted(repository.items()):
    if data is None:
        continue
    offsets = offsets_of(len(data)) if not path.endswith(".jar") else sorted(
        {len(data) * i // 32 for i in range(32)} | {len(data) - 1})
    checksum = maven_check._checksum_of(path)
    named = named_file(checksum[0] if checksum else path)
    for offset in offsets:
        flipped = bytearray(data)
        flipped[offset] ^= 1
        results = maven_check.verify(dict(repository, **{path: bytes(flipped)}))
        # A changed file is named by its checksums, a changed checksum by itself.
        expect("maven: %s byte %d" % (path, offset),
               lambda line: named(line) or line.startswith(path + ".") or line.startswith(path + ":"), results)

version_folder = os.path.dirname(next(path for path in repository if path.endswith(".pom")))
artifact_folder = os.path.dirname(version_folder)
version = os.path.basename(version_folder)
artifact = os.path.basename(artifact_folder)
prefix = "%s/%s-%s" % (version_folder, artifact, version)
metadata = artifact_folder + "/maven-metadata.xml"


def with_checksums(files, path, data):
    changed = dict(files, **{path: data})
    for extension in maven_check.CHECKSUMS:
        changed["%s.%s" % (path, extension)] = hashlib.new(extension, data).hexdigest().encode()
    return changed


def without(files, *paths):
    return {path: data for path, data in files.items() if path not in paths}


def metadata_with(old, new):
    assert old in repository[metadata], old
    return with_checksums(repository, metadata, repository[metadata].replace(old, new))


other_version = re.sub(r"[0-9]+$", lambda digits: str(int(digits.group()) + 1), version)
for what, files, named in (
        ("a checksum with a newline after it", dict(repository, **{prefix + ".jar.sha1": repository[prefix + ".jar.sha1"] + b"\n"}), None),
        ("an OpenPGP signature, with no checksums of its own", dict(repository, **{prefix + ".jar.asc": b"signature"}), None),
        ("an OpenPGP signature with a wrong checksum", dict(repository, **{prefix + ".jar.asc": b"signature",
                                                                           prefix + ".jar.asc.md5": b"0" * 32}),
         named_file(prefix + ".jar.asc.md5")),
        ("a jar's .sha512 missing", without(repository, prefix + ".jar.sha512"), named_file(prefix + ".jar")),
        ("the metadata's .md5 missing", without(repository, metadata + ".md5"), named_file(metadata)),
        ("a checksum without its file", without(repository, prefix + "-sources.jar"), named_file(prefix + "-sources.jar.md5")),
        ("a checksum naming its file too", dict(repository, **{prefix + ".pom.sha1": repository[prefix + ".pom.sha1"] +
                                                               b"  " + os.path.basename(prefix + ".pom").encode()}),
         named_file(prefix + ".pom.sha1")),
        ("a checksum in upper case", dict(repository, **{prefix + ".pom.sha256": repository[prefix + ".pom.sha256"].upper()}),
         named_file(prefix + ".pom.sha256")),
        ("a file with no checksums", dict(repository, **{prefix + "-tests.jar": b"tests"}), named_file(prefix + "-tests.jar")),
        ("the javadoc jar missing", without(repository, *[p for p in repository if p.startswith(prefix + "-javadoc.jar")]),
         named_file(prefix + "-javadoc.jar")),
        ("the metadata missing", without(repository, *[p for p in repository if p.startswith(metadata)]),
         named_file(artifact_folder)),
        ("the metadata listing another version too",
         metadata_with(b"<version>%s</version>" % version.encode(),
                       b"<version>%s</version><version>%s</version>" % (version.encode(), other_version.encode())),
         named_file(metadata)),
        ("the metadata naming another latest", metadata_with(b"<latest>%s<" % version.encode(), b"<latest>%s<" % other_version.encode()),
         named_file(metadata)),
        ("the metadata naming another release", metadata_with(b"<release>%s<" % version.encode(), b"<release>%s<" % other_version.encode()),
         named_file(metadata)),
        ("the metadata naming another artifact", metadata_with(b"<artifactId>%s<" % artifact.encode(), b"<artifactId>x%s<" % artifact.encode()),
         named_file(metadata)),
        ("the metadata cut short", with_checksums(repository, metadata, repository[metadata][:-20]), named_file(metadata)),
        ("the metadata without lastUpdated", metadata_with(b"<lastUpdated>", b"<lastUpdated>x"), named_file(metadata)),
        ("the POM naming another version",
         with_checksums(repository, prefix + ".pom", repository[prefix + ".pom"].replace(
             b"<version>%s</version>" % version.encode(), b"<version>%s</version>" % other_version.encode())),
         named_file(prefix + ".pom")),
        ("a file of no version in the artifact's folder", with_checksums(repository, artifact_folder + "/notes.txt", b"notes"),
         named_file(artifact_folder + "/notes.txt")),
        ("a version folder the metadata does not list",
         {path.replace("/%s/" % version, "/%s/" % other_version).replace("-%s" % version, "-%s" % other_version) if path.startswith(version_folder) else path: data
          for path, data in dict(repository).items()} | {path: data for path, data in repository.items() if path.startswith(version_folder)},
         named_file(metadata)),
        ("no repository at all", {}, named_file("maven/")),
):
    expect("maven: %s" % what, named, maven_check.verify(files))
maven_done = time.monotonic()

for failure in failures[:40]:
    print("FAIL  " + failure)
print("%d changes checked (lists %.1f s, files %.1f s, padding %.1f s, Maven %.1f s): %d passed or went unnamed"
      % (sweeps, lists_done - start, files_done - lists_done, padding_done - files_done, maven_done - padding_done,
         len(failures)))
sys.exit(1 if failures else 0)
