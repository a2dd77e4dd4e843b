/*
 * Epoll sets over pipes and event counters: level-triggered, edge-triggered
 * and one-shot delivery, items that stop being ready, a file under two
 * descriptors and its final close, blocked waiters (the latest woken
 * first), exclusive items across sets, nested sets with loop and depth
 * refusal, the limit of wake-up paths, the watch limit, epoll_pwait's
 * signal mask, a signal descriptor's item outliving the process that added
 * it, the keep-awake flag's privilege, a faulting event buffer, fdinfo,
 * and the errors of create, ctl and wait.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#define CHECK_NAME "epoll"
#include "pseudofs.h"

static int add(int ep, int fd, uint32_t events, uint64_t data)
{
	struct epoll_event ev = { .events = events, .data.u64 = data };
	return epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) ? -errno : 0;
}

static int mod(int ep, int fd, uint32_t events, uint64_t data)
{
	struct epoll_event ev = { .events = events, .data.u64 = data };
	return epoll_ctl(ep, EPOLL_CTL_MOD, fd, &ev) ? -errno : 0;
}

/* epoll_wait with room for 8 events; the count or -errno. */
static int wait_for(int ep, struct epoll_event *ev, int timeout)
{
	int n = epoll_wait(ep, ev, 8, timeout);
	return n < 0 ? -errno : n;
}

static void signal_fd(int efd, uint64_t n)
{
	if (write(efd, &n, 8) != 8)
		printf("epoll: FAILED: eventfd write: %s\n", strerror(errno));
}

static uint64_t drain(int efd)
{
	uint64_t n = 0;
	return read(efd, &n, 8) == 8 ? n : 0;
}

/* Level, edge and one-shot items over one pipe each; the data comes back unchanged. */
static void test_trigger_modes(void)
{
	static const struct {
		const char *name;
		uint32_t flags;
		int second, after_more; /* events on a second wait, and after more data */
	} modes[] = {
		{ "level", 0, 1, 1 },
		{ "edge", EPOLLET, 0, 1 },
		{ "one-shot", EPOLLONESHOT, 0, 0 },
	};
	for (unsigned i = 0; i < sizeof(modes) / sizeof(modes[0]); i++) {
		int ep = epoll_create1(0), p[2];
		struct epoll_event ev[8];
		pipe(p);
		uint64_t data = 0x1122334455667788ULL + i;
		CHECK(add(ep, p[0], EPOLLIN | modes[i].flags, data) == 0, "%s add", modes[i].name);
		CHECK(wait_for(ep, ev, 0) == 0, "%s: ready on an empty pipe", modes[i].name);
		write(p[1], "a", 1);
		int n = wait_for(ep, ev, 0);
		CHECK(n == 1 && ev[0].events == EPOLLIN && ev[0].data.u64 == data, "%s first: %d %#x %#llx",
		      modes[i].name, n, ev[0].events, (unsigned long long)ev[0].data.u64);
		n = wait_for(ep, ev, 0);
		CHECK(n == modes[i].second, "%s second wait: %d", modes[i].name, n);
		write(p[1], "b", 1);
		n = wait_for(ep, ev, 0);
		CHECK(n == modes[i].after_more, "%s after more data: %d", modes[i].name, n);
		if (modes[i].flags & EPOLLONESHOT) {
			CHECK(mod(ep, p[0], EPOLLIN | EPOLLONESHOT, data) == 0, "re-arm");
			CHECK(wait_for(ep, ev, 0) == 1, "one-shot after modify");
		}
		/* Emptied, the pipe's item is dropped from delivery. */
		char buf[8];
		read(p[0], buf, sizeof(buf));
		CHECK(wait_for(ep, ev, 0) == 0, "%s: reported after the pipe emptied", modes[i].name);
		/* Hang-up is reported without being asked for. */
		if (!modes[i].flags) {
			close(p[1]);
			n = wait_for(ep, ev, 0);
			CHECK(n == 1 && (ev[0].events & EPOLLHUP), "hang-up: %d %#x", n, ev[0].events);
		} else {
			close(p[1]);
		}
		close(p[0]);
		close(ep);
	}
}

