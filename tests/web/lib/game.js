// The game's screens as the web tests read them, and a session of the site:
// a static server of build-web/site, a browser (optionally on a profile
// folder of its own, kept between browsers), and the tabs opened on it.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness');
const fixture = require('./fixture_page');

// The key that ends a pause early and gives no key (as the window tests'
// Control_R): every screen those pauses lead to ignores it.
const SKIP = 'ControlRight';

const MAIN_LAST = '0 - end game and go to scoreboard';
const mainDrawn = (p) => p.R[19] === MAIN_LAST && p.R[20] === '';
const shopDrawn = (p) => /^gold you have: \d+$/.test(p.R[20]) && p.R[21] === '';
const itemsDrawn = (p) => p.R[14] === '============press space to go to main screen============' && p.R[15] === '';
const tableDrawn = (p) => p.R[13] === 'n - no' && p.R[11] === 'Try again?';
const titleDrawn = (p) => p.R[3] === 'enter a save player name?';

function tmpdir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A session: `start()` serves the site; `browser()` launches (with the
// profile folder when `profile` is set); `stop()` ends every browser and
// the server, also after a failure (call it from t.after).
class Session {
  constructor({ site = h.SITE, profile = false, width, height } = {}) {
    this.site = site;
    this.profile = profile ? tmpdir('tq-web-profile-') : undefined;
    this.size = { width, height };
    this.browsers = new Set();
  }

  async start() {
    this.server = await h.serve(this.site);
    return this;
  }

  async browser(options = {}) {
    const b = await h.launch({ userDataDir: this.profile, ...this.size, ...options });
    this.browsers.add(b);
    return b;
  }

  async open(browser, options = {}) {
    return h.open(browser, this.server.url + (options.path || ''), options);
  }

  async kill(browser) {
    await h.kill(browser, this.profile);
    this.browsers.delete(browser);
  }

  async closeBrowser(browser) {
    await h.close(browser);
    this.browsers.delete(browser);
  }

  async stop() {
    for (const b of this.browsers) {
      if (this.profile) await h.kill(b, this.profile).catch(() => {});
      else await h.close(b);
    }
    this.browsers.clear();
    if (this.server) await this.server.close();
    if (this.profile) fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// ---- steps of play, on a Tab ------------------------------------------------

async function waitMain(tab) {
  return tab.waitFor(mainDrawn, 'main screen');
}

// From the title screen: types NAME and Enter; resolves to the main screen.
async function enterName(tab, name) {
  await tab.waitFor(titleDrawn, 'title screen');
  await tab.type(name);
  await tab.keys('Enter');
  return waitMain(tab);
}

// In the shop: buys the item of KEY and stores it at PLACE (none for an
// armor); resolves to the shop screen showing GOLD.
async function buy(tab, key, place, gold) {
  await tab.keys(key);
  if (place) {
    await tab.waitRow(13, 's -');
    await tab.keys(place);
  }
  return tab.waitRow(20, `gold you have: ${gold}`);
}

// From the main screen: the shop, PURCHASES ([key, place, gold after]),
// then back to the main screen.
async function shop(tab, purchases, goldBefore) {
  await tab.keys('3');
  await tab.waitRow(20, `gold you have: ${goldBefore}`);
  for (const [key, place, gold] of purchases) await buy(tab, key, place, gold);
  await tab.keys('Space');
  return waitMain(tab);
}

// The hash (Tab.rowHash's) of row 20 showing "game saved!" in white on
// black, as the font draws it.
let savedHash;
function savedRowHash() {
  if (savedHash === undefined) {
    const rgba = fixture.render(fixture.cellsWith([[20, 1, 'game saved!', 15, 0]]));
    const d = rgba.subarray(19 * 16 * 640 * 4, 20 * 16 * 640 * 4);
    let x = 0x811c9dc5;
    for (let i = 0; i < d.length; i++) x = Math.imul(x ^ d[i], 0x01000193) >>> 0;
    savedHash = x;
  }
  return savedHash;
}

// saveKey(tab): from the main screen, key "8" with row 20 logged as drawn;
// shown(tab) then waits (inside the page) until "game saved!" has been
// drawn, however briefly it stood.
async function saveKey(tab) {
  await tab.logRow(20);
  await tab.keys('8');
}
async function shown(tab) {
  await tab.page.waitForFunction((x) => window.tqRowLog.includes(x), { polling: 5, timeout: h.PATIENCE_MS }, savedRowHash());
}

// From the main screen: saves, waits for "game saved!", ends its pause.
async function save(tab) {
  await saveKey(tab);
  await shown(tab);
  await tab.keys(SKIP);
  return waitMain(tab);
}

// The items screen's place rows from the main screen, and back.
async function items(tab) {
  await tab.keys('6');
  const p = await tab.waitFor(itemsDrawn, 'items screen');
  await tab.keys('Space');
  await waitMain(tab);
  return p;
}

// The game's files of one character: [text, binary] as Buffers (undefined
// when missing), and the names of the other files.
function pairOf(files, name) {
  const text = files[`${name} qmk save a.dat`];
  const binary = files[`${name} qmk save b.dat`];
  return { text, binary, others: Object.keys(files).filter((f) => !f.startsWith(`${name} qmk save `)) };
}

function samePair(a, b) {
  return !!(a.text && b.text && a.binary && b.binary && a.text.equals(b.text) && a.binary.equals(b.binary));
}

// The 4-byte float at 1-based byte position P of a binary file.
function floatAt(buf, p) {
  return buf.length >= p + 3 ? buf.readFloatLE(p - 1) : 0;
}

module.exports = {
  SKIP,
  Session,
  mainDrawn,
  shopDrawn,
  itemsDrawn,
  tableDrawn,
  titleDrawn,
  waitMain,
  enterName,
  buy,
  shop,
  save,
  saveKey,
  shown,
  savedRowHash,
  items,
  pairOf,
  samePair,
  floatAt,
  tmpdir,
};
