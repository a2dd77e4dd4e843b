/*
 * File handles on tmpfs: name_to_handle_at's size rules (EOVERFLOW with
 * the needed size, EINVAL above 128, the mount identifier as in
 * mountinfo), open_by_handle_at's round trip (also after a rename), its
 * open checks (ENOTDIR, ELOOP, O_PATH), stale handles, EPERM without
 * CAP_DAC_READ_SEARCH, and the refusal of files outside the caller's root
 * or the mount's root.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                 \
	do {                                             \
		if (!(cond)) {                           \
			printf("fhandle: FAILED: ");     \
			printf(__VA_ARGS__);             \
			printf("\n");                    \
			failures++;                      \
		}                                        \
	} while (0)

#define ERR(call, e) ((call) == -1 && errno == (e))

struct handle {
	unsigned int handle_bytes;
	int handle_type;
	unsigned char f_handle[128];
};

static int to_handle(int dfd, const char *name, struct handle *h, unsigned int room, int *mnt_id,
		     int flags)
{
	h->handle_bytes = room;
	h->handle_type = -7;
	return syscall(SYS_name_to_handle_at, dfd, name, h, mnt_id, flags);
}

static int by_handle(int mfd, struct handle *h, int flags)
{
	return syscall(SYS_open_by_handle_at, mfd, h, flags);
}

/* The mount identifier of the mount at path in /proc/self/mountinfo, or -1. */
static int mountinfo_id(const char *path)
{
	char line[512], point[256];
	int id, parent, found = -1;
	FILE *f = fopen("/proc/self/mountinfo", "r");

	if (!f)
		return -1;
	while (fgets(line, sizeof(line), f))
		if (sscanf(line, "%d %d %*s %*s %255s", &id, &parent, point) == 3 &&
		    strcmp(point, path) == 0)
			found = id;
	fclose(f);
	return found;
}

static int read_text(int fd, char *buf, size_t size)
{
	ssize_t n = read(fd, buf, size - 1);

	buf[n > 0 ? n : 0] = 0;
	return n;
}

static void test_name_to_handle(void)
{
	struct handle h;
	int mnt_id = -5;

	CHECK(to_handle(AT_FDCWD, "/fh.d/f", &h, 0, &mnt_id, 0) == -1 && errno == EOVERFLOW,
	      "capacity 0: %s", strerror(errno));
	CHECK(h.handle_bytes == 12 && h.handle_type == 255, "capacity 0 header: %u %d",
	      h.handle_bytes, h.handle_type);
	CHECK(mnt_id == mountinfo_id("/fh.d"), "mount id %d, mountinfo %d", mnt_id,
	      mountinfo_id("/fh.d"));

	CHECK(ERR(to_handle(AT_FDCWD, "/fh.d/f", &h, 8, &mnt_id, 0), EOVERFLOW), "capacity 8");
	CHECK(h.handle_bytes == 12, "capacity 8 needs %u", h.handle_bytes);
	CHECK(ERR(to_handle(AT_FDCWD, "/fh.d/f", &h, 129, &mnt_id, 0), EINVAL), "capacity 129");
	CHECK(h.handle_type == -7, "129 encoded: type %d", h.handle_type);
	CHECK(ERR(to_handle(AT_FDCWD, "/fh.d/f", &h, 128, &mnt_id, 0x200), EINVAL), "bad flag");
	CHECK(ERR(to_handle(AT_FDCWD, "/fh.d/none", &h, 128, &mnt_id, 0), ENOENT), "missing");
	CHECK(ERR(to_handle(AT_FDCWD, "/proc/self", &h, 128, &mnt_id, 0), EOPNOTSUPP),
	      "proc has no handles: %s", strerror(errno));

	CHECK(to_handle(AT_FDCWD, "/fh.d/f", &h, 12, &mnt_id, 0) == 0, "capacity 12: %s",
	      strerror(errno));
	CHECK(h.handle_bytes == 12 && h.handle_type == 1, "handle %u %d", h.handle_bytes,
	      h.handle_type);

	/* The empty path names the descriptor's file; a symlink is followed only on request. */
	struct handle e, l, t;
	int fd = open("/fh.d/f", O_RDONLY);

	CHECK(to_handle(fd, "", &e, 128, &mnt_id, AT_EMPTY_PATH) == 0 &&
	      memcmp(&e, &h, 8 + 12) == 0, "empty path");
	close(fd);
	CHECK(to_handle(AT_FDCWD, "/fh.d/l", &l, 128, &mnt_id, 0) == 0 &&
	      to_handle(AT_FDCWD, "/fh.d/l", &t, 128, &mnt_id, AT_SYMLINK_FOLLOW) == 0 &&
	      memcmp(&l, &h, 8 + 12) != 0 && memcmp(&t, &h, 8 + 12) == 0, "symlink follow");
}

