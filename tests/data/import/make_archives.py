#!/usr/bin/python3
"""Writes the statement archives of archives/ the way two common kinds of tool write them.

writestr.zip: Python's zipfile.ZipFile.writestr given a name, as scripts that mail statements
use it. Its entries say "made by Unix" and carry only the permission bits 0600 in their mode,
no file type; a folder gets 040775 and the MS-DOS folder bit.

windows.zip: a Windows archiver. Its entries say "made by MS-DOS" and carry only MS-DOS
attributes: 0x20 (archive) for a file, 0x21 for a read-only one, 0x10 for a folder, also for
a folder written without the closing "/".

Both also hold the names that must stay refused whatever the attributes say: a climbing name,
absolute names, and their backslash forms. The clock is pinned, so a rerun gives the same bytes.
"""
import time
import zipfile
from pathlib import Path

CSV = b'Date,Description,Amount,Balance\r\n20210301,"POS PURCHASE SHOP, TOWN",-12.30,987.70\r\n'
CLOCK = (2021, 3, 1, 9, 30, 0)


def pinned_clock(*_):
    return time.struct_time(CLOCK + (0, 60, -1))


def write_writestr(path: Path) -> None:
    # writestr with a plain name reads the clock itself.
    zipfile.time.localtime = pinned_clock
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('march.csv', CSV)
        z.writestr('Statements/', b'')
        z.writestr('Statements/april.csv', CSV.replace(b'20210301', b'20210401'))
        z.writestr('../escape.csv', CSV)
        z.writestr('/tmp/absolute.csv', CSV)


def write_windows(path: Path) -> None:
    def entry(name: str, attributes: int) -> zipfile.ZipInfo:
        info = zipfile.ZipInfo(name, date_time=CLOCK)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0
        info.external_attr = attributes
        return info

    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(entry('may.csv', 0x20), CSV.replace(b'20210301', b'20210501'))
        z.writestr(entry('Statements/', 0x10), b'')
        z.writestr(entry('Statements/june.csv', 0x21), CSV.replace(b'20210301', b'20210601'))
        z.writestr(entry('Empty folder', 0x10), b'')
        z.writestr(entry('..\\escape.csv', 0x20), CSV)
        z.writestr(entry('\\absolute.csv', 0x20), CSV)
        z.writestr(entry('C:\\Users\\absolute.csv', 0x20), CSV)


def main() -> None:
    folder = Path(__file__).parent / 'archives'
    folder.mkdir(exist_ok=True)
    write_writestr(folder / 'writestr.zip')
    write_windows(folder / 'windows.zip')


if __name__ == '__main__':
    main()
