-- A small Corvan company: the package's own tables and functions that the connector reads,
-- with a handful of rows. Written for the tests; the program's "obk" tables are not here.
CREATE OR REPLACE FUNCTION CreateSequence(name text) RETURNS integer AS $$
BEGIN
  -- Unquoted names in SQL fold to lower case; the sequence is named the way they find it.
  EXECUTE format('CREATE SEQUENCE IF NOT EXISTS %I', lower(name));
  RETURN 1;
END $$ LANGUAGE plpgsql;

CREATE TABLE AccountMast (SAccountCode varchar(10) PRIMARY KEY, SDescription varchar(40), WFinCat integer);
INSERT INTO AccountMast VALUES
  ('1000000', 'Sales', 100),
  ('2000000', 'Rent paid', 300),
  ('2000010', 'Rent deposit', 300),
  ('8400000', 'Current account', 210);

CREATE TABLE customers (SAccountCode varchar(10) PRIMARY KEY, SDescription varchar(40));
INSERT INTO customers VALUES ('CUS001', 'Cash customer');
CREATE TABLE suppliers (SAccountCode varchar(10) PRIMARY KEY, SDescription varchar(40));
INSERT INTO suppliers VALUES ('SUP001', 'Landlord');

CREATE TABLE taxmast (wType integer PRIMARY KEY, SDescription varchar(40), WRate integer,
                      DStartDate date, DEndDate date);
INSERT INTO taxmast VALUES
  (0, 'No tax', 0, '2020-01-01', '2099-12-31'),
  (5, 'Standard rate', 15, '2018-04-01', '2099-12-31');

CREATE TABLE corvanusers (WUser integer PRIMARY KEY, SName varchar(40), Bactive integer);
INSERT INTO corvanusers VALUES (0, 'system', 1), (3, 'Thandi', 1), (4, 'Left the firm', 0);

CREATE TABLE branchvars (SCoBranchCOde varchar(4), bCurrent integer);
INSERT INTO branchvars VALUES ('0001', 0), ('JHB', 1);

CREATE TABLE entrytypes (WEntryType integer PRIMARY KEY, WCashBook integer, SContraAccount varchar(10));
INSERT INTO entrytypes VALUES (11, 1, '8400000'), (12, 2, '8400000');

CREATE TABLE batchheaders (WUser integer, WEntryType integer, SBranch varchar(4), WBatch integer, BPosted integer);

CREATE TABLE batchentry (WUser integer, WEntryType integer, WBatch integer, SBranch varchar(4),
  SReference varchar(12), SDescription varchar(80), DDate date, SGCS varchar(1), SAccount varchar(10),
  SSubAccount varchar(10), BExclusive integer, BRecon integer, FInclusive numeric(16,2),
  FExclusive numeric(16,2), FTaxAmount numeric(16,2), FExchRate numeric(16,4), FHomeExclusive numeric(16,2),
  FHomeInclusive numeric(16,2), FHomeTax numeric(16,2), SDC varchar(1), WTaxType integer, SContra varchar(10),
  SCostCode varchar(5), SCurrency varchar(4), SAccDescription varchar(40), Wline integer, Wtrace integer);

CREATE TABLE ledgertrans (SAccountCode varchar(10), DDate date, FAmount numeric(16,2));
INSERT INTO ledgertrans VALUES ('8400000', '2026-01-31', 1500.25), ('8400000', '2026-02-28', -200.10);

CREATE FUNCTION CurrentBalance(account text, sub text, a integer, b integer) RETURNS numeric AS $$
  SELECT COALESCE(SUM(FAmount), 0) FROM ledgertrans WHERE SAccountCode = account
$$ LANGUAGE sql;

CREATE TABLE docs (SAccountCode varchar(10), SDocNumber varchar(20), DDate date, Due numeric(16,2),
                   Total numeric(16,2), Sreference varchar(20));
INSERT INTO docs VALUES ('CUS001', 'INV0002', '2026-02-10', 50.00, 80.00, 'ORDER 7'),
                        ('CUS001', 'INV0001', '2026-01-15', 120.00, 120.00, 'ORDER 5');

CREATE FUNCTION UnpaidDocs(account text, sub text, flag boolean, n integer, upto date)
  RETURNS TABLE (SDocNumber varchar, DDate date, Due numeric, Total numeric, Sreference varchar) AS $$
  SELECT d.SDocNumber, d.DDate, d.Due, d.Total, d.Sreference FROM docs d
   WHERE d.SAccountCode = account AND d.DDate <= upto AND d.Due <> 0
$$ LANGUAGE sql;
