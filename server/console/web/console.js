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
// A held lens button steps again this long after the last step's answer.
const LENS_REPEAT_MS = 150;
// The lens keys that are one step each: held buttons on the page.
const LENS_STEPS = { ZoomIn: 'zoom-in', ZoomOut: 'zoom-out', FocusNear: 'focus-near', FocusFar: 'focus-far' };

const state = {
  controls: [],          // descriptors of the style's settings
  rows: new Map(),       // key -> {row, set(value), reason}
  scheme: null,
  schemeSum: 0,
  ispNext: 0,
  videoNext: 0,
  sending: new Map(),    // key -> {busy, pending}
  unsaved: 0,            // keys whose value differs from the scheme's file
  lens: { step: null, timer: null, busy: false },  // the held lens step, if any
  // What the server says of this login (/api/login): its level, and the
  // level each change needs, by path. Without a login every change is allowed.
  login: { login: false, user: null, level: 'administrator', needs: {} },
};

const $ = (id) => document.getElementById(id);

// The channel the page shows (a camera id of /api/channels); every request
// names it.
let channel = null;

function onChannel(path) {
  if (channel === null) return path;
  return `${path}${path.includes('?') ? '&' : '?'}channel=${channel}`;
}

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
  const response = await fetch(onChannel(path), options);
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

// ---- levels ----

const LEVELS = ['user', 'operator', 'administrator'];

// What each change is called where the page says which level it needs.
const CHANGE_NAMES = {
  '/api/values': 'settings', '/api/schemes/current': 'choosing a scheme', '/api/schemes/mode': 'the scheme mode',
  '/api/discard': 'Discard', '/api/flush': 'Save', '/api/reset': 'Factory reset', '/api/sim': 'the simulated camera',
  '/api/day': 'the simulated day', '/api/lens': 'the lens',
};

function mayDo(path) {
  const need = state.login.needs[path];
  return !need || LEVELS.indexOf(state.login.level) >= LEVELS.indexOf(need);
}

function needsText(path) { return `needs the ${state.login.needs[path]} level`; }

// Holds a control this login may not use, saying the level it needs.
function holdForLevel(node, path) {
  if (mayDo(path)) return false;
  node.disabled = true;
  node.dataset.needs = state.login.needs[path];
  node.title = needsText(path);
  if (node.tagName === 'BUTTON' && !node.querySelector('.needs')) {
    node.append(el('span', { class: 'needs', text: `(${state.login.needs[path]})` }));
  }
  return true;
}

async function loadLogin() {
  try {
    state.login = await api('GET', '/api/login');
  } catch (error) {
    // A console without the route: every change is offered, the server decides.
  }
  document.body.dataset.level = state.login.level;
}

// The controls outside the tabs, held by level, and one line saying what
// this login may not do.
function applyLevel() {
  const byPath = [
    ['/api/schemes/current', ['scheme-select']], ['/api/schemes/mode', ['mode-select', 'auto-switch']],
    ['/api/flush', ['flush']], ['/api/discard', ['discard']], ['/api/reset', ['reset']],
    ['/api/sim', ['dn-day', 'dn-night', 'clock-input', 'clock-set', 'clock-real']], ['/api/day', ['day-run']],
  ];
  for (const [path, ids] of byPath) {
    for (const id of ids) if ($(id)) holdForLevel($(id), path);
  }
  const byLevel = new Map();
  for (const [path, name] of Object.entries(CHANGE_NAMES)) {
    if (mayDo(path)) continue;
    const need = state.login.needs[path];
    if (!byLevel.has(need)) byLevel.set(need, []);
    byLevel.get(need).push(name);
  }
  const line = $('level');
  line.hidden = byLevel.size === 0;
  if (!byLevel.size) return;
  const list = (names) => names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
  const parts = [...byLevel].sort((a, b) => LEVELS.indexOf(a[0]) - LEVELS.indexOf(b[0]))
    .map(([need, names]) => `${list(names)} need${names.length > 1 ? '' : 's'} the ${need} level`);
  line.textContent = `Logged in as ${state.login.user} (${state.login.level}): ${parts.join('; ')}.`;
}

