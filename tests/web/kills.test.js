// The browser killed (SIGKILL to Chromium's whole process tree) at random
// instants of a save, TQ_WEB_KILLS times (default 50), each followed by a
// reopen on the same profile folder and a load of the character: the pair is
// whole, the old one or the new one byte for byte, nothing is left beside
// it, and a save that showed "game saved!" before the kill is kept.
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
// The kill comes this many milliseconds (drawn evenly) after the save's key
// went out, the picture of the page taken just before it.
const WINDOW_MS = Number(process.env.TQ_WEB_KILL_WINDOW_MS || 400);
const NAME = 'Kim';

test(`the browser killed ${KILLS} times during a save`, { skip: why || false, timeout: 3 * 60 * 60000 }, async (t) => {
  const rehearsal = await new g.Session().start();
  const session = await new g.Session({ profile: true }).start();
  t.after(async () => {
    await session.stop();
    await rehearsal.stop();
  });

  // The pairs of the rehearsal: steps[k] after k spears.
  const rTab = await rehearsal.open(await rehearsal.browser());
  await g.enterName(rTab, NAME);
  await g.save(rTab);
  const steps = [g.pairOf(await rTab.files(), NAME)];
  async function step(k) {
    while (steps.length <= k) {
      const gold = 900 - 10 * steps.length;
      await g.shop(rTab, [['d', 'q', gold]], gold + 10);
      await g.save(rTab);
      steps.push(g.pairOf(await rTab.files(), NAME));
    }
    return steps[k];
  }

  // The first save on the profile, without a kill: step 0.
  let browser = await session.browser();
  let tab = await session.open(browser);
  await g.enterName(tab, NAME);
  await g.save(tab);
  assert.ok(g.samePair(g.pairOf(await tab.files(), NAME), steps[0]), 'the first save differs from the rehearsal\'s');
  await session.closeBrowser(browser);

  let k = 0; // the step on disk
  let shownBefore = false; // "game saved!" on the page just before the last kill
  const stats = { kept: 0, old: 0, shown: 0, journal: 0, unread: 0 };
  const started = Date.now();
  for (let kill = 1; kill <= KILLS; kill++) {
    browser = await session.browser();
    tab = await session.open(browser);
    await tab.waitFor(g.titleDrawn, 'title screen');
    // What the start left, before the name is given (a whole journal is
    // played at the start, or when the name is next loaded).
    const atStart = await tab.files();
    if (Object.keys(atStart).some((f) => !f.startsWith(`${NAME} qmk save `))) stats.journal++;
    await g.enterName(tab, NAME);
    const pair = g.pairOf(await tab.files(), NAME);
    assert.deepEqual(pair.others, [], `kill ${kill - 1}: files left beside the pair after the load`);
    if (kill > 1) {
      const old = await step(k);
      const fresh = await step(k + 1);
      const was = g.samePair(pair, old) ? 'old' : g.samePair(pair, fresh) ? 'new' : null;
      assert.ok(was, `kill ${kill - 1}: the pair is neither the old nor the new one: text ` +
        `${pair.text?.equals(old.text) ? 'old' : pair.text?.equals(fresh.text) ? 'new' : 'neither'}, binary ` +
        `${pair.binary?.equals(old.binary) ? 'old' : pair.binary?.equals(fresh.binary) ? 'new' : 'neither'}`);
      if (shownBefore) assert.equal(was, 'new', `kill ${kill - 1}: "game saved!" was shown, and the old pair stands`);
      if (was === 'new') {
        k++;
        stats.kept++;
      } else stats.old++;
    } else {
      assert.ok(g.samePair(pair, steps[0]));
    }
    // One more spear, then the save and the kill.
    const gold = 900 - 10 * (k + 1);
    await g.shop(tab, [['d', 'q', gold]], gold + 10);
    await tab.keys('8');
    await h.sleep(Math.random() * WINDOW_MS);
    const look = tab.read().then(
      (p) => p,
      () => null,
    );
    await h.sleep(Math.random() * 30);
    await session.kill(browser);
    const seen = await look;
    shownBefore = !!seen && seen.R[20] === 'game saved!';
    if (shownBefore) stats.shown++;
    if (!seen) stats.unread++;
    if (kill % 10 === 0)
      console.log(`kills: ${kill} in ${Math.round((Date.now() - started) / 1000)} s; new pair ${stats.kept}, old pair ${stats.old}, ` +
        `"game saved!" seen before the kill ${stats.shown}, a journal at the title ${stats.journal}`);
  }
  // The last kill's reopen.
  browser = await session.browser();
  tab = await session.open(browser);
  await g.enterName(tab, NAME);
  const pair = g.pairOf(await tab.files(), NAME);
  const was = g.samePair(pair, await step(k)) ? 'old' : g.samePair(pair, await step(k + 1)) ? 'new' : null;
  assert.ok(was, `kill ${KILLS}: the pair is neither the old nor the new one`);
  if (shownBefore) assert.equal(was, 'new', `kill ${KILLS}: "game saved!" was shown, and the old pair stands`);
  stats[was === 'new' ? 'kept' : 'old']++;
  assert.deepEqual(pair.others, []);
  console.log(`kills: ${KILLS} in ${Math.round((Date.now() - started) / 1000)} s: the new pair stood ${stats.kept} times, the old ${stats.old}; ` +
    `"game saved!" seen before the kill ${stats.shown} times (no picture ${stats.unread}); a journal still there at the next title ${stats.journal} times; ` +
    `0 mixed pairs, 0 files left over`);
});
