/*
 * Memory files and their seals: the flag and name rules of memfd_create,
 * close-on-exec, the name under /proc, sealing refused without the
 * allow-sealing flag, each seal's effect on writes, size changes and
 * shared mappings, the write seal refused while a writable shared mapping
 * exists or a page is held by a pipe, and memory files on huge pages.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("memfd: FAILED: ");     \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

#define MFD_HUGE_2MB (21U << 26)

static long memfd(const void *name, unsigned int flags)
{
	return syscall(SYS_memfd_create, name, flags);
}

/* The error of a call that is expected to fail, or 0 if it succeeded. */
static int err_of(long ret)
{
	return ret < 0 ? errno : 0;
}

static void check_flags_and_names(void)
{
	static const struct {
		unsigned int flags;
		int err;
	} cases[] = {
		{ 0, 0 },
		{ MFD_CLOEXEC | MFD_ALLOW_SEALING, 0 },
		{ 8, EINVAL },                    /* unknown bit */
		{ MFD_HUGE_2MB, EINVAL },         /* a size without the huge-page flag */
		{ MFD_HUGETLB | MFD_HUGE_2MB, 0 },
		{ MFD_HUGETLB | 0x100, EINVAL },  /* unknown bit beside the huge-page flag */
		{ MFD_HUGETLB | (30U << 26), ENODEV }, /* no pool of 1 GiB pages */
	};
	char name[300];
	long fd;

	for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		fd = memfd("flags", cases[i].flags);
		CHECK(err_of(fd) == cases[i].err, "flags %#x: error %d, expected %d", cases[i].flags,
		      err_of(fd), cases[i].err);
		if (fd >= 0)
			close((int)fd);
	}

	/* 249 bytes fit behind the prefix, 250 do not. */
	memset(name, 'n', sizeof(name));
	name[249] = 0;
	fd = memfd(name, 0);
	CHECK(fd >= 0, "249-byte name: %s", strerror(errno));
	if (fd >= 0)
		close((int)fd);
	name[249] = 'n';
	name[250] = 0;
	CHECK(memfd(name, 0) < 0 && errno == EINVAL, "250-byte name: %s", strerror(errno));
	CHECK(memfd((void *)16, 0) < 0 && errno == EFAULT, "unreadable name: %s", strerror(errno));
}

static void check_cloexec_and_name(void)
{
	char link[64], target[128];
	long fd = memfd("shown", MFD_CLOEXEC);
	long plain = memfd("plain", 0);
	ssize_t n;

	CHECK(fd >= 0 && plain >= 0, "memfd_create: %s", strerror(errno));
	CHECK(fcntl((int)fd, F_GETFD) == FD_CLOEXEC, "MFD_CLOEXEC not close-on-exec");
	CHECK(fcntl((int)plain, F_GETFD) == 0, "close-on-exec without MFD_CLOEXEC");
	snprintf(link, sizeof(link), "/proc/self/fd/%ld", fd);
	n = readlink(link, target, sizeof(target) - 1);
	if (n >= 0)
		target[n] = 0;
	CHECK(n >= 0 && strcmp(target, "/memfd:shown (deleted)") == 0, "fd link: %s",
	      n >= 0 ? target : strerror(errno));
	close((int)fd);
	close((int)plain);
}

