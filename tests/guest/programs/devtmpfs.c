/*
 * devtmpfs through a mount: the nodes of the devices present at boot with
 * their types, numbers and modes, opening /dev/null and the serial port
 * from it, and a second mount showing the same tree.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#define CHECK_NAME "devtmpfs"
#include "pseudofs.h"

static void test_nodes(void)
{
	static const struct {
		const char *name;
		unsigned int major, minor, mode;
	} nodes[] = {
		{"/dev/console", 5, 1, 0600}, {"/dev/tty", 5, 0, 0666},	 {"/dev/ttyAMA0", 204, 64, 0600},
		{"/dev/null", 1, 3, 0666},    {"/dev/zero", 1, 5, 0666}, {"/dev/full", 1, 7, 0666},
	};
	for (unsigned i = 0; i < sizeof(nodes) / sizeof(nodes[0]); i++) {
		struct stat st;
		if (stat(nodes[i].name, &st)) {
			CHECK(0, "%s: %s", nodes[i].name, strerror(errno));
			continue;
		}
		CHECK(S_ISCHR(st.st_mode) && major(st.st_rdev) == nodes[i].major &&
			      minor(st.st_rdev) == nodes[i].minor && (st.st_mode & 0777) == nodes[i].mode &&
			      st.st_uid == 0 && st.st_gid == 0,
		      "%s: mode %o, %u:%u, owner %d:%d", nodes[i].name, st.st_mode, major(st.st_rdev),
		      minor(st.st_rdev), st.st_uid, st.st_gid);
	}
	struct stat st;
	CHECK(stat("/dev", &st) == 0 && (st.st_mode & 07777) == 0755, "the root has mode %o", st.st_mode);
}

static void test_open(void)
{
	int fd = open("/dev/null", O_RDWR);
	char buf[8];
	CHECK(fd >= 0, "open /dev/null: %s", strerror(errno));
	CHECK(write(fd, "abc", 3) == 3 && read(fd, buf, sizeof(buf)) == 0, "/dev/null does not behave");
	close(fd);

	fd = open("/dev/zero", O_RDONLY);
	memset(buf, 1, sizeof(buf));
	CHECK(read(fd, buf, sizeof(buf)) == sizeof(buf) && !buf[0] && !buf[7], "/dev/zero does not give zeros");
	close(fd);

	fd = open("/dev/ttyAMA0", O_RDWR | O_NOCTTY);
	CHECK(fd >= 0, "open /dev/ttyAMA0: %s", strerror(errno));
	static const char line[] = "devtmpfs: a line through /dev/ttyAMA0\n";
	CHECK(write(fd, line, sizeof(line) - 1) == sizeof(line) - 1, "write to /dev/ttyAMA0: %s", strerror(errno));
	close(fd);
}

static void test_shared_tree(void)
{
	struct stat a, b;
	mkdir("/dev2", 0755);
	CHECK(mount("devtmpfs", "/dev2", "devtmpfs", 0, NULL) == 0, "a second mount: %s", strerror(errno));
	CHECK(mknod("/dev/mine", S_IFCHR | 0600, makedev(1, 3)) == 0, "mknod: %s", strerror(errno));
	CHECK(stat("/dev2/mine", &a) == 0 && stat("/dev/mine", &b) == 0 && a.st_ino == b.st_ino &&
		      a.st_dev == b.st_dev,
	      "the two mounts show different trees");
	unlink("/dev/mine");
	umount("/dev2");
}

int main(void)
{
	mkdir("/dev", 0755);
	if (mount("devtmpfs", "/dev", "devtmpfs", 0, NULL)) {
		printf("devtmpfs: FAILED: mount: %s\n", strerror(errno));
		return 1;
	}
	test_nodes();
	test_open();
	test_shared_tree();
	if (failures)
		return 1;
	printf("devtmpfs: passed\n");
	return 0;
}
