/*
 * Signal descriptors: queued real-time and standard signals read as
 * 128-byte records (sender, value, sign-extended pointer), at most as many
 * records as the buffer holds without blocking, a child's exit record,
 * SIGKILL and SIGSTOP never taken, poll, a set replaced under a blocked
 * reader, the errors, and a record whose buffer faults staying pending.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#define CHECK_NAME "signalfd"
#include "pseudofs.h"

static sigset_t set_of(int a, int b)
{
	sigset_t s;
	sigemptyset(&s);
	if (a)
		sigaddset(&s, a);
	if (b)
		sigaddset(&s, b);
	return s;
}

static void test_records(void)
{
	sigset_t all = set_of(SIGUSR1, SIGRTMIN);
	sigaddset(&all, SIGKILL);
	sigaddset(&all, SIGSTOP);
	sigprocmask(SIG_BLOCK, &all, NULL);
	int fd = signalfd(-1, &all, SFD_NONBLOCK);
	CHECK(fd >= 0, "signalfd: %s", strerror(errno));

	struct signalfd_siginfo rec[3];
	errno = 0;
	CHECK(read(fd, rec, sizeof(rec)) < 0 && errno == EAGAIN, "read with nothing pending: %s",
	      strerror(errno));
	struct pollfd p = { .fd = fd, .events = POLLIN };
	CHECK(poll(&p, 1, 0) == 0, "ready with nothing pending");

	union sigval val = { .sival_ptr = (void *)0xC0000000u };
	CHECK(sigqueue(getpid(), SIGRTMIN, val) == 0, "sigqueue: %s", strerror(errno));
	val.sival_int = 42;
	CHECK(sigqueue(getpid(), SIGRTMIN, val) == 0, "second sigqueue");
	kill(getpid(), SIGUSR1);
	CHECK(poll(&p, 1, 0) == 1 && p.revents == POLLIN, "poll with signals pending: %#x", p.revents);

	/* 300 bytes hold two records; the third signal stays pending. */
	ssize_t n = read(fd, rec, 300);
	CHECK(n == 256, "300-byte read returned %zd", n);
	CHECK(rec[0].ssi_signo == SIGUSR1 && rec[0].ssi_code == SI_USER && rec[0].ssi_pid == (uint32_t)getpid() &&
		      rec[0].ssi_uid == getuid(),
	      "kill record: signo %u code %d pid %u", rec[0].ssi_signo, rec[0].ssi_code, rec[0].ssi_pid);
	CHECK(rec[1].ssi_signo == (uint32_t)SIGRTMIN && rec[1].ssi_code == SI_QUEUE &&
		      rec[1].ssi_pid == (uint32_t)getpid() && rec[1].ssi_int == (int32_t)0xC0000000 &&
		      rec[1].ssi_ptr == 0xFFFFFFFFC0000000ULL,
	      "first queued record: signo %u code %d int %#x ptr %#llx", rec[1].ssi_signo, rec[1].ssi_code,
	      rec[1].ssi_int, (unsigned long long)rec[1].ssi_ptr);

	/* A record whose buffer faults leaves its signal pending. */
	void *gone = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	munmap(gone, 4096);
	errno = 0;
	CHECK(read(fd, gone, 128) < 0 && errno == EFAULT, "read to an unmapped page: %s", strerror(errno));
	memset(rec, 0, sizeof(rec));
	n = read(fd, rec, sizeof(rec));
	CHECK(n == 128 && rec[0].ssi_signo == (uint32_t)SIGRTMIN && rec[0].ssi_int == 42 &&
		      rec[0].ssi_code == SI_QUEUE && rec[0].ssi_pid == (uint32_t)getpid(),
	      "second queued record after the fault: %zd bytes, signo %u int %d", n, rec[0].ssi_signo,
	      rec[0].ssi_int);
	errno = 0;
	CHECK(read(fd, rec, 127) < 0 && errno == EINVAL, "127-byte read: %s", strerror(errno));

	/* SIGKILL and SIGSTOP are not taken: the fdinfo set holds only the other two. */
	char want[64];
	snprintf(want, sizeof(want), "sigmask:\t%016llx\n",
		 (1ULL << (SIGUSR1 - 1)) | (1ULL << (SIGRTMIN - 1)));
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", fd);
	const char *info = slurp(path);
	CHECK(strstr(info, want) != NULL, "fdinfo without %s: %s", want, info);

	close(fd);
	sigprocmask(SIG_UNBLOCK, &all, NULL);
}

