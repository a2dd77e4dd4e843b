/*
 * Timer descriptors: relative and absolute one-shot timers, a periodic
 * timer's count against the time that passed, gettime of a disarmed and
 * an armed timer and its fdinfo, cancel-on-set when the real-time clock is set, the
 * alarm clocks and their privilege, the set-ticks ioctl, and the errors of
 * create, settime, read and ioctl.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <time.h>
#define CHECK_NAME "timerfd"
#include "pseudofs.h"

#define SET_TICKS 0x40085400

static int64_t now_ns(clockid_t clk)
{
	struct timespec ts;
	clock_gettime(clk, &ts);
	return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static struct itimerspec spec(int64_t value_ns, int64_t interval_ns)
{
	struct itimerspec t = {
		.it_interval = { interval_ns / 1000000000, interval_ns % 1000000000 },
		.it_value = { value_ns / 1000000000, value_ns % 1000000000 },
	};
	return t;
}

/* A read of the count: the count, 0 with *err = errno on failure. */
static uint64_t ticks(int fd, int *err)
{
	uint64_t v = 0;
	ssize_t n = read(fd, &v, sizeof(v));
	*err = n == 8 ? 0 : n < 0 ? errno : -1;
	return v;
}

static void test_oneshot(void)
{
	int err, fd = timerfd_create(CLOCK_MONOTONIC, 0);
	CHECK(fd >= 0, "create: %s", strerror(errno));
	struct itimerspec t = spec(20000000, 0), old;
	int64_t start = now_ns(CLOCK_MONOTONIC);
	CHECK(timerfd_settime(fd, 0, &t, NULL) == 0, "relative settime: %s", strerror(errno));
	uint64_t v = ticks(fd, &err);
	int64_t took = now_ns(CLOCK_MONOTONIC) - start;
	CHECK(err == 0 && v == 1 && took >= 20000000, "relative one-shot: %llu after %lld ns",
	      (unsigned long long)v, (long long)took);
	CHECK(timerfd_gettime(fd, &old) == 0 && old.it_value.tv_sec == 0 && old.it_value.tv_nsec == 0,
	      "expired one-shot remaining %ld.%09ld", (long)old.it_value.tv_sec, old.it_value.tv_nsec);

	/* Absolute time in the past: expired at once. */
	t = spec(now_ns(CLOCK_MONOTONIC) / 2, 0);
	CHECK(timerfd_settime(fd, TFD_TIMER_ABSTIME, &t, NULL) == 0, "absolute settime");
	struct pollfd p = { .fd = fd, .events = POLLIN };
	CHECK(poll(&p, 1, 1000) == 1 && p.revents == POLLIN, "past absolute time not ready");
	v = ticks(fd, &err);
	CHECK(err == 0 && v == 1, "past absolute time count %llu", (unsigned long long)v);

	/* An armed timer reports what remains and the old setting on re-arm; value 0 disarms. */
	t = spec(5000000000LL, 2000000000);
	CHECK(timerfd_settime(fd, 0, &t, NULL) == 0, "arm 5 s");
	CHECK(timerfd_gettime(fd, &old) == 0 && old.it_value.tv_sec == 4 &&
		      old.it_interval.tv_sec == 2 && old.it_interval.tv_nsec == 0,
	      "gettime of 5 s/2 s: %ld.%09ld/%ld", (long)old.it_value.tv_sec, old.it_value.tv_nsec,
	      (long)old.it_interval.tv_sec);
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", fd);
	const char *info = slurp(path);
	CHECK(strstr(info, "clockid: 1\nticks: 0\nsettime flags: 00\nit_value: (4, ") &&
		      strstr(info, "\nit_interval: (2, 0)\n"),
	      "fdinfo: %s", info);
	t = spec(0, 0);
	CHECK(timerfd_settime(fd, 0, &t, &old) == 0 && old.it_value.tv_sec == 4 && old.it_interval.tv_sec == 2,
	      "old setting %ld/%ld", (long)old.it_value.tv_sec, (long)old.it_interval.tv_sec);
	CHECK(timerfd_gettime(fd, &old) == 0 && !old.it_value.tv_sec && !old.it_value.tv_nsec &&
		      !old.it_interval.tv_sec && !old.it_interval.tv_nsec,
	      "disarmed timer reports %ld.%09ld", (long)old.it_value.tv_sec, old.it_value.tv_nsec);
	close(fd);
}

