/*
 * Userfault descriptors: the handshake, registering anonymous ranges,
 * missing-page faults of other threads delivered as messages and resolved
 * by copy and zero-page requests, reading and polling the descriptor, the
 * SIGBUS feature, huge-page areas, closing under waiting faults, the fdinfo lines, and the
 * fork, remap, remove and unmap events.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                             \
	do {                                         \
		if (!(cond)) {                       \
			printf("uffd: FAILED: ");    \
			printf(__VA_ARGS__);         \
			printf("\n");                \
			failures++;                  \
		}                                    \
	} while (0)

#define ERRNO_IS(call, e) ((call) == -1 && errno == (e))
#define PAGE 4096UL

struct uffd_msg {
	uint8_t event, reserved1;
	uint16_t reserved2;
	uint32_t reserved3;
	union {
		struct {
			uint64_t flags, address;
			uint32_t ptid;
		} pagefault;
		uint64_t words[3];
	} arg;
} __attribute__((packed));

struct uffdio_api {
	uint64_t api, features, ioctls;
};
struct uffdio_range {
	uint64_t start, len;
};
struct uffdio_register {
	struct uffdio_range range;
	uint64_t mode, ioctls;
};
struct uffdio_copy {
	uint64_t dst, src, len, mode;
	int64_t copy;
};
struct uffdio_zeropage {
	struct uffdio_range range;
	uint64_t mode;
	int64_t zeropage;
};

_Static_assert(sizeof(struct uffd_msg) == 32, "message layout");
_Static_assert(sizeof(struct uffdio_copy) == 40, "copy layout");

#define UFFDIO_API 0xC018AA3FU
#define UFFDIO_REGISTER 0xC020AA00U
#define UFFDIO_UNREGISTER 0x8010AA01U
#define UFFDIO_WAKE 0x8010AA02U
#define UFFDIO_COPY 0xC028AA03U
#define UFFDIO_ZEROPAGE 0xC020AA04U

static int uffd_open(int flags) { return (int)syscall(SYS_userfaultfd, flags); }

/* A descriptor after a handshake with the given features. */
static int uffd_ready(int flags, uint64_t features)
{
	int fd = uffd_open(flags);
	struct uffdio_api api = {0xAA, features, 0};
	if (fd < 0 || ioctl(fd, UFFDIO_API, &api))
		return -1;
	return fd;
}

static int uffd_register(int fd, void *addr, size_t len, uint64_t *ioctls)
{
	struct uffdio_register r = {{(uintptr_t)addr, len}, 1, 0};
	int ret = ioctl(fd, UFFDIO_REGISTER, &r);
	if (ioctls)
		*ioctls = r.ioctls;
	return ret;
}

static void *map_anon(size_t len)
{
	return mmap(NULL, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

/* The areas that overlap [start, start + len). */
static int count_maps_in(void *start, size_t len)
{
	char line[256];
	int n = 0;
	FILE *f = fopen("/proc/self/maps", "r");
	if (!f)
		return -1;
	while (fgets(line, sizeof(line), f)) {
		unsigned long a, b;
		if (sscanf(line, "%lx-%lx", &a, &b) == 2 && a < (uintptr_t)start + len && b > (uintptr_t)start)
			n++;
	}
	fclose(f);
	return n;
}

static void test_handshake(void)
{
	int fd = uffd_open(O_CLOEXEC | O_NONBLOCK);
	struct uffdio_api api;
	char buf[32];

	CHECK(ERRNO_IS(uffd_open(1), EINVAL), "userfaultfd with a bad flag");
	CHECK(fd >= 0, "userfaultfd: %s", strerror(errno));
	CHECK(ERRNO_IS(read(fd, buf, sizeof(buf)), EINVAL), "read before the handshake");
	struct uffdio_range rng = {0x100000, PAGE};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_WAKE, &rng), EINVAL), "a request before the handshake");
	struct pollfd pfd = {fd, POLLIN, 0};
	CHECK(poll(&pfd, 1, 0) == 1 && pfd.revents == POLLERR, "poll before the handshake: %x", pfd.revents);

	struct {
		uint64_t api, features;
		int err;
	} bad[] = {{0xAB, 0, EINVAL}, {0xAA, 1, EINVAL}, {0xAA, 1ULL << 9, EINVAL}};
	for (size_t i = 0; i < sizeof(bad) / sizeof(bad[0]); i++) {
		api = (struct uffdio_api){bad[i].api, bad[i].features, 77};
		CHECK(ERRNO_IS(ioctl(fd, UFFDIO_API, &api), bad[i].err) && api.api == 0 && api.features == 0 &&
			      api.ioctls == 0,
		      "handshake %llx/%llx refused and zeroed", (long long)bad[i].api, (long long)bad[i].features);
	}
	api = (struct uffdio_api){0xAA, 0, 0};
	CHECK(ioctl(fd, UFFDIO_API, &api) == 0 && api.features == 0x1FE && api.ioctls == 0x8000000000000003ULL,
	      "handshake: features %llx ioctls %llx", (long long)api.features, (long long)api.ioctls);
	api = (struct uffdio_api){0xAA, 0, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_API, &api), EINVAL) && api.api == 0 && api.features == 0,
	      "a second handshake is refused and zeroed");
	CHECK(ERRNO_IS(ioctl(fd, 0xC018AA7FU, &api), EINVAL), "an unknown request");
	CHECK(ERRNO_IS(read(fd, buf, 31), EINVAL), "a 31-byte read");
	CHECK(ERRNO_IS(read(fd, buf, sizeof(buf)), EAGAIN), "a non-blocking read with nothing queued");
	CHECK(poll(&pfd, 1, 0) == 0, "poll with nothing queued");
	close(fd);
}

