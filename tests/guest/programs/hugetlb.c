/*
 * Huge pages. With a pool from the boot command line: the pool's counters
 * in /proc/meminfo and /proc/sys/vm, reservations at mmap and their
 * consumption at the first touch, a private page copied in a forked
 * child and a shared one seen by it, the owner's write after fork with the
 * pool exhausted (the child loses the page and gets SIGBUS), EINVAL for munmap and mprotect inside
 * a huge page, rights changed on whole pages, ENOMEM beyond the pool,
 * SIGBUS for an unreserved fault with the pool exhausted, a mounted
 * instance's files (truncate, fallocate, holes, read, SIGBUS past the end,
 * the size limit) and resizing through the sysctl. Without a pool:
 * MAP_HUGETLB is refused with ENOMEM.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#define HP (2UL << 20)

static int failures;

#define CHECK(cond, ...)                                       \
	do {                                                   \
		if (!(cond)) {                                 \
			printf("hugetlb: FAILED: %d: ", __LINE__); \
			printf(__VA_ARGS__);                   \
			printf("\n");                          \
			failures++;                            \
		}                                              \
	} while (0)

static sigjmp_buf fault_jmp;
static volatile int fault_sig;

static void on_fault(int sig, siginfo_t *si, void *ctx)
{
	fault_sig = sig;
	siglongjmp(fault_jmp, 1);
}

/* Stores (or loads) one byte; returns the signal it raised, 0 if none. */
static int touch(volatile char *p, int write, char val)
{
	fault_sig = 0;
	if (sigsetjmp(fault_jmp, 1) == 0) {
		if (write)
			*p = val;
		else
			(void)*p;
	}
	return fault_sig;
}

static char procbuf[8192];

static int read_proc(const char *file)
{
	int fd = open(file, O_RDONLY), n = 0, r;

	if (fd < 0)
		return -1;
	while (n < (int)sizeof(procbuf) - 1 && (r = read(fd, procbuf + n, sizeof(procbuf) - 1 - n)) > 0)
		n += r;
	close(fd);
	procbuf[n] = 0;
	return n;
}

/* The number after key in a /proc file, -1 if absent. */
static long proc_value(const char *file, const char *key)
{
	char *at;

	if (read_proc(file) < 0 || !(at = strstr(procbuf, key)))
		return -1;
	return strtol(at + strlen(key), NULL, 10);
}

struct pool {
	long total, free, rsvd, surp;
};

static struct pool pool(void)
{
	struct pool p;

	p.total = proc_value("/proc/meminfo", "HugePages_Total:");
	p.free = proc_value("/proc/meminfo", "HugePages_Free:");
	p.rsvd = proc_value("/proc/meminfo", "HugePages_Rsvd:");
	p.surp = proc_value("/proc/meminfo", "HugePages_Surp:");
	return p;
}

#define CHECK_POOL(t, f, r, s)                                                              \
	do {                                                                                \
		struct pool p_ = pool();                                                    \
		CHECK(p_.total == (t) && p_.free == (f) && p_.rsvd == (r) && p_.surp == (s), \
		      "pool total/free/rsvd/surp %ld/%ld/%ld/%ld, want %d/%d/%d/%d", p_.total,  \
		      p_.free, p_.rsvd, p_.surp, (t), (f), (r), (s));                        \
	} while (0)

static void *huge_map(size_t len, int prot, int extra)
{
	return mmap(NULL, len, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB | extra, -1, 0);
}

static int write_sysctl(const char *file, const char *value)
{
	int fd = open(file, O_WRONLY), ok;

	if (fd < 0)
		return -errno;
	ok = write(fd, value, strlen(value)) == (ssize_t)strlen(value) ? 0 : -errno;
	close(fd);
	return ok;
}