/* The count of a periodic timer matches the periods that passed, counted when read. */
static void test_periodic(void)
{
	static const struct {
		clockid_t timer, clock;
	} clocks[] = { { CLOCK_MONOTONIC, CLOCK_MONOTONIC }, { CLOCK_BOOTTIME_ALARM, CLOCK_BOOTTIME } };
	const int64_t period = 2000000;
	for (unsigned i = 0; i < sizeof(clocks) / sizeof(clocks[0]); i++) {
		int err, fd = timerfd_create(clocks[i].timer, TFD_NONBLOCK);
		struct itimerspec t = spec(period, period);
		/* The count is bounded by the time from the arm to the read, each taken from both sides. */
		int64_t armed0 = now_ns(clocks[i].clock);
		CHECK(timerfd_settime(fd, 0, &t, NULL) == 0, "periodic settime, clock %d", clocks[i].timer);
		int64_t armed1 = now_ns(clocks[i].clock);
		usleep(40000);
		int64_t read0 = now_ns(clocks[i].clock);
		uint64_t v = ticks(fd, &err);
		int64_t read1 = now_ns(clocks[i].clock);
		int64_t least = (read0 - armed1) / period, most = (read1 - armed0) / period;
		CHECK(err == 0 && (int64_t)v + 1 >= least && (int64_t)v <= most,
		      "periodic count %llu, not in %lld..%lld, clock %d", (unsigned long long)v,
		      (long long)least - 1, (long long)most, clocks[i].timer);
		/* The timer was moved on: the next expiry is within one period. */
		struct itimerspec cur;
		CHECK(timerfd_gettime(fd, &cur) == 0 && cur.it_value.tv_sec == 0 &&
			      cur.it_value.tv_nsec <= period,
		      "next expiry in %ld.%09ld, clock %d", (long)cur.it_value.tv_sec, cur.it_value.tv_nsec,
		      clocks[i].timer);
		close(fd);
	}
}

/* Setting the real-time clock cancels an absolute cancel-on-set timer of clk, once. */
static void test_cancel_on_set(clockid_t clk)
{
	int err;
	int fd = timerfd_create(clk, TFD_NONBLOCK);
	int plain = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK);
	struct itimerspec t = spec(now_ns(CLOCK_REALTIME) + 3600000000000LL, 0);
	CHECK(timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &t, NULL) == 0,
	      "cancel-on-set settime (clock %d): %s", clk, strerror(errno));
	CHECK(timerfd_settime(plain, TFD_TIMER_ABSTIME, &t, NULL) == 0, "plain settime");
	struct pollfd p[2] = { { .fd = fd, .events = POLLIN }, { .fd = plain, .events = POLLIN } };
	CHECK(poll(p, 2, 0) == 0, "ready before the clock was set");

	struct timespec rt;
	clock_gettime(CLOCK_REALTIME, &rt);
	rt.tv_sec += 1;
	CHECK(clock_settime(CLOCK_REALTIME, &rt) == 0, "clock_settime: %s", strerror(errno));
	CHECK(poll(p, 2, 0) == 1 && p[0].revents == POLLIN && p[1].revents == 0,
	      "after clock_settime (clock %d): %#x %#x", clk, p[0].revents, p[1].revents);
	ticks(fd, &err);
	CHECK(err == ECANCELED, "read after the clock was set (clock %d): err %d", clk, err);
	ticks(fd, &err);
	CHECK(err == EAGAIN, "second read: err %d", err);
	ticks(plain, &err);
	CHECK(err == EAGAIN, "timer without cancel-on-set: err %d", err);

	/* Cancelled again, the next arm reports it (and stays armed). */
	CHECK(clock_settime(CLOCK_REALTIME, &rt) == 0, "clock_settime again");
	t = spec(now_ns(CLOCK_REALTIME) + 3600000000000LL, 0);
	errno = 0;
	CHECK(timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &t, NULL) < 0 &&
		      errno == ECANCELED,
	      "arm after the clock was set (clock %d): %s", clk, strerror(errno));
	struct itimerspec cur;
	CHECK(timerfd_gettime(fd, &cur) == 0 && cur.it_value.tv_sec > 3000, "re-armed timer: %ld s",
	      (long)cur.it_value.tv_sec);
	close(plain);
	close(fd);
}