static void test_register(void)
{
	int fd = uffd_ready(0, 0), fd2 = uffd_ready(0, 0);
	uint64_t ioctls = 0;

	/* Two anonymous areas with a hole between them. */
	char *base = map_anon(5 * PAGE);
	munmap(base + 2 * PAGE, PAGE);
	CHECK(uffd_register(fd, base, 5 * PAGE, &ioctls) == 0 && ioctls == 0x1C,
	      "register across a hole: %s ioctls %llx", strerror(errno), (long long)ioctls);
	CHECK(uffd_register(fd, base, 5 * PAGE, NULL) == 0, "registering again with the same descriptor");
	CHECK(ERRNO_IS(uffd_register(fd2, base, PAGE, NULL), EBUSY), "a second descriptor");
	struct uffdio_range r = {(uintptr_t)base, 5 * PAGE};
	CHECK(ioctl(fd, UFFDIO_UNREGISTER, &r) == 0, "unregister");

	/* The middle of an area: split in three, merged back by unregistering. */
	char *area = map_anon(6 * PAGE);
	CHECK(count_maps_in(area, 6 * PAGE) == 1, "one area before");
	CHECK(uffd_register(fd, area + 2 * PAGE, 2 * PAGE, NULL) == 0, "register the middle");
	CHECK(count_maps_in(area, 6 * PAGE) == 3, "three areas after: %d", count_maps_in(area, 6 * PAGE));
	r = (struct uffdio_range){(uintptr_t)area + 2 * PAGE, 2 * PAGE};
	CHECK(ioctl(fd, UFFDIO_UNREGISTER, &r) == 0 && count_maps_in(area, 6 * PAGE) == 1,
	      "unregistering merges them back: %d", count_maps_in(area, 6 * PAGE));

	/* Refusals. */
	struct uffdio_register reg = {{(uintptr_t)area, PAGE}, 0, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_REGISTER, &reg), EINVAL), "mode 0");
	reg.mode = 2;
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_REGISTER, &reg), EINVAL), "write-protect mode");
	CHECK(ERRNO_IS(uffd_register(fd, area + 1, PAGE, NULL), EINVAL), "unaligned start");
	CHECK(ERRNO_IS(uffd_register(fd, area, 0, NULL), EINVAL), "zero length");
	CHECK(ERRNO_IS(uffd_register(fd, (void *)0x1000, PAGE, NULL), EINVAL), "below mmap_min_addr");
	char *hole = map_anon(PAGE);
	munmap(hole, PAGE);
	CHECK(ERRNO_IS(uffd_register(fd, hole, PAGE, NULL), EINVAL) || errno == ENOMEM, "a range with no area");
	mkdir("/uffd-ramfs", 0755);
	mount("ramfs", "/uffd-ramfs", "ramfs", 0, NULL);
	int tfd = open("/uffd-ramfs/f", O_RDWR | O_CREAT | O_TRUNC, 0600);
	ftruncate(tfd, PAGE);
	void *fmap = mmap(NULL, PAGE, PROT_READ, MAP_PRIVATE, tfd, 0);
	CHECK(ERRNO_IS(uffd_register(fd, fmap, PAGE, NULL), EINVAL), "a private mapping of a ramfs file");
	munmap(fmap, PAGE);
	close(tfd);
	umount("/uffd-ramfs");
	tfd = open("/uffd-file", O_RDWR | O_CREAT | O_TRUNC, 0600);
	ftruncate(tfd, PAGE);
	int rofd = open("/uffd-file", O_RDONLY);
	fmap = mmap(NULL, PAGE, PROT_READ, MAP_SHARED, rofd, 0);
	CHECK(ERRNO_IS(uffd_register(fd, fmap, PAGE, NULL), EPERM), "a shared mapping of a read-only descriptor");
	close(rofd);
	r = (struct uffdio_range){(uintptr_t)area, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_WAKE, &r), EINVAL), "wake with length 0");

	munmap(fmap, PAGE);
	close(tfd);
	unlink("/uffd-file");
	munmap(area, 6 * PAGE);
	munmap(base, 5 * PAGE);
	close(fd);
	close(fd2);
}

