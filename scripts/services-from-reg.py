#!/usr/bin/env python3
"""The service keys of a customer's registry export, made safe to import.

Reads a .reg file as regedit writes it: "Windows Registry Editor Version
5.00" in UTF-16LE (with its byte order mark or without) or UTF-8, and
REGEDIT4 in the ANSI code page of the machine that wrote it (CODE_PAGE,
1252 by default; 65001 is UTF-8), or in UTF-16LE or UTF-8 with a byte order
mark. It writes, in the second form and as UTF-16LE with a BOM, only the keys
below HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NAME for
services the prefix does not already have. Everything else is left out and
said so on stderr, one line a reason: other keys and roots, the Services
key's own values, deletions of keys or values, and the keys of services Wine
itself made (removing those afterwards would break the prefix). REMOVE.reg,
the same way, deletes the keys of exactly those services again.
EXISTING_NAMES lists the services the prefix has, one a line.

  services-from-reg.py [--code-page CODE_PAGE] EXPORT.reg EXISTING_NAMES IMPORT.reg REMOVE.reg

CODE_PAGE is one of 874, 932, 936, 949, 950, 1250 to 1258, or 65001. A
REGEDIT4 file's text in hex form (hex(1), hex(2), hex(7)) is in the same code
page, whatever the file's own encoding, and becomes UTF-16 as the second form
has it. Bytes decode as Windows' MultiByteToWideChar decodes them with
MB_ERR_INVALID_CHARS: a byte or pair it refuses is refused, naming its line
and byte.

Exits 2 when the file cannot be read as a .reg export, 1 when it holds no
service key to import, 64 on a usage error, 130 when interrupted.
"""

import codecs
import re
import sys

HEADERS = ("REGEDIT4", "Windows Registry Editor Version 5.00")
ROOTS = ("HKEY_LOCAL_MACHINE", "HKLM")
SERVICES = "SYSTEM\\CurrentControlSet\\Services"
SERVICES_UPPER = SERVICES.upper()
SHOWN = 3
CODE_PAGES = (874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 65001)
DEFAULT_CODE_PAGE = 1252
USAGE = 64