/* Items belong to the file: a second descriptor keeps one alive, the last close ends it. */
static void test_descriptors(void)
{
	int ep = epoll_create1(EPOLL_CLOEXEC), efd = eventfd(1, EFD_NONBLOCK);
	int dup1 = dup(efd);
	struct epoll_event ev[8];
	CHECK(add(ep, efd, EPOLLIN, efd) == 0 && add(ep, dup1, EPOLLIN, dup1) == 0,
	      "the same file under two descriptors");
	CHECK(add(ep, efd, EPOLLIN, 0) == -EEXIST, "second add not EEXIST");
	CHECK(wait_for(ep, ev, 0) == 2, "two items of one file");
	int keep = dup(efd);
	close(efd);
	close(dup1);
	int n = wait_for(ep, ev, 0);
	CHECK(n == 2, "items of a living file gone with its descriptors: %d", n);
	close(keep);
	CHECK(wait_for(ep, ev, 0) == 0, "items outlived the file");
	CHECK(epoll_ctl(ep, EPOLL_CTL_DEL, keep, NULL) < 0 && errno == EBADF, "delete of a closed descriptor");
	int fresh = eventfd(0, 0);
	CHECK(add(ep, fresh, EPOLLIN, 0) == 0, "add after the old file closed");
	CHECK(epoll_ctl(ep, EPOLL_CTL_DEL, fresh, NULL) == 0, "delete");
	CHECK(epoll_ctl(ep, EPOLL_CTL_DEL, fresh, NULL) < 0 && errno == ENOENT, "second delete not ENOENT");
	CHECK(mod(ep, fresh, EPOLLIN, 0) == -ENOENT, "modify of a missing item not ENOENT");
	close(fresh);
	close(ep);
}

struct waiter {
	int ep, got, order;
	uint64_t data;
};

static int wake_order;

static void *wait_thread(void *arg)
{
	struct waiter *w = arg;
	struct epoll_event ev[8];
	w->got = wait_for(w->ep, ev, 1000);
	if (w->got == 1) {
		w->data = ev[0].data.u64;
		w->order = __atomic_add_fetch(&wake_order, 1, __ATOMIC_SEQ_CST);
	}
	return NULL;
}

/*
 * Two threads wait, on one set (an edge-triggered item: one wake-up, the
 * latest waiter) or on two sets with one item each on the same counter
 * (exclusive items: one set is woken; plain ones: both).
 */
static void test_waiters(void)
{
	static const struct {
		const char *name;
		int two_sets;
		uint32_t flags;
		int woken;
	} cases[] = {
		{ "one set, edge-triggered", 0, EPOLLET, 1 },
		{ "two sets, exclusive", 1, EPOLLEXCLUSIVE, 1 },
		{ "two sets, plain", 1, 0, 2 },
	};
	for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		int efd = eventfd(0, EFD_NONBLOCK);
		struct waiter w[2] = { { .ep = epoll_create1(0) }, { .ep = -1 } };
		w[1].ep = cases[i].two_sets ? epoll_create1(0) : w[0].ep;
		for (int k = 0; k < 1 + cases[i].two_sets; k++)
			CHECK(add(w[k].ep, efd, EPOLLIN | cases[i].flags, k + 1) == 0, "%s: add", cases[i].name);
		pthread_t t[2];
		for (int k = 0; k < 2; k++) {
			pthread_create(&t[k], NULL, wait_thread, &w[k]);
			usleep(100000);
		}
		signal_fd(efd, 1);
		for (int k = 0; k < 2; k++)
			pthread_join(t[k], NULL);
		int woken = (w[0].got == 1) + (w[1].got == 1);
		CHECK(woken == cases[i].woken, "%s: %d woken (%d, %d)", cases[i].name, woken, w[0].got, w[1].got);
		if (!cases[i].two_sets)
			CHECK(w[1].got == 1, "%s: not the latest waiter woken", cases[i].name);
		close(w[0].ep);
		if (cases[i].two_sets)
			close(w[1].ep);
		close(efd);
	}

	/* A waiter blocked with no timeout is woken by another process's write. */
	int ep = epoll_create1(0), efd = eventfd(0, 0);
	add(ep, efd, EPOLLIN, 7);
	pid_t pid = fork();
	if (pid == 0) {
		usleep(100000);
		signal_fd(efd, 3);
		_exit(0);
	}
	struct epoll_event ev[8];
	int n = wait_for(ep, ev, -1);
	CHECK(n == 1 && ev[0].data.u64 == 7 && drain(efd) == 3, "blocked waiter: %d", n);
	waitpid(pid, NULL, 0);
	close(efd);
	close(ep);
}