/* Faults of other threads. */

static volatile int fault_value;
static volatile int fault_write;

static void *toucher(void *arg)
{
	volatile char *p = (volatile char *)arg;
	if (fault_write)
		*p = 'w';
	fault_value = *p;
	return NULL;
}

static int read_msg(int fd, struct uffd_msg *msg)
{
	struct pollfd pfd = {fd, POLLIN, 0};
	if (poll(&pfd, 1, 5000) != 1 || !(pfd.revents & POLLIN))
		return -1;
	return (int)read(fd, msg, sizeof(*msg));
}

static void test_fault_and_copy(void)
{
	int fd = uffd_ready(O_NONBLOCK, 0);
	char *area = map_anon(4 * PAGE);
	static char src[4 * PAGE] __attribute__((aligned(4096)));
	struct uffd_msg msg;
	pthread_t t;

	CHECK(uffd_register(fd, area, 4 * PAGE, NULL) == 0, "register for faults");

	/* A write at an unaligned address of page 1, resolved by a copy. */
	memset(src, 'c', PAGE);
	fault_write = 1;
	pthread_create(&t, NULL, toucher, area + PAGE + 123);
	CHECK(read_msg(fd, &msg) == 32, "a fault message arrives");
	CHECK(msg.event == 0x12 && msg.arg.pagefault.flags == 1 &&
		      msg.arg.pagefault.address == (uintptr_t)(area + PAGE + 123) && msg.reserved1 == 0 &&
		      msg.arg.pagefault.ptid == 0,
	      "message: event %x flags %llx address %llx (want %lx)", msg.event,
	      (long long)msg.arg.pagefault.flags, (long long)msg.arg.pagefault.address,
	      (unsigned long)(area + PAGE + 123));
	struct pollfd pfd = {fd, POLLIN, 0};
	CHECK(poll(&pfd, 1, 0) == 0, "nothing more to read once the fault was read");
	struct uffdio_copy cp = {(uintptr_t)area + PAGE, (uintptr_t)src, PAGE, 0, 0};
	CHECK(ioctl(fd, UFFDIO_COPY, &cp) == 0 && cp.copy == (int64_t)PAGE, "copy: %s copy %lld", strerror(errno),
	      (long long)cp.copy);
	pthread_join(t, NULL);
	CHECK(fault_value == 'w' && area[PAGE] == 'c' && area[PAGE + 123] == 'w', "the writer resumed on the copied page");

	/* A read fault of page 2, resolved by a zero page. */
	fault_write = 0;
	pthread_create(&t, NULL, toucher, area + 2 * PAGE);
	CHECK(read_msg(fd, &msg) == 32 && msg.arg.pagefault.flags == 0 &&
		      msg.arg.pagefault.address == (uintptr_t)(area + 2 * PAGE),
	      "a read fault message");
	struct uffdio_zeropage zp = {{(uintptr_t)area + 2 * PAGE, PAGE}, 0, 0};
	CHECK(ioctl(fd, UFFDIO_ZEROPAGE, &zp) == 0 && zp.zeropage == (int64_t)PAGE, "zero page: %s", strerror(errno));
	pthread_join(t, NULL);
	CHECK(fault_value == 0, "the reader resumed on zeroes");

	/* Filling over present pages. */
	cp = (struct uffdio_copy){(uintptr_t)area + PAGE, (uintptr_t)src, 2 * PAGE, 0, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), EEXIST) && cp.copy == -EEXIST,
	      "a copy onto a present first page: copy %lld", (long long)cp.copy);
	/* Pages 0 and 1 of [3 pages from area - ...]: page 0 missing, page 1 present. */
	cp = (struct uffdio_copy){(uintptr_t)area, (uintptr_t)src, 2 * PAGE, 0, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), EAGAIN) && cp.copy == (int64_t)PAGE && area[0] == 'c',
	      "a copy stopping at a present page: copy %lld", (long long)cp.copy);

	/* Refused copies. */
	cp = (struct uffdio_copy){(uintptr_t)area + 3 * PAGE, (uintptr_t)src, PAGE, 2, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), EINVAL), "copy with an unknown mode");
	uint64_t wrapping[] = {0xfffff000ULL, 0xfffffffffffff000ULL, 0x100000000ULL};
	for (int i = 0; i < 3; i++) {
		cp = (struct uffdio_copy){(uintptr_t)area + 3 * PAGE, wrapping[i], PAGE, 0, 0};
		CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), EINVAL), "copy from %llx: a source beyond the address space",
		      (long long)wrapping[i]);
	}
	cp = (struct uffdio_copy){(uintptr_t)src, (uintptr_t)src, PAGE, 0, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), ENOENT), "copy outside a registered area");
	cp = (struct uffdio_copy){(uintptr_t)area + 3 * PAGE, 0x10000000, PAGE, 0, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), EFAULT), "copy from an unmapped source");
	munmap(area, 4 * PAGE);
	close(fd);
}

