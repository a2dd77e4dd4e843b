/*
 * kernfs extended attributes and file handles (starts as root): trusted.*
 * attributes on sysfs nodes kept beyond their inodes, the refusals of
 * other name spaces and of unprivileged users; file handles of a kernfs
 * hierarchy that supports them (the modtest_kernfs module) round-trip,
 * go stale when the node is removed or the generation is wrong, and sysfs
 * refuses to make them.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                 \
	do {                                             \
		if (!(cond)) {                           \
			printf("kernfs_attrs: FAILED: "); \
			printf(__VA_ARGS__);             \
			printf("\n");                    \
			failures++;                      \
		}                                        \
	} while (0)

#define ERRNO_IS(call, e) ((call) == -1 && errno == (e))

#define NODE "/sys/kernel"
#define FILE_NODE "/sys/kernel/uevent_seqnum"

static void sysfs_xattrs(void)
{
	char value[64], list[256];
	ssize_t n;
	struct stat st;

	CHECK(stat(FILE_NODE, &st) == 0, "%s: %s", FILE_NODE, strerror(errno));
	CHECK(setxattr(NODE, "trusted.dir", "on a directory", 14, 0) == 0, "trusted on a directory: %s",
	      strerror(errno));
	CHECK(setxattr(FILE_NODE, "trusted.one", "first", 5, 0) == 0, "trusted on a file: %s", strerror(errno));
	CHECK(setxattr(FILE_NODE, "trusted.two", "second", 6, XATTR_CREATE) == 0, "a second attribute");
	CHECK(ERRNO_IS(setxattr(FILE_NODE, "trusted.two", "x", 1, XATTR_CREATE), EEXIST), "XATTR_CREATE twice");
	CHECK(ERRNO_IS(setxattr(FILE_NODE, "trusted.none", "x", 1, XATTR_REPLACE), ENODATA), "XATTR_REPLACE of none");
	/* No other name space is kept; security labels need a security module. */
	CHECK(ERRNO_IS(setxattr(FILE_NODE, "user.x", "x", 1, 0), EOPNOTSUPP), "user.* on sysfs");
	CHECK(ERRNO_IS(setxattr(FILE_NODE, "security.x", "x", 1, 0), EOPNOTSUPP), "security.* without a module");

	/* The inode is dropped when unused; a new one finds the node's attributes. */
	n = getxattr(FILE_NODE, "trusted.one", value, sizeof(value));
	CHECK(n == 5 && memcmp(value, "first", 5) == 0, "trusted.one read back: %zd", n);
	n = getxattr(NODE, "trusted.dir", value, sizeof(value));
	CHECK(n == 14 && memcmp(value, "on a directory", 14) == 0, "trusted.dir read back: %zd", n);
	CHECK(getxattr(FILE_NODE, "trusted.two", NULL, 0) == 6, "size query");
	CHECK(ERRNO_IS(getxattr(FILE_NODE, "trusted.two", value, 3), ERANGE), "short buffer");
	n = listxattr(FILE_NODE, list, sizeof(list));
	CHECK(n == (ssize_t)sizeof("trusted.one") + (ssize_t)sizeof("trusted.two") &&
		      memmem(list, (size_t)n, "trusted.one", 12) && memmem(list, (size_t)n, "trusted.two", 12),
	      "list: %zd", n);
	CHECK(removexattr(FILE_NODE, "trusted.two") == 0, "remove");
	CHECK(ERRNO_IS(getxattr(FILE_NODE, "trusted.two", value, sizeof(value)), ENODATA), "removed");

	/* trusted.* is for administrators only: not even readable by others. */
	pid_t pid = fork();
	if (pid == 0) {
		if (setuid(1000))
			_exit(2);
		if (!ERRNO_IS(setxattr(FILE_NODE, "trusted.three", "x", 1, 0), EPERM))
			_exit(3);
		if (getxattr(FILE_NODE, "trusted.one", value, sizeof(value)) >= 0)
			_exit(4);
		_exit(0);
	}
	int status;
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "unprivileged user, step %d", WEXITSTATUS(status));
	removexattr(FILE_NODE, "trusted.one");
	removexattr(NODE, "trusted.dir");
}

struct handle {
	uint32_t bytes;
	int type;
	uint32_t words[8];
};

