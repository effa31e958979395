// The web build measured in headless Chromium (bench/web_bench.sh runs it
// beside the desktop window):
// - the bytes of a first visit: every file the page fetches, as stored, as
//   gzip -9 and as brotli -q 11 would send it, and what Chromium reports it
//   received (the DevTools protocol's encodedDataLength) from a plain server
//   and from one that compresses as a host would;
// - the time to the first page: from the navigation's start to the first
//   drawn frame that shows more than one colour, median of LOADS cold loads,
//   each in a new browser with a fresh profile; that frame's picture is read
//   with the window tests' decoder, to tell that it shows the title page;
// - key to page: from a key's dispatch (the keydown event's timestamp) to
//   the first drawn frame whose picture differs from the one before the key,
//   over KEYS keys "x" typed at the name prompt, median and 95th percentile.
// "Drawn" is when the page's last drawing call for a frame returns, read
// inside the page: a script that runs before the page's own wraps the
// canvas's drawing calls and, when the calls of one task are over, notes that
// time and the picture (followed from the pixels put, for a canvas drawn by
// putImageData alone, else read back from the canvas). "Rendered" is the
// browser's next rendering of the page after the drawing.
//
//   node bench/web_bench.mjs SITE_DIR   prints "name value" lines
//
// LOADS (default 15) and KEYS (default 40) choose the counts. The browser,
// its flags and the page's decoder are the web tests' (tests/web/lib).
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(here);
const site = path.resolve(process.argv[2] ?? path.join(root, 'build-web/site'));
const loads = Number(process.env.LOADS ?? 15);
const keys = Number(process.env.KEYS ?? 40);

// The web tests' harness: its static server, Chromium launch and decoder.
const h = createRequire(import.meta.url)('../tests/web/lib/harness.js');

const sleep = ms => new Promise(r => setTimeout(r, ms));
const out = (name, value) => console.log(`${name} ${value}`);

// ---- the site's files, and two servers ------------------------------------

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css' };

function siteFile(urlPath) {
  const rel = decodeURIComponent(urlPath.split('?')[0]).replace(/^\/+/, '') || 'index.html';
  const file = path.resolve(site, rel);
  if (!file.startsWith(site + path.sep)) return null;
  try {
    return fs.statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

const sizes = new Map(); // file -> {raw, gzip, br}
function sizesOf(file) {
  if (!sizes.has(file)) {
    const data = fs.readFileSync(file);
    const gzip = zlib.gzipSync(data, { level: 9 });
    const br = zlib.brotliCompressSync(data, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length },
    });
    sizes.set(file, { data, raw: data.length, gzip, br });
  }
  return sizes.get(file);
}

// A static server of the site; `compress` sends brotli or gzip when the
// browser accepts it, as a host's server would. Notes what it was asked for.
function serve(compress) {
  const asked = [];
  const server = http.createServer((req, res) => {
    const file = siteFile(req.url);
    asked.push({ url: req.url, file, accept: req.headers['accept-encoding'] ?? '' });
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    const s = sizesOf(file);
    const headers = { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' };
    let body = s.data;
    if (compress) {
      const accept = req.headers['accept-encoding'] ?? '';
      if (/\bbr\b/.test(accept)) (body = s.br), (headers['Content-Encoding'] = 'br');
      else if (/\bgzip\b/.test(accept)) (body = s.gzip), (headers['Content-Encoding'] = 'gzip');
      headers.Vary = 'Accept-Encoding';
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(body);
  });
  return new Promise(resolve =>
    server.listen(0, '127.0.0.1', () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, asked, close: () => server.close() }),
    ),
  );
}

// ---- in the page ----------------------------------------------------------

