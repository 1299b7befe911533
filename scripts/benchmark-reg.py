#!/usr/bin/env python3
"""Times scripts/services-from-reg.py, as scripts/inspect-reg.sh runs it, on
generated exports of COUNT services each (1,000, 10,000 and 50,000 by
default) in the forms regedit writes: version 5.00 in UTF-16LE, REGEDIT4 in
code page 1252 and in 932. Each service is a key as a real server's are,
with eight values (a binary one over several lines), a Parameters and a
Security subkey. Prints one line a run: services, megabytes, seconds (the
best of three), microseconds a service.

  scripts/benchmark-reg.py [COUNT...]
"""

import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
SERVICES = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services"


def export(count, header, name):
    security = ",".join(f"{b:02x}" for b in range(120))
    binary = ",\\\r\n  ".join(security[i:i + 75] for i in range(0, len(security), 75))
    parts = [f"{header}\r\n\r\n[{SERVICES}]\r\n\r\n"]
    for i in range(count):
        key = f"{SERVICES}\\VelmorService{name}{i}"
        parts.append(
            f"[{key}]\r\n\"Type\"=dword:00000010\r\n\"Start\"=dword:00000002\r\n\"ErrorControl\"=dword:00000001\r\n"
            f"\"ImagePath\"=\"c:\\\\apps\\\\{name}{i}\\\\bin\\\\svc.exe -k {i}\"\r\n\"DisplayName\"=\"{name} {i}\"\r\n"
            f"\"ObjectName\"=\"LocalSystem\"\r\n\"Description\"=\"{name} service number {i}\"\r\n"
            f"\"FailureActions\"=hex:{binary}\r\n\r\n"
            f"[{key}\\Parameters]\r\n\"Level\"=dword:00000001\r\n\r\n[{key}\\Security]\r\n\"Security\"=hex:{binary}\r\n\r\n")
    return "".join(parts)


def main(argv):
    if argv[1:2] in (["-h"], ["--help"]):
        sys.stdout.write(__doc__)
        return 0
    counts = [int(arg) for arg in argv[1:]] or [1000, 10000, 50000]
    forms = [("version 5.00, UTF-16LE", "Windows Registry Editor Version 5.00", "Café", None),
             ("REGEDIT4, code page 1252", "REGEDIT4", "Café", "1252"),
             ("REGEDIT4, code page 932", "REGEDIT4", "テスト", "932")]
    work = tempfile.mkdtemp()
    existing = os.path.join(work, "existing")
    open(existing, "w").close()
    print(f"{'form':<26} {'services':>9} {'MB':>7} {'seconds':>8} {'us/service':>11}")
    for count in counts:
        for label, header, name, code_page in forms:
            text = export(count, header, name)
            data = b"\xff\xfe" + text.encode("utf-16-le") if code_page is None else text.encode(f"cp{code_page}")
            path = os.path.join(work, "export.reg")
            with open(path, "wb") as f:
                f.write(data)
            options = ["--code-page", code_page] if code_page else []
            best = None
            for _ in range(3):
                start = time.perf_counter()
                subprocess.run([sys.executable, os.path.join(here, "services-from-reg.py"), *options, path, existing,
                                os.path.join(work, "import.reg"), os.path.join(work, "remove.reg")],
                               check=True, stderr=subprocess.DEVNULL)
                elapsed = time.perf_counter() - start
                best = elapsed if best is None else min(best, elapsed)
            print(f"{label:<26} {count:>9,} {len(data) / 1e6:>7.1f} {best:>8.2f} {best / count * 1e6:>11.1f}")
    print(f"load average {os.getloadavg()[0]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
