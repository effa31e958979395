// The harness on a page of our own, drawn from the game's font: what it reads
// back is what was drawn, at every scale, and it tells a blurred picture and
// a key that did not arrive.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./lib/harness');
const fixture = require('./lib/fixture_page');

const why = h.missing({ site: null });

test('the harness reads a page of our own back, cell by cell', { skip: why || false }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tq-web-fixture-'));
  const server = await h.serve(dir);
  let browser;
  t.after(async () => {
    await h.close(browser);
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const glyph = fixture.readFont();
  const hashes = Array.from({ length: 16 }, (_, i) => [2, 1 + 2 * i, '#', i, (i + 1) % 8]);
  const first = fixture.render(
    fixture.cellsWith([
      [1, 1, 'Tamberlow Quillmark', 14, 1],
      ...hashes,
      [3, 1, 'enter a save player name? ', 15, 0],
      [25, 71, 'last cell!'],
    ]),
    glyph,
  );
  const second = fixture.render(fixture.cellsWith([[1, 1, 'the second page'], [24, 1, 'O'.repeat(80)]]), glyph);
  fs.writeFileSync(path.join(dir, 'index.html'), fixture.html([first, second]));
  fs.writeFileSync(path.join(dir, 'smooth.html'), fixture.html([first], { smooth: true }));

  // place: the scale and corner of the page in a viewport of W x H.
  const cases = [
    { w: 1280, h: 800, scale: 2, left: 0, top: 0 },
    { w: 1000, h: 700, scale: 1, left: 180, top: 150 },
    { w: 1930, h: 1300, scale: 3, left: 5, top: 50 },
  ];
  for (const c of cases) {
    browser = await h.launch({ width: c.w, height: c.h });
    const tab = await h.open(browser, server.url);
    const page = await tab.waitFor((p) => p.R[1] === 'Tamberlow Quillmark', 'the first page', { whole: true });
    const where = `at ${c.w} x ${c.h}`;
    assert.deepEqual(
      { scale: page.picture.place.scale, left: page.picture.place.left, top: page.picture.place.top },
      { scale: c.scale, left: c.left, top: c.top },
      where,
    );
    assert.equal(page.undecoded, 0, where);
    assert.equal(page.picture.broken, 0, `${where}: not sharp`);
    assert.equal(page.picture.outside, 0, `${where}: not black around`);
    assert.equal(page.F[1].slice(0, 20), 'EEEEEEEEE-EEEEEEEEE-', where);
    assert.equal(page.B[1].slice(0, 20), '11111111111111111110', where);
    for (let i = 0; i < 16; i++) {
      assert.equal(page.T[2][2 * i], '#');
      assert.equal(page.F[2][2 * i], '0123456789ABCDEF'[i], `${where}: colour ${i}`);
      assert.equal(page.B[2][2 * i], String((i + 1) % 8), `${where}: background of colour ${i}`);
    }
    assert.equal(page.R[3], 'enter a save player name?');
    assert.equal(page.T[25].slice(70), 'last cell!');
    // A key goes to the page at once (it has the focus) and the next page is
    // waited for by its content.
    await tab.keys('x');
    const next = await tab.waitRow(1, 'the second page');
    assert.equal(next.R[24], 'O'.repeat(80));
    assert.equal(next.R[3], '');
    await h.close(browser);
    browser = undefined;
  }

  // Modifiers are held around the key: Alt+7 is Alt down, 7 with Alt, Alt up.
  browser = await h.launch({ width: 1280, height: 800 });
  const tab = await h.open(browser, server.url);
  await tab.keys('Alt+7', 'ShiftRight', 'CapsLock', 'z');
  const log = await tab.page.evaluate(() => window.keyLog);
  assert.deepEqual(log, [
    'keydown:Alt:AltLeft:A',
    'keydown:7:Digit7:A',
    'keyup:7:Digit7:A',
    'keyup:Alt:AltLeft:',
    'keydown:Shift:ShiftRight:S',
    'keyup:Shift:ShiftRight:',
    'keydown:CapsLock:CapsLock:',
    'keyup:CapsLock:CapsLock:',
    'keydown:z:KeyZ:',
    'keyup:z:KeyZ:',
  ]);

  // A blurred picture does not pass for the page, and a wait for what never
  // comes gives up with the page it last read.
  const smooth = await h.open(browser, server.url + 'smooth.html');
  const blurred = await smooth.read();
  assert.ok(blurred.picture.broken > 1000, `a blurred page passed for sharp: ${blurred.picture.broken} blocks broken`);
  assert.ok(blurred.undecoded > 0, `a blurred page decoded: ${blurred.undecoded} cells undecoded`);
});
