// Keys in the browser as on the desktop: the key table, modifiers that end a
// pause and give no key, Alt with a key giving nothing to the game, and no
// key lost. The key accounting is the window tests' demo built for the web:
// it prints every key it reads as its codes, and for a pause how long it
// lasted and when a key went down, on its own clock.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');
const g = require('./lib/game');

const DEMO_SITE = process.env.TQ_WEB_DEMO_SITE || path.join(h.ROOT, 'build-web', 'probe-site');
const whyGame = h.missing();
const whyDemo = h.missing({ site: DEMO_SITE });
const TRIALS = 5;

// The demo's report of a pause on row R: { ms, keyMs } (keyMs null: no key
// went down during it).
function report(page, r) {
  const m = /^paused (\d+) ms, (?:key at (\d+) ms|no key)$/.exec(page.R[r]);
  assert.ok(m, `row ${r} is "${page.R[r]}", expected a pause's report`);
  return { ms: Number(m[1]), keyMs: m[2] === undefined ? null : Number(m[2]) };
}

// Whether KEY ended the pause of REP (true), or the trial tells nothing
// (false: the key came too late for the program to tell); a key that went
// down in the first half of the pause and did not end it fails.
function conclusive(key, rep, what = 'the pause') {
  if (rep.keyMs !== null && rep.ms < 3000) return true;
  if (rep.keyMs !== null && rep.keyMs <= 1500) assert.fail(`${key} went down ${rep.keyMs} ms into ${what} and did not end it: it lasted ${rep.ms} ms`);
  assert.ok(rep.ms >= 3000, `${what} ended after ${rep.ms} ms without a key`);
  console.log(`note: ${key} came ${rep.keyMs !== null ? `${rep.keyMs} ms into` : 'after'} ${what} (${rep.ms} ms): trying again`);
  return false;
}

const pauseBegan = (p) => p.R[1] === 'pause' && p.R[2] === '' && p.R[3] === '';

