SELECT OBJECT_ID('dbo.ObkParams', 'U')
IF OBJECT_ID('dbo.ObkParams', 'U') IS NOT NULL DROP TABLE dbo.ObkParams
IF OBJECT_ID('dbo.ObkDnlBanks', 'U') IS NOT NULL DROP TABLE dbo.ObkDnlBanks
IF OBJECT_ID('dbo.ObkBalances', 'U') IS NOT NULL DROP TABLE dbo.ObkBalances
IF OBJECT_ID('dbo.ObkSplit', 'U') IS NOT NULL DROP TABLE dbo.ObkSplit
IF OBJECT_ID('dbo.obkRecMaps', 'U') IS NOT NULL DROP TABLE dbo.obkRecMaps
IF OBJECT_ID('dbo.obkAbreviation', 'U') IS NOT NULL DROP TABLE dbo.obkAbreviation
CREATE TABLE obkParams (WTypeID  Integer default 0 not NULL,SNAME   VARCHAR(15) NULL,WVALUE   Integer Default 10 NULL,SSEARCH VARCHAR(50) Default ('') not NULL,SWORDS VARCHAR(254) NULL,SSEARCHON VARCHAR(1) Default ('M') NULL,SAPPLY  VARCHAR(50) not NULL,SAccount  VARCHAR(10) not NULL,STaxAccount varchar(10) NULL,SACC Varchar(1) DEFAULT ('G') NULL,BMultiBanks Integer default 0 NULL,WDCApply Integer default 0 NULL,SBankAccount VarChar(20) NULL,SDEFWCGS VARCHAR(1) NULL,SDEFDCGS VARCHAR(1) NULL,SDEFBLKWCGS VARCHAR(1) NULL,SDEFBLKDCGS VARCHAR(1) NULL,SDEFBLKWACCOUNT VARCHAR(10) NULL,SDEFBLKDACCOUNT VARCHAR(10) NULL,Primary  Key(SAPPLY,WTypeID,SSEARCH,SAccount));
CREATE TABLE obkDnlBanks ([STRANSID] VarCHAR(32)  NOT NULL,[WLINETYPEID] INTEGER DEFAULT 0 NULL,[WSOURCEID] INTEGER  NULL,[WBANKID] INTEGER DEFAULT 0 NULL,[WTRANSTYPEID] INTEGER  NULL,[SACCOUNTCODE] VarCHAR(20) NULL,[DTRANSDATE] DATE  NOT NULL,[DPOSTEDDATE] DATE  NULL,[FAMOUNT] NUMERIC(12, 2)  NULL,[SMEMO] VarCHAR(80)  NOT NULL,[SREFERENCE] VarCHAR(15)  NULL,[BRECONCILED] SMALLINT  NULL,[SDESCRIPTION] VarCHAR(80)  NULL,[WCURRENCYID] INTEGER  NULL,[WACCOUNTID] INTEGER  NULL,[WLINEID] INTEGER DEFAULT 0 NOT NULL,[WTCTRANSID] INTEGER  NULL,[WPROFILEID] INTEGER  NULL,[WAUTOMATCHID] INTEGER  NULL,[BUSEFORBATCH] INTEGER  NULL,[DSYSDATE] DATETIME  NULL,[WAMTSGN] INTEGER  NULL,[SEXTRADESCRIPTION] CHAR(255)  NULL,[SACC] Varchar(1) DEFAULT 'G' NULL,[SAllocate] Varchar(50)  NULL,[BExported] Integer DEFAULT 0 NULL,[STaxAccount] varchar(10)  NULL,[WTaxType] Integer  NULL,[WBatchID] Integer DEFAULT 0 NULL,[WSplited] Integer DEFAULT 0 NULL,[WOriginBal] Integer DEFAULT 0 NULL,[FOriginAmt] NUMERIC(12, 2) DEFAULT 0 NOT NULL,[BSubTransact] Integer DEFAULT 0 NULL,[SCostCode] VarCHAR(5)  NULL,[SProjectCode] VarCHAR(15)  NULL,[DCashFLow] DATE  NULL,[SAccountDesc] Varchar(40)  NULL,[BCanExport] Integer DEFAULT 1 NULL,[BClosed] Integer DEFAULT 0 NULL,[BDeposits] Integer DEFAULT 1 NULL,[FTaxAmount] NUMERIC(12, 2) DEFAULT 0 NULL,[WDaylineID] Integer DEFAULT 0 NOT NULL,[BDisabled] Integer default 0 NULL,FDiscountAmount NUMERIC(12, 2) Default 0 NULL,FDiscTaxAmount NUMERIC(12, 2) Default 0 NULL,SDiscTaxCode Varchar(10) NULL,PRIMARY KEY (WDaylineID,STRANSID,FOriginAmt,DTRANSDATE,SMEMO,WLINEID));
CREATE TABLE obkBalances( WRecordID INTEGER  NOT NULL IDENTITY,   SBankAccount Varchar(32),WBatch Integer NULL,   DStartDate datetime,DEnddate DateTime NULL,   FOpen Numeric(16,2) NULL,   FClose Numeric(16,2) NULL,   FBalance Numeric(16,2) NULL,  PRIMARY KEY (WRecordID)   );
CREATE TABLE obkSplit(WSplitID  Integer NOT NULL IDENTITY,WRowID   Integer NOT NULL,FAmount   NUMERIC(12, 2) Default 0 NULL,WPerc   Integer default 0 NULL,SGCS   VARCHAR(1) NULL,SRef   VARCHAR(32) NULL,SLDesc   VARCHAR(50) NULL,SAccount   VARCHAR(10) NULL,SAccDesc Varchar(40) NULL,SCostCode Varchar(5) NULL,SRefFormat Varchar(32) NULL,FTotal NUMERIC(12, 2) DEFAULT 0 NULL,STAXACCOUNT VARCHAR(10) NULL,WTAXRATE INTEGER DEFAULT 0 NULL,WFIXEDAMOUNT INTEGER DEFAULT 0 NULL,Primary  Key(WSplitID,WRowID));
CREATE TABLE obkRecMaps(SID Varchar(40) not NULL,SAutoCode Integer NOT NULL IDENTITY,SCode Varchar(80)not NULL,SType Varchar(1) DEFAULT 'D' NULL,Primary  Key(SID,SAutoCode,SCode));
CREATE TABLE obkAbreviation (SCode VarChar(3),SText varchar(80), CKey2 Varchar(2), Primary Key (SCode));
Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion';
insert into ObkParams (WTypeID,WVALUE,SNAME,SAPPLY,SSEARCH,SSEARCHON,SAccount) Values (1,?,'dbversion','','dbversion','','')  <- 90
SELECT COL_LENGTH('dbo.ObkDnlBanks','WRecordNo')
SELECT name FROM sys.key_constraints WHERE type = 'PK' AND OBJECT_NAME(parent_object_id) = ?;  <- obkDnlBanks
ALTER TABLE  ObkDnlBanks  ADD WRecordNo bigint NOT NULL IDENTITY (1,1) PRIMARY KEY
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name='OBMainIdx' AND object_id=OBJECT_ID('dbo.ObkDnlBanks')) CREATE UNIQUE INDEX OBMainIdx ON dbo.ObkDnlBanks (WRecordNo,WDaylineID,STRANSID,FOriginAmt,DTRANSDATE,SMEMO,WLINEID)
Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion';
UPDATE ObkParams SET WVALUE=? WHERE WTypeID=1 and Sname='dbversion';  <- 100
IF COL_LENGTH('dbo.ObkDnlBanks','FUnlinkedAmt') IS NULL ALTER TABLE dbo.ObkDnlBanks ADD FUnlinkedAmt NUMERIC(12, 2) Default 0
IF COL_LENGTH('dbo.ObkDnlBanks','SCSSubCode') IS NULL ALTER TABLE dbo.ObkDnlBanks ADD SCSSubCode Varchar(12)
UPDATE dbo.ObkDnlBanks SET FUnlinkedAmt=FORIGINAMT WHERE FUnlinkedAmt IS NULL
IF OBJECT_ID('dbo.ObkOpenItem', 'U') IS NULL CREATE TABLE ObkOpenItem( WRecordNO BigInt not Null, SCustCode VarChar(20) NULL, SAcc Varchar(1) Not Null, WDocTypeDoc Integer NULL, DDocDate DateTime NULL, DPymtDate DateTime NULL, SDocNo VarChar(20) NULL, FDocAmount NUMERIC(12, 2) NULL Default 0, FLinkedAmt NUMERIC(12, 2) NULL Default 0 , FOutStanding NUMERIC(12, 2) NULL Default 0);
Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion';
UPDATE ObkParams SET WVALUE=? WHERE WTypeID=1 and Sname='dbversion';  <- 120
SELECT name FROM sys.key_constraints WHERE type = 'PK' AND OBJECT_NAME(parent_object_id) = ?;  <- ObkParams
ALTER TABLE ObkDnlBanks ALTER COLUMN SAllocate VARCHAR (50);
ALTER TABLE ObkSplit ALTER COLUMN SAccount VARCHAR (50);
ALTER TABLE ObkParams ALTER COLUMN SAccount VARCHAR (50);
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name='OBMainIdx' AND object_id=OBJECT_ID('dbo.ObkParams')) CREATE UNIQUE INDEX OBMainIdx ON dbo.ObkParams (SAPPLY,WTypeID,SSEARCH,SAccount)
Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion';
UPDATE ObkParams SET WVALUE=? WHERE WTypeID=1 and Sname='dbversion';  <- 130
IF COL_LENGTH('dbo.ObkOpenItem','WTransType') IS NULL ALTER TABLE dbo.ObkOpenItem ADD WTransType integer Default 0
Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion';
UPDATE ObkParams SET WVALUE=? WHERE WTypeID=1 and Sname='dbversion';  <- 140
IF COL_LENGTH('dbo.ObkDnlBanks','SPayee') IS NULL ALTER TABLE dbo.ObkDnlBanks ADD SPayee Varchar(50)
Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion';
UPDATE ObkParams SET WVALUE=? WHERE WTypeID=1 and Sname='dbversion';  <- 160
