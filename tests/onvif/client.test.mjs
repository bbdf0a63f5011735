// SPDX-License-Identifier: Apache-2.0
// The onvif client from npm, which nobody here wrote, against
// `sensorctl serve --onvif` over fresh work folders:
//   node client.test.mjs SENSORCTL WORKDIR SAMPLE_TREE
// A box camera: connect with a user name and password, read settings and
// options, set brightness (then seen by `sensorctl get`), IrCutFilter AUTO
// switching the scheme mode, presets switching schemes, a wrong password
// and a user-level account refused. A motorised lens: focus move, stop and
// status.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import onvif from 'onvif';

const [sensorctl, workDir, sampleTree] = process.argv.slice(2);
const specDir = process.env.ONVIF_SPEC_DIR || path.join(path.dirname(sampleTree), '../shared/onvif');
if (!sensorctl || !workDir || !sampleTree) {
    console.error('usage: node client.test.mjs SENSORCTL WORKDIR SAMPLE_TREE');
    process.exit(2);
}

const USERS = [
    { name: 'admin', level: 'administrator', password: 'admin-pw' },
    { name: 'oper', level: 'operator', password: 'oper-pw' },
    { name: 'viewer', level: 'user', password: 'viewer-pw' },
];

// A work folder seeded from a copy of the sample tree (its machine made
// code), its users added with `sensorctl users` (the console's and the
// service's users file).
function workFolder(name, code) {
    const seed = path.join(workDir, name + '-seed');
    fs.cpSync(sampleTree, seed, { recursive: true });
    const info = path.join(seed, 'mnt/mtd/code/factory_setting/machineinfo.ini');
    fs.writeFileSync(info, fs.readFileSync(info, 'utf8').replace(/hardwareCode=.*/, 'hardwareCode=' + code));
    const root = path.join(workDir, name);
    execFileSync(sensorctl, ['--root', root, '--seed', seed, '-q', 'status'], { stdio: 'ignore' });
    for (const user of USERS)
        execFileSync(sensorctl, ['--root', root, 'users', 'add', user.name, user.level],
            { input: user.password + '\n', stdio: ['pipe', 'ignore', 'inherit'] });
    return root;
}

function serve(root) {
    return new Promise((resolve, reject) => {
        const child = spawn(sensorctl, ['--root', root, '-q', 'serve', '--port', '0', '--onvif'],
            { stdio: ['ignore', 'ignore', 'pipe'] });
        let err = '';
        child.stderr.on('data', (chunk) => {
            err += chunk;
            const m = /web console at http:\/\/127\.0\.0\.1:(\d+)\//.exec(err);
            if (m) resolve({ child, port: Number(m[1]) });
        });
        child.on('exit', (code) => reject(new Error('serve ended (' + code + '): ' + err)));
    });
}

function stop(server) {
    return new Promise((resolve) => {
        server.child.removeAllListeners('exit');
        server.child.on('exit', resolve);
        server.child.kill('SIGTERM');
    });
}

function connect(port, username, password) {
    return new Promise((resolve, reject) => {
        const cam = new onvif.Cam({ hostname: '127.0.0.1', port, username, password, path: '/onvif/device_service',
            autoconnect: false, timeout: 10000 });
        cam.on('warning', () => {});
        cam.on('rawResponse', (xml) => received.push(xml));
        cam.connect((err) => (err ? reject(err) : resolve(cam)));
    });
}

// A client method as a promise: its error or its data.
function ask(cam, method, ...args) {
    return new Promise((resolve, reject) => {
        cam[method](...args, (err, data, xml) => (err ? reject(err) : resolve({ data, xml })));
    });
}

// A raw imaging request the client has no method for.
function imaging(cam, body) {
    return new Promise((resolve, reject) => {
        cam._request({ service: 'imaging', body: cam._envelopeHeader() + body + cam._envelopeFooter() },
            (err, data, xml) => (err ? reject(err) : resolve(xml)));
    });
}

// /api/events of the console: until(pred) reads events until one matches
// (true) or ten seconds pass (false), then closes the stream.
async function eventStream(port) {
    const abort = new AbortController();
    const res = await fetch('http://127.0.0.1:' + port + '/api/events', { signal: abort.signal });
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let buffer = '';
    const next = async () => {
        const { value, done } = await reader.read();
        if (done) throw new Error('the event stream ended');
        buffer += decoder.decode(value, { stream: true });
    };
    await next();  // the stream is open: its first state came
    return {
        async until(pred) {
            const timer = setTimeout(() => abort.abort(), 10000);
            try {
                for (;;) {
                    let end;
                    while ((end = buffer.indexOf('\n\n')) >= 0) {
                        const block = buffer.slice(0, end);
                        buffer = buffer.slice(end + 2);
                        const name = /^event: (.*)$/m.exec(block);
                        const data = /^data: (.*)$/m.exec(block);
                        if (name && data && pred(name[1], JSON.parse(data[1]))) return true;
                    }
                    await next();
                }
            } catch (e) {
                return false;
            } finally {
                clearTimeout(timer);
                abort.abort();
            }
        },
    };
}

async function refused(promise, what) {
    await assert.rejects(promise, (e) => /not authorized|may not call|401|400/i.test(String(e.message || e)), what);
}

