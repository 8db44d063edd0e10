// The benchmark's Node peer: worker_threads on the same workloads as brenvix.
//
//   node peer.js             answer "WORKLOAD ARGS... N" lines on stdin with
//                            the nanoseconds N jobs took
//   node peer.js rss COUNT   print the KiB that COUNT idle workers add
'use strict';
const { Worker, MessageChannel } = require('worker_threads');
const readline = require('readline');

// the job run on the far side: a value sent back, or a CPU-bound loop
const WORKER_SOURCE = `
const { parentPort } = require('worker_threads');
function busy(n) {
    let a = 1;
    for (let i = 0; i < n; i++) {
        a = (a * 31 + i) % 1000003;
    }
    return a;
}
parentPort.on('message', (item) => {
    parentPort.postMessage(item.kind === 'busy' ? busy(item.x) : item.x);
});
`;

function busy(n) {
    let a = 1;
    for (let i = 0; i < n; i++) {
        a = (a * 31 + i) % 1000003;
    }
    return a;
}

// a worker at one end of a MessagePort: 'echo' answers each value, 'ping'
// makes the round trips its parent asks for through its port (to an echo
// worker) and answers the nanoseconds they took, 'produce' posts the small
// integers its parent asks for
const CHANNEL_SOURCE = `
const { parentPort } = require('worker_threads');
parentPort.once('message', ({ role, port }) => {
    if (role === 'echo') {
        port.on('message', (x) => port.postMessage(x));
    } else if (role === 'ping') {
        let n = 0, left = 0, start = 0n;
        port.on('message', () => {
            if (--left > 0) {
                port.postMessage(n - left);
                return;
            }
            parentPort.postMessage(Number(process.hrtime.bigint() - start));
        });
        parentPort.on('message', (count) => {
            n = left = count;
            start = process.hrtime.bigint();
            port.postMessage(0);
        });
    } else {
        parentPort.on('message', (count) => {
            for (let i = 0; i < count; i++) {
                port.postMessage(i);
            }
        });
    }
    parentPort.postMessage('ready');
});
`;

// the values arriving on a port or from a worker, taken one at a time
class Inbox {
    constructor(emitter) {
        this.queue = [];
        this.waiting = null;
        emitter.on('message', (value) => {
            if (this.waiting !== null) {
                const resolve = this.waiting;
                this.waiting = null;
                resolve(value);
            } else {
                this.queue.push(value);
            }
        });
    }

    next() {
        if (this.queue.length > 0) {
            return Promise.resolve(this.queue.shift());
        }
        return new Promise((resolve) => { this.waiting = resolve; });
    }
}

async function channelWorker(role, port) {
    const worker = new Worker(CHANNEL_SOURCE, { eval: true });
    const inbox = new Inbox(worker);
    worker.postMessage({ role, port }, [port]);
    await inbox.next();
    return { worker, inbox };
}

// echo: caller <-> worker; ping: worker <-> worker, timed in the first;
// produce: one worker to the caller
async function openChannels() {
    const echo = new MessageChannel();
    const pair = new MessageChannel();
    const data = new MessageChannel();
    const workers = [
        await channelWorker('echo', echo.port2),
        await channelWorker('echo', pair.port2),
        await channelWorker('ping', pair.port1),
        await channelWorker('produce', data.port2),
    ];
    return { workers, echo: echo.port1, echoInbox: new Inbox(echo.port1), data: data.port1, dataInbox: new Inbox(data.port1) };
}

async function channelRun(kind, n) {
    if (channels === null) {
        channels = await openChannels();
    }
    const start = process.hrtime.bigint();
    if (kind === 'channel-echo') {
        for (let i = 0; i < n; i++) {
            channels.echo.postMessage(i);
            await channels.echoInbox.next();
        }
    } else if (kind === 'channel-ping') {
        const ping = channels.workers[2];
        ping.worker.postMessage(n);
        return BigInt(await ping.inbox.next());
    } else {
        channels.workers[3].worker.postMessage(n);
        for (let i = 0; i < n; i++) {
            await channels.dataInbox.next();
        }
    }
    return process.hrtime.bigint() - start;
}

