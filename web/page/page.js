// The KAVREL web page: the machine (kavrel.js, kavrel.wasm) run from the
// audio clock, the picture on a canvas, an HTML status bar and pages, the
// keyboard by position, joysticks, light pen, paste, and media kept in the
// browser (IndexedDB) across reloads.

const sampleRate = 22050;
const bufferSamples = 1024;
// Sound is scheduled this far ahead of the audio clock.
const audioLead = 0.15;
// The most emulated time one tick makes up after the page was held up.
const longestCatchUp = 0.25;
const pictureWidth = 672;
const pictureHeight = 216;
// The beam's cycles in a frame: 312 lines of 64 cycles.
const cyclesPerFrame = 312 * 64;
const kinds = ['k7', 'fd', 'memo'];
const suffixes = ['.k7', '.fd', '.rom'];
const samples = ['snake.k7', 'paint.fd', 'rainbow.rom'];
// The settings the page keeps (the machine's indexes) and their names in
// local storage.
const settingNames = ['language', 'cpuSpeed', 'frameSkip', 'tapeWriteProtect', 'diskWriteProtect', 'joystickPriority'];
const setting = { language: 0, cpuSpeed: 1, frameSkip: 2, tapeWriteProtect: 3, diskWriteProtect: 4, joystickPriority: 5 };
const message = { caption: 0, errorTitle: 10, readOnly: 42, readWrite: 43, unload: 39, languageName: 27, labelSeparator: 104 };
const pageText = { reset: 0, loadFile: 1, download: 2, remove: 3, samples: 4, stored: 5, soundOff: 6, pause: 7, protected: 8, untypable: 9, wrongKind: 10, removeQuestion: 11, wrongDrop: 12 };

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context = canvas.getContext('2d', { alpha: false });

const kavrel = await createKavrel({ print: () => {}, printErr: (text) => console.warn(text) });

// ---- strings in and out of the machine -----------------------------------

function withString(text, use) {
  const size = kavrel.lengthBytesUTF8(text) + 1;
  const pointer = kavrel._malloc(size);
  kavrel.stringToUTF8(text, pointer, size);
  try {
    return use(pointer);
  } finally {
    kavrel._free(pointer);
  }
}

// The message table's texts are Latin-1.
function latin1(pointer) {
  let text = '';
  for (let at = pointer; kavrel.HEAPU8[at] !== 0; ++at) text += String.fromCharCode(kavrel.HEAPU8[at]);
  return text;
}

const messageText = (n) => latin1(kavrel._kavrel_message(n));
// A message that is a format: each %s in turn takes the next value.
const filled = (text, ...values) => text.replace(/%s/g, () => values.shift() ?? '');
const pageMessage = (n) => latin1(kavrel._kavrel_page_message(n));

// ---- settings, kept in local storage --------------------------------------

const settingsKey = 'kavrel.settings';

// The page speaks the browser's language until one is chosen: French for
// a French browser, English for any other.
const browserLanguage = /^fr\b/i.test(navigator.languages?.[0] ?? navigator.language ?? 'fr') ? 0 : 1;
const defaultSetting = (index) => (index === setting.language ? browserLanguage : kavrel._kavrel_default_setting(index));

function loadSettings() {
  let saved = {};
  try {
    saved = JSON.parse(localStorage.getItem(settingsKey) ?? '{}') ?? {};
  } catch {
    saved = {};
  }
  settingNames.forEach((name, index) => {
    kavrel._kavrel_set_setting(index, Number.isInteger(saved[name]) ? saved[name] : defaultSetting(index));
  });
}

function saveSettings() {
  const values = {};
  settingNames.forEach((name, index) => { values[name] = kavrel._kavrel_setting(index); });
  try {
    localStorage.setItem(settingsKey, JSON.stringify(values));
  } catch {
    // Storage refused (private browsing): the settings last for this visit.
  }
}

// ---- media kept in IndexedDB ----------------------------------------------

const database = await new Promise((resolve) => {
  let request;
  try {
    request = indexedDB.open('kavrel', 1);
  } catch {
    resolve(null);
    return;
  }
  request.onupgradeneeded = () => request.result.createObjectStore('media', { keyPath: 'name' });
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => resolve(null);
});

