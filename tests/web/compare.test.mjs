// The machine compiled for the browser beside the native one: the same
// scripts of steps, the same frame buffer and the same printer output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.KAVREL_WEB_SITE ?? path.join(root, 'build-web', 'site');
const runner = process.env.KAVREL_WEB_SCRIPT ?? path.join(root, 'build-test', 'web', 'kavrel-web-script');
const require = createRequire(import.meta.url);
const createKavrel = require(path.join(site, 'kavrel.js'));
const wasmBinary = fs.readFileSync(path.join(site, 'kavrel.wasm'));
const media = fs.readdirSync(path.join(site, 'software'));

// Both machines take the date from the script and print it in UTC.
process.env.TZ = 'UTC';
const date = 1800000000;

const basic = `power-on 0 ${date}\nframes 60\ntype 0\ntyped 100\nframes 100\n`;
const programs = [
  { name: 'start screen in French', script: `power-on 0 ${date}\nframes 150\n` },
  { name: 'start screen in English', script: `power-on 1 ${date}\nframes 150\n` },
  {
    name: 'BASIC printing',
    script: basic +
      'type 10 FOR I=1 TO 6:PRINT I*I;:LPRINT I;I*I:NEXT\\n20 PRINT "fin";3/7\\nRUN\\n\ntyped 2000\nframes 100\n',
    printed: /^ 1 {2}1 *$/m,
  },
  {
    name: 'graphics',
    script: basic +
      'type SCREEN 3,0,0:CLS:FOR I=1 TO 7:CIRCLE(160,100),12*I,I:NEXT:BOXF(10,10)-(60,40),2:LINE(0,199)-(319,0),6\\n\n' +
      'typed 2000\nframes 300\n',
  },
  {
    name: 'disk LOAD and RUN',
    script: `protect 1\ndisk paint.fd\n` + basic +
      'type LOAD "DEMO"\\nLLIST 10-30\\nRUN\\n\ntyped 3000\nframes 400\n',
    printed: /10 REM KAVREL BASIC/,
  },
];

function wasmRun(script) {
  return createKavrel({ wasmBinary, print: () => {}, printErr: () => {} }).then((kavrel) => {
    kavrel.FS.mkdir('/software');
    for (const name of media)
      kavrel.FS.writeFile(`/software/${name}`, fs.readFileSync(path.join(site, 'software', name)));
    const bytes = kavrel.lengthBytesUTF8(script) + 1;
    const text = kavrel._malloc(bytes);
    kavrel.stringToUTF8(script, text, bytes);
    const problem = kavrel.UTF8ToString(kavrel._kavrel_run_script(text));
    kavrel._free(text);
    const size = kavrel._kavrel_picture_width() * kavrel._kavrel_picture_height() * 4;
    const pixels = Buffer.from(kavrel.HEAPU8.subarray(kavrel._kavrel_pixels(), kavrel._kavrel_pixels() + size));
    const printer = kavrel.FS.analyzePath('/kavrel-printer.txt').exists
      ? Buffer.from(kavrel.FS.readFile('/kavrel-printer.txt')) : Buffer.alloc(0);
    return { problem, pixels, printer };
  });
}

function nativeRun(script) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kavrel-web-compare-'));
  try {
    fs.mkdirSync(path.join(folder, 'software'));
    for (const name of media)
      fs.copyFileSync(path.join(site, 'software', name), path.join(folder, 'software', name));
    fs.writeFileSync(path.join(folder, 'script'), script);
    const frame = path.join(folder, 'frame');
    const run = spawnSync(runner, [path.join(folder, 'script'), frame, folder], { encoding: 'utf8', env: { ...process.env, TZ: 'UTC' } });
    assert.equal(run.status, 0, `native run failed: ${run.stderr}`);
    const printerPath = path.join(folder, 'kavrel-printer.txt');
    return {
      pixels: fs.readFileSync(frame),
      printer: fs.existsSync(printerPath) ? fs.readFileSync(printerPath) : Buffer.alloc(0),
    };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// Distinct pixel values: a picture of one colour would be no check at all.
function colours(pixels) {
  const seen = new Set();
  for (let i = 0; i < pixels.length; i += 4) seen.add(pixels.readUInt32LE(i));
  return seen.size;
}

for (const program of programs) {
  test(`wasm and native machines agree: ${program.name}`, async () => {
    const wasm = await wasmRun(program.script);
    assert.equal(wasm.problem, '');
    const native = nativeRun(program.script);
    assert.ok(colours(native.pixels) >= 2, 'the native picture shows something');
    assert.ok(native.pixels.equals(wasm.pixels), 'frame buffers differ');
    assert.ok(native.printer.equals(wasm.printer), `printer output differs:\n${native.printer}\n---\n${wasm.printer}`);
    if (program.printed) assert.match(native.printer.toString('latin1'), program.printed);
  });
}

test('the pictures differ between the programs', async () => {
  const french = await wasmRun(programs[0].script);
  const english = await wasmRun(programs[1].script);
  const graphics = await wasmRun(programs[3].script);
  assert.ok(!french.pixels.equals(english.pixels), 'the language shows on the start screen');
  assert.ok(colours(graphics.pixels) >= 6, 'the graphics program draws in its colours');
});
