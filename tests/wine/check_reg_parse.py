#!/usr/bin/env python3
"""scripts/services-from-reg.py on exports built byte by byte, without Wine:
REGEDIT4 in each ANSI code page (its names, paths and hex(2)/hex(7) text as
Windows decodes them, an undefined byte refused by line and byte), UTF-16LE
without its byte order mark, what the counts and leave-outs say, the exit
codes, and Ctrl-C while it reads.

  check_reg_parse.py SOURCE_DIR
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

source_dir = sys.argv[1]
script = f"{source_dir}/scripts/services-from-reg.py"
work = tempfile.mkdtemp()
existing = f"{work}/existing"
with open(existing, "w", encoding="utf-8") as f:
    f.write("Spooler\nEventlog\n")
SERVICES = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services"
problems = []


def run(data, *options):
    """The exit code, stderr, and the import file's text (None if not written)."""
    export = f"{work}/export.reg"
    with open(export, "wb") as f:
        f.write(data)
    for name in ("import.reg", "remove.reg"):
        if os.path.exists(f"{work}/{name}"):
            os.remove(f"{work}/{name}")
    done = subprocess.run([sys.executable, script, *options, export, existing, f"{work}/import.reg",
                           f"{work}/remove.reg"], capture_output=True)
    written = None
    if os.path.exists(f"{work}/import.reg"):
        with open(f"{work}/import.reg", "rb") as f:
            raw = f.read()
        if not raw.startswith(b"\xff\xfe"):
            problems.append("the import file has no byte order mark")
        written = raw[2:].decode("utf-16-le", "surrogatepass")
    return done.returncode, done.stderr.decode("utf-8", "replace"), written


def hex_form(data):
    return ",".join(f"{b:02x}" for b in data)


def regedit4(name, path, hex2=None, hex7=None):
    """A REGEDIT4 export as regedit writes it, of one service: NAME and PATH
    are bytes, PATH with its backslashes doubled."""
    lines = [b"REGEDIT4", b"", b"[" + SERVICES.encode() + b"\\VelmorService" + name + b"]",
             b'"ImagePath"="' + path + b'"']
    if hex2 is not None:
        lines.append(b'"Expand"=hex(2):' + hex_form(hex2 + b"\0").encode())
    if hex7 is not None:
        lines.append(b'"Multi"=hex(7):' + hex_form(b"\0".join(hex7) + b"\0\0").encode())
    return b"\r\n".join(lines + [b"", b""])


def value_line(name, text):
    return f'"{name}"=hex(2):' + hex_form((text + "\0").encode("utf-16-le"))


# Code page given (None: the default) | the service name and ImagePath as
# text, encoded in that code page | the hex(2) and hex(7) text, the same way.
decoded_rows = [
    (None, "Café", "c:\\Müller\\bin\\x.exe", "e:\\Müller\\%x%", ["a", "Été"]),
    ("1252", "Caf\u0081\u008d\u008f\u0090\u009d", "c:\\€ƒ\\bin\\x.exe", "‰", ["Ÿ"]),
    ("1250", "Łódź", "c:\\Łódź\\bin\\x.exe", "ř\u0081", ["Ś", "ź"]),
    ("1251", "Служба", "c:\\Москва\\bin\\x.exe", "\u0098Ж", ["я"]),
    ("1253", "Υπηρεσία", "c:\\Αθήνα\\bin\\x.exe", "Ω", ["λ"]),
    ("1254", "Hizmetİş", "c:\\İzmir\\bin\\x.exe", "ğ", ["ş"]),
    ("1255", "שירות\u05ba", "c:\\תל\\bin\\x.exe", "\u05ba", ["א"]),
    ("1256", "خدمة", "c:\\عمان\\bin\\x.exe", "ع", ["ک"]),
    ("1257", "Ąžuolas", "c:\\Rīga\\bin\\x.exe", "ū", ["ė"]),
    ("1258", "Di\u0323ch", "c:\\Hà\u0300\\bin\\x.exe", "₫", ["ơ"]),
    ("874", "บริการ\u0081", "c:\\กรุงเทพ\\bin\\x.exe", "ก", ["ข"]),
    # 0x5C as a trail byte: 表 is 0x95 0x5C, not a backslash.
    ("932", "表示テスト", "c:\\表\\bin\\x.exe", "ソ\\表", ["十", "表"]),
    ("936", "服务€", "c:\\北京\\bin\\x.exe", "€", ["中"]),
    ("949", "서비스\ue000", "c:\\서울\\bin\\x.exe", "한", ["글"]),
    ("950", "服務\ueeb8", "c:\\臺北\\bin\\x.exe", "許功蓋", ["中"]),
    ("65001", "Łódźテスト", "c:\\Łódź\\bin\\x.exe", "テ", ["ト"]),
]
# Windows' own decoding of a few bytes that Python's codecs do not give.
windows_bytes = {("1252", "\u0081\u008d\u008f\u0090\u009d"): b"\x81\x8d\x8f\x90\x9d",
                 ("1250", "\u0081"): b"\x81", ("1251", "\u0098"): b"\x98", ("1255", "\u05ba"): b"\xca",
                 ("874", "\u0081"): b"\x81", ("936", "€"): b"\x80", ("949", "\ue000"): b"\xc9\xa1",
                 ("950", "\ueeb8"): b"\x81\x40"}


