/*
 * stress: many processes at once for a bounded time, each checking its
 * own results, then a check that memory came back.
 *
 *   stress SECONDS [--no-memory-check] [WORKER,...]
 *
 * (the second argument runs only the workers named: forkexec, mmap,
 * files, pipe, futex, shared futex, cpu, signal; for finding which one
 * loses memory)
 * All at once: processes forking and executing this program again
 * (its exit code is checked), processes mapping, protecting, remapping
 * and unmapping anonymous and shared file memory (its contents checked),
 * processes writing, renaming and reading back files on tmpfs (their
 * checksums checked), pipe pairs streaming numbered, checksummed records,
 * threads contending on a mutex and passing a futex turn (counts checked),
 * two processes passing a shared futex turn, and a process sending
 * signals to all of them while queueing numbered real-time signals to a
 * receiver, which must get every one. Where /sys/devices/system/cpu/cpu1/
 * online exists, a process takes CPU 1 offline and back again and again.
 *
 * Before the run (after a short warm-up that fills the kernel's caches)
 * and after it (once every process is reaped and the scratch tmpfs is
 * unmounted) the free memory of /proc/meminfo is read: it must come back
 * to within SLACK_KB of where it started. Prints "stress: passed" or
 * "stress: FAILED: ..." lines.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#define FUTEX_WAIT 0
#define FUTEX_WAKE 1
#define FUTEX_PRIVATE_FLAG 128
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define DIR_ "/tmp/st"
#define PAGE 4096
/* What the kernel's caches may keep of memory after the run. */
#define SLACK_KB 2048

typedef uint32_t u32;

static const char *self = "/bin/stress";
static double deadline;
static volatile sig_atomic_t usr1_seen;

/* One line written at once, so that lines of processes do not mix. */
static void say(const char *fmt, ...)
{
	char line[256];
	va_list ap;
	va_start(ap, fmt);
	int n = vsnprintf(line, sizeof(line) - 1, fmt, ap);
	va_end(ap);
	if (n < 0)
		return;
	if (n > (int)sizeof(line) - 2)
		n = sizeof(line) - 2;
	line[n++] = '\n';
	write(1, line, n);
}

#define FAIL(...)                                  \
	do {                                       \
		say("stress: FAILED: " __VA_ARGS__); \
		failed = 1;                        \
	} while (0)
static int failed;

static double now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

static int running(void)
{
	return now() < deadline;
}

static u32 xs(u32 *s)
{
	u32 x = *s;
	x ^= x << 13;
	x ^= x >> 17;
	x ^= x << 5;
	return *s = x ? x : 0x9e3779b9;
}

static u32 fnv(const void *p, size_t n, u32 h)
{
	const unsigned char *c = p;
	for (size_t i = 0; i < n; i++)
		h = (h ^ c[i]) * 16777619u;
	return h;
}

static void fill(unsigned char *p, size_t n, u32 seed)
{
	u32 s = seed | 1;
	for (size_t i = 0; i < n; i++)
		p[i] = (unsigned char)xs(&s);
}