function store(mode, act) {
  return new Promise((resolve, reject) => {
    if (!database) {
      resolve(undefined);
      return;
    }
    const transaction = database.transaction('media', mode);
    const request = act(transaction.objectStore('media'));
    transaction.oncomplete = () => resolve(request?.result);
    transaction.onerror = () => reject(transaction.error);
  });
}

const storedMedia = () => store('readonly', (media) => media.getAll());
const putMedium = (record) => store('readwrite', (media) => media.put(record));
const deleteMedium = (name) => store('readwrite', (media) => media.delete(name));

const kindOf = (name) => suffixes.findIndex((suffix) => name.toLowerCase().endsWith(suffix));
// The names shown in each drive's list; the files live in software/.
const mediaNames = [new Set(), new Set(), new Set()];
const mediaPath = (name) => `/software/${name}`;

function placeMedium(name, data) {
  kavrel.FS.writeFile(mediaPath(name), data);
  mediaNames[kindOf(name)].add(name);
}

// What was last written to the store, by name: the modification time of
// the file in software/ then.
const savedTimes = new Map();

function fileTime(name) {
  try {
    return kavrel.FS.stat(mediaPath(name)).mtime.getTime();
  } catch {
    return -1;
  }
}

// A page that ends (a reload, a closed tab) ends before IndexedDB has taken
// what was last written: the media changed since they were last kept then
// go into local storage at once, which keeps what it is given, and reach
// the store at the next visit. A copy there is dropped once the store has
// the same bytes.
const pendingKey = 'kavrel.pending.';

async function keepMedium(name) {
  const time = fileTime(name);
  savedTimes.set(name, time);
  await putMedium({ name, data: kavrel.FS.readFile(mediaPath(name)) });
  if (fileTime(name) !== time) return;
  try {
    localStorage.removeItem(pendingKey + name);
  } catch {
    // No local storage: nothing was put there.
  }
}

function keepChangedMediaAtOnce() {
  for (const names of mediaNames) {
    for (const name of names) {
      if (fileTime(name) === savedTimes.get(name)) continue;
      const data = kavrel.FS.readFile(mediaPath(name));
      let bytes = '';
      for (let at = 0; at < data.length; at += 8192) bytes += String.fromCharCode(...data.subarray(at, at + 8192));
      try {
        localStorage.setItem(pendingKey + name, bytes);
      } catch {
        // Too large for local storage, or none: the store's copy only.
      }
    }
  }
}

// Media the machine wrote to since they were last kept go to the store.
async function keepChangedMedia() {
  const changed = [];
  for (const names of mediaNames) {
    for (const name of names) {
      if (fileTime(name) !== savedTimes.get(name)) changed.push(keepMedium(name));
    }
  }
  await Promise.all(changed);
}

kavrel.FS.mkdir('/software');
// The samples go in on the first visit, and on every visit where the
// browser keeps nothing (no IndexedDB, no local storage).
function samplesPlacedBefore() {
  try {
    return database !== null && localStorage.getItem('kavrel.samplesPlaced') !== null;
  } catch {
    return false;
  }
}
const firstVisit = !samplesPlacedBefore();
for (const record of (await storedMedia()) ?? []) {
  if (kindOf(record.name) < 0) continue;
  placeMedium(record.name, record.data);
  savedTimes.set(record.name, fileTime(record.name));
}
// What the last visit left in local storage as it ended is newer.
try {
  const pending = [];
  for (let i = 0; i < localStorage.length; ++i) {
    const key = localStorage.key(i);
    if (key?.startsWith(pendingKey)) pending.push(key);
  }
  for (const key of pending) {
    const name = key.slice(pendingKey.length);
    const bytes = localStorage.getItem(key) ?? '';
    if (kindOf(name) >= 0) {
      placeMedium(name, Uint8Array.from(bytes, (c) => c.charCodeAt(0)));
      await keepMedium(name);
    } else {
      localStorage.removeItem(key);
    }
  }
} catch (error) {
  console.warn(error);
}

// ---- the machine ------------------------------------------------------------

loadSettings();
kavrel._kavrel_power_on(kavrel._kavrel_setting(setting.language), Date.now() / 1000);

const drivesKey = 'kavrel.drives';
function rememberDrives() {
  const names = [0, 1, 2].map((kind) => kavrel.UTF8ToString(kavrel._kavrel_media_name(kind)));
  try {
    localStorage.setItem(drivesKey, JSON.stringify(names));
  } catch {
    // Not kept: the drives start empty next time.
  }
}

