SELECT OBJECT_ID('dbo.ObkParams', 'U')
Select WVALUE from ObkParams where WTypeID=1 and SNAME='dbversion';
IF COL_LENGTH('dbo.ObkDnlBanks','SPayee') IS NULL ALTER TABLE dbo.ObkDnlBanks ADD SPayee Varchar(50)
Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion';
UPDATE ObkParams SET WVALUE=? WHERE WTypeID=1 and Sname='dbversion';  <- 160
