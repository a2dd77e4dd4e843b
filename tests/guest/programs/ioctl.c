/*
 * The generic ioctls every file answers, and the errors of ioctl(2):
 * close-on-exec, non-blocking and asynchronous flags, the bytes left of a
 * regular file, sizes and block sizes, the commands tmpfs does not have,
 * ENOTTY for a terminal request on a regular file, EBADF and EFAULT, and
 * the settings of the console terminal; /dev/tty without a controlling
 * terminal, and /dev/tty0 while no virtual terminal exists.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("ioctl: FAILED: ");     \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

/* The generic file commands (musl's headers lack them or give other numbers). */
#define FIEMAP_CMD 0xC020660B
#define FREEZE_CMD 0xC0045877
#define QSIZE_CMD 0x545E
#define GETBSZ_CMD 2

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	int fd = open("/tmp-ioctl", O_RDWR | O_CREAT | O_TRUNC, 0644);
	CHECK(fd >= 0, "create: %s", strerror(errno));
	CHECK(write(fd, "0123456789", 10) == 10, "write");
	lseek(fd, 3, SEEK_SET);

	struct termios t;
	CHECK(ioctl(fd, TCGETS, &t) < 0 && errno == ENOTTY, "TCGETS on a file: %s", strerror(errno));
	CHECK(ioctl(1234, FIOCLEX) < 0 && errno == EBADF, "bad descriptor: %s", strerror(errno));

	int left = -1;
	CHECK(ioctl(fd, FIONREAD, &left) == 0 && left == 7, "FIONREAD on a file: %d", left);
	CHECK(ioctl(fd, FIONREAD, (void *)4) < 0 && errno == EFAULT, "FIONREAD to a bad pointer: %s",
	      strerror(errno));

	CHECK(ioctl(fd, FIOCLEX) == 0 && (fcntl(fd, F_GETFD) & FD_CLOEXEC), "FIOCLEX");
	CHECK(ioctl(fd, FIONCLEX) == 0 && !(fcntl(fd, F_GETFD) & FD_CLOEXEC), "FIONCLEX");

	int on = 1, off = 0;
	CHECK(ioctl(fd, FIONBIO, &on) == 0 && (fcntl(fd, F_GETFL) & O_NONBLOCK), "FIONBIO on");
	CHECK(ioctl(fd, FIONBIO, &off) == 0 && !(fcntl(fd, F_GETFL) & O_NONBLOCK), "FIONBIO off");
	/* A regular file has no fasync: refused only when the state would change. */
	CHECK(ioctl(fd, FIOASYNC, &off) == 0, "FIOASYNC without a change: %s", strerror(errno));
	CHECK(ioctl(fd, FIOASYNC, &on) < 0 && errno == ENOTTY, "FIOASYNC on: %s", strerror(errno));

	long long qsize = -1;
	CHECK(ioctl(fd, QSIZE_CMD, &qsize) == 0 && qsize >= 0, "QSIZE_CMD: %s", strerror(errno));
	int bsz = 0;
	CHECK(ioctl(fd, GETBSZ_CMD, &bsz) == 0 && bsz == 4096, "FIGETBSZ: %d %s", bsz, strerror(errno));

	/* tmpfs has neither extent maps nor freezing. */
	uint32_t fm[8] = { 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0 };
	CHECK(ioctl(fd, FIEMAP_CMD, fm) < 0 && errno == EOPNOTSUPP, "FIEMAP: %s", strerror(errno));
	CHECK(ioctl(fd, FREEZE_CMD, 0) < 0 && errno == EOPNOTSUPP, "FIFREEZE: %s", strerror(errno));
	close(fd);
	unlink("/tmp-ioctl");

	/* A pipe counts its buffered bytes; a character device has no queried size. */
	int p[2], avail = -1;
	CHECK(pipe(p) == 0, "pipe");
	write(p[1], "abc", 3);
	CHECK(ioctl(p[0], FIONREAD, &avail) == 0 && avail == 3, "pipe FIONREAD %d", avail);
	close(p[0]);
	close(p[1]);
	int null = open("/dev/console", O_RDWR | O_NOCTTY);
	if (null >= 0) {
		CHECK(ioctl(null, QSIZE_CMD, &qsize) < 0 && errno == ENOTTY, "QSIZE_CMD on a device: %s",
		      strerror(errno));
		/* The console is a terminal: its settings read and write back. */
		CHECK(tcgetattr(null, &t) == 0, "TCGETS on the console: %s", strerror(errno));
		CHECK(tcsetattr(null, TCSANOW, &t) == 0, "TCSETS on the console: %s", strerror(errno));
		CHECK(ioctl(null, TCGETS, (void *)4) < 0 && errno == EFAULT, "TCGETS to a bad pointer: %s",
		      strerror(errno));
		struct winsize ws;
		CHECK(ioctl(null, TIOCGWINSZ, &ws) == 0, "TIOCGWINSZ: %s", strerror(errno));
		int ld = -1;
		CHECK(ioctl(null, TIOCGETD, &ld) == 0 && ld == 0, "TIOCGETD %d", ld);
		close(null);
	}

	/* The runner's console is nobody's controlling terminal. */
	mknod("/dev/tty", S_IFCHR | 0666, makedev(5, 0));
	int tty = open("/dev/tty", O_RDWR);
	CHECK(tty < 0 && errno == ENXIO, "/dev/tty without a terminal: %d %s", tty, strerror(errno));
	mknod("/dev/tty0", S_IFCHR | 0620, makedev(4, 0));
	int vt = open("/dev/tty0", O_RDWR);
	CHECK(vt < 0 && errno == ENODEV, "/dev/tty0 without virtual terminals: %d %s", vt,
	      strerror(errno));
	if (failures)
		return 1;
	printf("ioctl: passed\n");
	return 0;
}
