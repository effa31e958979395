// A page of our own for testing the harness without the game: a text page
// drawn from the same console font as the game's, in the 16 colours, on a
// canvas #page, with window.tq hooks (frames, ready) and a key log.
'use strict';

const fs = require('node:fs');
const zlib = require('node:zlib');

const FONT = process.env.TQ_CONSOLE_FONT || '/usr/share/consolefonts/default8x16.psf.gz';

const PALETTE = [
  [0x00, 0x00, 0x00], [0x00, 0x00, 0xaa], [0x00, 0xaa, 0x00], [0x00, 0xaa, 0xaa],
  [0xaa, 0x00, 0x00], [0xaa, 0x00, 0xaa], [0xaa, 0x55, 0x00], [0xaa, 0xaa, 0xaa],
  [0x55, 0x55, 0x55], [0x55, 0x55, 0xff], [0x55, 0xff, 0x55], [0x55, 0xff, 0xff],
  [0xff, 0x55, 0x55], [0xff, 0x55, 0xff], [0xff, 0xff, 0x55], [0xff, 0xff, 0xff],
];

// The 256 glyphs of 16 bytes of a PC screen font (version 1 or 2).
function readFont(file = FONT) {
  let data = fs.readFileSync(file);
  if (data[0] === 0x1f && data[1] === 0x8b) data = zlib.gunzipSync(data);
  if (data[0] === 0x36 && data[1] === 0x04) {
    if (data[3] !== 16) throw new Error('not an 8 x 16 font');
    return (code) => data.subarray(4 + code * 16, 4 + code * 16 + 16);
  }
  if (data.readUInt32LE(0) === 0x864ab572) {
    const header = data.readUInt32LE(8);
    const bytesPerGlyph = data.readUInt32LE(20);
    if (data.readUInt32LE(24) !== 16 || data.readUInt32LE(28) !== 8) throw new Error('not an 8 x 16 font');
    return (code) => data.subarray(header + code * bytesPerGlyph, header + code * bytesPerGlyph + 16);
  }
  throw new Error(`${file}: not a PC screen font`);
}

// cells: an array of 25 rows, each an array of 80 { ch, fg, bg } (code page
// 437 codes, colour numbers). Returns 640 x 400 RGBA.
function render(cells, glyph = readFont()) {
  const rgba = new Uint8ClampedArray(640 * 400 * 4);
  for (let r = 0; r < 25; r++)
    for (let c = 0; c < 80; c++) {
      const { ch, fg, bg } = cells[r][c];
      const g = glyph(ch);
      for (let y = 0; y < 16; y++)
        for (let x = 0; x < 8; x++) {
          const on = g[y] & (0x80 >> x);
          const [R, G, B] = PALETTE[on ? fg : bg];
          const i = ((r * 16 + y) * 640 + c * 8 + x) * 4;
          rgba[i] = R;
          rgba[i + 1] = G;
          rgba[i + 2] = B;
          rgba[i + 3] = 255;
        }
    }
  return rgba;
}

// A blank page (white on black) with TEXTS written: [row, col, text, fg, bg].
function cellsWith(texts) {
  const cells = Array.from({ length: 25 }, () => Array.from({ length: 80 }, () => ({ ch: 32, fg: 15, bg: 0 })));
  for (const [row, col, text, fg = 15, bg = 0] of texts)
    for (let i = 0; i < text.length; i++) cells[row - 1][col - 1 + i] = { ch: text.charCodeAt(i), fg, bg };
  return cells;
}

// The HTML of a page that shows PICTURES (RGBA of 640 x 400 each, the first
// at once, the next at every key) on a canvas #page at the largest whole
// scale that fits, centred on black; `smooth` draws it blurred instead
// (a fault for the harness to find). Every key event is logged in
// window.keyLog as "type:key:code:modifiers".
function html(pictures, { smooth = false } = {}) {
  const b64 = pictures.map((p) => Buffer.from(p.buffer, p.byteOffset, p.byteLength).toString('base64'));
  return `<!doctype html><html><head><meta charset="utf-8"><title>Untitled</title>
<style>html,body{margin:0;height:100%;background:#000;overflow:hidden}
canvas{position:absolute;outline:none;image-rendering:${smooth ? 'auto' : 'pixelated'}}</style></head>
<body><canvas id="page" width="640" height="400" tabindex="0"></canvas><script>
const pics = ${JSON.stringify(b64)}.map(s => Uint8ClampedArray.from(atob(s), c => c.charCodeAt(0)));
const canvas = document.getElementById('page');
const ctx = canvas.getContext('2d');
let shown = 0, resolveReady;
window.keyLog = [];
window.tq = { frames: 0, ended: false, ready: new Promise(r => resolveReady = r) };
function draw() {
  ctx.putImageData(new ImageData(pics[Math.min(shown, pics.length - 1)], 640, 400), 0, 0);
  window.tq.frames++;
}
function place() {
  const w = innerWidth, h = innerHeight;
  const s = Math.max(1, Math.min(Math.floor(w / 640), Math.floor(h / 400)));
  canvas.style.width = 640 * s + 'px'; canvas.style.height = 400 * s + 'px';
  canvas.style.left = Math.max(0, Math.floor((w - 640 * s) / 2)) + 'px';
  canvas.style.top = Math.max(0, Math.floor((h - 400 * s) / 2)) + 'px';
}
addEventListener('resize', place);
function log(e) {
  const m = (e.altKey ? 'A' : '') + (e.ctrlKey ? 'C' : '') + (e.shiftKey ? 'S' : '');
  keyLog.push(e.type + ':' + e.key + ':' + e.code + ':' + m);
}
addEventListener('keydown', e => { log(e); if (!['Shift','Control','Alt','CapsLock'].includes(e.key)) { shown++; draw(); } e.preventDefault(); });
addEventListener('keyup', log);
place(); draw(); canvas.focus(); resolveReady();
</script></body></html>`;
}

module.exports = { readFont, render, cellsWith, html, PALETTE };