// Runs before the page's scripts. Every drawing call on a canvas (WebGL or
// 2D) marks the task as drawing; when the task's script is over (a
// microtask), the canvas is read back and the frame noted: the time of its
// first drawing call, and a hash of its pixels (and whether they are all one
// colour). Keydown events are noted with their timestamp and when the page
// saw them.
function watch() {
  const bench = (window.__bench = { frames: [], keys: [] });
  const copy = document.createElement('canvas');
  const copyContext = copy.getContext('2d', { willReadFrequently: true });
  // A canvas drawn by whole putImageData calls alone is followed in a copy
  // of its pixels kept here, which costs the page no reading back.
  const shadows = new WeakMap(); // canvas -> { width, height, data, version }
  let drawing = null;
  const picture = (canvas, shadow) => {
    if (shadow) return { width: shadow.width, height: shadow.height, px: new Uint32Array(shadow.data.buffer), hash: shadow.version };
    if (copy.width !== canvas.width || copy.height !== canvas.height)
      (copy.width = canvas.width), (copy.height = canvas.height);
    copyContext.drawImage(canvas, 0, 0);
    const px = new Uint32Array(copyContext.getImageData(0, 0, copy.width, copy.height).data.buffer);
    let hash = 2166136261 >>> 0;
    for (let i = 0; i < px.length; ++i) hash = Math.imul(hash ^ px[i], 16777619) >>> 0;
    return { width: copy.width, height: copy.height, px, hash };
  };
  const noteFrame = () => {
    const { canvas, at, onlyPuts, calls } = drawing;
    drawing = null;
    const done = performance.now();
    const shadow = onlyPuts ? shadows.get(canvas) : null;
    if (!onlyPuts) shadows.delete(canvas);
    const { width, height, px, hash } = picture(canvas, shadow);
    let uniform = false;
    if (!bench.firstPicture) {
      uniform = px.every(v => v === px[0]);
      if (!uniform) bench.firstPicture = { width, height, data: new Uint8Array(px.slice().buffer) };
    }
    const frame = { at, done, calls, read: performance.now(), hash, uniform, counter: window.tq?.frames ?? null, painted: null };
    bench.frames.push(frame);
    // The browser shows a frame at its next rendering: the animation frame's
    // callbacks, then the paint; a task posted from the callback runs after
    // the paint.
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (frame.painted = performance.now());
      channel.port2.postMessage(0);
    });
  };
  // A drawing call on CANVAS that began at T0 and took TOOK ms; the frame is
  // drawn when the last call of its task returns.
  const onDraw = (canvas, put, t0, took) => {
    if (!canvas || canvas === copy || !(canvas instanceof HTMLCanvasElement)) return;
    if (drawing) {
      drawing.onlyPuts &&= put;
      drawing.calls += took;
      drawing.at = t0 + took;
      return;
    }
    drawing = { canvas, at: t0 + took, onlyPuts: put, calls: took };
    queueMicrotask(noteFrame);
  };
  const wrap = (proto, names) => {
    for (const name of names) {
      const f = proto?.[name];
      if (typeof f !== 'function') continue;
      proto[name] = function (...args) {
        const t0 = performance.now();
        const r = f.apply(this, args);
        onDraw(this.canvas, false, t0, performance.now() - t0);
        return r;
      };
    }
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, dx, dy, ...dirty) {
    const t0 = performance.now();
    const r = put.call(this, image, dx, dy, ...dirty);
    const took = performance.now() - t0;
    const canvas = this.canvas;
    if (canvas === copy) return r;
    let shadow = shadows.get(canvas);
    if (!shadow || shadow.width !== canvas.width || shadow.height !== canvas.height) {
      shadow = { width: canvas.width, height: canvas.height, data: new Uint8ClampedArray(canvas.width * canvas.height * 4), version: 0 };
      shadows.set(canvas, shadow);
    }
    const whole = dirty.length === 0 && dx >= 0 && dy >= 0 && dx + image.width <= shadow.width && dy + image.height <= shadow.height;
    if (whole) {
      let changed = false;
      for (let y = 0; y < image.height; ++y) {
        const from = image.data.subarray(y * image.width * 4, (y + 1) * image.width * 4);
        const at = ((dy + y) * shadow.width + dx) * 4;
        const row = shadow.data.subarray(at, at + from.length);
        if (!changed) for (let i = 0; i < from.length; ++i) if (from[i] !== row[i]) { changed = true; break; }
        row.set(from);
      }
      if (changed) ++shadow.version;
    }
    onDraw(canvas, whole, t0, took);
    return r;
  };
  wrap(window.WebGLRenderingContext?.prototype, ['drawArrays', 'drawElements']);
  wrap(window.WebGL2RenderingContext?.prototype, ['drawArrays', 'drawElements', 'drawRangeElements']);
  wrap(window.CanvasRenderingContext2D?.prototype, ['drawImage', 'fillRect', 'fillText']);
  addEventListener('keydown', e => bench.keys.push({ stamp: e.timeStamp, seen: performance.now(), key: e.key }), true);

  // Where the time to the first page goes: when the WebAssembly module was
  // asked for and ready, how long the canvas's drawing context took to make,
  // when the browser's storage was opened and first read, and when the
  // canvas took the keyboard (first of each).
  const marks = (bench.marks = {});
  const mark = (name, t = performance.now()) => {
    if (!(name in marks)) marks[name] = t;
  };
  for (const name of ['instantiateStreaming', 'instantiate', 'compileStreaming', 'compile']) {
    const f = WebAssembly[name];
    if (typeof f !== 'function') continue;
    WebAssembly[name] = function (...args) {
      mark('wasm asked');
      const r = f.apply(this, args);
      r.then(() => mark('wasm ready'), () => {});
      return r;
    };
  }
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    if (this === copy) return getContext.apply(this, args);
    const t = performance.now();
    const r = getContext.apply(this, args);
    if (!('context made' in marks)) (marks['context asked'] = t), mark('context made');
    return r;
  };
  const transaction = window.IDBDatabase?.prototype.transaction;
  if (transaction)
    IDBDatabase.prototype.transaction = function (...args) {
      const r = transaction.apply(this, args);
      r.addEventListener('complete', () => mark('storage read'));
      return r;
    };
  // The program takes the keyboard for its canvas once it has started.
  const focus = HTMLElement.prototype.focus;
  HTMLElement.prototype.focus = function (...args) {
    if (this instanceof HTMLCanvasElement) mark('canvas focused');
    return focus.apply(this, args);
  };
  // How long the page's audio took to make (browsers allow it only after the
  // player acts, so a page makes it at the first key).
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Audio = window[name];
    if (typeof Audio !== 'function') continue;
    window[name] = class extends Audio {
      constructor(...args) {
        const t = performance.now();
        super(...args);
        bench.audio ??= { at: t, took: performance.now() - t };
      }
    };
  }
  const open = window.indexedDB && IDBFactory.prototype.open;
  if (open)
    IDBFactory.prototype.open = function (...args) {
      mark('storage asked');
      const r = open.apply(this, args);
      r.addEventListener('success', () => mark('storage open'));
      return r;
    };
}