def ansi(text, code_page):
    codec = "utf-8" if code_page == "65001" else f"cp{code_page or 1252}"
    for (page, special), raw in windows_bytes.items():
        if page == (code_page or "1252") and special in text:
            before, _, after = text.partition(special)
            return ansi(before, code_page) + raw + ansi(after, code_page)
    return text.encode(codec)


for code_page, name, path, expand, multi in decoded_rows:
    options = ["--code-page", code_page] if code_page else []
    data = regedit4(ansi(name, code_page), ansi(path.replace("\\", "\\\\"), code_page), ansi(expand, code_page),
                    [ansi(m, code_page) for m in multi])
    code, err, written = run(data, *options)
    case = f"REGEDIT4 in code page {code_page or 'not given'}"
    expected = [f"[{SERVICES}\\VelmorService{name}]", '"ImagePath"="' + path.replace("\\", "\\\\") + '"',
                value_line("Expand", expand), '"Multi"=hex(7):' + hex_form(("\0".join(multi) + "\0\0").encode("utf-16-le"))]
    if code != 0 or written is None:
        problems.append(f"{case}: exit code {code}: {err}")
        continue
    for line in expected:
        if line not in written.split("\r\n"):
            problems.append(f"{case}: no line {line!r} in {written!r}")
    if f"(REGEDIT4, code page {code_page or 1252})" not in err:
        problems.append(f"{case}: the summary does not name code page {code_page or 1252}: {err}")

# Bytes the code page leaves undefined: refused, naming the line and the
# byte (a pair as both bytes), in a name and in hex(2) text.
service_line = f"[{SERVICES}\\VelmorService".encode()
refused_rows = [
    ("1253", service_line + b"\xaa]", f"line 3, byte {len(service_line) + 1}: 0xaa is not defined in code page 1253", 2),
    ("874", service_line + b"x\xdb]", f"line 3, byte {len(service_line) + 2}: 0xdb is not defined in code page 874", 2),
    ("932", service_line + b"\x85\x40]", f"line 3, byte {len(service_line) + 1}: 0x85 0x40 is not defined in code page 932", 2),
    ("932", service_line + b"\xa0]", f"line 3, byte {len(service_line) + 1}: 0xa0 is not defined in code page 932", 2),
    # A lead byte of the user-defined rows takes its trail byte with it.
    ("932", service_line + b"\xf0\x20]", f"line 3, byte {len(service_line) + 1}: 0xf0 0x20 is not defined in code page 932", 2),
    ("932", service_line + b"]\r\n\"A\"=\"\x83", "line 4, byte 6: 0x83 0x0d is not defined in code page 932", 2),
    ("936", service_line + b"\xff]", f"line 3, byte {len(service_line) + 1}: 0xff is not defined in code page 936", 2),
    ("949", service_line + b"\x81\x30]", f"line 3, byte {len(service_line) + 1}: 0x81 0x30 is not defined in code page 949", 2),
    ("950", service_line + b"\xa1\x30]", f"line 3, byte {len(service_line) + 1}: 0xa1 0x30 is not defined in code page 950", 2),
    ("65001", service_line + b"\xe9]", f"line 3, byte {len(service_line) + 1}: 0xe9 is not defined in code page 65001", 2),
    ("1253", service_line + b"A]\r\n\"E\"=hex(2):41,d2,00", 'line 4: byte 2 of the hex(2) value "E", 0xd2, is not defined in code page 1253', 2),
    ("932", service_line + b"A]\r\n\"M\"=hex(7):41,00,\\\r\n  fd,00,00", 'line 4: byte 3 of the hex(7) value "M", 0xfd, is not defined in code page 932', 2),
]
for code_page, body, text, expected_code in refused_rows:
    code, err, written = run(b"REGEDIT4\r\n\r\n" + body + b"\r\n", "--code-page", code_page)
    if code != expected_code or text not in err or written is not None:
        problems.append(f"code page {code_page}, {body[-12:]!r}: exit code {code}, not {expected_code}, "
                        f"or no {text!r} in: {err}")

# UTF-16LE without a byte order mark, and the other encodings: how each is
# read, as the summary says.
service = f"[{SERVICES}\\VelmorServiceŁódź]\r\n\"ImagePath\"=\"c:\\\\łódź\\\\bin\\\\x.exe\"\r\n"
version5 = "Windows Registry Editor Version 5.00\r\n\r\n" + service
encoding_rows = [
    (b"\xff\xfe" + version5.encode("utf-16-le"), "Windows Registry Editor Version 5.00, UTF-16LE)"),
    (version5.encode("utf-16-le"), "Windows Registry Editor Version 5.00, UTF-16LE without a byte order mark)"),
    (("REGEDIT4\r\n\r\n" + service).encode("utf-16-le"),
     "REGEDIT4, UTF-16LE without a byte order mark, its text in hex form in code page 1252)"),
    (version5.encode("utf-8"), "Windows Registry Editor Version 5.00, UTF-8)"),
    (b"\xef\xbb\xbf" + ("REGEDIT4\r\n\r\n" + service).encode("utf-8"), "REGEDIT4, UTF-8, its text in hex form in code page 1252)"),
]
for data, summary in encoding_rows:
    code, err, written = run(data)
    if code != 0 or summary not in err or written is None or "VelmorServiceŁódź" not in written:
        problems.append(f"{data[:8]!r}: exit code {code}, or no {summary!r} in: {err}")

