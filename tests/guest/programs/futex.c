/*
 * Futexes from user space: the errors of the call, timed waits, wake,
 * bitsets, requeue and cmp-requeue, wake-op, the clear-child-TID wake,
 * robust lists, and musl's mutexes, condition variables, barriers and
 * joins under several threads.
 *
 * The number of sleepers on a word is counted without disturbing them by
 * a cmp-requeue of the word onto itself (nothing woken, everything moved
 * in place), which returns how many it moved.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define FUTEX_WAIT 0
#define FUTEX_WAKE 1
#define FUTEX_FD 2
#define FUTEX_REQUEUE 3
#define FUTEX_CMP_REQUEUE 4
#define FUTEX_WAKE_OP 5
#define FUTEX_WAIT_BITSET 9
#define FUTEX_WAKE_BITSET 10
#define FUTEX_PRIVATE 128
#define FUTEX_CLOCK_RT 256
#define OWNER_DIED 0x40000000u
#define WAITERS 0x80000000u

/* The wake-op encoding: op, operand, comparison, comparison value. */
#define WAKE_OP(op, oparg, cmp, cmparg) \
	((((op) & 0xf) << 28) | (((cmp) & 0xf) << 24) | (((oparg) & 0xfff) << 12) | ((cmparg) & 0xfff))
#define OP_SET 0
#define OP_SHIFT 8
#define CMP_EQ 0
#define CMP_NE 1

static int failures;

/* The call's own time record: 32-bit seconds and nanoseconds (musl's timespec is wider). */
struct ts32 {
	int32_t tv_sec;
	int32_t tv_nsec;
};

static struct ts32 ts32_of(const struct timespec *ts)
{
	struct ts32 t = {(int32_t)ts->tv_sec, (int32_t)ts->tv_nsec};

	return t;
}

#define CHECK(cond, ...)                             \
	do {                                         \
		if (!(cond)) {                       \
			printf("futex: FAILED: ");   \
			printf(__VA_ARGS__);         \
			printf("\n");                \
			failures++;                  \
		}                                    \
	} while (0)

static long futex(volatile uint32_t *uaddr, int op, uint32_t val, const void *timeout,
		  volatile uint32_t *uaddr2, uint32_t val3)
{
	return syscall(SYS_futex, uaddr, op, val, timeout, uaddr2, val3);
}

/* The call's result, or -errno. */
static long futex_err(volatile uint32_t *uaddr, int op, uint32_t val, const void *timeout,
		      volatile uint32_t *uaddr2, uint32_t val3)
{
	long r = futex(uaddr, op, val, timeout, uaddr2, val3);

	return r < 0 ? -errno : r;
}

static pid_t gettid_(void)
{
	return (pid_t)syscall(SYS_gettid);
}

/* Threads without a guard page, which keeps these tests to the calls under test. */
static int spawn(pthread_t *t, void *(*fn)(void *), void *arg)
{
	pthread_attr_t attr;
	int r;

	pthread_attr_init(&attr);
	pthread_attr_setguardsize(&attr, 0);
	r = pthread_create(t, &attr, fn, arg);
	pthread_attr_destroy(&attr);
	return r;
}

static long long now_ns(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void pause_ms(long ms)
{
	struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};

	while (nanosleep(&ts, &ts) < 0 && errno == EINTR)
		;
}

/* How many sleep on w now: a cmp-requeue of w onto itself moves them all in place. */
static long sleepers_op(volatile uint32_t *w, int private_flag)
{
	return futex_err(w, FUTEX_CMP_REQUEUE | private_flag, 0, (void *)INT_MAX, w, *w);
}

static long sleepers(volatile uint32_t *w)
{
	return sleepers_op(w, 0);
}

/* Waits until exactly n sleep on w (a few seconds at most). */
static int await_sleepers_op(volatile uint32_t *w, long n, int private_flag)
{
	for (int i = 0; i < 2000; i++) {
		if (sleepers_op(w, private_flag) == n)
			return 1;
		pause_ms(2);
	}
	return 0;
}

static int await_sleepers(volatile uint32_t *w, long n)
{
	return await_sleepers_op(w, n, 0);
}

/* A thread that waits on a word for its value and reports the result. */
struct waiter {
	pthread_t thread;
	volatile uint32_t *word;
	uint32_t val;
	int op;
	uint32_t bitset;
	volatile long result;
	volatile int done;
};

static void *waiter_main(void *arg)
{
	struct waiter *w = arg;

	w->result = futex_err(w->word, w->op, w->val, NULL, NULL, w->bitset);
	__atomic_store_n(&w->done, 1, __ATOMIC_SEQ_CST);
	return NULL;
}