/* A child's exit arrives as SIGCHLD with its status and times. */
static void test_child(void)
{
	sigset_t chld = set_of(SIGCHLD, 0);
	sigprocmask(SIG_BLOCK, &chld, NULL);
	int fd = signalfd(-1, &chld, 0);
	pid_t pid = fork();
	if (pid == 0) {
		struct timespec a, b;
		clock_gettime(CLOCK_MONOTONIC, &a);
		do
			clock_gettime(CLOCK_MONOTONIC, &b);
		while ((b.tv_sec - a.tv_sec) * 1000 + (b.tv_nsec - a.tv_nsec) / 1000000 < 100);
		_exit(7);
	}
	struct signalfd_siginfo rec;
	ssize_t n = read(fd, &rec, sizeof(rec));
	CHECK(n == 128 && rec.ssi_signo == SIGCHLD && rec.ssi_code == CLD_EXITED &&
		      rec.ssi_pid == (uint32_t)pid && rec.ssi_status == 7,
	      "child record: %zd, signo %u code %d pid %u status %d", n, rec.ssi_signo, rec.ssi_code,
	      rec.ssi_pid, rec.ssi_status);
	CHECK(rec.ssi_utime + rec.ssi_stime > 0, "child used no time: %llu %llu",
	      (unsigned long long)rec.ssi_utime, (unsigned long long)rec.ssi_stime);
	waitpid(pid, NULL, 0);
	close(fd);
	sigprocmask(SIG_UNBLOCK, &chld, NULL);
}

static int shared_fd;

static void *blocked_reader(void *arg)
{
	static struct signalfd_siginfo rec;
	if (read(shared_fd, &rec, sizeof(rec)) != sizeof(rec))
		return NULL;
	return &rec;
}

/* Replacing the set returns the descriptor and wakes a reader blocked on the old set. */
static void test_replace(void)
{
	sigset_t both = set_of(SIGUSR1, SIGUSR2), one = set_of(SIGUSR1, 0), two = set_of(SIGUSR2, 0);
	sigprocmask(SIG_BLOCK, &both, NULL);
	shared_fd = signalfd(-1, &one, 0);
	kill(getpid(), SIGUSR2);
	pthread_t t;
	pthread_create(&t, NULL, blocked_reader, NULL);
	usleep(100000);
	CHECK(signalfd(shared_fd, &two, 0) == shared_fd, "replacing the set: %s", strerror(errno));
	void *got = NULL;
	pthread_join(t, &got);
	struct signalfd_siginfo *rec = got;
	CHECK(rec && rec->ssi_signo == SIGUSR2, "woken reader got %u", rec ? rec->ssi_signo : 0);
	close(shared_fd);
	sigprocmask(SIG_UNBLOCK, &both, NULL);
}

static void test_errors(void)
{
	sigset_t s = set_of(SIGUSR1, 0);
	int pfd[2];
	pipe(pfd);
	struct {
		const char *what;
		int fd;
		size_t size;
		int flags, want;
	} cases[] = {
		{ "size 4", -1, 4, 0, EINVAL },
		{ "unknown flag", -1, 8, 0x1, EINVAL },
		{ "a pipe", pfd[0], 8, 0, EINVAL },
		{ "a closed descriptor", 999, 8, 0, EBADF },
	};
	for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		long r = syscall(355, cases[i].fd, &s, cases[i].size, cases[i].flags);
		CHECK(r < 0 && errno == cases[i].want, "%s: %ld errno %d", cases[i].what, r, errno);
	}
	errno = 0;
	CHECK(syscall(355, -1, (void *)8, 8, 0) < 0 && errno == EFAULT, "unreadable set: %s",
	      strerror(errno));
	close(pfd[0]);
	close(pfd[1]);
}

int main(void)
{
	need_proc();
	test_records();
	test_child();
	test_replace();
	test_errors();
	if (failures)
		return 1;
	printf("signalfd: passed\n");
	return 0;
}