test('the demo: the key table, pauses ended by modifiers, and no key lost', { skip: whyDemo || false }, async (t) => {
  const session = await new g.Session({ site: DEMO_SITE }).start();
  t.after(() => session.stop());
  const tab = await session.open(await session.browser());
  // send(KEY...): types the keys; every key that goes down must reach the
  // program at once (the probe counts them as the page hands them over).
  const downs = () => tab.page.evaluate(() => window.tqProbe.downs);
  async function send(...names) {
    const before = await downs();
    await tab.keys(...names);
    const got = (await downs()) - before;
    const want = names.reduce((n, k) => n + (k.length > 1 && k.includes('+') ? k.split('+').length : 1), 0);
    assert.equal(got, want, `of the keys ${names.join(' ')} (${want} going down) the program received ${got}`);
  }

  let page = await tab.waitRow(3, 'name?');
  assert.equal(page.cursor, '3,7', 'a text cursor after the prompt');

  await t.test('line input: Alt with a key and modifiers type nothing', async () => {
    await send('A', 'd', 'a', 'Alt+a', 'Alt+7', 'ShiftLeft', 'Backspace');
    await send('a', ',', 'Space', '"', 'x', '"'); // a comma outside quotes cannot be typed
    await send('Enter');
    page = await tab.waitRow(4, 'typed: Ada "x"');
    assert.equal(page.cursor, '', 'a text cursor after the line input');
  });

  // keyTable(CASES): types the keys of [key, "key CODES"] and waits for
  // their rows, in order, at the bottom of what the demo printed; in groups
  // the key buffer (15 keys) holds whole.
  async function keyTable(cases) {
    await send(...cases.map(([k]) => k));
    const atBottom = (p) => {
      let last = 24;
      while (last > 0 && p.R[last] === '') last--;
      return cases.every(([, want], i) => p.R[last - cases.length + 1 + i] === want);
    };
    page = await tab.waitFor((p) => atBottom(p) || p.text.includes('Unhandled'), `the rows ${cases.map(([, w]) => w).join(' / ')}`);
    assert.ok(atBottom(page), 'an error box');
    return page;
  }

  await t.test('the key table', async () => {
    await keyTable([
      ['ArrowUp', 'key 0,72'], ['ArrowDown', 'key 0,80'], ['ArrowLeft', 'key 0,75'], ['ArrowRight', 'key 0,77'],
      ['Home', 'key 0,71'], ['End', 'key 0,79'], ['PageUp', 'key 0,73'], ['PageDown', 'key 0,81'],
      ['Insert', 'key 0,82'], ['Delete', 'key 0,83'], ['F1', 'key 0,59'], ['F10', 'key 0,68'],
      ['F11', 'key 0,133'], ['F12', 'key 0,134'],
    ]);
    await keyTable([
      ['ShiftLeft', null], ['ControlLeft', null], ['AltLeft', null],
      ['Control+a', 'key 1'], ['Backspace', 'key 8'], ['Tab', 'key 9'], ['Escape', 'key 27'], ['Enter', 'key 13'],
      ['z', 'key 122'], ['Shift+Z', 'key 90'],
    ].filter(([, want]) => want !== null));
    // Alt with a key gives code 0 and the key's scan code; Ctrl with Alt
    // counts as Alt; modifiers alone give nothing.
    await send('ShiftRight', 'ControlRight', 'AltRight', 'CapsLock', 'CapsLock');
    page = await keyTable([
      ['Alt+7', 'key 0,126'], ['Alt+a', 'key 0,30'], ['Alt+F1', 'key 0,104'], ['Alt+ArrowUp', 'key 0,152'],
      ['Control+Alt+b', 'key 0,48'], ['Alt+Minus', 'key 0,130'], ['z', 'key 122'],
    ]);
    assert.equal(page.R[16], 'key 90', 'a modifier alone gave a key');
    assert.equal(page.R[23], 'key 122');
  });

  await t.test('Shift, Ctrl, Alt and Caps Lock end a pause and give no key', async () => {
    for (const key of ['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'CapsLock']) {
      let told = false;
      for (let trial = 1; trial <= TRIALS && !told; trial++) {
        await send('p');
        // The key goes out as soon as the pause runs (the probe tells).
        await tab.page.waitForFunction(() => window.tqProbe.pausing === true, { polling: 5, timeout: h.PATIENCE_MS });
        await send(key);
        page = await tab.waitFor((p) => p.R[2] !== '', 'the pause\'s report');
        if (!conclusive(key, report(page, 2))) continue;
        told = true;
        // The key left no key behind: "1" is the first key the demo prints.
        await tab.keys('1');
        page = await tab.waitFor((p) => p.R[3] !== '', 'a key after the pause');
        assert.equal(page.R[3], 'key 49', `${key} gave a key`);
      }
      assert.ok(told, `${key}: in ${TRIALS} pauses it never went down early enough to tell`);
    }
    // Without a key the pause runs its time.
    await tab.keys('p');
    await tab.waitFor(pauseBegan, 'a pause begun');
    page = await tab.waitFor((p) => p.R[2] !== '', 'the pause\'s report');
    const rep = report(page, 2);
    assert.equal(rep.keyMs, null, `a key went down in a pause without a key: ${page.R[2]}`);
    assert.ok(rep.ms >= 3000, `a pause without a key lasted ${rep.ms} ms`);
  });

  await t.test('no key is lost: 10 bursts of 14 keys, each key read in order', async () => {
    // Letters and digits the demo prints as their codes; each burst fits
    // the key buffer, and goes out once the last one was read.
    const alphabet = 'abcfghijklmnorstuvwxyz0123456789'; // not d, e, p, q: the demo's commands
    let n = 0;
    for (let burst = 0; burst < 10; burst++) {
      const chars = Array.from({ length: 14 }, () => alphabet[n++ % alphabet.length]);
      page = await keyTable(chars.map((c) => [c, `key ${c.charCodeAt(0)}`]));
    }
  });
});

test('the game: a modifier ends a pause, Alt+7 gives nothing', { skip: whyGame || false }, async (t) => {
  const session = await new g.Session().start();
  t.after(() => session.stop());
  const tab = await session.open(await session.browser());
  const main = await g.enterName(tab, 'Kay Lee');
  await g.shop(tab, [['d', 'q', 890]], 900);

  await t.test('Alt+7 then 3: the shop straight from the main screen', async () => {
    // Had Alt+7 given a 7, the stats screen would come first, wait for a
    // key, and the 3 would end it and then open the shop.
    // Every page's row 1 from here on is logged as it is drawn: the shop's
    // must be the first after the main screen's.
    await tab.logRow(1);
    await tab.keys('Alt+7', '3');
    const shop = await tab.waitFor(g.shopDrawn, 'the shop');
    assert.equal(shop.R[1], '==========shop============================================');
    const shopRow = await tab.rowHash(1);
    const log = await tab.rowLog();
    assert.ok(log.length > 0 && log.every((x) => x === shopRow), `${log.length - log.filter((x) => x === shopRow).length} other page(s) drawn between the main screen and the shop`);
    await tab.keys('Space');
    const back = await g.waitMain(tab);
    assert.equal(back.text, main.text, 'the main screen differs');
  });

  await t.test('Shift, Ctrl and Caps Lock end the 5-second pause of the items screen', async () => {
    await tab.keys('6');
    const items = await tab.waitFor(g.itemsDrawn, 'items screen');
    assert.match(items.R[2], /^q - STONE SPEAR +f -$/);
    // Row 15 is logged with the page's time of each picture: the message
    // drawn as its pause begins, the row drawn blank again as the items
    // screen comes back. Back before 5 s: the key ended the pause. Later
    // tells nothing unless the key went down in the first half of it.
    for (const key of ['ShiftLeft', 'ControlLeft', 'CapsLock']) {
      let told = false;
      for (let trial = 1; trial <= TRIALS && !told; trial++) {
        await tab.logRow(15);
        await tab.keys('q');
        await tab.waitRowLog(1);
        const down = await tab.page.evaluate(() => performance.now());
        await tab.keys(key);
        const back = await tab.waitFor((p) => g.itemsDrawn(p) && p.R[15] === '', 'the items screen back');
        assert.equal(back.text, items.text, `${key}: the items screen differs after the pause`);
        const log = await tab.rowTimes();
        assert.equal(log.length, 2, `${key}: row 15 drawn ${log.length} times`);
        const lasted = log[1][1] - log[0][1];
        const keyAt = down - log[0][1];
        if (lasted < 5000) told = true;
        else if (keyAt < 2500) assert.fail(`${key} went down ${Math.round(keyAt)} ms into the pause and did not end it: it lasted ${Math.round(lasted)} ms`);
        else console.log(`note: ${key} went down ${Math.round(keyAt)} ms into the pause (${Math.round(lasted)} ms): trying again`);
      }
      assert.ok(told, `${key}: in ${TRIALS} pauses it never went down early enough to tell`);
    }
    await tab.keys('Space');
    const back = await g.waitMain(tab);
    assert.match(back.R[1], /^ 12 continues left \|score: 0$/);
  });
});