static void start_waiter(struct waiter *w, volatile uint32_t *word, int op, uint32_t bitset)
{
	memset(w, 0, sizeof(*w));
	w->word = word;
	w->val = *word;
	w->op = op;
	w->bitset = bitset;
	w->result = 1;
	if (spawn(&w->thread, waiter_main, w))
		printf("futex: FAILED: pthread_create\n"), failures++;
}

static int count_done(struct waiter *ws, int n)
{
	int done = 0;

	for (int i = 0; i < n; i++)
		done += __atomic_load_n(&ws[i].done, __ATOMIC_SEQ_CST);
	return done;
}

/* Waits until n have returned, and a little longer to see that no more do. */
static int await_done(struct waiter *ws, int count, int n)
{
	for (int i = 0; i < 2000 && count_done(ws, count) < n; i++)
		pause_ms(2);
	pause_ms(10);
	return count_done(ws, count) == n;
}

static void join_all(struct waiter *ws, int n)
{
	for (int i = 0; i < n; i++) {
		pthread_join(ws[i].thread, NULL);
		CHECK(ws[i].result == 0, "waiter %d returned %ld", i, ws[i].result);
	}
}

static void test_errors(void)
{
	static uint32_t w[2];
	struct ts32 bad_ns = {0, 1000000000}, bad_sec = {-1, 0};

	w[0] = 0;
	CHECK(futex_err(&w[0], FUTEX_WAIT, 1, NULL, NULL, 0) == -EAGAIN, "wait on a different value");
	CHECK(futex_err(&w[0], FUTEX_WAIT_BITSET, 0, NULL, NULL, 0) == -EINVAL, "wait with bitset 0");
	CHECK(futex_err(&w[0], FUTEX_WAKE_BITSET, 1, NULL, NULL, 0) == -EINVAL, "wake with bitset 0");
	CHECK(futex_err(&w[0], FUTEX_WAIT, 0, &bad_ns, NULL, 0) == -EINVAL, "1e9 nanoseconds");
	CHECK(futex_err(&w[0], FUTEX_WAIT, 0, &bad_sec, NULL, 0) == -EINVAL, "negative seconds");
	CHECK(futex_err(&w[0], FUTEX_FD, 0, NULL, NULL, 0) == -ENOSYS, "command 2");
	CHECK(futex_err(&w[0], 13, 0, NULL, NULL, 0) == -ENOSYS, "command 13");
	CHECK(futex_err(&w[0], FUTEX_WAIT | FUTEX_CLOCK_RT, 0, NULL, NULL, 0) == -ENOSYS,
	      "wait with the realtime bit");
	CHECK(futex_err((uint32_t *)((char *)w + 1), FUTEX_WAKE, 1, NULL, NULL, 0) == -EINVAL,
	      "unaligned word");
	CHECK(futex_err((uint32_t *)0xfffffff0, FUTEX_WAKE, 1, NULL, NULL, 0) == -EFAULT,
	      "kernel address");
	CHECK(futex_err(NULL, FUTEX_WAIT | FUTEX_PRIVATE, 0, NULL, NULL, 0) == -EFAULT,
	      "unmapped word");
	CHECK(futex_err(&w[0], FUTEX_WAKE, 1, NULL, NULL, 0) == 0, "wake with nobody waiting");
}

static void test_timeouts(void)
{
	static uint32_t w;
	struct ts32 rel = {0, 30000000}, zero = {0, 0}, t;
	struct timespec abs;
	long long t0 = now_ns();

	CHECK(futex_err(&w, FUTEX_WAIT, 0, &rel, NULL, 0) == -ETIMEDOUT, "relative 30 ms");
	CHECK(now_ns() - t0 >= 30000000, "the wait ended before its timeout");
	CHECK(futex_err(&w, FUTEX_WAIT, 0, &zero, NULL, 0) == -ETIMEDOUT, "zero timeout");
	clock_gettime(CLOCK_MONOTONIC, &abs);
	abs.tv_nsec = (abs.tv_nsec + 20000000) % 1000000000;
	abs.tv_sec += abs.tv_nsec < 20000000;
	t = ts32_of(&abs);
	CHECK(futex_err(&w, FUTEX_WAIT_BITSET, 0, &t, NULL, ~0u) == -ETIMEDOUT,
	      "absolute monotonic timeout");
	/* Now is already the past when the call looks. */
	clock_gettime(CLOCK_REALTIME, &abs);
	t = ts32_of(&abs);
	CHECK(futex_err(&w, FUTEX_WAIT_BITSET | FUTEX_CLOCK_RT, 0, &t, NULL, ~0u) == -ETIMEDOUT,
	      "absolute realtime timeout in the past");
}