/* Sets in sets: readiness rises through them; loops and a sixth level are refused. */
static void test_nesting(void)
{
	int inner = epoll_create1(0), outer = epoll_create1(0), p[2];
	struct epoll_event ev[8];
	pipe(p);
	add(inner, p[0], EPOLLIN, 1);
	CHECK(add(outer, inner, EPOLLIN, 2) == 0, "nest a set");
	CHECK(wait_for(outer, ev, 0) == 0, "outer ready before any data");
	struct pollfd pf = { .fd = inner, .events = POLLIN };
	CHECK(poll(&pf, 1, 0) == 0, "poll of an idle set");
	write(p[1], "x", 1);
	int n = wait_for(outer, ev, 0);
	CHECK(n == 1 && ev[0].data.u64 == 2 && ev[0].events == EPOLLIN, "outer after data: %d %#x", n, ev[0].events);
	CHECK(poll(&pf, 1, 0) == 1 && pf.revents == POLLIN, "poll of a ready set: %#x", pf.revents);
	CHECK(add(inner, outer, EPOLLIN, 0) == -ELOOP, "a loop of two sets not ELOOP");
	CHECK(add(inner, inner, EPOLLIN, 0) == -EINVAL, "a set in itself not EINVAL");

	/* e[k + 1] watches e[k]: five levels below a set are allowed, six refused. */
	int e[7];
	for (int k = 0; k < 7; k++)
		e[k] = epoll_create1(0);
	for (int k = 0; k < 5; k++)
		CHECK(add(e[k + 1], e[k], EPOLLIN, 0) == 0, "level %d", k + 1);
	CHECK(add(e[6], e[5], EPOLLIN, 0) == -ELOOP, "sixth level not ELOOP");
	CHECK(add(e[0], e[5], EPOLLIN, 0) == -ELOOP, "a loop through six sets not ELOOP");
	for (int k = 0; k < 7; k++)
		close(e[k]);
	close(p[0]);
	close(p[1]);
	close(outer);
	close(inner);
}

/*
 * One file may reach unwatched sets through at most 500 chains of two sets:
 * 500 sets watched by one outer set take the file, the 501st refuses it.
 */
static void test_wakeup_paths(void)
{
	enum { LIMIT = 500 };
	static int inner[LIMIT + 1];
	int outer = epoll_create1(0), efd = eventfd(0, 0), refused = 0, k;
	for (k = 0; k <= LIMIT; k++) {
		inner[k] = epoll_create1(0);
		if (inner[k] < 0 || add(outer, inner[k], EPOLLIN, k))
			break;
	}
	CHECK(k == LIMIT + 1, "only %d sets nested: %s", k, strerror(errno));
	for (k = 0; k <= LIMIT; k++) {
		int r = add(inner[k], efd, EPOLLIN, 0);
		if (r) {
			refused = k;
			CHECK(r == -EINVAL, "refused path: %d", r);
			break;
		}
	}
	CHECK(refused == LIMIT, "the file was refused at path %d, not %d", refused, LIMIT);
	for (k = 0; k <= LIMIT; k++)
		close(inner[k]);
	close(efd);
	close(outer);
}

/* The limit counts the user's items over all sets. */
static void test_watch_limit(void)
{
	const char *path = "/proc/sys/fs/epoll/max_user_watches";
	char old[32];
	snprintf(old, sizeof(old), "%s", slurp(path));
	CHECK(old[0] >= '1' && old[0] <= '9', "max_user_watches reads %s", old);
	int ep1 = epoll_create1(0), ep2 = epoll_create1(0), efd[3];
	for (int k = 0; k < 3; k++)
		efd[k] = eventfd(0, 0);
	CHECK(write_text(path, "2") == 1, "set the limit to 2");
	CHECK(add(ep1, efd[0], EPOLLIN, 0) == 0 && add(ep2, efd[1], EPOLLIN, 0) == 0, "two items under the limit");
	CHECK(add(ep1, efd[2], EPOLLIN, 0) == -ENOSPC && add(ep2, efd[2], EPOLLIN, 0) == -ENOSPC,
	      "third item not ENOSPC");
	close(efd[0]);
	CHECK(add(ep2, efd[2], EPOLLIN, 0) == 0, "closing a watched file frees its watch");
	write_text(path, old);
	for (int k = 1; k < 3; k++)
		close(efd[k]);
	close(ep1);
	close(ep2);
}

