// SPDX-License-Identifier: Apache-2.0
// The console's API and the service's signals against a running sensord,
// the host's or the ARMv7 one under qemu-arm (no npm package needed):
//   node api.test.mjs WORKDIR SENSORD [WRAPPER ARGS...]
// With REQUESTS=N it also sends N requests on kept-alive connections and
// prints the daemon's resident memory idle and after them.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import assert from 'node:assert/strict';

const [workDir, ...command] = process.argv.slice(2);
if (!workDir || command.length === 0) {
    console.error('usage: node api.test.mjs WORKDIR SENSORD [ARGS...]');
    process.exit(2);
}
const requests = Number(process.env.REQUESTS || 0);
const root = path.join(workDir, 'root');
fs.mkdirSync(workDir, { recursive: true });

let count = 0;
function ok(what) { console.log(`ok ${++count} - ${what}`); }

// The daemon on a free loopback port; resolves once it says where it serves.
function start() {
    return new Promise((resolve, reject) => {
        const child = spawn(command[0], [...command.slice(1), '--root', root, '--port', '0', '--listen', '127.0.0.1'],
            { stdio: ['ignore', 'ignore', 'pipe'] });
        const daemon = { child, log: '', port: 0, exited: null };
        child.stderr.on('data', (chunk) => {
            daemon.log += chunk;
            const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(daemon.log);
            if (m && !daemon.port) {
                daemon.port = Number(m[1]);
                resolve(daemon);
            }
        });
        child.on('exit', (code, signal) => {
            daemon.exited = { code, signal };
            if (!daemon.port) reject(new Error(`sensord ended (${code}): ${daemon.log}`));
        });
    });
}

const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

function request(daemon, method, route, body) {
    return new Promise((resolve, reject) => {
        const data = body === undefined ? null : JSON.stringify(body);
        const req = http.request({
            host: '127.0.0.1', port: daemon.port, method, path: route, agent,
            headers: data ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) } : {},
        }, (res) => {
            let text = '';
            res.setEncoding('utf8');
            res.on('data', (c) => { text += c; });
            res.on('end', () => {
                let json = null;
                try { json = JSON.parse(text); } catch { /* not JSON */ }
                resolve({ status: res.statusCode, json, text });
            });
        });
        req.on('error', reject);
        if (data) req.write(data);
        req.end();
    });
}

// An event stream: its text so far, and whether the server ended it.
function events(daemon) {
    return new Promise((resolve, reject) => {
        const stream = { text: '', ended: false };
        http.get({ host: '127.0.0.1', port: daemon.port, path: '/api/events' }, (res) => {
            assert.equal(res.statusCode, 200);
            res.setEncoding('utf8');
            res.on('data', (c) => { stream.text += c; });
            res.on('end', () => { stream.ended = true; });
            res.on('close', () => { stream.ended = true; });
            resolve(stream);
        }).on('error', reject);
    });
}

async function until(what, test, ms = 5000) {
    const end = Date.now() + ms;
    while (!test()) {
        if (Date.now() > end) throw new Error('timed out waiting for ' + what);
        await new Promise((r) => setTimeout(r, 10));
    }
}

function residentKiB(pid) {
    const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : NaN;
}

async function brightness(daemon) {
    const r = await request(daemon, 'GET', '/api/values?keys=brightness');
    assert.equal(r.status, 200, r.text);
    return r.json.values[0].value;
}

const daemon = await start();
try {
    const state = await request(daemon, 'GET', '/api/state');
    assert.equal(state.status, 200, state.text);
    assert.equal(typeof state.json.scheme, 'number');
    const controls = await request(daemon, 'GET', '/api/controls');
    assert.ok(controls.json.controls.length > 10, 'controls listed');
    ok(`serving on port ${daemon.port}: state and ${controls.json.controls.length} controls read`);

    const idle = residentKiB(daemon.child.pid);
    const stream = await events(daemon);
    await until('the stream\'s first state', () => stream.text.includes('event: state'));
    let r = await request(daemon, 'POST', '/api/values', { key: 'brightness', value: 61 });
    assert.equal(r.status, 200, r.text);
    assert.equal(await brightness(daemon), 61);
    await until('the value event', () => /event: value\ndata: [^\n]*"value":61/.test(stream.text));
    ok('brightness 61 set, read back and told on the event stream');

    r = await request(daemon, 'POST', '/api/values', { key: 'brightness', value: 100000 });
    assert.equal(r.status, 422, r.text);
    assert.equal(r.json.refusals[0].result, 'out-of-range');
    r = await request(daemon, 'POST', '/api/values', { key: 'brightnes', value: 1 });
    assert.equal(r.status, 422, r.text);
    assert.match(r.json.error, /brightness/);
    ok('an out-of-range value and a misspelt key refused, nothing sent');

    r = await request(daemon, 'POST', '/api/flush', {});
    assert.equal(r.status, 200, r.text);
    assert.equal(typeof r.json.flushed, 'number');
    r = await request(daemon, 'GET', '/api/schemes');
    assert.deepEqual(r.json.unsaved, [], r.text);
    ok('flushed: nothing unsaved');

    // Unsaved on purpose: the stop must name it and must not store it.
    r = await request(daemon, 'POST', '/api/values', { key: 'brightness', value: 62 });
    assert.equal(r.status, 200, r.text);
    daemon.child.kill('SIGHUP');
    await until('the reload', () => /reload/i.test(daemon.log));
    assert.equal(await brightness(daemon), 62);
    ok('SIGHUP: configuration and users read again, still serving, nothing lost');

    if (requests > 0) {
        for (let i = 0; i < requests; ++i) {
            const s = await request(daemon, 'GET', i % 2 ? '/api/state' : '/api/values?keys=brightness');
            if (s.status !== 200) throw new Error(`request ${i}: ${s.status} ${s.text}`);
        }
        const after = residentKiB(daemon.child.pid);
        ok(`${requests} requests served`);
        console.log(`# resident memory: ${idle} KiB idle, ${after} KiB after ${requests} requests`);
    }

    agent.destroy();
    const stopped = Date.now();
    daemon.child.kill('SIGTERM');
    await until('the end of the daemon', () => daemon.exited !== null);
    const took = Date.now() - stopped;
    assert.equal(daemon.exited.code, 0, daemon.log);
    await until('the end of the event stream', () => stream.ended, 1000);
    assert.match(daemon.log, /not flushed[^\n]*brightness=62/, 'the unsaved value is named');
    // A second is the promise; the bound leaves room for a loaded machine.
    assert.ok(took < 3000, `stopped in ${took} ms`);
    ok(`SIGTERM: stopped in ${took} ms, the event stream closed, the unsaved brightness named`);
    console.log('# ' + daemon.log.split('\n').filter((l) => /not flushed/.test(l)).join('\n# '));

    const again = await start();
    assert.equal(await brightness(again), 61);
    again.child.kill('SIGTERM');
    await until('the end of the second daemon', () => again.exited !== null);
    ok('a new daemon finds the flushed 61, not the unsaved 62');
    console.log(`1..${count}`);
} catch (e) {
    if (daemon.exited === null) daemon.child.kill('SIGKILL');
    console.error(daemon.log);
    throw e;
}
