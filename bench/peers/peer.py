"""The benchmark's Python peers: the same workloads as brenvix, timed here.

    python3 peer.py MODE             answer "WORKLOAD ARGS... N" lines on stdin
                                     with the nanoseconds N jobs took
    python3 peer.py MODE rss COUNT   print the KiB that COUNT idle workers add

MODE: subinterp-thread (a subinterpreter in a thread of its own, blocking
in a queue), subinterp-exec (exec() of the job in a subinterpreter on the
calling thread), mp (multiprocessing, a worker process fed through a pipe).
Subinterpreters need Python 3.13 or later.
"""
import json
import os
import sys
import threading
import time

# the job run on the far side, also in subinterpreters (as source)
JOB_SOURCE = '''
def bench_busy(n):
    a = 1
    for i in range(n):
        a = (a * 31 + i) % 1000003
    return a

# a job is a value to send back, or a tuple: ('value', x) for a value that
# must be pickled to cross, ('busy', n) for the CPU-bound loop
def bench_job(item):
    if not isinstance(item, tuple):
        return item
    kind, x = item
    if kind == 'busy':
        return bench_busy(x)
    return x
'''
exec(JOB_SOURCE)


def payload(kind, size):
    if kind == 'empty':
        return None
    if kind == 'int':
        return 42
    if kind == 'string':
        return 'x' * size
    if kind == 'list':
        return list(range(size))
    if kind == 'hash':
        return {'k%07d' % i: 'v%07d' % i for i in range(size)}
    if kind == 'nested':
        value = None
        for d in range(size, 0, -1):
            value = {'depth': d, 'name': 'level%d' % d, 'items': [1, 2, 3], 'next': value}
        return value
    raise ValueError('no payload ' + kind)


# run in a new subinterpreter before its queues can be handed to it
IMPORT_QUEUES = '''
try:
    from concurrent.interpreters import _queues
except ImportError:
    from test.support.interpreters import queues
'''


def interpreters():
    try:
        from concurrent import interpreters as module  # 3.14
        from concurrent.interpreters import _queues as queues
        return module, queues
    except ImportError:
        pass
    from test.support import interpreters as module  # 3.13
    from test.support.interpreters import queues
    return module, queues


def shareable(value):
    return value is None or isinstance(value, (str, bytes, int, float, bool))


# a job as it is sent: a shareable value as it is, which crosses without
# pickle as a user would send it, anything else in a tuple, pickled
def job_item(value):
    return value if shareable(value) else ('value', value)


# get() of 3.13 sleeps 10 ms between polls: polled without a sleep here,
# the peer's best hand-off
def get(queue):
    try:
        return queue.get(_delay=0)
    except TypeError:
        return queue.get()


LOOP = JOB_SOURCE + '''
while True:
    item = get(q_in)
    if item == ('stop',):
        break
    put(q_out, bench_job(item))
'''

SHARED = '''
def shareable(value):
    return value is None or isinstance(value, (str, bytes, int, float, bool))
def put(queue, value):
    queue.put(value, syncobj=shareable(value))
def get(queue):
    try:
        return queue.get(_delay=0)
    except TypeError:
        return queue.get()
'''


def put(queue, value):
    queue.put(value, syncobj=shareable(value))


class Subinterp:
    """A subinterpreter with a queue each way, its job defined in it."""

    def __init__(self, source):
        module, queues = interpreters()
        self.q_in = queues.create()
        self.q_out = queues.create()
        self.interp = module.create()
        self.interp.exec(IMPORT_QUEUES)
        self.interp.prepare_main(q_in=self.q_in, q_out=self.q_out)
        self.source = SHARED + source


class SubinterpThread(Subinterp):
    """A subinterpreter running a loop in a thread of its own."""

    def __init__(self):
        super().__init__(LOOP)
        self.thread = threading.Thread(target=self.interp.exec, args=(self.source,))
        self.thread.start()

    def send(self, item):
        put(self.q_in, item)

    def receive(self):
        return get(self.q_out)

    def call(self, item):
        self.send(item)
        return self.receive()

    def close(self):
        put(self.q_in, ('stop',))
        self.thread.join()
        self.interp.close()


class SubinterpExec(Subinterp):
    """A subinterpreter that runs each job through exec() on this thread."""

    def __init__(self):
        super().__init__(JOB_SOURCE)
        self.interp.exec(self.source)

    def call(self, item):
        put(self.q_in, item)
        self.interp.exec('put(q_out, bench_job(q_in.get_nowait()))')
        return self.q_out.get_nowait()

    def close(self):
        self.interp.close()


