/*
 * The memory and misc character devices from user space: null, zero and
 * full; mem and port with their privilege, range and seek checks, and
 * mappings of mem; minors without a device; /proc/misc, an unregistered
 * misc minor, and the APM emulation's device and status file. Each part runs as a program of its
 * own (memdevs PART), starting as root; nodes are made in /tdev.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("memdevs: FAILED: ");   \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			fflush(stdout);                \
			failures++;                    \
		}                                      \
	} while (0)

/* The node (major, minor) opened with flags: a descriptor or -errno. */
static int open_node(int major, int minor, int flags)
{
	char path[64];
	int fd;

	mkdir("/tdev", 0755);
	snprintf(path, sizeof(path), "/tdev/c%d-%d", major, minor);
	if (mknod(path, S_IFCHR | 0666, makedev(major, minor)) && errno != EEXIST)
		CHECK(0, "mknod %s: %s", path, strerror(errno));
	fd = open(path, flags);
	return fd < 0 ? -errno : fd;
}

static int all_zero(const unsigned char *p, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (p[i])
			return 0;
	return 1;
}

static void sinks_and_sources(void)
{
	static unsigned char buf[10000];
	int null = open_node(1, 3, O_RDWR), zero = open_node(1, 5, O_RDWR);
	int full = open_node(1, 7, O_RDWR);

	CHECK(null >= 0 && zero >= 0 && full >= 0, "open null/zero/full");
	CHECK(read(null, buf, sizeof(buf)) == 0, "null reads empty");
	CHECK(write(null, buf, sizeof(buf)) == sizeof(buf), "null takes everything");
	CHECK(lseek(null, 100, SEEK_SET) == 0, "a seek of null stays at 0");
	int p[2];
	CHECK(pipe(p) == 0 && write(p[1], buf, 3000) == 3000, "a pipe of 3000 bytes");
	CHECK(splice(p[0], NULL, null, NULL, 5000, SPLICE_F_NONBLOCK) == 3000, "null takes a splice: %s",
	      strerror(errno));
	close(p[0]);
	close(p[1]);

	memset(buf, 0xAA, sizeof(buf));
	CHECK(read(zero, buf, sizeof(buf)) == sizeof(buf) && all_zero(buf, sizeof(buf)),
	      "zero reads zeros");
	CHECK(write(zero, buf, 123) == 123, "zero takes writes");

	memset(buf, 0xAA, sizeof(buf));
	CHECK(read(full, buf, 5000) == 5000 && all_zero(buf, 5000), "full reads zeros");
	CHECK(write(full, buf, 1) == -1 && errno == ENOSPC, "full refuses writes: %s",
	      strerror(errno));

	/* A shared mapping of zero is shared memory; a private one plain anonymous memory. */
	unsigned char *m = mmap(NULL, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE, zero, 0);
	CHECK(m != MAP_FAILED && all_zero(m, 8192), "a private mapping of zero");
	if (m != MAP_FAILED) {
		m[100] = 1;
		munmap(m, 8192);
	}
	close(null);
	close(zero);
	close(full);
}

/* Minors without a device, and mem and port as root. */
/*
 * Mappings of mem: RAM is refused, as is a range past the 40-bit physical
 * address space; the virt board's PL011 at 0x09000000 maps, shared or
 * private, and shows its PrimeCell identification bytes.
 */
static void mem_mappings(int mem)
{
	static const unsigned char cell_id[4] = {0x0d, 0xf0, 0x05, 0xb1};
	const int kinds[2] = {MAP_SHARED, MAP_PRIVATE};
	void *p;

	p = mmap(NULL, 4096, PROT_READ, MAP_SHARED, mem, 0x40001000);
	CHECK(p == MAP_FAILED && errno == EPERM, "mapping RAM: %s", strerror(errno));
	p = mmap(NULL, 4096, PROT_READ, MAP_SHARED, mem, 1LL << 40);
	CHECK(p == MAP_FAILED && errno == EINVAL, "mapping past 40 bits: %s", strerror(errno));
	for (int k = 0; k < 2; k++) {
		volatile unsigned int *uart = mmap(NULL, 4096, PROT_READ, kinds[k], mem, 0x09000000);
		CHECK(uart != MAP_FAILED, "mapping the UART (%d): %s", k, strerror(errno));
		if (uart == MAP_FAILED)
			continue;
		for (int i = 0; i < 4; i++)
			CHECK((uart[(0xff0 >> 2) + i] & 0xff) == cell_id[i], "UART cell id %d (%d): %#x", i, k,
			      uart[(0xff0 >> 2) + i]);
		munmap((void *)uart, 4096);
	}
}

