#!/usr/bin/env node
// Compiles every program of the ActionScript conformance corpus with nxrasc, plays it in an
// independent player (Ruffle in headless Chromium) and compares its trace output and its
// ExternalInterface traffic with the expectations stored beside the source.
//
// usage: node run.js [--asc PATH] [--corpus DIR] [--bridge SWF --standin PATH [--nxrplay PATH]]
//                    [--verbose] [NAME...]
//
// For each NAME.as in the corpus:
//   NAME.trace  the expected trace output, one line per trace() (required)
//   NAME.ei     the expected ExternalInterface traffic (optional), one entry per line:
//                 call FN ARGS [=> RESULT]    the movie calls the page function FN with the JSON
//                                             array ARGS, in this order; the page answers RESULT
//                 invoke FN ARGS => RESULT    once the movie has registered the callback FN, the
//                                             page calls it with ARGS and expects RESULT (JSON)
//               Lines starting with '#' are comments.
//
// With --bridge, each program is a form's movie played behind the bridge movie SWF, as the runtime
// plays it: the bridge movie, its marker replaced by the form index, is served as ~swdN.swf and
// the program as ~swdN.dat (N = index + 1) in a folder of their own. The page stands in for the
// control and the runtime: a movie's call is turned into the request text the control delivers,
// answered by the stand-in program (--standin: the runtime's own dispatcher and event texts, see
// runtime/bridge/testing/bridge_standin.cpp), and the reply reaches the movie as the control
// hands it over. NAME.ei then holds:
//   form N              the form index (default 0)
//   call FN ARGS        an expected request, in order; the stand-in answers it
//   event NAME ARGS     the runtime raises an event on the form; every value it gives
//                       "nxr.__callFunction" is set in the movie
//   set NAME VALUE      a movie variable set as the control's SetVariable does (JSON texts)
//   box TEXT            the runtime shows its "RUNTIME ERROR" box with TEXT (JSON), in order;
//                       no other box may show
// The control's SetVariable is not offered by the page's player, so programs register the
// callback "setVariable" (name, value) that assigns the variable with set(); the page calls it.
//
// With --nxrplay, the bridge programs play in this project's own player instead (nxrplay, headless,
// its --ei container answering the stand-in's replies and calling the "setVariable" callback with
// the events' values), so that both players are held to the same expectations.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const root = path.resolve(__dirname, '..', '..');
const options = { asc: process.env.NXRASC || path.join(root, 'build', 'native', 'tools', 'asc', 'nxrasc'),
                  corpus: path.join(root, 'movies', 'conformance'), verbose: false, names: [],
                  bridge: null, standin: null, nxrplay: null };
for (let i = 2; i < process.argv.length; ++i) {
  const a = process.argv[i];
  if (a === '--asc') options.asc = process.argv[++i];
  else if (a === '--corpus') options.corpus = process.argv[++i];
  else if (a === '--verbose') options.verbose = true;
  else if (a === '--bridge') options.bridge = process.argv[++i];
  else if (a === '--standin') options.standin = process.argv[++i];
  else if (a === '--nxrplay') options.nxrplay = path.resolve(process.argv[++i]);
  else options.names.push(a);
}

const TEST_TIMEOUT_MS = 15000;  // one movie's whole run
const SETTLE_MS = 300;          // quiet time after the expected output, to catch extra output

function parseEi(text, file) {
  const calls = [];
  const invokes = [];
  const standin = { form: 0, events: [], boxes: [] };
  text.split('\n').forEach((raw, index) => {
    const line = raw.trim();
    if (!line || line.startsWith('#')) return;
    if (options.bridge) {
      const b = /^(form|call|event|set|box)\s+(\d+|"(?:[^"\\]|\\.)*"|[A-Za-z_$][\w$.]*)\s*(.*)$/.exec(line);
      if (!b) throw new Error(`${file}:${index + 1}: malformed line`);
      if (b[1] === 'form') standin.form = Number(b[2]);
      else if (b[1] === 'call') calls.push({ name: b[2], args: JSON.parse(b[3]) });
      else if (b[1] === 'box') standin.boxes.push(JSON.parse(b[2] + b[3]));
      else if (b[1] === 'event') standin.events.push({ event: b[2], args: JSON.parse(b[3]).map(String) });
      else standin.events.push({ set: [JSON.parse(b[2]), JSON.parse(b[3])] });
      return;
    }
    const m = /^(call|invoke)\s+([A-Za-z_$][\w$.]*)\s+(\[.*?\])\s*(?:=>\s*(.*))?$/.exec(line);
    if (!m) throw new Error(`${file}:${index + 1}: malformed line`);
    const entry = { name: m[2], args: JSON.parse(m[3]) };
    if (m[4] !== undefined) entry.result = JSON.parse(m[4]);
    if (m[1] === 'call') calls.push(entry);
    else {
      if (m[4] === undefined) throw new Error(`${file}:${index + 1}: invoke needs '=> RESULT'`);
      invokes.push(entry);
    }
  });
  return { calls, invokes, standin };
}