static volatile sig_atomic_t handled;

static void on_usr1(int sig)
{
	handled = sig;
}

/* epoll_pwait runs with the given mask and brings the caller's back after the handler. */
static void test_pwait_mask(void)
{
	signal(SIGUSR1, on_usr1);
	sigset_t usr1, none, now;
	sigemptyset(&usr1);
	sigaddset(&usr1, SIGUSR1);
	sigemptyset(&none);
	sigprocmask(SIG_BLOCK, &usr1, NULL);
	kill(getpid(), SIGUSR1);
	int ep = epoll_create1(0);
	struct epoll_event ev[8];
	errno = 0;
	int n = epoll_pwait(ep, ev, 8, 1000, &none);
	CHECK(n < 0 && errno == EINTR && handled == SIGUSR1, "pwait with the signal let in: %d %s %d", n,
	      strerror(errno), handled);
	sigprocmask(SIG_BLOCK, NULL, &now);
	CHECK(sigismember(&now, SIGUSR1), "caller's mask not restored");
	errno = 0;
	CHECK(syscall(346, ep, ev, 8, 0, &none, 4) < 0 && errno == EINVAL, "sigsetsize 4: %s", strerror(errno));
	sigprocmask(SIG_UNBLOCK, &usr1, NULL);
	signal(SIGUSR1, SIG_DFL);
	close(ep);
}

/*
 * A signal descriptor's item hooks the queue of the process that added it;
 * when that process is gone its queue goes, and the item must let go of it
 * (the set and the descriptor live on in the parent).
 */
static void test_exited_poller(void)
{
	sigset_t usr2;
	sigemptyset(&usr2);
	sigaddset(&usr2, SIGUSR2);
	int sfd = signalfd(-1, &usr2, SFD_NONBLOCK), ep = epoll_create1(0), status = -1;
	pid_t pid = fork();
	if (pid == 0)
		_exit(add(ep, sfd, EPOLLIN, 1) == 0 ? 0 : 1);
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "child's add: %#x", status);
	struct epoll_event ev[8];
	CHECK(wait_for(ep, ev, 0) == 0, "ready with nothing pending for this process");
	CHECK(epoll_ctl(ep, EPOLL_CTL_DEL, sfd, NULL) == 0, "delete of the orphaned item: %s", strerror(errno));
	close(ep);
	close(sfd);
}

/* Keeping the system awake needs the right to block suspend; without it the flag is dropped quietly. */
static void test_wakeup_flag(void)
{
	pid_t pid = fork();
	if (pid == 0) {
		int ep = epoll_create1(0), efd = eventfd(0, 0);
		char path[64], want[64], info[256];
		/* Opened while privileged: a process that changed its IDs may not open its own entries. */
		snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", ep);
		int info_fd = open(path, O_RDONLY);
		if (getuid() == 0 && setuid(65534))
			_exit(2);
		if (add(ep, efd, EPOLLIN | EPOLLWAKEUP, 0))
			_exit(3);
		ssize_t n = read(info_fd, info, sizeof(info) - 1);
		info[n > 0 ? n : 0] = '\0';
		snprintf(want, sizeof(want), "events: %8x ", EPOLLIN | EPOLLERR | EPOLLHUP);
		_exit(strstr(info, want) ? 0 : 4);
	}
	int status = -1;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "unprivileged keep-awake item: status %#x", status);

	int ep = epoll_create1(0), efd = eventfd(0, 0);
	CHECK(add(ep, efd, EPOLLIN | EPOLLWAKEUP, 0) == 0, "privileged keep-awake item");
	char path[64], want[64];
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", ep);
	snprintf(want, sizeof(want), "events: %8x ", EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLWAKEUP);
	const char *info = slurp(path);
	CHECK(strstr(info, want), "keep-awake flag not kept for root: %s", info);
	close(efd);
	close(ep);
}

