// The web page's goals, measured in headless Chromium on this machine:
//   node bench/web_bench.mjs SITE NATIVE-BUILD
// SITE is the page's folder (build-web/site after ./build.sh web),
// NATIVE-BUILD the native build whose kavrel-headless runs beside it
// (build). Prints the time to the first picture, the page's emulation
// speed beside the native headless runner's in the same run, the CPU an
// idle page takes, and what the page loads, gzipped.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { startServer } from '../web/serve.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
if (process.argv.length !== 4) {
  console.error('usage: node bench/web_bench.mjs SITE NATIVE-BUILD\n' +
    '  SITE          the page\'s folder (build-web/site after ./build.sh web)\n' +
    '  NATIVE-BUILD  the native build whose kavrel-headless runs beside the page (build)');
  process.exit(2);
}
const site = path.resolve(process.argv[2]);
const native = path.resolve(process.argv[3]);
const require = createRequire(path.join(root, 'tests', 'web', 'package.json'));
const { chromium } = require('playwright-core');

const frames = 20000;
const runs = 5;
const chromiumPath = process.env.KAVREL_CHROMIUM ?? execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// CPU seconds (user and system) of the descendants of a process.
function treeCpuSeconds(pid) {
  const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const children = new Map();
  const cpu = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
      cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticks);
    } catch {
      // The process ended meanwhile.
    }
  }
  let total = 0;
  const stack = [...(children.get(pid) ?? [])];
  while (stack.length) {
    const next = stack.pop();
    total += cpu.get(next) ?? 0;
    stack.push(...(children.get(next) ?? []));
  }
  return total;
}

const server = await startServer(site, 0);
const address = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

async function openPage() {
  // The native runner starts in French: so does the page.
  const context = await browser.newContext({ locale: 'fr-FR' });
  const page = await context.newPage({ viewport: { width: 900, height: 640 } });
  const loaded = [];
  page.on('response', async (response) => {
    const headers = response.headers();
    loaded.push({ url: response.url(), encoded: Number(headers['content-length'] ?? 0), encoding: headers['content-encoding'] ?? '' });
  });
  await page.goto(address);
  await page.waitForFunction(() => window.kavrelPage !== undefined && window.kavrelPage.firstPicture() !== null);
  await page.evaluate(() => window.kavrelPage.samplesPlaced());
  return { context, page, loaded };
}

// First picture, over fresh visits (a new profile each: nothing cached,
// the sample media fetched too).
const firsts = [];
let loaded = [];
for (let i = 0; i < 5; ++i) {
  const visit = await openPage();
  firsts.push(await visit.page.evaluate(() => window.kavrelPage.firstPicture()));
  loaded = visit.loaded;
  await visit.context.close();
}
const loadedBytes = loaded.reduce((sum, file) => sum + file.encoded, 0);

// Idle: the start screen, nothing typed, for 10 s.
const idle = await openPage();
await idle.page.waitForTimeout(2000);
const browserPid = process.pid;  // Chromium's processes are this one's children
const cpuBefore = treeCpuSeconds(browserPid);
const idleStart = Date.now();
await idle.page.waitForTimeout(10000);
const idleShare = (treeCpuSeconds(browserPid) - cpuBefore) / ((Date.now() - idleStart) / 1000);

// Speed: the page's machine as fast as it goes, and the native runner, in
// turns. The page runs the frames in one run, which draws only the frame
// that shows at its end, as kavrel-headless does; it also runs them in the
// buffers of 1024 samples its sound plays, each of which draws its last
// frame. kavrel-headless times its own run (start-up excluded, as the
// page's figure excludes loading the page); the time of the whole process
// is given too. A first run of each, while Chromium's optimising compiler
// takes over, is not counted.
const pageSeconds = [];
const bufferedSeconds = [];
const nativeSpeeds = [];
const nativeSeconds = [];
const runNative = () => {
  const started = process.hrtime.bigint();
  const run = spawnSync(path.join(native, 'tools', 'kavrel-headless'), ['--frames', String(frames)], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`kavrel-headless: ${run.stderr}`);
  const own = /\(([0-9.]+)x the nominal 1 MHz\)/.exec(run.stdout);
  if (!own) throw new Error(`kavrel-headless printed no speed: ${run.stdout}`);
  return { seconds: Number(process.hrtime.bigint() - started) / 1e9, speed: Number(own[1]) };
};
const benchmark = (buffer) => idle.page.evaluate(([n, b]) => window.kavrelPage.benchmark(n, b), [frames, buffer]);
await benchmark(0);
await benchmark(1024);
runNative();
for (let i = 0; i < runs; ++i) {
  pageSeconds.push(await benchmark(0));
  bufferedSeconds.push(await benchmark(1024));
  const run = runNative();
  nativeSpeeds.push(run.speed);
  nativeSeconds.push(run.seconds);
}
await idle.context.close();
await browser.close();
server.close();

const emulated = frames * 19968 / 1e6;  // seconds of the machine at 1 MHz
const pageSpeed = emulated / median(pageSeconds);
const bufferedSpeed = emulated / median(bufferedSeconds);
const nativeSpeed = median(nativeSpeeds);
const nativeWholeSpeed = emulated / median(nativeSeconds);
const share = (speed, of) => `${(100 * speed / of).toFixed(0)} %`;
console.log(`first picture: ${median(firsts).toFixed(0)} ms after the page was opened (median of ${firsts.map((t) => t.toFixed(0)).join(', ')})`);
console.log(`emulation (${frames} frames from the start screen, medians of ${runs}, in turns): page ${pageSpeed.toFixed(0)}x real time in one run, ` +
  `native kavrel-headless ${nativeSpeed.toFixed(0)}x by its own clock: ${share(pageSpeed, nativeSpeed)}`);
console.log(`  native by the time of its whole process (start-up included): ${nativeWholeSpeed.toFixed(0)}x (page ${share(pageSpeed, nativeWholeSpeed)}); ` +
  `page in buffers of 1024 samples, each drawing its last frame: ${bufferedSpeed.toFixed(0)}x (${share(bufferedSpeed, nativeSpeed)})`);
console.log(`idle page: ${(100 * idleShare).toFixed(2)} % of a core (all of Chromium's processes, 10 s at the start screen)`);
console.log(`loaded: ${(loadedBytes / 1024).toFixed(1)} KB as sent (gzip) in ${loaded.length} files: ${loaded.map((f) => `${path.basename(new URL(f.url).pathname) || 'index.html'} ${(f.encoded / 1024).toFixed(1)} KB${f.encoding ? '' : ' (plain)'}`).join(', ')}`);