function loadCorpus() {
  const names = fs.readdirSync(options.corpus).filter((f) => f.endsWith('.as'))
    .map((f) => f.slice(0, -3)).sort();
  const selected = options.names.length ? names.filter((n) => options.names.includes(n)) : names;
  return selected.map((name) => {
    const base = path.join(options.corpus, name);
    if (!fs.existsSync(base + '.trace')) throw new Error(`${base}.trace is missing`);
    const trace = fs.readFileSync(base + '.trace', 'utf8').replace(/\r\n/g, '\n');
    const lines = trace.endsWith('\n') ? trace.slice(0, -1).split('\n') : trace.split('\n');
    const ei = fs.existsSync(base + '.ei')
      ? parseEi(fs.readFileSync(base + '.ei', 'utf8'), base + '.ei')
      : { calls: [], invokes: [], standin: { form: 0, events: [], boxes: [] } };
    return { name, source: base + '.as', expectedTrace: trace === '' ? [] : lines, ei };
  });
}

// The harness page: it keeps the player's WebAssembly module loaded and plays one movie after
// another, each in a fresh player element. For each movie it defines the page functions the movie
// may call; each records its arguments and answers with the results listed for it, in order.
const HARNESS_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>conformance</title></head>
<body>
<div id="stage"></div>
<script>
  window.RufflePlayer = window.RufflePlayer || {};
  // The external interface exists only with script access and unrestricted networking; the page
  // serves only 127.0.0.1 and the movies open no URLs.
  window.RufflePlayer.config = {
    publicPath: '/ruffle/', polyfills: false, autoplay: 'on', unmuteOverlay: 'hidden',
    splashScreen: false, letterbox: 'off', allowScriptAccess: true,
    warnOnUnsupportedContent: false, logLevel: 'info', contextMenu: 'off', openUrlMode: 'deny',
    allowNetworking: 'all', favorFlash: false, preferredRenderer: 'canvas', quality: 'low',
    maxExecutionDuration: 5,  // seconds: a runaway script is stopped, not the whole run
  };
  window.__eiNames = [];
  // The stand-in runtime: a function for every command the movie is expected to call, each
  // recording the call and answering with the next reply. Names with "." are nested objects, as
  // the player looks them up from the page.
  function standinTree(names, replies) {
    const call = (name) => function (...args) {
      window.__eiCalls.push({ name, args });
      return replies.shift();
    };
    const tree = {};
    for (const name of names) {
      const parts = name.split('.');
      let node = tree;
      for (let i = 0; i < parts.length; ++i) {
        const path = parts.slice(0, i + 1).join('.');
        if (!Object.prototype.hasOwnProperty.call(node, parts[i])) node[parts[i]] = call(path);
        node = node[parts[i]];
      }
    }
    return tree;
  }
  window.startMovie = function (setup) {
    if (window.__player) window.__player.remove();
    for (const name of window.__eiNames) delete window[name];
    window.__eiNames = Object.keys(setup.results);
    window.__eiCalls = [];
    for (const name of window.__eiNames) {
      let next = 0;
      window[name] = function (...args) {
        window.__eiCalls.push({ name, args });
        const list = setup.results[name];
        const result = next < list.length ? list[next] : undefined;
        ++next;
        return result;
      };
    }
    if (setup.replies) {
      const tree = standinTree(setup.commands, setup.replies.slice());
      for (const name of Object.keys(tree)) {
        window[name] = tree[name];
        window.__eiNames.push(name);
      }
    }
    const player = window.RufflePlayer.newest().createPlayer();
    player.style.width = '160px';
    player.style.height = '120px';
    document.getElementById('stage').appendChild(player);
    window.__player = player;
    player.ruffle().load({ url: setup.swf, allowScriptAccess: true }).catch((e) => {
      console.error('load failed: ' + e);
    });
  };
