// SPDX-License-Identifier: Apache-2.0
// The web console in Debian's chromium, against `sensorctl serve` on a free
// loopback port over a fresh work folder.
//
//   node console.test.mjs SENSORCTL WORK_DIR SHOT_DIR
//
// WORK_DIR must not exist or be empty; screenshots go to SHOT_DIR.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [tool, workDir, shotDir] = process.argv.slice(2);
if (!tool || !workDir || !shotDir) {
  console.error('usage: node console.test.mjs SENSORCTL WORK_DIR SHOT_DIR');
  process.exit(2);
}
const root = path.join(workDir, 'root');
fs.mkdirSync(workDir, { recursive: true });
fs.mkdirSync(shotDir, { recursive: true });

const failures = [];
let step = '';
function check(ok, what) {
  if (!ok) failures.push(`${step}: ${what}`);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${step}: ${what}`);
}

// ---- the server ----

function startServer() {
  const child = spawn(tool, ['--root', root, '-q', 'serve', '--port', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
  child.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`no URL from serve: ${text}`)), 30000);
    child.stderr.on('data', (chunk) => {
      text += chunk;
      const match = /web console at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (match) {
        clearTimeout(timer);
        resolve({ child, url: match[1] });
      }
    });
    child.on('exit', (code) => reject(new Error(`serve ended (${code}): ${text}`)));
  });
}

async function api(url, method, apiPath, body) {
  const response = await fetch(new URL(apiPath, url), {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
}

// Values of a scheme file: records of a 32-bit key and a 32-bit value.
function schemeFile(n) {
  const bytes = fs.readFileSync(path.join(root, `mnt/mtd/code/config_file/sensor${n}.cfg`));
  const values = new Map();
  for (let i = 0; i + 8 <= bytes.length; i += 8) values.set(bytes.readUInt32LE(i), bytes.readInt32LE(i + 4));
  return values;
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no chromium on PATH');
}

// ---- the run ----

const { child: server, url } = await startServer();
const browser = await chromium.launch({
  executablePath: findChromium(),
  headless: true,
  // As root chromium's sandbox cannot start; nothing but loopback is used.
  args: ['--no-sandbox', '--disable-gpu', '--no-proxy-server', '--disable-background-networking', '--disable-component-update'],
});
const consoleErrors = [];
let expectRefusal = 0;
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    // The one refusal this test asks for is logged by chromium as a failed load.
    if (expectRefusal > 0 && /status of 422/.test(message.text())) {
      expectRefusal--;
      return;
    }
    consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(`page error: ${error.message}`));
  await page.goto(url);
  await page.waitForSelector('body[data-ready=true]', { timeout: 15000 });

  step = 'tabs';
  const styleText = await (await fetch(new URL('/api/style', url))).text();
  const styleTabs = [...styleText.matchAll(/<tab\b[^>]*\bkey="([^"]+)"/g)].map((m) => m[1]);
  const pageTabs = await page.$$eval('#tabs [role=tab]', (tabs) => tabs.map((t) => t.dataset.tab));
  check(styleTabs.length > 0 && JSON.stringify(pageTabs) === JSON.stringify(styleTabs),
        `every tab of the style, in order (${styleTabs.join(' ')})`);
  for (const tab of styleTabs) {
    await page.click(`#tab-${tab}`);
    const visible = await page.isVisible(`#panel-${tab}`);
    const rows = await page.$$eval(`#panel-${tab} .row`, (r) => r.length);
    const empty = await page.$$eval(`#panel-${tab} .empty`, (r) => r.length);
    check(visible && rows + empty > 0, `tab ${tab} rendered (${rows} settings)`);
    await page.screenshot({ path: path.join(shotDir, `tab-${tab}.png`), fullPage: true });
  }

  step = 'trimmed menu';
  const controls = (await api(url, 'GET', '/api/controls')).body.controls;
  const maxShutter = controls.find((c) => c.key === 49);
  const styleItems = [...(/<param\b[^>]*\bid="49"[^>]*>([\s\S]*?)<\/param>/.exec(styleText) || ['', ''])[1]
    .matchAll(/index="(\d+)"/g)].map((m) => Number(m[1]));
  await page.click('#tab-exposure');
  const options = await page.$$eval('#key-49 option', (o) => o.map((x) => Number(x.value)));
  // The simulated ISP allows items 0..10 of the style's longer list.
  check(JSON.stringify(options) === JSON.stringify([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]), `max shutter menu is 0..10: ${options}`);
  check(JSON.stringify(options) === JSON.stringify(styleItems), 'the same items as the trimmed style');
  check(JSON.stringify(options) === JSON.stringify(maxShutter.items.map((i) => i.index)), 'the same items as the descriptor');

  step = 'slider';
  await page.click('#tab-image');
  const brightness = controls.find((c) => c.key === 34);
  const bounds = await page.$eval('#key-34', (s) => [Number(s.min), Number(s.max), Number(s.step)]);
  check(JSON.stringify(bounds) === JSON.stringify([brightness.min, brightness.max, brightness.step]),
        `brightness slider bounds ${bounds} are the descriptor's`);
  const slider = page.locator('#key-34');
  await slider.focus();
  const start = Number(await slider.inputValue());
  for (let v = start; v < 60; v++) await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => [...document.querySelectorAll('#isp-journal li')]
    .some((li) => li.textContent.startsWith('SET 34 = 60')), null, { timeout: 10000 });
  check(true, 'the ISP journal shows SET 34 = 60');
  await page.waitForFunction(() => document.getElementById('key-34-number').value === '60', null, { timeout: 5000 });
  check(await slider.inputValue() === '60', 'the page shows 60');
  check(await page.isVisible('#unsaved'), 'unsaved changes are marked');

  step = 'flush';
  await page.click('#flush');
  await page.waitForSelector('#unsaved', { state: 'hidden', timeout: 5000 });
  check(schemeFile(0).get(34) === 60, "scheme 0's file holds 60 for key 34");

  step = 'refusal';
  const before = (await api(url, 'GET', '/api/state')).body.isp_next;
  expectRefusal = 1;
  await page.fill('#key-34-number', '500');
  await page.press('#key-34-number', 'Enter');
  const reason = page.locator('.row[data-key="34"] .reason');
  await reason.filter({ hasText: 'out of range' }).waitFor({ timeout: 5000 });
  check(/out of range/.test(await reason.textContent()), `the reason is shown: ${await reason.textContent()}`);
  const since = (await api(url, 'GET', `/api/journal/isp?since=${before - 1}`)).body.entries;
  check(!since.some((e) => e.dir === 'SET'), 'nothing reached the ISP');
  check(await page.inputValue('#key-34-number') === '60', 'the field is back at 60');
  await page.screenshot({ path: path.join(shotDir, 'refused.png'), fullPage: true });

  step = 'two pages';
  // A second page: a change in either shows in the other within a second,
  // from the event stream, with no polling while the stream is up.
  const other = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  other.on('pageerror', (error) => consoleErrors.push(`second page error: ${error.message}`));
  await other.goto(url);
  await other.waitForSelector('body[data-ready=true]', { timeout: 15000 });
  await other.waitForSelector('body[data-live=true]', { timeout: 5000 });
  await page.waitForSelector('body[data-live=true]', { timeout: 5000 });
  check(true, 'both pages hear /api/events');
  let polls = 0;
  other.on('request', (request) => { if (new URL(request.url()).pathname === '/api/state') polls++; });
  await other.click('#tab-image');
  await page.fill('#key-34-number', '42');
  let t1 = Date.now();
  await page.press('#key-34-number', 'Enter');
  await other.waitForFunction(() => document.getElementById('key-34-number').value === '42', null, { timeout: 1000 });
  check(true, `the other page shows brightness 42 after ${Date.now() - t1} ms`);
  await other.waitForSelector('#unsaved:not([hidden])', { timeout: 1000 });
  check(true, 'and marks it unsaved');
  t1 = Date.now();
  await other.selectOption('#scheme-select', '2');
  await page.waitForSelector('#scheme-current[data-scheme="2"]', { timeout: 1000 });
  check(true, `a scheme chosen on the other page shows here after ${Date.now() - t1} ms`);
  t1 = Date.now();
  await page.selectOption('#mode-select', '1');
  await other.waitForFunction(() => document.getElementById('mode-select').value === '1', null, { timeout: 1000 });
  check(true, `the mode chosen here shows there after ${Date.now() - t1} ms`);
  for (const [name, p] of [['this', page], ['the other', other]]) {
    const modes = await p.evaluate(() => [document.getElementById('mode-select').value,
      (document.getElementById('key-8000') || {}).value]);
    check(modes[0] === '1' && modes[1] === '1', `the bar's mode and the Scheme tab's SchemeMode agree on ${name} page: ${modes}`);
  }
  await page.selectOption('#mode-select', '0');
  await other.waitForFunction(() => document.getElementById('mode-select').value === '0', null, { timeout: 1000 });
  check(polls === 0, `the other page did not poll /api/state while the stream was up (${polls})`);

  step = 'tool via the API';
  // sensorctl against the same running console: both pages show it.
  t1 = Date.now();
  const told = execFileSync(tool, ['--console', url, 'set', 'Brightness=37']).toString();
  check(/KEY_BRIGHTNESS\(34\) = 37/.test(told), `sensorctl --console answered: ${told.trim()}`);
  for (const [name, p] of [['this', page], ['the other', other]]) {
    await p.waitForFunction(() => document.getElementById('key-34-number').value === '37', null, { timeout: 1000 });
    check(true, `${name} page shows brightness 37 after ${Date.now() - t1} ms`);
  }

  step = 'stream refused';
  // With every stream taken a page polls instead, and still follows; once
  // a stream is free again it listens.
  const holders = [];
  for (let i = 0; i < 2; i++) {
    const abort = new AbortController();
    const response = await fetch(new URL('/api/events', url), { signal: abort.signal });
    check(response.status === 200, `stream ${i + 3} of 4 opened`);
    holders.push(abort);
  }
  const third = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  third.on('console', (message) => {
    if (message.type() === 'error' && !/status of 503|EventSource/.test(message.text())) consoleErrors.push(message.text());
  });
  await third.goto(url);
  await third.waitForSelector('body[data-ready=true]', { timeout: 15000 });
  check((await third.evaluate(() => document.body.dataset.live)) !== 'true', 'a fifth stream is refused');
  await third.click('#tab-image');
  execFileSync(tool, ['--console', url, 'set', 'Brightness=44']);
  await third.waitForFunction(() => document.getElementById('key-34-number').value === '44', null, { timeout: 3000 });
  check(true, 'the polling page shows brightness 44');
  for (const abort of holders) abort.abort();
  await third.waitForSelector('body[data-live=true]', { timeout: 8000 });
  check(true, 'and listens again once a stream is free');
  await third.close();
  await other.close();
  await page.selectOption('#scheme-select', '0');
  await page.waitForSelector('#scheme-current[data-scheme="0"]', { timeout: 5000 });

  step = 'day/night';
  await page.selectOption('#mode-select', '2');
  await page.waitForFunction(() => document.getElementById('mode-select').value === '2');
  await page.click('#dn-night');
  const t0 = Date.now();
  await page.waitForSelector('#scheme-current[data-scheme="1"]', { timeout: 6000 });
  check(true, `the page shows scheme 1 after ${Date.now() - t0} ms`);
  check((await page.textContent('#dn-state')) === 'night', 'the state shows night');

  step = 'timeline';
  await page.click('#day-run');
  await page.waitForFunction(() => document.querySelectorAll('#day-svg .switch').length >= 2, null, { timeout: 10000 });
  check(true, 'the simulated day shows its switch marks');
  await page.click('#tab-image');
  await page.screenshot({ path: path.join(shotDir, 'console.png') });

  step = 'console';
  check(consoleErrors.length === 0, `no console errors${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);
} catch (error) {
  failures.push(`${step}: ${error.message}`);
  console.log(`FAIL ${step}: ${error.stack}`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  const code = await server.exited;
  step = 'shutdown';
  check(code === 0, `serve ended with 0 on SIGTERM (got ${code})`);
}

if (failures.length) {
  console.log(`\n${failures.length} failed:\n  ${failures.join('\n  ')}`);
  process.exit(1);
}
console.log('\nall browser checks passed');