# Where Windows' decoding differs from Python's codec of the same code page,
# as "BYTES:UNIT" or "FIRST-LAST:UNIT" for a run that counts up together:
# the C1 controls of the single-byte pages' unassigned bytes, and the
# user-defined rows that the double-byte pages map to private-use characters.
WINDOWS_EXTRAS = {
    874: ('81-84:0081 86-90:0086 98-9f:0098'),
    936: ('80:20ac a140-a17e:e4c6 a180-a1a0:e505 a240-a27e:e526 a280-a2a0:e565 a2ab-a2b0:e766 '
          'a2e3-a2e4:e76c a2ef-a2f0:e76e a2fd-a2fe:e770 a340-a37e:e586 a380-a3a0:e5c5 a440-a47e:e5e6 '
          'a480-a4a0:e625 a4f4-a4fe:e772 a540-a57e:e646 a580-a5a0:e685 a5f7-a5fe:e77d a640-a67e:e6a6 '
          'a680-a6a0:e6e5 a6b9-a6c0:e785 a6d9-a6df:e78d a6ec-a6ed:e794 a6f3:e796 a6f6-a6fe:e797 '
          'a740-a77e:e706 a780-a7a0:e745 a7c2-a7d0:e7a0 a7f2-a7fe:e7af a896-a8a0:e7bc a8bc:e7c7 a8bf:e7c8 '
          'a8c1-a8c4:e7c9 a8ea-a8fe:e7cd a958:e7e2 a95b:e7e3 a95d-a95f:e7e4 a989-a995:e7e7 a997-a9a3:e7f4 '
          'a9f0-a9fe:e801 aaa1-aafe:e000 aba1-abfe:e05e aca1-acfe:e0bc ada1-adfe:e11a aea1-aefe:e178 '
          'afa1-affe:e1d6 d7fa-d7fe:e810 f8a1-f8fe:e234 f9a1-f9fe:e292 faa1-fafe:e2f0 fba1-fbfe:e34e '
          'fca1-fcfe:e3ac fda1-fdfe:e40a fe50-fe7e:e815 fe80-fea0:e844 fea1-fefe:e468'),
    949: ('80:0080 c9a1-c9fe:e000 fea1-fefe:e05e'),
    950: ('80:0080 8140-817e:eeb8 81a1-81fe:eef7 8240-827e:ef55 82a1-82fe:ef94 8340-837e:eff2 '
          '83a1-83fe:f031 8440-847e:f08f 84a1-84fe:f0ce 8540-857e:f12c 85a1-85fe:f16b 8640-867e:f1c9 '
          '86a1-86fe:f208 8740-877e:f266 87a1-87fe:f2a5 8840-887e:f303 88a1-88fe:f342 8940-897e:f3a0 '
          '89a1-89fe:f3df 8a40-8a7e:f43d 8aa1-8afe:f47c 8b40-8b7e:f4da 8ba1-8bfe:f519 8c40-8c7e:f577 '
          '8ca1-8cfe:f5b6 8d40-8d7e:f614 8da1-8dfe:f653 8e40-8e7e:e311 8ea1-8efe:e350 8f40-8f7e:e3ae '
          '8fa1-8ffe:e3ed 9040-907e:e44b 90a1-90fe:e48a 9140-917e:e4e8 91a1-91fe:e527 9240-927e:e585 '
          '92a1-92fe:e5c4 9340-937e:e622 93a1-93fe:e661 9440-947e:e6bf 94a1-94fe:e6fe 9540-957e:e75c '
          '95a1-95fe:e79b 9640-967e:e7f9 96a1-96fe:e838 9740-977e:e896 97a1-97fe:e8d5 9840-987e:e933 '
          '98a1-98fe:e972 9940-997e:e9d0 99a1-99fe:ea0f 9a40-9a7e:ea6d 9aa1-9afe:eaac 9b40-9b7e:eb0a '
          '9ba1-9bfe:eb49 9c40-9c7e:eba7 9ca1-9cfe:ebe6 9d40-9d7e:ec44 9da1-9dfe:ec83 9e40-9e7e:ece1 '
          '9ea1-9efe:ed20 9f40-9f7e:ed7e 9fa1-9ffe:edbd a040-a07e:ee1b a0a1-a0fe:ee5a c6a1-c6fe:f6b1 '
          'c740-c77e:f70f c7a1-c7fe:f74e c840-c87e:f7ac c8a1-c8fe:f7eb fa40-fa7e:e000 faa1-fafe:e03f '
          'fb40-fb7e:e09d fba1-fbfe:e0dc fc40-fc7e:e13a fca1-fcfe:e179 fd40-fd7e:e1d7 fda1-fdfe:e216 '
          'fe40-fe7e:e274 fea1-fefe:e2b3'),
    1250: ('81:0081 83:0083 88:0088 90:0090 98:0098'),
    1251: ('98:0098'),
    1252: ('81:0081 8d:008d 8f-90:008f 9d:009d'),
    1253: ('81:0081 88:0088 8a:008a 8c-90:008c 98:0098 9a:009a 9c-9f:009c'),
    1254: ('81:0081 8d-90:008d 9d-9e:009d'),
    1255: ('81:0081 8a:008a 8c-90:008c 9a:009a 9c-9f:009c ca:05ba'),
    1257: ('81:0081 83:0083 88:0088 8a:008a 8c:008c 90:0090 98:0098 9a:009a 9c:009c 9f:009f'),
    1258: ('81:0081 8a:008a 8d-90:008d 9a:009a 9d-9e:009d'),
}
# Single bytes that Python decodes and Windows refuses (best fits only).
WINDOWS_REFUSED = {932: (0xA0, 0xFD, 0xFE, 0xFF)}
# Windows' lead bytes, which take the next byte with them, defined pair or not.
LEAD_BYTES = {932: ((0x81, 0x9F), (0xE0, 0xFC)), 936: ((0x81, 0xFE),), 949: ((0x81, 0xFE),),
              950: ((0x81, 0xFE),)}