static void test_wake(void)
{
	static uint32_t w;
	struct waiter ws[3];

	for (int i = 0; i < 3; i++)
		start_waiter(&ws[i], &w, FUTEX_WAIT, 0);
	CHECK(await_sleepers(&w, 3), "three sleepers");
	CHECK(futex_err(&w, FUTEX_WAKE, 1, NULL, NULL, 0) == 1, "wake one");
	CHECK(await_sleepers(&w, 2) && await_done(ws, 3, 1), "one woken, two asleep");
	CHECK(futex_err(&w, FUTEX_WAKE, 0, NULL, NULL, 0) == 1, "nr_wake 0 wakes one");
	CHECK(futex_err(&w, FUTEX_WAKE, INT_MAX, NULL, NULL, 0) == 1, "wake the rest");
	join_all(ws, 3);

	/* A private sleeper is not seen by shared operations, and the other way round. */
	start_waiter(&ws[0], &w, FUTEX_WAIT | FUTEX_PRIVATE, 0);
	CHECK(await_sleepers_op(&w, 1, FUTEX_PRIVATE), "private sleeper");
	CHECK(sleepers(&w) == 0, "a shared key differs from a private one");
	CHECK(futex_err(&w, FUTEX_WAKE | FUTEX_PRIVATE, 1, NULL, NULL, 0) == 1, "private wake");
	join_all(ws, 1);
}

static void test_bitset(void)
{
	static uint32_t w;
	struct waiter ws[1];

	start_waiter(&ws[0], &w, FUTEX_WAIT_BITSET, 0x1);
	CHECK(await_sleepers(&w, 1), "bitset sleeper");
	CHECK(futex_err(&w, FUTEX_WAKE_BITSET, 1, NULL, NULL, 0x2) == 0, "bitset 0x2 wakes 0x1");
	CHECK(futex_err(&w, FUTEX_WAKE_BITSET, 1, NULL, NULL, 0x3) == 1, "bitset 0x3 misses 0x1");
	join_all(ws, 1);
}

static void test_requeue(void)
{
	static uint32_t a, b;
	struct waiter ws[5];

	for (int i = 0; i < 5; i++)
		start_waiter(&ws[i], &a, FUTEX_WAIT, 0);
	CHECK(await_sleepers(&a, 5), "five sleepers");
	CHECK(futex_err(&a, FUTEX_CMP_REQUEUE, 1, (void *)2, &b, 1) == -EAGAIN,
	      "cmp-requeue with another value");
	CHECK(sleepers(&a) == 5 && sleepers(&b) == 0, "a refused cmp-requeue moved nobody");
	CHECK(futex_err(&a, FUTEX_REQUEUE, 1, (void *)2, &b, 0) == 3, "wake 1, requeue 2");
	CHECK(await_sleepers(&a, 2), "two left on the first word");
	CHECK(sleepers(&b) == 2, "two on the second word");
	CHECK(await_done(ws, 5, 1), "exactly one woken");
	CHECK(futex_err(&a, FUTEX_CMP_REQUEUE, 0, (void *)1, &b, 0) == 1, "cmp-requeue one");
	CHECK(sleepers(&a) == 1 && sleepers(&b) == 3, "cmp-requeue moved one");
	CHECK(futex_err(&b, FUTEX_WAKE, INT_MAX, NULL, NULL, 0) == 3, "wake the requeued");
	CHECK(futex_err(&a, FUTEX_WAKE, INT_MAX, NULL, NULL, 0) == 1, "wake the last");
	join_all(ws, 5);
}

