/*
 * Mounts proc and prints the terminal files (/proc/tty/drivers, ldiscs,
 * the serial driver's own file, /proc/consoles) so the case can check
 * their text.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>

static void show(const char *path)
{
	char buf[512];
	FILE *f = fopen(path, "r");

	if (!f) {
		printf("proctty: FAILED: open %s: %s\n", path, strerror(errno));
		return;
	}
	while (fgets(buf, sizeof(buf), f))
		printf("proctty: %s: %s", path, buf);
	fclose(f);
}

int main(int argc, char **argv)
{
	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, NULL) < 0 && errno != EBUSY)
		printf("proctty: FAILED: mount proc: %s\n", strerror(errno));
	for (int i = 1; i < argc; i++)
		show(argv[i]);
	return 0;
}