/* The boot pool of 4 pages: counters, a reservation, its consumption, the usage line. */
static void test_reserve_and_fault(void)
{
	char *p;
	static unsigned char vec[1024];

	CHECK_POOL(4, 4, 0, 0);
	CHECK(proc_value("/proc/meminfo", "Hugepagesize:") == 2048, "Hugepagesize");

	/* A length inside one huge page rounds up to it. */
	p = huge_map(HP + 1, PROT_READ | PROT_WRITE, 0);
	CHECK(p != MAP_FAILED, "mmap 2 huge pages: %d", errno);
	if (p == MAP_FAILED)
		return;
	CHECK(((unsigned long)p & (HP - 1)) == 0, "address %p not 2 MiB aligned", p);
	/* Private mappings reserve their whole size at once. */
	CHECK_POOL(4, 4, 2, 0);

	CHECK(touch(p + 5000, 1, 0x5a) == 0, "write fault");
	CHECK(p[0] == 0 && p[5000] == 0x5a && p[HP - 1] == 0, "a new huge page is zeroed");
	CHECK_POOL(4, 3, 1, 0);
	CHECK(proc_value("/proc/self/status", "HugetlbPages:") == 2048, "HugetlbPages %ld kB",
	      proc_value("/proc/self/status", "HugetlbPages:"));
	/* One byte per base page: the whole first huge page is resident, the second not. */
	CHECK(mincore(p, 2 * HP, vec) == 0 && vec[0] == 1 && vec[511] == 1 && vec[512] == 0 &&
		      vec[1023] == 0,
	      "mincore over the huge pages: %d %d %d %d", vec[0], vec[511], vec[512], vec[1023]);

	/* Unmapping gives back the page and the unused reservation. */
	CHECK(munmap(p, 2 * HP) == 0, "munmap");
	CHECK_POOL(4, 4, 0, 0);
	CHECK(proc_value("/proc/self/status", "HugetlbPages:") == 0, "HugetlbPages after munmap");
}

/* The child's write copies the page; the parent keeps its contents. */
static void test_fork_copies_private_page(void)
{
	char *p = huge_map(HP, PROT_READ | PROT_WRITE, 0);
	pid_t pid;
	int status;

	CHECK(p != MAP_FAILED, "mmap: %d", errno);
	if (p == MAP_FAILED)
		return;
	memset(p, 'P', HP);
	pid = fork();
	if (pid == 0) {
		int bad = p[HP - 1] != 'P';

		/* The child owns no reservation: the copy comes from the unreserved pages. */
		memset(p, 'C', HP);
		bad |= p[12345] != 'C';
		_exit(bad);
	}
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "child saw the parent's page and wrote its own copy: %#x", status);
	CHECK(p[0] == 'P' && p[HP - 1] == 'P', "parent's page changed by the child");
	/* Another process reads huge-page memory through the page walk. */
	pid = fork();
	if (pid == 0) {
		char buf[64];
		struct iovec local = {buf, sizeof(buf)}, remote = {p + HP - 32, sizeof(buf)};
		pid_t parent = getppid();

		memset(buf, 0, sizeof(buf));
		/* The range runs past the mapping's end: only its first 32 bytes are read. */
		_exit(process_vm_readv(parent, &local, 1, &remote, 1, 0) != 32 || buf[31] != 'P');
	}
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "process_vm_readv of the parent's huge page: %#x", status);
	CHECK(mremap(p, HP, 2 * HP, MREMAP_MAYMOVE) == MAP_FAILED && errno == EINVAL,
	      "mremap of a huge-page mapping: %d", errno);
	/* Back to the parent's one page once the child's copy is gone. */
	CHECK_POOL(4, 3, 0, 0);
	munmap(p, HP);
}

/*
 * With the pool exhausted, the owner of a private page still writes it
 * after fork: the page is taken from the child, whose next touch is SIGBUS.
 */
static void test_owner_keeps_page_after_fork(void)
{
	char *p = huge_map(HP, PROT_READ | PROT_WRITE, 0);
	char *rest = huge_map(3 * HP, PROT_READ | PROT_WRITE, 0);
	int go[2], status;
	char c = 0;
	pid_t pid;

	CHECK(p != MAP_FAILED && rest != MAP_FAILED, "mmap: %d", errno);
	if (p == MAP_FAILED || rest == MAP_FAILED)
		return;
	p[0] = 'o';
	for (int i = 0; i < 3; i++)
		rest[i * HP] = 1;
	CHECK_POOL(4, 0, 0, 0);
	if (pipe(go))
		return;
	pid = fork();
	if (pid == 0) {
		/* Touch the page only once the owner has written it. */
		close(go[1]);
		_exit(read(go[0], &c, 1) != 1 || touch(p, 0, 0) != SIGBUS);
	}
	/* The copy-on-write finds no page: the child's mapping of this one goes. */
	CHECK(touch(p, 1, 'O') == 0 && p[0] == 'O', "the owner's write after fork");
	CHECK(write(go[1], "x", 1) == 1, "pipe");
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "the child's touch after losing the page: %#x", status);
	close(go[0]);
	close(go[1]);
	munmap(p, HP);
	munmap(rest, 3 * HP);
	CHECK_POOL(4, 4, 0, 0);
}