/* Shared memory: tmpfs files (shared and private mappings) and shared anonymous memory. */
static void test_shmem(void)
{
	int fd = uffd_ready(O_NONBLOCK, 0);
	static char src[PAGE] __attribute__((aligned(4096)));
	struct uffd_msg msg;
	pthread_t t;
	char buf[8];

	int tfd = open("/uffd-shm", O_RDWR | O_CREAT | O_TRUNC, 0600);
	ftruncate(tfd, 2 * PAGE);
	char *shared = mmap(NULL, 2 * PAGE, PROT_READ | PROT_WRITE, MAP_SHARED, tfd, 0);
	uint64_t ioctls = 0;
	CHECK(uffd_register(fd, shared, 2 * PAGE, &ioctls) == 0 && ioctls == 0x1C, "register a shared tmpfs mapping: %s",
	      strerror(errno));
	fault_write = 0;
	pthread_create(&t, NULL, toucher, shared + PAGE + 9);
	CHECK(read_msg(fd, &msg) == 32 && msg.arg.pagefault.address == (uintptr_t)(shared + PAGE + 9),
	      "a fault of the shared mapping");
	memset(src, 's', PAGE);
	struct uffdio_copy cp = {(uintptr_t)shared + PAGE, (uintptr_t)src, PAGE, 0, 0};
	CHECK(ioctl(fd, UFFDIO_COPY, &cp) == 0, "copy into the file: %s", strerror(errno));
	pthread_join(t, NULL);
	CHECK(fault_value == 's' && pread(tfd, buf, 4, PAGE + 100) == 4 && memcmp(buf, "ssss", 4) == 0,
	      "the copied page is the file's");
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), EEXIST), "a second copy onto the file's page");
	struct uffdio_zeropage zp = {{(uintptr_t)shared, PAGE}, 0, 0};
	CHECK(ioctl(fd, UFFDIO_ZEROPAGE, &zp) == 0 && shared[10] == 0 && pread(tfd, buf, 1, 10) == 1 && buf[0] == 0,
	      "zero page into the file: %s", strerror(errno));

	/* A private mapping of the file cannot be filled beyond its end. */
	ftruncate(tfd, PAGE);
	char *priv = mmap(NULL, 2 * PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE, tfd, 0);
	CHECK(uffd_register(fd, priv, 2 * PAGE, NULL) == 0, "register a private tmpfs mapping: %s", strerror(errno));
	cp = (struct uffdio_copy){(uintptr_t)priv + PAGE, (uintptr_t)src, PAGE, 0, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), EFAULT), "a private fill beyond the end of the file");
	munmap(priv, 2 * PAGE);
	munmap(shared, 2 * PAGE);
	close(tfd);
	unlink("/uffd-shm");

	/* Shared anonymous memory: a child process sees the page the manager filled. */
	char *anon = mmap(NULL, PAGE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	CHECK(uffd_register(fd, anon, PAGE, NULL) == 0, "register shared anonymous memory: %s", strerror(errno));
	cp = (struct uffdio_copy){(uintptr_t)anon, (uintptr_t)src, PAGE, 0, 0};
	CHECK(ioctl(fd, UFFDIO_COPY, &cp) == 0, "copy into shared anonymous memory");
	pid_t pid = fork();
	if (pid == 0)
		_exit(anon[77] == 's' ? 0 : 1);
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child sees the filled page");
	munmap(anon, PAGE);
	close(fd);
}

