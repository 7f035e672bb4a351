-- Schema for Microsoft SQL Server. Text columns are NVARCHAR (Unicode).
-- Run it in the target database, e.g.  sqlcmd -S host,1433 -d qingbu -i sqlserver.sql
-- Identifiers are unquoted, so ZBid, Zbid and zbid name the same column.

CREATE TABLE ZbLst (
    ZBid     NVARCHAR(40) NOT NULL,
    ZbNm     NVARCHAR(40),
    Item     NVARCHAR(20),
    SL       NVARCHAR(20),
    Bz       NVARCHAR(100),
    BgDate   NVARCHAR(20),
    NdDate   NVARCHAR(20),
    MB       NVARCHAR(100),
    SalesMan NVARCHAR(100),
    Msg      NVARCHAR(MAX),
    Cmd      NVARCHAR(MAX) DEFAULT '',
    GongGao  NVARCHAR(MAX) DEFAULT '',
    CONSTRAINT PK_ZbLst PRIMARY KEY (ZBid)
);
GO

CREATE TABLE UsrLst (
    ZBID NVARCHAR(40) NOT NULL,
    Usr  NVARCHAR(50) NOT NULL,
    PWD  NVARCHAR(128),
    QX   NVARCHAR(16),
    CONSTRAINT PK_UsrLst PRIMARY KEY (ZBID, Usr)
);
GO

-- ZBID also holds deletion and correction markers:
-- operator or new id, "#", ledger id, "#", yyyy-mm-dd HH:MM.
CREATE TABLE Zhang (
    ZBID NVARCHAR(120) NOT NULL,
    USR  NVARCHAR(50),
    TM   NVARCHAR(16),
    ID   NVARCHAR(12),
    ITEM NVARCHAR(100),
    SL   FLOAT,
    BZ   NVARCHAR(1000)
);
GO

CREATE INDEX IX_Zhang_Item ON Zhang (ZBID, ITEM, TM, SL);
-- The journal in time order streams its first rows without sorting the ledger first.
CREATE INDEX IX_Zhang_Time ON Zhang (ZBID, TM, ID);
CREATE UNIQUE INDEX UX_Zhang_Id ON Zhang (ZBID, ID);
CREATE INDEX IX_Zhang_IdOnly ON Zhang (ID);
GO

-- The audit trail reads the removed rows of a period by the stamp at the end of
-- their marker (the optimizer matches RIGHT(ZBID, 16) to the computed column).
ALTER TABLE Zhang ADD MarkStamp AS RIGHT(ZBID, 16);
GO
CREATE INDEX IX_Zhang_Marked ON Zhang (MarkStamp);
GO