// ---- held and single actions ----

// Runs p_run once at a time for a button: a second tap while its request
// is under way sends nothing.
async function once(button, run) {
  if (button.dataset.busy) return;
  button.dataset.busy = 'true';
  button.setAttribute('aria-busy', 'true');
  try {
    await run();
  } finally {
    delete button.dataset.busy;
    button.removeAttribute('aria-busy');
  }
}

// A destructive action runs only once its button has been held down for
// its time (pointer, or Space/Enter): a tap or a double tap cannot set it
// off; a tap says how.
function holdToConfirm(button, run, hint) {
  const ms = Number(button.dataset.holdMs) || 1000;
  button.style.setProperty('--hold-ms', `${ms}ms`);
  let timer = null;
  let doneAt = 0;
  const cancel = () => {
    clearTimeout(timer);
    timer = null;
    button.classList.remove('holding');
  };
  const start = () => {
    if (button.disabled || timer || button.dataset.busy) return;
    button.classList.add('holding');
    timer = setTimeout(() => {
      timer = null;
      button.classList.remove('holding');
      doneAt = Date.now();
      once(button, run);
    }, ms);
  };
  button.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    button.setPointerCapture?.(event.pointerId);
    start();
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture', 'blur']) button.addEventListener(type, cancel);
  button.addEventListener('keydown', (event) => {
    if (event.key !== ' ' && event.key !== 'Enter') return;
    event.preventDefault();
    if (!event.repeat) start();
  });
  button.addEventListener('keyup', (event) => {
    if (event.key === ' ' || event.key === 'Enter') cancel();
  });
  // A long press on a phone opens no menu.
  button.addEventListener('contextmenu', (event) => event.preventDefault());
  button.addEventListener('click', () => {
    if (Date.now() - doneAt > 1000 && !button.dataset.busy) say(hint);
  });
}

// ---- settings ----

function hasFlag(ctl, flag) { return ctl.flags.includes(flag); }

// Human labels, keyed by the style's name of a setting; a name not listed
// is shown as the style has it.
const LABELS = {
  SchemeMode: 'Scheme mode', Brightness: 'Brightness', Saturation: 'Saturation', Contrast: 'Contrast',
  Sharpness: 'Sharpness', Gamma: 'Gamma', Scene: 'Indoor or outdoor', Freeze: 'Freeze the image',
  Corridor: 'Corridor view', Mirror: 'Mirror and flip', ExposureMode: 'Exposure mode', MeterArea: 'Metering area',
  MaxShutter: 'Slowest shutter', FixShutter: 'Fixed shutter', MaxGain: 'Maximum gain', FixGain: 'Fixed gain',
  IrisMode: 'Iris mode', IrisSpeed: 'Iris speed', IrisPosition: 'Iris position', IrisSize: 'Iris size',
  WhiteBalanceMode: 'White balance', RedGain: 'Red gain', BlueGain: 'Blue gain', DayNightMode: 'Day/night mode',
  SwitchDelay: 'Switch delay', DayToNightThreshold: 'Day to night at light level',
  NightToDayThreshold: 'Night to day at light level', Sensitivity: 'Day/night sensitivity',
  InfraredSwitch: 'Infrared light', InfraredMode: 'Infrared mode', InfraredAutoNear: 'Infrared near (auto)',
  InfraredManualNear: 'Infrared near (manual)', InfraredAutoMedium: 'Infrared middle (auto)',
  InfraredManualMedium: 'Infrared middle (manual)', InfraredAutoFar: 'Infrared far (auto)',
  InfraredManualFar: 'Infrared far (manual)', WhiteLightSwitch: 'White light', WhiteLightMode: 'White-light mode',
  WhiteLightNear: 'White light near', WhiteLightMedium: 'White light middle', WhiteLightFar: 'White light far',
  Denoise2DSwitch: '2D noise reduction', Denoise2DMode: '2D noise reduction mode',
  Denoise2DAutoStrength: '2D strength (auto)', Denoise2DManualStrength: '2D strength (manual)',
  Denoise3DSwitch: '3D noise reduction', Denoise3DMode: '3D noise reduction mode',
  Denoise3DAutoStrength: '3D strength (auto)', Denoise3DManualStrength: '3D strength (manual)',
  WDRMode: 'Wide dynamic range', WDRStrength: 'Wide dynamic range strength', HighlightSwitch: 'Highlight compensation',
  HighlightStrength: 'Highlight strength', BacklightSwitch: 'Backlight compensation', BacklightArea: 'Backlight area',
  BacklightStrength: 'Backlight strength', AntiShakeSwitch: 'Image stabilisation',
  AntiShakeStrength: 'Stabilisation strength', DefogSwitch: 'Defog', DefogStrength: 'Defog strength',
  FocusMode: 'Focus mode', FocusNearLimit: 'Closest focus', FocusSensitivity: 'Focus sensitivity',
  FocusOnce: 'Focus once', LensReset: 'Reset the lens', ZoomIn: 'Zoom in', ZoomOut: 'Zoom out',
  FocusNear: 'Focus near', FocusFar: 'Focus far', DigitalZoom: 'Digital zoom', ZoomSpeed: 'Zoom speed',
  FocusPosition: 'Focus position', ZoomPosition: 'Zoom position', DayNightRefocus: 'Refocus at day/night',
  StitchDistance: 'Stitching distance', TemperatureStrip: 'Temperature strip', PseudoColour: 'Colour palette',
};

