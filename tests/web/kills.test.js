// The browser killed (SIGKILL to Chromium's whole process tree) at random
// instants of a save, TQ_WEB_KILLS times in all (default 50), each followed
// by a reopen on the same profile folder and a load of the character: the
// pair is whole, the old one or the new one byte for byte, nothing is left
// beside it, and a save that showed "game saved!" before the kill is kept.
//
// TQ_WEB_KILL_WORKERS browsers (default 2), each on a profile folder of its
// own, share the kills. Every other kill comes at an instant drawn evenly
// from the first TQ_WEB_KILL_WINDOW_MS milliseconds (default 120: a save
// takes some tens of milliseconds here) after the save's key went out, the
// others as soon as "game saved!" is drawn. Every picture of row 20 is
// logged inside the page as drawn, and a look at the log taken before the
// kill went out that holds "game saved!" means the save must stand.
//
// The two candidates come from a rehearsal in a browser of its own: the same
// keys (a new character saved, then one STONE SPEAR bought and saved per
// step) played without a kill give the pair of every step.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./lib/harness');
const g = require('./lib/game');

const why = h.missing();
const KILLS = Number(process.env.TQ_WEB_KILLS || 50);
const WORKERS = Number(process.env.TQ_WEB_KILL_WORKERS || 3);
const WINDOW_MS = Number(process.env.TQ_WEB_KILL_WINDOW_MS || 120);
const NAME = 'Kim';

test(`the browser killed ${KILLS} times during a save`, { skip: why || false, timeout: 3 * 60 * 60000 }, async (t) => {
  const sessions = [];
  t.after(async () => {
    for (const s of sessions) await s.stop();
  });
  const rehearsal = await new g.Session().start();
  sessions.push(rehearsal);

  // The pairs of the rehearsal: steps[k] after k spears (one rehearsal at
  // a time, however many workers ask).
  const rTab = await rehearsal.open(await rehearsal.browser());
  await g.enterName(rTab, NAME);
  await g.save(rTab);
  const savedRow = g.savedRowHash(); // row 20 showing "game saved!"
  const steps = [g.pairOf(await rTab.files(), NAME)];
  let rehearsing = Promise.resolve();
  function step(k) {
    const next = rehearsing.then(async () => {
      while (steps.length <= k) {
        const gold = 900 - 10 * steps.length;
        await g.shop(rTab, [['d', 'q', gold]], gold + 10);
        await g.save(rTab);
        steps.push(g.pairOf(await rTab.files(), NAME));
      }
      return steps[k];
    });
    rehearsing = next.catch(() => {});
    return next;
  }

  const stats = { kills: 0, kept: 0, old: 0, shown: 0, looks: 0 };
  const started = Date.now();
  const progress = () =>
    `${stats.kills} kills in ${Math.round((Date.now() - started) / 1000)} s: the new pair stood ${stats.kept} times, ` +
    `the old ${stats.old}; "game saved!" seen before the kill ${stats.shown} times (${stats.looks} looks before kills)`;

  // One worker: its own profile, COUNT kills.
  async function worker(w, count) {
    const session = await new g.Session({ profile: true }).start();
    sessions.push(session);
    const where = (n) => `worker ${w}, kill ${n}`;
    // The first save on the profile, without a kill: step 0.
    let browser = await session.browser();
    let tab = await session.open(browser);
    await g.enterName(tab, NAME);
    await g.save(tab);
    assert.ok(g.samePair(g.pairOf(await tab.files(), NAME), steps[0]), 'the first save differs from the rehearsal\'s');
    await session.closeBrowser(browser);

    let k = 0; // the step on disk
    let shown = false; // "game saved!" on the page before the last kill
    for (let n = 0; n <= count; n++) {
      // The reopen: the load of the name finishes what a kill left.
      browser = await session.browser();
      tab = await session.open(browser);
      await g.enterName(tab, NAME);
      const pair = g.pairOf(await tab.files(), NAME);
      assert.deepEqual(pair.others, [], `${where(n)}: files left beside the pair after the load`);
      if (n > 0) {
        const [old, fresh] = [await step(k), await step(k + 1)];
        const was = g.samePair(pair, old) ? 'old' : g.samePair(pair, fresh) ? 'new' : null;
        assert.ok(was, `${where(n)}: the pair is neither the old nor the new one: text ` +
          `${pair.text?.equals(old.text) ? 'old' : pair.text?.equals(fresh.text) ? 'new' : 'neither'}, binary ` +
          `${pair.binary?.equals(old.binary) ? 'old' : pair.binary?.equals(fresh.binary) ? 'new' : 'neither'}`);
        if (shown) assert.equal(was, 'new', `${where(n)}: "game saved!" was shown before the kill, and the old pair stands`);
        if (was === 'new') k++;
        stats[was === 'new' ? 'kept' : 'old']++;
        stats.kills++;
        if (stats.kills % 10 === 0) console.log(`kills: ${progress()}`);
      } else {
        assert.ok(g.samePair(pair, steps[0]));
      }
      if (n === count) break;
      // One more spear, the save, and the kill at a random instant of it.
      const gold = 900 - 10 * (k + 1);
      await g.shop(tab, [['d', 'q', gold]], gold + 10);
      await g.saveKey(tab);
      let killing = false;
      shown = false;
      const looking = (async () => {
        while (!killing) {
          const log = await tab.rowLog().catch(() => null);
          if (log === null || killing) break;
          stats.looks++;
          if (log.includes(savedRow)) shown = true;
        }
      })();
      // Every other kill at a random instant of the save; the others as
      // soon as "game saved!" is drawn, when the save must already stand.
      if (n % 2 === 0) await h.sleep(Math.random() * WINDOW_MS);
      else if (await g.shown(tab).then(() => true, () => false)) shown = true;
      killing = true;
      await session.kill(browser);
      await looking;
      if (shown) stats.shown++;
    }
    await session.closeBrowser(browser);
  }

  const share = (w) => Math.floor(KILLS / WORKERS) + (w < KILLS % WORKERS ? 1 : 0);
  const results = await Promise.allSettled(Array.from({ length: WORKERS }, (_, w) => worker(w + 1, share(w))));
  for (const r of results) if (r.status === 'rejected') throw r.reason;
  console.log(`kills: ${progress()}; 0 mixed pairs, 0 files left over`);
  assert.equal(stats.kills, KILLS);
});
