-- Schema of the embedded SQLite database. The client runs this file when it
-- opens a database file that lacks the tables, so every statement must be
-- safe to repeat.

CREATE TABLE IF NOT EXISTS ZbLst (
    ZBid     TEXT NOT NULL PRIMARY KEY,
    ZbNm     TEXT,
    Item     TEXT,
    SL       TEXT,
    Bz       TEXT,
    BgDate   TEXT,
    NdDate   TEXT,
    MB       TEXT,
    SalesMan TEXT,
    Msg      TEXT,
    Cmd      TEXT DEFAULT '',
    GongGao  TEXT DEFAULT ''
);

CREATE TABLE IF NOT EXISTS UsrLst (
    ZBID TEXT NOT NULL,
    Usr  TEXT NOT NULL,
    PWD  TEXT,
    QX   TEXT,
    PRIMARY KEY (ZBID, Usr)
);

CREATE TABLE IF NOT EXISTS Zhang (
    ZBID TEXT NOT NULL,
    USR  TEXT,
    TM   TEXT,
    ID   TEXT,
    ITEM TEXT,
    SL   REAL,
    BZ   TEXT
);

-- Covers the per-item sums and the journal's rows without touching the table,
-- each item's rows in the journal's order (TM, ID): the journal by item
-- streams from it instead of sorting the period or looking up every row.
CREATE INDEX IF NOT EXISTS IX_Zhang_ItemRows ON Zhang (ZBID, ITEM, TM, ID, SL, USR, BZ);
-- The journal in time order streams its first rows without sorting the ledger first.
CREATE INDEX IF NOT EXISTS IX_Zhang_Time ON Zhang (ZBID, TM, ID);
-- Live entries of one ledger never share an id; marked rows carry other ZBID texts.
CREATE UNIQUE INDEX IF NOT EXISTS UX_Zhang_Id ON Zhang (ZBID, ID);
-- The id probe looks rows up by ID with ZBID LIKE '%ledger%'.
CREATE INDEX IF NOT EXISTS IX_Zhang_IdOnly ON Zhang (ID);
-- The audit trail reads the removed rows of a period by the stamp at the end of
-- their marker; only marked rows are indexed.
CREATE INDEX IF NOT EXISTS IX_Zhang_Marked ON Zhang (substr(ZBID, -16)) WHERE instr(ZBID, '#') > 0;
-- The item index of earlier versions, without ID: replaced by IX_Zhang_ItemRows.
DROP INDEX IF EXISTS IX_Zhang_Item;