// Hour and minute keys shown as one time field, by the hour's style name.
const TIME_PAIRS = {
  StartHour: { minute: 'StartMinute', label: 'Window starts' },
  EndHour: { minute: 'EndMinute', label: 'Window ends' },
  DayToNightHour: { minute: 'DayToNightMinute', label: 'Day to night at' },
  NightToDayHour: { minute: 'NightToDayMinute', label: 'Night to day at' },
};

function labelOf(ctl) { return LABELS[ctl.ui_name] || ctl.ui_name || ctl.name || `key ${ctl.key}`; }

// A style name such as "ShutterPriority" read as words.
function words(text) { return String(text).replace(/([a-z])([A-Z0-9])/g, '$1 $2'); }

function details(ctl) {
  return `key ${ctl.key}${ctl.name ? ' · ' + ctl.name : ''}${ctl.ui_name ? ' · ' + ctl.ui_name : ''}`;
}

const pad = (n) => String(n).padStart(2, '0');

function buildControl(ctl, minuteCtl) {
  const reason = el('span', { class: 'reason', 'aria-live': 'polite' });
  const why = el('span', { class: 'why' });
  const control = el('div', { class: 'control' });
  let set = () => {};
  const id = `key-${ctl.key}`;
  const type = ctl.type;
  const label = minuteCtl ? TIME_PAIRS[ctl.ui_name].label : labelOf(ctl);
  const unit = ctl.unit ? el('span', { class: 'unit', text: ctl.unit }) : null;
  const inputs = [];
  if (minuteCtl) {
    // An hour and a minute key as one time field; both are sent together.
    const time = el('input', { id, type: 'time', step: 60, 'data-key': ctl.key, 'data-minute-key': minuteCtl.key });
    inputs.push(time);
    control.append(time);
    let endOfDay = null;
    if (ctl.max === 24) {
      endOfDay = el('input', { id: `${id}-midnight`, type: 'checkbox' });
      control.append(el('label', { class: 'check', for: `${id}-midnight` }, endOfDay, ' until midnight'));
      inputs.push(endOfDay);
      endOfDay.addEventListener('change', () => {
        time.disabled = endOfDay.checked;
        if (endOfDay.checked) sendMany([[ctl.key, 24], [minuteCtl.key, 0]]);
        else if (time.value) time.dispatchEvent(new Event('change'));
      });
    }
    time.addEventListener('change', () => {
      const [hour, minute] = time.value.split(':').map(Number);
      if (Number.isInteger(hour) && Number.isInteger(minute)) sendMany([[ctl.key, hour], [minuteCtl.key, minute]]);
    });
    set = (value) => {
      const minuteEntry = state.rows.get(minuteCtl.key);
      const minute = minuteEntry && minuteEntry.value !== null ? minuteEntry.value : 0;
      if (endOfDay) {
        endOfDay.checked = value >= 24;
        time.disabled = endOfDay.checked;
      }
      time.value = value >= 24 ? '00:00' : `${pad(value)}:${pad(minute)}`;
    };
  } else if (type === 'menu') {
    const select = el('select', { id, 'data-key': ctl.key });
    for (const item of ctl.items) select.append(el('option', { value: item.index, text: words(item.name) }));
    select.addEventListener('change', () => send(ctl.key, Number(select.value)));
    inputs.push(select);
    control.append(select);
    set = (value) => { select.value = String(value); };
  } else if (type === 'switch') {
    const input = el('input', { id, type: 'checkbox', role: 'switch', 'data-key': ctl.key });
    const onItem = ctl.items.find((item) => item.index !== 0);
    input.addEventListener('change', () => send(ctl.key, input.checked ? (onItem ? onItem.index : 1) : 0));
    inputs.push(input);
    control.append(el('span', { class: 'switch' }, input, el('span', { 'aria-hidden': 'true' })));
    set = (value) => { input.checked = value !== 0; };
  } else if (type === 'action') {
    const button = el('button', { id, type: 'button', 'data-key': ctl.key, text: label });
    button.addEventListener('click', () => send(ctl.key, 1));
    inputs.push(button);
    control.append(button);
  } else if (type === 'read-only') {
    const out = el('output', { id, 'data-key': ctl.key });
    control.append(out);
    if (unit) control.append(unit);
    set = (value) => { out.textContent = String(value); };
  } else {
    // A range (or a stored-only number): a slider when it has bounds, and a field to type into.
    const ranged = ctl.min !== null && ctl.max !== null && ctl.max > ctl.min;
    const number = el('input', { id: ranged ? `${id}-number` : id, type: 'number', 'data-key': ctl.key,
                                 inputmode: 'numeric' });
    if (ranged) {
      number.setAttribute('min', ctl.min);
      number.setAttribute('max', ctl.max);
      number.setAttribute('aria-label', `${label}, value${ctl.unit ? ' in ' + ctl.unit : ''}`);
    }
    let slider = null;
    if (ranged) {
      slider = el('input', { id, type: 'range', min: ctl.min, max: ctl.max, step: ctl.step || 1, 'data-key': ctl.key });
      slider.addEventListener('input', () => { number.value = slider.value; });
      slider.addEventListener('change', () => send(ctl.key, Number(slider.value)));
      inputs.push(slider);
      control.append(slider);
    }
    number.addEventListener('change', () => {
      if (number.value === '' || !Number.isInteger(Number(number.value))) {
        reason.textContent = 'a whole number';
        return;
      }
      send(ctl.key, Number(number.value));
    });
    inputs.push(number);
    control.append(number);
    if (unit) control.append(unit);
    if (ranged) control.append(el('span', { class: 'bounds', text: `${ctl.min}–${ctl.max}${ctl.unit ? ' ' + ctl.unit : ''}` }));
    set = (value) => { if (slider) slider.value = String(value); number.value = String(value); };
  }
  // The label above (narrow screens) or beside the control, tied to it.
  const labelNode = type === 'action' ? el('span', { class: 'label', text: label })
                                      : el('label', { class: 'label', for: id, text: label });
  const name = el('div', { class: 'name' }, labelNode, el('small', { class: 'details', text: details(ctl) }));
  const row = el('div', { class: 'row', 'data-key': ctl.key, 'data-type': minuteCtl ? 'time' : type }, name, control,
                 el('div', { class: 'notes' }, why, reason));
  if (hasFlag(ctl, 'wdr-hidden') || hasFlag(ctl, 'beaway-hidden')) {
    row.classList.add('disabled');
    why.textContent = 'hidden by the video streams';
  }
  // Settings this login may not change are held, with the level they need.
  const locked = !mayDo('/api/values');
  if (locked) for (const input of inputs) input.title = needsText('/api/values');
  const entry = { row, set, reason, why, inputs, value: ctl.value, ctl, locked };
  state.rows.set(ctl.key, entry);
  if (minuteCtl) {
    const minuteEntry = { row, set: () => entry.set(entry.value), reason, why, inputs: [], value: minuteCtl.value,
                          ctl: minuteCtl, partOf: ctl.key };
    state.rows.set(minuteCtl.key, minuteEntry);
  }
  if (ctl.value !== null) set(ctl.value);
  markFlags(entry, ctl);
  return row;
}

