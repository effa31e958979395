// The web tests' harness: a plain static server for a built site, headless
// Chromium driven through the DevTools protocol (puppeteer-core), the page
// read back from the canvas's pixels with the window tests' cell decoder,
// and real key events typed at it.
//
//   const h = require('./lib/harness');
//   const server = await h.serve('build-web/site');
//   const browser = await h.launch();             // or launch({ userDataDir })
//   const tab = await h.open(browser, server.url); // a Tab: page reading and keys
//   await tab.waitRow(3, 'enter a save player name?');
//   await tab.type('Ada'); await tab.keys('Enter');
//   ...; await h.close(browser); await server.close();
//
// Nothing here concludes from a duration: every wait ends as soon as the page
// shows what it waits for, and gives up only after `PATIENCE_MS`, a limit
// that only catches a hang.
'use strict';

const fs = require('node:fs');
const fsp = require('node:fs/promises');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { promisify } = require('node:util');
const puppeteer = require('puppeteer-core');
const { PNG } = require('pngjs');

const execFileP = promisify(execFile);

const ROOT = path.resolve(__dirname, '..', '..', '..');
const PATIENCE_MS = Number(process.env.TQ_PATIENCE_MS || 60000);
const CHROMIUM = process.env.TQ_CHROMIUM || '/usr/bin/chromium';
// The window tests' probe, whose `decode FILE.ppm` reads a 640 x 400 picture
// back into the page, cell by cell.
const PROBE = process.env.TQ_WINDOW_PROBE || path.join(ROOT, 'build', 'window_probe');
const SITE = process.env.TQ_WEB_SITE || path.join(ROOT, 'build-web', 'site');
const WIDTH = 640;
const HEIGHT = 400;

// ---- the static server ------------------------------------------------------

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.css': 'text/css',
  '.png': 'image/png',
  '.json': 'application/json',
  '.data': 'application/octet-stream',
};

// serve(FOLDER): a plain static server of FOLDER on a free port of
// 127.0.0.1, with no headers beyond the type and length (as
// `python3 -m http.server` serves). Resolves to { url, port, close() }.
// `stats.bytes` counts the bytes sent.
async function serve(folder) {
  const root = path.resolve(folder);
  const stats = { requests: 0, bytes: 0 };
  const server = http.createServer(async (req, res) => {
    stats.requests++;
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, rel);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await fsp.readFile(file);
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
      });
      stats.bytes += body.length;
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    port,
    stats,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

// ---- the browser ------------------------------------------------------------

// launch({ userDataDir, width, height }): headless Chromium (Debian's, or
// TQ_CHROMIUM) at device scale factor 1 with a viewport of WIDTH x HEIGHT
// (default 800 x 500: the page at scale 1, which reads fastest). Its process is the leader of a
// process group of its own (`pid`), which `kill` ends whole.
async function launch(options = {}) {
  const width = options.width || 800;
  const height = options.height || 500;
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir: options.userDataDir,
    defaultViewport: { width, height, deviceScaleFactor: 1 },
    // The tests end the browser themselves; puppeteer's own handlers would
    // outlive a test that ends it on purpose.
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
    protocolTimeout: PATIENCE_MS * 3,
    args: [
      '--no-sandbox',
      `--window-size=${width},${height}`,
      '--force-device-scale-factor=1',
      // WebGL through the software renderer where there is no GPU.
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
      // A page in a background tab keeps running (the two-tab test).
      '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows',
      '--no-first-run',
      '--no-default-browser-check',
      '--disable-crash-reporter',
      '--disable-breakpad',
      '--autoplay-policy=user-gesture-required',
      ...(options.args || []),
    ],
  });
  return browser;
}

// The process id of the browser (the leader of its process group).
function browserPid(browser) {
  const p = browser.process();
  return p ? p.pid : undefined;
}