def mp_loop(connection):
    while True:
        item = connection.recv()
        if item == ('stop',):
            break
        connection.send(bench_job(item))


class MpWorker:
    """A multiprocessing worker process fed through a pipe."""

    def __init__(self):
        import multiprocessing
        here, there = multiprocessing.Pipe()
        self.connection = here
        self.process = multiprocessing.Process(target=mp_loop, args=(there,))
        self.process.start()
        there.close()

    def send(self, item):
        self.connection.send(item)

    def receive(self):
        return self.connection.recv()

    def call(self, item):
        self.send(item)
        return self.receive()

    def close(self):
        self.connection.send(('stop',))
        self.process.join()
        self.connection.close()


# The channel workloads: a round trip through two queues of capacity 1
# between the caller and a worker that answers each value, the same between
# two workers (timed in the first), and small integers through a queue of
# capacity 1,024 from a worker to the caller. The loops run as they are in
# threads and processes, and as source in subinterpreters; -1 stops them.
CHANNEL_SOURCE = '''
import time

def channel_echo(q_in, q_out):
    while True:
        x = chan_get(q_in)
        if x == -1:
            break
        chan_put(q_out, x)

def channel_ping(control, answer, to, frm):
    while True:
        n = chan_get(control)
        if n == -1:
            chan_put(to, -1)
            break
        start = time.perf_counter_ns()
        for i in range(n):
            chan_put(to, i)
            chan_get(frm)
        chan_put(answer, time.perf_counter_ns() - start)

def channel_produce(control, data):
    while True:
        n = chan_get(control)
        if n == -1:
            break
        for i in range(n):
            chan_put(data, i)
'''

# a subinterpreter's queues, polled without a sleep as get() above
SUBINTERP_CHANNEL = '''
def chan_get(queue):
    try:
        return queue.get(_delay=0)
    except TypeError:
        return queue.get()
def chan_put(queue, value):
    try:
        queue.put(value, syncobj=True, _delay=0)
    except TypeError:
        queue.put(value, syncobj=True)
''' + CHANNEL_SOURCE


def chan_get(queue):
    return queue.get()


def chan_put(queue, value):
    queue.put(value)


exec(CHANNEL_SOURCE)
SUBINTERP_FUNCTIONS = {}
exec(SUBINTERP_CHANNEL, SUBINTERP_FUNCTIONS)


class ChannelThreads:
    """queue.Queue between threads of this interpreter: the floor."""

    def queue(self, size):
        import queue
        return queue.Queue(size)

    def start(self, name, *queues):
        thread = threading.Thread(target=globals()[name], args=queues, daemon=True)
        thread.start()
        return thread

    get, put = staticmethod(chan_get), staticmethod(chan_put)

    def join(self, worker):
        worker.join()


class ChannelProcesses(ChannelThreads):
    """multiprocessing's queues between processes."""

    def queue(self, size):
        import multiprocessing
        return multiprocessing.Queue(size)

    def start(self, name, *queues):
        import multiprocessing
        process = multiprocessing.Process(target=globals()[name], args=queues)
        process.start()
        return process


class ChannelSubinterps(ChannelThreads):
    """Cross-interpreter queues between subinterpreters, each in a thread."""

    def queue(self, size):
        return interpreters()[1].create(maxsize=size)

    def start(self, name, *queues):
        interp = interpreters()[0].create()
        interp.exec(IMPORT_QUEUES)
        names = ['q%d' % i for i in range(len(queues))]
        interp.prepare_main(**dict(zip(names, queues)))
        source = SUBINTERP_CHANNEL + '%s(%s)\n' % (name, ', '.join(names))
        thread = threading.Thread(target=interp.exec, args=(source,))
        thread.start()
        return thread, interp

    get = staticmethod(SUBINTERP_FUNCTIONS['chan_get'])
    put = staticmethod(SUBINTERP_FUNCTIONS['chan_put'])

    def join(self, worker):
        worker[0].join()
        worker[1].close()


CHANNEL_BACKENDS = {'threads': ChannelThreads, 'mp': ChannelProcesses, 'subinterp': ChannelSubinterps}


