// SPDX-License-Identifier: Apache-2.0
// Two ONVIF clients from npm, which nobody here wrote, the `onvif` client
// and `node-onvif`, against `sensorctl serve --onvif` over fresh work
// folders:
//   node client.test.mjs SENSORCTL WORKDIR SAMPLE_TREE
// A box camera: connect with a user name and password, read settings and
// options, set brightness (then seen by `sensorctl get`, and in the
// picture at GetSnapshotUri's URI, fetched with HTTP Digest), IrCutFilter AUTO
// switching the scheme mode, presets switching schemes, a wrong password
// and a user-level account refused, a pull point hearing another client's
// change. node-onvif: init(), the device's and media's reads, the imaging
// calls through its SOAP layer. Around them: WS-Discovery's endpoint
// reference the same after a restart, SOAP faults for the HTTP refusals,
// ONVIF under any Host name. A motorised lens: focus move, stop and status.
import { spawn, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import dgram from 'node:dgram';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import onvif from 'onvif';
import nodeOnvif from 'node-onvif';
import nodeOnvifSoap from 'node-onvif/lib/modules/soap.js';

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
function workFolder(name, code, model) {
    const seed = path.join(workDir, name + '-seed');
    fs.cpSync(sampleTree, seed, { recursive: true });
    const info = path.join(seed, 'mnt/mtd/code/factory_setting/machineinfo.ini');
    let text = fs.readFileSync(info, 'utf8').replace(/hardwareCode=.*/, 'hardwareCode=' + code);
    if (model) text = text.replace(/hardwareModel=.*/, 'hardwareModel=' + model);
    fs.writeFileSync(info, text);
    const root = path.join(workDir, name);
    execFileSync(sensorctl, ['--root', root, '--seed', seed, '-q', 'status'], { stdio: 'ignore' });
    for (const user of USERS)
        execFileSync(sensorctl, ['--root', root, 'users', 'add', user.name, user.level],
            { input: user.password + '\n', stdio: ['pipe', 'ignore', 'inherit'] });
    return root;
}

// SENSORD (the daemon, or a wrapper that runs it, such as the ARMv7 one
// under qemu-arm) serves instead of `sensorctl serve`.
function serve(root, extra = []) {
    const sensord = process.env.SENSORD;
    const args = sensord ? ['--root', root, '--port', '0', '--listen', '127.0.0.1', ...extra]
        : ['--root', root, '-q', 'serve', '--port', '0', '--onvif', ...extra];
    return new Promise((resolve, reject) => {
        const child = spawn(sensord || sensorctl, args, { stdio: ['ignore', 'ignore', 'pipe'] });
        let err = '';
        child.stderr.on('data', (chunk) => {
            err += chunk;
            const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(err);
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

// GET of a URI with HTTP Digest (RFC 7616, qop auth): the first answer's
// challenge, then the request again with the user's response.
async function fetchDigest(uri, username, password) {
    const first = await fetch(uri);
    if (first.status !== 401) return first;
    const header = first.headers.get('www-authenticate') || '';
    const challenge = header.split(/,?\s*(?=Digest )/).find((c) => /algorithm=(SHA-256|"SHA-256")/.test(c)) ||
        header.split(/,?\s*(?=Digest )/)[0];
    const field = (name) => (new RegExp(name + '="?([^",]*)"?').exec(challenge) || [])[1];
    const algorithm = field('algorithm') === 'SHA-256' ? 'sha256' : 'md5';
    const h = (text) => crypto.createHash(algorithm).update(text).digest('hex');
    const { pathname } = new URL(uri);
    const realm = field('realm');
    const nonce = field('nonce');
    const cnonce = crypto.randomBytes(8).toString('hex');
    const response = h([h([username, realm, password].join(':')), nonce, '00000001', cnonce, 'auth',
        h('GET:' + pathname)].join(':'));
    return fetch(uri, { headers: { Authorization: 'Digest username="' + username + '", realm="' + realm +
        '", nonce="' + nonce + '", uri="' + pathname + '", algorithm=' + field('algorithm') +
        ', qop=auth, nc=00000001, cnonce="' + cnonce + '", response="' + response + '"' } });
}

// The mean grey level of a JPEG, decoded by djpeg.
function meanGrey(jpeg, name) {
    const file = path.join(workDir, name + '.jpg');
    fs.writeFileSync(file, jpeg);
    const pgm = execFileSync('djpeg', ['-grayscale', '-pnm', file]);
    const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 32).toString('latin1'));
    assert.ok(header, 'djpeg decoded ' + name);
    const pixels = pgm.subarray(header[0].length);
    assert.equal(pixels.length, Number(header[1]) * Number(header[2]));
    let sum = 0;
    for (const v of pixels) sum += v;
    return sum / pixels.length;
}

async function snapshot(cam, username, password, name) {
    const { data } = await ask(cam, 'getSnapshotUri', {});
    const res = await fetchDigest(data.uri, username, password);
    assert.equal(res.status, 200, 'the picture at ' + data.uri);
    assert.equal(res.headers.get('content-type'), 'image/jpeg');
    return meanGrey(Buffer.from(await res.arrayBuffer()), name);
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

// A free UDP port on the loopback for the discovery socket.
function freeUdpPort() {
    return new Promise((resolve) => {
        const sock = dgram.createSocket('udp4');
        sock.bind(0, '127.0.0.1', () => {
            const { port } = sock.address();
            sock.close(() => resolve(port));
        });
    });
}

// One WS-Discovery request to the loopback port; the answer's text.
function discover(port, body) {
    return new Promise((resolve, reject) => {
        const sock = dgram.createSocket('udp4');
        const timer = setTimeout(() => { sock.close(); reject(new Error('no discovery answer')); }, 5000);
        sock.on('message', (msg) => { clearTimeout(timer); sock.close(); resolve(msg.toString()); });
        const text = '<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" ' +
            'xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery">' +
            '<s:Header><a:MessageID>urn:uuid:' + crypto.randomUUID() + '</a:MessageID>' +
            '<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To><a:Action>' +
            'http://schemas.xmlsoap.org/ws/2005/04/discovery/' + body.action + '</a:Action></s:Header><s:Body>' + body.xml +
            '</s:Body></s:Envelope>';
        sock.send(text, port, '127.0.0.1');
    });
}

const PROBE = { action: 'Probe', xml: '<d:Probe/>' };

// The raw POST of a request under /onvif/.
async function rawPost(port, body, headers = {}) {
    const res = await fetch('http://127.0.0.1:' + port + '/onvif/device_service',
        { method: 'POST', headers: { 'Content-Type': 'application/soap+xml', ...headers }, body });
    const text = await res.text();
    return { status: res.status, text, type: res.headers.get('content-type') || '',
        challenge: res.headers.get('www-authenticate') || '' };
}

// The tt:Message elements of a pull, each in an envelope of its own for the
// schemas (the Event service's own schema is not among those checked).
function keepMessages(xml) {
    for (const m of xml.matchAll(/<tt:Message [\s\S]*?<\/tt:Message>/g))
        received.push('<?xml version="1.0"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>' +
            m[0].replace('<tt:Message ', '<tt:Message xmlns:tt="http://www.onvif.org/ver10/schema" ') +
            '</s:Body></s:Envelope>');
}

async function nodeOnvifSession(port) {
    const device = new nodeOnvif.OnvifDevice({ xaddr: 'http://127.0.0.1:' + port + '/onvif/device_service',
        user: 'oper', pass: 'oper-pw' });
    const info = await device.init();
    assert.equal(info.Manufacturer, 'sensorcontroller');
    const profile = device.getCurrentProfile();
    assert.equal(profile.video.source.token, 'VideoSourceConfig_1');
    assert.equal(profile.video.encoder.framerate, 25);
    assert.equal(profile.video.encoder.resolution.height, 1080);
    assert.equal(profile.video.encoder.encoding, 'H264');
    ok('node-onvif: init() read the clock, the capabilities, the device and the profile with its encoder');
    const shot = await device.fetchSnapshot();
    assert.equal(shot.headers['content-type'], 'image/jpeg');
    assert.ok(meanGrey(shot.body, 'node-onvif') > 0);
    ok('node-onvif: fetchSnapshot() fetched the profile\'s picture with HTTP Digest; djpeg decodes it');

    const keep = (r) => { received.push(r.soap); return r.data; };
    const dev = device.services.device;
    const media = device.services.media;
    assert.match(JSON.stringify(keep(await dev.getNetworkInterfaces())), /HwAddress/);
    keep(await dev.getHostname());
    keep(await dev.getDNS());
    keep(await dev.getNTP());
    keep(await dev.getWsdlUrl());
    keep(await dev.getDiscoveryMode());
    const scopes = JSON.stringify(keep(await dev.getScopes()));
    assert.match(scopes, /onvif:\/\/www.onvif.org\/hardware\/IPC-A100/);
    assert.doesNotMatch(scopes, /Profile\/Streaming/);
    keep(await dev.getServices({ IncludeCapability: true }));
    keep(await dev.getServiceCapabilities());
    keep(await dev.getDeviceInformation());
    keep(await dev.getSystemDateAndTime());
    keep(await media.getProfiles());
    keep(await media.getVideoSources());
    keep(await media.getVideoSourceConfigurations());
    const encoders = JSON.stringify(keep(await media.getVideoEncoderConfigurations()));
    assert.match(encoders, /RateControl/);
    keep(await device.services.events.getEventProperties());
    ok('node-onvif: the Core\'s reads (network interfaces, host name, DNS, NTP, scopes, services), media and events');

    // Imaging through its SOAP layer (node-onvif has no imaging service).
    const imagingCall = async (method, inner) => {
        const soap = nodeOnvifSoap.createRequestSoap({
            body: '<timg:' + method + '><timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>' + inner +
                '</timg:' + method + '>',
            xmlns: ['xmlns:timg="http://www.onvif.org/ver20/imaging/wsdl"', 'xmlns:tt="http://www.onvif.org/ver10/schema"'],
            diff: device.time_diff, user: 'oper', pass: 'oper-pw' });
        const r = await nodeOnvifSoap.requestCommand(new URL('http://127.0.0.1:' + port + '/onvif/imaging_service'), method, soap);
        received.push(r.soap);
        return r.data;
    };
    const options = JSON.stringify(await imagingCall('GetOptions', ''));
    assert.doesNotMatch(options, /8333\.3330078125/);
    await imagingCall('SetImagingSettings', '<timg:ImagingSettings><tt:Contrast>55</tt:Contrast></timg:ImagingSettings>');
    const settings = await imagingCall('GetImagingSettings', '');
    assert.equal(Number(settings.GetImagingSettingsResponse.ImagingSettings.Contrast), 55);
    await imagingCall('GetPresets', '');
    ok('node-onvif: imaging options, a set and its read back through its SOAP layer');
}

async function httpRefusals(port) {
    // curl --digest's first request: an empty POST, to be challenged.
    let r = await rawPost(port, '');
    assert.equal(r.status, 401);
    assert.match(r.challenge, /^Digest /);
    assert.match(r.text, /ter:NotAuthorized/);
    received.push(r.text);
    // Over the body cap: still a SOAP fault.
    r = await rawPost(port, '<x>' + 'x'.repeat(70 * 1024) + '</x>');
    assert.equal(r.status, 413);
    assert.match(r.type, /application\/soap\+xml/);
    assert.match(r.text, /env:Fault/);
    received.push(r.text);
    // A wrong method, and a path no service has.
    let res = await fetch('http://127.0.0.1:' + port + '/onvif/device_service');
    assert.equal(res.status, 405);
    assert.match(await res.text(), /env:Fault/);
    res = await fetch('http://127.0.0.1:' + port + '/onvif/a/b', { method: 'POST', body: '<x/>' });
    assert.equal(res.status, 404);
    assert.match(await res.text(), /env:Fault/);
    ok('under /onvif/ every refusal is a SOAP fault: the Digest challenge, 413, 405, 404');

    // A camera reached by another name (DNS, a port mapping): ONVIF answers,
    // the console's own API does not.
    const cam = await new Promise((resolve, reject) => {
        const c = new onvif.Cam({ hostname: '127.0.0.1', port, username: 'viewer', password: 'viewer-pw',
            path: '/onvif/device_service', autoconnect: false, timeout: 10000 });
        resolve(c);
    });
    const soap = cam._envelopeHeader() + '<GetDeviceInformation xmlns="http://www.onvif.org/ver10/device/wsdl"/>' +
        cam._envelopeFooter();
    const http = await import('node:http');
    const viaName = (pathName, body, host = 'cam.lan:8080') => new Promise((resolve, reject) => {
        const req = http.request({ host: '127.0.0.1', port, path: pathName, method: body ? 'POST' : 'GET',
            headers: { Host: host, 'Content-Type': 'application/soap+xml' } }, (res) => {
            let text = '';
            res.on('data', (c) => { text += c; });
            res.on('end', () => resolve({ status: res.statusCode, text }));
        });
        req.on('error', reject);
        req.end(body);
    });
    r = await viaName('/onvif/device_service', soap);
    assert.equal(r.status, 200, r.text);
    assert.match(r.text, /GetDeviceInformationResponse/);
    received.push(r.text);
    r = await viaName('/api/state');
    assert.equal(r.status, 403);
    r = await viaName('/onvif/device_service', soap, 'cam lan');
    assert.equal(r.status, 400);
    assert.match(r.text, /env:Fault/);
    ok('Host: cam.lan:8080 gets ONVIF answers with a login; the console\'s API still refuses that name; ' +
        'a Host that is no name gets a SOAP fault');
}

async function pullPoint(port) {
    const watcher = await connect(port, 'viewer', 'viewer-pw');
    const setter = await connect(port, 'oper', 'oper-pw');
    await ask(watcher, 'createPullPointSubscription');
    // The first pull: the properties' values now (the current preset).
    let pulled = await ask(watcher, 'pullMessages', {});
    assert.match(pulled.xml, /PropertyOperation="Initialized"/);
    keepMessages(pulled.xml);
    const pending = ask(watcher, 'pullMessages', {});
    const t0 = Date.now();
    await ask(setter, 'setImagingSettings', { sharpness: 45 });
    pulled = await pending;
    const ms = Date.now() - t0;
    assert.ok(ms < 1000, 'the message came ' + ms + ' ms after the set');
    assert.match(pulled.xml, /tns1:VideoSource\/ImagingSettings/);
    assert.match(pulled.xml, /Name="Value" Value="45"/);
    keepMessages(pulled.xml);
    await ask(watcher, 'unsubscribe');
    ok('a pull point heard another client\'s SetImagingSettings ' + ms + ' ms after it');
}

async function boxCamera() {
    const root = workFolder('box', 'IPC-A100');
    const udp = await freeUdpPort();
    let server = await serve(root, ['--discovery', String(udp)]);
    let endpoint;
    try {
        const match = await discover(udp, PROBE);
        endpoint = /<a:Address>(urn:uuid:[0-9a-f-]+)<\/a:Address>/.exec(match)[1];
        assert.match(match, /onvif:\/\/www.onvif.org\/hardware\/IPC-A100/);
        const resolved = await discover(udp, { action: 'Resolve', xml: '<d:Resolve><a:EndpointReference><a:Address>' +
            endpoint + '</a:Address></a:EndpointReference></d:Resolve>' });
        assert.match(resolved, /ResolveMatches/);
        assert.match(resolved, /\/onvif\/device_service/);
    } finally {
        await stop(server);
    }
    server = await serve(root, ['--discovery', String(udp)]);
    try {
        const again = /<a:Address>(urn:uuid:[0-9a-f-]+)<\/a:Address>/.exec(await discover(udp, PROBE))[1];
        assert.equal(again, endpoint);
        ok('WS-Discovery: probe and Resolve answered; the endpoint reference the same after a restart');

        await nodeOnvifSession(server.port);
        await httpRefusals(server.port);
        await pullPoint(server.port);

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
        const before = await snapshot(cam, 'viewer', 'viewer-pw', 'before');
        await ask(cam, 'setImagingSettings', { brightness: 60 });
        assert.equal(Number((await ask(cam, 'getImagingSettings', {})).data.brightness), 60);
        assert.ok(await events.until((name, data) => name === 'value' && data.key === 34 && data.value === 60),
            'the console heard brightness 60');
        ok('brightness set to 60; the console\'s event stream told it');
        const after = await snapshot(cam, 'viewer', 'viewer-pw', 'after');
        assert.ok(after > before + 5, 'the picture brighter: ' + before.toFixed(1) + ' -> ' + after.toFixed(1));
        ok('GetSnapshotUri\'s picture, fetched with HTTP Digest, brighter after it: ' + before.toFixed(1) + ' -> ' +
            after.toFixed(1));
        assert.equal((await fetch((await ask(cam, 'getSnapshotUri', {})).data.uri)).status, 401);
        ok('the picture without a login refused');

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

// A camera of two channels under the daemon, which serves them all: a
// video source and a profile each, each driving its own channel.
async function twoChannels() {
    const sensord = path.join(path.dirname(sensorctl), 'sensord');
    if (!fs.existsSync(sensord)) {
        console.log('# two channels SKIPPED: no ' + sensord);
        return;
    }
    const root = workFolder('two', 'TD-A100', 'Hi3516AV200Thermal');
    const server = await new Promise((resolve, reject) => {
        const child = spawn(sensord, ['--root', root, '--port', '0', '--listen', '127.0.0.1'],
            { stdio: ['ignore', 'ignore', 'pipe'] });
        let err = '';
        child.stderr.on('data', (chunk) => {
            err += chunk;
            const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(err);
            if (m) resolve({ child, port: Number(m[1]) });
        });
        child.on('exit', (code) => reject(new Error('sensord ended (' + code + '): ' + err)));
    });
    try {
        const cam = await connect(server.port, 'oper', 'oper-pw');
        const profiles = (await ask(cam, 'getProfiles')).xml;
        assert.match(profiles, /token="Profile_2"/);
        assert.match(profiles, /<tt:SourceToken>VideoSource_2<\/tt:SourceToken>/);
        const settingsOf = async (source) => imaging(cam, '<GetImagingSettings xmlns="http://www.onvif.org/ver20/imaging/wsdl">' +
            '<VideoSourceToken>' + source + '</VideoSourceToken></GetImagingSettings>');
        const before = /Brightness>(\d+)</.exec(await settingsOf('VideoSource_1'))[1];
        await ask(cam, 'createPullPointSubscription');
        await ask(cam, 'pullMessages', {});  // the properties' first values
        const pending = ask(cam, 'pullMessages', {});
        await imaging(cam, '<SetImagingSettings xmlns="http://www.onvif.org/ver20/imaging/wsdl">' +
            '<VideoSourceToken>VideoSource_2</VideoSourceToken><ImagingSettings>' +
            '<Brightness xmlns="http://www.onvif.org/ver10/schema">71</Brightness></ImagingSettings></SetImagingSettings>');
        assert.match(await settingsOf('VideoSource_2'), /Brightness>71</);
        assert.equal(/Brightness>(\d+)</.exec(await settingsOf('VideoSource_1'))[1], before);
        const pulled = (await pending).xml;
        assert.match(pulled, /Name="VideoSourceToken" Value="VideoSource_2"/);
        keepMessages(pulled);
        await ask(cam, 'unsubscribe');
        ok('two channels: a profile each; a set on VideoSource_2 changed that channel only and its event says so');
    } finally {
        await stop(server);
    }
}

fs.mkdirSync(workDir, { recursive: true });
await boxCamera();
await motorisedLens();
await twoChannels();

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