static void check_seals(void)
{
	char buf[8192], back[16];
	long fd = memfd("sealed", MFD_ALLOW_SEALING);
	long unsealable = memfd("unsealable", 0);
	char path[64];
	void *map;
	int ro;

	CHECK(fd >= 0 && unsealable >= 0, "memfd_create: %s", strerror(errno));

	/* Without allow-sealing the file is sealed against sealing from the start. */
	CHECK(fcntl((int)unsealable, F_GET_SEALS) == F_SEAL_SEAL, "unsealable seals");
	CHECK(fcntl((int)unsealable, F_ADD_SEALS, F_SEAL_WRITE) < 0 && errno == EPERM,
	      "sealing an unsealable file: %s", strerror(errno));
	close((int)unsealable);

	CHECK(fcntl((int)fd, F_GET_SEALS) == 0, "a new sealable file has seals");
	CHECK(fcntl((int)fd, F_ADD_SEALS, 0x10) < 0 && errno == EINVAL, "unknown seal bit");
	memset(buf, 'a', sizeof(buf));
	CHECK(write((int)fd, buf, sizeof(buf)) == (ssize_t)sizeof(buf), "write: %s", strerror(errno));

	/* A read-only descriptor of the same file cannot add seals but reads them. */
	snprintf(path, sizeof(path), "/proc/self/fd/%ld", fd);
	ro = open(path, O_RDONLY);
	CHECK(ro >= 0, "reopen read-only: %s", strerror(errno));
	CHECK(fcntl(ro, F_ADD_SEALS, F_SEAL_GROW) < 0 && errno == EPERM, "sealing read-only: %s",
	      strerror(errno));
	CHECK(fcntl(ro, F_GET_SEALS) == 0, "seals through the read-only descriptor");

	/* Shrinking sealed: growing and writing still work. */
	CHECK(fcntl((int)fd, F_ADD_SEALS, F_SEAL_SHRINK) == 0, "add shrink: %s", strerror(errno));
	CHECK(ftruncate((int)fd, 4096) < 0 && errno == EPERM, "shrink after the shrink seal");
	CHECK(ftruncate((int)fd, 12288) == 0, "grow after the shrink seal: %s", strerror(errno));

	/* Growing sealed: writes inside the file work, past its end they do not. */
	CHECK(fcntl((int)fd, F_ADD_SEALS, F_SEAL_GROW) == 0, "add grow: %s", strerror(errno));
	CHECK(ftruncate((int)fd, 16384) < 0 && errno == EPERM, "grow after the grow seal");
	CHECK(pwrite((int)fd, "b", 1, 12288) < 0 && errno == EPERM, "write past the end");
	CHECK(pwrite((int)fd, "b", 1, 100) == 1, "write inside: %s", strerror(errno));
	CHECK(fallocate((int)fd, 0, 0, 20000) < 0 && errno == EPERM, "fallocate past the end");

	/* The write seal is refused while a writable shared mapping exists. */
	map = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, (int)fd, 0);
	CHECK(map != MAP_FAILED, "shared mapping: %s", strerror(errno));
	CHECK(fcntl((int)fd, F_ADD_SEALS, F_SEAL_WRITE) < 0 && errno == EBUSY,
	      "write seal beside a writable mapping: %s", strerror(errno));
	CHECK(fcntl((int)fd, F_GET_SEALS) == (F_SEAL_SHRINK | F_SEAL_GROW), "seals after EBUSY");
	if (map != MAP_FAILED) {
		/* The mapping shares the page with read. */
		memcpy(map, "mapped", 6);
		CHECK(pread((int)fd, back, 6, 0) == 6 && memcmp(back, "mapped", 6) == 0,
		      "read does not see the mapping's store");
		munmap(map, 4096);
	}

	CHECK(fcntl((int)fd, F_ADD_SEALS, F_SEAL_WRITE) == 0, "add write: %s", strerror(errno));
	CHECK(pwrite((int)fd, "c", 1, 0) < 0 && errno == EPERM, "write after the write seal");
	CHECK(mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, (int)fd, 0) == MAP_FAILED &&
		      errno == EPERM,
	      "writable shared mapping after the write seal");
	map = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE, (int)fd, 0);
	CHECK(map != MAP_FAILED && memcmp(map, "mapped", 6) == 0, "private mapping after the seal");
	if (map != MAP_FAILED) {
		memcpy(map, "copied", 6);
		CHECK(pread((int)fd, back, 6, 0) == 6 && memcmp(back, "mapped", 6) == 0,
		      "a private store reached the sealed file");
		munmap(map, 4096);
	}
	CHECK(ftruncate((int)fd, 12288) == 0, "truncate to the same size");

	/* The seal of seals ends all sealing. */
	CHECK(fcntl((int)fd, F_ADD_SEALS, F_SEAL_SEAL) == 0, "add seal: %s", strerror(errno));
	CHECK(fcntl((int)fd, F_ADD_SEALS, 0) < 0 && errno == EPERM, "adding after the seal seal");
	CHECK(fcntl((int)fd, F_GET_SEALS) == (F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE),
	      "final seals %#x", fcntl((int)fd, F_GET_SEALS));
	close(ro);
	close((int)fd);

	/* A file of another kind has no seals. */
	{
		int pipefd[2];

		CHECK(pipe(pipefd) == 0, "pipe: %s", strerror(errno));
		CHECK(fcntl(pipefd[1], F_GET_SEALS) < 0 && errno == EINVAL, "seals of a pipe");
		CHECK(fcntl(pipefd[1], F_ADD_SEALS, F_SEAL_GROW) < 0 && errno == EINVAL,
		      "sealing a pipe");
		close(pipefd[0]);
		close(pipefd[1]);
	}
}

