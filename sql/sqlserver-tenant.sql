-- Shops kept apart by the database itself, on Microsoft SQL Server 2016 SP1
-- or later: the design of sql/postgresql-tenant.sql with a security policy.
--
-- NOT RUN: no SQL Server is at hand where this project is tested, so this
-- script has been reviewed, never executed. Try it on a copy first.
--
-- Run it after sql/sqlserver.sql, in the program's database, as its owner
-- (a sysadmin or the database owner: both are the user dbo there):
--     sqlcmd -b -S dbserver,1433 -U sa -d qingbu -i sql/sqlserver-tenant.sql
-- (-b: stop at the first error)
-- Safe to run again; the policy keeps the state it had.
--
-- Who is who: the user dbo sees and changes everything; a shop is a
-- database user in the role qingbu_shop and reaches only the rows of the
-- ledgers qingbu_sec.LedgerOwner gives its user name (USER_NAME(), which
-- the client cannot change: no SESSION_CONTEXT, no CONTEXT_INFO). A removed
-- entry belongs to the ledger inside its marker (MarkZb). Any other user
-- (a shared login of old) sees no row once the policy is on.
--
-- A shop, by hand (what scripts/qingbu-tenant does on PostgreSQL):
--     USE master; CREATE LOGIN shop_a WITH PASSWORD = '<random>', CHECK_POLICY = ON;
--     USE qingbu; CREATE USER shop_a FOR LOGIN shop_a;
--     ALTER ROLE qingbu_shop ADD MEMBER shop_a;
--     INSERT INTO qingbu_sec.LedgerOwner (Ledger, Shop) VALUES (N'<ledger>', N'shop_a');
-- A shop's user must be in no other role of the database (not
-- db_datareader, db_datawriter, db_owner, db_ddladmin).
-- Ledgers nobody owns yet (the policy is switched on only when this is empty):
--     SELECT l FROM (SELECT ZBid AS l FROM ZbLst UNION SELECT ZBID FROM UsrLst
--                    UNION SELECT ZBID FROM Zhang WHERE MarkZb IS NULL
--                    UNION SELECT MarkZb FROM Zhang WHERE MarkZb IS NOT NULL) x
--     WHERE NOT EXISTS (SELECT 1 FROM qingbu_sec.LedgerOwner o WHERE o.Ledger = x.l);
-- On and off:
--     ALTER SECURITY POLICY qingbu_sec.ShopRows WITH (STATE = ON);
--     ALTER SECURITY POLICY qingbu_sec.ShopRows WITH (STATE = OFF);
-- Known limit of SQL Server's row-level security: a shop that writes
-- queries of its own can learn about rows it cannot see through errors
-- raised by its own conditions (divide by zero and the like), as Microsoft
-- documents. The program itself sends no such statement.

SET XACT_ABORT ON;
GO

IF OBJECT_ID('tempdb..#qingbu_state') IS NOT NULL
    DROP TABLE #qingbu_state;
SELECT is_enabled INTO #qingbu_state FROM sys.security_policies
    WHERE name = N'ShopRows' AND schema_id = SCHEMA_ID(N'qingbu_sec');
GO

IF SCHEMA_ID(N'qingbu_sec') IS NULL
    EXEC (N'CREATE SCHEMA qingbu_sec AUTHORIZATION dbo');
GO
IF DATABASE_PRINCIPAL_ID(N'qingbu_shop') IS NULL
    CREATE ROLE qingbu_shop AUTHORIZATION dbo;
GO

-- The ledger inside a marker (operator or new id, "#", ledger, "#", stamp):
-- the field between the last two "#", found from the right since an
-- operator name may hold "#"; with one "#" only, the text before it, as
-- PostgreSQL's split_part(ZBID, '#', -2). Persisted: the policy reads it.
IF COL_LENGTH(N'dbo.Zhang', N'MarkZb') IS NULL
    ALTER TABLE dbo.Zhang ADD MarkZb AS (
        CASE WHEN CHARINDEX(N'#', ZBID) > 0 THEN
            CAST(REVERSE(SUBSTRING(REVERSE(ZBID), CHARINDEX(N'#', REVERSE(ZBID)) + 1,
                CASE WHEN CHARINDEX(N'#', REVERSE(ZBID), CHARINDEX(N'#', REVERSE(ZBID)) + 1) > 0
                     THEN CHARINDEX(N'#', REVERSE(ZBID), CHARINDEX(N'#', REVERSE(ZBID)) + 1)
                          - CHARINDEX(N'#', REVERSE(ZBID)) - 1
                     ELSE 120 END)) AS NVARCHAR(120))
        END) PERSISTED;
