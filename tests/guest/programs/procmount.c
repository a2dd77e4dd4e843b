/*
 * Mounts proc at /proc as user space does, refuses a hidepid value out of
 * range, and prints its own status files so the case can check their text.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

static void show(const char *path)
{
	char buf[4096];
	FILE *f = fopen(path, "r");

	if (!f) {
		printf("procmount: FAILED: open %s: %s\n", path, strerror(errno));
		return;
	}
	while (fgets(buf, sizeof(buf), f))
		printf("procmount: %s: %s", path, buf);
	fclose(f);
}

int main(void)
{
	char link[64];
	ssize_t n;

	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, "hidepid=3") == 0 || errno != EINVAL)
		printf("procmount: FAILED: hidepid=3 mounted or gave %s\n", strerror(errno));
	if (mount("proc", "/proc", "proc", 0, NULL) != 0) {
		printf("procmount: FAILED: mount: %s\n", strerror(errno));
		return 1;
	}
	n = readlink("/proc/self", link, sizeof(link) - 1);
	link[n > 0 ? n : 0] = '\0';
	printf("procmount: self -> %s, pid %d\n", link, (int)getpid());
	show("/proc/self/status");
	show("/proc/self/stat");
	show("/proc/self/statm");
	show("/proc/version");
	return 0;
}