// ---- browsers ---------------------------------------------------------------

// A cold load of `url` in a new browser with a fresh profile (the web
// tests' launch), up to the first page. Returns the tab (a harness Tab, with
// its browser's close) and what was measured: ms from navigation start (and
// from the browser's launch) to the first frame of more than one colour, the
// page that frame shows, the bytes Chromium received, and the marks.
async function coldLoad(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tq-web-bench-'));
  const launched = Date.now();
  const browser = await h.launch({ userDataDir: profile });
  const close = async () => {
    await h.close(browser);
    fs.rmSync(profile, { recursive: true, force: true });
  };
  try {
    const page = (await browser.pages())[0] ?? (await browser.newPage());
    const cdp = await page.createCDPSession();
    const tab = new h.Tab(page, cdp);
    const received = new Map(); // requestId -> {url, encoded, status}
    await cdp.send('Network.enable');
    cdp.on('Network.responseReceived', e =>
      received.set(e.requestId, { url: e.response.url, status: e.response.status, encoded: 0 }),
    );
    cdp.on('Network.loadingFinished', e => {
      const r = received.get(e.requestId);
      if (r) r.encoded = e.encodedDataLength;
    });
    await page.evaluateOnNewDocument(watch);
    await page.goto(url, { waitUntil: 'load', timeout: h.PATIENCE_MS });
    await tab.ready();
    await page.waitForFunction(() => window.__bench.frames.find(f => !f.uniform)?.painted, { timeout: h.PATIENCE_MS });
    const m = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const frames = window.__bench.frames;
      const first = frames.findIndex(f => !f.uniform);
      const pic = window.__bench.firstPicture;
      let bytes = '';
      for (let i = 0; i < pic.data.length; i += 0x8000)
        bytes += String.fromCharCode.apply(null, pic.data.subarray(i, i + 0x8000));
      return {
        origin: performance.timeOrigin,
        marks: {
          'html fetched': nav?.responseEnd,
          'page parsed': nav?.domContentLoadedEventStart,
          ...Object.fromEntries(
            performance.getEntriesByType('resource').map(e => [`${e.name.replace(/.*\//, '')} fetched`, e.responseEnd]),
          ),
          ...window.__bench.marks,
        },
        at: frames[first].at,
        calls: frames[first].calls,
        painted: frames[first].painted,
        before: first,
        picture: { width: pic.width, height: pic.height, rgba: btoa(bytes) },
      };
    });
    // The page that first frame shows, read by the window tests' decoder.
    const { width, height } = m.picture;
    const scale = Math.max(1, Math.min(Math.floor(width / h.WIDTH), Math.floor(height / h.HEIGHT)));
    const place = {
      scale,
      left: Math.max(0, Math.floor((width - h.WIDTH * scale) / 2)),
      top: Math.max(0, Math.floor((height - h.HEIGHT * scale) / 2)),
    };
    const shot = { width, height, rgba: Buffer.from(m.picture.rgba, 'base64') };
    const shown = await h.decodePicture(h.pageFromShot(shot, place).rgb);
    await sleep(300); // late requests (a favicon) count too
    return {
      tab,
      close,
      firstPage: m.at,
      fromLaunch: m.origin + m.at - launched,
      blankFrames: m.before,
      shown,
      firstPainted: m.painted,
      firstCalls: m.calls,
      marks: { ...m.marks, 'first page': m.at, 'first page painted': m.painted },
      received: [...received.values()],
    };
  } catch (e) {
    await close();
    throw e;
  }
}

