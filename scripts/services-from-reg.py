#!/usr/bin/env python3
"""The service keys of a customer's registry export, made safe to import.

Reads a .reg file as regedit writes it (REGEDIT4 or "Windows Registry Editor
Version 5.00", in UTF-16LE with its BOM or in UTF-8) and writes, as UTF-16LE
with a BOM, only the keys below HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\
Services\\NAME for services the prefix does not already have. Everything else
is left out and said so on stderr, one line a reason: other keys and roots, the
Services key's own values, deletions of keys or values, and the keys of
services Wine itself made (removing those afterwards would break the prefix).
The names of the services it keeps go to NAMES, one a line.

  services-from-reg.py EXPORT.reg EXISTING_NAMES OUT.reg NAMES

Exits 2 when the file cannot be read as a .reg export, 1 when it holds no
service key to import.
"""

import sys

HEADERS = ("REGEDIT4", "Windows Registry Editor Version 5.00")
ROOTS = ("HKEY_LOCAL_MACHINE", "HKLM")
SERVICES = "SYSTEM\\CurrentControlSet\\Services"
SHOWN = 3


def decode(data):
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le")
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    return data.decode("utf-8")


def service_of(path):
    """The service a key path belongs to, "" for the Services key itself,
    None for a key outside it."""
    root, _, rest = path.partition("\\")
    if root.upper() not in ROOTS:
        return None
    if rest.upper() == SERVICES.upper():
        return ""
    if not rest.upper().startswith(SERVICES.upper() + "\\"):
        return None
    name = rest[len(SERVICES) + 1:].split("\\", 1)[0]
    return name if name else None


def value_is_deletion(line):
    """A value line "name"=- or @=-, which deletes that value."""
    stripped = line.rstrip()
    if not stripped.endswith("=-"):
        return False
    if stripped.startswith("@"):
        return stripped[1:].strip() == "=-"
    if not stripped.startswith('"'):
        return False
    # The name's closing quote, past escaped ones.
    at = 1
    while at < len(stripped):
        if stripped[at] == "\\":
            at += 2
            continue
        if stripped[at] == '"':
            return stripped[at + 1:].strip() == "=-"
        at += 1
    return False


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    export, existing_file, out_file, names_file = argv[1:]
    try:
        with open(export, "rb") as f:
            text = decode(f.read())
    except OSError as e:
        sys.stderr.write(f"{export}: cannot be read: {e.strerror}\n")
        return 2
    except UnicodeDecodeError as e:
        sys.stderr.write(
            f"{export}: neither UTF-16LE with a byte order mark nor UTF-8 (byte {e.start}); "
            "export it again with regedit, or convert it to UTF-8\n")
        return 2
    with open(existing_file, encoding="utf-8") as f:
        existing = {line.strip().upper() for line in f if line.strip()}

    lines = text.splitlines()
    first = next((i for i, line in enumerate(lines) if line.strip()), None)
    header = lines[first].strip() if first is not None else ""
    if header not in HEADERS:
        sys.stderr.write(f'{export}: does not start with "REGEDIT4" or "{HEADERS[1]}", as a registry export does\n')
        return 2

    skipped = {}

    def skip(reason, what):
        skipped.setdefault(reason, []).append(what)

    kept = []
    names = []
    section = None  # the kept section's lines, or None while skipping
    continues = False
    for line in lines[first + 1:]:
        if continues:
            # The rest of a value split over lines with a trailing backslash.
            continues = line.rstrip().endswith("\\")
            if section is not None:
                section.append(line)
            continue
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            path = stripped[1:-1]
            section = None
            if path.startswith("-"):
                skip("deletions of keys, which would delete keys of the prefix", stripped)
                continue
            name = service_of(path)
            if name is None:
                skip(f"not below HKEY_LOCAL_MACHINE\\{SERVICES}", path)
            elif name == "":
                skip("values of the Services key itself", path)
            elif name.upper() in existing:
                skip("services that Wine made, which stay as Wine made them", path)
            else:
                section = [stripped]
                kept.append(section)
                if name.upper() not in {n.upper() for n in names}:
                    names.append(name)
            continue
        if section is None or not stripped:
            continues = stripped.endswith("\\")
            continue
        if value_is_deletion(stripped):
            skip("deletions of values", stripped)
            continue
        continues = stripped.endswith("\\")
        section.append(line)

    for reason, what in skipped.items():
        shown = ", ".join(what[:SHOWN]) + (f" and {len(what) - SHOWN} more" if len(what) > SHOWN else "")
        sys.stderr.write(f"Left out, {reason}: {len(what)} ({shown})\n")
    if not kept:
        sys.stderr.write(f"{export}: no service key below HKEY_LOCAL_MACHINE\\{SERVICES} to import\n")
        return 1
    body = [header, ""]
    for section in kept:
        body.extend(section)
        body.append("")
    with open(out_file, "wb") as f:
        f.write(b"\xff\xfe" + "\r\n".join(body).encode("utf-16-le") + b"\r\n".encode("utf-16-le"))
    with open(names_file, "w", encoding="utf-8") as f:
        f.write("".join(name + "\n" for name in names))
    sys.stderr.write(f"Importing {len(kept)} keys of {len(names)} services from {export}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