/* A number from /proc/meminfo, or -1. */
static long meminfo(const char *key)
{
	static char buf[4096];
	int fd = open("/proc/meminfo", O_RDONLY);
	ssize_t n = fd < 0 ? -1 : read(fd, buf, sizeof(buf) - 1);
	char *at;

	if (fd >= 0)
		close(fd);
	if (n <= 0)
		return -1;
	buf[n] = 0;
	at = strstr(buf, key);
	return at ? strtol(at + strlen(key), NULL, 10) : -1;
}

static int set_nr_hugepages(const char *n)
{
	int fd = open("/proc/sys/vm/nr_hugepages", O_WRONLY);
	int ok = fd >= 0 && write(fd, n, strlen(n)) == (ssize_t)strlen(n);

	if (fd >= 0)
		close(fd);
	return ok ? 0 : -1;
}

#define HPAGE (2UL << 20)

/* Huge-page areas: 2 MiB alignment, no zero pages, whole huge pages copied in. */
static void test_hugetlb(void)
{
	int fd = uffd_ready(O_NONBLOCK, 0);
	struct uffd_msg msg;
	uint64_t ioctls = 0;
	pthread_t t;

	CHECK(set_nr_hugepages("3") == 0 && meminfo("HugePages_Total:") == 3, "a pool of three huge pages");
	char *area = mmap(NULL, 2 * HPAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
	if (area == MAP_FAILED) {
		CHECK(0, "huge-page mapping: %s", strerror(errno));
		return;
	}
	CHECK(ERRNO_IS(uffd_register(fd, area + PAGE, HPAGE, NULL), EINVAL), "a huge-page area from a 4 KiB boundary");
	CHECK(ERRNO_IS(uffd_register(fd, area, HPAGE + PAGE, NULL), EINVAL), "a huge-page area to a 4 KiB boundary");
	CHECK(uffd_register(fd, area, 2 * HPAGE, &ioctls) == 0 && ioctls == 0xC,
	      "register a huge-page area: %s ioctls %llx", strerror(errno), (long long)ioctls);

	/* The source's first half is resident, its second half never touched. */
	char *src = mmap(NULL, HPAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	memset(src, 'h', HPAGE / 2);
	fault_write = 0;
	pthread_create(&t, NULL, toucher, area + HPAGE + 5);
	CHECK(read_msg(fd, &msg) == 32 && msg.arg.pagefault.address == (uintptr_t)(area + HPAGE + 5),
	      "a fault of the huge-page area");
	struct uffdio_zeropage zp = {{(uintptr_t)area + HPAGE, HPAGE}, 0, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_ZEROPAGE, &zp), EINVAL), "a zero fill of a huge page");
	struct uffdio_copy cp = {(uintptr_t)area + HPAGE, (uintptr_t)src, PAGE, 0, 0};
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), EINVAL), "a copy of part of a huge page");
	cp = (struct uffdio_copy){(uintptr_t)area + HPAGE, (uintptr_t)src, HPAGE, 0, 0};
	CHECK(ioctl(fd, UFFDIO_COPY, &cp) == 0 && cp.copy == (int64_t)HPAGE, "copy a huge page: %s copy %lld",
	      strerror(errno), (long long)cp.copy);
	pthread_join(t, NULL);
	CHECK(fault_value == 'h' && area[HPAGE + HPAGE / 2 - 1] == 'h' && area[2 * HPAGE - 1] == 0,
	      "the reader resumed on the copied huge page");
	CHECK(ERRNO_IS(ioctl(fd, UFFDIO_COPY, &cp), EEXIST), "a second copy onto the huge page");

	/* Shared huge pages: a child process sees the page the manager filled. */
	char *shared = mmap(NULL, HPAGE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
	CHECK(shared != MAP_FAILED && uffd_register(fd, shared, HPAGE, &ioctls) == 0 && ioctls == 0xC,
	      "register a shared huge-page area: %s", strerror(errno));
	cp = (struct uffdio_copy){(uintptr_t)shared, (uintptr_t)src, HPAGE, 0, 0};
	CHECK(ioctl(fd, UFFDIO_COPY, &cp) == 0, "copy into a shared huge page: %s", strerror(errno));
	pid_t pid = fork();
	if (pid == 0)
		_exit(shared[100] == 'h' && shared[HPAGE - 1] == 0 ? 0 : 1);
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child sees the filled huge page");

	/* Every page and reservation goes back to the pool. */
	munmap(shared, HPAGE);
	munmap(area, 2 * HPAGE);
	munmap(src, HPAGE);
	close(fd);
	CHECK(meminfo("HugePages_Free:") == 3 && meminfo("HugePages_Rsvd:") == 0, "pool after: free %ld reserved %ld",
	      meminfo("HugePages_Free:"), meminfo("HugePages_Rsvd:"));
	CHECK(set_nr_hugepages("0") == 0 && meminfo("HugePages_Total:") == 0, "the pool emptied");
}

