// The page around the game: the canvas and its size, the keys, the game's
// waits, the tunes, the folder kept by the browser (IndexedDB), saves
// downloaded and added, and the end. Loaded before the program's own script,
// which calls in through the object TQ.
'use strict';

var TQ = (function () {
  const canvas = document.getElementById('page');
  const status = document.getElementById('status');
  const message = document.getElementById('message');
  const bar = document.getElementById('bar');
  const context = canvas.getContext('2d', { alpha: false });
  const rowImage = context.createImageData(640, 16);

  let readyResolve;
  const hooks = {
    ready: new Promise((resolve) => { readyResolve = resolve; }),
    ended: false,
    frames: 0,
    files: () => files.stored(),
  };
  window.tq = hooks;

  let running = false;  // the program has started and not ended
  let ended = false;

  // ---- the page's place: the largest whole scale that fits, centred ----

  // The scale counts the screen's own pixels, so that every pixel of the
  // picture is a square of whole screen pixels on any screen.
  let scale = 1;
  let ratio = 1;
  function layout() {
    if (!running && !ended) return;
    ratio = window.devicePixelRatio || 1;
    const width = Math.floor(document.documentElement.clientWidth * ratio);
    const height = Math.floor(document.documentElement.clientHeight * ratio);
    const area = Math.max(1, height - Math.ceil(bar.offsetHeight * ratio));
    scale = Module._tq_web_place(width, area, 0);
    const left = Module._tq_web_place(width, area, 1);
    const top = Module._tq_web_place(width, area, 2);
    canvas.style.width = (640 * scale) / ratio + 'px';
    canvas.style.height = (400 * scale) / ratio + 'px';
    canvas.style.left = left / ratio + 'px';
    canvas.style.top = top / ratio + 'px';
    bar.style.top = (top + 400 * scale) / ratio + 'px';
    canvas.style.visibility = 'visible';
  }
  window.addEventListener('resize', layout);

  // ---- drawing ----

  function putRows(rgba, mask) {
    for (let row = 0; row < 25; ++row) {
      if (!(mask & (1 << row))) continue;
      const start = rgba + row * 640 * 16 * 4;
      rowImage.data.set(HEAPU8.subarray(start, start + 640 * 16 * 4));
      context.putImageData(rowImage, 0, row * 16);
    }
    hooks.frames += 1;
    if (hooks.frames === 1) readyResolve();
  }

  // Blinking characters (none of the game's own screens has them): a timer
  // while the page holds some.
  let blinkTimer = null;
  function blink(on) {
    if (on && blinkTimer === null) blinkTimer = setInterval(() => Module._tq_web_blink_tick(), 67);
    if (!on && blinkTimer !== null) {
      clearInterval(blinkTimer);
      blinkTimer = null;
    }
  }

  // ---- the game's waits ----

  let wake = null;
  function wakeGame() {
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
  }
  function wait(ms) {
    return new Promise((resolve) => {
      let timer = null;
      wake = () => {
        if (timer !== null) clearTimeout(timer);
        resolve();
      };
      if (ms >= 0) timer = setTimeout(wakeGame, ms);
    });
  }

  // ---- keys ----

  // Keys without a character, in the order of tq::NamedKey.
  const named = ['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F11', 'F12',
    'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown',
    'Insert', 'Delete', 'Clear'];
  const controlChars = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27 };

  function onKeyDown(event) {
    // Once the game has ended, the keys are the browser's again (F5 and
    // Ctrl+R reload).
    if (!running) return;
    event.preventDefault();
    event.stopPropagation();
    // The key goes to the game first: making the audio can take long.
    setTimeout(() => sound.start(), 0);
    // AltGr types characters: it is neither Alt nor Ctrl (some systems
    // report it as both).
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const ctrl = event.ctrlKey && !altGraph ? 1 : 0;
    const alt = event.altKey && !altGraph ? 1 : 0;
    const key = event.key;
    let kind = 0;
    let code = 0;
    if (key in controlChars) {
      kind = 1;
      code = controlChars[key];
    } else if (named.indexOf(key) >= 0) {
      kind = 2;
      code = named.indexOf(key);
    } else if (key.length >= 1 && [...key].length === 1 && key.codePointAt(0) >= 32) {
      const c = key.codePointAt(0);
      // A character beyond Latin-1 (the euro sign, ...) gives no key.
      if (c <= 255 && !(c >= 127 && c < 160)) {
        kind = 1;
        code = c;
      }
    }
    Module._tq_web_key(kind, code, ctrl, alt);
    wakeGame();
  }
  window.addEventListener('keydown', onKeyDown, true);
  // Nothing of a key reaches the browser's own shortcuts, where a page may
  // keep it.
  const swallow = (event) => {
    if (!running) return;
    event.preventDefault();
    event.stopPropagation();
  };
  window.addEventListener('keypress', swallow, true);
  window.addEventListener('keyup', swallow, true);

  canvas.addEventListener('click', (event) => {
    setTimeout(() => sound.start(), 0);
    canvas.focus();
    if (!running) return;
    const box = canvas.getBoundingClientRect();
    Module._tq_web_click(Math.floor((event.clientX - box.left) * ratio), Math.floor((event.clientY - box.top) * ratio), scale);
    wakeGame();
  });
  canvas.addEventListener('contextmenu', swallow);

  // ---- tunes ----

  const sound = {
    context: null,
    until: 0,  // when what is queued ends, on the context's clock
    start() {
      try {
        if (!this.context) {
          const Context = window.AudioContext || window.webkitAudioContext;
          if (!Context) return;
          this.context = new Context();
        }
        if (this.context.state === 'suspended') this.context.resume();
      } catch (e) {
        this.context = null;  // no audio device: the game plays silent
      }
    },
    // 16-bit stereo at 44100 a second: queued after what still plays. The
    // milliseconds of sound still queued before it.
    queue(samples, count) {
      const c = this.context;
      if (!c || c.state !== 'running' || count < 2) return 0;
      try {
        const frames = count >> 1;
        const buffer = c.createBuffer(2, frames, 44100);
        const left = buffer.getChannelData(0);
        const right = buffer.getChannelData(1);
        const pcm = HEAP16.subarray(samples >> 1, (samples >> 1) + count);
        for (let i = 0; i < frames; ++i) {
          left[i] = pcm[2 * i] / 32768;
          right[i] = pcm[2 * i + 1] / 32768;
        }
        const now = c.currentTime;
        const queued = Math.max(0, this.until - now) * 1000;
        const source = c.createBufferSource();
        source.buffer = buffer;
        source.connect(c.destination);
        const at = Math.max(now, this.until);
        source.start(at);
        this.until = at + frames / 44100;
        return queued;
      } catch (e) {
        return 0;
      }
    },
  };

  // ---- the folder kept by the browser ----

  const folder = '/game';
  const lockName = 'tamberlow-folder';
  // The storage keeps only bytes: a file read back from it is made as a
  // program with the usual umask (022) makes its files, writable by its
  // owner alone (the file code trusts no journal that others may write).
  const fileMode = 0o644;
  const gameFile = /^(?:[^/\\]* qmk save [ab]\.dat|high score data save [ab]\.dat)$/;

  const files = {
    db: null,
    known: new Set(),  // the names this tab knows to be stored
    held: false,       // this tab's program holds the folder's lock
    epoch: 0,          // counts this tab's takings of the lock and its stores
    release: null,
    channel: null,
    kept: false,

    openDatabase() {
      return new Promise((resolve, reject) => {
        const request = indexedDB.open('tamberlow', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('files');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error('blocked'));
      });
    },

    // Every record, in one transaction: {name: bytes}.
    readAll(names) {
      return new Promise((resolve, reject) => {
        if (!this.db) return reject(new Error('no storage'));
        const t = this.db.transaction('files', 'readonly');
        const store = t.objectStore('files');
        const out = {};
        if (names) {
          for (const n of names) {
            const r = store.get(n);
            r.onsuccess = () => { out[n] = r.result; };
          }
        } else {
          const keys = store.getAllKeys();
          const values = store.getAll();
          values.onsuccess = () => {
            keys.result.forEach((k, i) => { out[k] = values.result[i]; });
          };
        }
        t.oncomplete = () => resolve(out);
        t.onerror = () => reject(t.error);
        t.onabort = () => reject(t.error || new Error('aborted'));
      });
    },

    // Puts and removes in one transaction that the browser commits durably.
    write(puts, removes) {
      return new Promise((resolve, reject) => {
        if (!this.db) return reject(new Error('no storage'));
        const t = this.db.transaction('files', 'readwrite', { durability: 'strict' });
        try {
          const store = t.objectStore('files');
          for (const [name, bytes] of puts) store.put(bytes, name);
          for (const name of removes) store.delete(name);
        } catch (e) {
          t.abort();  // all or nothing
          reject(e);
          return;
        }
        t.oncomplete = () => resolve();
        t.onerror = () => reject(t.error);
        t.onabort = () => reject(t.error || new Error('aborted'));
      });
    },

    path(name) { return folder + '/' + name; },
    namesHere() {
      return Module.FS.readdir(folder).filter((n) => n !== '.' && n !== '..' &&
        Module.FS.isFile(Module.FS.lstat(this.path(n)).mode));
    },

    // Lays stored records over the folder: a name stored is written, a name
    // this tab knew stored and now gone is removed.
    apply(records, names) {
      const FS = Module.FS;
      for (const name of names) {
        // Only plain names of this folder (nothing else is ever stored).
        if (typeof name !== 'string' || !name || name === '.' || name === '..' || /[/\0]/.test(name)) continue;
        const bytes = records[name];
        const p = this.path(name);
        if (bytes !== undefined) {
          let same = false;
          try {
            const now = FS.readFile(p);
            same = now.length === bytes.length && now.every((b, i) => b === bytes[i]);
          } catch (e) {}
          if (!same) FS.writeFile(p, bytes, { mode: fileMode });
          this.known.add(name);
        } else if (this.known.has(name)) {
          try { FS.unlink(p); } catch (e) {}
          this.known.delete(name);
        }
      }
    },

    async refreshAll() {
      const records = await this.readAll(null);
      const names = new Set([...Object.keys(records), ...this.known]);
      this.apply(records, names);
    },

    async start() {
      Module.FS.mkdir(folder);
      // Listening first: what another tab stores while this one reads is
      // read again.
      if (typeof BroadcastChannel !== 'undefined') {
        this.channel = new BroadcastChannel('tamberlow');
        this.channel.onmessage = (event) => this.othersSaved(event.data);
      }
      try {
        this.db = await this.openDatabase();
        this.db.onversionchange = () => this.db.close();
        const records = await this.readAll(null);
        this.apply(records, Object.keys(records));
      } catch (e) {
        this.db = null;
        say('This browser keeps no files for this page: saves will fail.');
      }
    },

    // Once something is saved: asks the browser to keep the site's storage
    // even when the disk runs short (it may otherwise clear it).
    keep() {
      if (this.kept) return;
      this.kept = true;
      try {
        if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
      } catch (e) {}
    },

    tell(names) {
      if (this.channel && names.length) this.channel.postMessage(names);
    },

    // Another tab stored these names: read them again while this tab's
    // program neither holds the lock nor waits for it (taking the lock reads
    // everything again anyway).
    async othersSaved(names) {
      if (ended || this.held || !Array.isArray(names)) return;
      const epoch = this.epoch;
      try {
        const records = await this.readAll(names);
        // Read before this tab took the lock or stored: already older.
        if (!this.held && this.epoch === epoch) this.apply(records, names);
      } catch (e) {}
    },

    // fsync of a descriptor: 0 once durable, 1 when the storage failed.
    async sync(fd) {
      const FS = Module.FS;
      try {
        const stream = FS.getStream(fd);
        if (!stream) return 1;
        const node = stream.node;
        const p = FS.getPath(node);
        if (FS.isDir(node.mode)) {
          if (p === folder) await this.syncFolder();
          return 0;
        }
        const slash = p.lastIndexOf('/');
        if (p.slice(0, slash) !== folder) return 0;
        let here = null;
        try { here = FS.lookupPath(p).node; } catch (e) {}
        if (here !== node) return 0;  // removed or replaced: nothing of it to keep
        const name = p.slice(slash + 1);
        this.epoch += 1;
        await this.write([[name, FS.readFile(p)]], []);
        this.known.add(name);
        this.tell([name]);
        this.keep();
        return 0;
      } catch (e) {
        return 1;
      }
    },

    async syncFolder() {
      const here = this.namesHere();
      const stored = Object.keys(await this.readAll(null));
      const storedSet = new Set(stored);
      const hereSet = new Set(here);
      const puts = here.filter((n) => !storedSet.has(n)).map((n) => [n, Module.FS.readFile(this.path(n))]);
      // Only what this tab knew stored is removed: another tab's new file
      // that this one has not read yet stays.
      const removes = stored.filter((n) => !hereSet.has(n) && this.known.has(n));
      if (!puts.length && !removes.length) return;
      this.epoch += 1;
      await this.write(puts, removes);
      for (const [n] of puts) this.known.add(n);
      for (const n of removes) this.known.delete(n);
      this.tell([...puts.map(([n]) => n), ...removes]);
    },

    // flock on the folder: 0 held, 1 busy, 2 no locks in this browser.
    async lock(wait) {
      if (this.held) return 0;
      if (!navigator.locks) return 2;
      const got = await new Promise((resolve) => {
        navigator.locks.request(lockName, wait ? {} : { ifAvailable: true }, (lock) => {
          if (!lock) {
            resolve(false);
            return undefined;
          }
          return new Promise((release) => {
            this.release = release;
            resolve(true);
          });
        }).catch(() => resolve(false));
      });
      if (!got) return 1;
      this.held = true;
      this.epoch += 1;
      try {
        await this.refreshAll();
      } catch (e) {
        this.unlock();  // what another tab saved cannot be read: do not write over it
        return 1;
      }
      return 0;
    },

    unlock() {
      if (!this.held) return;
      this.held = false;
      const release = this.release;
      this.release = null;
      if (release) release();
    },

    // The folder as stored: {name: Uint8Array}.
    async stored() {
      if (!this.db) return {};
      return this.readAll(null);
    },

    // Runs `work` holding the folder's lock (waiting for it), or without
    // when the browser keeps no locks.
    withLock(work) {
      if (!navigator.locks) return work();
      return navigator.locks.request(lockName, work);
    },

    async download() {
      const records = await this.withLock(() => this.readAll(null));
      const names = Object.keys(records).filter((n) => gameFile.test(n)).sort();
      if (!names.length) {
        say('There are no saves to download yet.');
        return;
      }
      for (const name of names) {
        const url = URL.createObjectURL(new Blob([records[name]], { type: 'application/octet-stream' }));
        const a = document.createElement('a');
        a.href = url;
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
      }
      say('Downloaded: ' + names.join(', ') + '.');
    },

    async upload(list) {
      const chosen = Array.from(list);
      const refused = chosen.filter((f) => !gameFile.test(f.name)).map((f) => f.name);
      const taken = chosen.filter((f) => gameFile.test(f.name));
      const puts = [];
      for (const f of taken) puts.push([f.name, new Uint8Array(await f.arrayBuffer())]);
      // A save left unfinished for these files must not be played over them.
      const journals = new Set();
      for (const [n] of puts) {
        stringToUTF8(n, Module._tq_web_name_buffer(), 1024);
        journals.add(UTF8ToString(Module._tq_web_journal_name(0)));
        journals.add(UTF8ToString(Module._tq_web_journal_name(1)));
      }
      let text = '';
      if (puts.length) {
        try {
          await this.withLock(async () => {
            this.epoch += 1;
            await this.write(puts, [...journals]);
            const FS = Module.FS;
            for (const [n, bytes] of puts) {
              FS.writeFile(this.path(n), bytes, { mode: fileMode });
              this.known.add(n);
            }
            for (const j of journals) {
              try { FS.unlink(this.path(j)); } catch (e) {}
              this.known.delete(j);
            }
          });
          this.tell([...puts.map(([n]) => n), ...journals]);
          text = 'Added: ' + puts.map(([n]) => n).join(', ') + '.';
        } catch (e) {
          console.error('upload:', e);
          text = 'The files could not be stored: nothing was added.';
        }
      }
      if (refused.length) {
        text += (text ? ' ' : '') + 'Refused (not a file of the game): ' + refused.join(', ') +
          '. Only "NAME qmk save a.dat", "NAME qmk save b.dat", "high score data save a.dat" and "high score data save b.dat" are taken.';
      }
      say(text);
    },
  };

  function say(text) {
    message.textContent = text;
    layout();
  }

  document.getElementById('download').addEventListener('click', () => {
    canvas.focus();
    files.download().catch(() => say('The saves could not be read.'));
  });
  const upload = document.getElementById('upload');
  upload.addEventListener('change', () => {
    const list = upload.files;
    files.upload(list).catch(() => say('The files could not be added.')).finally(() => {
      upload.value = '';
      canvas.focus();
    });
  });

  // ---- the end ----

  // Closing the tab ends the program as the desktop's close button does.
  window.addEventListener('pagehide', () => {
    if (running) {
      Module._tq_web_end();
      wakeGame();
    }
  });
  // A page kept by the browser while away (and so ended) starts anew when
  // it comes back.
  window.addEventListener('pageshow', (event) => {
    if (event.persisted) location.reload();
  });

  return {
    putRows,
    blink,
    wait,
    sound,
    files,
    started() {
      running = true;
      layout();
      canvas.focus();
    },
    ended() {
      running = false;
      ended = true;
      hooks.ended = true;
      status.textContent = 'The game has ended. Reload the page to play again.';
      layout();
    },
    failed(text) {
      running = false;
      ended = true;
      status.textContent = text;
      layout();
    },
  };
})();

var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onRuntimeInitialized: () => TQ.started(),
  onAbort: (what) => TQ.failed('The game stopped: ' + what + '. Reload the page to play again.'),
};
