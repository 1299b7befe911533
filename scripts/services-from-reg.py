#!/usr/bin/env python3
"""The service keys of a customer's registry export, made safe to import.

Reads a .reg file as regedit writes it (REGEDIT4 or "Windows Registry Editor
Version 5.00", in UTF-16LE with its BOM or in UTF-8) and writes, in the
second form and as UTF-16LE with a BOM, only the keys below HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\
Services\\NAME for services the prefix does not already have. Everything else
is left out and said so on stderr, one line a reason: other keys and roots, the
Services key's own values, deletions of keys or values, and the keys of
services Wine itself made (removing those afterwards would break the prefix).
REMOVE.reg, the same way, deletes the keys of exactly those services again.
EXISTING_NAMES lists the services the prefix has, one a line.

  services-from-reg.py EXPORT.reg EXISTING_NAMES IMPORT.reg REMOVE.reg

REGEDIT4's text in hex form (hex(1), hex(2), hex(7)) is in the ANSI code page,
taken as Windows-1252 here, and becomes UTF-16 as the second form has it.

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


def value_data_at(line):
    """Where the data of a value line starts, after its name and "=", or -1."""
    stripped = line.lstrip()
    if stripped.startswith("@"):
        rest = stripped[1:].lstrip()
        return len(line) - len(rest) + 1 if rest.startswith("=") else -1
    if not stripped.startswith('"'):
        return -1
    at = 1
    while at < len(stripped):
        if stripped[at] == "\\":
            at += 2
            continue
        if stripped[at] == '"':
            rest = stripped[at + 1:].lstrip()
            return len(line) - len(rest) + 1 if rest.startswith("=") else -1
        at += 1
    return -1


def cp1252_byte(byte):
    try:
        return bytes([byte]).decode("cp1252")
    except UnicodeDecodeError:
        # Windows maps the five bytes cp1252 leaves undefined to the same C1 codes.
        return chr(byte)


def widened(line):
    """A REGEDIT4 value line with its ANSI text in hex form as UTF-16LE."""
    at = value_data_at(line)
    if at < 0:
        return line
    data = line[at:].strip()
    kind = data[:7].lower()
    if kind not in ("hex(1):", "hex(2):", "hex(7):"):
        return line
    hex_digits = data[7:].replace(",", "").replace(" ", "")
    text = "".join(cp1252_byte(b) for b in bytes.fromhex(hex_digits))
    return line[:at] + kind + ",".join(f"{b:02x}" for b in text.encode("utf-16-le"))


def value_is_deletion(line):
    """A value line "name"=- or @=-, which deletes that value."""
    at = value_data_at(line)
    return at >= 0 and line[at:].strip() == "-"


def write_reg(path, lines):
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + "".join(line + "\r\n" for line in lines).encode("utf-16-le"))


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    export, existing_file, import_file, remove_file = argv[1:]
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

    # A value's data may go on over lines that end with a backslash.
    logical = []
    for line in lines[first + 1:]:
        if logical and logical[-1].rstrip().endswith("\\"):
            logical[-1] = logical[-1].rstrip()[:-1] + line.strip()
        else:
            logical.append(line)

    kept = []
    names = []
    section = None  # the kept section's lines, or None while leaving one out
    for line in logical:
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
            continue
        if value_is_deletion(stripped):
            skip("deletions of values", stripped)
            continue
        section.append(widened(stripped) if header == HEADERS[0] else stripped)

    for reason, what in skipped.items():
        shown = ", ".join(what[:SHOWN]) + (f" and {len(what) - SHOWN} more" if len(what) > SHOWN else "")
        sys.stderr.write(f"Left out, {reason}: {len(what)} ({shown})\n")
    if not kept:
        sys.stderr.write(f"{export}: no service key below HKEY_LOCAL_MACHINE\\{SERVICES} to import\n")
        return 1
    body = [HEADERS[1], ""]
    for section in kept:
        body.extend(section)
        body.append("")
    write_reg(import_file, body)
    write_reg(remove_file, [HEADERS[1], ""] + [f"[-HKEY_LOCAL_MACHINE\\{SERVICES}\\{name}]" for name in names])
    sys.stderr.write(f"Importing {len(kept)} keys of {len(names)} services from {export}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