function get(root, key) {
    return execFileSync(sensorctl, ['--root', root, '-q', 'get', key], { encoding: 'utf8' });
}

// Every answer the client got, validated against ONVIF's schemas at the end.
const received = [];
let step = 0;
function ok(what) {
    console.log('ok ' + ++step + ' - ' + what);
}

async function boxCamera() {
    const root = workFolder('box', 'IPC-A100');
    const server = await serve(root);
    try {
        const cam = await connect(server.port, 'oper', 'oper-pw');
        assert.equal(cam.activeSource.sourceToken, 'VideoSource_1');
        ok('connected with a user name and password; the video source found from the profiles');

        const settings = (await ask(cam, 'getImagingSettings', {})).data;
        assert.equal(Number(settings.brightness), 50);
        assert.equal(settings.irCutFilter, 'AUTO');
        const options = await imaging(cam, '<GetOptions xmlns="http://www.onvif.org/ver20/imaging/wsdl">' +
            '<VideoSourceToken>VideoSource_1</VideoSourceToken></GetOptions>');
        assert.match(options, /IrCutFilterModes>ON</);
        assert.doesNotMatch(options, /AutoFocusModes/);  // a fixed lens
        ok('settings and options read');

        // The console's event stream, open before the change: it must tell it.
        const events = await eventStream(server.port);
        await ask(cam, 'setImagingSettings', { brightness: 60 });
        assert.equal(Number((await ask(cam, 'getImagingSettings', {})).data.brightness), 60);
        assert.ok(await events.until((name, data) => name === 'value' && data.key === 34 && data.value === 60),
            'the console heard brightness 60');
        ok('brightness set to 60; the console\'s event stream told it');

        await ask(cam, 'setImagingSettings', { irCutFilter: 'OFF' });
        await ask(cam, 'setImagingSettings', { irCutFilter: 'AUTO' });
        ok('IrCutFilter OFF, then AUTO');

        const presets = await imaging(cam, '<GetPresets xmlns="http://www.onvif.org/ver20/imaging/wsdl">' +
            '<VideoSourceToken>VideoSource_1</VideoSourceToken></GetPresets>');
        assert.match(presets, /token="Scheme1"/);
        await ask(cam, 'setCurrentImagingPreset', { presetToken: 'Scheme1' });
        const current = (await ask(cam, 'getCurrentImagingPreset', {})).xml;
        assert.match(current, /token="Scheme1"/);
        const schemes = await (await fetch('http://127.0.0.1:' + server.port + '/api/schemes')).json();
        assert.equal(schemes.current, 1);
        ok('preset Scheme1 made scheme 1 current (the console says so too)');

        await refused(connect(server.port, 'oper', 'not-the-password'), 'a wrong password');
        ok('a wrong password refused');

        const viewer = await connect(server.port, 'viewer', 'viewer-pw');
        assert.equal(Number((await ask(viewer, 'getImagingSettings', {})).data.brightness) >= 0, true);
        await refused(ask(viewer, 'setImagingSettings', { brightness: 10 }), 'a user-level Set');
        ok('a user-level account reads but its Set is refused');
    } finally {
        await stop(server);
    }
    // The controller saved what ONVIF set: a new run finds it.
    assert.match(get(root, 'brightness'), /60/);
    assert.match(get(root, 'scheme_mode'), /2|DayNight/);
    ok('sensorctl get finds brightness 60 and the day/night scheme mode');
}

async function motorisedLens() {
    const root = workFolder('motor', 'IPC-Z200');
    const server = await serve(root);
    try {
        const cam = await connect(server.port, 'oper', 'oper-pw');
        const options = (await ask(cam, 'imagingGetMoveOptions', {})).xml;
        assert.match(options, /Absolute/);
        await ask(cam, 'imagingMove', { absolute: { position: 1200 } });
        let status = (await ask(cam, 'imagingGetStatus', {})).xml;
        assert.match(status, /Position>1200</);
        assert.match(status, /MoveStatus>(IDLE|MOVING)</);
        await ask(cam, 'imagingMove', { relative: { distance: -200 } });
        await ask(cam, 'imagingMove', { continuous: { speed: 0.5 } });
        await ask(cam, 'imagingStop', {});
        status = (await ask(cam, 'imagingGetStatus', {})).xml;
        // The continuous move stepped the simulated lens once toward far.
        assert.match(status, /Position>1064</);
        ok('focus moved absolute, relative and continuous, stopped, and its status read');
    } finally {
        await stop(server);
    }
}

fs.mkdirSync(workDir, { recursive: true });
await boxCamera();
await motorisedLens();

if (fs.existsSync(path.join(specDir, 'validate.py'))) {
    const files = received.map((xml, i) => {
        const file = path.join(workDir, 'reply-' + i + '.xml');
        fs.writeFileSync(file, xml);
        return file;
    });
    execFileSync('/usr/bin/python3', [path.join(specDir, 'validate.py'), ...files], { stdio: ['ignore', 'ignore', 'inherit'] });
    ok(files.length + ' answers valid by ONVIF\'s schemas');
} else {
    console.log('# ONVIF schema validation SKIPPED: ' + specDir + '/validate.py not found (set ONVIF_SPEC_DIR)');
}
console.log('1..' + step);