UNDEFINED = "\ufffe"  # charmap_decode's mark of an undefined byte


class Undefined(Exception):
    """Bytes at OFFSET (LENGTH of them) that the code page does not define."""

    def __init__(self, offset, length):
        super().__init__(offset, length)
        self.offset = offset
        self.length = length


def windows_extras(number):
    extras = {}
    for token in WINDOWS_EXTRAS.get(number, "").split():
        codes, unit = token.split(":")
        first, _, last = codes.partition("-")
        for step in range(int(last or first, 16) - int(first, 16) + 1):
            extras[int(first, 16) + step] = chr(int(unit, 16) + step)
    return extras


class CodePage:
    """Decodes bytes of one ANSI code page as Windows does, or raises Undefined."""

    def __init__(self, number):
        self.number = number
        self.codec = "utf-8" if number == 65001 else f"cp{number}"
        self.extras = windows_extras(number)
        self.refused = set(WINDOWS_REFUSED.get(number, ()))
        self.leads = [False] * 256
        for first, last in LEAD_BYTES.get(number, ()):
            for byte in range(first, last + 1):
                self.leads[byte] = True
        self.table = None
        self.suspect = None
        if number == 65001:
            return
        if number not in LEAD_BYTES:
            self.table = "".join(self._single(byte) for byte in range(256))
            return
        # Characters Python gives for bytes that Windows decodes otherwise:
        # text that holds one is decoded again, byte by byte.
        suspect = set()
        for code in list(self.extras) + sorted(self.refused):
            try:
                suspect.update(code.to_bytes(2 if code > 0xFF else 1, "big").decode(self.codec))
            except UnicodeDecodeError:
                pass
        self.suspect = re.compile("[" + "".join(re.escape(c) for c in sorted(suspect)) + "]") if suspect else None
        self.handler = f"pluvenor-cp{number}"
        codecs.register_error(self.handler, self._resume)

    def _single(self, byte):
        extra = self.extras.get(byte)
        if extra is not None:
            return extra
        try:
            return bytes([byte]).decode(self.codec)
        except UnicodeDecodeError:
            return UNDEFINED

    def _unit(self, data, at):
        """The character at AT of a double-byte code page's DATA, and its length."""
        byte = data[at]
        if self.leads[byte]:
            if at + 1 >= len(data):
                raise Undefined(at, 1)
            code = byte << 8 | data[at + 1]
            if code in self.extras:
                return self.extras[code], 2
            try:
                text = data[at:at + 2].decode(self.codec)
            except UnicodeDecodeError:
                raise Undefined(at, 2) from None
            if len(text) != 1:
                raise Undefined(at, 2)
            return text, 2
        if byte in self.extras:
            return self.extras[byte], 1
        if byte in self.refused:
            raise Undefined(at, 1)
        try:
            return bytes([byte]).decode(self.codec), 1
        except UnicodeDecodeError:
            raise Undefined(at, 1) from None

    def _resume(self, error):
        text, length = self._unit(error.object, error.start)
        return text, error.start + length

    def decode(self, data):
        if self.number == 65001:
            try:
                return data.decode("utf-8")
            except UnicodeDecodeError as e:
                raise Undefined(e.start, e.end - e.start) from None
        if self.table is not None:
            try:
                return codecs.charmap_decode(data, "strict", self.table)[0]
            except UnicodeDecodeError as e:
                raise Undefined(e.start, 1) from None
        text = data.decode(self.codec, self.handler)
        if self.suspect is None or not self.suspect.search(text):
            return text
        units = []
        at = 0
        while at < len(data):
            unit, length = self._unit(data, at)
            units.append(unit)
            at += length
        return "".join(units)


def service_of(path):
    """The service a key path belongs to, "" for the Services key itself,
    None for a key outside it."""
    root, _, rest = path.partition("\\")
    if root.upper() not in ROOTS:
        return None
    upper = rest.upper()
    if upper == SERVICES_UPPER:
        return ""
    if not upper.startswith(SERVICES_UPPER + "\\"):
        return None
    name = rest[len(SERVICES) + 1:].split("\\", 1)[0]
    return name if name else None


