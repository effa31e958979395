// The files the browser keeps are the desktop program's, byte for byte, for
// the same keys: a new character, three purchases (an armor among them), a
// save and a visit of the high-score table. The desktop side is the real
// program in its window under Xvfb, played by the window tests' driver
// (desktop_files.sh).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFile } = require('node:child_process');
const h = require('./lib/harness');
const g = require('./lib/game');

const PROGRAM = process.env.TQ_PROGRAM || path.join(h.ROOT, 'build', 'tamberlow');
const why = h.missing() || (fs.existsSync(PROGRAM) ? '' : `no desktop program at ${PROGRAM}`);

function desktopFiles(out) {
  return new Promise((resolve, reject) => {
    execFile(path.join(__dirname, 'desktop_files.sh'), [h.PROBE, PROGRAM, out], { timeout: 10 * 60000 }, (err, stdout) => {
      if (err && err.code === 77) resolve(null);
      else if (err) reject(new Error(`desktop_files.sh: ${err.message}\n${stdout}`));
      else resolve(stdout);
    });
  });
}

test('the files of a new character, a purchase, a save and the high-score table are the desktop\'s', { skip: why || false }, async (t) => {
  const out = g.tmpdir('tq-web-desktop-files-');
  const session = await new g.Session().start();
  t.after(async () => {
    await session.stop();
    fs.rmSync(out, { recursive: true, force: true });
  });
  let web;
  const [desktop] = await Promise.all([
    desktopFiles(out),
    (async () => {
      const tab = await session.open(await session.browser());
      await g.enterName(tab, 'Ada Quill');
      await g.shop(tab, [['d', 'q', 890], ['h', 'w', 590], ['y', null, 90]], 900);
      await g.save(tab);
      await tab.keys('0');
      await tab.waitFor(g.tableDrawn, 'high-score table');
      await tab.keys('n');
      await tab.page.waitForFunction(() => window.tq.ended === true, { timeout: h.PATIENCE_MS });
      web = await tab.files();
    })(),
  ]);
  if (desktop === null) return t.skip('no Xvfb for the desktop program');
  const names = fs.readdirSync(out).filter((f) => f.endsWith('.dat')).sort();
  assert.deepEqual(names, [
    'Ada Quill qmk save a.dat',
    'Ada Quill qmk save b.dat',
    'high score data save a.dat',
    'high score data save b.dat',
  ]);
  // The same names, nothing left beside them (no journal), the same bytes.
  assert.deepEqual(Object.keys(web).sort(), names);
  for (const name of names) {
    const want = fs.readFileSync(path.join(out, name));
    assert.ok(web[name].equals(want), `${name}: the browser's ${web[name].length} bytes differ from the desktop's ${want.length}\n` +
      `  browser: ${web[name].toString('hex')}\n  desktop: ${want.toString('hex')}`);
  }
});