/* Splits inside a huge page fail; whole pages change rights. */
static void test_alignment_and_protection(void)
{
	char *p = huge_map(2 * HP, PROT_READ | PROT_WRITE, 0);

	CHECK(p != MAP_FAILED, "mmap: %d", errno);
	if (p == MAP_FAILED)
		return;
	p[0] = 1;
	CHECK(munmap(p + 4096, 4096) == -1 && errno == EINVAL, "munmap inside a huge page: %d",
	      errno);
	CHECK(mprotect(p, 4096, PROT_READ) == -1 && errno == EINVAL,
	      "mprotect inside a huge page: %d", errno);
	CHECK(mprotect(p, HP, PROT_READ) == 0, "mprotect of a whole huge page: %d", errno);
	CHECK(touch(p + 100, 1, 2) == SIGSEGV, "write to a read-only huge page");
	CHECK(touch(p + 100, 0, 0) == 0 && p[0] == 1, "read of a read-only huge page");
	CHECK(touch(p + HP, 1, 3) == 0, "the second huge page stays writable");
	CHECK(mprotect(p, HP, PROT_READ | PROT_WRITE) == 0 && touch(p + 100, 1, 4) == 0,
	      "write after restoring the rights");
	CHECK(munmap(p, HP) == 0, "munmap of the first huge page");
	CHECK(p[HP] == 3, "the second huge page keeps its contents");
	munmap(p + HP, HP);
	CHECK_POOL(4, 4, 0, 0);
}

/* Beyond the pool: a reservation is refused; an unreserved fault gets SIGBUS. */
static void test_pool_exhausted(void)
{
	char *all, *extra;

	CHECK(huge_map(5 * HP, PROT_READ | PROT_WRITE, 0) == MAP_FAILED && errno == ENOMEM,
	      "5 huge pages from a pool of 4: %d", errno);
	CHECK_POOL(4, 4, 0, 0);

	all = huge_map(4 * HP, PROT_READ | PROT_WRITE, 0);
	CHECK(all != MAP_FAILED, "the whole pool: %d", errno);
	extra = huge_map(HP, PROT_READ | PROT_WRITE, MAP_NORESERVE);
	CHECK(extra != MAP_FAILED, "MAP_NORESERVE reserves nothing: %d", errno);
	CHECK_POOL(4, 4, 4, 0);
	if (extra != MAP_FAILED)
		CHECK(touch(extra, 1, 1) == SIGBUS, "unreserved fault with every page promised");
	if (all != MAP_FAILED) {
		for (int i = 0; i < 4; i++)
			CHECK(touch(all + i * HP, 1, 1) == 0, "reserved fault %d", i);
		CHECK_POOL(4, 0, 0, 0);
		munmap(all, 4 * HP);
	}
	if (extra != MAP_FAILED)
		munmap(extra, HP);
	CHECK_POOL(4, 4, 0, 0);
}

/*
 * A mounted instance with a size limit of 2 pages: a file sized by
 * ftruncate and fallocate, mapped shared and read back with read, SIGBUS
 * past its end, the limit refusing a third page, and the mount errors.
 */
