"""The Windows release zip: the program, the README with every file it links (its pictures,
its pages), and the licence as LICENSE.txt. Every file is dated SOURCE_DATE_EPOCH (else
1980-01-01) and the names are in a fixed order, so the same inputs give the same zip.

    python3 cmake/windows-zip.py PROGRAM.exe OUT.zip
"""

import os
import sys
import time
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "e2e"))
import docblocks  # noqa: E402


def members(program):
    """(name in the zip, file on disk) of everything the zip holds."""
    files = {os.path.basename(program): program,
             "README.md": os.path.join(SOURCE, "README.md"),
             "LICENSE.txt": os.path.join(SOURCE, "LICENSE")}
    for target in docblocks.links(files["README.md"]):
        path = os.path.normpath(os.path.join(SOURCE, target))
        if not path.startswith(SOURCE + os.sep) or not os.path.isfile(path):
            raise SystemExit("windows-zip: README.md links %s, which is no file of the source"
                             % target)
        files[os.path.relpath(path, SOURCE).replace(os.sep, "/")] = path
    return sorted(files.items())


def main(argv):
    if len(argv) != 3:
        raise SystemExit("usage: windows-zip.py PROGRAM.exe OUT.zip")
    program, out = argv[1], argv[2]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or 315532800)
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    tmp = out + ".new"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name, path in members(program):
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o755 if name.endswith(".exe") else 0o644) << 16
            with open(path, "rb") as f:
                z.writestr(info, f.read())
    os.replace(tmp, out)
    print(out)


if __name__ == "__main__":
    main(sys.argv)