function openMedium(kind, name) {
  withString(name, (pointer) => kavrel._kavrel_open(kind, pointer));
  rememberDrives();
  showStatus();
}

// The drives hold after a reload what they held before.
try {
  const names = JSON.parse(localStorage.getItem(drivesKey) ?? '[]');
  names.forEach((name, kind) => {
    // A cartridge restarts the machine: it goes in like the others.
    if (typeof name === 'string' && name !== '' && mediaNames[kind]?.has(name))
      withString(name, (pointer) => kavrel._kavrel_open(kind, pointer));
  });
} catch {
  // Nothing remembered.
}

// ---- the picture --------------------------------------------------------------

let image = null;
let firstPicture = null;

function draw() {
  // The module's memory may have grown: the view is made anew then.
  if (!image || image.data.buffer !== kavrel.HEAPU8.buffer) {
    const pixels = new Uint8ClampedArray(kavrel.HEAPU8.buffer, kavrel._kavrel_pixels(), pictureWidth * pictureHeight * 4);
    image = new ImageData(pixels, pictureWidth, pictureHeight);
  }
  context.putImageData(image, 0, 0);
  // Milliseconds since the page was opened.
  if (firstPicture === null) firstPicture = performance.now();
}

// ---- time: the audio clock, or a timer until sound is allowed ------------------

const sampleBuffer = kavrel._malloc(bufferSamples);
// Made at the first key or click: browsers allow sound from then on, and
// a page that makes no sound keeps no audio device busy.
let audio = null;
// The audio clock's time by which sound is scheduled.
let scheduledUntil = 0;
// The timer's last look at the host clock (seconds), and the samples owed.
let lastTimer = performance.now() / 1000;
let owedSamples = 0;
let paused = false;

// Runs `count` samples (at most bufferSamples) and plays them.
function runSamples(count) {
  kavrel._kavrel_run(sampleBuffer, count);
  const buffer = audio.createBuffer(1, count, sampleRate);
  const channel = buffer.getChannelData(0);
  const bytes = kavrel.HEAPU8;
  for (let i = 0; i < count; ++i) channel[i] = (bytes[sampleBuffer + i] - 128) / 128;
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  source.start(scheduledUntil);
  scheduledUntil += count / sampleRate;
}

function advance() {
  const now = performance.now() / 1000;
  if (audio && audio.state === 'running') {
    // Emulated time is the sound played: buffers follow each other on
    // the audio clock, so the two never drift apart.
    if (scheduledUntil < audio.currentTime) scheduledUntil = audio.currentTime + 0.02;
    while (scheduledUntil < audio.currentTime + audioLead) runSamples(bufferSamples);
    lastTimer = now;
    owedSamples = 0;
  } else {
    // No sound to keep: what is owed runs in one call, which draws only
    // the frame that shows when it ends.
    owedSamples += Math.min(now - lastTimer, longestCatchUp) * sampleRate;
    lastTimer = now;
    const count = Math.floor(owedSamples);
    if (count > 0) {
      kavrel._kavrel_run(0, count);
      owedSamples -= count;
    }
  }
}

// The machine runs from a timer, about as often as the desktop's sound
// card asks for a buffer (every 46 ms); the canvas is drawn at the next
// animation frame after a frame changed it, and not at all while the
// picture stands still. While the picture hardly moves (a blinking cursor)
// and nothing is typed, the timer slows down: the machine then runs in
// longer steps, and a key or a click brings the quick pace back at once.
const quickTickMilliseconds = 40;
const slowTickMilliseconds = 120;
// Changed frames in the last second from which the picture moves.
const movingPicture = 5;
let drawPending = false;
let ticks = 0;
let tickTimer = 0;
let changeTimes = [];
let lastInput = -Infinity;

function drawFrame() {
  drawPending = false;
  draw();
}

