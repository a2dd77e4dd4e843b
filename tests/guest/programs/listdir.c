/* Directory listing from user space: the root holds ".", "..", "init" and "bin". */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

int main(void)
{
	DIR *d = opendir("/");
	struct dirent *e;
	int seen = 0;

	if (!d) {
		printf("listdir: FAILED: opendir /\n");
		return 1;
	}
	while ((e = readdir(d))) {
		if (!strcmp(e->d_name, "."))
			seen |= 1;
		else if (!strcmp(e->d_name, ".."))
			seen |= 2;
		else if (!strcmp(e->d_name, "init") && e->d_type == DT_REG)
			seen |= 4;
		else if (!strcmp(e->d_name, "bin") && e->d_type == DT_DIR)
			seen |= 8;
	}
	closedir(d);
	if (seen != 15) {
		printf("listdir: FAILED: entries seen 0x%x of 0xf\n", seen);
		return 1;
	}
	printf("listdir: passed\n");
	return 0;
}
