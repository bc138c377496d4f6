// The web page in headless Chromium (Debian's), driven by playwright-core
// against the page's own loopback server: it boots, BASIC typed with real
// key events runs, a disk chosen through the file picker loads, the
// language switches, and a saved file survives a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from '../../web/serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.KAVREL_WEB_SITE ?? path.join(root, 'build-web', 'site');

// Chromium as the user has it: on PATH, or named by KAVREL_CHROMIUM.
function findChromium() {
  if (process.env.KAVREL_CHROMIUM) return process.env.KAVREL_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // Not this one.
    }
  }
  throw new Error('no Chromium found on PATH (set KAVREL_CHROMIUM)');
}

let server;
let browser;
let address;

before(async () => {
  server = await startServer(site, 0);
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: findChromium(),
    // No connections out of this machine; no GPU in a headless run.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A visitor whose browser speaks French, as most tests have it; the page
// starts in the browser's language.
const newContext = (locale = 'fr-FR') => browser.newContext({ locale });

async function openPage(context) {
  const page = await context.newPage({ viewport: { width: 900, height: 640 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(address);
  await page.waitForFunction(() => window.kavrelPage !== undefined && window.kavrelPage.firstPicture() !== null, null, { timeout: 10000 });
  page.problems = problems;
  return page;
}

// Whether the notice shows whole, over any open page: its corners and its
// middle are its own.
const noticeOnTop = (page) => page.evaluate(() => {
  const notice = document.querySelector('#notice');
  const { left, right, top, bottom } = notice.getBoundingClientRect();
  return !notice.hidden && [[left + 2, top + 2], [right - 2, bottom - 2], [(left + right) / 2, (top + bottom) / 2]]
    .every(([x, y]) => notice.contains(document.elementFromPoint(x, y)));
});

const screenText = (page) => page.evaluate(() => window.kavrelPage.screenText());

async function waitForScreen(page, pattern, timeout = 15000) {
  const deadline = Date.now() + timeout;
  let text = '';
  while (Date.now() < deadline) {
    text = await screenText(page);
    if (pattern.test(text)) return text;
    await page.waitForTimeout(100);
  }
  assert.fail(`the screen never showed ${pattern}:\n${text}`);
}

// Where a character is on a US keyboard laid out as the TO9+'s AZERTY
// (key positions, as the page maps them): the key and whether SHIFT is
// held. Caps lock is on after power-on, so letters need no SHIFT.
const azerty = { A: 'KeyQ', Z: 'KeyW', Q: 'KeyA', W: 'KeyZ', M: 'Semicolon' };
function keyFor(ch) {
  if (ch === '\n') return ['Enter', false];
  if (ch === ' ') return ['Space', false];
  if (/[A-Z]/.test(ch)) return [azerty[ch] ?? `Key${ch}`, false];
  if (/[0-9]/.test(ch)) return [`Digit${ch}`, true];
  const symbols = { '"': ['Digit3', false], '*': ['Digit1', false], '=': ['Equal', false], '+': ['Equal', true],
    ':': ['Period', false], ';': ['Comma', false], ',': ['KeyM', false], '(': ['Digit5', false], ')': ['Minus', false] };
  if (symbols[ch]) return symbols[ch];
  throw new Error(`no key for ${ch}`);
}

// Types with real key events: each key held `hold` ms, `pace` ms between
// one key and the next.
async function typeKeys(page, text, pace, hold = 0) {
  for (const ch of text) {
    const [code, shifted] = keyFor(ch);
    if (shifted) await page.keyboard.down('Shift');
    await page.keyboard.down(code);
    if (hold > 0) await page.waitForTimeout(hold);
    await page.keyboard.up(code);
    if (shifted) await page.keyboard.up('Shift');
    if (pace > 0) await page.waitForTimeout(pace);
  }
}

// Puts a medium of the page's list in a drive, as a user does.
async function chooseFromList(page, kind, name) {
  await page.click(`.drive-button[data-kind="${kind}"]`);
  await page.click(`#media-list button.name:text("${name}")`);
}

async function startBasic(page) {
  await waitForScreen(page, /TO9\+/);
  await typeKeys(page, '0', 0);
  await waitForScreen(page, /^Ok/m);
}

test('the page boots to the start screen', async () => {
  const context = await newContext();
  const page = await openPage(context);
  await waitForScreen(page, /BASIC/);
  assert.equal(await page.title(), 'KAVREL - Emulateur TO9+ Thomson');
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('a BASIC program typed with real key events runs, at every pace', async () => {
  const context = await newContext();
  const page = await openPage(context);
  await startBasic(page);
  // A person's pace and holds, a fast typist's, and keys as fast as the
  // browser sends them.
  for (const [pace, hold, a, b] of [[100, 60, 6, 7], [30, 10, 8, 9], [0, 0, 11, 13]]) {
    await typeKeys(page, `NEW\n10 FOR I=1 TO 2:PRINT "R";I*${a}+${b}:NEXT\nRUN\n`, pace, hold);
    const expected = new RegExp(`^R ${a + b}\\s*\\nR ${2 * a + b}\\s*$`, 'm');
    await waitForScreen(page, expected);
  }
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('pasted text is typed, and what the keyboard cannot type is named', async () => {
  const context = await newContext();
  const page = await openPage(context);
  await startBasic(page);
  const paste = (text) => page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
  await paste('10 A$="pasted, (1)"\r\n20 PRINT A$;LEN(A$)|\r\nRUN\r\n');
  await waitForScreen(page, /^pasted, \(1\) 11/m);
  assert.match(await page.textContent('#notice'), /\|/);
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('a disk chosen through the file picker gives LOAD "DEMO" and RUN', async () => {
  const context = await newContext();
  const page = await openPage(context);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kavrel-page-'));
  const disk = path.join(folder, 'my disk.fd');
  fs.copyFileSync(path.join(site, 'software', 'paint.fd'), disk);
  // A file that no disk can be is refused, as on the desktop: the drive
  // stays as it was, and the notice says why.
  // A refused file is not kept, and replaces no medium of its name.
  await page.evaluate(() => window.kavrelPage.samplesPlaced());
  const junk = path.join(folder, 'paint.fd');
  fs.writeFileSync(junk, Buffer.alloc(1000, 7));
  await page.click('.drive-button[data-kind="1"]');
  await page.setInputFiles('#media-file', junk);
  await page.waitForFunction(() => /Disquette refusée/.test(document.querySelector('#notice').textContent));
  assert.match(await page.textContent('#notice'), /^Erreur 58 : Disquette refusée/);
  assert.equal(await noticeOnTop(page), true);
  // A notice this long stays long enough to be read.
  await page.waitForTimeout(5000);
  assert.match(await page.textContent('#notice'), /^Erreur 58 : Disquette refusée/);
  assert.equal(await noticeOnTop(page), true);
  assert.equal(await page.textContent('.drive-name[data-kind="1"]'), '');
  assert.deepEqual(await page.evaluate(() => window.kavrelPage.storedNames()), ['paint.fd', 'rainbow.rom', 'snake.k7']);
  await page.click('#media-list button.name:text("paint.fd")');
  assert.match(await page.textContent('.drive-name[data-kind="1"]'), /^paint\.fd/);
  await chooseFromList(page, 1, '[décharger]');
  await page.click('.drive-button[data-kind="1"]');
  // The page stays open for another choice, and closes once the disk is in.
  assert.equal(await page.isVisible('#media-panel'), true);
  await page.setInputFiles('#media-file', disk);
  await page.waitForFunction(() => document.querySelector('.drive-name[data-kind="1"]').textContent.startsWith('my disk.fd'));
  assert.equal(await page.isVisible('#media-panel'), false);
  await startBasic(page);
  await typeKeys(page, 'LOAD "DEMO"\n', 20);
  await waitForScreen(page, /^Ok/m);
  await typeKeys(page, 'RUN\n', 20);
  await waitForScreen(page, /Une touche pour finir/, 30000);
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('a file of another kind is refused by its name, saying what the drive takes', async () => {
  const context = await newContext();
  const page = await openPage(context);
  await page.evaluate(() => window.kavrelPage.samplesPlaced());
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kavrel-page-'));
  const picture = path.join(folder, 'holiday photo.png');
  fs.writeFileSync(picture, Buffer.alloc(2000, 1));
  const tape = path.join(folder, 'game.k7');
  fs.copyFileSync(path.join(site, 'software', 'snake.k7'), tape);
  const notice = () => page.textContent('#notice');
  // Each drive names itself and its suffix; what it held stays, and so
  // does its page, for another choice.
  for (const [kind, drive, suffix, file] of [[0, 'k7', '.k7', picture], [1, 'fd', '.fd', tape], [2, 'memo', '.rom', picture]]) {
    await page.click(`.drive-button[data-kind="${kind}"]`);
    await page.setInputFiles('#media-file', file);
    const expected = `Fichier refusé, le lecteur ${drive} ne prend que les fichiers ${suffix} : ${path.basename(file)}`;
    await page.waitForFunction((text) => document.querySelector('#notice').textContent === text, expected);
    assert.equal(await page.isVisible('#media-panel'), true);
    assert.equal(await noticeOnTop(page), true);
    assert.equal(await page.textContent(`.drive-name[data-kind="${kind}"]`), '');
    await page.click('#media-panel .close');
  }
  assert.deepEqual(await page.evaluate(() => window.kavrelPage.storedNames()), ['paint.fd', 'rainbow.rom', 'snake.k7']);
  await page.click('#options-button');
  await page.selectOption('#setting-language', '1');
  await page.click('.drive-button[data-kind="1"]');
  await page.setInputFiles('#media-file', tape);
  await page.waitForFunction(() => /^File refused/.test(document.querySelector('#notice').textContent));
  assert.equal(await notice(), 'File refused, the fd drive takes only .fd files: game.k7');
  // In a narrow window too; a click puts the notice away.
  await page.setViewportSize({ width: 480, height: 400 });
  assert.equal(await noticeOnTop(page), true);
  await page.click('#notice');
  await page.waitForFunction(() => {
    const shown = document.querySelector('#notice');
    return shown.hidden || !/refused/.test(shown.textContent);
  });
  // The right kind goes in, and the page closes as the desktop's list does.
  await page.click('.drive-button[data-kind="0"]');
  await page.setInputFiles('#media-file', tape);
  await page.waitForFunction(() => document.querySelector('.drive-name[data-kind="0"]').textContent.startsWith('game.k7'));
  assert.equal(await page.isVisible('#media-panel'), false);
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('keys typed after a page\'s button or box was clicked reach the machine', async () => {
  const context = await newContext();
  const page = await openPage(context);
  await startBasic(page);
  await page.click('#options-button');
  await page.click('#speed-up');
  await typeKeys(page, 'PRINT 12*3\n', 20);
  await waitForScreen(page, /^ 36\s*$/m);
  await page.click('#setting-tape-protect');
  await typeKeys(page, 'PRINT 12*4\n', 20);
  await waitForScreen(page, /^ 48\s*$/m);
  // The page stays open meanwhile, with what was changed.
  assert.equal(await page.isVisible('#settings-panel'), true);
  assert.match(await page.textContent('#settings-panel'), /Vitesse processeur 101%/);
  assert.equal(await page.isChecked('#setting-tape-protect'), false);
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('in a narrow window the pages open under the status bar and the picture fits', async () => {
  const context = await newContext();
  const page = await openPage(context);
  for (const [width, height] of [[560, 320], [560, 500], [420, 700], [1200, 400]]) {
    await page.setViewportSize({ width, height });
    const box = (selector) => page.evaluate((s) => {
      const { top, bottom, left, right, width: w, height: h } = document.querySelector(s).getBoundingClientRect();
      return { top, bottom, left, right, width: w, height: h };
    }, selector);
    const bar = await box('#status-bar');
    const screen = await box('#screen');
    assert.ok(screen.top >= bar.bottom - 1 && screen.bottom <= height + 1 && screen.right <= width + 1,
      `${width}x${height}: the picture ${JSON.stringify(screen)} is not all within the window under ${JSON.stringify(bar)}`);
    assert.ok(Math.abs(screen.width / screen.height - 672 / 432) < 0.02, `${width}x${height}: ${JSON.stringify(screen)}`);
    assert.ok(screen.width >= width - 2 || screen.height >= height - bar.bottom - 2, `${width}x${height}: the picture does not fill the room`);
    for (const button of ['#options-button', '#about-button', '.drive-button[data-kind="2"]']) {
      await page.click(button);
      const panel = await box('.panel:not([hidden])');
      assert.ok(panel.top >= bar.bottom, `${width}x${height}: ${button}'s page at ${panel.top} covers the status bar (to ${bar.bottom})`);
      await page.click('.panel:not([hidden]) .close');
    }
  }
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('a medium is removed from the browser only once the user says so', async () => {
  const context = await newContext();
  const page = await openPage(context);
  await page.evaluate(() => window.kavrelPage.samplesPlaced());
  await chooseFromList(page, 1, 'paint.fd');
  await page.click('.drive-button[data-kind="1"]');
  const questions = [];
  const removeAnswering = async (accept) => {
    const answer = (dialog) => {
      questions.push(dialog.message());
      return accept ? dialog.accept() : dialog.dismiss();
    };
    page.once('dialog', answer);
    await page.click('#media-list li.loaded button[title="Retirer"]');
  };
  await removeAnswering(false);
  assert.deepEqual(questions, ['Retirer paint.fd de ce navigateur ? Ce que la machine y a écrit sera perdu.']);
  assert.deepEqual(await page.evaluate(() => window.kavrelPage.storedNames()), ['paint.fd', 'rainbow.rom', 'snake.k7']);
  assert.match(await page.textContent('.drive-name[data-kind="1"]'), /^paint\.fd/);
  await removeAnswering(true);
  await page.waitForFunction(() => document.querySelector('.drive-name[data-kind="1"]').textContent === '');
  assert.deepEqual(await page.evaluate(() => window.kavrelPage.storedNames()), ['rainbow.rom', 'snake.k7']);
  assert.equal(await page.isVisible('#media-list button.name:text("paint.fd")'), false);
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('a file dropped on the page goes into the drive its suffix names', async () => {
  const context = await newContext();
  const page = await openPage(context);
  await page.evaluate(() => window.kavrelPage.samplesPlaced());
  // A drop the page does not take leaves the page for the file, in a
  // browser: each drag event must be taken (cancelled).
  const drop = (source, name) => page.evaluate(async ([from, as]) => {
    const data = new DataTransfer();
    data.items.add(new File([await (await fetch(from)).arrayBuffer()], as));
    const target = document.querySelector('#screen');
    const over = target.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
    const dropped = target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    return !over && !dropped;
  }, [source, name]);
  for (const [kind, source, name] of [[1, 'software/paint.fd', 'dropped disk.fd'], [0, 'software/snake.k7', 'dropped.K7'],
    [2, 'software/rainbow.rom', 'dropped.rom']]) {
    assert.equal(await drop(source, name), true);
    await page.waitForFunction(([k, n]) => document.querySelector(`.drive-name[data-kind="${k}"]`).textContent.startsWith(n), [kind, name]);
  }
  assert.equal(await drop('kavrel.css', 'notes.txt'), true);
  await page.waitForFunction(() => document.querySelector('#notice').textContent
    === 'Fichier refusé, les lecteurs ne prennent que les fichiers .k7 .fd .rom : notes.txt');
  // A file no disk can be is refused by the drive, and not kept.
  assert.equal(await drop('kavrel.css', 'style.fd'), true);
  await page.waitForFunction(() => /Disquette refusée/.test(document.querySelector('#notice').textContent));
  assert.match(await page.textContent('.drive-name[data-kind="1"]'), /^dropped disk\.fd/);
  assert.deepEqual(await page.evaluate(() => window.kavrelPage.storedNames()),
    ['dropped disk.fd', 'dropped.K7', 'dropped.rom', 'paint.fd', 'rainbow.rom', 'snake.k7']);
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('the page starts in the browser\'s language: French for French, English for any other', async () => {
  for (const [locale, reset, firmware] of [['fr-FR', 'Réinitialiser', /Tapez le numéro/], ['fr-CA', 'Réinitialiser', /Tapez le numéro/],
    ['en-US', 'Reset', /Type the number/], ['de-DE', 'Reset', /Type the number/]]) {
    const context = await newContext(locale);
    const page = await openPage(context);
    assert.equal(await page.textContent('#reset-button'), reset, locale);
    await waitForScreen(page, firmware);
    // What the visitor chooses holds, whatever the browser's language; the
    // default values give the browser's language back.
    await page.click('#options-button');
    await page.selectOption('#setting-language', reset === 'Reset' ? '0' : '1');
    await page.reload();
    await page.waitForFunction(() => window.kavrelPage !== undefined && window.kavrelPage.firstPicture() !== null);
    assert.notEqual(await page.textContent('#reset-button'), reset, locale);
    await page.click('#options-button');
    await page.click('#restore-defaults');
    assert.equal(await page.textContent('#reset-button'), reset, locale);
    await context.close();
  }
});

test('a finger drawing on the picture is the light pen all along its stroke', async () => {
  const context = await browser.newContext({ locale: 'fr-FR', hasTouch: true });
  const page = await openPage(context);
  await page.evaluate(() => {
    window.penEvents = [];
    for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'])
      document.querySelector('#screen').addEventListener(type, () => window.penEvents.push(type));
  });
  const touch = await context.newCDPSession(page);
  const at = (x, y) => [{ x, y, id: 1 }];
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(300, 300) });
  for (let step = 1; step <= 15; ++step) {
    await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(300 + step * 10, 300 + step * 5) });
    await page.waitForTimeout(20);
  }
  await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await page.waitForFunction(() => window.penEvents.includes('pointerup') || window.penEvents.includes('pointercancel'));
  const events = await page.evaluate(() => window.penEvents);
  assert.equal(events.includes('pointercancel'), false, events.join(' '));
  assert.ok(events.filter((type) => type === 'pointermove').length >= 10, events.join(' '));
  assert.deepEqual(page.problems, []);
  await context.close();
});

test('the language switches, and stays so after a reload', async () => {
  const context = await newContext();
  let page = await openPage(context);
  assert.equal(await page.textContent('#reset-button'), 'Réinitialiser');
  await page.click('#options-button');
  assert.match(await page.textContent('#settings-panel'), /Vitesse processeur/);
  await page.selectOption('#setting-language', '1');
  assert.equal(await page.textContent('#reset-button'), 'Reset');
  assert.match(await page.textContent('#settings-panel'), /Processor speed 100%/);
  assert.match(await page.textContent('#settings-panel'), /Joystick emulation has priority/);
  assert.equal(await page.title(), 'KAVREL - Thomson TO9+ emulator');
  await page.click('#speed-up');
  assert.match(await page.textContent('#settings-panel'), /Processor speed 101%/);
  await page.reload();
  await page.waitForFunction(() => window.kavrelPage !== undefined && window.kavrelPage.firstPicture() !== null);
  assert.equal(await page.textContent('#reset-button'), 'Reset');
  // The open firmware starts in the page's language.
  await waitForScreen(page, /Type the number of your choice|choice/);
  await page.click('#options-button');
  assert.match(await page.textContent('#settings-panel'), /Processor speed 101%/);
  await context.close();
});

test('a file saved on a disk is still there after a reload', async () => {
  const context = await newContext();
  let page = await openPage(context);
  await page.evaluate(() => window.kavrelPage.samplesPlaced());
  const disk = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kavrel-page-')), 'work.fd');
  fs.copyFileSync(path.join(site, 'software', 'paint.fd'), disk);
  await page.click('.drive-button[data-kind="1"]');
  await page.setInputFiles('#media-file', disk);
  await page.waitForFunction(() => document.querySelector('#media-panel').hidden);
  await page.click('.drive-button[data-kind="1"]');
  await page.uncheck('#media-protection');
  await page.click('#media-panel .close');
  await startBasic(page);
  await typeKeys(page, '10 PRINT "KEPT"\nSAVE "KEEP"\n', 20);
  await waitForScreen(page, /SAVE "KEEP"\s*\nOk/);
  await page.evaluate(() => window.kavrelPage.keepMedia());
  page.reload();
  await page.waitForFunction(() => window.kavrelPage !== undefined && window.kavrelPage.firstPicture() !== null);
  assert.deepEqual(await page.evaluate(() => window.kavrelPage.storedNames()), ['paint.fd', 'rainbow.rom', 'snake.k7', 'work.fd']);
  assert.match(await page.textContent('.drive-name[data-kind="1"]'), /^work\.fd/);
  await startBasic(page);
  await typeKeys(page, 'LOAD "KEEP"\nLIST\n', 20);
  await waitForScreen(page, /^10 PRINT "KEPT"/m);
  await context.close();
});

test('a file saved just before a reload, or before the tab is closed, is kept', async () => {
  const context = await newContext();
  let page = await openPage(context);
  await page.evaluate(() => window.kavrelPage.samplesPlaced());
  await chooseFromList(page, 1, 'paint.fd');
  await page.click('.drive-button[data-kind="1"]');
  await page.uncheck('#media-protection');
  await page.click('#media-panel .close');
  await startBasic(page);
  // No time for the page's regular keeping: the reload comes at once.
  await typeKeys(page, '10 PRINT "AT ONCE"\nSAVE "ATONCE"\n', 0);
  await waitForScreen(page, /SAVE "ATONCE"\s*\nOk/);
  await page.reload();
  await page.waitForFunction(() => window.kavrelPage !== undefined && window.kavrelPage.firstPicture() !== null);
  await startBasic(page);
  await typeKeys(page, 'LOAD "ATONCE"\nLIST\n', 0);
  await waitForScreen(page, /^10 PRINT "AT ONCE"/m);
  await typeKeys(page, '20 PRINT "CLOSED"\nSAVE "CLOSED"\n', 0);
  await waitForScreen(page, /SAVE "CLOSED"\s*\nOk/);
  await page.close({ runBeforeUnload: true });
  page = await openPage(context);
  await startBasic(page);
  await typeKeys(page, 'LOAD "CLOSED"\nLIST\n', 0);
  await waitForScreen(page, /^20 PRINT "CLOSED"/m);
  assert.deepEqual(page.problems, []);
  await context.close();
});