function tick() {
  clearTimeout(tickTimer);
  advance();
  const now = performance.now();
  if (kavrel._kavrel_picture_changed()) {
    changeTimes.push(now);
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(drawFrame);
    }
  }
  const messageNumber = kavrel._kavrel_take_message();
  if (messageNumber >= 0) notifyError(messageNumber);
  if (controllersSeen) pollControllers();
  if (paused !== (kavrel._kavrel_paused() !== 0)) {
    paused = !paused;
    showSoundNotice();
  }
  // The tape counter moves slowly: a look every tenth tick.
  if (++ticks % 10 === 0) showTapeCounter();
  changeTimes = changeTimes.filter((time) => now - time < 1000);
  const quick = (audio && audio.state === 'running') || controllersSeen || changeTimes.length >= movingPicture ||
    now - lastInput < 2000 || kavrel._kavrel_typing() !== 0;
  tickTimer = setTimeout(tick, quick ? quickTickMilliseconds : slowTickMilliseconds);
}

// A key, a click or a paste: the machine catches up now, and keeps the
// quick pace for a while.
function input() {
  lastInput = performance.now();
  tick();
}

function allowSound() {
  if (!audio) {
    try {
      audio = new AudioContext({ sampleRate, latencyHint: 'interactive' });
    } catch {
      return;  // no sound here: the timer goes on
    }
    audio.addEventListener('statechange', showSoundNotice);
  }
  if (audio.state === 'suspended') audio.resume().then(showSoundNotice, () => {});
}

// ---- notices ------------------------------------------------------------------

let noticeTimer = 0;
function notify(text) {
  const notice = $('notice');
  notice.textContent = text;
  notice.hidden = false;
  clearTimeout(noticeTimer);
  // Long enough to be read: a long message stays longer.
  noticeTimer = setTimeout(showSoundNotice, Math.max(4000, 60 * text.length));
}

// The machine's message n, as the desktop's error box gives it.
function notifyError(n) {
  notify(`${messageText(message.errorTitle)} ${n}${messageText(message.labelSeparator)}${messageText(n)}`);
}

// A click puts the notice away.
$('notice').addEventListener('click', () => showSoundNotice());

function showSoundNotice() {
  const notice = $('notice');
  clearTimeout(noticeTimer);
  if (paused) {
    notice.textContent = pageMessage(pageText.pause);
    notice.hidden = false;
  } else if (!audio || audio.state !== 'running') {
    notice.textContent = pageMessage(pageText.soundOff);
    notice.hidden = false;
  } else {
    notice.hidden = true;
  }
}

// ---- the keyboard ---------------------------------------------------------------

const keyCodes = new Map();
function hostKeyCode(code) {
  if (!keyCodes.has(code)) keyCodes.set(code, withString(code, (pointer) => kavrel._kavrel_key_code(pointer)));
  return keyCodes.get(code);
}

// Keys the browser keeps: reloading, the developer tools, full screen,
// and Ctrl+V (or Cmd+V), which pastes.
function pageKey(event) {
  if (['F5', 'F11', 'F12'].includes(event.code)) return true;
  if (event.metaKey) return true;
  if (event.ctrlKey && ['KeyV', 'KeyR'].includes(event.code)) return true;
  if (event.ctrlKey && event.shiftKey && ['KeyI', 'KeyJ', 'KeyC'].includes(event.code)) return true;
  return false;
}

// A key typed into one of the page's own controls stays there.
function inControl(event) {
  const target = event.target;
  return target instanceof HTMLElement && target.closest('input, select, textarea, .panel') !== null;
}

const heldCodes = new Set();

document.addEventListener('keydown', (event) => {
  allowSound();
  if (inControl(event) || pageKey(event)) return;
  event.preventDefault();
  if (event.repeat) return;  // the firmware repeats a held key itself
  if (event.code === 'Escape') {
    kavrel._kavrel_reset();
    return;
  }
  if (event.code === 'Pause') {
    kavrel._kavrel_pause();
    return;
  }
  const code = hostKeyCode(event.code);
  if (code < 0) return;
  heldCodes.add(code);
  input();
  kavrel._kavrel_key(code, 1);
});

document.addEventListener('keyup', (event) => {
  const code = hostKeyCode(event.code);
  if (code < 0 || !heldCodes.has(code)) return;
  event.preventDefault();
  heldCodes.delete(code);
  input();
  kavrel._kavrel_key(code, 0);
});

// Away from the page, the releases would not be heard.
window.addEventListener('blur', () => {
  heldCodes.clear();
  kavrel._kavrel_release_all();
});

