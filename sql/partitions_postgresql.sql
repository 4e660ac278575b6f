-- The months of the partitioned layout (sql/partitioned_postgresql.sql):
-- this month and the next three, or from -v first=YYYY-MM-DD for -v months
-- months. Months that exist are left alone, so run it as often as you like,
-- for instance monthly from cron:
--   psql -d evt -f sql/partitions_postgresql.sql
--   psql -d evt -v first=2024-01-01 -v months=36 -f sql/partitions_postgresql.sql
-- pg_partman (Debian: postgresql-15-partman) is the managed way to do the
-- same, with retention; see docs/scale.md.

\if :{?first}
\else
\set first `date +%Y-%m-01`
\endif
\if :{?months}
\else
\set months 4
\endif
SELECT evt_create_months(:'first'::date, :months) AS "months made";