// Greyed with the reason while the library says the key has no effect, or
// that this camera lacks it; the controls are held while greyed.
function markFlags(entry, ctl) {
  const off = ctl.inactive !== null || ctl.not_on_camera !== null;
  entry.row.classList.toggle('inactive', off);
  entry.row.dataset.inactive = String(ctl.inactive !== null);
  for (const input of entry.inputs) input.disabled = off || entry.locked;
  if (ctl.not_on_camera !== null) entry.why.textContent = `not on this camera: ${ctl.not_on_camera}`;
  else if (ctl.inactive !== null) entry.why.textContent = ctl.inactive;
  else if (!entry.row.classList.contains('disabled')) entry.why.textContent = '';
}

// The flags follow the values: after a change (here or elsewhere) the
// descriptors are read again, once for a burst of changes.
let flagTimer = null;
function refreshFlags() {
  clearTimeout(flagTimer);
  flagTimer = setTimeout(async () => {
    try {
      const reply = await api('GET', '/api/controls');
      for (const ctl of reply.controls) {
        const entry = state.rows.get(ctl.key);
        if (entry && !entry.partOf) markFlags(entry, ctl);
      }
      document.body.dataset.flags = String((Number(document.body.dataset.flags) || 0) + 1);
    } catch (error) {
      say(error.message, true);
    }
  }, 200);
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
                                  'aria-controls': `panel-${key}`, 'aria-selected': 'false', tabindex: '-1',
                                  text: tab.name });
    const panel = el('div', { class: 'panel', role: 'tabpanel', id: `panel-${key}`, 'data-tab': key,
                              'aria-labelledby': `tab-${key}` });
    panel.hidden = true;
    const byName = new Map(tab.controls.map((ctl) => [ctl.ui_name, ctl]));
    const paired = new Set();
    for (const ctl of tab.controls) {
      const pair = TIME_PAIRS[ctl.ui_name];
      const minute = pair && byName.get(pair.minute);
      if (minute) paired.add(minute.key);
    }
    const steps = tab.controls.filter((ctl) => LENS_STEPS[ctl.ui_name]);
    if (steps.length) panel.append(buildLens(steps));
    for (const ctl of tab.controls) {
      if (paired.has(ctl.key) || LENS_STEPS[ctl.ui_name]) continue;
      const pair = TIME_PAIRS[ctl.ui_name];
      panel.append(buildControl(ctl, pair ? byName.get(pair.minute) : undefined));
    }
    if (!tab.controls.length) panel.append(el('p', { class: 'empty', text: 'Nothing to set on this tab for this camera.' }));
    button.addEventListener('click', () => selectTab(key));
    tabs.append(button);
    panels.append(panel);
  }
  if (order.length) selectTab(order[0]);
}