// The ids of every process whose command line names PROFILE (a
// --user-data-dir), the browser's whole tree included.
function processesOfProfile(profile) {
  const ids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${entry}/cmdline`, 'latin1');
      if (cmd.includes(profile)) ids.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return ids;
}

// kill(browser, profile): SIGKILL to the browser's process group at once,
// then to any process still naming its profile; resolves when none is left.
async function kill(browser, profile) {
  const pid = browserPid(browser);
  try {
    process.kill(-pid, 'SIGKILL');
  } catch {
    // already gone
  }
  const until = Date.now() + PATIENCE_MS;
  for (;;) {
    const left = profile ? processesOfProfile(profile) : [];
    let leaderAlive = true;
    try {
      process.kill(pid, 0);
    } catch {
      leaderAlive = false;
    }
    // A zombie leader counts as gone: its parent (this process) reaps it.
    if (leaderAlive && fs.existsSync(`/proc/${pid}/status`)) {
      const state = fs.readFileSync(`/proc/${pid}/status`, 'latin1').match(/^State:\s+(\S)/m);
      if (state && state[1] === 'Z') leaderAlive = false;
    }
    if (!leaderAlive && left.length === 0) break;
    for (const id of left) {
      try {
        process.kill(id, 'SIGKILL');
      } catch {
        // gone meanwhile
      }
    }
    if (Date.now() > until) throw new Error(`processes of ${profile} still alive: ${left.join(' ')}`);
    await sleep(20);
  }
  try {
    browser.disconnect();
  } catch {
    // the connection went with the process
  }
}

// close(browser): ends the browser in order (a no-op when it is gone), and
// by SIGKILL when it does not end.
async function close(browser) {
  if (!browser) return;
  const pid = browserPid(browser);
  try {
    await withTimeout(browser.close(), 20000, 'browser.close');
  } catch {
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {
      // gone
    }
  }
}

// ---- reading the page --------------------------------------------------------

// The page as the window tests read it: T, F, B (rows 1-25 as elements 1-25:
// text, foreground and background colour digits), R (the rows without
// trailing blanks), text (those rows joined by line ends), cursor ("row,col"
// or ""), undecoded (cells that matched no glyph).
function parseDecoded(out) {
  const page = { T: [''], F: [''], B: [''], R: [''], cursor: '', undecoded: -1 };
  for (const line of out.split('\n')) {
    const tag = line.slice(0, 2);
    const rest = line.slice(2);
    if (tag === 'T|') {
      page.T.push(rest);
      page.R.push(rest.replace(/ +$/, ''));
    } else if (tag === 'F|') page.F.push(rest);
    else if (tag === 'B|') page.B.push(rest);
    else if (tag === 'C|') page.cursor = rest;
    else if (tag === 'U|') page.undecoded = Number(rest);
  }
  if (page.T.length !== 26) throw new Error(`the decoder gave ${page.T.length - 1} rows`);
  page.text = page.R.slice(1).join('\n');
  return page;
}

// A binary PPM (P6) of RGB bytes.
function ppm(width, height, rgb) {
  return Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`, 'latin1'), rgb]);
}

let shotCount = 0;
const shotDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tq-web-shots-'));
process.on('exit', () => fs.rmSync(shotDir, { recursive: true, force: true }));

// decodePicture(rgb): a 640 x 400 RGB picture read back into the page by
// the window tests' decoder.
async function decodePicture(rgb) {
  const file = path.join(shotDir, `shot-${process.pid}-${shotCount++}.ppm`);
  await fsp.writeFile(file, ppm(WIDTH, HEIGHT, rgb));
  try {
    const { stdout } = await execFileP(PROBE, ['decode', file], { maxBuffer: 1 << 20 });
    return parseDecoded(stdout);
  } finally {
    await fsp.rm(file, { force: true });
  }
}

// The canvas's place in the viewport, and the viewport's size.
async function canvasBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('page');
    if (!c) return null;
    const r = c.getBoundingClientRect();
    return {
      left: r.left,
      top: r.top,
      width: r.width,
      height: r.height,
      viewportWidth: document.documentElement.clientWidth,
      viewportHeight: document.documentElement.clientHeight,
      dpr: window.devicePixelRatio,
    };
  });
}

// screenshot(tab, CLIP): the viewport as it is composited (or the CLIP
// rectangle of it, {x, y, width, height}), through the DevTools protocol,
// at device scale factor 1: { width, height, rgba }.
async function screenshot(tab, clip) {
  const params = { format: 'png', fromSurface: true, optimizeForSpeed: true };
  if (clip) params.clip = { ...clip, scale: 1 };
  const { data } = await tab.cdp.send('Page.captureScreenshot', params);
  const png = PNG.sync.read(Buffer.from(data, 'base64'));
  return { width: png.width, height: png.height, rgba: png.data };
}