class Channels:
    def __init__(self, backend):
        self.b = backend
        q = backend.queue
        self.to, self.frm = q(1), q(1)
        self.ping_control, self.answer, self.ping, self.pong = q(1), q(1), q(1), q(1)
        self.produce, self.data = q(1), q(1024)
        self.workers = [
            backend.start('channel_echo', self.to, self.frm),
            backend.start('channel_echo', self.ping, self.pong),
            backend.start('channel_ping', self.ping_control, self.answer, self.ping, self.pong),
            backend.start('channel_produce', self.produce, self.data),
        ]

    def run(self, kind, n):
        get, put = self.b.get, self.b.put
        start = time.perf_counter_ns()
        if kind == 'channel-echo':
            for i in range(n):
                put(self.to, i)
                get(self.frm)
        elif kind == 'channel-ping':
            put(self.ping_control, n)
            return get(self.answer)
        else:
            put(self.produce, n)
            for _ in range(n):
                get(self.data)
        return time.perf_counter_ns() - start

    def close(self):
        # the ping worker stops its echo partner
        for queue in (self.to, self.ping_control, self.produce):
            self.b.put(queue, -1)
        for worker in self.workers:
            self.b.join(worker)


MODES = {'subinterp-thread': SubinterpThread, 'subinterp-exec': SubinterpExec, 'mp': MpWorker}


def busy_rounds(target_ns):
    n = 10000
    while True:
        start = time.perf_counter_ns()
        bench_busy(n)
        ns = max(1, time.perf_counter_ns() - start)
        if ns >= target_ns / 8:
            return max(1, round(n * target_ns / ns))
        n *= 4


class Peer:
    def __init__(self, mode):
        self.make = MODES[mode]
        self.worker = None
        self.pool = []
        self.payloads = {}
        self.rounds = {}
        self.channels = {}

    def run(self, words):
        n = int(words[-1])
        kind = words[0]
        if kind.startswith('channel-'):
            backend = words[1]
            if backend not in self.channels:
                self.channels[backend] = Channels(CHANNEL_BACKENDS[backend]())
            return self.channels[backend].run(kind, n)
        if kind == 'cold':
            # create a worker, one empty job, close it
            start = time.perf_counter_ns()
            for _ in range(n):
                worker = self.make()
                worker.call(None)
                worker.close()
            return time.perf_counter_ns() - start
        if kind == 'parallel':
            count, ms = int(words[1]), int(words[2])
            rounds = self.rounds.setdefault(ms, busy_rounds(ms * 1e6))
            while len(self.pool) < count:
                self.pool.append(self.make())
                self.pool[-1].call(('busy', 10))
            start = time.perf_counter_ns()
            for _ in range(n):
                for worker in self.pool[:count]:
                    worker.send(('busy', rounds))
                for worker in self.pool[:count]:
                    worker.receive()
            return time.perf_counter_ns() - start
        size = int(words[1]) if len(words) > 2 else 0
        key = (kind, size)
        if key not in self.payloads:
            self.payloads[key] = payload(kind, size)
        item = job_item(self.payloads[key])
        if self.worker is None:
            self.worker = self.make()
        start = time.perf_counter_ns()
        for _ in range(n):
            value = self.worker.call(item)
        del value
        return time.perf_counter_ns() - start

    def close(self):
        for worker in self.pool + ([self.worker] if self.worker else []):
            worker.close()
        for channels in self.channels.values():
            channels.close()


def kib(path, field):
    with open(path) as status:
        for line in status:
            if line.startswith(field + ':'):
                return int(line.split()[1])
    return 0


def tree_kib(pids):
    # Pss splits pages shared with other processes (a fork's) between them
    return sum(kib('/proc/%d/smaps_rollup' % pid, 'Pss') for pid in pids)


def rss(mode, count):
    make = MODES[mode]
    first = make()
    first.call(None)
    first.close()
    base = tree_kib([os.getpid()])
    workers = [make() for _ in range(count)]
    for worker in workers:
        worker.call(None)
    pids = [os.getpid()] + [w.process.pid for w in workers if hasattr(w, 'process')]
    opened = tree_kib(pids)
    for worker in workers:
        worker.close()
    print(json.dumps({'kib_per_worker': (opened - base) / count}))


def main():
    mode = sys.argv[1]
    if mode not in MODES:
        sys.exit('no mode ' + mode)
    if mode.startswith('subinterp'):
        interpreters()
    if len(sys.argv) > 2 and sys.argv[2] == 'rss':
        rss(mode, int(sys.argv[3]))
        return
    peer = Peer(mode)
    sys.stdout.write('ready\n')
    sys.stdout.flush()
    for line in sys.stdin:
        words = line.split()
        if not words or words == ['0']:
            break
        sys.stdout.write('%d\n' % peer.run(words))
        sys.stdout.flush()
    peer.close()


if __name__ == '__main__':
    main()
