/*
 * The tmpfs root: file data through read, write, truncate and shared
 * mappings seen by another process; shared anonymous memory across fork;
 * fallocate, hole punching and the data/hole search; an unlinked file
 * that stays usable while open; statfs; directories and symbolic links.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("tmpfs: FAILED: ");     \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

#define PG 4096

static int all_zero(const unsigned char *p, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (p[i])
			return 0;
	return 1;
}

/* Runs fn in a child and returns its exit status (-1 if it did not exit). */
static int in_child(int (*fn)(void *), void *arg)
{
	int status;
	pid_t pid = fork();

	if (pid == 0)
		_exit(fn(arg));
	if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

static int store_hello(void *arg)
{
	memcpy((char *)arg + PG + 5, "hello", 5);
	return 7;
}

static void test_statfs(void)
{
	struct statfs st;

	CHECK(statfs("/", &st) == 0, "statfs: %s", strerror(errno));
	CHECK(st.f_type == 0x01021994, "f_type %#lx", (unsigned long)st.f_type);
	CHECK(st.f_bsize == PG, "f_bsize %ld", (long)st.f_bsize);
	CHECK(st.f_namelen == 255, "f_namelen %ld", (long)st.f_namelen);
	/* The default limit is half of memory: set, and not exhausted. */
	CHECK(st.f_blocks > 0 && st.f_bfree > 0 && st.f_bfree <= st.f_blocks,
	      "blocks %llu free %llu", (unsigned long long)st.f_blocks,
	      (unsigned long long)st.f_bfree);
	CHECK(st.f_files > 0 && st.f_ffree < st.f_files, "files %llu free %llu",
	      (unsigned long long)st.f_files, (unsigned long long)st.f_ffree);
}

static void test_file_and_shared_mapping(void)
{
	static unsigned char buf[2 * PG + 300], back[sizeof(buf)];
	int fd = open("tmpfs.dat", O_RDWR | O_CREAT | O_TRUNC, 0644);
	struct stat st;

	CHECK(fd >= 0, "open: %s", strerror(errno));
	for (size_t i = 0; i < sizeof(buf); i++)
		buf[i] = (unsigned char)(i * 13 + 1);
	CHECK(write(fd, buf, sizeof(buf)) == (ssize_t)sizeof(buf), "write");
	CHECK(pread(fd, back, sizeof(back), 0) == (ssize_t)sizeof(back) &&
	      memcmp(back, buf, sizeof(buf)) == 0, "read back");
	CHECK(pread(fd, back, 10, sizeof(buf)) == 0, "read at end of file");
	CHECK(pread(fd, back, 100, sizeof(buf) - 40) == 40, "read across end of file");
	CHECK(fstat(fd, &st) == 0 && st.st_blocks == 3 * 8, "st_blocks %ld for 3 pages",
	      (long)st.st_blocks);

	/* Truncation inside a page keeps the page and zeroes its tail; whole pages go. */
	CHECK(ftruncate(fd, PG + 100) == 0, "ftruncate down");
	CHECK(fstat(fd, &st) == 0 && st.st_blocks == 2 * 8, "st_blocks %ld after truncate",
	      (long)st.st_blocks);
	CHECK(ftruncate(fd, 2 * PG) == 0, "ftruncate up");
	CHECK(pread(fd, back, 2 * PG, 0) == 2 * PG && memcmp(back, buf, PG + 100) == 0 &&
	      all_zero(back + PG + 100, PG - 100), "bytes past the cut read as zeros");

	/* A shared mapping's stores in a child are seen by the parent's read. */
	unsigned char *map = mmap(NULL, 2 * PG, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	CHECK(map != MAP_FAILED, "mmap shared: %s", strerror(errno));
	if (map != MAP_FAILED) {
		CHECK(memcmp(map, buf, PG + 100) == 0, "mapping shows the file");
		CHECK(in_child(store_hello, map) == 7, "child ran");
		CHECK(pread(fd, back, 5, PG + 5) == 5 && memcmp(back, "hello", 5) == 0,
		      "read shows the child's store");
		CHECK(pwrite(fd, "later", 5, 50) == 5 && memcmp(map + 50, "later", 5) == 0,
		      "mapping shows a later write");
		munmap(map, 2 * PG);
	}
	close(fd);
	CHECK(unlink("tmpfs.dat") == 0, "unlink");
}

static void test_shared_anonymous(void)
{
	unsigned char *p = mmap(NULL, 4 * PG, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
				-1, 0);

	CHECK(p != MAP_FAILED, "mmap shared anonymous: %s", strerror(errno));
	if (p == MAP_FAILED)
		return;
	CHECK(all_zero(p, 4 * PG), "new shared anonymous memory is zero");
	p[0] = 1;
	CHECK(in_child(store_hello, p) == 7, "child ran");
	CHECK(memcmp(p + PG + 5, "hello", 5) == 0, "child's store seen by the parent");
	CHECK(p[0] == 1, "parent's store kept");
	munmap(p, 4 * PG);
}

static void test_fallocate_and_holes(void)
{

	static unsigned char back[4 * PG], data[PG];
	int fd = open("falloc.dat", O_RDWR | O_CREAT | O_TRUNC, 0644);
	struct stat st;
	int r;

	CHECK(fd >= 0, "open");
	memset(data, 0x5A, sizeof(data));

	/* Keep-size: blocks counted, size unchanged; the pages read as zeros. */
	r = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 2 * PG);
	CHECK(r == 0, "fallocate keep-size: %s", strerror(errno));
	CHECK(fstat(fd, &st) == 0 && st.st_size == 0 && st.st_blocks == 2 * 8,
	      "keep-size: size %lld blocks %ld", (long long)st.st_size, (long)st.st_blocks);

	/* Allocation grows the size and keeps data already there. */
	CHECK(pwrite(fd, data, PG, PG) == PG, "write page 1");
	CHECK(fallocate(fd, 0, 2 * PG, 2 * PG) == 0, "fallocate 2 more pages: %s", strerror(errno));
	CHECK(fallocate(fd, 0, PG, PG) == 0, "fallocate over written data");
	CHECK(fstat(fd, &st) == 0 && st.st_size == 4 * PG && st.st_blocks == 4 * 8,
	      "fallocate: size %lld blocks %ld", (long long)st.st_size, (long)st.st_blocks);
	CHECK(pread(fd, back, 4 * PG, 0) == 4 * PG && all_zero(back, PG) &&
	      memcmp(back + PG, data, PG) == 0 && all_zero(back + 2 * PG, 2 * PG),
	      "fallocated pages read as zeros, written page kept");

	/* Unwritten fallocated pages are holes to the search; written ones are data. */
	CHECK(lseek(fd, 0, SEEK_DATA) == PG, "SEEK_DATA from 0: %lld",
	      (long long)lseek(fd, 0, SEEK_DATA));
	CHECK(lseek(fd, PG, SEEK_HOLE) == 2 * PG, "SEEK_HOLE from the data page");
	CHECK(lseek(fd, 2 * PG, SEEK_DATA) < 0 && errno == ENXIO, "SEEK_DATA past the data");
	CHECK(lseek(fd, 4 * PG, SEEK_HOLE) < 0 && errno == ENXIO, "SEEK_HOLE at end of file");

	/* Punching: whole pages go, partial ones are zeroed in place; the size stays. */
	CHECK(pwrite(fd, data, PG, 2 * PG) == PG, "write page 2");
	r = fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, PG + 100, PG + 50);
	CHECK(r == 0, "punch hole: %s", strerror(errno));
	CHECK(pread(fd, back, 4 * PG, 0) == 4 * PG && memcmp(back + PG, data, 100) == 0 &&
	      all_zero(back + PG + 100, PG - 100) && all_zero(back + 2 * PG, 150) &&
	      memcmp(back + 2 * PG + 150, data, PG - 150) == 0, "punched bytes read as zeros");
	CHECK(fstat(fd, &st) == 0 && st.st_size == 4 * PG, "punch keeps the size");
	r = fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4 * PG);
	CHECK(r == 0 && fstat(fd, &st) == 0 && st.st_blocks == 0, "punching all frees all: %ld",
	      (long)st.st_blocks);
	CHECK(fallocate(fd, 0x10, 0, PG) < 0 && errno == EOPNOTSUPP, "unknown mode refused");
	close(fd);
	unlink("falloc.dat");
}