static double now(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* A page held by a pipe after its mapping is gone keeps the write seal off. */
static void check_pinned_page(void)
{
	long fd = memfd("pinned", MFD_ALLOW_SEALING);
	char back[4096];
	struct iovec iov;
	int pipefd[2];
	double t;
	char *map;

	CHECK(fd >= 0 && ftruncate((int)fd, 4096) == 0, "memfd: %s", strerror(errno));
	CHECK(pipe(pipefd) == 0, "pipe: %s", strerror(errno));
	map = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, (int)fd, 0);
	CHECK(map != MAP_FAILED, "mmap: %s", strerror(errno));
	if (map == MAP_FAILED)
		return;
	memset(map, 'p', 4096);
	iov.iov_base = map;
	iov.iov_len = 4096;
	CHECK(vmsplice(pipefd[1], &iov, 1, 0) == 4096, "vmsplice: %s", strerror(errno));
	munmap(map, 4096);

	t = now();
	CHECK(fcntl((int)fd, F_ADD_SEALS, F_SEAL_WRITE) < 0 && errno == EBUSY,
	      "write seal over a pinned page: %s", strerror(errno));
	t = now() - t;
	CHECK(t > 0.1 && t < 1.0, "the wait for pins took %.3f s", t);
	CHECK(fcntl((int)fd, F_GET_SEALS) == 0, "seals after the failed wait");
	/* The failed seal left writable mappings allowed. */
	map = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, (int)fd, 0);
	CHECK(map != MAP_FAILED, "writable mapping after the failed seal: %s", strerror(errno));
	if (map != MAP_FAILED)
		munmap(map, 4096);

	CHECK(read(pipefd[0], back, sizeof(back)) == 4096 && back[0] == 'p', "pipe contents");
	CHECK(fcntl((int)fd, F_ADD_SEALS, F_SEAL_WRITE) == 0, "write seal after the pipe drained: %s",
	      strerror(errno));
	close(pipefd[0]);
	close(pipefd[1]);
	close((int)fd);
}

/* A memory file on huge pages: the pool backs it, and the grow seal holds. */
static void check_hugetlb(void)
{
	const size_t huge = 2u << 20;
	long fd = memfd("huge", MFD_HUGETLB | MFD_ALLOW_SEALING);
	char *map;

	CHECK(fd >= 0, "huge memfd: %s", strerror(errno));
	if (fd < 0)
		return;
	CHECK(ftruncate((int)fd, huge) == 0, "ftruncate: %s", strerror(errno));
	map = mmap(NULL, huge, PROT_READ | PROT_WRITE, MAP_SHARED, (int)fd, 0);
	CHECK(map != MAP_FAILED, "mmap: %s", strerror(errno));
	if (map != MAP_FAILED) {
		map[0] = 'h';
		map[huge - 1] = 'e';
		munmap(map, huge);
		map = mmap(NULL, huge, PROT_READ, MAP_SHARED, (int)fd, 0);
		CHECK(map != MAP_FAILED && map[0] == 'h' && map[huge - 1] == 'e', "huge page contents");
		if (map != MAP_FAILED)
			munmap(map, huge);
	}
	CHECK(fcntl((int)fd, F_ADD_SEALS, F_SEAL_GROW) == 0, "add grow: %s", strerror(errno));
	CHECK(ftruncate((int)fd, 2 * huge) < 0 && errno == EPERM, "grow a sealed huge file");
	CHECK(fcntl((int)fd, F_GET_SEALS) == F_SEAL_GROW, "huge seals");
	close((int)fd);
}

int main(void)
{
	mkdir("/proc", 0555);
	CHECK(mount("proc", "/proc", "proc", 0, NULL) == 0 || errno == EBUSY, "mount proc: %s",
	      strerror(errno));
	check_flags_and_names();
	check_cloexec_and_name();
	check_seals();
	check_pinned_page();
	check_hugetlb();
	if (failures)
		return 1;
	printf("memfd: passed\n");
	return 0;
}
