<?php
/**
 * The API of the brenvix extension, for IDEs and static analysers. Not
 * compiled or loaded: the extension declares these classes itself. The
 * result types are PHP 8's; on PHP 7 enter(), close(), value(), send()
 * and recv() declare none.
 */

namespace brenvix;

/**
 * A worker thread with its own interpreter context and request, which runs
 * closures given to it one at a time, in the order given. A job that bails
 * out (a fatal error, exit(), its memory or time limit, a cancel) has the
 * worker's request opened again, and the bootstrap included again; should
 * the bootstrap fail then, the runtime is unusable: every later call throws
 * "brenvix unusable", and the jobs still queued fail unrun.
 */
final class Runtime
{
    /**
     * Starts the worker.
     *
     * @param array $ini ini settings of the worker's request, applied before
     *                   it starts; disable_functions and disable_classes take
     *                   a comma-separated string or a list of names;
     *                   auto_prepend_file names the runtime's bootstrap,
     *                   included as the worker's request opens, at start and
     *                   again after every job that bails out (a process-wide
     *                   auto_prepend_file is not run in workers)
     * @throws Exception "optional configuration array expected", "cannot
     *                   create brenvix thread", "brenvix already constructed",
     *                   "brenvixes cannot create brenvixes"; "brenvix
     *                   bootstrap failed", with a previous exception that
     *                   says why, when the bootstrap fails at start (the
     *                   worker is then stopped and joined)
     */
    public function __construct(array $ini = []) {}

    /**
     * Runs the job in the worker, after any jobs queued by run(), waits for
     * it and returns a copy of its result. The job's output is written where
     * the call stands. It has no time-out: it waits for as long as the job
     * runs (a worker's max_execution_time ends a job that runs too long;
     * run() and Future::value() with a timeout wait a bounded time).
     *
     * @param \Closure $job  neither declaring classes, functions or closures,
     *                       nor yielding, nor taking or returning objects or
     *                       references
     * @param array    $args passed by position, copied: scalars, strings and
     *                       arrays of those
     * @return mixed a copy of the job's result
     * @throws Exception "brenvix bailed out" when the job fails, with a
     *                   previous exception that says why; "brenvix unusable"
     * @throws \Error    when the job or its arguments cannot cross
     */
    public function enter(\Closure $job, array $args = []): mixed {}

    /**
     * Queues the job and returns at once. What the job reads (its arguments,
     * the closure's static and bound variables) is copied before run()
     * returns. It refuses what enter() refuses.
     *
     * @param \Closure $job  as for enter()
     * @param array    $args as for enter()
     * @throws Exception "brenvix unusable"
     * @throws \Error    when the job or its arguments cannot cross
     */
    public function run(\Closure $job, array $args = []): Future {}

    /**
     * Lets every queued job run, writes their output, stops the worker and
     * joins it. The futures of its jobs still give their values.
     *
     * @throws Exception "brenvix unusable" when already closed
     */
    public function close(): void {}

    /**
     * A readable stream for event loops (stream_select(), Revolt): readable
     * while one of this runtime's run() futures has settled (done, failed
     * or cancelled) and is not collected yet. A future is collected by the
     * first value() that does not wait (whether it returns or throws), or
     * when it is freed; the collection of the last settled one drains the
     * stream. Reading it gives nothing useful. Each call gives a stream of
     * its own; closing it leaves the others.
     *
     * @return resource
     * @throws Exception "brenvix unusable" once closed
     */
    public function events() {}
}

/**
 * A fixed number of runtimes of the same settings (and so the same
 * bootstrap) that take their jobs from one queue: a job goes to a member
 * that is free, or waits in the queue until one is.
 */
final class Pool
{
    /**
     * Starts $size runtimes, each as new Runtime($settings) would.
     *
     * @param int   $size     1 to 1024
     * @param array $settings as for new Runtime()
     * @throws Exception "pool size must be from 1 to 1024"; "size, or size
     *                   and settings array expected"; whatever new Runtime()
     *                   throws ("brenvix bootstrap failed"), with the members
     *                   made so far closed
     */
    public function __construct(int $size, array $settings = []) {}

    /**
     * Queues the job for the first member that is free and returns at once;
     * it refuses what Runtime::run() refuses. A job that fails fails alone:
     * its member's request opens again, the pool goes on. Each job's output
     * is written as its future is collected (value(), or the future freed
     * once the job has run), or at close() in job order.
     *
     * @throws Exception "brenvix unusable" once closed, or in a forked child
     */
    public function run(\Closure $job, array $args = []): Future {}