/* In a child: an unlinked file stays usable while open; the child's exit closes it. */
static int unlinked_child(void *arg)
{
	static unsigned char data[8 * PG], back[8 * PG];
	struct statfs *before = arg, during;
	int fd = open("gone.dat", O_RDWR | O_CREAT | O_TRUNC, 0600);

	CHECK(fd >= 0, "open");
	memset(data, 0x33, sizeof(data));
	CHECK(write(fd, data, sizeof(data)) == (ssize_t)sizeof(data), "write");
	CHECK(unlink("gone.dat") == 0, "unlink while open");
	CHECK(access("gone.dat", F_OK) < 0 && errno == ENOENT, "name gone");
	CHECK(pread(fd, back, sizeof(back), 0) == (ssize_t)sizeof(back) &&
	      memcmp(back, data, sizeof(data)) == 0, "data still readable");
	statfs("/", &during);
	CHECK(before->f_bfree - during.f_bfree == 8, "8 blocks in use, %lld",
	      (long long)(before->f_bfree - during.f_bfree));
	CHECK(before->f_ffree - during.f_ffree == 1, "1 inode in use, %lld",
	      (long long)(before->f_ffree - during.f_ffree));
	return failures ? 1 : 0;
}

static void test_unlinked_open_file(void)
{
	struct statfs before, after;

	statfs("/", &before);
	CHECK(in_child(unlinked_child, &before) == 0, "unlinked file in a child");
	statfs("/", &after);
	CHECK(after.f_bfree == before.f_bfree, "blocks come back at the last close: %llu, %llu",
	      (unsigned long long)before.f_bfree, (unsigned long long)after.f_bfree);
	CHECK(after.f_ffree == before.f_ffree, "the inode comes back at the last close: %llu, %llu",
	      (unsigned long long)before.f_ffree, (unsigned long long)after.f_ffree);
}

