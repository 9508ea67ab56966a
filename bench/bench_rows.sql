-- One million rows of eight mixed columns, shared by the fetch benchmarks.
create table bench_rows as
  select g::int4 as id, g::int8 * 7919 as big, (g / 7.0)::numeric(12,4) as amount,
         'name-' || g as label, timestamp '2020-01-01' + g * interval '1 second' as ts,
         (g % 2 = 0) as flag, g * 0.5::float8 as ratio, date '2000-01-01' + (g % 9000) as day
  from generate_series(1, 1000000) g;
create index on bench_rows (id);
analyze bench_rows;
grant select on bench_rows to trust_user, scram_user;
