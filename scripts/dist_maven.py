#!/usr/bin/env python3
"""Checks dist/maven as the Maven repository it must be, failing closed:
every file in it but a checksum and an OpenPGP signature (.asc) has its .md5,
.sha1, .sha256 and .sha512 beside it, each the digest of that file as Maven
writes it (lower-case hex, at most a newline after it), and no checksum is
without its file; each artifact folder holds a maven-metadata.xml that names
its group and artifact and lists exactly the version folders beside it, the
highest as latest and release; each version folder holds the artifact's POM
(naming the same group, artifact and version), jar, sources jar and javadoc
jar, and nothing that is not the artifact's. Prints one line per check, "ok
   ..." or "FAIL  ...", and exits 1 on any failure.

    dist_maven.py DIST
"""

import functools
import hashlib
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

MAVEN = "maven"
METADATA = "maven-metadata.xml"
CHECKSUMS = {"md5": "MD5", "sha1": "SHA-1", "sha256": "SHA-256", "sha512": "SHA-512"}
SIGNATURE = ".asc"
# What a publication to Maven Central must hold for each version, by the
# part of the name after ARTIFACT-VERSION.
REQUIRED = (".pom", ".jar", "-sources.jar", "-javadoc.jar")
_POM = "{http://maven.apache.org/POM/4.0.0}"


def _checksum_of(path):
    """(file, algorithm) when path is a checksum's name, else None."""
    base, dot, extension = path.rpartition(".")
    return (base, extension) if dot and extension in CHECKSUMS else None


# Kept: the sweep of the tests checks thousands of repositories that differ
# from each other in one file.
@functools.lru_cache(maxsize=256)
def _hex_digest(algorithm, data):
    return hashlib.new(algorithm, data).hexdigest()


def _digest_problem(content, data, algorithm):
    if not re.fullmatch(rb"[0-9a-f]+\n?", content):
        return "is not a %s as Maven writes it (lower-case hex alone)" % CHECKSUMS[algorithm]
    if content.rstrip(b"\n").decode("ascii") != _hex_digest(algorithm, data):
        return "is not the %s of its file" % CHECKSUMS[algorithm]
    return None


def _version_key(version):
    return [(0, int(part), "") if part.isdigit() else (1, 0, part) for part in re.split(r"[.-]", version)]


def _text(element, name, namespace=""):
    found = element.find(namespace + name)
    return None if found is None or found.text is None else found.text.strip()


def _parse(data):
    """The XML's root element and None, or None and why it does not read."""
    try:
        return ElementTree.fromstring(data), None
    except (ElementTree.ParseError, LookupError, ValueError) as error:
        # LookupError: an encoding Python does not know.
        return None, "is not XML (%s)" % error


def _metadata_problems(data, group, artifact, versions):
    root, problem = _parse(data)
    if problem:
        return [problem]
    problems = []
    if root.tag != "metadata":
        problems.append("is not <metadata>")
    for name, expected in (("groupId", group), ("artifactId", artifact)):
        if _text(root, name) != expected:
            problems.append("names %s %r, not %r" % (name, _text(root, name), expected))
    versioning = root.find("versioning")
    if versioning is None:
        return problems + ["has no <versioning>"]
    listed = [element.text for element in versioning.findall("versions/version")]
    if sorted(listed, key=_version_key) != sorted(versions, key=_version_key):
        problems.append("lists versions %s, the folders beside it are %s"
                        % (", ".join(listed) or "none", ", ".join(sorted(versions, key=_version_key)) or "none"))
    highest = max(versions, key=_version_key) if versions else None
    for name in ("latest", "release"):
        if _text(versioning, name) != highest:
            problems.append("names %s %r, not the highest version %r" % (name, _text(versioning, name), highest))
    if not re.fullmatch(r"[0-9]{14}", _text(versioning, "lastUpdated") or ""):
        problems.append("has no lastUpdated as yyyyMMddHHmmss")
    return problems


def _pom_problems(data, group, artifact, version):
    root, problem = _parse(data)
    if problem:
        return [problem]
    problems = []
    for name, expected in (("groupId", group), ("artifactId", artifact), ("version", version)):
        if _text(root, name, _POM) != expected:
            problems.append("names %s %r, not %r" % (name, _text(root, name, _POM), expected))
    return problems