static void test_directories_and_links(void)
{
	static char longtarget[200], buf[300];
	struct stat st;
	ssize_t n;

	CHECK(mkdir("d1", 0755) == 0 && mkdir("d1/sub", 0755) == 0, "mkdir");
	CHECK(stat("d1", &st) == 0 && st.st_nlink == 3, "d1 links %ld", (long)st.st_nlink);
	CHECK(rmdir("d1") < 0 && errno == ENOTEMPTY, "rmdir of a non-empty directory");
	CHECK(mkdir("d2", 0755) == 0 && rename("d1/sub", "d2/sub") == 0, "rename a directory");
	CHECK(stat("d1", &st) == 0 && st.st_nlink == 2, "old parent links %ld", (long)st.st_nlink);
	CHECK(stat("d2", &st) == 0 && st.st_nlink == 3, "new parent links %ld", (long)st.st_nlink);

	int fd = open("d2/f", O_CREAT | O_WRONLY, 0644);
	CHECK(fd >= 0, "create");
	close(fd);
	CHECK(link("d2/f", "d1/g") == 0 && stat("d1/g", &st) == 0 && st.st_nlink == 2, "link");
	CHECK(unlink("d2/f") == 0 && stat("d1/g", &st) == 0 && st.st_nlink == 1, "unlink a name");

	/* Short targets are kept inline, long ones in a page: both read back. */
	CHECK(symlink("d1/g", "short") == 0, "short symlink");
	n = readlink("short", buf, sizeof(buf));
	CHECK(n == 4 && memcmp(buf, "d1/g", 4) == 0, "short readlink %zd", n);
	memset(longtarget, 'x', sizeof(longtarget) - 1);
	CHECK(symlink(longtarget, "long") == 0, "long symlink: %s", strerror(errno));
	n = readlink("long", buf, sizeof(buf));
	CHECK(n == (ssize_t)strlen(longtarget) && memcmp(buf, longtarget, (size_t)n) == 0,
	      "long readlink %zd", n);
	CHECK(lstat("long", &st) == 0 && st.st_size == (off_t)strlen(longtarget), "symlink size");
	CHECK(stat("short", &st) == 0 && S_ISREG(st.st_mode), "short symlink resolves");

	unlink("short");
	unlink("long");
	unlink("d1/g");
	CHECK(rmdir("d2/sub") == 0 && rmdir("d2") == 0 && rmdir("d1") == 0, "rmdir");
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	test_statfs();
	test_fallocate_and_holes();
	test_directories_and_links();
	/* The rest needs a second process. */
	if (!failures)
		printf("tmpfs: single-process checks passed\n");
	test_unlinked_open_file();
	test_shared_anonymous();
	test_file_and_shared_mapping();
	if (!failures)
		printf("tmpfs: passed\n");
	return failures ? 1 : 0;
}
