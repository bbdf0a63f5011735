// SPDX-License-Identifier: Apache-2.0
// The console page: the style's tabs and settings from the descriptors,
// changes sent as they are made; what changes anywhere (another page, the
// tool, the sensor thread) arrives on /api/events and is applied as it
// comes; the state is polled only while that stream is down.
'use strict';

const POLL_MS = 500;
const JOURNAL_LINES = 400;
// A stream the server refused or closed is asked for again this often.
const RECONNECT_MS = 3000;
const KEY_SCHEME_MODE = 8000;

const state = {
  controls: [],          // descriptors of the style's settings
  rows: new Map(),       // key -> {row, set(value), reason}
  scheme: null,
  schemeSum: 0,
  ispNext: 0,
  videoNext: 0,
  sending: new Map(),    // key -> {busy, pending}
};

const $ = (id) => document.getElementById(id);

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs || {})) {
    if (name === 'class') node.className = value;
    else if (name === 'text') node.textContent = value;
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

async function api(method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  const text = await response.text();
  let data = null;
  try { data = text ? JSON.parse(text) : null; } catch (e) { data = text; }
  if (!response.ok) {
    const error = new Error(data && data.error ? data.error : `${response.status} ${response.statusText}`);
    error.status = response.status;
    error.data = data;
    throw error;
  }
  return data;
}

function say(text, bad) {
  const message = $('message');
  message.textContent = text;
  message.classList.toggle('bad', !!bad);
}

// ---- settings ----

function hasFlag(ctl, flag) { return ctl.flags.includes(flag); }

function buildControl(ctl) {
  const reason = el('span', { class: 'reason' });
  const control = el('div', { class: 'control' });
  let set = () => {};
  const id = `key-${ctl.key}`;
  const type = ctl.type;
  if (type === 'menu') {
    const select = el('select', { id, 'data-key': ctl.key });
    for (const item of ctl.items) select.append(el('option', { value: item.index, text: item.name }));
    select.addEventListener('change', () => send(ctl.key, Number(select.value)));
    control.append(select);
    set = (value) => { select.value = String(value); };
  } else if (type === 'switch') {
    const input = el('input', { id, type: 'checkbox', 'data-key': ctl.key });
    const onItem = ctl.items.find((item) => item.index !== 0);
    input.addEventListener('change', () => send(ctl.key, input.checked ? (onItem ? onItem.index : 1) : 0));
    control.append(el('label', { class: 'switch' }, input, el('span')));
    set = (value) => { input.checked = value !== 0; };
  } else if (type === 'action') {
    const button = el('button', { id, type: 'button', 'data-key': ctl.key, text: ctl.ui_name || 'Run' });
    button.addEventListener('click', () => send(ctl.key, 1));
    control.append(button);
  } else if (type === 'read-only') {
    const out = el('output', { id, 'data-key': ctl.key });
    control.append(out);
    set = (value) => { out.textContent = String(value); };
  } else {
    // A range (or a stored-only number): a slider when it has bounds, and a field to type into.
    const ranged = ctl.min !== null && ctl.max !== null && ctl.max > ctl.min;
    const number = el('input', { id: `${id}-number`, type: 'number', 'data-key': ctl.key, 'aria-label': `${ctl.ui_name} value` });
    let slider = null;
    if (ranged) {
      slider = el('input', { id, type: 'range', min: ctl.min, max: ctl.max, step: ctl.step || 1, 'data-key': ctl.key,
                             'aria-label': ctl.ui_name || ctl.name });
      slider.addEventListener('input', () => { number.value = slider.value; });
      slider.addEventListener('change', () => send(ctl.key, Number(slider.value)));
      control.append(slider);
    }
    number.addEventListener('change', () => {
      if (number.value === '' || !Number.isInteger(Number(number.value))) {
        reason.textContent = 'a whole number';
        return;
      }
      send(ctl.key, Number(number.value));
    });
    control.append(number);
    if (ranged) control.append(el('span', { class: 'bounds', text: `${ctl.min} … ${ctl.max}` }));
    set = (value) => { if (slider) slider.value = String(value); number.value = String(value); };
  }
  const name = el('div', { class: 'name', text: ctl.ui_name || ctl.name || `key ${ctl.key}` },
                  el('small', { text: `${ctl.key}${ctl.name ? ' · ' + ctl.name : ''}` }));
  const row = el('div', { class: 'row', 'data-key': ctl.key, 'data-type': type }, name, control, reason);
  if (hasFlag(ctl, 'wdr-hidden') || hasFlag(ctl, 'beaway-hidden')) {
    row.classList.add('disabled');
    reason.append(el('span', { class: 'note', text: 'hidden by the video streams' }));
  }
  const entry = { row, set, reason, value: ctl.value };
  if (ctl.value !== null) set(ctl.value);
  state.rows.set(ctl.key, entry);
  return row;
}

// The style's own tabs, in its order (a tab may hold nothing to set here).
function styleTabs(styleText) {
  const doc = new DOMParser().parseFromString(styleText, 'application/xml');
  const tabs = [];
  if (doc.querySelector('parsererror')) return tabs;
  for (const node of doc.documentElement.children) {
    if (node.tagName === 'tab') tabs.push({ key: node.getAttribute('key'), name: node.getAttribute('name') || node.getAttribute('key') });
  }
  return tabs;
}

function buildTabs(controls, tabsOfStyle) {
  const tabs = $('tabs');
  const panels = $('panels');
  tabs.replaceChildren();
  panels.replaceChildren();
  state.rows.clear();
  const order = [];
  const byTab = new Map();
  const addTab = (key, name) => {
    if (byTab.has(key)) return;
    byTab.set(key, { name, controls: [] });
    order.push(key);
  };
  for (const tab of tabsOfStyle) addTab(tab.key, tab.name);
  for (const ctl of controls) {
    if (!ctl.tab || !hasFlag(ctl, 'in-style') || ctl.style_type === 'hidden') continue;
    addTab(ctl.tab, ctl.tab_name || ctl.tab);
    byTab.get(ctl.tab).controls.push(ctl);
  }
  for (const key of order) {
    const tab = byTab.get(key);
    const button = el('button', { type: 'button', role: 'tab', id: `tab-${key}`, 'data-tab': key,
                                  'aria-controls': `panel-${key}`, 'aria-selected': 'false', text: tab.name });
    const panel = el('div', { class: 'panel', role: 'tabpanel', id: `panel-${key}`, 'data-tab': key,
                              'aria-labelledby': `tab-${key}` });
    panel.hidden = true;
    for (const ctl of tab.controls) panel.append(buildControl(ctl));
    if (!tab.controls.length) panel.append(el('p', { class: 'empty', text: 'Nothing to set on this tab for this camera.' }));
    button.addEventListener('click', () => selectTab(key));
    tabs.append(button);
    panels.append(panel);
  }
  if (order.length) selectTab(order[0]);
}

function selectTab(key) {
  for (const button of $('tabs').children) button.setAttribute('aria-selected', String(button.dataset.tab === key));
  for (const panel of $('panels').children) panel.hidden = panel.dataset.tab !== key;
}

function showValue(key, value) {
  const entry = state.rows.get(key);
  if (!entry) return;
  entry.value = value;
  entry.set(value);
}

// One request at a time per key; a value made meanwhile goes next, the
// ones in between are dropped (a slider dragged across its range).
async function send(key, value) {
  const slot = state.sending.get(key) || { busy: false, pending: null };
  state.sending.set(key, slot);
  if (slot.busy) {
    slot.pending = value;
    return;
  }
  slot.busy = true;
  const entry = state.rows.get(key);
  try {
    const reply = await api('POST', '/api/values', { key, value });
    // The control already shows the value (and may have moved on since).
    if (entry) {
      entry.reason.textContent = '';
      entry.value = value;
    }
    applyState(reply);
    say(`${key} = ${value} sent`);
  } catch (error) {
    if (entry) {
      entry.reason.textContent = error.message;
      entry.set(entry.value);  // back to what the scheme holds
    }
    say(error.message, true);
  } finally {
    slot.busy = false;
    if (slot.pending !== null) {
      const next = slot.pending;
      slot.pending = null;
      send(key, next);
    }
  }
  if (!live.open) pollJournals();
}

async function loadValues() {
  const reply = await api('GET', '/api/values');
  for (const item of reply.values) showValue(item.key, item.value);
  // Reasons were about values of the scheme shown before.
  for (const entry of state.rows.values()) entry.reason.replaceChildren();
}

async function loadControls() {
  const reply = await api('GET', '/api/controls');
  const style = await fetch('/api/style').then((response) => response.text());
  state.controls = reply.controls;
  buildTabs(reply.controls, styleTabs(style));
}

// ---- schemes and the simulated camera ----

function applyState(s) {
  if (!s || s.scheme === undefined) return;
  const select = $('scheme-select');
  if (state.schemeSum !== s.scheme_sum) {
    state.schemeSum = s.scheme_sum;
    select.replaceChildren();
    for (let i = 0; i <= s.scheme_sum; i++) {
      select.append(el('option', { value: i, text: i === s.scheme_sum ? `${i} (factory)` : String(i) }));
    }
  }
  const changed = state.scheme !== null && state.scheme !== s.scheme;
  state.scheme = s.scheme;
  if (document.activeElement !== select) select.value = String(s.scheme);
  const current = $('scheme-current');
  current.textContent = s.factory ? `scheme ${s.scheme} (factory)` : `scheme ${s.scheme}`;
  current.dataset.scheme = s.scheme;
  if (document.activeElement !== $('mode-select')) $('mode-select').value = String(s.scheme_mode);
  // The Scheme tab's SchemeMode shows the mode that counts: scheme 0's.
  if (!(state.sending.get(KEY_SCHEME_MODE) || {}).busy) showValue(KEY_SCHEME_MODE, s.scheme_mode);
  $('auto-switch').checked = s.auto_switching;
  const unsaved = $('unsaved');
  unsaved.hidden = s.unsaved.length === 0;
  unsaved.textContent = `● unsaved changes (${s.unsaved.length} ${s.unsaved.length === 1 ? 'key' : 'keys'})`;
  const night = s.daynight !== 0;
  const dn = $('dn-state');
  dn.textContent = night ? 'night' : 'day';
  dn.className = `badge ${night ? 'night' : 'day'}`;
  $('clock').textContent = s.clock + (s.clock_fixed ? ' (fixed)' : '');
  // Polling (the stream is down): whatever reached the ISP may be a value
  // changed elsewhere, so the values are read again.
  const sent = s.isp_next !== state.ispNext && state.ispNext !== 0;
  if (changed || (!live.open && sent)) loadValues().catch((error) => say(error.message, true));
  if (s.isp_next !== state.ispNext || s.video_next !== state.videoNext) pollJournals();
}

async function pollState() {
  try {
    applyState(await api('GET', '/api/state'));
  } catch (error) {
    say(`the console lost the camera: ${error.message}`, true);
  }
}

async function action(method, path, body, done) {
  try {
    const reply = await api(method, path, body);
    applyState(reply);
    if (done) say(done);
    return reply;
  } catch (error) {
    say(error.message, true);
    return null;
  }
}

// ---- live updates ----

const live = { source: null, open: false, polling: null };

function startPolling() {
  if (!live.polling) live.polling = setInterval(pollState, POLL_MS);
}

function stopPolling() {
  clearInterval(live.polling);
  live.polling = null;
}

// A value of the scheme shown, sent or stored by anyone: the control
// follows, unless this page is sending that key itself.
function applyValue(event) {
  if (event.scheme !== state.scheme) return;
  const slot = state.sending.get(event.key);
  if (slot && (slot.busy || slot.pending !== null)) return;
  showValue(event.key, event.value);
}

function applyJournals(journals) {
  const reads = $('show-reads').checked;
  if (journals.isp) {
    addLines($('isp-journal'), journals.isp.entries,
             (entry) => reads || entry.dir === 'SET' || entry.dir === 'CORRECT');
    state.ispNext = journals.isp.next;
  }
  if (journals.video) {
    addLines($('video-journal'), journals.video.entries, () => true);
    state.videoNext = journals.video.next;
  }
}

function connect() {
  if (typeof EventSource === 'undefined') {
    startPolling();
    return;
  }
  const source = new EventSource('/api/events');
  live.source = source;
  const on = (name, handle) => source.addEventListener(name, (e) => {
    try {
      handle(JSON.parse(e.data));
    } catch (error) {
      say(error.message, true);
    }
  });
  source.addEventListener('open', () => {
    live.open = true;
    document.body.dataset.live = 'true';
    stopPolling();
    // What changed while the stream was down.
    pollState();
    loadValues().catch((error) => say(error.message, true));
  });
  on('state', applyState);
  on('value', applyValue);
  on('journal', applyJournals);
  on('discard', () => loadValues());
  on('reset', () => loadControls().then(() => loadValues()));
  on('overflow', () => { loadValues(); pollJournals(); });
  source.addEventListener('error', () => {
    live.open = false;
    document.body.dataset.live = 'false';
    startPolling();
    // The browser tries again by itself while connecting; a refused or
    // ended stream is asked for again later.
    if (source.readyState === EventSource.CLOSED) {
      live.source = null;
      setTimeout(connect, RECONNECT_MS);
    }
  });
}

// ---- journals ----

let journalBusy = false;

function addLines(list, entries, filter) {
  for (const entry of entries) {
    if (!filter(entry)) continue;
    const text = entry.dir !== undefined
      ? `${entry.dir} ${entry.cmd}${entry.dir === 'SET' || entry.dir === 'CORRECT' ? ' = ' + entry.value : ''}`
      : `${entry.cmd} = ${entry.value}`;
    const line = el('li', { 'data-seq': entry.seq }, el('span', { text }));
    if (entry.name) line.append(el('span', { class: 'what', text: entry.name }));
    if (entry.result !== 0) {
      line.classList.add('refused');
      line.append(el('span', { class: 'what', text: `refused (${entry.result})` }));
    }
    list.append(line);
  }
  while (list.children.length > JOURNAL_LINES) list.firstChild.remove();
  if (entries.length) list.scrollTop = list.scrollHeight;
}

async function pollJournals() {
  if (journalBusy) return;
  journalBusy = true;
  try {
    const isp = await api('GET', `/api/journal/isp?since=${state.ispNext ? state.ispNext - 1 : 0}`);
    const reads = $('show-reads').checked;
    addLines($('isp-journal'), isp.entries, (entry) => reads || entry.dir === 'SET' || entry.dir === 'CORRECT');
    state.ispNext = isp.next;
    const video = await api('GET', `/api/journal/video?since=${state.videoNext ? state.videoNext - 1 : 0}`);
    addLines($('video-journal'), video.entries, () => true);
    state.videoNext = video.next;
  } catch (error) {
    say(error.message, true);
  } finally {
    journalBusy = false;
  }
}

// ---- the simulated day ----

async function runDay() {
  const events = $('day-events');
  try {
    const reply = await api('POST', '/api/day', { profile: $('profile').value, step: $('day-step').value });
    // Our own server's drawing (numbers and fixed words only).
    $('day-svg').innerHTML = reply.svg;
    events.replaceChildren(el('tr', {}, el('th', { text: 'time' }), el('th', { text: 'day/night' }),
                                 el('th', { text: 'scheme' }), el('th', { text: 'event' }), el('th', { text: 'sent' })));
    for (const event of reply.day.events) {
      const sent = event.sent.map((s) => `${s.target === 'video' ? 'video:' : ''}${s.cmd}=${s.value}`).join(' ');
      const what = event.from_scheme !== event.scheme ? `${event.event} ${event.from_scheme} → ${event.scheme}` : event.event;
      events.append(el('tr', {}, el('td', { text: event.time }), el('td', { text: event.daynight }),
                       el('td', { text: String(event.scheme) }), el('td', { text: what }), el('td', { text: sent })));
    }
    say(`simulated ${reply.day.passes} sensor passes, scheme mode ${reply.day.scheme_mode}`);
  } catch (error) {
    say(error.message, true);
  }
}

// ---- wiring ----

function wire() {
  $('scheme-select').addEventListener('change', (e) =>
    action('POST', '/api/schemes/current', { scheme: Number(e.target.value) }, `scheme ${e.target.value} selected`));
  $('mode-select').addEventListener('change', (e) =>
    action('POST', '/api/schemes/mode', { mode: Number(e.target.value) }, 'scheme mode set (in scheme 0)'));
  $('auto-switch').addEventListener('change', (e) =>
    action('POST', '/api/schemes/mode', { auto_switching: e.target.checked }));
  $('flush').addEventListener('click', () => action('POST', '/api/flush', {}, 'saved'));
  $('discard').addEventListener('click', async () => {
    if (await action('POST', '/api/discard', {}, 'unsaved changes dropped')) await loadValues();
  });
  const reset = $('reset');
  let armed = null;
  reset.addEventListener('click', async () => {
    if (!armed) {
      reset.classList.add('armed');
      reset.textContent = 'Click again to reset';
      armed = setTimeout(() => { armed = null; reset.classList.remove('armed'); reset.textContent = 'Factory reset'; }, 4000);
      return;
    }
    clearTimeout(armed);
    armed = null;
    reset.classList.remove('armed');
    reset.textContent = 'Factory reset';
    if (await action('POST', '/api/reset', {}, 'factory values restored in every scheme')) await loadControls();
  });
  $('dn-day').addEventListener('click', () => action('POST', '/api/sim', { daynight: 'day' }));
  $('dn-night').addEventListener('click', () => action('POST', '/api/sim', { daynight: 'night' }));
  $('clock-set').addEventListener('click', () => {
    const value = $('clock-input').value;
    if (value) action('POST', '/api/sim', { clock: value.length === 5 ? value + ':00' : value });
  });
  $('clock-real').addEventListener('click', () => action('POST', '/api/sim', { clock: 'real' }));
  $('show-reads').addEventListener('change', () => {
    $('isp-journal').replaceChildren();
    state.ispNext = 0;
    pollJournals();
  });
  $('day-run').addEventListener('click', runDay);
}

async function start() {
  wire();
  try {
    await loadControls();
    await pollState();
    await pollJournals();
    document.body.dataset.ready = 'true';
  } catch (error) {
    say(error.message, true);
  }
  connect();
  runDay();
}

document.addEventListener('DOMContentLoaded', start);
