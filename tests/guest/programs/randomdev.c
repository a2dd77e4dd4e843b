/*
 * The random-number generator from user space: getrandom and its flags,
 * /dev/random and /dev/urandom reads, writes and poll, their ioctls with
 * and without privilege, and the files of /proc/sys/kernel/random. Each
 * part runs as a program of its own (randomdev PART), starting as root.
 * Device nodes are made in /tdev (major 1, minors 8 and 9).
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                \
	do {                                            \
		if (!(cond)) {                          \
			printf("randomdev: FAILED: ");  \
			printf(__VA_ARGS__);            \
			printf("\n");                   \
			fflush(stdout);                 \
			failures++;                     \
		}                                       \
	} while (0)

#define RNDGETENTCNT 0x80045200
#define RNDADDTOENTCNT 0x40045201
#define RNDGETPOOL 0x80085202
#define RNDADDENTROPY 0x40085203
#define RNDZAPENTCNT 0x5204
#define RNDCLEARPOOL 0x5206
#define RNDRESEEDCRNG 0x5207

static long getrandom_raw(void *buf, size_t len, unsigned int flags)
{
	long r = syscall(SYS_getrandom, buf, len, flags);

	return r < 0 ? -errno : r;
}

static int node(const char *name, int minor)
{
	char path[64];

	mkdir("/tdev", 0755);
	snprintf(path, sizeof(path), "/tdev/%s", name);
	if (mknod(path, S_IFCHR | 0666, makedev(1, minor)) && errno != EEXIST)
		CHECK(0, "mknod %s: %s", path, strerror(errno));
	return open(path, O_RDWR);
}

/* The whole text of a small file, or "" on failure. */
static const char *slurp(const char *path)
{
	static char buf[256];
	int fd = open(path, O_RDONLY);
	ssize_t n;

	buf[0] = 0;
	if (fd < 0)
		return buf;
	n = read(fd, buf, sizeof(buf) - 1);
	buf[n > 0 ? n : 0] = 0;
	close(fd);
	return buf;
}

static int entropy_avail(void)
{
	return atoi(slurp("/proc/sys/kernel/random/entropy_avail"));
}

/* The flag table, after readiness (the boot loader's seed made the generator ready). */
static void getrandom_flags(void)
{
	unsigned char a[16], b[16];
	static const struct {
		unsigned int flags;
		long want;
	} table[] = {
		{0, 16}, {1, 16}, {2, 16}, {3, 16}, {4, 16}, {5, 16},
		{6, -EINVAL}, {7, -EINVAL}, {8, -EINVAL}, {0x10, -EINVAL},
	};

	for (unsigned i = 0; i < sizeof(table) / sizeof(table[0]); i++) {
		long r = getrandom_raw(a, sizeof(a), table[i].flags);
		CHECK(r == table[i].want, "getrandom flags %u: %ld, want %ld", table[i].flags, r,
		      table[i].want);
	}
	CHECK(getrandom_raw(a, 0, 0) == 0, "getrandom of 0 bytes");
	CHECK(getrandom_raw((void *)16, 16, 0) == -EFAULT, "getrandom into a bad buffer");
	CHECK(getrandom_raw(a, sizeof(a), 1) == 16 && getrandom_raw(b, sizeof(b), 1) == 16 &&
		      memcmp(a, b, sizeof(a)),
	      "two getrandom calls give the same bytes");
	static unsigned char big[100000];
	CHECK(getrandom_raw(big, sizeof(big), 0) == (long)sizeof(big), "a 100000-byte getrandom");
}

/*
 * Booted with the boot loader's seed untrusted: before readiness a
 * non-blocking call fails with EAGAIN and an insecure one returns at once;
 * a blocking call waits for the jitter entropy, and after it nothing blocks.
 */
