#!/usr/bin/env python3
"""Makes the seed inputs of the fuzz targets but the statement one (whose seeds are the statement
fixtures, framed by scripts/fuzz.sh) and the Btrieve one (make_btrieve_seeds.py). Run with
Debian's interpreter from anywhere: /usr/bin/python3 fuzz/seeds/make_seeds.py
Inputs the fuzzers found faults with are kept beside them as they were found.

Seeds of targets with a selector byte start with it. The ZIP seeds are two workbook fixtures,
their parts one after another (each after a line "@@ NAME") so that changes reach the XML, and
statement archives with the entries the extraction must refuse (folders, climbing names,
hidden names, a name Qt takes for a resource, a link, a second file of one name), one protected by the password "secret", and
the archives of tests/data/import/archives.
"""
import os
import stat
import subprocess
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(ROOT, '..', '..')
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
    ('sub/:resource.csv', CSV, None),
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


def parts(path):
    """The parts of a ZIP container, each after a line "@@ NAME"."""
    with zipfile.ZipFile(path) as z:
        return b'\n'.join(b'@@ ' + info.filename.encode() + b'\n' + z.read(info) for info in z.infolist())


def read(*relative):
    with open(os.path.join(REPO, *relative), 'rb') as f:
        return f.read()


# Workbooks as their parts: bit 2 of the selector.
for name in ('fnb-list-33.xlsx', 'fnb-list-33.ods'):
    write('zip', 'parts-' + name, b'\x04' + parts(os.path.join(SHEETS, name)))

# The rule file: templates with lines, quotes inside texts, capitals beyond ASCII in two cases,
# and the lines an import skips.
CRLF = '\r\n'
write('rulefile', 'templates.csv', CRLF.join([
    '2,"H","",0,"@COPY()SPAR","","M","Shop, ""Spar""","4000","1","G",0,0,""',
    '5,"H","",3,"RENT","","M","RENT","","","G",0,0,""',
    '5,"D",3,0,-60.00,6000,"G","R1","part, one","4000","Bank charges","","",-100.00',
    '5,"D",3,1,-40.01,4001,"G","","two","1000","Sales","","",-100.00',
    '2,"H","",0,"PAY_1","","M","","1000","","S",1,1,"62012345678"',
    '',
]).encode())
write('rulefile', 'letter-case.csv', CRLF.join([
    '2,"H","",0,"CAFÉ ÜBER","","M","Coffee","4000","","G",0,0,""',
    '2,"H","",0,"café über","","M","Coffee, again","4000","","g",0,0,""',
    '5,"H","",7,"École","","M","Fees","","","G",0,0,""',
    '5,"H","",7,"ÉCOLE","","M","Fees","","","G",0,0,""',
    '5,"D",7,0,10.00,0,"G","","","4000","","","",10.00',
    '',
]).encode())
write('rulefile', 'skipped.csv', CRLF.join([
    '2,"H","",0,"SHORT"',
    '3,"H","",0,"KIND3","","M","","4000","","G",0,0,""',
    '2,"H","",0,"' + 'X' * 51 + '","","M","","4000","","G",0,0,""',
    '2,"H","",0,"BADGCS","","M","","4000","","Q",0,0,""',
    '5,"D",9,0,60.00,6000,"G","","","4000","","","",100.00',
    '2,"H","",0,"GOOD","","M","x","4000","Z","G",0,0,""',
    '',
]).encode())

# Master files: the first byte chooses the books (modulo 3: Sage One, Xero, stand-alone) and the
# file (divided by 3: ledger, customers, suppliers).
SAGE_LEDGER = (b'Name,Category,Active,Opening Balance,Type,Reporting Group,Default Tax Type\r\n'
               b'Sales,Sales,Yes,100.50,Income,Sales,Zero Rate\r\n'
               b'Accounting Fees,Expenses,Yes,12.5,Expense,Admin,No Default\r\n'
               b'"Motor Vehicle Expenses - Fuel, Oil and Tolls!",Expenses,Yes,n/a,Expense,Admin,NO DEFAULT\r\n'
               b'"Rent, Office",Expenses,Yes,-3.25,Expense,Admin,Standard Rate\r\n'
               b'\r\n'
               b'SALES,Sales,Yes,7,Income,Sales,Standard Rate\r\n')
XERO_CHART = (b'*Code,*Account Type,*Name,Description,*Type,*Tax Code,Dashboard\n'
              b'200,x,Sales,,Revenue,Standard Rate Sales,Yes\n090,x,Business Bank,,bank,No Default,No\n'
              b'310,x,Cost of Goods,,Direct Costs,Standard Rate Purchases,Yes\n')
write('masters', 'sage-ledger.csv', bytes([0]) + SAGE_LEDGER)
write('masters', 'sage-customers.csv', bytes([3]) + b'Name,Category\nPaper Co,Stationery\npaper co,Office\n'
      b'O\'Brien,Trade\n')