// The picture of the page in a screenshot, placed at PLACE = { scale, left,
// top }: 640 x 400 RGB, each pixel the top-left of its SCALE x SCALE block;
// `broken` counts the blocks that are not one colour (a blurred, not sharp,
// picture), `outside` the pixels around the picture that are not black.
function pageFromShot(shot, place) {
  const { scale, left, top } = place;
  const rgb = Buffer.alloc(WIDTH * HEIGHT * 3);
  let broken = 0;
  const at = (x, y) => (y * shot.width + x) * 4;
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const sx = left + x * scale;
      const sy = top + y * scale;
      const i = at(sx, sy);
      const o = (y * WIDTH + x) * 3;
      rgb[o] = shot.rgba[i];
      rgb[o + 1] = shot.rgba[i + 1];
      rgb[o + 2] = shot.rgba[i + 2];
      if (scale > 1) {
        let same = true;
        for (let dy = 0; dy < scale && same; dy++)
          for (let dx = 0; dx < scale && same; dx++) {
            const j = at(sx + dx, sy + dy);
            same = shot.rgba[j] === shot.rgba[i] && shot.rgba[j + 1] === shot.rgba[i + 1] && shot.rgba[j + 2] === shot.rgba[i + 2];
          }
        if (!same) broken++;
      }
    }
  }
  let outside = 0;
  for (let y = 0; y < shot.height; y++)
    for (let x = 0; x < shot.width; x++) {
      if (x >= left && x < left + WIDTH * scale && y >= top && y < top + HEIGHT * scale) continue;
      const i = at(x, y);
      if (shot.rgba[i] || shot.rgba[i + 1] || shot.rgba[i + 2]) outside++;
    }
  return { rgb, broken, outside };
}

// ---- a tab -----------------------------------------------------------------

class Tab {
  constructor(page, cdp) {
    this.page = page;
    this.cdp = cdp;
    this.last = null; // the page last read
    this.lastFrames = undefined;
    this.consoleLines = [];
    this.errors = [];
    page.on('console', (m) => this.consoleLines.push(m.text()));
    page.on('pageerror', (e) => this.errors.push(String(e && e.message ? e.message : e)));
  }

  // The canvas's place: { scale, left, top, box } (whole pixels), or
  // throws when the canvas is not drawn at a whole scale of 640 x 400.
  async place() {
    const box = await canvasBox(this.page);
    if (!box) throw new Error('no canvas #page on the page');
    const scale = box.width / WIDTH;
    if (!Number.isInteger(scale) || box.height !== HEIGHT * scale || !Number.isInteger(box.left) || !Number.isInteger(box.top))
      throw new Error(`the canvas is not a whole scale of 640 x 400 at whole pixels: ${JSON.stringify(box)}`);
    return { scale, left: box.left, top: box.top, box };
  }

  // read({ whole }): the page now, from the canvas's pixels (a screenshot
  // of the canvas alone, or of the whole viewport with `whole`). Also sets
  // `picture` ({ broken, outside, place }): the blocks of the scale that are
  // not one colour, and with `whole` the pixels around the page that are
  // not black.
  async read({ whole = false } = {}) {
    const stamp = await this.frames();
    const place = await this.place();
    const { scale, left, top } = place;
    const shot = whole
      ? await screenshot(this)
      : await screenshot(this, { x: left, y: top, width: WIDTH * scale, height: HEIGHT * scale });
    const pic = pageFromShot(shot, whole ? place : { scale, left: 0, top: 0 });
    const page = await decodePicture(pic.rgb);
    page.picture = { broken: pic.broken, outside: whole ? pic.outside : undefined, place, shotWidth: shot.width, shotHeight: shot.height };
    // The pages drawn before the picture was taken: the picture shows
    // every page up to that one, or a later one.
    page.stamp = stamp;
    this.last = page;
    return page;
  }