/* Three threads fault at once; one 100-byte read returns their three messages. */
static void test_many_faults(void)
{
	int fd = uffd_ready(O_NONBLOCK, 0);
	char *area = map_anon(3 * PAGE);
	static char src[PAGE] __attribute__((aligned(4096)));
	struct uffd_msg msgs[4];
	pthread_t t[3];

	uffd_register(fd, area, 3 * PAGE, NULL);
	fault_write = 0;
	for (int i = 0; i < 3; i++)
		pthread_create(&t[i], NULL, toucher, area + i * PAGE);
	/* Until all three wait: fdinfo counts them. */
	char path[64], text[256];
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", fd);
	int pending = 0;
	for (int tries = 0; tries < 200 && pending < 3; tries++) {
		int ffd = open(path, O_RDONLY);
		ssize_t n = ffd < 0 ? -1 : read(ffd, text, sizeof(text) - 1);
		close(ffd);
		text[n > 0 ? n : 0] = 0;
		char *p = strstr(text, "pending:\t");
		pending = p ? atoi(p + 9) : 0;
		usleep(10000);
	}
	CHECK(pending == 3, "three faults pending: fdinfo says\n%s", text);
	CHECK(strstr(text, "total:\t3\nAPI:\taa:80000000:800000000000001f\n") != NULL, "fdinfo lines:\n%s", text);
	CHECK(read(fd, msgs, 100) == 96, "a 100-byte read returns three messages");
	int seen = 0;
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			if (msgs[i].event == 0x12 && msgs[i].arg.pagefault.address == (uintptr_t)(area + j * PAGE))
				seen |= 1 << j;
	CHECK(seen == 7, "one message per faulting page: %x", seen);
	int ffd = open(path, O_RDONLY);
	ssize_t n = read(ffd, text, sizeof(text) - 1);
	close(ffd);
	text[n > 0 ? n : 0] = 0;
	CHECK(strstr(text, "pending:\t0\ntotal:\t3\n") != NULL, "read faults are no longer pending:\n%s", text);

	/* One copy of three pages wakes all three. */
	static char src3[3 * PAGE] __attribute__((aligned(4096)));
	memset(src3, 'm', sizeof(src3));
	struct uffdio_copy cp = {(uintptr_t)area, (uintptr_t)src3, 3 * PAGE, 0, 0};
	CHECK(ioctl(fd, UFFDIO_COPY, &cp) == 0 && cp.copy == (int64_t)(3 * PAGE), "the three-page copy");
	for (int i = 0; i < 3; i++)
		pthread_join(t[i], NULL);
	(void)src;
	munmap(area, 3 * PAGE);
	close(fd);
}

/* Closing the descriptor under a waiting fault: the access is served normally. */
static void test_close_while_waiting(void)
{
	int fd = uffd_ready(0, 0);
	char *area = map_anon(PAGE);
	pthread_t t;

	uffd_register(fd, area, PAGE, NULL);
	fault_write = 1;
	fault_value = 0;
	pthread_create(&t, NULL, toucher, area);
	usleep(100 * 1000);
	CHECK(fault_value == 0, "the fault waits");
	close(fd);
	pthread_join(t, NULL);
	CHECK(fault_value == 'w' && area[0] == 'w', "after close the access went through");
	munmap(area, PAGE);
}