// ---- the lens ----

// Press-and-hold buttons for the lens steps, a Stop, and where the lens is.
function buildLens(steps) {
  stopLens();
  const readout = el('output', { id: 'lens-position', 'aria-live': 'polite' });
  const group = el('div', { class: 'row lens', role: 'group', 'aria-label': 'Lens steps' });
  const buttons = el('div', { class: 'control' });
  for (const ctl of steps) {
    const step = LENS_STEPS[ctl.ui_name];
    const button = el('button', { id: `lens-${step}`, type: 'button', 'data-key': ctl.key, text: labelOf(ctl),
                                  title: 'hold to keep stepping' });
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      button.setPointerCapture?.(event.pointerId);
      holdLens(step);
    });
    // Letting go ends this button's hold only: pressing another button
    // moves the focus, and that must not end the new hold.
    const release = () => { if (state.lens.step === step) stopLens(); };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture', 'blur']) button.addEventListener(type, release);
    button.addEventListener('keydown', (event) => {
      if (event.key !== ' ' && event.key !== 'Enter') return;
      event.preventDefault();
      if (!event.repeat) holdLens(step);
    });
    button.addEventListener('keyup', (event) => {
      if (event.key === ' ' || event.key === 'Enter') release();
    });
    buttons.append(button);
  }
  const stop = el('button', { id: 'lens-stop', type: 'button', text: 'Stop' });
  stop.addEventListener('click', stopLens);
  buttons.append(stop, readout);
  for (const button of buttons.querySelectorAll('button')) holdForLevel(button, '/api/lens');
  group.append(el('div', { class: 'name' }, el('span', { class: 'label', text: 'Zoom and focus' }),
                  el('small', { class: 'details', text: 'hold a button to keep stepping' })),
               buttons, el('div', { class: 'notes' }));
  readLens();
  return group;
}