static void test_errors_and_fdinfo(void)
{
	int ep = epoll_create1(0), efd = eventfd(1, 0), p[2];
	struct epoll_event ev[8];
	pipe(p);

	/* A buffer that faults: the ready item stays for the next wait. */
	add(ep, efd, EPOLLIN | EPOLLET, 5);
	void *gone = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	munmap(gone, 4096);
	errno = 0;
	CHECK(epoll_wait(ep, gone, 1, 0) < 0 && errno == EFAULT, "faulting buffer: %s", strerror(errno));
	int n = wait_for(ep, ev, 0);
	CHECK(n == 1 && ev[0].data.u64 == 5, "edge-triggered item lost after the fault: %d", n);

	/* fdinfo lists each item with its interest mask (POLLERR and POLLHUP added) and data. */
	char path[64], want[96];
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", ep);
	snprintf(want, sizeof(want), "tfd: %8d events: %8x data: %16llx  pos:0 ino:", efd,
		 EPOLLIN | EPOLLET | EPOLLERR | EPOLLHUP, 5ULL);
	const char *info = slurp(path);
	CHECK(strstr(info, want) != NULL, "fdinfo without \"%s\": %s", want, info);

	int file = open("/bin/epoll", O_RDONLY);
	struct epoll_event one = { .events = EPOLLIN };
	struct epoll_event excl = { .events = EPOLLIN | EPOLLEXCLUSIVE };
	struct epoll_event excl1 = { .events = EPOLLIN | EPOLLEXCLUSIVE | EPOLLONESHOT };
	int other = epoll_create1(0);
	epoll_ctl(ep, EPOLL_CTL_ADD, p[0], &excl);
	struct {
		const char *what;
		int ret, want;
	} cases[] = {
		{ "create of size 0", RESULT(syscall(250, 0)), EINVAL },
		{ "create1 with a flag other than close-on-exec", RESULT(epoll_create1(O_NONBLOCK)), EINVAL },
		{ "wait for 0 events", RESULT(epoll_wait(ep, ev, 0, 0)), EINVAL },
		{ "wait on an event counter", RESULT(epoll_wait(efd, ev, 1, 0)), EINVAL },
		{ "wait into kernel memory", RESULT(epoll_wait(ep, (void *)0xC0000000, 1, 0)), EFAULT },
		{ "wait on a closed descriptor", RESULT(epoll_wait(999, ev, 1, 0)), EBADF },
		{ "ctl on an event counter", RESULT(epoll_ctl(efd, EPOLL_CTL_ADD, p[1], &one)), EINVAL },
		{ "ctl of a regular file", RESULT(epoll_ctl(ep, EPOLL_CTL_ADD, file, &one)), EPERM },
		{ "unknown op", RESULT(epoll_ctl(ep, 4, p[1], &one)), EINVAL },
		{ "exclusive with one-shot", RESULT(epoll_ctl(ep, EPOLL_CTL_ADD, p[1], &excl1)), EINVAL },
		{ "exclusive on a set", RESULT(epoll_ctl(ep, EPOLL_CTL_ADD, other, &excl)), EINVAL },
		{ "modify with exclusive", RESULT(epoll_ctl(ep, EPOLL_CTL_MOD, efd, &excl)), EINVAL },
		{ "modify of an exclusive item", RESULT(epoll_ctl(ep, EPOLL_CTL_MOD, p[0], &one)), EINVAL },
		{ "unreadable event", RESULT(epoll_ctl(ep, EPOLL_CTL_ADD, p[1], gone)), EFAULT },
	};
	for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		CHECK(cases[i].ret == -cases[i].want, "%s: %d, not -%d", cases[i].what, cases[i].ret, cases[i].want);
	close(file);
	close(other);
	close(p[0]);
	close(p[1]);
	close(efd);
	close(ep);
}

int main(void)
{
	need_proc();
	test_trigger_modes();
	test_descriptors();
	test_waiters();
	test_nesting();
	test_wakeup_paths();
	test_watch_limit();
	test_pwait_mask();
	test_exited_poller();
	test_wakeup_flag();
	test_errors_and_fdinfo();
	if (failures)
		return 1;
	printf("epoll: passed\n");
	return 0;
}