static void test_hugetlbfs(void)
{
	static char buf[256];
	struct statfs st;
	char *p;
	int fd, fd2;

	mkdir("/hp", 0755);
	CHECK(mount("none", "/hp", "hugetlbfs", 0, "pagesize=1G") == -1 && errno == EINVAL,
	      "an unsupported page size: %d", errno);
	CHECK(mount("none", "/hp", "hugetlbfs", 0, "size=2M,min_size=4M") == -1 && errno == EINVAL,
	      "a minimum above the maximum: %d", errno);
	CHECK(mount("none", "/hp", "hugetlbfs", 0, "size=4M,mode=1777") == 0, "mount: %d", errno);
	fd = open("/hp/f", O_CREAT | O_RDWR, 0600);
	CHECK(fd >= 0, "create: %d", errno);
	if (fd < 0)
		goto out;
	CHECK(ftruncate(fd, 3 << 20) == -1 && errno == EINVAL, "a size off the huge page: %d", errno);
	CHECK(ftruncate(fd, HP) == 0, "ftruncate: %d", errno);
	CHECK(write(fd, "x", 1) == -1, "write to a huge-page file");

	p = mmap(NULL, HP, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	CHECK(p != MAP_FAILED, "mmap shared: %d", errno);
	if (p != MAP_FAILED) {
		CHECK(touch(p + 100, 1, 'H') == 0, "write inside the file");
		CHECK(pread(fd, buf, sizeof(buf), 0) == sizeof(buf) && buf[100] == 'H' && buf[0] == 0,
		      "read sees the mapped write");
		CHECK(pread(fd, buf, sizeof(buf), HP) == 0, "read at the end");
		munmap(p, HP);
	}
	/* A read-only mapping longer than the file does not grow it: past the end is SIGBUS. */
	p = mmap(NULL, 2 * HP, PROT_READ, MAP_SHARED, fd, 0);
	CHECK(p != MAP_FAILED, "mmap past the end: %d", errno);
	if (p != MAP_FAILED) {
		CHECK(touch(p + 100, 0, 0) == 0 && p[100] == 'H', "the file's page mapped again");
		CHECK(touch(p + HP, 0, 0) == SIGBUS, "read past the end of the file");
		munmap(p, 2 * HP);
	}
	/* The second page comes from fallocate; the instance is then full. */
	CHECK(fallocate(fd, 0, HP, HP) == 0, "fallocate: %d", errno);
	CHECK(lseek(fd, 0, SEEK_END) == (off_t)(2 * HP), "fallocate grew the file");
	CHECK(statfs("/hp", &st) == 0 && st.f_blocks == 2 && st.f_bfree == 0 && st.f_bsize == (long)HP,
	      "statfs: %ld blocks %ld free", (long)st.f_blocks, (long)st.f_bfree);
	fd2 = open("/hp/g", O_CREAT | O_RDWR, 0600);
	CHECK(fd2 >= 0 && fallocate(fd2, 0, 0, HP) == -1 && errno == ENOSPC,
	      "a third page beyond the instance's size: %d", errno);
	if (fd2 >= 0)
		close(fd2);
	CHECK_POOL(4, 2, 0, 0);
	/* A hole of 3 MiB from 1 MiB covers only the second page. */
	CHECK(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, HP / 2, 3 * HP / 2) == 0,
	      "punch: %d", errno);
	CHECK(lseek(fd, 0, SEEK_END) == (off_t)(2 * HP), "the punch keeps the size");
	CHECK_POOL(4, 3, 0, 0);
	CHECK(pread(fd, buf, sizeof(buf), 0) == sizeof(buf) && buf[100] == 'H',
	      "the first page stays");
	/* Truncating to 0 gives the pages back. */
	CHECK(ftruncate(fd, 0) == 0, "truncate to 0: %d", errno);
	CHECK_POOL(4, 4, 0, 0);
	close(fd);
	unlink("/hp/f");
	unlink("/hp/g");
out:
	CHECK(umount("/hp") == 0, "umount: %d", errno);
	CHECK_POOL(4, 4, 0, 0);
	/* A percentage is of the configured pool: half of 4 pages. */
	CHECK(mount("none", "/hp", "hugetlbfs", 0, "size=50%") == 0, "mount size=50%%: %d", errno);
	CHECK(statfs("/hp", &st) == 0 && st.f_blocks == 2, "size=50%%: %ld blocks",
	      (long)st.f_blocks);
	umount("/hp");
}