  // A hash of the pixels of text row ROW as the canvas holds them now, read
  // inside the page (a few milliseconds, where a picture through the
  // DevTools protocol takes a hundred or more): for telling quickly whether
  // a row shows what it showed before.
  async rowHash(row) {
    return this.page.evaluate((r) => {
      const c = document.getElementById('page');
      const d = c.getContext('2d').getImageData(0, (r - 1) * 16, 640, 16).data;
      let x = 0x811c9dc5;
      for (let i = 0; i < d.length; i++) x = Math.imul(x ^ d[i], 0x01000193) >>> 0;
      return x;
    }, row);
  }

  // logRow(ROW): from now on, every picture of text row ROW put on the
  // canvas is logged in order, as its hash (rowHash's); rowLog() gives the
  // log. A page that stood only for a moment is in it too.
  async logRow(row) {
    await this.page.evaluate((r) => {
      const ctx = document.getElementById('page').getContext('2d');
      const hash = (d) => {
        let x = 0x811c9dc5;
        for (let i = 0; i < d.length; i++) x = Math.imul(x ^ d[i], 0x01000193) >>> 0;
        return x;
      };
      if (!ctx.tqPut) ctx.tqPut = ctx.putImageData;
      window.tqRowLog = [];
      window.tqRowTimes = [];
      ctx.putImageData = function (image, dx, dy, ...rest) {
        ctx.tqPut.call(ctx, image, dx, dy, ...rest);
        if (dy <= (r - 1) * 16 && dy + image.height >= r * 16) {
          window.tqRowLog.push(hash(ctx.getImageData(0, (r - 1) * 16, 640, 16).data));
          window.tqRowTimes.push(performance.now());
        }
      };
    }, row);
  }

  async rowLog() {
    return this.page.evaluate(() => window.tqRowLog.slice());
  }

  // The log with the page's time of each picture (performance.now(), ms).
  async rowTimes() {
    return this.page.evaluate(() => window.tqRowLog.map((h, i) => [h, window.tqRowTimes[i]]));
  }

  // Waits inside the page (a few milliseconds a look) until the row log
  // holds N pictures.
  async waitRowLog(n) {
    await this.page.waitForFunction((k) => window.tqRowLog.length >= k, { polling: 5, timeout: PATIENCE_MS }, n);
  }

  // The number of pages drawn (window.tq.frames), or undefined on a page
  // without the hooks.
  async frames() {
    return this.page.evaluate(() => (window.tq && typeof window.tq.frames === 'number' ? window.tq.frames : undefined));
  }

  // waitFor(PREDICATE, WHAT): reads the page each time a new one is drawn
  // (or every 50 ms on a page without the hooks) until PREDICATE(page) is
  // true; resolves to that page. Fails after PATIENCE_MS with the page last
  // read.
  async waitFor(predicate, what = 'the page', options = {}) {
    const until = Date.now() + PATIENCE_MS;
    let seen;
    for (;;) {
      const frames = await this.frames();
      const page = await this.read(options);
      if (predicate(page)) return page;
      if (Date.now() > until) throw new PageError(`no ${what} within ${PATIENCE_MS} ms`, page, this);
      if (frames === undefined || frames === seen) {
        // Nothing new drawn since the last look: wait for the next page.
        if (frames !== undefined) {
          await this.page
            .waitForFunction((f) => window.tq.frames !== f || window.tq.ended, { polling: 20, timeout: Math.max(1, until - Date.now()) }, frames)
            .catch(() => {});
        } else {
          await sleep(50);
        }
      }
      seen = frames;
    }
  }

  waitRow(row, text) {
    return this.waitFor((p) => p.R[row] === text, `row ${row} reading "${text}"`);
  }

  waitMatch(regex) {
    return this.waitFor((p) => regex.test(p.text), `page matching ${regex}`);
  }

  // keys(KEY...): presses each key (puppeteer's names: "Enter", "Space",
  // "Shift", "ControlRight", "a", "7"...). "Alt+7" holds the modifiers
  // before the "+" while the last key is pressed.
  async keys(...names) {
    for (const name of names) {
      const parts = name.length > 1 && name.includes('+') ? name.split('+') : [name];
      const key = parts.pop();
      for (const m of parts) await this.page.keyboard.down(m);
      await this.page.keyboard.press(key === 'Space' ? ' ' : key);
      for (const m of parts.reverse()) await this.page.keyboard.up(m);
    }
  }