// ---- figures ----------------------------------------------------------------

const median = v => {
  const s = [...v].sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};
const p95 = v => {
  const s = [...v].sort((a, b) => a - b);
  return s.length ? s[Math.ceil(s.length * 0.95) - 1] : NaN;
};
const ms = v => (Number.isFinite(v) ? v.toFixed(1) : '-');

async function main() {
  if (!fs.existsSync(path.join(site, 'index.html'))) {
    console.error(`web_bench: no site in ${site}`);
    process.exit(2);
  }
  const plain = await serve(false);
  const compressing = await serve(true);
  const tests = await h.serve(site);
  try {
    // Bytes: one cold load from each server.
    for (const [name, server] of [['plain', plain], ['compressed', compressing]]) {
      const load = await coldLoad(server.url);
      await load.close();
      const ok = load.received.filter(r => r.status === 200);
      out(`received_${name}`, ok.reduce((n, r) => n + r.encoded, 0));
      out(`received_${name}_all`, load.received.reduce((n, r) => n + r.encoded, 0));
      if (name === 'compressed') {
        const enc = new Set(server.asked.map(a => a.accept));
        out('accept_encoding', JSON.stringify([...enc].join(' | ')));
      }
    }
    const fetched = [...new Set(plain.asked.filter(a => a.file).map(a => a.file))];
    let raw = 0, gzip = 0, br = 0;
    for (const file of fetched) {
      const s = sizesOf(file);
      raw += s.raw, gzip += s.gzip.length, br += s.br.length;
      out(`file ${path.relative(site, file)}`, `${s.raw} ${s.gzip.length} ${s.br.length}`);
    }
    out('bytes_raw', raw);
    out('bytes_gzip', gzip);
    out('bytes_br', br);
    out('not_found', plain.asked.filter(a => !a.file).map(a => a.url).join(',') || '-');

    // The first page: cold loads from the web tests' plain server.
    const first = [], firstCalls = [], firstPainted = [], fromLaunch = [], blank = [], marks = {};
    let notTitle = 0;
    for (let i = 0; i < loads; ++i) {
      const load = await coldLoad(tests.url);
      first.push(load.firstPage), firstCalls.push(load.firstCalls), firstPainted.push(load.firstPainted), fromLaunch.push(load.fromLaunch), blank.push(load.blankFrames);
      if (!load.shown.text.includes('Tamberlow Quillmark')) {
        ++notTitle;
        console.error(`web_bench: the first page drawn is not the title page:\n${load.shown.text}`);
      }
      for (const [name, t] of Object.entries(load.marks)) if (t > 0) (marks[name] ??= []).push(t);
      await load.close();
      await sleep(300);
    }
    out('first_page_median', ms(median(first)));
    out('first_page_painted_median', ms(median(firstPainted)));
    out('first_page_drawing_calls', ms(median(firstCalls)));
    out('first_page_min', ms(Math.min(...first)));
    out('first_page_max', ms(Math.max(...first)));
    out('launch_to_first_page_median', ms(median(fromLaunch)));
    out('blank_frames_before_first_page', Math.max(...blank));
    out('first_page_not_title', notTitle);
    // The marks in the order of their medians, as "mark NAME MEDIAN_MS".
    for (const [name, t] of Object.entries(marks).sort((a, b) => median(a[1]) - median(b[1])))
      if (name !== 'favicon.ico fetched') out(`mark ${name.replace(/ /g, '_')}`, ms(median(t)));

    // Key to page at the name prompt.
    const load = await coldLoad(tests.url);
    const { tab } = load;
    const { page } = tab;
    try {
      await tab.waitMatch(/enter a save player name/);
      const typed = tab.last.text.split('\n').find(r => r.includes('enter a save player name'));
      await sleep(1000);
      const latency = [], delivery = [], painted = [], calls = [];
      let lost = 0;
      for (let i = 0; i < keys; ++i) {
        await sleep(200);
        const before = await page.evaluate(() => ({ frames: window.__bench.frames.length, keys: window.__bench.keys.length }));
        await tab.keys('x');
        const seen = await page
          .waitForFunction(
            b => {
              const m = window.__bench;
              const key = m.keys[b.keys];
              if (!key) return false;
              const last = m.frames[b.frames - 1];
              const changed = m.frames.slice(b.frames).find(f => !last || f.hash !== last.hash);
              return changed?.painted ? { key, at: changed.at, painted: changed.painted, calls: changed.calls } : false;
            },
            { timeout: 2000, polling: 5 },
            before,
          )
          .then(h => h.jsonValue())
          .catch(() => null);
        if (!seen) {
          ++lost;
          continue;
        }
        latency.push(seen.at - seen.key.stamp);
        painted.push(seen.painted - seen.key.stamp);
        calls.push(seen.calls);
        delivery.push(seen.key.seen - seen.key.stamp);
      }
      out('key_median', ms(median(latency)));
      out('key_p95', ms(p95(latency)));
      out('key_delivery_median', ms(median(delivery)));
      out('key_delivery_p95', ms(p95(delivery)));
      if (process.env.DEBUG) console.error(JSON.stringify({ latency, delivery, painted }));
      out('key_painted_median', ms(median(painted)));
      out('key_drawing_calls_median', ms(median(calls)));
      out('key_painted_p95', ms(p95(painted)));
      out('keys_lost', lost);
      out('first_key', ms(latency[0]));
      out('first_key_painted', ms(painted[0]));
      const audio = await page.evaluate(() => window.__bench.audio ?? null);
      out('audio_made_in', audio ? ms(audio.took) : '-');
      // What the bench itself costs the page: reading a frame back.
      out('readback_median', ms(median(await page.evaluate(() => window.__bench.frames.map(f => f.read - f.done)))));
      // Every key echoed: the prompt's row ends in as many more "x".
      const row = (await tab.read()).text.split('\n').find(r => r.includes('enter a save player name'));
      out('keys_echoed', row && typed ? (row.match(/x*$/)[0].length - typed.match(/x*$/)[0].length) : '-');
      // Frames drawn while nobody types (a page drawn only when it changes
      // draws none).
      const idleFrom = await page.evaluate(() => window.__bench.frames.length);
      await sleep(2000);
      out('frames_while_waiting_2s', (await page.evaluate(() => window.__bench.frames.length)) - idleFrom);
    } finally {
      await load.close();
    }
  } finally {
    plain.close();
    compressing.close();
    await tests.close();
  }
}

main().catch(e => {
  console.error(`web_bench: ${e.stack ?? e}`);
  process.exit(1);
});