def verify(files):
    """The checks of dist/maven: files maps each path under it, relative to
    the dist ("maven/..."), to its bytes (None for what is not a regular
    file). Returns (passed, line) pairs."""
    results = []
    if not files:
        return [(False, "%s/: missing: ./build.sh writes the loader's Maven repository there" % MAVEN)]

    def fail(path, problem):
        results.append((False, "%s: %s" % (path, problem)))

    for path in sorted(path for path, data in files.items() if data is None):
        fail(path, "not a regular file")
    regular = {path: data for path, data in files.items() if data is not None}
    summed = 0
    for path in sorted(regular):
        checksum = _checksum_of(path)
        if checksum:
            target, algorithm = checksum
            if target not in regular:
                fail(path, "a checksum of %s, which is not there" % target)
            else:
                problem = _digest_problem(regular[path], regular[target], algorithm)
                if problem:
                    fail(path, problem)
            continue
        if path.endswith(SIGNATURE):
            continue
        missing = [extension for extension in CHECKSUMS if "%s.%s" % (path, extension) not in regular]
        if missing:
            fail(path, "has no %s beside it" % ", ".join("." + extension for extension in missing))
        else:
            summed += 1

    # Artifact folders: those that hold metadata, and the parents of version folders.
    artifacts = {}
    for path in regular:
        parts = path.split("/")
        if parts[-1] == METADATA:
            artifacts.setdefault("/".join(parts[:-1]), set())
        elif len(parts) >= 5 and parts[-1] == "%s-%s.pom" % (parts[-3], parts[-2]):
            artifacts.setdefault("/".join(parts[:-2]), set()).add(parts[-2])
    owned = set()
    for folder in sorted(artifacts):
        versions = artifacts[folder]
        parts = folder.split("/")
        group, artifact = ".".join(parts[1:-1]), parts[-1]
        problems = []
        metadata = "%s/%s" % (folder, METADATA)
        owned.update(path for path in regular if path == metadata or path.startswith(metadata + "."))
        if metadata not in regular:
            fail(folder, "has no %s" % METADATA)
        elif len(parts) < 3:
            fail(metadata, "names no group: it is not in maven/GROUP/ARTIFACT/")
        else:
            problems = _metadata_problems(regular[metadata], group, artifact, versions)
            for problem in problems:
                fail(metadata, problem)
        for version in sorted(versions, key=_version_key):
            prefix = "%s/%s/%s-%s" % (folder, version, artifact, version)
            for suffix in REQUIRED:
                if prefix + suffix not in regular:
                    fail(prefix + suffix, "missing: each version has its POM, jar, sources jar and javadoc jar")
            for problem in _pom_problems(regular[prefix + ".pom"], group, artifact, version):
                fail(prefix + ".pom", problem)
                problems.append(problem)
            # ARTIFACT-VERSION, then a classifier or nothing, then the type.
            own = re.compile(re.escape(prefix) + r"(-[A-Za-z0-9_.]+)?\.[A-Za-z0-9.]+")
            owned.update(path for path in regular if own.fullmatch(path))
        if metadata in regular and not problems:
            results.append((True, "%s: %s lists %s" % (folder, METADATA, ", ".join(sorted(versions, key=_version_key)))))
    for path in sorted(set(regular) - owned):
        fail(path, "is no file of an artifact's version nor its %s" % METADATA)
    if all(passed for passed, _ in results):
        results.append((True, "%s/: each of its %d files has a %s that match it" % (
            MAVEN, summed, ", ".join("." + extension for extension in CHECKSUMS))))
    return results


def read_maven(dist):
    """Every path under DIST/maven, relative to DIST, with its bytes, or None
    for what is not a regular file (a symbolic link included)."""
    files = {}
    for directory, folders, names in os.walk(os.path.join(dist, MAVEN)):
        for name in folders + names:
            full = os.path.join(directory, name)
            path = os.path.relpath(full, dist).replace(os.sep, "/")
            if os.path.islink(full) or not (os.path.isdir(full) or os.path.isfile(full)):
                files[path] = None
            elif os.path.isfile(full):
                with open(full, "rb") as file:
                    files[path] = file.read()
    return files


def main(arguments):
    if len(arguments) != 1:
        print("usage: dist_maven.py DIST", file=sys.stderr)
        return 2
    results = verify(read_maven(arguments[0]))
    for passed, line in results:
        print(("ok    " if passed else "FAIL  ") + line)
    return 0 if all(passed for passed, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
