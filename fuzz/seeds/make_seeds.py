#!/usr/bin/env python3
"""Makes the seed inputs of the rule and ZIP fuzz targets (run from the repository root).
Inputs the fuzzers found faults with are kept beside them as they were found.

Each seed starts with the target's selector byte. The ZIP seeds are two workbook fixtures and
statement archives with the entries the extraction must refuse (folders, climbing names,
hidden names, a link, a second file of one name), one protected by the password "secret", and
the archives of tests/data/import/archives.
"""
import os
import stat
import subprocess
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.abspath(__file__))
SHEETS = os.path.join(ROOT, '..', '..', 'tests', 'data', 'import', 'sheets')
ARCHIVES = os.path.join(ROOT, '..', '..', 'tests', 'data', 'import', 'archives')
CSV = b'Date,Description,Amount,Balance\n20210301,"POS PURCHASE SHOP, TOWN",-12.30,987.70\n'


def write(folder, name, data):
    os.makedirs(os.path.join(ROOT, folder), exist_ok=True)
    with open(os.path.join(ROOT, folder, name), 'wb') as f:
        f.write(data)


def archive(entries):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'a.zip')
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
            for name, data, mode in entries:
                info = zipfile.ZipInfo(name, date_time=(2021, 3, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                if mode is not None:
                    info.create_system = 3
                    info.external_attr = mode << 16
                z.writestr(info, data)
        with open(path, 'rb') as f:
            return f.read()


def protected():
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, 'statement.csv'), 'wb') as f:
            f.write(CSV)
        subprocess.run(['zip', '-q', '-X', '-P', 'secret', 'p.zip', 'statement.csv'], cwd=tmp, check=True)
        with open(os.path.join(tmp, 'p.zip'), 'rb') as f:
            return f.read()


for name in ('fnb-list-33.xlsx', 'fnb-list-33.ods'):
    with open(os.path.join(SHEETS, name), 'rb') as f:
        write('zip', 'workbook-' + name, b'\x00' + f.read())
write('zip', 'archive-refusals.zip', b'\x01' + archive([
    ('statement.csv', CSV, stat.S_IFREG | 0o644),
    ('sub/dir/other.csv', CSV, None),
    ('../evil.csv', CSV, None),
    ('folder/', b'', stat.S_IFDIR | 0o755),
    ('.hidden.csv', CSV, None),
    ('link.csv', b'/etc/passwd', stat.S_IFLNK | 0o777),
    ('again/statement.csv', CSV, None),
]))
write('zip', 'archive-password.zip', b'\x03' + protected())
# The archives of the extraction tests, written as Python's writestr and a Windows archiver write them.
for name in ('writestr.zip', 'windows.zip'):
    with open(os.path.join(ARCHIVES, name), 'rb') as f:
        write('zip', 'archive-' + name, b'\x01' + f.read())

# Rules: the first byte is the number of rule lines less one.
write('rules', 'functions.txt', bytes([5]) + '\n'.join([
    'POS PURCHASE',
    '@LOOK(SHOP)POS AND() TOWN',
    '@AFTER()DEBIT ORDER OR() STOP ORDER',
    '@LOOKPLUS(REF)@BEFORE()INSURANCE AND() REF OR() POLICY',
    'S:@COPY()SALARY',
    '@DELETE()café',
    'POS PURCHASE SHOP 12, TOWN',
    'DEBIT ORDER INSURANCE REF 99',
    'SALARY MARCH',
    'CAFÉ AU LAIT',
]).encode())
write('rules', 'empty-terms.txt', bytes([2]) + '\n'.join([
    ' AND() A',
    'B OR() ',
    '@ONLY() OR() AND()',
    'A B',
    ' AND() A',
]).encode())
