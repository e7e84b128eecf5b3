#!/usr/bin/python3
# Writes sheet.xls, the BIFF8 twin of the statement sheet that test_spreadsheet.cpp builds as
# XLSX and ODS itself; the three must read the same. Run with Debian's interpreter:
#   /usr/bin/python3 tests/data/import/make_xls.py
import datetime
import os

import xlwt

book = xlwt.Workbook()
sheet = book.add_sheet("Statement")
day = xlwt.easyxf(num_format_str="YYYY-MM-DD")
stamp = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")

sheet.write(0, 0, "Statement of account")
for col, caption in enumerate(["Date", "Description", "Amount", "Balance"]):
    sheet.write(1, col, caption)

rows = [
    (datetime.date(2024, 3, 1), "Opening, brought forward", 1250.5, 1250.5),
    (datetime.date(2024, 3, 15), "Rent, March", -99.99, 1150.51),
    None,  # an empty row in the middle of the statement
    (datetime.date(2024, 12, 31), "Card fee", -0.01, 1150.5),
    (datetime.datetime(2024, 2, 29, 10, 30, 0), "Deposit", 42, 1192.5),
]
for offset, row in enumerate(rows):
    r = 2 + offset
    if row is None:
        continue
    when, text, amount, balance = row
    sheet.write(r, 0, when, stamp if isinstance(when, datetime.datetime) else day)
    sheet.write(r, 1, text)
    sheet.write(r, 2, amount)
    sheet.write(r, 3, balance)

book.add_sheet("Second")
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sheet.xls"))
