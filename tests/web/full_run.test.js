// The whole game played in the browser, as the window tests' full run plays
// it in the desktop window: a new character, the shop, a spell, the items
// screen, fights on layer 1 until a win, level-up, stats, a save, the
// high-score table with a new high score and the end; then the tab reloaded,
// the character loaded back as saved, the table read back, and the files.
//
// The fights draw from the real clock, so the checks are those that hold
// whatever is drawn, and the run follows the fights wherever they lead. A
// key goes in a fight only to a page that waits for one (the battle menu,
// the victory's "press any key"), and only once the page has been drawn
// again since the last key: the fights' timed messages run their time.
// Each fight's end is read from what lasts (the continues and the score on
// the main screen).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const h = require('./lib/harness');
const g = require('./lib/game');

const why = h.missing();
const NAME = 'Ada Quill';

function rows(page, from, ...want) {
  want.forEach((w, i) => assert.equal(page.R[from + i], w, `row ${from + i}`));
}
function blankFrom(page, from) {
  for (let r = from; r <= 25; r++) assert.equal(page.R[r], '', `row ${r} is not blank`);
}

function mainRows(page, continues, score, spell1, blessings) {
  rows(page, 1, ` ${continues} continues left |score: ${score}`, 'create 3 spells', '1 - choose type',
    '2 - choose power and build spell', '=======================================', `spell 1:${spell1}`,
    'spell 2:|type: needs: 0 MP', 'spell 3:|type: needs: 0 MP', '=======================================',
    '3 - go to shop', `4 - level up | total blessings ${blessings}`, '=======================================',
    '---------------------------------------', '5 - start battle', '========6 - check or use items=========',
    '========7 - check other stats==========', '8 - save game', '9 - load a new saved game',
    '0 - end game and go to scoreboard');
  blankFrom(page, 20);
  assert.match(page.F[1], /^[-F]+$/, 'the main screen is not white');
}

// The place rows of the items screen with places q and w holding Q and W.
function itemsRows(page, q, w) {
  const left = ['q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', 'a', 's'];
  const right = ['d', 'f', 'g', 'h', 'j', 'k', 'l', 'z', 'x', 'c', 'v', 'b'];
  const names = [q, w];
  for (let r = 1; r <= 12; r++) {
    const l = r === 1 ? 'select place in portal' : `${left[r - 2]} - ${names[r - 2] || ''}`;
    assert.equal(page.R[r], `${l.padEnd(29)}${right[r - 1]} -`, `items row ${r}`);
  }
  rows(page, 13, '======press the corresponding letter to select item=====', '============press space to go to main screen============');
  blankFrom(page, 15);
}

const kinds = 'ghost|elf|psyro|orc|dragon|spirit|serpent|leech|brain|skeleton|slime';
const enemyRe = new RegExp(`^enemy demon: (${kinds})\\|\\| hp: -?\\d+ \\| mp: \\d+ \\| ap: \\d+$`);
const playerRe = /^player-level: 0 \|\| hp: \( -?\d+ \/ 500 \) \| mp: \( (\d+) \/ 150 \) \| ap: 80 \|\| dp: 0$/;

// The battle menu, whole, with nothing below it: the game waits for a key.
// Returns the menu's first row, or 0.
function battleMenu(p) {
  if (!p.R[1].startsWith('enemy demon: ')) return 0;
  const at = p.R[3] === "player is asleep, he can't fight" ? 4 : 3;
  return p.R[at + 5] === '6 - try to take exit portal' && p.R[at + 6] === '' ? at : 0;
}