static void test_wake_op(void)
{
	static uint32_t a, b;
	struct waiter ws[2];

	start_waiter(&ws[0], &a, FUTEX_WAIT, 0);
	start_waiter(&ws[1], &b, FUTEX_WAIT, 0);
	CHECK(await_sleepers(&a, 1) && await_sleepers(&b, 1), "wake-op sleepers");
	/* b becomes 5; its old value 0 is not 0 is false: only a's sleeper wakes. */
	CHECK(futex_err(&a, FUTEX_WAKE_OP, 1, (void *)1, &b, WAKE_OP(OP_SET, 5, CMP_NE, 0)) == 1,
	      "wake-op with a false comparison");
	CHECK(b == 5 && sleepers(&b) == 1, "the word changed, its sleeper stayed");
	/* Old value 5 equals 5: both words' sleepers (a has none left). */
	CHECK(futex_err(&a, FUTEX_WAKE_OP, 1, (void *)1, &b, WAKE_OP(OP_SET, 7, CMP_EQ, 5)) == 1,
	      "wake-op with a true comparison");
	CHECK(b == 7, "wake-op set");
	join_all(ws, 2);
	/* Comparison 6: the word is changed and nothing is woken. */
	CHECK(futex_err(&a, FUTEX_WAKE_OP, 1, (void *)1, &b, WAKE_OP(OP_SET, 9, 6, 0)) == -ENOSYS,
	      "comparison 6");
	CHECK(b == 9, "comparison 6 still changed the word");
	CHECK(futex_err(&a, FUTEX_WAKE_OP, 1, (void *)1, &b, WAKE_OP(7, 1, CMP_EQ, 0)) == -ENOSYS,
	      "operation 7");
	CHECK(b == 9, "operation 7 left the word");
	/* A shift of 40 is cut to 8 (and logged). */
	CHECK(futex_err(&a, FUTEX_WAKE_OP, 1, (void *)1, &b,
			WAKE_OP(OP_SET | OP_SHIFT, 40, CMP_EQ, 0)) == 0, "shift by 40");
	CHECK(b == 256, "shift by 40 set %u, not 256", b);
}

/* A raw thread whose thread-ID word the kernel clears, and wakes, at its exit. */
static int cleartid_child(void *arg)
{
	pause_ms(20);
	return 0;
}

static void test_clear_child_tid(void)
{
	static char stack[16384] __attribute__((aligned(16)));
	static volatile uint32_t ctid;
	int flags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD |
		    CLONE_SYSVSEM | CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID;
	long r;
	int tid;

	ctid = 1;
	tid = clone(cleartid_child, stack + sizeof(stack), flags, NULL, NULL, NULL, &ctid);
	CHECK(tid > 0, "clone: %s", strerror(errno));
	/* Sleep on the word while it holds the thread's ID: only the exit wakes us. */
	for (;;) {
		uint32_t v = ctid;

		if (!v)
			break;
		r = futex_err(&ctid, FUTEX_WAIT, v, NULL, NULL, 0);
		CHECK(r == 0 || r == -EAGAIN, "waiting for the thread's exit: %ld", r);
	}
	CHECK(ctid == 0, "the thread-ID word was cleared");
}

/* Robust lists: a lock with the link at offset 0 and its word at offset 4. */
struct robust_lock {
	uint32_t next;
	volatile uint32_t word;
};

struct robust_head {
	uint32_t next;
	int32_t futex_offset;
	uint32_t pending;
};

static struct robust_head dying_head;
static struct robust_lock held, pending_lock;
static volatile uint32_t go;

static void *robust_owner(void *arg)
{
	dying_head.next = (uint32_t)(uintptr_t)&held;
	held.next = (uint32_t)(uintptr_t)&dying_head;
	dying_head.futex_offset = 4;
	dying_head.pending = (uint32_t)(uintptr_t)&pending_lock;
	held.word = (uint32_t)gettid_();
	if (syscall(SYS_set_robust_list, &dying_head, sizeof(dying_head)))
		printf("futex: FAILED: set_robust_list: %s\n", strerror(errno)), failures++;
	/* Once both waiters sleep: exits holding the lock, with the pending lock free. */
	while (!go)
		futex(&go, FUTEX_WAIT, 0, NULL, NULL, 0);
	syscall(SYS_exit, 0);
	return NULL;
}

static void *lock_waiter(void *arg)
{
	volatile uint32_t *word = arg;
	uint32_t v = *word;

	futex(word, FUTEX_WAIT, v, NULL, NULL, 0);
	return NULL;
}

static void test_robust(void)
{
	struct robust_head *head = NULL, mine = {0};
	pthread_t owner, w1, w2;
	size_t len = 0;
	int status = -1;
	pid_t child;

	errno = 0;
	CHECK(syscall(SYS_set_robust_list, &mine, 16) < 0 && errno == EINVAL, "length 16");
	CHECK(syscall(SYS_get_robust_list, 0, &head, &len) == 0 && len == 12,
	      "get_robust_list of the caller");
	CHECK(syscall(SYS_get_robust_list, 0x3ffffff0, &head, &len) < 0 && errno == ESRCH,
	      "get_robust_list of no thread");
	/* Another user's process may not be read. */
	child = fork();
	if (child == 0) {
		_exit(setuid(1000) == 0 && syscall(SYS_get_robust_list, 1, &head, &len) < 0 &&
		      errno == EPERM ? 0 : 1);
	}
	waitpid(child, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "get_robust_list of process 1 as another user");

	/* A waiter of the held lock (word: owner | waiters) and one of the pending lock. */
	pending_lock.word = 0;
	held.word = 0;
	spawn(&owner, robust_owner, NULL);
	while (!held.word)
		pause_ms(1);
	held.word |= WAITERS;
	spawn(&w1, lock_waiter, (void *)&held.word);
	spawn(&w2, lock_waiter, (void *)&pending_lock.word);
	CHECK(await_sleepers(&held.word, 1) && await_sleepers(&pending_lock.word, 1),
	      "robust-lock sleepers");
	go = 1;
	futex(&go, FUTEX_WAKE, 1, NULL, NULL, 0);
	pthread_join(w1, NULL);
	pthread_join(w2, NULL);
	CHECK(held.word == (OWNER_DIED | WAITERS), "dead owner's word %#x", held.word);
	CHECK(pending_lock.word == 0, "the pending lock's word stays 0");
}

