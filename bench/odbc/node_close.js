// node's odbc package closes a connection as an application does.
//   inflight: a query runs on one pool thread (select pg_sleep(1) by default) and,
//             DELAY ms in, connection.close() runs on another (SQLEndTran(ROLLBACK),
//             SQLDisconnect, SQLFreeHandle); with AUTOCOMMIT "off" a transaction
//             is begun first.
//   dead:     the server ends the session of a connection and of a pool's
//             connection (pg_terminate_backend from another connection); one query
//             on each fails; then connection.close() and pool.close().
// Prints one line, END followed by each step's outcome (ok, or the SQLSTATE of its
// error), and exits 0; a process that ends otherwise died.
//   node node_close.js CONNECTION_STRING inflight [AUTOCOMMIT] [DELAY] [SQL]
//   node node_close.js CONNECTION_STRING dead
const odbc = require('odbc');
const [cs, kind = 'inflight', autocommit = 'on', delay = '300', sql = 'select pg_sleep(1)'] =
  process.argv.slice(2);

function outcome(p) {
  return p.then(() => 'ok', e =>
    (e.odbcErrors && e.odbcErrors[0] && e.odbcErrors[0].state) || JSON.stringify(String(e.message)));
}
const sleep = ms => new Promise(r => setTimeout(r, ms));

async function inflight() {
  const cn = await odbc.connect(cs);
  if (autocommit === 'off') await cn.beginTransaction();
  const query = outcome(cn.query(sql));
  await sleep(Number(delay));
  const close = outcome(cn.close());
  return `query=${await query} close=${await close}`;
}

// The backend of a connection ended by another; the next query fails.
async function kill(other, run) {
  const r = await run('select pg_backend_pid() as p');
  await other.query(`select pg_terminate_backend(${Number(r[0].p)})`);
  await sleep(100);
  return outcome(run('select 1'));
}

async function dead() {
  const other = await odbc.connect(cs);
  const cn = await odbc.connect(cs);
  const failed = await kill(other, s => cn.query(s));
  const close = await outcome(cn.close());
  const pool = await odbc.pool({ connectionString: cs, initialSize: 1, maxSize: 1 });
  const poolFailed = await kill(other, s => pool.query(s));
  const poolClose = await outcome(pool.close());
  await other.close();
  return `query=${failed} close=${close} pool_query=${poolFailed} pool_close=${poolClose}`;
}

(kind === 'dead' ? dead() : inflight()).then(line => {
  console.log(`END ${line}`);
  process.exit(0);
}, e => { console.log('FATAL', e.message, JSON.stringify(e.odbcErrors)); process.exit(3); });