static sigjmp_buf bus_jmp;
static void on_sigbus(int sig) { siglongjmp(bus_jmp, 1); }

/* With the SIGBUS feature a missing page raises SIGBUS at once; the thread-id feature fills ptid. */
static void test_features(void)
{
	int fd = uffd_ready(O_NONBLOCK, 0x80);
	char *area = map_anon(PAGE);
	struct uffd_msg msg;
	char buf[32];

	uffd_register(fd, area, PAGE, NULL);
	signal(SIGBUS, on_sigbus);
	volatile int got_bus = 0;
	if (sigsetjmp(bus_jmp, 1) == 0)
		(void)*(volatile char *)area;
	else
		got_bus = 1;
	signal(SIGBUS, SIG_DFL);
	CHECK(got_bus, "the SIGBUS feature raises SIGBUS");
	CHECK(ERRNO_IS(read(fd, buf, sizeof(buf)), EAGAIN), "and queues nothing");
	close(fd);
	munmap(area, PAGE);

	fd = uffd_ready(O_NONBLOCK, 0x100);
	area = map_anon(PAGE);
	uffd_register(fd, area, PAGE, NULL);
	pthread_t t;
	fault_write = 0;
	pthread_create(&t, NULL, toucher, area);
	CHECK(read_msg(fd, &msg) == 32 && msg.arg.pagefault.ptid != 0 && (pid_t)msg.arg.pagefault.ptid != getpid(),
	      "the thread-id feature: ptid %u", msg.arg.pagefault.ptid);
	struct uffdio_zeropage zp = {{(uintptr_t)area, PAGE}, 0, 0};
	ioctl(fd, UFFDIO_ZEROPAGE, &zp);
	pthread_join(t, NULL);
	close(fd);
	munmap(area, PAGE);
}

/* Address-space events: a manager thread reads the message the main thread's change waits for. */

static int ev_fd;
static struct uffd_msg ev_msg;
static int ev_ret, ev_copy_errno;
static char *ev_copy_dst;

static void *event_reader(void *arg)
{
	struct pollfd pfd = {ev_fd, POLLIN, 0};
	static char src[PAGE] __attribute__((aligned(4096)));

	ev_ret = -1;
	if (poll(&pfd, 1, 5000) != 1)
		return NULL;
	/* While the event is pending, fills are refused. */
	struct uffdio_copy cp = {(uintptr_t)ev_copy_dst, (uintptr_t)src, PAGE, 0, 0};
	ev_copy_errno = ioctl(ev_fd, UFFDIO_COPY, &cp) ? errno : 0;
	ev_ret = (int)read(ev_fd, &ev_msg, sizeof(ev_msg));
	return NULL;
}

static void start_reader(pthread_t *t, int fd, char *copy_dst)
{
	ev_fd = fd;
	ev_copy_dst = copy_dst;
	memset(&ev_msg, 0, sizeof(ev_msg));
	pthread_create(t, NULL, event_reader, NULL);
}