/*
 * musl's robust mutex: a thread dies abruptly (no thread exit of the C
 * library, so it is not joined) holding it while the main thread waits
 * for it; the kernel's walk of musl's list wakes the main thread.
 */
static pthread_mutex_t robust_mutex;
static volatile uint32_t robust_held;

static void *die_holding(void *arg)
{
	pthread_mutex_lock(&robust_mutex);
	robust_held = 1;
	futex(&robust_held, FUTEX_WAKE, 1, NULL, NULL, 0);
	pause_ms(50);
	syscall(SYS_exit, 0);
	return NULL;
}

static void test_robust_mutex(void)
{
	pthread_mutexattr_t attr;
	pthread_t t;

	pthread_mutexattr_init(&attr);
	pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
	/* The C library registers only process-shared robust mutexes with the kernel. */
	pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
	pthread_mutex_init(&robust_mutex, &attr);
	spawn(&t, die_holding, NULL);
	while (!robust_held)
		futex(&robust_held, FUTEX_WAIT, 0, NULL, NULL, 0);
	CHECK(pthread_mutex_lock(&robust_mutex) == EOWNERDEAD, "EOWNERDEAD");
	pthread_mutex_consistent(&robust_mutex);
	pthread_mutex_unlock(&robust_mutex);
}

/* Several threads through a mutex, a condition variable and a barrier. */
#define STRESS_THREADS 4
#define STRESS_ROUNDS 3000

static pthread_mutex_t stress_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t stress_cond = PTHREAD_COND_INITIALIZER;
static pthread_barrier_t stress_barrier;
static long counter, queue_len, produced, consumed;

static void *stress_main(void *arg)
{
	long id = (long)arg;

	pthread_barrier_wait(&stress_barrier);
	for (int i = 0; i < STRESS_ROUNDS; i++) {
		pthread_mutex_lock(&stress_mutex);
		counter++;
		if (i % 64 == 0)
			sched_yield();
		pthread_mutex_unlock(&stress_mutex);
	}
	pthread_barrier_wait(&stress_barrier);
	/* Producers (even) and consumers (odd) through the condition variable. */
	for (int i = 0; i < STRESS_ROUNDS / 10; i++) {
		pthread_mutex_lock(&stress_mutex);
		if (id % 2 == 0) {
			queue_len++;
			produced++;
			pthread_cond_signal(&stress_cond);
		} else {
			while (!queue_len)
				pthread_cond_wait(&stress_cond, &stress_mutex);
			queue_len--;
			consumed++;
		}
		pthread_mutex_unlock(&stress_mutex);
	}
	pthread_barrier_wait(&stress_barrier);
	return (void *)(id + 100);
}

static void test_stress(void)
{
	pthread_t t[STRESS_THREADS];

	pthread_barrier_init(&stress_barrier, NULL, STRESS_THREADS);
	for (long i = 0; i < STRESS_THREADS; i++)
		CHECK(spawn(&t[i], stress_main, (void *)i) == 0, "create %ld", i);
	for (long i = 0; i < STRESS_THREADS; i++) {
		void *ret = NULL;

		CHECK(pthread_join(t[i], &ret) == 0 && ret == (void *)(i + 100), "join %ld", i);
	}
	CHECK(counter == (long)STRESS_THREADS * STRESS_ROUNDS, "counter %ld", counter);
	CHECK(produced == consumed && queue_len == 0, "produced %ld consumed %ld", produced,
	      consumed);
	pthread_barrier_destroy(&stress_barrier);
}

int main(void)
{
	test_errors();
	test_timeouts();
	test_wake();
	test_bitset();
	test_requeue();
	test_wake_op();
	test_clear_child_tid();
	test_robust();
	test_robust_mutex();
	test_stress();
	if (failures) {
		printf("futex: %d failures\n", failures);
		return 1;
	}
	printf("futex: passed\n");
	return 0;
}