static void test_open_by_handle(void)
{
	struct handle h, d, l;
	char buf[64];
	int mnt_id, mfd = open("/fh.d", O_RDONLY | O_DIRECTORY);
	int fd;

	to_handle(AT_FDCWD, "/fh.d/f", &h, 128, &mnt_id, 0);
	to_handle(AT_FDCWD, "/fh.d/d", &d, 128, &mnt_id, 0);
	to_handle(AT_FDCWD, "/fh.d/l", &l, 128, &mnt_id, 0);

	fd = by_handle(mfd, &h, O_RDONLY);
	CHECK(fd >= 0 && read_text(fd, buf, sizeof(buf)) == 5 && strcmp(buf, "hello") == 0,
	      "round trip: %s", fd < 0 ? strerror(errno) : buf);
	close(fd);

	/* A handle outlives a rename; the working directory's mount serves as well. */
	CHECK(rename("/fh.d/f", "/fh.d/d/g") == 0, "rename");
	chdir("/fh.d/d");
	fd = by_handle(AT_FDCWD, &h, O_RDWR);
	CHECK(fd >= 0 && read_text(fd, buf, sizeof(buf)) == 5, "after rename: %s", strerror(errno));
	close(fd);
	chdir("/");
	rename("/fh.d/d/g", "/fh.d/f");

	CHECK(ERR(by_handle(mfd, &h, O_RDONLY | O_DIRECTORY), ENOTDIR), "O_DIRECTORY on a file");
	fd = by_handle(mfd, &d, O_RDONLY | O_DIRECTORY);
	CHECK(fd >= 0, "directory: %s", strerror(errno));
	close(fd);
	CHECK(ERR(by_handle(mfd, &d, O_RDWR), EISDIR), "directory for writing");
	CHECK(ERR(by_handle(mfd, &l, O_RDONLY), ELOOP), "symlink: %s", strerror(errno));
	fd = by_handle(mfd, &l, O_PATH);
	CHECK(fd >= 0, "symlink O_PATH: %s", strerror(errno));
	close(fd);

	struct handle bad = h;

	bad.handle_bytes = 0;
	CHECK(ERR(by_handle(mfd, &bad, O_RDONLY), EINVAL), "0 bytes");
	bad.handle_bytes = 129;
	CHECK(ERR(by_handle(mfd, &bad, O_RDONLY), EINVAL), "129 bytes");
	bad = h;
	bad.f_handle[0] ^= 1; /* another generation */
	CHECK(ERR(by_handle(mfd, &bad, O_RDONLY), ESTALE), "wrong generation: %s", strerror(errno));
	bad = h;
	bad.handle_bytes = 8;
	CHECK(ERR(by_handle(mfd, &bad, O_RDONLY), ESTALE), "short handle: %s", strerror(errno));
	CHECK(ERR(by_handle(999, &h, O_RDONLY), EBADF), "bad mount descriptor");

	/* A removed file whose inode has gone is stale. */
	struct handle gone;

	fd = open("/fh.d/gone", O_CREAT | O_WRONLY, 0644);
	close(fd);
	to_handle(AT_FDCWD, "/fh.d/gone", &gone, 128, &mnt_id, 0);
	unlink("/fh.d/gone");
	CHECK(ERR(by_handle(mfd, &gone, O_RDONLY), ESTALE), "removed: %s", strerror(errno));
	close(mfd);
}

