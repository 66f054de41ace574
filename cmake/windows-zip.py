"""The Windows release zip: the program, README.txt (docs/windows-readme.txt, for a Windows
sysop), MANUAL.txt (the manual page as plain text, made with groff) and the licence as
LICENSE.txt, the text files with CR LF lines. Every file is dated SOURCE_DATE_EPOCH (else
1980-01-01) and the names are in a fixed order, so the same inputs give the same zip.

    VORLAN_VERSION=1.0.0 python3 cmake/windows-zip.py PROGRAM.exe OUT.zip
"""

import os
import subprocess
import sys
import time
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read(*parts):
    with open(os.path.join(SOURCE, *parts), "rb") as f:
        return f.read()


def manual(version):
    """The manual page as plain ASCII text, as man shows it at 80 columns."""
    page = read("docs", "vorlan-install.1.in").replace(b"@PROJECT_VERSION@", version.encode())
    return subprocess.run(["groff", "-man", "-Tascii", "-P-cbou"], input=page, check=True,
                          capture_output=True, timeout=60).stdout


def crlf(text):
    return text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def members(program, version):
    """(name in the zip, its bytes) of everything the zip holds."""
    with open(program, "rb") as f:
        files = {os.path.basename(program): f.read()}
    files["README.txt"] = crlf(read("docs", "windows-readme.txt").replace(b"@VERSION@",
                                                                          version.encode()))
    files["MANUAL.txt"] = crlf(manual(version))
    files["LICENSE.txt"] = crlf(read("LICENSE"))
    return sorted(files.items())


def main(argv):
    if len(argv) != 3 or not os.environ.get("VORLAN_VERSION"):
        raise SystemExit("usage: VORLAN_VERSION=X.Y.Z windows-zip.py PROGRAM.exe OUT.zip")
    program, out = argv[1], argv[2]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or 315532800)
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    tmp = out + ".new"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members(program, os.environ["VORLAN_VERSION"]):
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o755 if name.endswith(".exe") else 0o644) << 16
            z.writestr(info, data)
    os.replace(tmp, out)
    print(out)


if __name__ == "__main__":
    main(sys.argv)