GO
IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name = N'IX_Zhang_MarkZb' AND object_id = OBJECT_ID(N'dbo.Zhang'))
    CREATE INDEX IX_Zhang_MarkZb ON dbo.Zhang (MarkZb, MarkStamp);
GO

-- Which shop owns which ledger. Shops hold no right on it.
IF OBJECT_ID(N'qingbu_sec.LedgerOwner', N'U') IS NULL
BEGIN
    CREATE TABLE qingbu_sec.LedgerOwner (
        Ledger NVARCHAR(40) NOT NULL,
        Shop   SYSNAME NOT NULL,
        CONSTRAINT PK_LedgerOwner PRIMARY KEY (Ledger)
    );
    CREATE INDEX IX_LedgerOwner_Shop ON qingbu_sec.LedgerOwner (Shop, Ledger);
END
GO

-- The policy binds the predicate functions: it goes first, and comes back
-- at the end with its old state.
IF OBJECT_ID(N'qingbu_sec.ShopRows', N'SP') IS NOT NULL
    DROP SECURITY POLICY qingbu_sec.ShopRows;
GO

-- Whether the row of this ledger is the connected user's. dbo passes;
-- everyone else only for the ledgers given to its user name. Inline and
-- schema-bound, as the policy needs; the table it reads and the tables it
-- guards belong to dbo, so the caller needs no right on it.
CREATE OR ALTER FUNCTION qingbu_sec.LedgerRow(@Ledger NVARCHAR(40))
    RETURNS TABLE
    WITH SCHEMABINDING
AS
RETURN
    SELECT 1 AS Allowed
    WHERE USER_NAME() = N'dbo'
       OR EXISTS (SELECT 1 FROM qingbu_sec.LedgerOwner o WHERE o.Ledger = @Ledger AND o.Shop = USER_NAME());
GO
-- An entry: live, by its ledger; removed, by the ledger in its marker.
CREATE OR ALTER FUNCTION qingbu_sec.EntryRow(@Ledger NVARCHAR(120), @MarkZb NVARCHAR(120))
    RETURNS TABLE
    WITH SCHEMABINDING
AS
RETURN
    SELECT 1 AS Allowed
    WHERE USER_NAME() = N'dbo'
       OR EXISTS (SELECT 1 FROM qingbu_sec.LedgerOwner o
                  WHERE o.Shop = USER_NAME() AND (o.Ledger = @Ledger OR o.Ledger = @MarkZb));
GO

-- Whether a ledger id is in use, by any shop: 1 or 0, nothing more. As
-- its owner (dbo), so it sees past the policy.
CREATE OR ALTER FUNCTION dbo.ledger_id_taken(@id NVARCHAR(40))
    RETURNS BIT
    WITH EXECUTE AS OWNER
AS
BEGIN
    -- Also an id only operators or entries carry (restored without their
    -- ledger's row): a shop registering it would be given them.
    RETURN CASE WHEN EXISTS (SELECT 1 FROM qingbu_sec.LedgerOwner WHERE Ledger = @id)
                  OR EXISTS (SELECT 1 FROM dbo.ZbLst WHERE ZBid = @id)
                  OR EXISTS (SELECT 1 FROM dbo.UsrLst WHERE ZBID = @id)
                  OR EXISTS (SELECT 1 FROM dbo.Zhang WHERE ZBID = @id)
                  OR EXISTS (SELECT 1 FROM dbo.Zhang WHERE MarkZb = @id) THEN 1 ELSE 0 END;
END
GO

-- A ledger a shop registers is recorded as that shop's first, so that the
-- policy lets the row in; one another shop owns fails on the ownership
-- table's primary key (error 2627, what the program takes for "taken").
-- Runs as the caller: USER_NAME() is the shop. The ownership table is
-- reached through the trigger's owner (dbo), not a right of the shop's.
CREATE OR ALTER TRIGGER dbo.TR_ZbLst_Register ON dbo.ZbLst
    INSTEAD OF INSERT
AS
BEGIN
    SET NOCOUNT ON;
    IF USER_NAME() <> N'dbo' AND IS_ROLEMEMBER(N'qingbu_shop') = 1
    BEGIN
        -- Nobody's yet, but in use (a row, operators or entries of it): not
        -- the registering shop's to take. Asked through ledger_id_taken,
        -- which runs as dbo: here, as the shop, the policy hides those rows.
        -- (An error of its own: SQL Server raises no 2627 on request.)
        IF EXISTS (SELECT 1 FROM inserted i
                   WHERE NOT EXISTS (SELECT 1 FROM qingbu_sec.LedgerOwner o WHERE o.Ledger = i.ZBid)
                     AND dbo.ledger_id_taken(i.ZBid) = 1)
            THROW 51000, N'ledger id taken', 1;
        INSERT INTO qingbu_sec.LedgerOwner (Ledger, Shop)
            SELECT DISTINCT i.ZBid, USER_NAME() FROM inserted i
            WHERE NOT EXISTS (SELECT 1 FROM qingbu_sec.LedgerOwner o
                              WHERE o.Ledger = i.ZBid AND o.Shop = USER_NAME());
    END
    -- Columns left out of the client's insert arrive as NULL here: the
    -- defaults of the table, written out.
    INSERT INTO dbo.ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg, Cmd, GongGao)
        SELECT ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg,
               ISNULL(Cmd, N''), ISNULL(GongGao, N'')
        FROM inserted;
