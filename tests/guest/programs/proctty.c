/*
 * Mounts proc and prints the files named as arguments (the terminal
 * files, sysctls) so the case can check their text; an argument
 * PATH=TEXT writes TEXT to PATH instead (the SysRq trigger), and ?PATH
 * prints "absent PATH" when the file does not exist (yet).
 */
#include <errno.h>
#include <stdbool.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

static void show(const char *path)
{
	char buf[512];
	bool optional = path[0] == '?';
	FILE *f = fopen(path + optional, "r");

	path += optional;
	if (!f && optional && errno == ENOENT) {
		printf("proctty: absent %s\n", path);
		return;
	}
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
	for (int i = 1; i < argc; i++) {
		char *text = strchr(argv[i], '=');
		if (!text) {
			show(argv[i]);
			continue;
		}
		*text++ = 0;
		int fd = open(argv[i], O_WRONLY);
		if (fd < 0 || write(fd, text, strlen(text)) != (ssize_t)strlen(text))
			printf("proctty: FAILED: write %s: %s\n", argv[i], strerror(errno));
		close(fd);
	}
	return 0;
}