/* Unprivileged: EPERM even for the caller's own file. */
static void test_unprivileged(void)
{
	int status;
	pid_t pid = fork();

	if (pid == 0) {
		struct handle h;
		int mnt_id, fd;

		if (setgroups(0, NULL) || setgid(1000) || setuid(1000))
			_exit(100);
		fd = open("/fh.d/own", O_CREAT | O_WRONLY, 0600);
		close(fd);
		if (to_handle(AT_FDCWD, "/fh.d/own", &h, 128, &mnt_id, 0) != 0)
			_exit(101);
		_exit(ERR(by_handle(AT_FDCWD, &h, O_RDONLY), EPERM) ? 0 : 102);
	}
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "unprivileged open_by_handle_at: status %#x", status);
}

/* Inside a chroot and through a bind mount only files below the root are reached. */
static void test_roots(void)
{
	struct handle out, in;
	int mnt_id, status;
	pid_t pid;

	to_handle(AT_FDCWD, "/fh.d/f", &out, 128, &mnt_id, 0);
	to_handle(AT_FDCWD, "/fh.d/jail/inner", &in, 128, &mnt_id, 0);

	pid = fork();
	if (pid == 0) {
		int fd, code = 0;

		if (chroot("/fh.d/jail") || chdir("/"))
			_exit(100);
		fd = by_handle(AT_FDCWD, &out, O_RDONLY);
		if (!(fd == -1 && errno == ESTALE))
			code |= 1;
		fd = by_handle(AT_FDCWD, &in, O_RDONLY);
		if (fd < 0)
			code |= 2;
		_exit(code);
	}
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "chroot: status %#x (1: outside file opened, 2: inside file refused)", status);

	mkdir("/fh.b", 0755);
	CHECK(mount("/fh.d/jail", "/fh.b", NULL, MS_BIND, NULL) == 0, "bind: %s", strerror(errno));
	int bfd = open("/fh.b", O_RDONLY | O_DIRECTORY);
	int fd = by_handle(bfd, &out, O_RDONLY);

	CHECK(fd == -1 && errno == ESTALE, "outside the bind mount's root: %d %s", fd,
	      strerror(errno));
	fd = by_handle(bfd, &in, O_RDONLY);
	CHECK(fd >= 0, "inside the bind mount: %s", strerror(errno));
	close(fd);
	close(bfd);
	CHECK(umount("/fh.b") == 0, "umount bind");
}

int main(void)
{
	int fd;

	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK) && mount("proc", "/proc", "proc", 0, NULL)) {
		printf("fhandle: FAILED: mount proc: %s\n", strerror(errno));
		return 1;
	}
	mkdir("/fh.d", 0777);
	if (mount("tmpfs", "/fh.d", "tmpfs", 0, NULL)) {
		printf("fhandle: FAILED: mount: %s\n", strerror(errno));
		return 1;
	}
	chmod("/fh.d", 0777);
	fd = open("/fh.d/f", O_CREAT | O_WRONLY, 0644);
	write(fd, "hello", 5);
	close(fd);
	mkdir("/fh.d/d", 0755);
	mkdir("/fh.d/jail", 0755);
	fd = open("/fh.d/jail/inner", O_CREAT | O_WRONLY, 0644);
	close(fd);
	symlink("f", "/fh.d/l");

	test_name_to_handle();
	test_open_by_handle();
	test_unprivileged();
	test_roots();
	umount("/fh.d");
	if (failures) {
		printf("fhandle: %d checks failed\n", failures);
		return 1;
	}
	printf("fhandle: passed\n");
	return 0;
}
