/*
 * fuzzfinds: the faults the system-call fuzzer found, each reduced to the
 * calls that matter.
 *
 *   opath-cdev   Closing an O_PATH descriptor of a character device
 *                dropped a reference on the device's cdev that the
 *                O_PATH open never took: after a few of them the cdev was
 *                freed while the driver was still registered, and the
 *                next open of the device walked freed memory (an oops in
 *                chrdev_open). Opens, O_PATH opens and closes of a
 *                /dev/null node must go on working for as long as wanted.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                \
	do {                                            \
		if (!(cond)) {                          \
			printf("fuzzfinds: FAILED: ");  \
			printf(__VA_ARGS__);            \
			printf("\n");                   \
			failures++;                     \
		}                                       \
	} while (0)

static void opath_cdev(void)
{
	const char *node = "/tmp/ff-null";
	unlink(node);
	CHECK(mknod(node, S_IFCHR | 0666, makedev(1, 3)) == 0, "mknod: %s", strerror(errno));
	/* The first real open ties the inode to the cdev. */
	int fd = open(node, O_RDWR);
	CHECK(fd >= 0, "open: %s", strerror(errno));
	close(fd);
	for (int round = 0; round < 200; round++) {
		int p = open(node, O_PATH);
		CHECK(p >= 0, "open O_PATH: %s", strerror(errno));
		close(p);
		fd = open(node, O_RDWR);
		if (fd < 0) {
			CHECK(0, "open after %d O_PATH closes: %s", round + 1, strerror(errno));
			break;
		}
		CHECK(write(fd, "x", 1) == 1, "write to the null device: %s", strerror(errno));
		close(fd);
	}
	unlink(node);
}

int main(int argc, char **argv)
{
	mkdir("/tmp", 01777);
	mount("tmp", "/tmp", "tmpfs", 0, NULL);
	const char *only = argc > 1 ? argv[1] : NULL;
	if (!only || !strcmp(only, "opath-cdev"))
		opath_cdev();
	printf(failures ? "fuzzfinds: FAILED\n" : "fuzzfinds: passed\n");
	return failures != 0;
}
