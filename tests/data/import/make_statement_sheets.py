#!/usr/bin/python3
# Writes the statement fixtures of sheets/: workbook statements (XLS through xlwt, XLSX and ODS as
# plain ZIP + XML), the CSV statements read by column position, and the program's own CSV
# statement. ZIP entries carry a fixed time stamp, so running the script again gives the same
# bytes. Some sheets are written in all three workbook formats with the same cells; those must
# read as the same records.
# Run with Debian's interpreter:  /usr/bin/python3 tests/data/import/make_statement_sheets.py
import datetime
import os
import zipfile
from xml.sax.saxutils import escape

import xlwt

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sheets")
STAMP = (2021, 1, 1, 0, 0, 0)
D = datetime.date

# Cell values: "" is an empty cell, str a text cell, int/float a number cell, datetime.date a
# date cell shown as dd/mm/yyyy.


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def serial(day):
    return (day - D(1899, 12, 30)).days


def general(value):
    # The text a "General" number format shows for the numbers used here.
    text = "%.15g" % value
    return text


def write_xls(name, sheet_name, rows):
    book = xlwt.Workbook()
    sheet = book.add_sheet(sheet_name)
    day = xlwt.easyxf(num_format_str="DD/MM/YYYY")
    for r, row in enumerate(rows):
        for c, value in enumerate(row):
            if value == "":
                continue
            if isinstance(value, D):
                sheet.write(r, c, value, day)
            else:
                sheet.write(r, c, value)
    book.save(os.path.join(HERE, name))


def zip_entry(z, name, data, compress=zipfile.ZIP_DEFLATED):
    info = zipfile.ZipInfo(name, date_time=STAMP)
    info.compress_type = compress
    info.external_attr = 0o644 << 16
    info.create_system = 3
    z.writestr(info, data)


