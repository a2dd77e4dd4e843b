/*
 * The RAS collector file from user space: debugfs "ras/daemon_active" is
 * a regular file of mode 0400 that reads as empty however many collectors
 * hold it open, and the "ras=" boot option was taken by the kernel (it
 * does not reach init's environment).
 */
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#define CHECK_NAME "ras"
#include "pseudofs.h"

int main(void)
{
	const char *path = "/dbg/ras/daemon_active";
	struct stat st;
	char buf[64];

	CHECK(!getenv("ras"), "the ras option reached init: %s", getenv("ras"));
	mkdir("/dbg", 0755);
	if (mount("none", "/dbg", "debugfs", 0, NULL)) {
		CHECK(0, "mount debugfs: %s", strerror(errno));
		return 1;
	}
	CHECK(!stat("/dbg/ras", &st) && S_ISDIR(st.st_mode), "no directory ras");
	CHECK(!stat(path, &st), "stat %s: %s", path, strerror(errno));
	CHECK(st.st_mode == (S_IFREG | 0400), "mode %o", (unsigned)st.st_mode);

	int a = open(path, O_RDONLY), b = open(path, O_RDONLY);
	CHECK(a >= 0 && b >= 0, "open: %s", strerror(errno));
	for (int i = 0; i < 2; i++) {
		ssize_t n = read(a, buf, sizeof(buf));
		CHECK(n == 0, "read %d gave %zd", i, n);
	}
	CHECK(read(b, buf, sizeof(buf)) == 0, "second handle read data");
	CHECK(lseek(a, 0, SEEK_SET) == 0, "seek to start: %s", strerror(errno));
	CHECK(read(a, buf, sizeof(buf)) == 0, "read after seek gave data");
	close(a);
	close(b);
	umount("/dbg");
	printf("ras: %s\n", failures ? "FAILED" : "passed");
	return failures != 0;
}