VALUE_NAME = re.compile(r'\s*(?:@|"(?:[^"\\]|\\.)*")\s*=')


def value_data_at(line):
    """Where the data of a value line starts, after its name and "=", or -1."""
    name = VALUE_NAME.match(line)
    return name.end() if name else -1


class Refused(Exception):
    """The export cannot be read; the message says why."""


def widened(line, at, code_page, where):
    """A REGEDIT4 value line, its data at AT, with its ANSI text in hex form as UTF-16LE."""
    if at < 0:
        return line
    data = line[at:].strip()
    kind = data[:7].lower()
    if kind not in ("hex(1):", "hex(2):", "hex(7):"):
        return line
    try:
        raw = bytes.fromhex(data[7:].replace(",", "").replace(" ", ""))
    except ValueError:
        return line
    try:
        text = code_page.decode(raw)
    except Undefined as e:
        shown = " ".join(f"0x{b:02x}" for b in raw[e.offset:e.offset + e.length])
        raise Refused(f"{where}: byte {e.offset + 1} of the {kind[:-1]} value {line[:at - 1].strip()}, "
                      f"{shown}, is not defined in code page {code_page.number}") from None
    return line[:at] + kind + ",".join(f"{b:02x}" for b in text.encode("utf-16-le"))


def value_is_deletion(line, at):
    """A value line "name"=- or @=-, its data at AT, which deletes that value."""
    return at >= 0 and line[at:].strip() == "-"


def write_reg(path, lines):
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + "".join(line + "\r\n" for line in lines).encode("utf-16-le", "surrogatepass"))


def line_and_byte(data, offset):
    """The 1-based line of the byte at OFFSET, and its 1-based byte in that line."""
    start = data.rfind(b"\n", 0, offset) + 1
    return data.count(b"\n", 0, offset) + 1, offset - start + 1


def decoded(data, export, code_page):
    """The export's lines after its header, the number of the first, the
    header, and how the file was read."""
    if data.startswith(b"\xff\xfe"):
        if len(data) % 2:
            raise Refused(f"{export}: UTF-16LE of an odd number of bytes ({len(data)})")
        text, form = data[2:].decode("utf-16-le", "surrogatepass"), "UTF-16LE"
    elif len(data) >= 2 and data[0] != 0 and data[1] == 0:
        if len(data) % 2:
            raise Refused(f"{export}: UTF-16LE without a byte order mark, of an odd number of bytes ({len(data)})")
        text, form = data.decode("utf-16-le", "surrogatepass"), "UTF-16LE without a byte order mark"
    else:
        bom = data.startswith(b"\xef\xbb\xbf")
        body = data[3:] if bom else data
        ansi = body.lstrip().startswith(HEADERS[0].encode()) and not bom
        page = code_page if ansi else CodePage(65001)
        try:
            text = page.decode(body)
        except Undefined as e:
            line, byte = line_and_byte(body, e.offset)
            shown = " ".join(f"0x{b:02x}" for b in body[e.offset:e.offset + e.length])
            if ansi:
                raise Refused(f"{export}: line {line}, byte {byte}: {shown} is not defined in code page "
                              f"{page.number}; give the code page of the machine that wrote it with --code-page") from None
            raise Refused(f"{export}: line {line}, byte {byte}: {shown} is not UTF-8; a file without a byte order "
                          "mark is read as UTF-8 unless it starts with REGEDIT4") from None
        form = f"code page {page.number}" if ansi else "UTF-8"
    lines = [line[:-1] if line.endswith("\r") else line for line in text.split("\n")]
    first = next((i for i, line in enumerate(lines) if line.strip()), None)
    header = lines[first].strip().lstrip("\ufeff") if first is not None else ""
    if header not in HEADERS:
        raise Refused(f'{export}: does not start with "REGEDIT4" or "{HEADERS[1]}", as a registry export does '
                      f"(read as {form})")
    if header == HEADERS[0] and not form.startswith("code page"):
        form += f", its text in hex form in code page {code_page.number}"
    return lines[first + 1:], first + 2, header, form