def write_xlsx(name, sheet_name, rows):
    cells = []
    for r, row in enumerate(rows):
        out = []
        for c, value in enumerate(row):
            if value == "":
                continue
            ref = "%s%d" % (col_name(c), r + 1)
            if isinstance(value, D):
                out.append('<c r="%s" s="1"><v>%d</v></c>' % (ref, serial(value)))
            elif isinstance(value, (int, float)):
                out.append('<c r="%s"><v>%s</v></c>' % (ref, general(value)))
            else:
                out.append('<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>'
                           % (ref, escape(value)))
        if out:
            cells.append('<row r="%d">%s</row>' % (r + 1, "".join(out)))
    ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    sml = "application/vnd.openxmlformats-officedocument.spreadsheetml"
    parts = [
        ("[Content_Types].xml",
         '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" ContentType="%s.sheet.main+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%s.worksheet+xml"/>'
         '<Override PartName="/xl/styles.xml" ContentType="%s.styles+xml"/>'
         '</Types>' % (sml, sml, sml)),
        ("_rels/.rels",
         '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % rel),
        ("xl/workbook.xml",
         '<?xml version="1.0" encoding="UTF-8"?><workbook %s xmlns:r="%s"><sheets>'
         '<sheet name="%s" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, rel, escape(sheet_name))),
        ("xl/_rels/workbook.xml.rels",
         '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
         '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/></Relationships>' % (rel, rel)),
        ("xl/styles.xml",
         '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>'
         '<numFmts count="1"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/></numFmts>'
         '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
         '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
         '<borders count="1"><border/></borders>'
         '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
         '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
         '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
         '</styleSheet>' % ns),
        ("xl/worksheets/sheet1.xml",
         '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>'
         % (ns, "".join(cells))),
    ]
    with zipfile.ZipFile(os.path.join(HERE, name), "w") as z:
        for part, text in parts:
            zip_entry(z, part, text)


def ods_text(value):
    # Blanks at the start of a paragraph and runs of blanks need <text:s/> in ODF.
    out = []
    i = 0
    while i < len(value):
        if value[i] == " ":
            j = i
            while j < len(value) and value[j] == " ":
                j += 1
            run = j - i
            if i > 0:
                out.append(" ")
                run -= 1
            if run == 1:
                out.append("<text:s/>")
            elif run > 1:
                out.append('<text:s text:c="%d"/>' % run)
            i = j
        else:
            out.append(escape(value[i]))
            i += 1
    return "".join(out)


def write_ods(name, sheet_name, rows):
    body = []
    for row in rows:
        cells = []
        for value in row:
            if value == "":
                cells.append("<table:table-cell/>")
            elif isinstance(value, D):
                cells.append('<table:table-cell office:value-type="date" office:date-value="%s">'
                             '<text:p>%s</text:p></table:table-cell>'
                             % (value.isoformat(), value.strftime("%d/%m/%Y")))
            elif isinstance(value, (int, float)):
                cells.append('<table:table-cell office:value-type="float" office:value="%s">'
                             '<text:p>%s</text:p></table:table-cell>' % (general(value), general(value)))
            else:
                cells.append('<table:table-cell office:value-type="string"><text:p>%s</text:p>'
                             '</table:table-cell>' % ods_text(value))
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
        zip_entry(z, "mimetype", "application/vnd.oasis.opendocument.spreadsheet", zipfile.ZIP_STORED)
        zip_entry(z, "content.xml", content)
        zip_entry(z, "META-INF/manifest.xml", manifest)


def write_text(name, lines):
    with open(os.path.join(HERE, name), "w", newline="") as f:
        f.write("".join(line + "\n" for line in lines))


def pad(cells, width):
    return list(cells) + [""] * (width - len(cells))


os.makedirs(HERE, exist_ok=True)

# Transaction list: the account comes from the file name; the amount is column K, or minus
# column L when that is above 0. Effective date (column C) differs from the transaction date on
# two rows, and the file is not in effective-date order. The total row has no column A.
ACC = "62512345678"
LIST_32 = [
    pad(["Transaction List"], 12),
    pad(["Generated: 31/03/2021 10:00"], 12),
    ["Account", "Transaction Date", "Effective Date", "Description", "Reference", "Branch",
     "Cheque Number", "Service Fee", "Transaction Type", "Category", "Amount", "CR"],
    pad([ACC, D(2021, 3, 1), D(2021, 3, 2), "WOOLWORTHS SANDTON CITY", "POS 0112", "", "", "",
         "PURCHASE", "GROCERIES", 845.2], 12),
    pad([ACC, D(2021, 3, 3), D(2021, 3, 4), "PAYMENT RECEIVED THANK YOU", "IB 2021", "", "", "",
         "PAYMENT", "", "", 2000.0], 12),
    pad([ACC, D(2021, 3, 3), D(2021, 3, 3), "ENGEN GARAGE RIVONIA", "POS 0113", "", "", "",
         "PURCHASE", "FUEL", 612.35, 0.0], 12),
    pad([ACC, D(2021, 3, 5), D(2021, 3, 5), "MONTHLY CARD FEE", "", "", "", "",
         "FEE", "BANK CHARGES", 55.0], 12),
    pad(["", "", "", "Total", "", "", "", "", "", "", 1512.55, 2000.0], 12),
]
write_xlsx("Account 62512345678 transaction list 2021-32.xlsx", "Transactions list", LIST_32)

# Card-account list: Debit raises the balance owed, Credit lowers it; the first row is a
# credit of 200.00 leaving 800.00. Two purchases of one day share their description. The
# closing-balance row has no date. Written as XLS, XLSX and ODS with the same cells.
LIST_33 = [
    ["Credit card statement"],
    ["Account", "62599887766"],
    ["Date", "Transaction", "Reference", "Debit", "Credit", "Balance"],
    [D(2021, 3, 1), "PAYMENT RECEIVED", "PMT0301", "", 200.0, 800.0],
    [D(2021, 3, 2), "CHECKERS HYPER FOURWAYS", "POS1122", 356.75, "", 1156.75],
    [D(2021, 3, 2), "CHECKERS HYPER FOURWAYS", "POS1123", 356.75, "", 1513.5],
    [D(2021, 3, 5), "INTEREST CHARGED", "", 14.2, 0.0, 1527.7],
    ["", "Closing balance", "", "", "", 1527.7],
]
for ext, writer in (("xls", write_xls), ("xlsx", write_xlsx), ("ods", write_ods)):
    writer("fnb-list-33." + ext, "Statement", LIST_33)

# Statement enquiry: the rows after "Statement Number :" are transactions; BROUGHT FORWARD and
# CARRIED FORWARD rows (also at a page break, in mixed case) give no record; the first one is
# dated on the day before the first transaction. Written in all three formats with the same cells.
ENQUIRY_46 = [
    ["Statement Enquiry :"],
    ["Account Number :", "1012345678"],
    ["Account Description :", "CURRENT ACCOUNT"],
    ["Statement Number :", "45"],
    [D(2021, 2, 28), "BROUGHT FORWARD", "", 5000.0],
    [D(2021, 3, 1), "POS PURCHASE PICK N PAY", -245.9, 4754.1],
    [D(2021, 3, 2), "SALARY ACME LTD", 15000.0, 19754.1],
    [D(2021, 3, 2), "CARRIED FORWARD", "", 19754.1],
    [D(2021, 3, 2), "Brought Forward", "", 19754.1],
    [D(2021, 3, 3), "DEBIT ORDER LIFE COVER", -1250.0, 18504.1],
    [D(2021, 3, 3), "SERVICE FEE", -65.0, 18439.1],
    [D(2021, 3, 31), "CARRIED FORWARD", "", 18439.1],
]
for ext, writer in (("xls", write_xls), ("xlsx", write_xlsx), ("ods", write_ods)):
    writer("statement-enquiry-46." + ext, "Statement", ENQUIRY_46)

# Statement enquiry whose transactions follow "Account Description :" on row 7 (index 6).
ENQUIRY_47 = [
    ["Statement Enquiry :"],
    ["Account Number :", "8001234567"],
    ["Account Name :", "KALAHARI TRADERS CC"],
    ["Branch :", "WINDHOEK MAIN"],
    ["Currency :", "NAD"],
    ["Statement Period :", "01/03/2021 - 31/03/2021"],
    ["Account Description :", "CHEQUE ACCOUNT"],
    [D(2021, 3, 1), "BROUGHT FORWARD", "", 2300.0],
    [D(2021, 3, 4), "CASH DEPOSIT", 1500.0, 3800.0],
    [D(2021, 3, 5), "CHEQUE 000123", -800.0, 3000.0],
    [D(2021, 3, 5), "BANK CHARGES", -42.5, 2957.5],
    [D(2021, 3, 31), "CARRIED FORWARD", "", 2957.5],
]
write_ods("namibia-enquiry-47.ods", "Statement", ENQUIRY_47)

# Collection results: every record carries the action date (25/03/2021, not the authorised
# date 22/03/2021); "Account" + " number" is split over two cells; a row without an account
# reference is skipped even though it has a line number, one without a line number is read;
# the total row (the last occupied row) is not read.
COLLECT_56 = [
    pad(["Collection results"], 13),
    pad(["", "", "Account", " number", "", "4051234567", "", "Action date", "", D(2021, 3, 25)], 13),
    pad(["", "", "Surety", " retention", "", "No", "", "Service type", "", "TWO DAY"], 13),
    pad(["", "", "Batch", " name", "", "MARCH PREMIUMS", "", "Authorised date", "", D(2021, 3, 22)], 13),
    ["No", "Account reference", "Account holder", "", "Branch code", "Account number", "Unpaid codes",
     "Status", "Account type", "Frequency", "Transaction ID", "Fee", "Amount"],
    [1, "CUST0000123456", "J SMITH", "", "250655", "62000011111", "", "Successful", "Cheque",
     "Monthly", "TX20210325001", 3.5, 450.0],
    [2, "ABC123", "ABC TRADING", " CC", "632005", "4071234567", "", "Successful", "Current",
     "Monthly", "TX20210325002", 3.5, 1200.0],
    [3, "", "NO REFERENCE", "", "198765", "1012223334", "", "Successful", "Savings",
     "Monthly", "TX20210325003", 3.5, 99.0],
    ["", "MRS-0042", "M NAIDOO", "", "470010", "1400123456", "", "Successful", "Savings",
     "Monthly", "TX20210325004", 3.5, 380.5],
    pad(["", "Total", "", "", "", "", "", "", "", "", "", 14.0, 2129.5], 13),
]
write_xls("collections-56.xls", "Results", COLLECT_56)

# Bank account export in a worksheet named Transactions: dates are texts, the account is in
# the file name between the first two underscores.
DISCOVERY_58 = [
    ["Value Date Time", "Type", "Description", "Beneficiary or Cardholder", "Amount"],
    ["2023-03-01 08:15", "Card", "Coffee Shop Rosebank", "Coffee Shop", -42.5],
    ["2023-03-01 12:30", "EFT", "Salary March", "Acme Ltd", 25000.0],
    ["2023-03-02 09:00", "Debit Order", "Gym Membership", "City Gym", -599.0],
    ["2023-03-01 18:45", "Card", "Coffee Shop Rosebank", "Coffee Shop", -42.5],
]
write_xlsx("DiscoveryBank_1234567890_2023-58.xlsx", "Transactions", DISCOVERY_58)

# The same export as CSV.
write_text("DiscoveryBank_1234567890_2023-59.csv", [
    "Value Date Time,Type,Description,Beneficiary or CardHolder,Amount",
    '2023-04-03 07:55,Card,"Fuel, Sandton Garage",Sandton Garage,-650.00',
    "2023-04-03 09:10,EFT,Client payment INV1043,Mokoena Attorneys,8200.00",
    "2023-04-04 10:00,Fee,Monthly account fee,,-99.00",
    '2023-04-03 17:20,Card,"Fuel, Sandton Garage",Sandton Garage,-650.00',
])

# Typed transaction lines: column D is the signed amount, column E is read when D is 0.
write_text("TRANSACTIONS lusaka current-57.csv", [
    "01/03/2021,POS PURCHASE SHOPRITE CAIRO RD,FT21060A01,-350.00,0,ZMW,TRF,4650.00",
    "02/03/2021,SALARY CREDIT,FT21061B02,0,12500.00,ZMW,TRF,17150.00",
    "01/03/2021,POS PURCHASE SHOPRITE CAIRO RD,FT21060A03,-350.00,0,ZMW,TRF,16800.00",
    "03/03/2021,SERVICE CHARGE,CHG0303,-45.00,0,ZMW,CHG,16755.00",
    ",CLOSING BALANCE,,,,,,16755.00",
])

# Posted Date first: dates come from the Transaction Date column.
write_text("investec-posted-42.csv", [
    "Account Name: Current Account 1234567",
    "Posted Date,Transaction Date,Description,Debits,Credits,Balance",
    "02/03/2021,01/03/2021,POS PURCHASE SPAR KLOOF STREET,250.00,,4750.00",
    "02/03/2021,02/03/2021,SALARY ACME LTD,,12000.00,16750.00",
    "03/03/2021,01/03/2021,POS PURCHASE SPAR KLOOF STREET,250.00,,16500.00",
    "04/03/2021,04/03/2021,ATM WITHDRAWAL,1000.00,,15500.00",
])

# Transaction Date first: dates come from the first column. One line ends in a comma.
write_text("investec-transaction-date-43.csv", [
    "Account Name: Current Account 1234567",
    "Transaction Date,Posting Date,Description,Debits,Credits,Balance",
    "01/03/2021,02/03/2021,DEBIT ORDER LIFE COVER,450.00,,2550.00",
    "02/03/2021,02/03/2021,DEPOSIT CLIENT ABC,,1500.00,4050.00,",
    "01/03/2021,03/03/2021,DEBIT ORDER LIFE COVER,450.00,,3600.00",
    "",
    "03/03/2021,03/03/2021,BANK CHARGES,35.50,,3564.50",
])

# Date,Description,Debits,Credits,Balance; the closing line has no date.
write_text("investec-debits-44.csv", [
    "Account Name: Current Account 1234567",
    "Date,Description,Debits,Credits,Balance",
    "08/03/2021,CARD FEE,12.00,,988.00",
    "08/03/2021,CARD FEE,12.00,,976.00",
    "09/03/2021,EFT FROM J SMITH,,2500.00,3476.00",
    "08/03/2021,CARD FEE,12.00,,3464.00",
    "10/03/2021,CASH DEPOSIT,,500.00,3964.00",
    ",Closing balance,,,3964.00",
])

# The program's own statement, 4 fields: quoted description with a comma and with doubled
# quotes, a quoted amount with a thousands comma, a blank line.
write_text("own-statement-41.csv", [
    "Tillora Statement",
    'Date format,"yyyy-mm-dd"',
    'Bank Account Number,"62512345678"',
    "Date,Description,Amount,Balance",
    '2021-03-01,"CARD PURCHASE, PICK N PAY",-245.90,4754.10',
    '2021-03-02,CLIENT PAYMENT INV 2041,"1,234.50",5988.60',
    '2021-03-03,"CASH WITHDRAWAL ""ATM"" ROSEBANK",-500.00,5488.60',
    "",
    "2021-03-04,MONTHLY ACCOUNT FEE,-69.00,5419.60",
])

# 7 fields under the misspelt account caption: lower-case and empty Alloc Type, codes longer
# than 10 characters, a description longer than 80 characters, one row of only 4 fields.
write_text("own-statement-alloc-41.csv", [
    "Tillora Statement",
    'Date format,"yyyy-mm-dd"',
    "Bank Accunt Number,62598765432",
    "Date,Description,Amount,Balance,Alloc Type,Alloc Account,Alloc Tax",
    "2021-04-01,RENT APRIL 2021,-8500.00,11500.00,S,RENT01,1",
    "2021-04-01,  DEPOSIT J NKOSI INV0042  ,3200.00,14700.00,c,DEBT0042,0",
    "2021-04-05,BANK CHARGES,-85.50,14614.50,,8400/000,1",
    "2021-04-06,PAYMENT TO SUPPLIER ACME OFFICE FURNITURE AND STATIONERY SUPPLIES PTY LTD INVOICE 2021-0457,"
    "-1200.00,13414.50,G,3200/000/01,STD-RATE-15",
    "2021-04-07,INTEREST RECEIVED,12.35,13426.85",
])

# 12 fields: the stored transaction numbers replace the built ids (also of two identical lines
# of one day with another day between them); a blank one does not. A reference longer than 15.
write_text("own-statement-full-41.csv", [
    "Tillora Statement",
    'Date format,"yyyy-mm-dd"',
    'Bank Account Number,"62512345678"',
    "Date,Description,Amount,Balance,Alloc Type,Alloc Account,Alloc Tax,Reference,Discount,"
    "Disc Tax,Cost Code,Transaction Number",
    "2021-05-03,PAYMENT FROM SMITH AND CO,5750.00,15750.00,C,SMITH01,0,INV-2021-0517,57.50,1,PROJ-A,"
    "0305E507A41C5B9E20076F3A1B200001",
    "2021-05-04,FUEL ENGEN MAIN ROAD,-820.40,14929.60,G,5200/000,1,CARD 4411,0.00,,VEH-01,"
    "0405E5070C2D8E13B0054A1F9C400001",
    "2021-05-02,DEBIT ORDER INSURANCE,-1450.00,13479.60,S,INSURE,1,POLICY NO 77812345678,0,1,,"
    "20210502-DO-000000000000000000000000000000000000000078123",
    "2021-05-04,FUEL ENGEN MAIN ROAD,-820.40,12659.20,G,5200/000,1,CARD 4411,0.00,,VEH-01,"
    "0405E5070C2D8E13B0054A1F9C400002",
    '2021-05-05,"DISCOUNT ALLOWED, J BLOGGS",-100.00,12559.20,C,BLOGGS,0,CN-0012,2.50,1,PROJ-B," "',
])

# The same format under the other title (no date-format line), dates in two other forms.
write_text("absa-own-statement-41.csv", [
    "ABSA Statement",
    "Bank Account Number,4012345678",
    "Date,Description,Amount,Balance",
    "20210601,ACB CREDIT SALARY,18500.00,19250.00",
    "20210602,CHEQUE CARD PURCHASE WOOLWORTHS,-312.45,18937.55",
    "3 Jun 2021,IB PAYMENT TO LANDLORD,-9000.00,9937.55",
    "20210603,ADMINISTRATION FEE,-95.00,9842.55",
])
