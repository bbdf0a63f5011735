// SPDX-License-Identifier: Apache-2.0
// The web console in Debian's chromium, against `sensorctl serve` on a free
// loopback port over a fresh work folder.
//
//   node console.test.mjs SENSORCTL WORK_DIR SHOT_DIR SAMPLE_DIR
//
// WORK_DIR must not exist or be empty; screenshots go to SHOT_DIR; a
// motorised-lens machine is seeded from a copy of the sample tree SAMPLE_DIR.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const [tool, workDir, shotDir, sampleDir] = process.argv.slice(2);
if (!tool || !workDir || !shotDir || !sampleDir) {
  console.error('usage: node console.test.mjs SENSORCTL WORK_DIR SHOT_DIR SAMPLE_DIR');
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

function startServer(serveRoot = root, extra = []) {
  const child = spawn(tool, ['--root', serveRoot, '-q', 'serve', '--port', '0', ...extra],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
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

async function action(method, apiPath, body = {}) { return api(url, method, apiPath, body); }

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

// Elements wider than the viewport (outside a scrolling box of their own).
function overflowing(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const out = [];
    if (document.documentElement.scrollWidth > width + 1) out.push(`page ${document.documentElement.scrollWidth}px`);
    for (const node of document.querySelectorAll('body *')) {
      const box = node.getBoundingClientRect();
      if (!box.width || box.right <= width + 1) continue;
      let clipped = false;
      for (let up = node.parentElement; up && !clipped; up = up.parentElement) {
        const x = getComputedStyle(up).overflowX;
        clipped = (x === 'auto' || x === 'scroll' || x === 'hidden') && up.getBoundingClientRect().right <= width + 1;
      }
      if (!clipped) out.push(`${node.tagName.toLowerCase()}${node.id ? '#' + node.id : ''}.${node.className} ${Math.round(box.right)}px`);
    }
    return out.slice(0, 5);
  });
}

// axe-core's serious and critical findings on what the page shows now.
async function axeFindings(page) {
  await page.addScriptTag({ path: axePath });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.nodes.length}: ${v.nodes.slice(0, 2).map((n) => n.target.join(' ')).join(', ')})`);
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

  step = 'preview';
  // The live preview: frames keep coming while the page is shown, and a
  // brightness change shows in its pixels within 200 ms.
  const previewMean = () => page.evaluate(() => {
    const canvas = document.getElementById('preview-canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
    return sum / (data.length / 4);
  });
  const frames = () => page.evaluate(() => Number(document.getElementById('preview-canvas').dataset.frames || 0));
  await page.waitForFunction(() => Number(document.getElementById('preview-canvas').dataset.frames || 0) > 0,
                             null, { timeout: 5000 });
  const f0 = await frames();
  await page.waitForTimeout(2000);
  const rate = ((await frames()) - f0) / 2;
  check(rate >= 5, `the preview shows ${rate} frames a second at 640x360`);
  const dark = await previewMean();
  await page.fill('#key-34-number', '90');
  const tChange = Date.now();
  await page.press('#key-34-number', 'Enter');
  await page.waitForFunction((before) => {
    const canvas = document.getElementById('preview-canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    for (let i = 0; i < data.length; i += 4) sum += 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
    return sum / (data.length / 4) > before + 10;
  }, dark, { timeout: 3000, polling: 5 });
  const shown = Date.now() - tChange;
  const bright = await previewMean();
  check(shown <= 200, `brightness 90 shows in the preview's pixels after ${shown} ms (mean ${dark.toFixed(1)} -> ${bright.toFixed(1)})`);
  await page.screenshot({ path: path.join(shotDir, 'preview.png') });
  await page.fill('#key-34-number', '60');
  await page.press('#key-34-number', 'Enter');
  await page.waitForFunction(() => document.getElementById('unsaved').hidden, null, { timeout: 5000 });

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

  step = 'labels and units';
  await page.click('#tab-whitebalance');
  check((await page.textContent('.row[data-key="768"] label.label')) === 'White balance', 'a human label from the table');
  check(/key 768 · KEY_WB_MODE · WhiteBalanceMode/.test(await page.textContent('.row[data-key="768"] .details')),
        'the key number in the details line only');
  check(await page.getAttribute('.row[data-key="768"] label.label', 'for') === 'key-768', 'the label is tied to its control');
  await page.click('#tab-daynight');
  check(await page.getAttribute('#key-149', 'type') === 'time', 'the day-to-night hour and minute are one time field');
  check(/s$/.test((await page.textContent('.row[data-key="147"] .unit')) || ''), 'the switch delay shows its unit');

  step = 'inactive';
  // Red gain has no effect with white balance Auto: greyed with the reason,
  // and live again as the mode changes.
  await page.click('#tab-whitebalance');
  await page.selectOption('#key-768', '0');
  await page.waitForSelector('.row[data-key="770"].inactive', { timeout: 5000 });
  const why = await page.textContent('.row[data-key="770"] .why');
  check(/WhiteBalanceMode is Auto/.test(why), `red gain greyed with its reason: ${why}`);
  check(await page.isDisabled('#key-770'), 'its slider is held');
  await page.selectOption('#key-768', '1');
  await page.waitForSelector('.row[data-key="770"]:not(.inactive)', { timeout: 5000 });
  check(!(await page.isDisabled('#key-770')), 'white balance Manual: red gain is live again');
  await page.click('#tab-exposure');
  await page.selectOption('#key-16', '0');
  await page.waitForSelector('.row[data-key="50"].inactive', { timeout: 5000 });
  check(await page.isVisible('.row[data-key="66"].inactive'), 'exposure Auto: fixed shutter and fixed gain greyed');

  step = 'unsaved warning';
  let warned = false;
  page.once('dialog', async (dialog) => { warned = dialog.type() === 'beforeunload'; await dialog.dismiss(); });
  await page.click('#tab-image');
  await page.fill('#key-34-number', '55');
  await page.press('#key-34-number', 'Enter');
  await page.waitForSelector('#unsaved:not([hidden])', { timeout: 5000 });
  await page.goto(url).catch(() => {});
  check(warned, 'leaving with unsaved changes asks first');
  await page.waitForSelector('body[data-ready=true]', { timeout: 15000 });
  await action('POST', '/api/discard');

  step = 'axe desktop';
  const axeContext = await browser.newContext({ bypassCSP: true, viewport: { width: 1400, height: 1000 } });
  for (const [name, viewport] of [['desktop', { width: 1400, height: 1000 }], ['phone', { width: 390, height: 844 }]]) {
    step = `${name} ${viewport.width}x${viewport.height}`;
    const view = await axeContext.newPage();
    await view.setViewportSize(viewport);
    await view.goto(url);
    await view.waitForSelector('body[data-ready=true]', { timeout: 15000 });
    const tabs = await view.$$eval('#tabs [role=tab]', (t) => t.map((x) => x.dataset.tab));
    const wide = [];
    const findings = new Set();
    for (const tab of tabs) {
      await view.click(`#tab-${tab}`);
      for (const item of await overflowing(view)) wide.push(`${tab}: ${item}`);
      for (const finding of await axeFindings(view)) findings.add(finding);
      if (name === 'phone') await view.screenshot({ path: path.join(shotDir, `phone-${tab}.png`), fullPage: true });
    }
    check(wide.length === 0, `nothing wider than the screen${wide.length ? ': ' + wide.slice(0, 6).join(' | ') : ''}`);
    check(findings.size === 0, `axe-core finds nothing serious${findings.size ? ': ' + [...findings].join(' | ') : ''}`);
    if (name === 'phone') {
      await view.click('#tab-image');
      const [labelBox, controlBox] = await view.$$eval('.row[data-key="34"] label.label, .row[data-key="34"] .control',
                                                       (n) => n.map((x) => x.getBoundingClientRect().toJSON()));
      check(labelBox.bottom <= controlBox.top + 1, 'the label sits above its control');
    }
    await view.close();
  }
  await axeContext.close();

  step = 'phone 390x844';
  // A phone: the settings first, one row of tabs, the action bar in reach,
  // targets a finger can hit, readable timeline text; destructive actions
  // held, so a double tap does nothing.
  const phoneContext = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true });
  const phone = await phoneContext.newPage();
  phone.on('pageerror', (error) => consoleErrors.push(`phone page error: ${error.message}`));
  await phone.goto(url);
  await phone.waitForSelector('body[data-ready=true]', { timeout: 15000 });
  await phone.click('#tab-image');
  const firstTop = await phone.$eval('[role=tabpanel]:not([hidden]) .row .control :is(input, select, button)',
                                     (n) => n.getBoundingClientRect().top);
  check(firstTop < 422, `the first setting starts at y = ${Math.round(firstTop)}, in the top half`);
  const tabTops = await phone.$$eval('#tabs [role=tab]', (t) => [...new Set(t.map((x) => Math.round(x.getBoundingClientRect().top)))]);
  check(tabTops.length === 1, `the tabs are one row (${tabTops.length} rows)`);
  const barInReach = () => phone.evaluate(() => {
    const bar = document.getElementById('action-bar').getBoundingClientRect();
    const save = document.getElementById('flush').getBoundingClientRect();
    const hit = document.elementFromPoint(save.left + save.width / 2, save.top + save.height / 2);
    return bar.top >= 0 && bar.bottom <= window.innerHeight + 1 && !!hit && !!hit.closest('#flush');
  });
  for (const where of ['the middle', 'the bottom']) {
    await phone.evaluate((w) => window.scrollTo(0, w === 'the bottom' ? document.documentElement.scrollHeight
                                                                           : document.documentElement.scrollHeight / 2), where);
    check(await barInReach(), `Save, Discard and the unsaved mark in reach scrolled to ${where}`);
  }
  const small = [];
  for (const tab of await phone.$$eval('#tabs [role=tab]', (t) => t.map((x) => x.dataset.tab))) {
    await phone.click(`#tab-${tab}`);
    small.push(...await phone.$$eval('button, input, select, textarea', (nodes) => nodes.filter((n) => {
      const box = n.getBoundingClientRect();
      if (!box.width || !box.height || getComputedStyle(n).visibility === 'hidden') return false;
      const narrow = (n.tagName === 'BUTTON' || n.type === 'checkbox') && box.width < 44;
      return box.height < 44 || narrow;
    }).map((n) => `${n.tagName.toLowerCase()}#${n.id} ${Math.round(n.getBoundingClientRect().width)}x${Math.round(n.getBoundingClientRect().height)}`)));
  }
  check(small.length === 0, `every button and input at least 44 px${small.length ? ': ' + [...new Set(small)].slice(0, 8).join(', ') : ''}`);
  await phone.waitForSelector('#day-svg svg text', { timeout: 10000 });
  const textPx = await phone.$eval('#day-svg svg', (svg) => svg.getBoundingClientRect().width / svg.viewBox.baseVal.width *
                                   Number(svg.getAttribute('font-size')));
  check(textPx >= 12, `the timeline's text is ${textPx.toFixed(1)} px`);
  await phone.click('#tab-image');
  await phone.evaluate(() => window.scrollTo(0, 0));
  await phone.screenshot({ path: path.join(shotDir, 'console-phone.png') });

  let resets = 0;
  phone.on('request', (request) => { if (new URL(request.url()).pathname === '/api/reset') resets++; });
  const filesBefore = JSON.stringify([...schemeFile(0)]);
  await action('POST', '/api/values', { key: 34, value: 48 });
  await phone.tap('#reset');
  await phone.waitForTimeout(120);
  await phone.tap('#reset');
  await phone.waitForTimeout(300);
  check(resets === 0 && !(await phone.$eval('#reset', (b) => b.classList.contains('holding'))),
        'a double tap on Factory reset sends nothing');
  check(JSON.stringify([...schemeFile(0)]) === filesBefore, 'and the scheme file is as it was');
  check((await api(url, 'GET', '/api/values?keys=34', undefined)).body.values[0].value === 48, 'and the unsaved value stays');
  check(/Hold Factory reset/.test(await phone.textContent('#message')), 'the tap says how to reset');
  // Held, Discard runs once.
  let discards = 0;
  phone.on('request', (request) => { if (new URL(request.url()).pathname === '/api/discard') discards++; });
  await phone.waitForSelector('#unsaved:not([hidden])', { timeout: 5000 });
  await phone.focus('#discard');
  await phone.keyboard.down(' ');
  await phone.waitForSelector('#unsaved', { state: 'hidden', timeout: 5000 });
  await phone.keyboard.up(' ');
  check(discards === 1, `holding Discard drops the changes with one request (${discards})`);
  await phoneContext.close();

  step = 'desktop 1280x800';
  const desk = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await desk.goto(url);
  await desk.waitForSelector('body[data-ready=true]', { timeout: 15000 });
  await desk.click('#tab-image');
  await desk.waitForSelector('#day-svg svg text', { timeout: 10000 });
  check(await desk.isVisible('#action-bar'), 'the action bar is shown');
  await desk.screenshot({ path: path.join(shotDir, 'console-desktop.png') });
  await desk.close();

  step = 'lens';
  // A motorised-lens machine: a held step repeats until it is let go or
  // stopped, and the readout follows the simulated lens.
  const lensSeed = path.join(workDir, 'lens-seed');
  fs.cpSync(sampleDir, lensSeed, { recursive: true });
  const info = path.join(lensSeed, 'mnt/mtd/code/factory_setting/machineinfo.ini');
  fs.writeFileSync(info, fs.readFileSync(info, 'utf8').replace(/hardwareCode=.*/, 'hardwareCode=IPC-Z200'));
  const lensRoot = path.join(workDir, 'lens-root');
  execFileSync(tool, ['--root', lensRoot, '--seed', lensSeed, '-q', 'status'], { stdio: 'ignore' });
  const motor = await startServer(lensRoot);
  try {
    const lensPage = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
    lensPage.on('pageerror', (error) => consoleErrors.push(`lens page error: ${error.message}`));
    lensPage.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
    await lensPage.goto(motor.url);
    await lensPage.waitForSelector('body[data-ready=true]', { timeout: 15000 });
    const tab = await lensPage.$eval('#lens-zoom-in', (b) => b.closest('[role=tabpanel]').dataset.tab);
    await lensPage.click(`#tab-${tab}`);
    const zoomShown = () => lensPage.$eval('#lens-position', (o) => Number(o.dataset.zoomPosition));
    await lensPage.waitForFunction(() => document.getElementById('lens-position').dataset.zoomPosition !== undefined,
                                   null, { timeout: 5000 });
    const lensNow = async () => (await api(motor.url, 'GET', '/api/lens')).body;
    const first = await lensNow();
    check(await zoomShown() === first.zoom_position, `the readout shows the lens at ${first.zoom_position}`);

    // Held by the keyboard; only Stop ends it (the key stays down).
    await lensPage.focus('#lens-zoom-in');
    await lensPage.keyboard.down(' ');
    // The first step brings a lens outside the zoom travel to its wide end (16384).
    await lensPage.waitForFunction((from) => Number(document.getElementById('lens-position').dataset.zoomPosition) >= from + 3 * 256,
                                   Math.max(first.zoom_position, 16384), { timeout: 5000 });
    check(true, 'holding zoom in steps the lens again and again');
    await lensPage.$eval('#lens-stop', (b) => b.click());
    await lensPage.waitForTimeout(300);  // a step under way answers
    const stopped = await lensNow();
    await lensPage.waitForTimeout(500);  // more than three repeats' time
    const later = await lensNow();
    check(later.zoom_position === stopped.zoom_position, `Stop ends the steps (${stopped.zoom_position}, then ${later.zoom_position})`);
    check(await zoomShown() === later.zoom_position, 'the readout shows where the lens stopped');
    check(later.zoom > first.zoom, `the zoom value grew: ${first.zoom} to ${later.zoom}`);
    await lensPage.keyboard.up(' ');

    // Held by the pointer; letting go ends it.
    const before = (await lensNow()).focus_position;
    await lensPage.hover('#lens-focus-far');
    await lensPage.mouse.down();
    await lensPage.waitForFunction((from) => Number(document.getElementById('lens-position').dataset.focusPosition) >= from + 2 * 64,
                                   before, { timeout: 5000 });
    await lensPage.mouse.up();
    await lensPage.waitForTimeout(300);
    const released = await lensNow();
    await lensPage.waitForTimeout(500);
    check((await lensNow()).focus_position === released.focus_position && released.focus_position > before,
          `a pressed focus far steps until let go (${before} to ${released.focus_position})`);
    await lensPage.close();
  } finally {
    motor.child.kill('SIGTERM');
    await motor.child.exited;
  }

  step = 'console';
  check(consoleErrors.length === 0, `no console errors${consoleErrors.length ? ': ' + consoleErrors.join(' | ') : ''}`);

  step = 'login off the loopback';
  // A console on every address asks each request to log in; the levels hold.
  const loginRoot = path.join(workDir, 'login-root');
  for (const [user, level, password] of [['admin', 'administrator', 'admin-pass'], ['viewer', 'user', 'viewer-pass'],
                                         ['op', 'operator', 'op-pass']]) {
    execFileSync(tool, ['--root', loginRoot, 'users', 'add', user, level], { input: `${password}\n` });
  }
  const guarded = await startServer(loginRoot, ['--listen', '0.0.0.0']);
  try {
    const wrong = await browser.newContext({ httpCredentials: { username: 'admin', password: 'nope' } });
    const wrongPage = await wrong.newPage();
    const refused = await wrongPage.goto(guarded.url);
    check(refused.status() === 401, `a wrong password is refused (${refused.status()})`);
    await wrong.close();
    for (const [user, password, allowed] of [['viewer', 'viewer-pass', false], ['op', 'op-pass', true]]) {
      const context = await browser.newContext({ httpCredentials: { username: user, password } });
      const loggedIn = await context.newPage();
      loggedIn.on('pageerror', (error) => consoleErrors.push(`${user} page error: ${error.message}`));
      const first = await loggedIn.goto(guarded.url);
      check(first.status() === 200, `${user} logs in (${first.status()})`);
      await loggedIn.waitForSelector('body[data-ready=true]', { timeout: 15000 });
      await loggedIn.click('#tab-image');
      if (allowed) {
        await loggedIn.fill('#key-34-number', '61');
        await loggedIn.press('#key-34-number', 'Enter');
        await loggedIn.waitForFunction(() => document.querySelector('#unsaved') && !document.querySelector('#unsaved').hidden,
                                       null, { timeout: 5000 });
        check(true, `${user} (operator) sets brightness`);
        check(await loggedIn.isDisabled('#flush') && await loggedIn.isDisabled('#reset'),
              `${user} (operator): Save and Factory reset held`);
        check(!(await loggedIn.isDisabled('#discard')), `${user} (operator) may discard`);
      } else {
        // What a user may not do is held, with the level it needs.
        const held = await loggedIn.evaluate(() => ['key-34', 'key-34-number', 'key-768', 'scheme-select', 'mode-select',
          'flush', 'discard', 'reset', 'dn-night'].filter((id) => !document.getElementById(id).disabled));
        check(held.length === 0, `${user} (user) sees its change controls disabled${held.length ? ': not ' + held : ''}`);
        check(await loggedIn.getAttribute('#key-34', 'title') === 'needs the operator level', 'a setting says the level it needs');
        check(/\(administrator\)/.test(await loggedIn.textContent('#reset')), 'Factory reset says it needs an administrator');
        const level = await loggedIn.textContent('#level');
        check(/viewer \(user\): settings.* need the operator level; .*Factory reset need the administrator level/.test(level),
              `the page says what the login may not do: ${level}`);
        // The server holds the line whatever the page shows.
        const refused = await loggedIn.evaluate(async () => {
          const response = await fetch('/api/values', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                                        body: JSON.stringify({ key: 34, value: 61 }) });
          return [response.status, (await response.json()).error];
        });
        check(refused[0] === 403 && /needs the operator level/.test(refused[1]), `${user} (user) may not set: ${refused[1]}`);
      }
      await context.close();
    }
  } finally {
    guarded.child.kill('SIGTERM');
    await guarded.child.exited;
  }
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
