// Two tabs of the site are two programs sharing one folder: each reads what
// the other saved, and saves made at the same moment leave one whole pair,
// the one or the other, never a mix and nothing left over.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./lib/harness');
const g = require('./lib/game');

const why = h.missing();
const NAME = 'Duo';
const ROUNDS = 5;

test('two tabs saving the same character', { skip: why || false }, async (t) => {
  const session = await new g.Session().start();
  t.after(() => session.stop());
  const browser = await session.browser();
  const a = await session.open(browser);
  await a.focus();
  await g.enterName(a, NAME);
  await g.shop(a, [['d', 'q', 890]], 900);
  await g.save(a);
  const pairA = g.pairOf(await a.files(), NAME);
  assert.deepEqual(pairA.others, []);

  // The second tab loads what the first saved, and saves more.
  const b = await session.open(browser);
  await b.focus();
  await g.enterName(b, NAME);
  let items = await g.items(b);
  assert.match(items.R[2], /^q - STONE SPEAR +f -$/, 'the second tab did not read the first tab\'s save');
  await g.shop(b, [['h', 'w', 590]], 890);
  await g.save(b);
  const pairB = g.pairOf(await b.files(), NAME);
  assert.ok(!pairB.text.equals(pairA.text) && !pairB.binary.equals(pairA.binary), 'the second save changed neither file');

  // The first tab, loading the name again, reads the second tab's save.
  await a.focus();
  await a.keys('9');
  await g.enterName(a, NAME);
  items = await g.items(a);
  assert.match(items.R[3], /^w - POTION +g -$/, 'the first tab did not read the second tab\'s save');
  await g.shop(a, [['x', 'e', 555]], 590);
  await g.save(a);
  const pairA2 = g.pairOf(await a.files(), NAME);
  assert.ok(!pairA2.text.equals(pairB.text) && !pairA2.binary.equals(pairB.binary));
  await b.focus();
  await g.save(b);
  assert.ok(g.samePair(g.pairOf(await b.files(), NAME), pairB), 'a save of the second tab alone is not its pair');

  // Both save at once, ROUNDS times: the pair is one of the two, whole.
  const stands = { first: 0, second: 0 };
  for (let round = 1; round <= ROUNDS; round++) {
    await a.focus();
    await g.saveKey(a);
    await b.focus();
    await g.saveKey(b);
    for (const tab of [a, b]) {
      await tab.focus();
      await g.shown(tab);
      await tab.keys(g.SKIP);
      await g.waitMain(tab);
    }
    const now = g.pairOf(await a.files(), NAME);
    assert.deepEqual(now.others, [], `round ${round}: files left beside the pair`);
    if (g.samePair(now, pairA2)) stands.first++;
    else if (g.samePair(now, pairB)) stands.second++;
    else
      assert.fail(`round ${round}: the pair is neither tab's save: text ${now.text.equals(pairA2.text) ? 'first' : now.text.equals(pairB.text) ? 'second' : 'neither'}, ` +
        `binary ${now.binary.equals(pairA2.binary) ? 'first' : now.binary.equals(pairB.binary) ? 'second' : 'neither'}`);
    const other = g.pairOf(await b.files(), NAME);
    assert.ok(g.samePair(other, now), `round ${round}: the two tabs read different files`);
  }
  console.log(`two tabs: of ${ROUNDS} saves at once, the first tab's stood ${stands.first} times, the second's ${stands.second}`);
});