/* A shared anonymous huge page is the same page in the child. */
static void test_shared_anonymous(void)
{
	char *p = mmap(NULL, HP, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_HUGETLB,
		       -1, 0);
	pid_t pid;
	int status;

	CHECK(p != MAP_FAILED, "mmap shared: %d", errno);
	if (p == MAP_FAILED)
		return;
	CHECK_POOL(4, 4, 1, 0);
	p[0] = 'a';
	pid = fork();
	if (pid == 0) {
		p[HP - 1] = 'c';
		_exit(p[0] != 'a');
	}
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "child: %#x", status);
	CHECK(p[HP - 1] == 'c', "the parent sees the child's write");
	CHECK_POOL(4, 3, 0, 0);
	munmap(p, HP);
	CHECK_POOL(4, 4, 0, 0);
}

/* The sysctl shrinks and grows the pool; pages in use stay as surplus. */
static void test_resize(void)
{
	char *p;

	if (access("/proc/sys/vm", F_OK)) {
		printf("hugetlb: no /proc/sys: resizing not checked\n");
		return;
	}
	CHECK(proc_value("/proc/sys/vm/nr_hugepages", "") == 4, "nr_hugepages %ld",
	      proc_value("/proc/sys/vm/nr_hugepages", ""));
	CHECK(write_sysctl("/proc/sys/vm/nr_hugepages", "2") == 0, "shrink to 2");
	CHECK_POOL(2, 2, 0, 0);
	CHECK(write_sysctl("/proc/sys/vm/nr_hugepages", "5") == 0, "grow to 5");
	CHECK_POOL(5, 5, 0, 0);

	p = huge_map(HP, PROT_READ | PROT_WRITE, 0);
	CHECK(p != MAP_FAILED, "mmap: %d", errno);
	if (p == MAP_FAILED)
		return;
	p[0] = 1;
	/* Shrinking to 0 keeps the page in use, as a surplus page. */
	CHECK(write_sysctl("/proc/sys/vm/nr_hugepages", "0") == 0, "shrink to 0");
	CHECK_POOL(1, 0, 0, 1);
	CHECK(proc_value("/proc/sys/vm/nr_hugepages", "") == 0, "persistent size 0");
	/* A surplus page leaves the pool as soon as it is freed. */
	munmap(p, HP);
	CHECK_POOL(0, 0, 0, 0);
	CHECK(huge_map(HP, PROT_READ, 0) == MAP_FAILED && errno == ENOMEM, "empty pool: %d", errno);

	/* With an overcommit limit, surplus pages come on demand. */
	CHECK(write_sysctl("/proc/sys/vm/nr_overcommit_hugepages", "1") == 0, "overcommit 1");
	p = huge_map(HP, PROT_READ | PROT_WRITE, 0);
	CHECK(p != MAP_FAILED, "a surplus page for the reservation: %d", errno);
	CHECK_POOL(1, 1, 1, 1);
	if (p != MAP_FAILED)
		munmap(p, HP);
	CHECK_POOL(0, 0, 0, 0);
	write_sysctl("/proc/sys/vm/nr_overcommit_hugepages", "0");
}

int main(void)
{
	struct sigaction sa;
	struct pool p;

	/* Every line reaches the console at once, also when a later step hangs. */
	setvbuf(stdout, NULL, _IONBF, 0);
	memset(&sa, 0, sizeof(sa));
	sa.sa_sigaction = on_fault;
	sa.sa_flags = SA_SIGINFO | SA_NODEFER;
	sigaction(SIGSEGV, &sa, NULL);
	sigaction(SIGBUS, &sa, NULL);
	mkdir("/proc", 0555);
	mount("proc", "/proc", "proc", 0, NULL);

	p = pool();
	if (p.total == 0) {
		CHECK(huge_map(HP, PROT_READ | PROT_WRITE, 0) == MAP_FAILED && errno == ENOMEM,
		      "MAP_HUGETLB without a pool: %d", errno);
		CHECK(huge_map(HP, PROT_READ, 0x3f << 26) == MAP_FAILED && errno == EINVAL,
		      "an unknown huge page size: %d", errno);
		printf("hugetlb: no pool: %s\n", failures ? "FAILED" : "passed");
		return failures != 0;
	}
	test_reserve_and_fault();
	test_fork_copies_private_page();
	test_owner_keeps_page_after_fork();
	test_alignment_and_protection();
	test_pool_exhausted();
	test_hugetlbfs();
	test_shared_anonymous();
	test_resize();
	printf("hugetlb: %s\n", failures ? "FAILED" : "passed");
	return failures != 0;
}
