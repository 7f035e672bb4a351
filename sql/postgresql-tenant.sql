-- Shops kept apart by the database itself (PostgreSQL 15): run by
-- scripts/qingbu-tenant init as an administrator, with psql and
-- ON_ERROR_STOP; safe to run again. Row-level security is not switched on
-- here (scripts/qingbu-tenant enable does that, once every ledger has an
-- owner), so a server that still uses one shared login keeps working.
--
-- Roles:
--   qingbu_owner  owns the tables and the functions; nobody logs in as it.
--   qingbu_shop   the group of the shops' login roles: what the program uses.
-- A shop's rows are those of the ledgers qingbu_ledger_owner gives its login
-- role; a removed row belongs to the ledger inside its marker (MarkZb).

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qingbu_owner') THEN
        CREATE ROLE qingbu_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qingbu_shop') THEN
        CREATE ROLE qingbu_shop NOLOGIN;
    END IF;
END
$$;

-- A server made before the marked rows had columns of their own.
ALTER TABLE Zhang ADD COLUMN IF NOT EXISTS MarkZb VARCHAR(120)
    GENERATED ALWAYS AS (CASE WHEN strpos(ZBID, '#') > 0 THEN split_part(ZBID, '#', -2) END) STORED;
ALTER TABLE Zhang ADD COLUMN IF NOT EXISTS MarkStamp VARCHAR(16)
    GENERATED ALWAYS AS (CASE WHEN strpos(ZBID, '#') > 0 THEN right(ZBID, 16) END) STORED;
CREATE INDEX IF NOT EXISTS IX_Zhang_MarkZb ON Zhang (MarkZb, MarkStamp) WHERE MarkZb IS NOT NULL;
-- The policy below reads MarkZb of every row it lets through: without it in
-- the index, the sums by item (summary, balance list) read the table instead
-- of the index alone, several times slower.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_index i
                   JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey)
                   WHERE i.indexrelid = to_regclass('ix_zhang_item') AND a.attname = 'markzb') THEN
        DROP INDEX IF EXISTS IX_Zhang_Item;
        CREATE INDEX IX_Zhang_Item ON Zhang (ZBID, ITEM, TM, SL) INCLUDE (MarkZb);
    END IF;
END
$$;

-- Which shop owns which ledger. Shops hold no right on it: they learn their
-- own ledgers through qingbu_shop_ledgers() alone.
CREATE TABLE IF NOT EXISTS qingbu_ledger_owner (
    ledger VARCHAR(40) PRIMARY KEY,
    shop   NAME NOT NULL
);
CREATE INDEX IF NOT EXISTS ix_qingbu_ledger_owner_shop ON qingbu_ledger_owner (shop);
-- A ledger id with "#" could equal a marker ("operator#ledger#stamp") of
-- another shop's ledger: its owner would see and forge that shop's removed
-- rows. The program never makes one.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'qingbu_ledger_owner_no_marker'
                   AND conrelid = 'qingbu_ledger_owner'::regclass) THEN
        ALTER TABLE qingbu_ledger_owner ADD CONSTRAINT qingbu_ledger_owner_no_marker
            CHECK (strpos(ledger, '#') = 0);
    END IF;
END
$$;

ALTER TABLE ZbLst OWNER TO qingbu_owner;
ALTER TABLE UsrLst OWNER TO qingbu_owner;
ALTER TABLE Zhang OWNER TO qingbu_owner;
ALTER TABLE qingbu_ledger_owner OWNER TO qingbu_owner;

REVOKE ALL ON ZbLst, UsrLst, Zhang, qingbu_ledger_owner FROM PUBLIC;
REVOKE ALL ON ZbLst, UsrLst, Zhang, qingbu_ledger_owner FROM qingbu_shop;
-- Only what the program sends: no TRUNCATE, no DELETE of entries or ledgers,
-- and of a ledger's row only the columns the program writes (its name, item
-- and quantity words, command and announcement); the vendor's columns
-- (dates, salesman, remarks) stay the vendor's.
GRANT SELECT, INSERT, UPDATE ON Zhang TO qingbu_shop;
GRANT SELECT, INSERT, UPDATE, DELETE ON UsrLst TO qingbu_shop;
GRANT SELECT, INSERT ON ZbLst TO qingbu_shop;
GRANT UPDATE (ZbNm, Item, SL, Cmd, GongGao) ON ZbLst TO qingbu_shop;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO qingbu_shop;

-- The ledgers of the connected shop, once per statement: the policies use
-- it as "= ANY ((SELECT qingbu_shop_ledgers())::text[])", an InitPlan. The
-- shop is the session's login role: inside this function current_user is
-- its owner. Volatile, so that a ledger the statement itself registered (the
-- trigger below) counts in the same statement's check. PL/pgSQL keeps the
-- lookup's plan for the session; an SQL function would plan it again in
-- every statement (some 25 us each, as much as a whole id probe).
CREATE OR REPLACE FUNCTION qingbu_shop_ledgers() RETURNS text[]
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, public, pg_temp
AS $$
BEGIN
    RETURN (SELECT coalesce(array_agg(ledger::text), '{}'::text[]) FROM public.qingbu_ledger_owner WHERE shop = session_user);
END
$$;

