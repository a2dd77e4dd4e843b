/*
 * Mounts proc at /proc and then becomes the command of its arguments
 * (procrun PROGRAM ARGS...), so that a case can run a tool that reads
 * /proc, such as a busybox applet.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	if (argc < 2) {
		printf("procrun: FAILED: no command\n");
		return 2;
	}
	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, NULL) != 0 && errno != EBUSY) {
		printf("procrun: FAILED: mount: %s\n", strerror(errno));
		return 1;
	}
	fflush(stdout);
	execv(argv[1], argv + 1);
	printf("procrun: FAILED: exec %s: %s\n", argv[1], strerror(errno));
	return 127;
}