/* The alarm clocks run as plain timers of their base clock, and need the wake-alarm right. */
static void test_alarm_clocks(void)
{
	int err, fd = timerfd_create(CLOCK_BOOTTIME_ALARM, 0);
	CHECK(fd >= 0, "alarm timer as root: %s", strerror(errno));
	struct itimerspec t = spec(10000000, 0);
	CHECK(timerfd_settime(fd, 0, &t, NULL) == 0, "arm an alarm timer");
	uint64_t v = ticks(fd, &err);
	CHECK(err == 0 && v == 1, "alarm timer count %llu err %d", (unsigned long long)v, err);

	pid_t pid = fork();
	if (pid == 0) {
		if (getuid() == 0 && setuid(65534))
			_exit(2);
		if (timerfd_create(CLOCK_REALTIME_ALARM, 0) >= 0 || errno != EPERM)
			_exit(3);
		/* Arming needs the right too, even on a descriptor made by one who had it. */
		_exit(timerfd_settime(fd, 0, &t, NULL) < 0 && errno == EPERM ? 0 : 4);
	}
	int status = -1;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "unprivileged alarm timers: status %#x", status);
	close(fd);
}

static void test_set_ticks_and_errors(void)
{
	int err, fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK);
	uint64_t n = 5;
	CHECK(ioctl(fd, SET_TICKS, &n) == 0, "set-ticks: %s", strerror(errno));
	uint64_t v = ticks(fd, &err);
	CHECK(err == 0 && v == 5, "count after set-ticks %llu", (unsigned long long)v);
	n = 0;
	errno = 0;
	CHECK(ioctl(fd, SET_TICKS, &n) < 0 && errno == EINVAL, "set-ticks 0: %s", strerror(errno));
	errno = 0;
	CHECK(ioctl(fd, 0x5401, &n) < 0 && errno == ENOTTY, "other ioctl: %s", strerror(errno));

	/* A read whose buffer faults keeps the count. */
	n = 3;
	ioctl(fd, SET_TICKS, &n);
	void *gone = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	munmap(gone, 4096);
	errno = 0;
	CHECK(read(fd, gone, 8) < 0 && errno == EFAULT, "read to an unmapped page: %s", strerror(errno));
	v = ticks(fd, &err);
	CHECK(err == 0 && v == 3, "count after the fault %llu", (unsigned long long)v);

	char small[4];
	errno = 0;
	CHECK(read(fd, small, sizeof(small)) < 0 && errno == EINVAL, "4-byte read: %s", strerror(errno));
	ticks(fd, &err);
	CHECK(err == EAGAIN, "non-blocking read before expiry: err %d", err);

	struct itimerspec bad = spec(1000, 0);
	bad.it_value.tv_nsec = 1000000000;
	struct itimerspec good = spec(1000, 0);
	int pfd[2];
	pipe(pfd);
	struct {
		const char *what;
		int ret, want;
	} cases[] = {
		{ "bad clock", RESULT(timerfd_create(2, 0)), EINVAL },
		{ "bad create flag", RESULT(timerfd_create(CLOCK_MONOTONIC, 0x4)), EINVAL },
		{ "bad arm flag", RESULT(timerfd_settime(fd, 0x4, &good, NULL)), EINVAL },
		{ "nanoseconds past 999999999", RESULT(timerfd_settime(fd, 0, &bad, NULL)), EINVAL },
		{ "settime of a pipe", RESULT(timerfd_settime(pfd[0], 0, &good, NULL)), EINVAL },
		{ "gettime of a closed descriptor", RESULT(timerfd_gettime(999, &good)), EBADF },
		{ "settime from an unmapped page", RESULT(syscall(353, fd, 0, gone, NULL)), EFAULT },
	};
	for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		CHECK(cases[i].ret == -cases[i].want, "%s: %d, not -%d", cases[i].what, cases[i].ret,
		      cases[i].want);
	close(pfd[0]);
	close(pfd[1]);
	close(fd);
}

int main(void)
{
	need_proc();
	test_oneshot();
	test_periodic();
	test_cancel_on_set(CLOCK_REALTIME);
	test_cancel_on_set(CLOCK_REALTIME_ALARM);
	test_alarm_clocks();
	test_set_ticks_and_errors();
	if (failures)
		return 1;
	printf("timerfd: passed\n");
	return 0;
}