test('the whole game in the browser, a reload of the tab between save and load', { skip: why || false, timeout: 40 * 60000 }, async (t) => {
  const session = await new g.Session().start();
  t.after(() => session.stop());
  const tab = await session.open(await session.browser());
  const note = (s) => console.log(`[full run] ${s}`);

  // ---- a new character --------------------------------------------------
  let p = await tab.waitFor(g.titleDrawn, 'title screen');
  rows(p, 1, 'Tamberlow Quillmark', 'NOTE: continues and score is not saved from previous plays!');
  assert.equal(p.cursor, '3,27', 'the text cursor after the prompt');
  p = await g.enterName(tab, NAME);
  mainRows(p, 12, 0, '|type: needs: 0 MP', 0);
  await tab.keys('2'); // no spell type chosen yet
  await tab.waitRow(20, 'enter a spell type first!');
  await tab.keys(g.SKIP);
  await g.waitMain(tab);

  // ---- the shop ---------------------------------------------------------
  await tab.keys('3');
  p = await tab.waitRow(20, 'gold you have: 900');
  rows(p, 1, '==========shop============================================');
  await tab.keys('m'); // the WAND, 25000G
  await tab.waitRow(22, "you can't afford that");
  await tab.keys(g.SKIP);
  await tab.waitFor((q) => q.R[22] === '' && q.R[20] === 'gold you have: 900', 'the shop again');
  await g.buy(tab, 'd', 'q', 890);
  await g.buy(tab, 'h', 'w', 590);
  await tab.keys('Space');
  await g.waitMain(tab);

  // ---- a spell ----------------------------------------------------------
  await tab.keys('1');
  await tab.waitRow(11, '8 - back to main screen');
  await tab.keys('3');
  await tab.waitRow(9, '===attacking=============');
  await tab.keys('8');
  await g.waitMain(tab);
  await tab.keys('2');
  await tab.waitRow(1, 'enter power level (1 - 10000)?');
  await tab.type('100');
  await tab.keys('Enter');
  p = await tab.waitRow(2, 'enter name for spell?');
  const cost = Number(/^the magic power cost for this spell is (25|30|35) :MP \.$/.exec(p.R[1])?.[1]);
  assert.ok(cost, `row 1: "${p.R[1]}"`);
  await tab.type('Zap');
  await tab.keys('Enter');
  await tab.waitRow(3, 'are you sure you want to name it this (y=yes)?');
  await tab.type('y');
  await tab.keys('Enter');
  await tab.waitRow(7, '3 -');
  await tab.keys('1');
  await tab.waitRow(8, 'congrats! spell created!');
  await tab.keys(g.SKIP);
  const spell = `Zap|type:attacking needs: ${cost} MP`;
  mainRows(await g.waitMain(tab), 12, 0, spell, 0);
  note(`spell Zap built, cost ${cost} MP`);

  // ---- the items screen -------------------------------------------------
  await tab.keys('6');
  itemsRows(await tab.waitFor(g.itemsDrawn, 'items screen'), 'STONE SPEAR', 'POTION');
  await tab.keys('q');
  await tab.waitRow(15, 'this item can only be used in battle!');
  await tab.keys(g.SKIP);
  await tab.waitFor((q) => g.itemsDrawn(q) && q.R[15] === '', 'the items screen again');
  await tab.keys('Space');
  await g.waitMain(tab);

  // ---- fights on layer 1 until a win ------------------------------------
  const f = { fights: 0, escapes: 0, defeats: 0, wins: 0, unseen: 0, attacks: 0, casts: 0 };
  let score = 0;
  let escaping = false;
  let keyStamp = -1; // the pages drawn when the last key of a fight went out
  const send = async (key) => {
    keyStamp = await tab.frames();
    await tab.keys(key);
  };
  const enterLayer1 = async () => {
    await tab.keys('5');
    const portal = await tab.waitRow(7, 'space - back to main screen');
    rows(portal, 1, 'enter portal to hell and choose fighting layer', '1 - layer 1');
    await send('1');
    f.fights++;
    escaping = false;
  };
  // The main screen after a fight without a seen victory: what lasts tells
  // how it ended.
  const backOnMain = (q) => {
    const m = /^ (\d+) continues left \|score: (\d+)$/.exec(q.R[1]);
    assert.ok(m, `main screen row 1 after a fight: "${q.R[1]}"`);
    const left = Number(m[1]);
    const now = Number(m[2]);
    if (now > score) {
      f.wins++;
      f.unseen++;
      score = now;
      note(`a victory went by unseen: score ${now}`);
    } else if (left === 11 - f.defeats) {
      f.defeats++;
      note(`the player was defeated: ${left} continues left`);
    } else if (left === 12 - f.defeats && escaping) {
      f.escapes++;
    } else assert.fail(`the main screen came back without a victory, a defeat or an escape (row 1: "${q.R[1]}")`);
    assert.equal(now, score, 'the score changed');
    assert.equal(left, 12 - f.defeats, 'continues left');
  };
  await enterLayer1();
  const until = Date.now() + 15 * 60000;
  let victory;
  for (;;) {
    assert.ok(Date.now() < until, 'no win within 15 minutes');
    const q = await tab.waitFor(
      (x) => x.stamp > keyStamp && (x.R[1] === 'enemy is defeated!' || g.mainDrawn(x) || battleMenu(x) > 0),
      'a page of the fight that waits for a key',
    );
    assert.ok(!q.text.includes('GAME OVER'), 'the player lost every continue on layer 1');
    if (q.R[1] === 'enemy is defeated!') {
      victory = await tab.waitRow(6, 'press any key to continue!');
      f.wins++;
      break;
    }
    if (g.mainDrawn(q)) {
      backOnMain(q);
      await enterLayer1();
      continue;
    }
    const at = battleMenu(q);
    const enemy = enemyRe.exec(q.R[1]);
    assert.ok(enemy, `battle row 1: "${q.R[1]}"`);
    const player = playerRe.exec(q.R[2]);
    assert.ok(player, `battle row 2: "${q.R[2]}"`);
    rows(q, at, '1 - attack', '2 - use an item', `3 - use spell: Zap needs: ${cost} MP`,
      '4 - use spell:  needs: 0 MP', '5 - use spell:  needs: 0 MP', '6 - try to take exit portal');
    if (['ghost', 'spirit', 'skeleton'].includes(enemy[1])) {
      if (!escaping) note(`fight ${f.fights}: a ${enemy[1]} (cannot be attacked): escape`);
      escaping = true;
      await send('6');
    } else if (at === 3 && f.casts < f.attacks && Number(player[1]) >= cost) {
      f.casts++;
      await send('3');
    } else {
      f.attacks++;
      await send('1');
    }
  }
  rows(victory, 1, 'enemy is defeated!', 'earned some gold!');
  const gain = Number(/^you earn a score of (\d+)$/.exec(victory.R[3])?.[1]);
  assert.ok(gain > 250, `a score gain of "${victory.R[3]}" on layer 1`);
  score += gain;
  rows(victory, 4, `current score: ${score}`, 'earned some blessings + !!', 'press any key to continue!');
  blankFrom(victory, 7);
  note(`won after ${f.fights} fight(s) (${f.escapes} escape(s), ${f.defeats} defeat(s), ${f.attacks} attack(s), ${f.casts} cast(s), ${f.unseen} victory page(s) unseen): score ${score}`);
  const continues = 12 - f.defeats;
  await tab.keys(g.SKIP);
  mainRows(await g.waitMain(tab), continues, score, spell, f.wins);

  // ---- level-up, stats, save --------------------------------------------
  await tab.keys('4');
  p = await tab.waitRow(1, 'press any key to continue');
  blankFrom(p, 2);
  await tab.keys(g.SKIP);
  await g.waitMain(tab);
  await tab.keys('7');
  const stats = await tab.waitRow(6, 'press any key to continue');
  rows(stats, 1, 'player level: 0');
  assert.match(stats.R[2], /^HP: -?\d+ \/ 500 \/w$/);
  await tab.keys(g.SKIP);
  await g.waitMain(tab);
  await g.save(tab);
  const saved = g.pairOf(await tab.files(), NAME);
  assert.ok(saved.text && saved.binary, 'no pair after the save');

  // ---- the high-score table, a new high score, the end -------------------
  const tableRows = (q) => {
    rows(q, 1, '===========HIGH SCORES==============================', `1st:Hero |Score: ${score}`, '2nd: |Score: 0',
      '3rd: |Score: 0', '4th: |Score: 0', '5th: |Score: 0', '6th: |Score: 0', '7th: |Score: 0', '8th: |Score: 0',
      '====================================================', 'Try again?', 'y - yes', 'n - no');
    blankFrom(q, 14);
  };
  await tab.keys('0');
  p = await tab.waitRow(2, 'enter your name?');
  rows(p, 1, 'new high score!!');
  await tab.type('Hero');
  await tab.keys('Enter');
  tableRows(await tab.waitFor(g.tableDrawn, 'high-score table'));
  await tab.keys('Shift+Y', 'Shift+N'); // upper case does nothing
  await tab.keys('n');
  await tab.page.waitForFunction(() => window.tq.ended === true, { timeout: h.PATIENCE_MS });
  const status = await tab.page.$eval('#status', (e) => e.textContent);
  assert.match(status, /ended/i, 'no line saying the game ended');
  // The last page stays on the canvas.
  tableRows(await tab.read());

  // ---- the tab reloaded: the character and the table as saved ------------
  await tab.page.reload({ waitUntil: 'load' });
  await tab.ready();
  p = await g.enterName(tab, NAME);
  mainRows(p, 12, 0, spell, f.wins);
  await tab.keys('6');
  itemsRows(await tab.waitFor(g.itemsDrawn, 'items screen'), 'STONE SPEAR', 'POTION');
  await tab.keys('Space');
  await g.waitMain(tab);
  await tab.keys('7');
  p = await tab.waitRow(6, 'press any key to continue');
  assert.equal(p.text, stats.text, 'the stats screen after the reload differs from the one before the save');
  await tab.keys(g.SKIP);
  await g.waitMain(tab);
  await tab.keys('0');
  tableRows(await tab.waitFor(g.tableDrawn, 'high-score table'));
  await tab.keys('n');
  await tab.page.waitForFunction(() => window.tq.ended === true, { timeout: h.PATIENCE_MS });

  // ---- the files --------------------------------------------------------
  const files = await tab.files();
  assert.deepEqual(Object.keys(files).sort(), [
    `${NAME} qmk save a.dat`, `${NAME} qmk save b.dat`, 'high score data save a.dat', 'high score data save b.dat']);
  const pair = g.pairOf(files, NAME);
  assert.ok(g.samePair(pair, saved), 'the pair changed after its save');
  assert.equal(pair.binary.length, 287);
  const lines = pair.text.toString('latin1').split('\r\n');
  assert.equal(lines.length, 60, 'the text save file is not 59 lines ended by CR LF');
  assert.deepEqual(lines.slice(1, 4), ['Zap', 'att', 'attacking']);
  assert.deepEqual(lines.slice(10, 14), ['STONE SPEAR', 'lw', 'POTION', 'hp']);
  for (const [pos, want] of [[4, 0], [8, 500], [16, 150], [32, 100], [36, cost], [56, 200], [60, 500], [152, f.wins], [156, 80]])
    assert.equal(g.floatAt(pair.binary, pos), want, `binary position ${pos}`);
  const names = files['high score data save a.dat'].toString('latin1');
  assert.equal(names, 'Hero\r\n' + '\r\n'.repeat(7));
  assert.equal(files['high score data save b.dat'].length, 35);
  assert.equal(g.floatAt(files['high score data save b.dat'], 4), score);
  note(`PASS: ${f.fights} fight(s), ${f.escapes} escape(s), ${f.defeats} defeat(s), ${f.attacks} attack(s), ${f.casts} cast(s); score ${score}`);
});