function showLens(lens) {
  const out = $('lens-position');
  if (!out) return;
  out.dataset.zoomPosition = String(lens.zoom_position);
  out.dataset.focusPosition = String(lens.focus_position);
  out.textContent = `zoom ${(lens.zoom / 1000).toFixed(2)}× (position ${lens.zoom_position}), ` +
                    `focus position ${lens.focus_position}`;
}

async function readLens() {
  try {
    showLens(await api('GET', '/api/lens'));
  } catch (error) {
    say(error.message, true);
  }
}

function holdLens(step) {
  if (state.lens.step === step) return;
  stopLens();
  state.lens.step = step;
  if (!state.lens.busy) stepLens();
}

function stopLens() {
  state.lens.step = null;
  clearTimeout(state.lens.timer);
  state.lens.timer = null;
}

// One step at a time: the next is asked for once this one has answered,
// so a slow lens never piles up steps after the button is let go.
async function stepLens() {
  const step = state.lens.step;
  if (!step) return;
  state.lens.busy = true;
  try {
    showLens(await api('POST', '/api/lens', { step }));
  } catch (error) {
    stopLens();
    say(error.message, true);
  } finally {
    state.lens.busy = false;
  }
  if (state.lens.step) state.lens.timer = setTimeout(stepLens, LENS_REPEAT_MS);
  if (!live.open) pollJournals();
}

function selectTab(key, focus) {
  for (const button of $('tabs').children) {
    const selected = button.dataset.tab === key;
    button.setAttribute('aria-selected', String(selected));
    button.tabIndex = selected ? 0 : -1;
    if (selected && focus) button.focus();
  }
  for (const panel of $('panels').children) panel.hidden = panel.dataset.tab !== key;
}

function showValue(key, value) {
  const entry = state.rows.get(key);
  if (!entry) return;
  entry.value = value;
  entry.set(value);
  refreshFlags();
}

