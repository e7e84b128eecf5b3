#!/usr/bin/python3
"""Makes the seeds of the Btrieve fuzz target from the Btrieve fixtures of the tests: each
fixture's company folder, written by the fixture writer, as one input of its files, each after a
line "@@ NAME". Files written outside the company folder (the fixture's OUT.DAT) are left out:
the target lays its own beside the folder. Run after building the ci preset:
  /usr/bin/python3 fuzz/seeds/make_btrieve_seeds.py build/ci/tests/btrieve/btrvfix/btrvfix
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(ROOT, '..', '..', 'tests', 'data', 'btrieve')
OUT = os.path.join(ROOT, 'btrieve')

writer = os.path.abspath(sys.argv[1])
os.makedirs(OUT, exist_ok=True)
for fixture in sorted(os.listdir(FIXTURES)):
    with tempfile.TemporaryDirectory() as tmp:
        company = os.path.join(tmp, 'company')
        os.makedirs(company)
        subprocess.run([writer, os.path.join(FIXTURES, fixture, fixture + '.json'), company], check=True,
                       env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
        files = []
        for folder, _, names in sorted(os.walk(company)):
            for name in sorted(names):
                path = os.path.join(folder, name)
                with open(path, 'rb') as f:
                    files.append(b'@@ ' + os.path.relpath(path, company).encode() + b'\n' + f.read())
        seed = b'\n'.join(files)
    with open(os.path.join(OUT, fixture + '.btr'), 'wb') as f:
        f.write(seed)