  // type(TEXT): types the characters one by one as key presses.
  async type(text) {
    for (const ch of text) await this.keys(ch === ' ' ? 'Space' : ch);
  }

  // The game's files as stored in the browser (window.tq.files()): an
  // object of name -> Buffer.
  async files() {
    const out = await this.page.evaluate(async () => {
      const f = await window.tq.files();
      const o = {};
      for (const [name, bytes] of Object.entries(f)) {
        let s = '';
        for (let i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
        o[name] = btoa(s);
      }
      return o;
    });
    const files = {};
    for (const [name, b64] of Object.entries(out)) files[name] = Buffer.from(b64, 'base64');
    return files;
  }

  // waitFiles(PREDICATE, WHAT): the files once PREDICATE(files) holds: a
  // write the game made without a save (a new game's, say) is stored by
  // the browser a moment later.
  async waitFiles(predicate, what = 'the files') {
    const until = Date.now() + PATIENCE_MS;
    for (;;) {
      const files = await this.files();
      if (predicate(files)) return files;
      if (Date.now() > until) throw new Error(`no ${what} within ${PATIENCE_MS} ms: ${Object.keys(files).join(', ')}`);
      await sleep(50);
    }
  }

  // Waits for window.tq.ready (the first page drawn).
  async ready() {
    await this.page.waitForFunction(() => !!(window.tq && window.tq.ready), { timeout: PATIENCE_MS });
    await withTimeout(this.page.evaluate(() => window.tq.ready.then(() => true)), PATIENCE_MS, 'window.tq.ready');
  }

  // Brings the tab to the front, and has it take itself for focused even
  // when another tab is in front (two tabs played side by side).
  async focus() {
    await this.page.bringToFront();
    await this.cdp.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  }

  // Where a failure stands: the page last read, the browser's console.
  describe() {
    const lines = [];
    if (this.last) {
      lines.push('--- the page last read:');
      this.last.R.slice(1).forEach((r, i) => lines.push(`${String(i + 1).padStart(6)}\t${r}`));
    }
    if (this.errors.length) lines.push('--- page errors:', ...this.errors.slice(-10));
    if (this.consoleLines.length) lines.push('--- the console (last 20 lines):', ...this.consoleLines.slice(-20));
    return lines.join('\n');
  }
}

class PageError extends Error {
  constructor(message, page, tab) {
    super(`${message}\n${tab.describe()}`);
    this.page = page;
  }
}

// open(browser, url, { ready }): a new tab at URL (the first blank tab
// reused), wrapped in a Tab; waits for window.tq.ready unless ready is false.
async function open(browser, url, options = {}) {
  const pages = await browser.pages();
  const page = pages.length === 1 && pages[0].url() === 'about:blank' ? pages[0] : await browser.newPage();
  const cdp = await page.createCDPSession();
  const tab = new Tab(page, cdp);
  await page.goto(url, { waitUntil: 'load', timeout: PATIENCE_MS });
  if (options.ready !== false) await tab.ready();
  return tab;
}

// ---- small things -------------------------------------------------------------

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
    }),
  ]);
}

// Whether the tools a web test needs are there: { ok, why }.
function missing({ site = SITE } = {}) {
  if (!fs.existsSync(CHROMIUM)) return `no browser at ${CHROMIUM}`;
  if (!fs.existsSync(PROBE)) return `no decoder at ${PROBE} (build window_probe in build/)`;
  if (site && !fs.existsSync(path.join(site, 'index.html'))) return `no site at ${site} (scripts/build-web.sh)`;
  return '';
}

module.exports = {
  ROOT,
  SITE,
  PROBE,
  PATIENCE_MS,
  WIDTH,
  HEIGHT,
  serve,
  launch,
  open,
  close,
  kill,
  browserPid,
  processesOfProfile,
  decodePicture,
  parseDecoded,
  pageFromShot,
  ppm,
  screenshot,
  missing,
  sleep,
  withTimeout,
  Tab,
  PageError,
};
