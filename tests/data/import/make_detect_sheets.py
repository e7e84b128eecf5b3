#!/usr/bin/python3
# Writes the workbook fixtures of detect/: the signature rows of the sheet layouts as XLS
# (xlwt), XLSX and ODS (plain ZIP + XML), each with <case>.expected beside it.
# Run with Debian's interpreter:  /usr/bin/python3 tests/data/import/make_detect_sheets.py
import os
import zipfile
from xml.sax.saxutils import escape

import xlwt

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "detect")


def expected(name, code):
    with open(os.path.join(HERE, name.rsplit(".", 1)[0] + ".expected"), "w") as f:
        f.write("%d\n" % code)


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def write_xls(name, sheet_name, rows, code):
    book = xlwt.Workbook()
    sheet = book.add_sheet(sheet_name)
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if value != "":
                sheet.write(r, c, value)
    book.save(os.path.join(HERE, name))
    expected(name, code)


def write_xlsx(name, sheet_name, rows, code):
    cells = []
    for r, row in enumerate(rows):
        out = []
        for c, value in enumerate(row):
            if value == "":
                continue
            ref = "%s%d" % (col_name(c), r + 1)
            if isinstance(value, (int, float)):
                out.append('<c r="%s"><v>%s</v></c>' % (ref, value))
            else:
                out.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(value)))
        cells.append('<row r="%d">%s</row>' % (r + 1, "".join(out)))
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel,
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s"><sheets>'
            '<sheet name="%s" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel, escape(sheet_name)),
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % rel,
        "xl/worksheets/sheet1.xml":
            '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (ns, "".join(cells)),
    }
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in parts.items():
            z.writestr(part, text)
    expected(name, code)


def write_ods(name, sheet_name, rows, code):
    body = []
    for row in rows:
        cells = []
        for value in row:
            if value == "":
                cells.append("<table:table-cell/>")
            elif isinstance(value, (int, float)):
                cells.append('<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p></table:table-cell>' % (value, value))
            else:
                cells.append('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % escape(value))
        body.append("<table:table-row>%s</table:table-row>" % "".join(cells))
    content = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
        '<office:body><office:spreadsheet><table:table table:name="%s">%s</table:table>'
        '</office:spreadsheet></office:body></office:document-content>' % (escape(sheet_name), "".join(body)))
    manifest = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
        '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
        '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>')
    with zipfile.ZipFile(os.path.join(HERE, name), "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)
        z.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)
    expected(name, code)


def pad(cells, width=12):
    return list(cells) + [""] * (width - len(cells))


LIST_32 = [
    pad(["Transaction List"]),
    pad(["Generated: 2021-03-31 10:00"]),
    pad(["Account 62001234567", "", "Effective Date", "", "", "", "", "", "", "", "", "CR"]),
    pad(["", "01/03/2021", "Deposit", 100.0]),
]
DATE_33 = [["Account", "62001234567"], ["Date", "Transaction", "Reference", "Debit", "Credit", "Balance"],
           ["01/03/2021", "Deposit", "x", "", 100.0, 100.0]]
ENQUIRY_46 = [["Statement Enquiry :"], ["Account Description :", "CURRENT"], ["Statement Number :", "12"],
              ["01/03/2021", "Deposit", 100.0]]
NAMIBIA_47 = [["Statement Enquiry :"], ["Account Number :", "1234567890"], ["Account Description :", "CURRENT"],
              ["Branch :", "Windhoek"], ["Period :", "March"], ["Currency :", "NAD"], ["Opening :", 100.0],
              ["01/03/2021", "Deposit", 100.0]]
ACCOUNT_56 = [
    pad(["", "", "Account", " number", "", "", "", "Authorised date"]),
    pad(["", "", "Surety", " retention", "", "", "", "Service type"]),
    pad(["", "Account reference", "12345"]),
]
DISCOVERY_58 = [["Value Date Time", "Type", "Description", "Beneficiary or Cardholder", "Amount"],
                ["2021-03-01 10:00", "Card", "Coffee", "Cafe", -30.0]]
FILLED_21 = [["Row %d" % i, "x"] for i in range(21)] + [["Date", "Transaction", "Reference", "Debit", "Credit", "Balance"]]
FILLED_20 = [["Row %d" % i, "x"] for i in range(20)] + [["Date", "Transaction", "Reference", "Debit", "Credit", "Balance"]]

write_xls("sheet-date-header-33.xls", "Sheet1", DATE_33, 33)
write_xls("sheet-enquiry-46.xls", "Sheet1", ENQUIRY_46, 46)
write_xls("sheet-account-group-56.xls", "Sheet1", ACCOUNT_56, 56)
write_xlsx("sheet-transaction-list-32.xlsx", "Sheet1", LIST_32, 32)
write_xlsx("sheet-transactions-58.xlsx", "Transactions", DISCOVERY_58, 58)
write_xlsx("sheet-other-name-not-58.xlsx", "Sheet1", DISCOVERY_58, 60)
write_xlsx("sheet-21-filled-rows.xlsx", "Sheet1", FILLED_21, 60)
write_xlsx("sheet-20-filled-rows-33.xlsx", "Sheet1", FILLED_20, 33)
write_ods("sheet-namibia-47.ods", "Sheet1", NAMIBIA_47, 47)
write_ods("sheet-date-header-33.ods", "Sheet1", DATE_33, 33)
write_ods("sheet-enquiry-46.ods", "Sheet1", ENQUIRY_46, 46)

with open(os.path.join(HERE, "sheet-text-renamed.xlsx"), "w") as f:
    f.write("Date,Description,Amount,Balance\n")
expected("sheet-text-renamed.xlsx", 60)