/* write and read that go on over partial transfers and interruptions. */
static int write_all(int fd, const void *buf, size_t n)
{
	const char *p = buf;
	while (n) {
		ssize_t w = write(fd, p, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return -1;
		p += w;
		n -= w;
	}
	return 0;
}

static int read_all(int fd, void *buf, size_t n)
{
	char *p = buf;
	while (n) {
		ssize_t r = read(fd, p, n);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			return -1;
		p += r;
		n -= r;
	}
	return 0;
}

static void on_usr1(int sig)
{
	(void)sig;
	usr1_seen++;
}

/* ---- fork and exec ---- */

static int w_forkexec(int id)
{
	u32 s = 0x1234 + id;
	long rounds = 0;
	while (running()) {
		u32 n = xs(&s) % 200;
		int plain = xs(&s) % 3 == 0;
		pid_t pid = fork();
		if (pid < 0) {
			FAIL("forkexec %d: fork: %s", id, strerror(errno));
			return 1;
		}
		if (pid == 0) {
			if (plain) {
				/* Touch some memory of its own copy, then leave. */
				char *m = malloc(64 * 1024);
				if (m)
					memset(m, (int)n, 64 * 1024);
				_exit((int)(n * 7 + 3) & 0xff);
			}
			char arg[16];
			snprintf(arg, sizeof(arg), "%u", n);
			execl(self, "stress", "exec-child", arg, (char *)NULL);
			_exit(126);
		}
		int st;
		while (waitpid(pid, &st, 0) < 0 && errno == EINTR)
			;
		if (!WIFEXITED(st) || WEXITSTATUS(st) != ((n * 7 + 3) & 0xff)) {
			FAIL("forkexec %d: child %s gave status %#x, not exit %u", id,
			     plain ? "(fork)" : "(exec)", st, (n * 7 + 3) & 0xff);
			return 1;
		}
		rounds++;
	}
	say("stress: forkexec %d: %ld children", id, rounds);
	return 0;
}

/* The program run again: some work on its own pages, then a known code. */
static int exec_child(const char *arg)
{
	u32 n = strtoul(arg, NULL, 0);
	unsigned char buf[8192];
	fill(buf, sizeof(buf), n + 1);
	u32 a = fnv(buf, sizeof(buf), 2166136261u), b;
	fill(buf, sizeof(buf), n + 1);
	b = fnv(buf, sizeof(buf), 2166136261u);
	return a == b ? (int)(n * 7 + 3) & 0xff : 1;
}

/* ---- memory mappings ---- */

static int check_pattern(const unsigned char *p, size_t n, u32 seed, size_t from)
{
	unsigned char want[PAGE];
	for (size_t off = 0; off < n; off += PAGE) {
		fill(want, PAGE, seed + (u32)((from + off) / PAGE));
		if (memcmp(p + off, want, PAGE))
			return -1;
	}
	return 0;
}

static void put_pattern(unsigned char *p, size_t n, u32 seed)
{
	for (size_t off = 0; off < n; off += PAGE)
		fill(p + off, PAGE, seed + (u32)(off / PAGE));
}

static int w_mmap(int id)
{
	u32 s = 0x777 + id;
	long rounds = 0;
	char path[64];
	snprintf(path, sizeof(path), DIR_ "/map%d", id);
	while (running()) {
		size_t pages = 3 + xs(&s) % 48, len = pages * PAGE;
		u32 seed = xs(&s);
		unsigned char *p = mmap(NULL, len, PROT_READ | PROT_WRITE,
					MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (p == MAP_FAILED) {
			FAIL("mmap %d: %s", id, strerror(errno));
			return 1;
		}
		put_pattern(p, len, seed);
		if (mprotect(p, len, PROT_READ) || check_pattern(p, len, seed, 0) ||
		    mprotect(p, len, PROT_READ | PROT_WRITE)) {
			FAIL("mmap %d: protect and read back", id);
			return 1;
		}
		/* A hole in the middle, then the tail grown (and maybe moved). */
		size_t hole = pages / 2;
		munmap(p + hole * PAGE, PAGE);
		size_t tail = pages - hole - 1;
		unsigned char *t = p + (hole + 1) * PAGE;
		unsigned char *g = mremap(t, tail * PAGE, (tail + 8) * PAGE, MREMAP_MAYMOVE);
		if (g == MAP_FAILED) {
			FAIL("mmap %d: mremap of %zu pages: %s", id, tail, strerror(errno));
			return 1;
		}
		if (check_pattern(p, hole * PAGE, seed, 0) ||
		    check_pattern(g, tail * PAGE, seed, (hole + 1) * PAGE)) {
			FAIL("mmap %d: contents lost over munmap and mremap (%zu pages, %s)", id, pages,
			     g == t ? "grown in place" : "moved");
			return 1;
		}
		for (size_t i = tail * PAGE; i < (tail + 8) * PAGE; i += PAGE)
			if (g[i]) {
				FAIL("mmap %d: grown pages are not zero", id);
				return 1;
			}
		munmap(p, hole * PAGE);
		munmap(g, (tail + 8) * PAGE);

		/* A shared mapping of a tmpfs file against read(). */
		int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
		size_t flen = (1 + xs(&s) % 16) * PAGE;
		if (fd < 0 || ftruncate(fd, flen)) {
			FAIL("mmap %d: file: %s", id, strerror(errno));
			return 1;
		}
		unsigned char *m = mmap(NULL, flen, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
		if (m == MAP_FAILED) {
			FAIL("mmap %d: shared: %s", id, strerror(errno));
			return 1;
		}
		put_pattern(m, flen, seed);
		msync(m, flen, MS_SYNC);
		munmap(m, flen);
		unsigned char *back = malloc(flen);
		if (!back || pread(fd, back, flen, 0) != (ssize_t)flen ||
		    check_pattern(back, flen, seed, 0)) {
			FAIL("mmap %d: shared file contents differ from what was stored", id);
			return 1;
		}
		free(back);
		close(fd);
		unlink(path);
		rounds++;
	}
	say("stress: mmap %d: %ld rounds", id, rounds);
	return 0;
}

/* ---- files on tmpfs ---- */

static int w_files(int id)
{
	u32 s = 0xabc + id;
	long rounds = 0;
	char a[64], b[64], keep[64];
	snprintf(a, sizeof(a), DIR_ "/f%d.new", id);
	snprintf(b, sizeof(b), DIR_ "/f%d", id);
	snprintf(keep, sizeof(keep), DIR_ "/log%d", id);
	static unsigned char buf[65536], rd[65536];
	/* One file grows all through the run; its checksum is checked at the end. */
	int kfd = open(keep, O_RDWR | O_CREAT | O_TRUNC | O_APPEND, 0600);
	u32 ksum = 2166136261u;
	size_t klen = 0;
	if (kfd < 0) {
		FAIL("files %d: %s", id, strerror(errno));
		return 1;
	}
	while (running()) {
		size_t len = 1 + xs(&s) % sizeof(buf);
		u32 seed = xs(&s);
		fill(buf, len, seed);
		u32 sum = fnv(buf, len, 2166136261u);
		int fd = open(a, O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (fd < 0 || write_all(fd, buf, len) || fsync(fd) || close(fd)) {
			FAIL("files %d: write: %s", id, strerror(errno));
			return 1;
		}
		if (rename(a, b)) {
			FAIL("files %d: rename: %s", id, strerror(errno));
			return 1;
		}
		fd = open(b, O_RDONLY);
		struct stat st;
		if (fd < 0 || fstat(fd, &st) || (size_t)st.st_size != len ||
		    read_all(fd, rd, len) || fnv(rd, len, 2166136261u) != sum) {
			FAIL("files %d: %zu bytes read back do not match their checksum", id, len);
			return 1;
		}
		close(fd);
		if (xs(&s) % 2)
			unlink(b);
		size_t piece = 1 + xs(&s) % 512;
		if (write_all(kfd, buf, piece)) {
			FAIL("files %d: append: %s", id, strerror(errno));
			return 1;
		}
		ksum = fnv(buf, piece, ksum);
		klen += piece;
		rounds++;
	}
	/* The long file, read back whole. */
	u32 got = 2166136261u;
	size_t total = 0;
	lseek(kfd, 0, SEEK_SET);
	for (;;) {
		ssize_t r = read(kfd, rd, sizeof(rd));
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			break;
		got = fnv(rd, r, got);
		total += r;
	}
	close(kfd);
	unlink(keep);
	unlink(b);
	if (total != klen || got != ksum) {
		FAIL("files %d: the appended file has %zu bytes (checksum %08x), not %zu (%08x)", id,
		     total, got, klen, ksum);
		return 1;
	}
	say("stress: files %d: %ld files, %zu bytes appended", id, rounds, klen);
	return 0;
}

/* ---- pipes ---- */

struct rec {
	u32 seq, len, sum;
};

static int pipe_producer(int fd, int id)
{
	u32 s = 0x5151 + id, seq = 0, total = 2166136261u;
	static unsigned char buf[16384];
	while (running()) {
		struct rec r = {seq, xs(&s) % sizeof(buf), 0};
		fill(buf, r.len, seq * 31 + id);
		r.sum = fnv(buf, r.len, 2166136261u);
		if (write_all(fd, &r, sizeof(r)) || write_all(fd, buf, r.len)) {
			FAIL("pipe %d: write: %s", id, strerror(errno));
			return 1;
		}
		total = fnv(&r.sum, sizeof(r.sum), total);
		seq++;
	}
	struct rec end = {0xffffffffu, seq, total};
	if (write_all(fd, &end, sizeof(end))) {
		FAIL("pipe %d: write of the end: %s", id, strerror(errno));
		return 1;
	}
	close(fd);
	return 0;
}

static int pipe_consumer(int fd, int id)
{
	u32 seq = 0, total = 2166136261u;
	static unsigned char buf[16384];
	for (;;) {
		struct rec r;
		if (read_all(fd, &r, sizeof(r))) {
			FAIL("pipe %d: the stream ended before its end record (after %u)", id, seq);
			return 1;
		}
		if (r.seq == 0xffffffffu) {
			if (r.len != seq || r.sum != total) {
				FAIL("pipe %d: %u records (total %08x) received, %u (%08x) sent", id, seq,
				     total, r.len, r.sum);
				return 1;
			}
			break;
		}
		if (r.seq != seq || r.len > sizeof(buf) || read_all(fd, buf, r.len) ||
		    fnv(buf, r.len, 2166136261u) != r.sum) {
			FAIL("pipe %d: record %u (expected %u, %u bytes) is damaged", id, r.seq, seq, r.len);
			return 1;
		}
		total = fnv(&r.sum, sizeof(r.sum), total);
		seq++;
	}
	say("stress: pipe %d: %u records", id, seq);
	return 0;
}

/* ---- futexes ---- */

static long futex(volatile int *uaddr, int op, int val)
{
	return syscall(SYS_futex, uaddr, op, val, NULL, NULL, 0);
}

static pthread_mutex_t mtx = PTHREAD_MUTEX_INITIALIZER;
static long counter;
static volatile int turn;
#define THREADS 4

static void *mutex_thread(void *arg)
{
	long mine = 0;
	while (running()) {
		for (int i = 0; i < 100; i++) {
			pthread_mutex_lock(&mtx);
			counter++;
			pthread_mutex_unlock(&mtx);
			mine++;
		}
	}
	*(long *)arg = mine;
	return NULL;
}

/* Two parties pass a turn through a futex word: party p waits while the
 * word is not p, then hands it to the other. Returns the rounds made. */
static long pass_turn(volatile int *word, int p, int private_)
{
	int op_wait = FUTEX_WAIT | (private_ ? FUTEX_PRIVATE_FLAG : 0);
	int op_wake = FUTEX_WAKE | (private_ ? FUTEX_PRIVATE_FLAG : 0);
	long rounds = 0;
	for (;;) {
		int v = __atomic_load_n(word, __ATOMIC_ACQUIRE);
		if (v == 2)
			break; /* the other side has finished */
		if (v != p) {
			futex(word, op_wait, v);
			continue;
		}
		rounds++;
		__atomic_store_n(word, running() ? 1 - p : 2, __ATOMIC_RELEASE);
		futex(word, op_wake, 1);
	}
	return rounds;
}

static void *turn_thread(void *arg)
{
	*(long *)arg = pass_turn(&turn, 1, 1);
	return NULL;
}

static int w_futex(void)
{
	pthread_t t[THREADS], tt;
	long mine[THREADS], other = 0;
	for (int i = 0; i < THREADS; i++)
		pthread_create(&t[i], NULL, mutex_thread, &mine[i]);
	pthread_create(&tt, NULL, turn_thread, &other);
	long me = pass_turn(&turn, 0, 1);
	long sum = 0;
	for (int i = 0; i < THREADS; i++) {
		pthread_join(t[i], NULL);
		sum += mine[i];
	}
	pthread_join(tt, NULL);
	if (sum != counter)
		FAIL("futex: the counter is %ld after %ld locked increments", counter, sum);
	/* The last holder sets 2 after its own round: the rounds differ by at most one. */
	if (me - other > 1 || other - me > 1 || me == 0)
		FAIL("futex: the turn went %ld times one way and %ld the other", me, other);
	say("stress: futex: %ld increments, %ld turns", sum, me + other);
	return failed;
}

/* The same turn between two processes on a shared page. */
static int w_shared_futex(void)
{
	volatile int *word = mmap(NULL, PAGE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
				  -1, 0);
	if (word == MAP_FAILED) {
		FAIL("shared futex: %s", strerror(errno));
		return 1;
	}
	*word = 0;
	pid_t pid = fork();
	if (pid == 0)
		_exit(pass_turn(word, 1, 0) > 0 ? 0 : 1);
	long me = pass_turn(word, 0, 0);
	int st;
	while (waitpid(pid, &st, 0) < 0 && errno == EINTR)
		;
	if (!WIFEXITED(st) || WEXITSTATUS(st) || me == 0)
		FAIL("shared futex: the other process gave status %#x after %ld turns", st, me);
	else
		say("stress: shared futex: %ld turns", me);
	return failed;
}

/* ---- signals ---- */

static volatile sig_atomic_t rt_count, rt_done;
static volatile u32 rt_sum, rt_sent, rt_sent_sum;

static void on_rt(int sig, siginfo_t *si, void *uc)
{
	(void)uc;
	if (sig == SIGRTMIN) {
		if ((u32)si->si_value.sival_int != (u32)rt_count)
			rt_sum ^= 0x80000000u; /* out of order: the sum can no longer match */
		rt_count++;
		rt_sum += (u32)si->si_value.sival_int;
	} else {
		rt_sent = (u32)si->si_value.sival_int;
		rt_done = 1;
	}
}

static int w_receiver(int report)
{
	struct sigaction sa;
	memset(&sa, 0, sizeof(sa));
	sa.sa_sigaction = on_rt;
	sa.sa_flags = SA_SIGINFO | SA_RESTART;
	sigaction(SIGRTMIN, &sa, NULL);
	sigaction(SIGRTMIN + 1, &sa, NULL);
	/* The end signal is let in only while waiting, so it cannot come
	 * between the test of rt_done and the wait. */
	sigset_t block, wait_mask;
	sigemptyset(&block);
	sigaddset(&block, SIGRTMIN + 1);
	sigprocmask(SIG_BLOCK, &block, &wait_mask);
	sigdelset(&wait_mask, SIGRTMIN + 1);
	/* Ready: the sender starts queueing once this byte arrives. */
	write_all(report, "r", 1);
	while (!rt_done)
		sigsuspend(&wait_mask);
	u32 sent = rt_sent, want = 0;
	for (u32 i = 0; i < sent; i++)
		want += i;
	if ((u32)rt_count != sent || rt_sum != want) {
		FAIL("signals: %d real-time signals received (sum %u), %u queued (sum %u)",
		     (int)rt_count, rt_sum, sent, want);
		return 1;
	}
	say("stress: signals: %u queued signals received in order", sent);
	return 0;
}

static int w_sender(pid_t receiver, int ready, pid_t *targets, int n)
{
	char c;
	if (read_all(ready, &c, 1)) {
		FAIL("signals: the receiver did not start");
		return 1;
	}
	u32 s = 99, queued = 0;
	long usr1 = 0;
	while (running()) {
		union sigval v = {.sival_int = (int)queued};
		if (sigqueue(receiver, SIGRTMIN, v) == 0)
			queued++;
		else if (errno != EAGAIN) {
			FAIL("signals: sigqueue: %s", strerror(errno));
			return 1;
		}
		if (xs(&s) % 4 == 0 && n) {
			kill(targets[xs(&s) % n], SIGUSR1);
			usr1++;
		}
		if (xs(&s) % 8 == 0) {
			struct timespec ts = {0, 200000};
			nanosleep(&ts, NULL);
		}
	}
	union sigval v = {.sival_int = (int)queued};
	while (sigqueue(receiver, SIGRTMIN + 1, v) && errno == EAGAIN)
		sched_yield();
	say("stress: signals: %u queued, %ld SIGUSR1 sent", queued, usr1);
	return 0;
}

/* ---- a CPU going offline and back ---- */

static int w_cpu_toggle(void)
{
	const char *path = "/sys/devices/system/cpu/cpu1/online";
	long flips = 0, refused = 0;
	while (running()) {
		int fd = open(path, O_WRONLY);
		if (fd < 0)
			break;
		if (write(fd, flips % 2 ? "1" : "0", 1) == 1)
			flips++;
		else
			refused++;
		close(fd);
		struct timespec ts = {0, 50000000};
		nanosleep(&ts, NULL);
	}
	int fd = open(path, O_WRONLY);
	if (fd >= 0) {
		while (write(fd, "1", 1) < 0 && errno == EINTR)
			;
		close(fd);
	}
	fd = open(path, O_RDONLY);
	char c = 0;
	if (fd >= 0) {
		read(fd, &c, 1);
		close(fd);
	}
	if (c != '1') {
		FAIL("cpu: CPU 1 did not come back online");
		return 1;
	}
	say("stress: cpu: CPU 1 went offline or online %ld times (%ld refused)", flips,
	       refused);
	return 0;
}

/* ---- the run ---- */

struct meminfo {
	long total, free, available, cached, slab;
};

static int read_meminfo(struct meminfo *m)
{
	char line[128];
	FILE *f = fopen("/proc/meminfo", "r");
	if (!f)
		return -1;
	memset(m, 0, sizeof(*m));
	while (fgets(line, sizeof(line), f)) {
		sscanf(line, "MemTotal: %ld", &m->total);
		sscanf(line, "MemFree: %ld", &m->free);
		sscanf(line, "MemAvailable: %ld", &m->available);
		sscanf(line, "Cached: %ld", &m->cached);
		sscanf(line, "Slab: %ld", &m->slab);
	}
	fclose(f);
	return 0;
}

static void drop_caches(void)
{
	int fd = open("/proc/sys/vm/drop_caches", O_WRONLY);
	if (fd >= 0) {
		write(fd, "3", 1);
		close(fd);
	}
}

/* The workers to run: all, or those named in the program's second argument. */
static const char *only;

static int chosen(const char *name)
{
	return !only || strstr(only, name);
}

/* Starts every worker; waits for them all; returns 0 if all passed. */
static int run_all(double seconds, int quiet)
{
	pid_t pids[32];
	const char *what[32];
	int n = 0, bad = 0;
	deadline = now() + seconds;
	mkdir(DIR_, 0777);
	if (mount("st", DIR_, "tmpfs", 0, "size=64m")) {
		FAIL("mount tmpfs on " DIR_ ": %s", strerror(errno));
		return 1;
	}
	fflush(stdout);
#define START(name, call)                          \
	do {                                       \
		if (!chosen(name))                 \
			break;                     \
		pid_t p_ = fork();                 \
		if (p_ == 0) {                     \
			if (quiet)                 \
				freopen("/dev/null", "w", stdout); \
			_exit(call);               \
		}                                  \
		what[n] = name;                    \
		pids[n++] = p_;                    \
	} while (0)
	for (int i = 0; i < 2; i++) {
		START("forkexec", w_forkexec(i));
		START("mmap", w_mmap(i));
		START("files", w_files(i));
	}
	for (int i = 0; i < 2 && chosen("pipe"); i++) {
		int p[2];
		if (pipe(p))
			return 1;
		pid_t prod = fork();
		if (prod == 0) {
			close(p[0]);
			_exit(pipe_producer(p[1], i));
		}
		what[n] = "pipe writer";
		pids[n++] = prod;
		pid_t cons = fork();
		if (cons == 0) {
			close(p[1]);
			if (quiet)
				freopen("/dev/null", "w", stdout);
			_exit(pipe_consumer(p[0], i));
		}
		what[n] = "pipe reader";
		pids[n++] = cons;
		close(p[0]);
		close(p[1]);
	}
	START("futex", w_futex());
	START("shared futex", w_shared_futex());
	if (access("/sys/devices/system/cpu/cpu1/online", W_OK) == 0)
		START("cpu", w_cpu_toggle());
	int ready[2];
	if (!chosen("signal"))
		goto wait;
	if (pipe(ready))
		return 1;
	pid_t recv = fork();
	if (recv == 0) {
		close(ready[0]);
		if (quiet)
			freopen("/dev/null", "w", stdout);
		_exit(w_receiver(ready[1]));
	}
	close(ready[1]);
	what[n] = "signal receiver";
	pids[n++] = recv;
	int targets = n;
	START("signal", w_sender(recv, ready[0], pids, targets - 1));
	what[n - 1] = "signal sender";
	close(ready[0]);
wait:
	for (int i = 0; i < n; i++) {
		int st;
		while (waitpid(pids[i], &st, 0) < 0 && errno == EINTR)
			;
		if (!WIFEXITED(st) || WEXITSTATUS(st)) {
			say("stress: FAILED: %s (pid %d) ended with status %#x", what[i], pids[i], st);
			bad = 1;
		}
	}
	while (waitpid(-1, NULL, WNOHANG) > 0)
		;
	if (umount(DIR_)) {
		say("stress: FAILED: umount " DIR_ ": %s", strerror(errno));
		bad = 1;
	}
	return bad;
}

/* The processes in /proc whose parent is this one, and the zombies of
 * any parent (kernel threads that come and go are not counted). */
static int leftovers(void)
{
	int n = 0;
	long me = getpid();
	DIR *d = opendir("/proc");
	struct dirent *e;
	while (d && (e = readdir(d))) {
		char path[300], buf[256];
		if (e->d_name[0] < '0' || e->d_name[0] > '9')
			continue;
		snprintf(path, sizeof(path), "/proc/%s/stat", e->d_name);
		int fd = open(path, O_RDONLY);
		if (fd < 0)
			continue;
		ssize_t r = read(fd, buf, sizeof(buf) - 1);
		close(fd);
		buf[r > 0 ? r : 0] = 0;
		char *rp = strrchr(buf, ')'), state = 0;
		long ppid = 0;
		if (rp && sscanf(rp + 1, " %c %ld", &state, &ppid) == 2 && (ppid == me || state == 'Z'))
			n++;
	}
	if (d)
		closedir(d);
	return n;
}

int main(int argc, char **argv)
{
	if (argc == 3 && !strcmp(argv[1], "exec-child"))
		return exec_child(argv[2]);
	int memcheck = 1;
	for (int i = 2; i < argc; i++) {
		if (!strcmp(argv[i], "--no-memory-check"))
			memcheck = 0;
		else
			only = argv[i];
	}
	if (argc < 2) {
		fprintf(stderr, "usage: stress SECONDS [--no-memory-check] [WORKER,...]\n");
		return 2;
	}
	double seconds = atof(argv[1]);
	setvbuf(stdout, NULL, _IOLBF, 0);
	mkdir("/proc", 0555);
	mkdir("/sys", 0555);
	mkdir("/tmp", 01777);
	mkdir("/dev", 0755);
	mount("proc", "/proc", "proc", 0, NULL);
	mount("sysfs", "/sys", "sysfs", 0, NULL);
	mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3));
	struct sigaction sa;
	memset(&sa, 0, sizeof(sa));
	sa.sa_handler = on_usr1;
	sa.sa_flags = SA_RESTART;
	sigaction(SIGUSR1, &sa, NULL);

	/* A warm-up fills the caches that the run's end may keep. */
	if (run_all(seconds < 10 ? 1 : 3, 1)) {
		say("stress: FAILED: the warm-up");
		return 1;
	}
	drop_caches();
	struct meminfo before, after;
	int left_before = leftovers();
	if (read_meminfo(&before)) {
		say("stress: FAILED: /proc/meminfo: %s", strerror(errno));
		return 1;
	}
	say("stress: %g seconds; before: MemFree %ld kB, Cached %ld kB, Slab %ld kB", seconds,
	       before.free, before.cached, before.slab);
	int bad = run_all(seconds, 0);
	int left_after = leftovers();
	if (left_after > left_before) {
		say("stress: FAILED: %d children or zombies left after the run, %d before", left_after,
		    left_before);
		bad = 1;
	}
	/* Freed memory may come back a little late (deferred frees): wait for it. */
	long lost = 0;
	for (int i = 0; i < (memcheck ? 50 : 1); i++) {
		drop_caches();
		read_meminfo(&after);
		lost = before.free - after.free;
		if (lost <= SLACK_KB)
			break;
		struct timespec ts = {0, 100000000};
		nanosleep(&ts, NULL);
	}
	say("stress: after: MemFree %ld kB, Cached %ld kB, Slab %ld kB (%ld kB less free)",
	       after.free, after.cached, after.slab, lost);
	if (lost > SLACK_KB && !memcheck) {
		say("stress: %ld kB of free memory did not come back (not checked)", lost);
	} else if (lost > SLACK_KB) {
		say("stress: FAILED: %ld kB of free memory did not come back", lost);
		bad = 1;
	}
	say(bad ? "stress: FAILED" : "stress: passed");
	return bad;
}