</script>
<script src="/ruffle/ruffle.js"></script>
</body></html>`;

function setupFor(test) {
  const results = {};
  if (test.bridge) {
    return { swf: test.bridge.swf, results, replies: test.bridge.replies,
             commands: test.ei.calls.map((c) => c.name) };
  }
  for (const c of test.ei.calls) (results[c.name] = results[c.name] || []).push(c.result);
  return { swf: `/movies/${encodeURIComponent(test.name)}.swf`, results };
}

// The control's side of a call: the request text it hands to the runtime, and the runtime's
// reply as the movie receives it (the XML entities decoded and, as the control does for these
// movies, every doubled backslash made single).
function xmlEscape(text) {
  return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&apos;');
}
function requestText(name, args) {
  return `<invoke name="${name}" returntype="xml"><arguments>` +
    args.map((a) => `<string>${xmlEscape(a)}</string>`).join('') + '</arguments></invoke>';
}
function controlReply(result) {
  const entities = { lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' };
  return result.replace(/&(lt|gt|quot|apos|amp);/g, (m, name) => entities[name]);
}
function movieReply(result) {
  const text = controlReply(result);
  // The page's player hands an empty string to the movie as the text "null"; an empty reply goes
  // as undefined instead, which the bridge movie reads as the empty text it is.
  return text === '' ? undefined : text.replace(/\\\\/g, '\\');
}

// Places a program behind the bridge movie in its own folder and asks the stand-in runtime for
// the replies to the expected requests and for the texts of the events.
function prepareBridgeTest(test, work, bridgeMovie) {
  const marker = Buffer.from('!}id}!');
  const at = bridgeMovie.indexOf(marker);
  if (at < 0 || bridgeMovie.indexOf(marker, at + 1) >= 0) {
    throw new Error('the bridge movie must hold the marker !}id}! exactly once');
  }
  const index = test.ei.standin.form;
  const dir = path.join(work, test.name);
  fs.mkdirSync(dir, { recursive: true });
  const patched = Buffer.from(bridgeMovie);
  patched.write(String(index).padStart(6, '0'), at, 'latin1');
  fs.writeFileSync(path.join(dir, `~swd${index + 1}.swf`), patched);
  execFileSync(options.asc, [test.source, '-o', path.join(dir, `~swd${index + 1}.dat`)],
               { stdio: ['ignore', 'pipe', 'pipe'] });

  const records = test.ei.calls.map((c) => 'R' + requestText(c.name, c.args));
  const events = test.ei.standin.events.filter((e) => e.event);
  for (const e of events) records.push(['E' + e.event, String(index), ...e.args].join('\x01'));
  const input = records.map((r) => r + '\0').join('');
  const run = require('child_process').spawnSync(options.standin, [], { input, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`stand-in failed: ${run.stderr}`);
  const output = run.stdout.split('\0');
  const replies = output.slice(0, test.ei.calls.length).map(movieReply);
  const controlReplies = output.slice(0, test.ei.calls.length).map(controlReply);
  let eventAt = test.ei.calls.length;
  test.ei.invokes = [];
  for (const e of test.ei.standin.events) {
    const values = e.event ? output[eventAt++].split('\x01') : [e.set];
    for (const v of values) {
      const args = e.event ? ['nxr.__callFunction', v] : v;
      test.ei.invokes.push({ name: 'setVariable', args, anyResult: true });
    }
  }
  test.bridge = { swf: `/movies/${encodeURIComponent(test.name)}/~swd${index + 1}.swf`, replies,
                  controlReplies, dir, file: `~swd${index + 1}.swf`,
                  dat: `/movies/${test.name}/~swd${index + 1}.dat`,
                  boxes: run.stderr.split('\n').filter((l) => l.startsWith('RUNTIME ERROR: '))
                    .map((l) => l.slice('RUNTIME ERROR: '.length)) };
}

const requested = [];
function startServer(movieDir) {
  const ruffleDir = path.dirname(require.resolve('@ruffle-rs/ruffle/package.json'));
  const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.swf': 'application/x-shockwave-flash',
                  '.html': 'text/html; charset=utf-8', '.map': 'application/json' };
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(req.url.split('?')[0]);
    requested.push(url);
    let file = null;
    if (url === '/harness') {
      res.writeHead(200, { 'content-type': types['.html'] });
      res.end(HARNESS_PAGE);
      return;
    } else if (url.startsWith('/ruffle/')) {
      file = path.join(ruffleDir, path.basename(url));
    } else if (url.startsWith('/movies/')) {
      const parts = url.slice('/movies/'.length).split('/');
      const safe = parts.length <= 2 && !parts.includes('..') && !parts.includes('.');
      if (safe) file = path.join(movieDir, ...parts);
    }
    if (!file || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The player's trace output arrives as styled console messages from its log adapter:
// "%cINFO%c web/src/log_adapter.rs:LINE%c MESSAGE" followed by the three style arguments.
const TRACE_PREFIX = /^%cINFO%c web\/src\/log_adapter\.rs:\d+%c /;
const TRACE_STYLES = ' color: whitesmoke; background: #444 color: gray; font-style: italic color: inherit';
function traceText(message) {
  const text = message.text();
  const m = TRACE_PREFIX.exec(text);
  if (!m || !text.endsWith(TRACE_STYLES)) return null;
  return text.slice(m[0].length, text.length - TRACE_STYLES.length);
}

function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

// Plays the movies one after another in one page; console output belongs to the current movie.
async function runAll(context, base, tests, results) {
  const page = await context.newPage();
  let current = null;
  page.on('console', (msg) => {
    if (!current) return;
    current.log.push(`[${msg.type()}] ${msg.text()}`);
    const t = traceText(msg);
    if (t !== null) current.trace.push(...t.split('\n'));
  });
  page.on('pageerror', (e) => current && current.log.push(`[pageerror] ${e.message}`));
  await page.goto(`${base}/harness`);
  await page.waitForFunction(() => window.RufflePlayer && window.RufflePlayer.newest, null, { timeout: 10000 });
  for (const test of tests) {
    current = { trace: [], log: [] };
    const failures = [];
    try {
      await page.evaluate((setup) => window.startMovie(setup), setupFor(test));
      await waitForMovie(page, test, current, failures);
    } catch (e) {
      failures.push(`runner error: ${e.message}`);
    }
    results.push({ test, failures, trace: current.trace, log: current.log });
  }
  current = null;
  await page.close();
}

async function waitForMovie(page, test, current, failures) {
  const deadline = Date.now() + TEST_TIMEOUT_MS;
  const invokeResults = [];
  for (const inv of test.ei.invokes) {
    // Wait for the movie to register the callback, then call it.
    while (Date.now() < deadline &&
           !(await page.evaluate((n) => typeof window.__player?.[n] === 'function', inv.name))) {
      await sleep(20);
    }
    if (Date.now() >= deadline) {
      failures.push(`callback ${inv.name} was never registered`);
      break;
    }
    const result = await page.evaluate(({ n, args }) => {
      try { return { value: window.__player[n](...args) }; } catch (e) { return { error: String(e) }; }
    }, { n: inv.name, args: inv.args });
    invokeResults.push({ inv, result });
  }
  // Wait until the movie has loaded and produced the expected amount of output, then a little
  // longer to catch anything extra.
  let lastLength = -1;
  let quietSince = Date.now();
  let loaded = false;
  while (Date.now() < deadline) {
    const state = await page.evaluate(() => ({
      calls: window.__eiCalls.length,
      loaded: typeof window.__player?.PercentLoaded === 'function' && window.__player.PercentLoaded() === 100,
    }));
    const calls = state.calls;
    if (state.loaded && !loaded) {
      loaded = true;
      quietSince = Date.now();
    }
    const length = current.trace.length + calls;
    if (length !== lastLength) {
      lastLength = length;
      quietSince = Date.now();
    }
    if (loaded && current.trace.length >= test.expectedTrace.length &&
        calls >= test.ei.calls.length && Date.now() - quietSince >= SETTLE_MS) break;
    await sleep(20);
  }
  if (!loaded) failures.push('the movie did not load');
  const calls = await page.evaluate(() => window.__eiCalls);
  compare(test, current.trace, calls, invokeResults, failures);
}

function compare(test, trace, calls, invokeResults, failures) {
  const n = Math.max(trace.length, test.expectedTrace.length);
  for (let i = 0; i < n; ++i) {
    if (trace[i] !== test.expectedTrace[i]) {
      failures.push(`trace line ${i + 1}: expected ${JSON.stringify(test.expectedTrace[i])}, got ${JSON.stringify(trace[i])}`);
      break;
    }
  }
  if (trace.length !== test.expectedTrace.length)
    failures.push(`trace has ${trace.length} lines, expected ${test.expectedTrace.length}`);
  const expectedCalls = test.ei.calls.map((c) => JSON.stringify([c.name, c.args]));
  const actualCalls = calls.map((c) => JSON.stringify([c.name, c.args]));
  if (JSON.stringify(expectedCalls) !== JSON.stringify(actualCalls))
    failures.push(`ExternalInterface calls: expected ${expectedCalls.join(' ')}, got ${actualCalls.join(' ')}`);
  if (test.bridge) {
    if (!options.nxrplay && !requested.includes(test.bridge.dat))
      failures.push(`${test.bridge.dat} was not requested`);
    const expected = JSON.stringify(test.ei.standin.boxes);
    const got = JSON.stringify(test.bridge.boxes);
    if (expected !== got) failures.push(`runtime error boxes: expected ${expected}, got ${got}`);
  }
  for (const { inv, result } of invokeResults) {
    if (result.error !== undefined) failures.push(`invoke ${inv.name}: ${result.error}`);
    else if (inv.anyResult) continue;
    else if (JSON.stringify(result.value) !== JSON.stringify(inv.result))
      failures.push(`invoke ${inv.name}: expected ${JSON.stringify(inv.result)}, got ${JSON.stringify(result.value)}`);
  }
}

// Plays one bridge program in nxrplay: the container's list holds the requests with the replies
// as the control receives them (the player itself halves the doubled backslashes) and the
// "setVariable" callbacks with the events' values.
const NXRPLAY_FRAMES = 60;
function runNxrplay(test) {
  const list = test.ei.calls.map((c, i) => {
    const reply = test.bridge.controlReplies[i];
    return `call ${c.name} ${JSON.stringify(c.args)}` + (reply === '' ? '' : ` => ${JSON.stringify(reply)}`);
  });
  for (const inv of test.ei.invokes) list.push(`invoke ${inv.name} ${JSON.stringify(inv.args)} => null`);
  const args = ['-n', String(NXRPLAY_FRAMES), test.bridge.file];
  if (list.length) {
    fs.writeFileSync(path.join(test.bridge.dir, 'container.ei'), list.join('\n') + '\n');
    args.unshift('--ei', 'container.ei');
  }
  const run = require('child_process').spawnSync(options.nxrplay, args,
                                                 { cwd: test.bridge.dir, encoding: 'utf8' });
  const trace = run.stdout.replace(/\n$/, '').split('\n').filter((l, i, all) => all.length > 1 || l !== '');
  const failures = [];
  compare(test, trace, test.ei.calls, [], failures);
  const prefix = 'nxrplay: ExternalInterface: ';
  for (const l of run.stderr.split('\n')) if (l.startsWith(prefix)) failures.push(l.slice(prefix.length));
  if (run.status !== 0 && failures.length === 0) failures.push(`nxrplay: ${run.stderr.trim() || run.status}`);
  return { test, failures, trace, log: run.stderr.split('\n') };
}

async function main() {
  const started = Date.now();
  const tests = loadCorpus();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'nxr-conformance-'));
  const results = [];
  let server = null;
  let context = null;
  try {
    const runnable = [];
    const bridgeMovie = options.bridge ? fs.readFileSync(options.bridge) : null;
    for (const test of tests) {
      try {
        if (bridgeMovie) prepareBridgeTest(test, work, bridgeMovie);
        else execFileSync(options.asc, [test.source, '-o', path.join(work, test.name + '.swf')],
                          { stdio: ['ignore', 'pipe', 'pipe'] });
        runnable.push(test);
      } catch (e) {
        results.push({ test, failures: [`compile failed: ${(e.stderr || e.message).toString().trim()}`] });
      }
    }
    if (options.nxrplay) {
      for (const test of runnable) results.push(runNxrplay(test));
      runnable.length = 0;
    }
    if (runnable.length) server = await startServer(work);
    if (runnable.length) {
      const base = `http://127.0.0.1:${server.address().port}`;
      const { chromium } = require('playwright-core');
      context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
        executablePath: process.env.NXR_CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'],
      });
      await runAll(context, base, runnable, results);
    }
  } finally {
    if (context) await context.close();
    if (server) server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  results.sort((a, b) => a.test.name.localeCompare(b.test.name));
  let passed = 0;
  let failed = 0;
  for (const r of results) {
    if (r.failures.length === 0) {
      ++passed;
      console.log(`ok      ${r.test.name}`);
    } else {
      ++failed;
      console.log(`FAILED  ${r.test.name}`);
      for (const f of r.failures) console.log(`        ${f}`);
      if (options.verbose && r.log) for (const l of r.log) console.log(`        | ${l}`);
    }
  }
  console.log(`conformance: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 && passed > 0 ? 0 : 1;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