function payload(kind, size) {
    switch (kind) {
        case 'empty': return null;
        case 'int': return 42;
        case 'string': return 'x'.repeat(size);
        case 'list': return Array.from({ length: size }, (_, i) => i);
        case 'hash': {
            const hash = {};
            for (let i = 0; i < size; i++) {
                hash['k' + String(i).padStart(7, '0')] = 'v' + String(i).padStart(7, '0');
            }
            return hash;
        }
        case 'nested': {
            let value = null;
            for (let d = size; d >= 1; d--) {
                value = { depth: d, name: 'level' + d, items: [1, 2, 3], next: value };
            }
            return value;
        }
    }
    throw new Error('no payload ' + kind);
}

class Peer {
    constructor(worker) {
        this.worker = worker;
        this.waiting = null;
        worker.on('message', (value) => {
            const resolve = this.waiting;
            this.waiting = null;
            resolve(value);
        });
    }

    static async open() {
        const worker = new Worker(WORKER_SOURCE, { eval: true });
        await new Promise((resolve) => worker.once('online', resolve));
        return new Peer(worker);
    }

    send(item) {
        const answer = new Promise((resolve) => { this.waiting = resolve; });
        this.worker.postMessage(item);
        return answer;
    }

    close() {
        return this.worker.terminate();
    }
}

function busyRounds(targetNs) {
    for (let n = 10000; ; n *= 4) {
        const start = process.hrtime.bigint();
        busy(n);
        const ns = Math.max(1, Number(process.hrtime.bigint() - start));
        if (ns >= targetNs / 8) {
            return Math.max(1, Math.round(n * targetNs / ns));
        }
    }
}

const payloads = new Map();
const rounds = new Map();
const pool = [];
let worker = null;
let channels = null;

async function run(words) {
    const n = Number(words[words.length - 1]);
    const kind = words[0];
    const start = process.hrtime.bigint();
    if (kind === 'cold') {
        // create a worker, one empty job, close it
        for (let i = 0; i < n; i++) {
            const peer = await Peer.open();
            await peer.send({ kind: 'value', x: null });
            await peer.close();
        }
        return process.hrtime.bigint() - start;
    }
    if (kind.startsWith('channel-')) {
        return channelRun(kind, n);
    }
    if (kind === 'parallel') {
        const count = Number(words[1]);
        const ms = Number(words[2]);
        if (!rounds.has(ms)) {
            rounds.set(ms, busyRounds(ms * 1e6));
        }
        while (pool.length < count) {
            const peer = await Peer.open();
            await peer.send({ kind: 'busy', x: 10 });
            pool.push(peer);
        }
        const begin = process.hrtime.bigint();
        for (let i = 0; i < n; i++) {
            await Promise.all(pool.slice(0, count).map((peer) => peer.send({ kind: 'busy', x: rounds.get(ms) })));
        }
        return process.hrtime.bigint() - begin;
    }
    const size = words.length > 2 ? Number(words[1]) : 0;
    const key = kind + ' ' + size;
    if (!payloads.has(key)) {
        payloads.set(key, payload(kind, size));
    }
    if (worker === null) {
        worker = await Peer.open();
    }
    const item = { kind: 'value', x: payloads.get(key) };
    const begin = process.hrtime.bigint();
    for (let i = 0; i < n; i++) {
        await worker.send(item);
    }
    return process.hrtime.bigint() - begin;
}

async function rss(count) {
    const first = await Peer.open();
    await first.send({ kind: 'value', x: null });
    await first.close();
    const base = process.memoryUsage().rss;
    const workers = [];
    for (let i = 0; i < count; i++) {
        workers.push(await Peer.open());
    }
    for (const peer of workers) {
        await peer.send({ kind: 'value', x: null });
    }
    const opened = process.memoryUsage().rss;
    await Promise.all(workers.map((peer) => peer.close()));
    process.stdout.write(JSON.stringify({ kib_per_worker: (opened - base) / 1024 / count }) + '\n');
}

async function main() {
    if (process.argv[2] === 'rss') {
        await rss(Number(process.argv[3]));
        return;
    }
    process.stdout.write('ready\n');
    const lines = readline.createInterface({ input: process.stdin });
    for await (const line of lines) {
        const words = line.trim().split(/\s+/);
        if (words[0] === '' || words[0] === '0') {
            break;
        }
        process.stdout.write(String(await run(words)) + '\n');
    }
    await Promise.all(pool.concat(worker ? [worker] : []).map((peer) => peer.close()));
    if (channels !== null) {
        channels.echo.close();
        channels.data.close();
        await Promise.all(channels.workers.map(({ worker }) => worker.terminate()));
    }
    lines.close();
}

main().catch((error) => {
    process.stderr.write(String(error && error.stack || error) + '\n');
    process.exit(1);
});