// The browser's paste types its text through the same path as the
// desktop's paste; keys the page still holds (Ctrl) are let go first.
document.addEventListener('paste', (event) => {
  if (inControl(event)) return;
  const text = event.clipboardData?.getData('text/plain') ?? '';
  if (text === '') return;
  event.preventDefault();
  heldCodes.clear();
  kavrel._kavrel_release_all();
  input();
  const skipped = withString(text, (pointer) => kavrel.UTF8ToString(kavrel._kavrel_type(pointer)));
  if (skipped !== '') notify(`${pageMessage(pageText.untypable)} ${skipped}`);
});

// ---- joysticks: game controllers ------------------------------------------------

// Per controller (sources 1 and 2): the functions 0..9 it held last.
const controllerHeld = [null, new Array(10).fill(false), new Array(10).fill(false)];

// Controllers are looked at once one has been seen.
let controllersSeen = false;
window.addEventListener('gamepadconnected', () => { controllersSeen = true; });

function pollControllers() {
  if (!navigator.getGamepads) return;
  const pads = Array.from(navigator.getGamepads()).filter((pad) => pad && pad.connected).slice(0, 2);
  for (let source = 1; source <= 2; ++source) {
    const pad = pads[source - 1];
    const held = new Array(10).fill(false);
    if (pad) {
      const base = source === 1 ? 0 : 4;
      const pressed = (i) => pad.buttons[i]?.pressed ?? false;
      const [x = 0, y = 0] = pad.axes;
      held[base] = y < -0.5 || pressed(12);
      held[base + 1] = y > 0.5 || pressed(13);
      held[base + 2] = x < -0.5 || pressed(14);
      held[base + 3] = x > 0.5 || pressed(15);
      held[source === 1 ? 8 : 9] = pad.buttons.some((button, i) => (i < 12 || i > 15) && button.pressed);
    }
    held.forEach((down, f) => {
      if (down !== controllerHeld[source][f]) {
        controllerHeld[source][f] = down;
        kavrel._kavrel_controller(source, f, down ? 1 : 0);
      }
    });
  }
}

// ---- the light pen: the pointer over the picture -------------------------------------

let penButton = false;
function pen(event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor(((event.clientX - box.left) / box.width) * pictureWidth);
  const y = Math.floor(((event.clientY - box.top) / box.height) * pictureHeight);
  lastInput = performance.now();
  kavrel._kavrel_pointer(x, y, penButton ? 1 : 0);
}
canvas.addEventListener('pointermove', pen);
canvas.addEventListener('pointerdown', (event) => {
  allowSound();
  closePanels();
  penButton = true;
  canvas.setPointerCapture(event.pointerId);
  pen(event);
});
canvas.addEventListener('pointerup', (event) => {
  penButton = false;
  pen(event);
});
canvas.addEventListener('pointercancel', () => {
  penButton = false;
});
document.addEventListener('pointerdown', allowSound);

// ---- the status bar and the pages ----------------------------------------------------

function showTapeCounter() {
  const counter = kavrel.UTF8ToString(kavrel._kavrel_tape_counter());
  if ($('tape-counter').textContent !== counter) $('tape-counter').textContent = counter;
}

function showStatus() {
  for (let kind = 0; kind < 3; ++kind) {
    const name = kavrel.UTF8ToString(kavrel._kavrel_media_name(kind));
    const field = document.querySelector(`.drive-name[data-kind="${kind}"]`);
    const protectedMark = kind < 2 && name !== '' && kavrel._kavrel_setting(kind === 0 ? setting.tapeWriteProtect : setting.diskWriteProtect)
      ? ` (${pageMessage(pageText.protected)})` : '';
    field.textContent = name + protectedMark;
    field.title = name;
  }
  showTapeCounter();
}

function showTexts() {
  document.documentElement.lang = kavrel._kavrel_setting(setting.language) === 1 ? 'en' : 'fr';
  document.title = messageText(message.caption).trim();
  for (const element of document.querySelectorAll('[data-message]')) element.textContent = messageText(Number(element.dataset.message));
  for (const element of document.querySelectorAll('[data-page-text]')) element.textContent = pageMessage(Number(element.dataset.pageText));
  $('about-version').textContent = latin1(kavrel._kavrel_about_version());
  showSettings();
  showStatus();
  if (!$('media-panel').hidden) showMediaList();
  showSoundNotice();
}

function closePanels() {
  for (const panel of document.querySelectorAll('.panel')) panel.hidden = true;
  // The keys go back to the machine.
  if (document.activeElement instanceof HTMLElement && document.activeElement.closest('.panel')) document.activeElement.blur();
}