static void getrandom_before_ready(void)
{
	unsigned char a[16];
	int before = entropy_avail();

	CHECK(before < 256, "entropy_avail %d before any wait", before);
	CHECK(getrandom_raw(a, sizeof(a), 1) == -EAGAIN, "non-blocking getrandom before readiness");
	CHECK(getrandom_raw(a, sizeof(a), 4) == 16, "insecure getrandom before readiness");
	CHECK(getrandom_raw(a, sizeof(a), 5) == 16, "insecure non-blocking getrandom");
	CHECK(getrandom_raw(a, sizeof(a), 0) == 16, "blocking getrandom");
	CHECK(entropy_avail() == 256, "entropy_avail %d after readiness", entropy_avail());
	CHECK(getrandom_raw(a, sizeof(a), 1) == 16, "non-blocking getrandom after readiness");
}

static void urandom_reads(void)
{
	int fd = node("urandom", 9), rfd = node("random", 8);
	unsigned char a[64], b[64];
	static unsigned char big[200000];
	int before;

	CHECK(fd >= 0 && rfd >= 0, "open urandom/random: %s", strerror(errno));
	CHECK(read(fd, a, sizeof(a)) == sizeof(a) && read(fd, b, sizeof(b)) == sizeof(b) &&
		      memcmp(a, b, sizeof(a)),
	      "two urandom reads give the same bytes");
	CHECK(read(fd, a, 10) == 10, "a 10-byte read");
	CHECK(read(fd, a, 33) == 33, "a 33-byte read");
	CHECK(read(fd, big, sizeof(big)) == (ssize_t)sizeof(big), "a 200000-byte read");
	CHECK(read(rfd, a, 40) == 40, "a read of random after readiness");
	CHECK(read(fd, (void *)16, 8) == -1 && errno == EFAULT, "a read into a bad buffer");

	before = entropy_avail();
	CHECK(write(fd, "", 0) == 0, "a write of 0 bytes");
	CHECK(write(rfd, big, 5000) == 5000, "a write to random");
	CHECK(entropy_avail() == before, "a write credited entropy: %d -> %d", before,
	      entropy_avail());

	struct pollfd p = {rfd, POLLIN | POLLOUT, 0};
	CHECK(poll(&p, 1, 0) == 1 && p.revents == POLLIN, "poll of random: %#x", p.revents);
	close(fd);
	close(rfd);
}

struct entropy_record {
	int entropy_count;
	int buf_size;
	unsigned char buf[8];
};

static void ioctls(int as_root)
{
	int fd = node("urandom", 9);
	int count = -1, n = 8;
	struct entropy_record rec = {8, 8, {1, 2, 3, 4, 5, 6, 7, 8}};
	int want = as_root ? 0 : -EPERM;
#define IOC(cmd, arg) (ioctl(fd, cmd, arg) == 0 ? 0 : -errno)

	CHECK(fd >= 0, "open urandom");
	if (!as_root) {
		CHECK(setuid(1000) == 0, "setuid 1000");
		/* Still readable: the device node is 0666. */
	}
	CHECK(IOC(RNDGETENTCNT, &count) == 0 && count == 256, "RNDGETENTCNT: %d", count);
	CHECK(IOC(RNDADDTOENTCNT, &n) == want, "RNDADDTOENTCNT");
	CHECK(IOC(RNDADDENTROPY, &rec) == want, "RNDADDENTROPY");
	CHECK(IOC(RNDZAPENTCNT, 0) == want, "RNDZAPENTCNT");
	CHECK(IOC(RNDCLEARPOOL, 0) == want, "RNDCLEARPOOL");
	CHECK(IOC(RNDRESEEDCRNG, 0) == want, "RNDRESEEDCRNG");
	CHECK(IOC(RNDGETPOOL, &count) == -EINVAL, "reading the pool is refused");
	if (as_root) {
		int neg = -1;
		struct entropy_record bad = {-1, 1 << 30, {0}};

		CHECK(IOC(RNDADDTOENTCNT, &neg) == -EINVAL, "a negative count");
		CHECK(IOC(RNDADDENTROPY, &bad) == -EINVAL, "a negative count before the size");
		CHECK(IOC(RNDADDTOENTCNT, (void *)16) == -EFAULT, "a bad pointer");
		rec.buf_size = 1 << 20;
		CHECK(IOC(RNDADDENTROPY, &rec) == -EFAULT, "a record longer than its buffer");
		CHECK(IOC(RNDGETENTCNT, &count) == 0 && count == 256,
		      "ZAP and CLEAR leave the count: %d", count);
	}
	close(fd);
}

