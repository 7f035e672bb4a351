-- Schema for PostgreSQL (database created with ENCODING 'UTF8').
-- Identifiers are unquoted, so ZBid, Zbid and zbid name the same column.

CREATE TABLE ZbLst (
    ZBid     VARCHAR(40) NOT NULL,
    ZbNm     VARCHAR(40),
    Item     VARCHAR(20),
    SL       VARCHAR(20),
    Bz       VARCHAR(100),
    BgDate   VARCHAR(20),
    NdDate   VARCHAR(20),
    MB       VARCHAR(100),
    SalesMan VARCHAR(100),
    Msg      TEXT,
    Cmd      TEXT DEFAULT '',
    GongGao  TEXT DEFAULT '',
    CONSTRAINT PK_ZbLst PRIMARY KEY (ZBid)
);

CREATE TABLE UsrLst (
    ZBID VARCHAR(40) NOT NULL,
    Usr  VARCHAR(50) NOT NULL,
    PWD  VARCHAR(128),
    QX   VARCHAR(16),
    CONSTRAINT PK_UsrLst PRIMARY KEY (ZBID, Usr)
);

-- ZBID also holds deletion and correction markers:
-- operator or new id, "#", ledger id, "#", yyyy-mm-dd HH:MM.
CREATE TABLE Zhang (
    ZBID VARCHAR(120) NOT NULL,
    USR  VARCHAR(50),
    TM   VARCHAR(16),
    ID   VARCHAR(12),
    ITEM VARCHAR(100),
    SL   DOUBLE PRECISION,
    BZ   VARCHAR(1000),
    -- Of a marked row: the ledger in its marker (the second field from the
    -- right: an operator name may hold "#") and the stamp at its end. Stored,
    -- so that a plain comparison finds them through an index, also where a
    -- row-level policy lets no function of the row be pushed into a scan.
    MarkZb    VARCHAR(120) GENERATED ALWAYS AS (CASE WHEN strpos(ZBID, '#') > 0 THEN split_part(ZBID, '#', -2) END) STORED,
    MarkStamp VARCHAR(16) GENERATED ALWAYS AS (CASE WHEN strpos(ZBID, '#') > 0 THEN right(ZBID, 16) END) STORED
);

-- MarkZb rides along for the shops' row-level policy, which reads it on every
-- row: with it here, the sums by item stay index-only scans under the policy.
CREATE INDEX IX_Zhang_Item ON Zhang (ZBID, ITEM, TM, SL) INCLUDE (MarkZb);
-- The journal in time order streams its first rows without sorting the ledger first.
CREATE INDEX IX_Zhang_Time ON Zhang (ZBID, TM, ID);
CREATE UNIQUE INDEX UX_Zhang_Id ON Zhang (ZBID, ID);
CREATE INDEX IX_Zhang_IdOnly ON Zhang (ID);
-- The audit trail reads the removed rows of a ledger and period by the ledger
-- and stamp of their marker; only marked rows are indexed.
CREATE INDEX IX_Zhang_MarkZb ON Zhang (MarkZb, MarkStamp) WHERE MarkZb IS NOT NULL;

-- The program's statements are short and answered from indexes: the server's
-- JIT compiler only adds its start-up to them (some 20 ms on a connection's
-- first large read, which is the first screen of a journal). Only the
-- database's owner may set this; run by another role the script says so
-- and goes on.
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET jit = off', current_database());
EXCEPTION WHEN insufficient_privilege THEN
    RAISE NOTICE 'jit left as the server has it: only the owner of the database sets it';
END
$$;