static void mem_and_port(void)
{
	static const int none[] = {0, 2, 6, 10, 12, 200};
	unsigned char b[16];
	int mem, port;

	for (unsigned i = 0; i < sizeof(none) / sizeof(none[0]); i++) {
		int fd = open_node(1, none[i], O_RDONLY);
		CHECK(fd == -ENXIO, "minor %d opens: %d", none[i], fd);
	}

	mem = open_node(1, 1, O_RDWR);
	CHECK(mem >= 0, "root opens mem: %d", mem);
	/* Below RAM: outside the range mem serves. */
	CHECK(pread(mem, b, 4, 0x1000) == -1 && errno == EFAULT, "mem below RAM: %s",
	      strerror(errno));
	/* RAM itself is forbidden, reading and writing. */
	CHECK(pread(mem, b, 4, 0x40001000) == -1 && errno == EPERM, "mem in RAM: %s",
	      strerror(errno));
	CHECK(pwrite(mem, b, 4, 0x40001000) == -1 && errno == EPERM, "mem write in RAM: %s",
	      strerror(errno));
	CHECK(lseek(mem, 0, SEEK_END) == -1 && errno == EINVAL, "mem SEEK_END");
	CHECK(lseek(mem, 0x40000000, SEEK_SET) == 0x40000000 &&
		      lseek(mem, 0x10, SEEK_CUR) == 0x40000010,
	      "mem SEEK_SET and SEEK_CUR");
	CHECK(lseek(mem, -1, SEEK_SET) == -1 && errno == EOVERFLOW, "mem seek to -1: %s",
	      strerror(errno));
	mem_mappings(mem);
	close(mem);

	port = open_node(1, 4, O_RDWR);
	CHECK(port >= 0, "root opens port: %d", port);
	CHECK(lseek(port, 65536, SEEK_SET) == 65536 && read(port, b, 4) == 0,
	      "port reads nothing past 65535");
	close(port);

	/* Without CAP_SYS_RAWIO neither opens, although the nodes are 0666. */
	CHECK(setuid(1000) == 0, "setuid");
	CHECK(open_node(1, 1, O_RDONLY) == -EPERM, "mem for a user");
	CHECK(open_node(1, 4, O_RDONLY) == -EPERM, "port for a user");
}

static int file_has_line(const char *path, const char *line)
{
	char buf[4096];
	int fd = open(path, O_RDONLY);
	ssize_t n;

	if (fd < 0)
		return 0;
	n = read(fd, buf, sizeof(buf) - 1);
	close(fd);
	buf[n > 0 ? n : 0] = 0;
	for (char *p = strtok(buf, "\n"); p; p = strtok(NULL, "\n"))
		if (!strcmp(p, line))
			return 1;
	return 0;
}

#define APM_IOC_SUSPEND 0x4102

static void misc_and_apm(void)
{
	unsigned short ev[4];
	int fd, r;
	char status[128] = "";

	CHECK(file_has_line("/proc/misc", "134 apm_bios"), "/proc/misc lacks apm_bios");
	/* Nobody answers minor 200: the module request finds nothing. */
	CHECK(open_node(10, 200, O_RDONLY) == -ENODEV, "an unregistered misc minor");

	fd = open("/proc/apm", O_RDONLY);
	CHECK(fd >= 0 && read(fd, status, sizeof(status) - 1) > 0, "read /proc/apm");
	close(fd);
	CHECK(!strcmp(status, "1.13 1.2 0x02 0xff 0xff 0xff -1% -1 ?\n"), "/proc/apm \"%s\"", status);

	fd = open_node(10, 134, O_RDWR | O_NONBLOCK);
	CHECK(fd >= 0, "open apm_bios: %d", fd);
	CHECK(read(fd, ev, 1) == -1 && errno == EINVAL, "a 1-byte read");
	CHECK(read(fd, ev, sizeof(ev)) == -1 && errno == EAGAIN, "a read of no events");
	CHECK(ioctl(fd, 0x4101) == -1 && errno == EINVAL, "an unknown ioctl");
	/* No platform offers suspend to RAM. */
	r = ioctl(fd, APM_IOC_SUSPEND);
	CHECK(r == -1 && errno == EINVAL, "a suspend request: %d %s", r, strerror(errno));
	close(fd);

	fd = open_node(10, 134, O_RDONLY);
	CHECK(ioctl(fd, APM_IOC_SUSPEND) == -1 && errno == EPERM, "a read-only opener's suspend");
	close(fd);
	CHECK(setuid(1000) == 0, "setuid");
	fd = open_node(10, 134, O_RDWR);
	CHECK(ioctl(fd, APM_IOC_SUSPEND) == -1 && errno == EPERM, "a user's suspend");
	close(fd);
}

/* With "apm=off" the emulation is not there. */
static void apm_off(void)
{
	CHECK(!file_has_line("/proc/misc", "134 apm_bios"), "apm_bios registered");
	CHECK(access("/proc/apm", F_OK) == -1, "/proc/apm exists");
	CHECK(open_node(10, 134, O_RDONLY) == -ENODEV, "apm_bios opens");
}

static const struct {
	const char *name;
	void (*fn)(void);
} parts[] = {
	{"sinks", sinks_and_sources},
	{"mem", mem_and_port},
	{"misc", misc_and_apm},
	{"apm-off", apm_off},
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
	for (unsigned i = 0; argc > 1 && i < sizeof(parts) / sizeof(parts[0]); i++) {
		if (strcmp(argv[1], parts[i].name))
			continue;
		parts[i].fn();
		if (!failures)
			printf("memdevs %s: passed\n", parts[i].name);
		return failures ? 1 : 0;
	}
	printf("memdevs: FAILED: no part \"%s\"\n", argc > 1 ? argv[1] : "");
	return 2;
}
