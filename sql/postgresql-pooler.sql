-- PgBouncer in front of a server where every shop logs in as a role of its
-- own (sql/postgresql-tenant.sql): PgBouncer learns a shop's SCRAM secret
-- from the server itself (auth_query), so a shop the administrator adds can
-- log in through it at once, with no file to rewrite and reload on the
-- pooler's machine, and PgBouncer logs into the server with the same secret.
-- It asks as the role qingbu_pooler (give it LOGIN and a password, and name
-- it as auth_user in the pgbouncer.ini and its auth_file):
--   auth_user = qingbu_pooler
--   auth_query = SELECT usename, passwd FROM public.qingbu_pooler_secret($1)
-- Run after the tenant script, as a superuser (the function reads
-- pg_authid), in every database PgBouncer serves; safe to run again.

DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qingbu_pooler') THEN
        CREATE ROLE qingbu_pooler NOLOGIN;
    END IF;
END
$$;

-- The secret of a shop's login role, nothing for any other role: a stolen
-- pooler password yields no administrator's or owner's secret.
CREATE OR REPLACE FUNCTION public.qingbu_pooler_secret(login name, OUT usename name, OUT passwd text)
    RETURNS SETOF record
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = pg_catalog
AS $$
    SELECT a.rolname, a.rolpassword FROM pg_authid a
     WHERE a.rolname = login AND a.rolcanlogin AND NOT a.rolsuper
       AND pg_has_role(a.oid, 'qingbu_shop', 'MEMBER')
       AND (a.rolvaliduntil IS NULL OR a.rolvaliduntil > now())
$$;
REVOKE ALL ON FUNCTION public.qingbu_pooler_secret(name) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.qingbu_pooler_secret(name) TO qingbu_pooler;
GRANT USAGE ON SCHEMA public TO qingbu_pooler;
