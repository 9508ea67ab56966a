// node's odbc package: eight operations at once on one connection, each call on a
// pool thread: transactions begun, committed and rolled back, cursors read in small
// fetches (some closed early), prepared statements and plain queries; no query
// timeout. Every value read is checked. Prints one line: DONE (the run ended on
// time) or STALL (no operation ended for 20 s), its rounds, wrong values and the
// SQLSTATEs of failed calls. Exit 0 done, 1 wrong values; a stall kills the process.
//   node node_stress.js CONNECTION_STRING [SECONDS]
const odbc = require('odbc');
const cs = process.argv[2];
const seconds = Number(process.argv[3] || 30);
let rounds = 0, wrong = 0, errors = {}, last = Date.now();
function note(e) {
  const s = (e.odbcErrors && e.odbcErrors[0] && e.odbcErrors[0].state) || String(e.message).slice(0, 60);
  errors[s] = (errors[s] || 0) + 1;
}
async function op(cn, w, i) {
  const k = (w + i) % 4;
  if (k === 0) {
    await cn.beginTransaction();
    await cn.query(`insert into ns values (${w}, ${i})`);
    if (i % 2) await cn.commit(); else await cn.rollback();
  } else if (k === 1) {
    const cur = await cn.query('select g from generate_series(1, 300) g', { cursor: true, fetchSize: 7 });
    let n = 0, expect = 1;
    for (;;) {
      const rows = await cur.fetch();
      if (!rows.length) break;
      for (const r of rows) { if (Number(r.g) !== expect) wrong++; expect++; n++; }
      if (n >= 50 && i % 3 === 0) break;
    }
    await cur.close();
  } else if (k === 2) {
    const st = await cn.createStatement();
    await st.prepare('select ?::int + 1 as v');
    await st.bind([i]);
    const r = await st.execute();
    if (Number(r[0].v) !== i + 1) wrong++;
    await st.close();
  } else {
    const r = await cn.query('select count(*) as c from generate_series(1, 1000)');
    if (Number(r[0].c) !== 1000) wrong++;
  }
}
(async () => {
  const cn = await odbc.connect(cs);
  try { await cn.query('create table if not exists ns (w int, i int)'); } catch (e) { note(e); }
  const end = Date.now() + seconds * 1000;
  const watchdog = setInterval(() => {
    if (Date.now() - last > 20000) {
      console.log(`STALL rounds=${rounds} wrong=${wrong} errors=${JSON.stringify(errors)}`);
      // A call stuck in the driver keeps the process from exiting.
      process.kill(process.pid, 'SIGKILL');
    }
  }, 1000);
  await Promise.all([...Array(8).keys()].map(async w => {
    for (let i = 0; Date.now() < end; i++) {
      try { await op(cn, w, i); } catch (e) { note(e); }
      rounds++; last = Date.now();
    }
  }));
  clearInterval(watchdog);
  console.log(`DONE rounds=${rounds} wrong=${wrong} errors=${JSON.stringify(errors)}`);
  try { await cn.close(); } catch (e) {}
  process.exit(wrong ? 1 : 0);
})().catch(e => { console.log('FATAL', e.message, JSON.stringify(e.odbcErrors)); process.exit(3); });