# What it says it imports and leaves out. Each export: its sections | lines
# that stderr must hold | texts it must not hold.
own = f"[{SERVICES}]"
a = f"[{SERVICES}\\VelmorServiceA]\r\n\"ImagePath\"=\"c:\\\\a\\\\bin\\\\a.exe\"\r\n"
counted_rows = [
    (own + "\r\n\r\n" + a, ["Importing 1 keys of 1 services"], ["Left out"]),
    (own + "\r\n\"X\"=\"1\"\r\n@=\"2\"\r\n\r\n" + a,
     ['Left out, values of the Services key itself: 2 ("X", @)', "Importing 1 keys of 1 services"], []),
    (a + "\r\n" + a.replace("VelmorServiceA", "velmorservicea") + "\r\n" + a, ["Importing 1 keys of 1 services"], []),
    (a + f"\r\n[{SERVICES}\\VelmorServiceA\\Parameters]\r\n\"L\"=dword:1\r\n\r\n[{SERVICES}\\VelmorServiceA\\PARAMETERS]\r\n",
     ["Importing 2 keys of 1 services"], []),
    ("[HKEY_CURRENT_USER\\X]\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n\r\n" + a,
     ["Left out, not below HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services: 1 (HKEY_CURRENT_USER\\X)"], []),
    (f"[{SERVICES}\\Spooler]\r\n\r\n[{SERVICES}\\Spooler]\r\n\r\n[-{SERVICES}\\Eventlog]\r\n\r\n[-{SERVICES}\\Eventlog]\r\n\r\n" + a,
     ["Left out, services that Wine made, which stay as Wine made them: 1",
      "Left out, deletions of keys, which would delete keys of the prefix: 1"], []),
    (a + "\"G\"=-\r\n\"H\"=-\r\n\r\n" + a + "\"G\"=-\r\n", ["Left out, deletions of values: 3"], []),
]
for sections, said, unsaid in counted_rows:
    code, err, written = run(("Windows Registry Editor Version 5.00\r\n\r\n" + sections).encode("utf-8"))
    missing = [s for s in said if s not in err] + [f"not {s}" for s in unsaid if s in err]
    if code != 0 or missing:
        problems.append(f"{sections[:60]!r}: exit code {code}; {missing} in: {err}")

# Usage errors and exports it cannot read: the exit code and the reason.
usage_rows = [
    (["--code-page", "1200"], regedit4(b"A", b"c:\\a\\bin\\a.exe"), 64, "--code-page 1200: not a code page this reads"),
    (["--code-page", "x"], b"", 64, "--code-page x: not a code page this reads"),
    ([], b"not a registry export\r\n", 2, 'does not start with "REGEDIT4"'),
    ([], b"\xff\xfe" + "REGEDIT4\r\n".encode("utf-16-le") + b"\x00", 2, "odd number of bytes"),
    ([], b"Windows Registry Editor Version 5.00\r\n\r\n[A\xe9]", 2, "line 3, byte 3: 0xe9 is not UTF-8"),
    ([], b"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n", 1, "no service key below HKEY_LOCAL_MACHINE"),
]
for options, data, expected_code, text in usage_rows:
    code, err, written = run(data, *options)
    if code != expected_code or text not in err:
        problems.append(f"{options} {data[:20]!r}: exit code {code}, not {expected_code}, or no {text!r} in: {err}")

# Ctrl-C while it reads a large export that is still being written: exit
# code 130, and no traceback.
fifo = f"{work}/fifo.reg"
os.mkfifo(fifo)
reader = subprocess.Popen([sys.executable, script, fifo, existing, f"{work}/import.reg", f"{work}/remove.reg"],
                          stderr=subprocess.PIPE)
with open(fifo, "wb") as writer:
    writer.write(b"\xff\xfe" + ("Windows Registry Editor Version 5.00\r\n\r\n" + a * 20000).encode("utf-16-le"))
    writer.flush()
    time.sleep(0.2)
    reader.send_signal(signal.SIGINT)
    try:
        _, err = reader.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        reader.kill()
        _, err = reader.communicate()
err = err.decode("utf-8", "replace")
if reader.returncode != 130 or "Traceback" in err or "interrupted" not in err:
    problems.append(f"Ctrl-C: exit code {reader.returncode}, not 130, or a traceback: {err}")

print("\n".join(problems) or f"ok: {len(decoded_rows)} code pages, {len(refused_rows)} refusals, "
      f"{len(encoding_rows)} encodings, {len(counted_rows)} counts, {len(usage_rows)} usage rows, Ctrl-C")
sys.exit(1 if problems else 0)