// Several keys in one request (an hour and its minute): all or none.
async function sendMany(pairs) {
  const entry = state.rows.get(pairs[0][0]);
  try {
    const reply = await api('POST', '/api/values', { values: pairs.map(([key, value]) => ({ key, value })) });
    for (const [key, value] of pairs) {
      const one = state.rows.get(key);
      if (one) one.value = value;
    }
    if (entry) entry.reason.textContent = '';
    applyState(reply);
    refreshFlags();
    say(pairs.map(([key, value]) => `${key} = ${value}`).join(', ') + ' sent');
  } catch (error) {
    if (entry) {
      entry.reason.textContent = error.message;
      entry.set(entry.value);
    }
    say(error.message, true);
  }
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
    refreshFlags();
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
  const style = await fetch(onChannel('/api/style')).then((response) => response.text());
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
  state.unsaved = s.unsaved.length;
  unsaved.hidden = s.unsaved.length === 0;
  unsaved.textContent = `● unsaved changes (${s.unsaved.length} ${s.unsaved.length === 1 ? 'key' : 'keys'})`;
  // The simulator's bar, journals and day are the simulated camera's only.
  const simulated = s.daynight !== undefined;
  $('sim-bar').hidden = !simulated;
  document.querySelector('.journals').hidden = !simulated;
  $('timeline').hidden = !simulated;
  if (!simulated) {
    if (changed) loadValues().catch((error) => say(error.message, true));
    return;
  }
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
  const source = new EventSource(onChannel('/api/events'));
  live.source = source;
  const on = (name, handle) => source.addEventListener(name, (e) => {
    try {
      handle(JSON.parse(e.data));
    } catch (error) {
      say(error.message, true);
    }
    // Whatever changed, the preview (preview.js) shows it at once.
    document.dispatchEvent(new Event('camera-change'));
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
  // Leaving with changes the scheme's file does not hold asks first.
  window.addEventListener('beforeunload', (event) => {
    if (!state.unsaved) return;
    event.preventDefault();
    event.returnValue = '';
  });
  // The tabs as one tab stop: arrows, Home and End move between them.
  $('tabs').addEventListener('keydown', (event) => {
    const tabs = [...$('tabs').children];
    const at = tabs.findIndex((tab) => tab.getAttribute('aria-selected') === 'true');
    let next = -1;
    if (event.key === 'ArrowRight') next = (at + 1) % tabs.length;
    else if (event.key === 'ArrowLeft') next = (at - 1 + tabs.length) % tabs.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = tabs.length - 1;
    if (next < 0) return;
    event.preventDefault();
    selectTab(tabs[next].dataset.tab, true);
  });
  $('scheme-select').addEventListener('change', (e) =>
    action('POST', '/api/schemes/current', { scheme: Number(e.target.value) }, `scheme ${e.target.value} selected`));
  $('mode-select').addEventListener('change', (e) =>
    action('POST', '/api/schemes/mode', { mode: Number(e.target.value) }, 'scheme mode set (in scheme 0)'));
  $('auto-switch').addEventListener('change', (e) =>
    action('POST', '/api/schemes/mode', { auto_switching: e.target.checked }));
  const flush = $('flush');
  flush.addEventListener('click', () => once(flush, () => action('POST', '/api/flush', {}, 'saved')));
  holdToConfirm($('discard'), async () => {
    if (await action('POST', '/api/discard', {}, 'unsaved changes dropped')) await loadValues();
  }, 'Hold Discard for a moment to drop the unsaved changes of this scheme');
  holdToConfirm($('reset'), async () => {
    if (await action('POST', '/api/reset', {}, 'factory values restored in every scheme')) await loadControls();
  }, 'Hold Factory reset for 1.5 s to give every scheme the factory values');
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
  $('day-run').addEventListener('click', () => once($('day-run'), runDay));
}

// A camera of several channels: a selector in the title; a change of
// channel reads everything again and follows the new channel's events.
async function loadChannels() {
  const list = (await api('GET', '/api/channels')).channels;
  channel = list[0].channel;
  if (list.length < 2) return;
  const select = el('select', { id: 'channel-select', 'aria-label': 'Channel' },
    ...list.map((c) => el('option', { value: String(c.channel), text: c.name })));
  select.addEventListener('change', async () => {
    channel = Number(select.value);
    if (live.source) live.source.close();
    live.source = null;
    try {
      state.scheme = null;
      await loadControls();
      await pollState();
    } catch (error) {
      say(error.message, true);
    }
    connect();
  });
  $('channel').replaceChildren(select);
}

async function start() {
  wire();
  try {
    await loadLogin();
    applyLevel();
    await loadChannels();
    await loadControls();
    await pollState();
    if (!$('timeline').hidden) await pollJournals();
    document.body.dataset.ready = 'true';
  } catch (error) {
    say(error.message, true);
  }
  connect();
  if (!$('timeline').hidden) runDay();
}

document.addEventListener('DOMContentLoaded', start);
