#!/usr/bin/python3
"""Writes the statements of statements/ that are saved in another encoding than ASCII, with the
bytes Python's own codecs make, so that they do not depend on the program's decoding:

absa-windows1252-34.csv: ABSA's online export as a Windows program saves it, in Windows-1252
(e with acute 0xE9, u with diaeresis 0xFC, n with tilde 0xF1, the euro sign 0x80, the en dash
0x96), with CR LF.

absa-utf16be-34.csv: the same layout in UTF-16 big-endian with its byte-order mark, commas
between the fields, and a letter Windows-1252 lacks (L with stroke).

fnb-history-unicode-text-26.txt: FNB's transaction history opened in a spreadsheet and saved as
"Unicode text": UTF-16 little-endian with its byte-order mark, TABs between the fields, CR LF,
and the fields that hold a comma or a quote in double quotes (quotes doubled).
"""
from pathlib import Path

FOLDER = Path(__file__).parent / 'statements'

ABSA_1252 = [
    'Date,Description,Amount,Balance',
    '20210301,CAF\u00c9 M\u00dcLLER,-85.50,4914.50',
    '20210302,"CR\u00c8ME BR\u00dbL\u00c9E, K\u00d6LN",-12.00,4902.50',
    '20210303,TRANSFER \u2013 PE\u00d1A \u20ac250,-250.00,4652.50',
    '20210304,caf\u00e9 m\u00fcller refund,85.50,4738.00',
    '20210305,SALARY,15000.00,19738.00',
]

ABSA_UTF16 = [
    'Date,Description,Amount,Balance',
    '20210401,"\u0141\u00d3D\u0179 HOTEL, \u20ac120",-2150.00,2850.00',
    '20210402,Z\u00dcRICH \u2013 CAF\u00c9,-45.00,2805.00',
    '20210403,SALARY,15000.00,17805.00',
]

FNB_HISTORY = [
    ['ACCOUNT TRANSACTION HISTORY'],
    ['Account:', '62511122233'],
    ['Balance:', '2500.00'],
    ['Date', ' Amount', ' Balance', ' Description'],
    ['05 Mar', '-250.00', '2250.00', 'CARD PURCHASE, CAF\u00c9 M\u00dcLLER'],
    ['06 Mar', '1200.00', '3450.00', 'CASH DEPOSIT \u2013 PE\u00d1A'],
    ['06 Mar', '-35.00', '3415.00', '#CASH DEPOSIT FEE \u20ac'],
    [],
    ['09 Mar', '-1000.00', '2415.00', 'PAYMENT "RENT" TO LANDLORD'],
]


def unicode_text_field(field: str) -> str:
    if any(c in field for c in ',"\t'):
        return '"' + field.replace('"', '""') + '"'
    return field


def main() -> None:
    (FOLDER / 'absa-windows1252-34.csv').write_bytes(('\r\n'.join(ABSA_1252) + '\r\n').encode('cp1252'))
    (FOLDER / 'absa-utf16be-34.csv').write_bytes(
        b'\xfe\xff' + ('\r\n'.join(ABSA_UTF16) + '\r\n').encode('utf-16-be'))
    lines = ['\t'.join(unicode_text_field(f) for f in row) for row in FNB_HISTORY]
    (FOLDER / 'fnb-history-unicode-text-26.txt').write_bytes(
        b'\xff\xfe' + ('\r\n'.join(lines) + '\r\n').encode('utf-16-le'))


if __name__ == '__main__':
    main()