    /**
     * Lets every queued job run, on every member, writes the output not yet
     * written, then stops the members. The futures still give their values.
     *
     * @throws Exception "brenvix unusable" when already closed
     */
    public function close(): void {}

    /**
     * As Runtime::events(), for the pool's futures.
     *
     * @return resource
     * @throws Exception "brenvix unusable" once closed
     */
    public function events() {}
}

/**
 * The result of a job given to Runtime::run() or Pool::run(), to collect later. Made by
 * run() alone; it cannot be cloned or serialized.
 */
final class Future
{
    private function __construct() {}

    /**
     * Waits for the job; writes its output and that of the runtime's earlier
     * jobs, in job order.
     *
     * @param float|null $timeout at most this many seconds of wall-clock time
     *                   (a monotonic clock) to wait, 0 to look without
     *                   waiting; null waits as long as the job runs
     * @return mixed a copy of the job's result, the same at every call
     * @throws Exception what enter() would have thrown: "brenvix bailed out"
     *                   with a previous exception that says why; "brenvix
     *                   job cancelled" for a cancelled job; "brenvix timed
     *                   out" once the timeout passed with the job not done,
     *                   which leaves the job running and the future as it
     *                   was, for a later value(); "timeout must be a finite
     *                   number of seconds, 0 or more"
     */
    public function value(?float $timeout = null): mixed {}

    /** Has the job run, or been cancelled? Never waits. */
    public function done(): bool {}

    /**
     * Cancels the job: a queued one never runs; a running one is stopped in
     * its worker at its next instruction (after the internal function it is
     * in returns; sleep() and usleep() are cut short), with no error, and
     * the worker's request is opened again, with its bootstrap, for the
     * next job. Never waits. What a cancelled job wrote is dropped.
     *
     * @return bool true when the job will not complete, and value() then
     *              throws "brenvix job cancelled" (even if the job reaches its
     *              end meanwhile); false when it had already ended
     */
    public function cancel(): bool {}

    /**
     * Waits for whichever of the futures settles first: the key of the first,
     * in the array's order, whose value() would not wait (done, failed,
     * cancelled, of a closed runtime or pool, or unusable). The wait costs
     * nothing for each pending future: every worker tells the calling
     * thread as it ends a job. It collects nothing and writes no output.
     *
     * @param Future[]   $futures of any runtimes and pools, keys of any kind
     * @param float|null $timeout as for value(); 0 looks without waiting
     * @return int|string|null the key, or null once the timeout passed
     * @throws Exception "no futures to select from"; "only brenvix\Future
     *                   objects can be selected from"; the timeout's, as
     *                   value()'s
     */
    public static function select(array $futures, ?float $timeout = null): int|string|null {}
}

/**
 * A channel between threads: the caller and its jobs, or jobs of several
 * runtimes. The one object that crosses: as an argument, a use variable,
 * a result or inside an array, it is the same channel in every thread
 * (each thread has an object of its own for it). It belongs to the request
 * that made it: as that request ends, every call on it fails. Not
 * clonable or serializable; unusable in a forked child.
 */
final class Channel
{
    /**
     * @param int $capacity 0: a sender waits until its value is received;
     *                      more: send() waits while that many are queued
     * @throws Exception "capacity must be 0 or more", "optional capacity
     *                   expected", "brenvix already constructed"
     */
    public function __construct(int $capacity = 0) {}

    /**
     * Queues a copy of the value, counted against the sending request's
     * memory_limit until it is received.
     *
     * @param mixed      $value   scalars, strings and arrays of those
     * @param float|null $timeout seconds of wall-clock time; null: no limit
     * @throws Exception "brenvix channel closed" once closed, its request
     *                   ended, or when every holder of the channel waits on
     *                   it; "brenvix timed out" (the value is taken back)
     * @throws \Error    "illegal variable (object|resource|channel) sent
     *                   through brenvix channel"
     */
    public function send(mixed $value, ?float $timeout = null): void {}

    /**
     * The oldest value queued, as a copy; once closed, what is left.
     *
     * @param float|null $timeout seconds of wall-clock time; null: no limit
     * @throws Exception "brenvix channel closed" once closed and empty, its
     *                   request ended, or when every holder of the channel
     *                   waits on it; "brenvix timed out"
     */
    public function recv(?float $timeout = null): mixed {}

    /**
     * Ends the channel for senders, wakes every thread waiting on it;
     * closing again does nothing.
     */
    public function close(): void {}
}

/** Every failure the runtime's methods report. */
class Exception extends \ErrorException
{
}