static int name_to_handle(const char *path, struct handle *h)
{
	int mnt_id;

	h->bytes = sizeof(h->words);
	return (int)syscall(SYS_name_to_handle_at, AT_FDCWD, path, h, &mnt_id, 0);
}

static int open_handle(int mount_fd, struct handle *h, int flags)
{
	return (int)syscall(SYS_open_by_handle_at, mount_fd, h, flags);
}

static const char *read_fd(int fd)
{
	static char buf[64];
	ssize_t n = read(fd, buf, sizeof(buf) - 1);

	buf[n > 0 ? n : 0] = 0;
	return buf;
}

#define MNT "/kernfstest"

static void load_module(void)
{
	int fd = open("/lib/modules/modtest_kernfs.ko", O_RDONLY);

	CHECK(fd >= 0 && syscall(SYS_finit_module, fd, "", 0) == 0, "load modtest_kernfs: %s", strerror(errno));
	close(fd);
}

static void file_handles(void)
{
	struct handle hf, hd, hv, bad;
	int mfd, fd;

	load_module();
	mkdir(MNT, 0755);
	CHECK(mount("none", MNT, "kernfstest", 0, NULL) == 0, "mount kernfstest: %s", strerror(errno));
	mfd = open(MNT, O_RDONLY | O_DIRECTORY);

	CHECK(name_to_handle(MNT "/d/f", &hf) == 0 && hf.type == 1 && hf.bytes == 8,
	      "handle of a file: %s type %d bytes %u", strerror(errno), hf.type, hf.bytes);
	CHECK(name_to_handle(MNT "/d", &hd) == 0, "handle of a directory");
	CHECK(name_to_handle(MNT "/victim", &hv) == 0, "handle of the victim");
	fd = open_handle(mfd, &hf, O_RDONLY);
	CHECK(fd >= 0 && strcmp(read_fd(fd), "f\n") == 0, "open the file by handle: %s", strerror(errno));
	close(fd);
	fd = open_handle(mfd, &hd, O_RDONLY | O_DIRECTORY);
	CHECK(fd >= 0, "open the directory by handle: %s", strerror(errno));
	CHECK(fd < 0 || faccessat(fd, "f", R_OK, 0) == 0, "the directory's file through it");
	close(fd);

	/* A wrong generation and an unknown number are stale. */
	bad = hf;
	bad.words[1] ^= 0x40;
	CHECK(ERRNO_IS(open_handle(mfd, &bad, O_RDONLY), ESTALE), "wrong generation");
	bad = hf;
	bad.words[0] = 0;
	CHECK(ERRNO_IS(open_handle(mfd, &bad, O_RDONLY), ESTALE), "inode number 0");
	bad.words[0] = 0x7ffffff0;
	CHECK(ERRNO_IS(open_handle(mfd, &bad, O_RDONLY), ESTALE), "an unknown inode number");

	/* Once the node is removed its handle is stale, however the inode cache stands. */
	fd = open_handle(mfd, &hv, O_RDONLY);
	CHECK(fd >= 0 && strcmp(read_fd(fd), "victim\n") == 0, "open the victim by handle");
	close(fd);
	fd = open(MNT "/remove", O_WRONLY);
	CHECK(fd >= 0 && write(fd, "1", 1) == 1, "remove the victim: %s", strerror(errno));
	close(fd);
	CHECK(ERRNO_IS(open_handle(mfd, &hv, O_RDONLY), ESTALE), "the removed node's handle");
	CHECK(access(MNT "/victim", F_OK) != 0, "the victim is gone");
	close(mfd);
	CHECK(umount(MNT) == 0, "umount: %s", strerror(errno));
	CHECK(syscall(SYS_delete_module, "modtest_kernfs", 0) == 0, "unload: %s", strerror(errno));

	/* sysfs makes no handles. */
	CHECK(ERRNO_IS(name_to_handle(FILE_NODE, &hf), EOPNOTSUPP), "a sysfs handle");
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/sys", 0755);
	if (access("/sys/kernel", F_OK) != 0 && mount("sysfs", "/sys", "sysfs", 0, NULL) != 0)
		printf("kernfs_attrs: FAILED: mount /sys: %s\n", strerror(errno));
	sysfs_xattrs();
	file_handles();
	if (!failures)
		printf("kernfs_attrs: passed\n");
	return failures ? 1 : 0;
}