write('masters', 'xero-chart.csv', bytes([1]) + XERO_CHART)
write('masters', 'xero-suppliers.csv', bytes([7]) + b'*ContactName,AccountNumber,EmailAddress\n'
      b'Paper Co,S-01,a@b\nO\'Brien,S-02,\n')
write('masters', 'standalone-chart.csv', bytes([2]) + read('src', 'store', 'localbooks', 'Chart of Accounts01.csv'))
write('masters', 'standalone-customers.csv', bytes([5]) + read('src', 'store', 'localbooks', 'Customers.csv'))
write('masters', 'standalone-suppliers.csv', bytes([8]) + read('src', 'store', 'localbooks', 'Suppliers.csv'))
write('masters', 'open-quote.csv', bytes([0]) + b'Name,Category\n"Sales,Income\nRent,Expenses\n')

# The update description, its first line read as the server setting too.
write('update', 'description.txt', b'https://updates.example.com\nversion 3.2.1.0\ndate 2024-01-31\n'
      b'impact Minor\n')
write('update', 'loopback.txt', b'http://127.0.0.1:8080/\nVERSION   1. 10\nimpact Critical fixes\n')
write('update', 'not-a-version.txt', b'http://updates.example.com\nversion 1.2\" -x \"\nversion 256.1\n')

# Palladium replies: the first byte chooses the document (journals, payments, receipts).
def reply(root, item, entries):
    body = ''.join('<%s><status>%s</status><errorMessage>%s</errorMessage>%s</%s>'
                   % (item, status, message, number, item) for status, message, number in entries)
    return ('<%s>%s</%s>' % (root, body, root)).encode()

write('pallad', 'journals.xml', bytes([0]) + reply('receiptAndPaymentJournals', 'receiptAndPaymentJournal', [
    ('SUCCESS', '', '<docNo>TILLORAJE-00000003</docNo>'),
    ('FAILED', 'No account', '<docNo>TILLORAJE-00000004</docNo>')]))
write('pallad', 'payments.xml', bytes([1]) + reply('payments', 'payment', [
    ('success', '', '<docNo>TILLORAJE-00000003</docNo>'),
    ('SUCCESS', '', '<vendNumber>V01</vendNumber>'),
    ('failed', 'x CANNOT INSERT DUPLICATE KEY IN OBJECT \'dbo.t\'', '<docNo>TILLORAJE-00000005</docNo>'),
    ('SUCCESS', '', '<docNo>1 OR 1=1</docNo>')]))
write('pallad', 'receipts.xml', bytes([2]) + reply('receipts', 'receipt', [
    ('Invalid XML', 'bad', '<docNo>TILLORAJE-00000004</docNo>'),
    ('SUCCESS', '', '<docNo>TILLORAJE-00000005</docNo>')]))
write('pallad', 'incompatible.xml', bytes([1]) + b'<incompatible>' + b'x' * 200 + b'</incompatible>')

# bostand.cfg: companies of several packages, passwords in the clear, a selection past the list.
write('config', 'bostand.cfg', (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<bo module="3" autoopen="1"><books>'
    '<osf selected="1"><company name="Acme" server="localhost" database="/d/acme.fdb" user="SYSDBA" '
    'pwd="s3cr&amp;t" listindex="0"/><company name="acme" server="LOCALHOST" database="/d/b.fdb"/>'
    '<company name="" server="x"/><company name="Café &amp; Co" server="" database="/d/c.fdb"/></osf>'
    '<Personal_Books selected="7"><company name="Home" database="/home/u/books"/></Personal_Books>'
    '</books><defaults selectbooks="1" username="bob" password="hunter2" updateserver="https://u.example.com" '
    'updatetimeout="abc" dbpassword="x"/><grid><col name="SMemo" width="200"/></grid></bo>\n').encode())
write('config', 'fresh.cfg', b'<bo><books/><defaults selectbooks="1" username="" password=""/></bo>')

# The ledger library's settings file.
write('ledgerini', 'tilloraledger.ini', (
    '[Settings]\nDateFormat=YYYY-MM-DD\nPort=5432\n'
    '[Repository1]\nId=4\nServer=ledger-a.local\nPort=6543\n'
    '[Repository2]\nId=9\nServer=/nonexistent-tillora-socket\nPort=1\n'
    '[Company1]\nDatabase=acme_db\nName=Acme Trading\nNumber=7\nDescription=Head office\nRepository=4\n'
    '[Company2]\nDatabase=bolt_db\nName=Bolt Hardware\nNumber=300\nDescription=Branch\nRepository=2\n'
    '[SystemVars]\nWSubAccSize=5\nWSubAccSize@JHB=6\nWMainAccSize = 4\n'
    '; a comment\n# another\n'
    '[Logins]\nThandi = sha256:2bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b\n').encode())

# The shipped report templates.
TEMPLATES = os.path.join(REPO, 'src', 'report', 'templates')
for name in sorted(os.listdir(TEMPLATES)):
    write('report', name, read('src', 'report', 'templates', name))