def logical_lines(lines, first):
    """The lines, numbered from FIRST, with each value's data joined over the
    lines ending with a backslash."""
    parts = None
    for number, line in enumerate(lines, first):
        if parts is None:
            stripped = line.rstrip()
            if not stripped.endswith("\\"):
                yield number, line
                continue
            start, parts = number, [stripped[:-1]]
            continue
        stripped = line.strip()
        if stripped.endswith("\\"):
            parts.append(stripped[:-1])
            continue
        parts.append(stripped)
        yield start, "".join(parts)
        parts = None
    if parts is not None:
        yield start, "".join(parts)


def main(argv):
    args = argv[1:]
    number = DEFAULT_CODE_PAGE
    named = False
    if args[:1] == ["--code-page"]:
        if len(args) < 2 or not args[1].isdigit() or int(args[1]) not in CODE_PAGES:
            shown = args[1] if len(args) > 1 else ""
            sys.stderr.write(f"--code-page {shown}: not a code page this reads; it reads "
                             f"{', '.join(map(str, CODE_PAGES))}\n")
            return USAGE
        number, named, args = int(args[1]), True, args[2:]
    if len(args) != 4:
        sys.stderr.write(__doc__)
        return USAGE
    export, existing_file, import_file, remove_file = args
    code_page = CodePage(number)
    try:
        with open(export, "rb") as f:
            data = f.read()
    except OSError as e:
        sys.stderr.write(f"{export}: cannot be read: {e.strerror}\n")
        return 2
    try:
        lines, first_line, header, form = decoded(data, export, code_page)
    except Refused as e:
        sys.stderr.write(f"{e}\n")
        return 2
    if named and header == HEADERS[1]:
        sys.stderr.write(f"--code-page {number} not used: a version 5.00 export is Unicode\n")
    with open(existing_file, encoding="utf-8") as f:
        existing = {line.strip().upper() for line in f if line.strip()}

    skipped = {}  # reason: {what, upper case: what}

    def skip(reason, what, key=None):
        skipped.setdefault(reason, {}).setdefault(key or what, what)

    kept = []
    keys = set()
    names = {}  # upper case: as first written
    section = None  # the kept section's lines, or None while leaving one out
    services_key = False  # in the Services key's own section
    deletion = 0
    for line_number, line in logical_lines(lines, first_line):
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            path = stripped[1:-1]
            section = None
            services_key = False
            if path.startswith("-"):
                skip("deletions of keys, which would delete keys of the prefix", stripped, stripped.upper())
                continue
            name = service_of(path)
            upper = path.upper()
            if name is None:
                skip(f"not below HKEY_LOCAL_MACHINE\\{SERVICES}", path, upper)
            elif name == "":
                services_key = True
            elif name.upper() in existing:
                skip("services that Wine made, which stay as Wine made them", path, upper)
            else:
                section = [stripped]
                kept.append(section)
                keys.add(upper)
                names.setdefault(name.upper(), name)
            continue
        if not stripped or stripped.startswith(";"):
            continue
        if services_key:
            at = value_data_at(stripped)
            skip("values of the Services key itself", stripped[:at - 1].strip() if at > 0 else stripped)
            continue
        if section is None:
            continue
        at = value_data_at(stripped)
        if value_is_deletion(stripped, at):
            deletion += 1
            skip("deletions of values", stripped, deletion)
            continue
        if header == HEADERS[0]:
            stripped = widened(stripped, at, code_page, f"{export}: line {line_number}")
        section.append(stripped)

    for reason, what in skipped.items():
        what = list(what.values())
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
    write_reg(remove_file, [HEADERS[1], ""] + [f"[-HKEY_LOCAL_MACHINE\\{SERVICES}\\{name}]" for name in names.values()])
    sys.stderr.write(f"Importing {len(keys)} keys of {len(names)} services from {export} ({header}, {form})\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Refused as e:
        sys.stderr.write(f"{e}\n")
        sys.exit(2)
    except KeyboardInterrupt:
        sys.stderr.write("services-from-reg.py: interrupted\n")
        sys.exit(130)
