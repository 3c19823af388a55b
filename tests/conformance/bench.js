#!/usr/bin/env node
// Plays the benchmark movies in nxrplay and in an independent player (Ruffle in headless
// Chromium) in one run and prints each movie's figures and their ratio.
//
// usage: node bench.js --nxrplay PATH [--peak-memory PATH] [--repeat N] MOVIE.swf...
//
// Each movie traces a check value (the same in both players, or the comparison is void) and then
// the milliseconds its work took by getTimer(). Runs alternate between the players; the figures
// are the medians of N runs (default 5). The ratio is the independent player's time over
// nxrplay's: above 1, nxrplay is faster. The best-run ratio compares each player's fastest run,
// the one a busy machine disturbed least. With --peak-memory (the peak_memory program), nxrplay's
// peak resident memory is shown too.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { startServer, launchBrowser, traceText, sleep } = require('./run.js');

const options = { nxrplay: null, peakMemory: null, repeat: 5, movies: [] };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--nxrplay') options.nxrplay = process.argv[++i];
  else if (a === '--peak-memory') options.peakMemory = process.argv[++i];
  else if (a === '--repeat') options.repeat = Number(process.argv[++i]);
  else if (a === '--movies') ++i;  // the folder is implied by the movie paths
  else options.movies.push(path.resolve(a));
}
if (!options.nxrplay || options.movies.length === 0 || !(options.repeat > 0)) {
  console.error('usage: node bench.js --nxrplay PATH [--peak-memory PATH] [--repeat N] MOVIE.swf...');
  process.exit(2);
}

const MOVIE_TIMEOUT_MS = 60000;

// A movie's output: the check line and the milliseconds, or why there are none.
function figures(lines) {
  if (lines.length < 2) return { error: `traced ${JSON.stringify(lines)}` };
  const ms = Number(lines[1]);
  if (!Number.isFinite(ms)) return { error: `traced ${JSON.stringify(lines)}` };
  return { check: lines[0], ms };
}

function runNative(movie) {
  const player = [options.nxrplay, '--wall-clock', '--frames', '20', '--max-actions', '4000000000', movie];
  const command = options.peakMemory ? [options.peakMemory, '0', ...player] : player;
  const run = spawnSync(command[0], command.slice(1), { encoding: 'utf8', timeout: MOVIE_TIMEOUT_MS });
  const lines = (run.stdout || '').split('\n').filter((l) => l !== '');
  const memory = lines.findIndex((l) => l.startsWith('peak resident memory: '));
  const peak = memory >= 0 ? parseFloat(lines.splice(memory, 1)[0].slice(22)) : NaN;
  if (run.status !== 0) return { error: `nxrplay failed: ${run.stderr || run.error}`, peak };
  return { ...figures(lines), peak };
}

async function runRuffle(page, session, name) {
  session.trace = [];
  await page.evaluate((setup) => window.startMovie(setup),
                      { swf: `/movies/${encodeURIComponent(name)}`, results: {} });
  const deadline = Date.now() + MOVIE_TIMEOUT_MS;
  while (Date.now() < deadline && session.trace.length < 2) await sleep(20);
  return figures(session.trace);
}

function median(values) {
  const v = values.filter(Number.isFinite).sort((a, b) => a - b);
  if (v.length === 0) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
}

function loadText() {
  return os.loadavg().map((l) => l.toFixed(2)).join(' ');
}

async function main() {
  const dir = path.dirname(options.movies[0]);
  if (options.movies.some((m) => path.dirname(m) !== dir)) throw new Error('the movies must share a folder');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'nxr-bench-'));
  const results = options.movies.map((m) => ({ name: path.basename(m, '.swf'), movie: m,
                                               native: [], ruffle: [], errors: [] }));
  let server = null;
  let context = null;
  const loadBefore = loadText();
  try {
    server = await startServer(dir);
    context = await launchBrowser(work);
    const page = await context.newPage();
    const session = { trace: [] };
    page.on('console', (msg) => {
      const t = traceText(msg);
      if (t !== null) session.trace.push(...t.split('\n'));
    });
    await page.goto(`http://127.0.0.1:${server.address().port}/harness`);
    await page.waitForFunction(() => window.RufflePlayer && window.RufflePlayer.newest, null,
                               { timeout: 10000 });
    for (let round = 1; round <= options.repeat; ++round) {
      for (const r of results) {
        const native = runNative(r.movie);
        const ruffle = await runRuffle(page, session, path.basename(r.movie));
        r.native.push(native);
        r.ruffle.push(ruffle);
        if (native.error) r.errors.push(`nxrplay: ${native.error}`);
        if (ruffle.error) r.errors.push(`independent player: ${ruffle.error}`);
        if (!native.error && !ruffle.error && native.check !== ruffle.check) {
          r.errors.push(`check values differ: nxrplay ${native.check}, independent player ${ruffle.check}`);
        }
        process.stderr.write(`round ${round}: ${r.name} ${native.ms ?? '-'} ms / ${ruffle.ms ?? '-'} ms\n`);
      }
    }
  } finally {
    if (context) await context.close();
    if (server) server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`load average before: ${loadBefore}, after: ${loadText()}; medians of ${options.repeat} runs`);
  console.log('movie        nxrplay ms   independent ms   ratio   best-run ratio   nxrplay peak MiB');
  let failed = false;
  for (const r of results) {
    const n = median(r.native.map((x) => x.ms));
    const f = median(r.ruffle.map((x) => x.ms));
    const best = (runs) => Math.min(...runs.map((x) => x.ms).filter(Number.isFinite));
    const peak = Math.max(...r.native.map((x) => x.peak).filter(Number.isFinite));
    console.log(`${r.name.padEnd(12)} ${String(n).padStart(10)}   ${String(f).padStart(14)}   ` +
                `${(f / n).toFixed(2).padStart(5)}   ${(best(r.ruffle) / best(r.native)).toFixed(2).padStart(14)}   ` +
                `${Number.isFinite(peak) ? peak.toFixed(1).padStart(16) : '               -'}`);
    for (const e of [...new Set(r.errors)]) console.log(`    ${e}`);
    failed = failed || r.errors.length > 0;
  }
  process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