static void sysctl_files(void)
{
	char boot1[64], boot2[64], uuid1[64], uuid2[64];
	int fd;

	CHECK(!strcmp(slurp("/proc/sys/kernel/random/poolsize"), "256\n"), "poolsize \"%s\"",
	      slurp("/proc/sys/kernel/random/poolsize"));
	CHECK(!strcmp(slurp("/proc/sys/kernel/random/entropy_avail"), "256\n"), "entropy_avail");
	CHECK(!strcmp(slurp("/proc/sys/kernel/random/urandom_min_reseed_secs"), "60\n"),
	      "urandom_min_reseed_secs");

	fd = open("/proc/sys/kernel/random/write_wakeup_threshold", O_WRONLY);
	CHECK(fd >= 0 && write(fd, "100\n", 4) == 4, "writing write_wakeup_threshold: %s",
	      strerror(errno));
	close(fd);
	CHECK(!strcmp(slurp("/proc/sys/kernel/random/write_wakeup_threshold"), "256\n"),
	      "write_wakeup_threshold changed");

	strcpy(boot1, slurp("/proc/sys/kernel/random/boot_id"));
	strcpy(boot2, slurp("/proc/sys/kernel/random/boot_id"));
	strcpy(uuid1, slurp("/proc/sys/kernel/random/uuid"));
	strcpy(uuid2, slurp("/proc/sys/kernel/random/uuid"));
	CHECK(strlen(boot1) == 37 && boot1[8] == '-' && boot1[14] == '4' && boot1[36] == '\n',
	      "boot_id \"%s\"", boot1);
	CHECK(!strcmp(boot1, boot2), "boot_id changed: %s %s", boot1, boot2);
	CHECK(strlen(uuid1) == 37 && uuid1[14] == '4' && strchr("89ab", uuid1[19]),
	      "uuid \"%s\"", uuid1);
	CHECK(strcmp(uuid1, uuid2), "uuid did not change: %s", uuid1);
}

static const struct {
	const char *name;
	void (*fn)(void);
} parts[] = {
	{"getrandom", getrandom_flags},
	{"early", getrandom_before_ready},
	{"urandom", urandom_reads},
	{"sysctl", sysctl_files},
};

/* /proc, mounted once for all parts. */
static void mount_proc(void)
{
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK) && mount("proc", "/proc", "proc", 0, NULL))
		CHECK(0, "mount /proc: %s", strerror(errno));
}

int main(int argc, char **argv)
{
	umask(0);
	mount_proc();
	if (argc > 1 && !strcmp(argv[1], "ioctl-root"))
		ioctls(1);
	else if (argc > 1 && !strcmp(argv[1], "ioctl-user"))
		ioctls(0);
	else {
		unsigned i;

		for (i = 0; argc > 1 && i < sizeof(parts) / sizeof(parts[0]); i++) {
			if (!strcmp(argv[1], parts[i].name)) {
				parts[i].fn();
				break;
			}
		}
		if (argc < 2 || i == sizeof(parts) / sizeof(parts[0])) {
			printf("randomdev: FAILED: no part \"%s\"\n", argc > 1 ? argv[1] : "");
			return 2;
		}
	}
	if (!failures)
		printf("randomdev %s: passed\n", argv[1]);
	return failures ? 1 : 0;
}