-- Whether a ledger id is in use, by any shop: yes or no, nothing more. Also
-- an id that only operators or entries carry (restored without their
-- ledger's row, say): a shop registering it would be given them.
CREATE OR REPLACE FUNCTION ledger_id_taken(id text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog, public, pg_temp
AS $$
    -- $1, not id: inside Zhang, id names its column ID.
    SELECT EXISTS (SELECT 1 FROM public.qingbu_ledger_owner WHERE ledger = $1)
        OR EXISTS (SELECT 1 FROM public.ZbLst WHERE ZBid = $1)
        OR EXISTS (SELECT 1 FROM public.UsrLst WHERE ZBID = $1)
        OR EXISTS (SELECT 1 FROM public.Zhang WHERE ZBID = $1)
        OR EXISTS (SELECT 1 FROM public.Zhang WHERE MarkZb = $1)
$$;

-- A ledger a shop registers is recorded as that shop's; one another shop
-- owns is refused.
CREATE OR REPLACE FUNCTION qingbu_register_ledger() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, public, pg_temp
AS $$
DECLARE
    holder name;
BEGIN
    -- pg_has_role counts a superuser as a member of every role: without the
    -- second test an administrator's insert would make the ledger its own.
    IF NOT pg_has_role(session_user, 'qingbu_shop', 'MEMBER')
       OR (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = session_user) THEN
        RETURN NEW;
    END IF;
    -- "#" belongs to markers (the program never puts one in a ledger id).
    IF strpos(NEW.ZBid, '#') > 0 THEN
        RAISE EXCEPTION USING ERRCODE = 'check_violation', MESSAGE = 'ledger id holds "#"';
    END IF;
    -- Not yet anyone's, but operators or entries of it are there: they are
    -- not the registering shop's to take.
    IF NOT EXISTS (SELECT 1 FROM public.qingbu_ledger_owner WHERE ledger = NEW.ZBid)
       AND (EXISTS (SELECT 1 FROM public.UsrLst WHERE ZBID = NEW.ZBid)
            OR EXISTS (SELECT 1 FROM public.Zhang WHERE ZBID = NEW.ZBid)
            OR EXISTS (SELECT 1 FROM public.Zhang WHERE MarkZb = NEW.ZBid)) THEN
        RAISE EXCEPTION USING ERRCODE = 'unique_violation', MESSAGE = 'ledger id taken';
    END IF;
    INSERT INTO public.qingbu_ledger_owner (ledger, shop) VALUES (NEW.ZBid, session_user)
        ON CONFLICT (ledger) DO NOTHING;
    SELECT shop INTO holder FROM public.qingbu_ledger_owner WHERE ledger = NEW.ZBid;
    IF holder IS DISTINCT FROM session_user THEN
        RAISE EXCEPTION USING ERRCODE = 'unique_violation', MESSAGE = 'ledger id taken';
    END IF;
    RETURN NEW;
END
$$;

ALTER FUNCTION qingbu_shop_ledgers() OWNER TO qingbu_owner;
ALTER FUNCTION ledger_id_taken(text) OWNER TO qingbu_owner;
ALTER FUNCTION qingbu_register_ledger() OWNER TO qingbu_owner;
REVOKE ALL ON FUNCTION qingbu_shop_ledgers() FROM PUBLIC;
REVOKE ALL ON FUNCTION ledger_id_taken(text) FROM PUBLIC;
REVOKE ALL ON FUNCTION qingbu_register_ledger() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION qingbu_shop_ledgers() TO qingbu_shop;
GRANT EXECUTE ON FUNCTION ledger_id_taken(text) TO qingbu_shop;

DROP TRIGGER IF EXISTS qingbu_register_ledger ON ZbLst;
CREATE TRIGGER qingbu_register_ledger BEFORE INSERT ON ZbLst
    FOR EACH ROW EXECUTE FUNCTION qingbu_register_ledger();

-- The policies. The owner (the functions above, running as it) sees every
-- row; a shop only the rows of its own ledgers, live or removed, and it can
-- neither write a row into another shop's ledger nor move or mark one there.
DROP POLICY IF EXISTS owner_all ON ZbLst;
DROP POLICY IF EXISTS owner_all ON UsrLst;
DROP POLICY IF EXISTS owner_all ON Zhang;
CREATE POLICY owner_all ON ZbLst TO qingbu_owner USING (true) WITH CHECK (true);
CREATE POLICY owner_all ON UsrLst TO qingbu_owner USING (true) WITH CHECK (true);
CREATE POLICY owner_all ON Zhang TO qingbu_owner USING (true) WITH CHECK (true);

DROP POLICY IF EXISTS shop_rows ON ZbLst;
DROP POLICY IF EXISTS shop_rows ON UsrLst;
DROP POLICY IF EXISTS shop_rows ON Zhang;
CREATE POLICY shop_rows ON ZbLst TO qingbu_shop
    USING (ZBid = ANY ((SELECT qingbu_shop_ledgers())::text[]))
    WITH CHECK (ZBid = ANY ((SELECT qingbu_shop_ledgers())::text[]));
CREATE POLICY shop_rows ON UsrLst TO qingbu_shop
    USING (ZBID = ANY ((SELECT qingbu_shop_ledgers())::text[]))
    WITH CHECK (ZBID = ANY ((SELECT qingbu_shop_ledgers())::text[]));
-- A marker never equals an owned ledger id (no "#" in those), so a shop
-- cannot claim another's removed rows through the ZBID side. Both sides are
-- index conditions: a statement with no leakproof condition of its own still
-- reads only the shop's rows through the indexes.
CREATE POLICY shop_rows ON Zhang TO qingbu_shop
    USING (ZBID = ANY ((SELECT qingbu_shop_ledgers())::text[])
           OR MarkZb = ANY ((SELECT qingbu_shop_ledgers())::text[]))
    WITH CHECK (ZBID = ANY ((SELECT qingbu_shop_ledgers())::text[])
           OR MarkZb = ANY ((SELECT qingbu_shop_ledgers())::text[]));