END
GO

-- Only what the program sends: no DELETE of entries or ledgers, no
-- TRUNCATE or ALTER (those need ALTER on the table), and of a ledger's row
-- only the columns the program writes; the vendor's columns (dates,
-- salesman, remarks, message) stay the vendor's. Nothing at all on the
-- security schema: the policy reaches it through dbo's ownership.
REVOKE ALL ON dbo.ZbLst FROM qingbu_shop;
REVOKE ALL ON dbo.UsrLst FROM qingbu_shop;
REVOKE ALL ON dbo.Zhang FROM qingbu_shop;
REVOKE ALL ON qingbu_sec.LedgerOwner FROM qingbu_shop;
GRANT SELECT, INSERT, UPDATE ON dbo.Zhang TO qingbu_shop;
GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.UsrLst TO qingbu_shop;
GRANT SELECT, INSERT ON dbo.ZbLst TO qingbu_shop;
GRANT UPDATE (ZbNm, Item, SL, Cmd, GongGao) ON dbo.ZbLst TO qingbu_shop;
GRANT EXECUTE ON dbo.ledger_id_taken TO qingbu_shop;
DENY ALTER ON dbo.ZbLst TO qingbu_shop;
DENY ALTER ON dbo.UsrLst TO qingbu_shop;
DENY ALTER ON dbo.Zhang TO qingbu_shop;
DENY ALTER ANY SECURITY POLICY, CREATE TABLE, CREATE FUNCTION, CREATE PROCEDURE, CREATE VIEW TO qingbu_shop;
GO

-- The policy: filters for what a shop reads, updates and deletes; blocks
-- for what it writes, so that no row is inserted into, moved into or marked
-- with another shop's ledger. Created off; switched on by the
-- administrator once every ledger has an owner (above), or back on when it
-- was on before this run.
CREATE SECURITY POLICY qingbu_sec.ShopRows
    ADD FILTER PREDICATE qingbu_sec.LedgerRow(ZBid) ON dbo.ZbLst,
    ADD BLOCK PREDICATE qingbu_sec.LedgerRow(ZBid) ON dbo.ZbLst AFTER INSERT,
    ADD BLOCK PREDICATE qingbu_sec.LedgerRow(ZBid) ON dbo.ZbLst AFTER UPDATE,
    ADD FILTER PREDICATE qingbu_sec.LedgerRow(ZBID) ON dbo.UsrLst,
    ADD BLOCK PREDICATE qingbu_sec.LedgerRow(ZBID) ON dbo.UsrLst AFTER INSERT,
    ADD BLOCK PREDICATE qingbu_sec.LedgerRow(ZBID) ON dbo.UsrLst AFTER UPDATE,
    ADD FILTER PREDICATE qingbu_sec.EntryRow(ZBID, MarkZb) ON dbo.Zhang,
    ADD BLOCK PREDICATE qingbu_sec.EntryRow(ZBID, MarkZb) ON dbo.Zhang AFTER INSERT,
    ADD BLOCK PREDICATE qingbu_sec.EntryRow(ZBID, MarkZb) ON dbo.Zhang AFTER UPDATE
    WITH (STATE = OFF, SCHEMABINDING = ON);
GO
IF EXISTS (SELECT 1 FROM #qingbu_state WHERE is_enabled = 1)
    ALTER SECURITY POLICY qingbu_sec.ShopRows WITH (STATE = ON);
DROP TABLE #qingbu_state;
GO