// A page opens just under the status bar, which takes two rows or more in
// a narrow window.
function placePanel(panel) {
  panel.style.top = `${Math.ceil($('status-bar').getBoundingClientRect().bottom) + 8}px`;
}

function showPanel(panel) {
  placePanel(panel);
  panel.hidden = false;
}

window.addEventListener('resize', () => {
  for (const panel of document.querySelectorAll('.panel:not([hidden])')) placePanel(panel);
});

function openPanel(id) {
  const panel = $(id);
  const wasHidden = panel.hidden;
  closePanels();
  if (wasHidden) showPanel(panel);
}

for (const button of document.querySelectorAll('.panel .close')) button.addEventListener('click', closePanels);
// A button of the status bar or of a page, a box ticked or a choice made
// with the mouse keeps no focus: the keys typed next go on to the machine.
document.addEventListener('click', (event) => {
  const button = event.target instanceof Element ? event.target.closest('#status-bar button, .panel button') : null;
  if (button instanceof HTMLElement) button.blur();
});
document.addEventListener('change', (event) => {
  if (event.target instanceof HTMLElement && event.target.closest('.panel')) event.target.blur();
});

// The media page of one drive.
let mediaKind = 0;

function protectionSetting(kind) {
  return kind === 0 ? setting.tapeWriteProtect : setting.diskWriteProtect;
}

function showMediaList() {
  $('media-title').textContent = kinds[mediaKind];
  const list = $('media-list');
  list.replaceChildren();
  const loaded = kavrel.UTF8ToString(kavrel._kavrel_media_name(mediaKind));
  const row = (name, label, actions) => {
    const item = document.createElement('li');
    if (name !== null && name === loaded) item.classList.add('loaded');
    const open = document.createElement('button');
    open.type = 'button';
    open.className = 'name';
    open.textContent = label;
    open.addEventListener('click', () => {
      openMedium(mediaKind, name ?? '/');
      showMediaList();
      closePanels();
    });
    item.append(open, ...actions);
    list.append(item);
  };
  const heading = (text) => {
    const item = document.createElement('li');
    item.className = 'heading';
    item.textContent = text;
    list.append(item);
  };
  row(null, messageText(message.unload), []);
  const names = [...mediaNames[mediaKind]].sort();
  const sampleNames = names.filter((name) => samples.includes(name));
  const ownNames = names.filter((name) => !samples.includes(name));
  for (const [title, group] of [[pageMessage(pageText.samples), sampleNames], [pageMessage(pageText.stored), ownNames]]) {
    if (group.length === 0) continue;
    heading(title);
    for (const name of group) {
      const download = document.createElement('button');
      download.type = 'button';
      download.textContent = '\u2193';
      download.title = pageMessage(pageText.download);
      download.addEventListener('click', () => downloadMedium(name));
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = '\u2715';
      remove.title = pageMessage(pageText.remove);
      remove.addEventListener('click', () => removeMedium(name));
      row(name, name, [download, remove]);
    }
  }
  $('media-file').accept = suffixes[mediaKind];
  $('media-download').disabled = loaded === '';
  $('media-protection-line').hidden = mediaKind === 2;
  if (mediaKind < 2) {
    const isProtected = kavrel._kavrel_setting(protectionSetting(mediaKind)) !== 0;
    $('media-protection').checked = isProtected;
    $('media-protection-text').textContent = messageText(isProtected ? message.readOnly : message.readWrite);
  }
}

