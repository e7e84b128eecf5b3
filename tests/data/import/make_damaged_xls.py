#!/usr/bin/python3
# Writes the damaged workbooks of damaged/: copies of XLS fixtures in which one record of the
# first worksheet, the left margin after its DIMENSIONS record, is turned into a second
# DIMENSIONS record (type 0x0200, two bytes changed). The XLS library then reads outside its
# buffers and falls over; the program must refuse the file and stay up. Run with Debian's
# interpreter:
#   /usr/bin/python3 tests/data/import/make_damaged_xls.py
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = {
    'sheet.xls': 'sheet-second-dimensions.xls',
    'sheets/fnb-list-33.xls': 'fnb-list-second-dimensions-33.xls',
    'sheets/statement-enquiry-46.xls': 'statement-enquiry-second-dimensions-46.xls',
}
BOF, DIMENSIONS, LEFTMARGIN = 0x0809, 0x0200, 0x0026


def records(data, at):
    while at + 4 <= len(data):
        kind, length = struct.unpack_from('<HH', data, at)
        if kind == 0 and length == 0:
            return
        yield at, kind
        at += 4 + length


for source, target in SOURCES.items():
    data = bytearray(open(os.path.join(HERE, source), 'rb').read())
    # The workbook stream of these small files lies in one run of sectors: walk its records
    # from the first BOF, to the first worksheet's DIMENSIONS and the left margin after it.
    dimensions_seen = False
    for at, kind in records(data, data.find(struct.pack('<HH', BOF, 16))):
        if kind == DIMENSIONS:
            dimensions_seen = True
        elif kind == LEFTMARGIN and dimensions_seen:
            struct.pack_into('<H', data, at, DIMENSIONS)
            break
    else:
        raise SystemExit('no left margin after DIMENSIONS in ' + source)
    with open(os.path.join(HERE, 'damaged', target), 'wb') as f:
        f.write(data)