static void test_events(void)
{
	pthread_t t;
	int status;

	/* Without the fork feature the child's copy of the area is untracked. */
	int fd = uffd_ready(O_NONBLOCK, 0);
	char *area = map_anon(2 * PAGE);
	uffd_register(fd, area, 2 * PAGE, NULL);
	pid_t pid = fork();
	if (pid == 0)
		_exit(area[0] == 0 ? 0 : 1);
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a child touching an untracked copy: status %x", status);
	close(fd);
	munmap(area, 2 * PAGE);

	/* With it: the fork message carries a descriptor through which the child's faults are served. */
	fd = uffd_ready(O_NONBLOCK, 0x2);
	area = map_anon(2 * PAGE);
	uffd_register(fd, area, 2 * PAGE, NULL);
	start_reader(&t, fd, area);
	pid = fork();
	if (pid == 0)
		_exit(area[PAGE + 5] == 'k' ? 0 : 1);
	pthread_join(t, NULL);
	CHECK(ev_ret == 32 && ev_msg.event == 0x13 && ev_copy_errno == EAGAIN,
	      "fork message: ret %d event %x copy errno %d", ev_ret, ev_msg.event, ev_copy_errno);
	int cfd = (int)(uint32_t)ev_msg.arg.words[0];
	struct uffd_msg msg;
	CHECK(read_msg(cfd, &msg) == 32 && msg.event == 0x12 && msg.arg.pagefault.address == (uintptr_t)(area + PAGE + 5),
	      "the child's fault arrives on the new descriptor %d", cfd);
	static char src[PAGE] __attribute__((aligned(4096)));
	memset(src, 'k', PAGE);
	struct uffdio_copy cp = {(uintptr_t)area + PAGE, (uintptr_t)src, PAGE, 0, 0};
	CHECK(ioctl(cfd, UFFDIO_COPY, &cp) == 0, "copy into the child: %s", strerror(errno));
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child read the copied page: status %x", status);
	CHECK(ERRNO_IS(read(fd, &msg, sizeof(msg)), EAGAIN), "the parent's descriptor saw nothing more");
	close(cfd);
	close(fd);
	munmap(area, 2 * PAGE);

	/* mremap, madvise removal and munmap, each with its feature. */
	fd = uffd_ready(O_NONBLOCK, 0x4 | 0x8 | 0x40);
	area = map_anon(4 * PAGE);
	uffd_register(fd, area, 4 * PAGE, NULL);
	char *dest = map_anon(4 * PAGE);
	start_reader(&t, fd, area);
	char *moved = mremap(area, 4 * PAGE, 4 * PAGE, MREMAP_MAYMOVE | MREMAP_FIXED, dest);
	pthread_join(t, NULL);
	CHECK(moved == dest && ev_ret == 32 && ev_msg.event == 0x14 && ev_msg.arg.words[0] == (uintptr_t)area &&
		      ev_msg.arg.words[1] == (uintptr_t)dest && ev_msg.arg.words[2] == 4 * PAGE,
	      "remap message: event %x from %llx to %llx len %llx", ev_msg.event, (long long)ev_msg.arg.words[0],
	      (long long)ev_msg.arg.words[1], (long long)ev_msg.arg.words[2]);

	start_reader(&t, fd, dest);
	CHECK(madvise(dest + PAGE, PAGE, MADV_DONTNEED) == 0, "madvise: %s", strerror(errno));
	pthread_join(t, NULL);
	CHECK(ev_ret == 32 && ev_msg.event == 0x15 && ev_msg.arg.words[0] == (uintptr_t)dest + PAGE &&
		      ev_msg.arg.words[1] == (uintptr_t)dest + 2 * PAGE,
	      "remove message: event %x", ev_msg.event);

	/* Two areas of one descriptor (split by a protection change): one message for the range. */
	mprotect(dest + 2 * PAGE, 2 * PAGE, PROT_READ);
	start_reader(&t, fd, dest);
	CHECK(munmap(dest, 4 * PAGE) == 0, "munmap");
	pthread_join(t, NULL);
	CHECK(ev_ret == 32 && ev_msg.event == 0x16 && ev_msg.arg.words[0] == (uintptr_t)dest &&
		      ev_msg.arg.words[1] == (uintptr_t)dest + 4 * PAGE,
	      "unmap message: event %x start %llx end %llx", ev_msg.event, (long long)ev_msg.arg.words[0],
	      (long long)ev_msg.arg.words[1]);
	CHECK(ERRNO_IS(read(fd, &msg, sizeof(msg)), EAGAIN), "only one unmap message");
	close(fd);

	/* Without the remap feature the moved memory is untracked. */
	fd = uffd_ready(O_NONBLOCK, 0);
	area = map_anon(PAGE);
	dest = map_anon(PAGE);
	uffd_register(fd, area, PAGE, NULL);
	moved = mremap(area, PAGE, PAGE, MREMAP_MAYMOVE | MREMAP_FIXED, dest);
	CHECK(moved == dest && moved[0] == 0, "a moved area without the feature is served normally");
	CHECK(ERRNO_IS(read(fd, &msg, sizeof(msg)), EAGAIN), "and reports nothing");
	munmap(dest, PAGE);
	close(fd);
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK))
		mount("proc", "/proc", "proc", 0, NULL);

	test_handshake();
	test_register();
	test_fault_and_copy();
	test_many_faults();
	test_shmem();
	test_hugetlb();
	test_close_while_waiting();
	test_features();
	test_events();

	if (failures)
		return 1;
	printf("uffd: passed\n");
	return 0;
}