function downloadMedium(name) {
  const data = kavrel.FS.readFile(mediaPath(name));
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

async function removeMedium(name) {
  // What is removed is gone for good, the samples too: the page asks first.
  if (!window.confirm(filled(pageMessage(pageText.removeQuestion), name))) return;
  const kind = kindOf(name);
  if (kavrel.UTF8ToString(kavrel._kavrel_media_name(kind)) === name) openMedium(kind, '/');
  mediaNames[kind].delete(name);
  savedTimes.delete(name);
  try {
    kavrel.FS.unlink(mediaPath(name));
  } catch {
    // Already gone.
  }
  await deleteMedium(name);
  showMediaList();
}

// A name the media folder can hold: no path, no control characters.
function mediumName(fileName) {
  const name = fileName.replace(/[\\/\u0000-\u001f]/g, '_');
  return name === '' || name === '.' || name === '..' ? `_${name}` : name;
}

// Where a chosen file is looked at before it joins the media: no medium
// has this name, which has none of the drives' suffixes.
const chosenName = '.chosen';

// Puts a file from the user's computer in the drive of the kind, kept in
// the browser; false when the drive refuses it (the notice says why).
async function putInDrive(kind, file) {
  const name = mediumName(file.name);
  // The file is looked at under a name of its own first: one the drive
  // refuses replaces no medium of the same name, and is not kept.
  const data = new Uint8Array(await file.arrayBuffer());
  kavrel.FS.writeFile(mediaPath(chosenName), data);
  const refusal = withString(chosenName, (pointer) => kavrel._kavrel_media_refusal(kind, pointer));
  kavrel.FS.unlink(mediaPath(chosenName));
  if (refusal !== 0) {
    notifyError(refusal);
    return false;
  }
  placeMedium(name, data);
  await keepMedium(name);
  openMedium(kind, name);
  return kavrel.UTF8ToString(kavrel._kavrel_media_name(kind)) === name;
}

$('media-file').addEventListener('change', async (event) => {
  const file = event.target.files?.[0];
  event.target.value = '';
  if (!file) return;
  const kind = mediaKind;
  if (kindOf(mediumName(file.name)) !== kind) {
    notify(`${filled(pageMessage(pageText.wrongKind), kinds[kind], suffixes[kind])} ${file.name}`);
    return;
  }
  // Once the medium is in the drive the page closes, as the desktop's list
  // does; a refused file leaves it open for another choice.
  if (await putInDrive(kind, file)) closePanels();
  else showMediaList();
});

// A file dropped on the page goes into the drive its suffix names, instead
// of the browser leaving the page to show it.
const carriesFiles = (event) => event.dataTransfer?.types.includes('Files') ?? false;
document.addEventListener('dragover', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
});
document.addEventListener('drop', async (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  const file = event.dataTransfer.files[0];
  if (!file) return;
  const kind = kindOf(mediumName(file.name));
  if (kind < 0) {
    notify(`${filled(pageMessage(pageText.wrongDrop), suffixes.join(' '))} ${file.name}`);
    return;
  }
  await putInDrive(kind, file);
  if (!$('media-panel').hidden) showMediaList();
});

$('media-download').addEventListener('click', () => {
  const name = kavrel.UTF8ToString(kavrel._kavrel_media_name(mediaKind));
  if (name !== '') downloadMedium(name);
});

$('media-protection').addEventListener('change', (event) => {
  kavrel._kavrel_set_setting(protectionSetting(mediaKind), event.target.checked ? 1 : 0);
  saveSettings();
  showTexts();
});

for (const button of document.querySelectorAll('.drive-button')) {
  button.addEventListener('click', () => {
    mediaKind = Number(button.dataset.kind);
    const panel = $('media-panel');
    const reopen = panel.hidden || panel.dataset.kind !== String(mediaKind);
    closePanels();
    if (reopen) {
      panel.dataset.kind = String(mediaKind);
      showMediaList();
      showPanel(panel);
    }
  });
}

// The settings page.
function showSettings() {
  $('setting-language').value = String(kavrel._kavrel_setting(setting.language));
  $('speed-value').textContent = `${Math.trunc(kavrel._kavrel_setting(setting.cpuSpeed) / 10)}%`;
  $('display-value').textContent = `${Math.trunc(100 / Math.max(kavrel._kavrel_setting(setting.frameSkip), 1))}%`;
  const tape = kavrel._kavrel_setting(setting.tapeWriteProtect) !== 0;
  const disk = kavrel._kavrel_setting(setting.diskWriteProtect) !== 0;
  $('setting-tape-protect').checked = tape;
  $('setting-disk-protect').checked = disk;
  $('tape-protect-text').textContent = messageText(tape ? message.readOnly : message.readWrite);
  $('disk-protect-text').textContent = messageText(disk ? message.readOnly : message.readWrite);
  $('setting-priority').value = String(kavrel._kavrel_setting(setting.joystickPriority));
}

function changeSetting(index, value) {
  kavrel._kavrel_set_setting(index, value);
  saveSettings();
  showTexts();
}

$('setting-language').addEventListener('change', (event) => changeSetting(setting.language, Number(event.target.value)));
$('speed-up').addEventListener('click', () => changeSetting(setting.cpuSpeed, kavrel._kavrel_faster_speed(kavrel._kavrel_setting(setting.cpuSpeed))));
$('speed-down').addEventListener('click', () => changeSetting(setting.cpuSpeed, kavrel._kavrel_slower_speed(kavrel._kavrel_setting(setting.cpuSpeed))));
$('display-up').addEventListener('click', () => changeSetting(setting.frameSkip, kavrel._kavrel_faster_display(kavrel._kavrel_setting(setting.frameSkip))));
$('display-down').addEventListener('click', () => changeSetting(setting.frameSkip, kavrel._kavrel_slower_display(kavrel._kavrel_setting(setting.frameSkip))));
$('setting-tape-protect').addEventListener('change', (event) => changeSetting(setting.tapeWriteProtect, event.target.checked ? 1 : 0));
$('setting-disk-protect').addEventListener('change', (event) => changeSetting(setting.diskWriteProtect, event.target.checked ? 1 : 0));
$('setting-priority').addEventListener('change', (event) => changeSetting(setting.joystickPriority, Number(event.target.value)));
$('restore-defaults').addEventListener('click', () => {
  settingNames.forEach((name, index) => kavrel._kavrel_set_setting(index, defaultSetting(index)));
  saveSettings();
  showTexts();
});

$('options-button').addEventListener('click', () => openPanel('settings-panel'));
$('about-button').addEventListener('click', () => openPanel('about-panel'));
$('reset-button').addEventListener('click', () => {
  kavrel._kavrel_reset();
  closePanels();
});

showTexts();
tick();

// ---- the sample media, put in the browser on the first visit ---------------------

async function placeSamples() {
  const fetched = await Promise.all(samples.map(async (name) => {
    const response = await fetch(`software/${name}`);
    if (!response.ok) throw new Error(`${name}: ${response.status}`);
    return [name, new Uint8Array(await response.arrayBuffer())];
  }));
  for (const [name, data] of fetched) {
    if (mediaNames[kindOf(name)].has(name)) continue;
    placeMedium(name, data);
    await keepMedium(name);
  }
  try {
    localStorage.setItem('kavrel.samplesPlaced', '1');
  } catch {
    // Not kept: they are placed again next time.
  }
  if (!$('media-panel').hidden) showMediaList();
}

const samplesPlaced = firstVisit ? placeSamples().catch((error) => console.warn(error)) : Promise.resolve();

// What the machine writes reaches the store within a second, and when the
// page is left.
setInterval(() => { keepChangedMedia().catch((error) => console.warn(error)); }, 1000);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'hidden') return;
  keepChangedMediaAtOnce();
  keepChangedMedia().catch(() => {});
});

// ---- what the tests may ask the page ----------------------------------------------

window.kavrelPage = {
  screenText: () => kavrel.UTF8ToString(kavrel._kavrel_screen_text()),
  typing: () => kavrel._kavrel_typing() !== 0,
  frames: () => kavrel._kavrel_frames(),
  firstPicture: () => firstPicture,
  samplesPlaced: () => samplesPlaced,
  keepMedia: () => keepChangedMedia(),
  storedNames: async () => ((await storedMedia()) ?? []).map((record) => record.name).sort(),
  soundRunning: () => audio?.state === 'running',
  // Runs `frames` frames as fast as the machine goes (the page's clock
  // stands meanwhile); seconds taken. By default in one run, which draws
  // only the frame that shows at its end, as the native headless runner
  // draws; with `buffer` samples, in runs of that many, each of which draws
  // its last frame (as the page's sound buffers do).
  benchmark: (frames, buffer = 0) => {
    const target = kavrel._kavrel_frames() + frames;
    // Samples in a frame at the processor speed set (thousandths of 1 MHz).
    const frameSamples = (cyclesPerFrame * sampleRate) / (kavrel._kavrel_setting(setting.cpuSpeed) * 1000);
    const start = performance.now();
    while (kavrel._kavrel_frames() < target) {
      if (buffer > 0) kavrel._kavrel_run(sampleBuffer, Math.min(buffer, bufferSamples));
      else kavrel._kavrel_run(0, Math.ceil((target - kavrel._kavrel_frames()) * frameSamples));
    }
    const seconds = (performance.now() - start) / 1000;
    lastTimer = performance.now() / 1000;
    return seconds;
  },
};
