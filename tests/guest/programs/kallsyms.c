/*
 * The image's symbol table from user space (starts as root): /proc/kallsyms
 * lists the kernel's functions with their addresses for root and with
 * zeros for a process without CAP_SYSLOG. With the argument "blacklisted"
 * (booted with initcall_blacklist=proc_modules_init), the initcall named on
 * the command line did not run: /proc/modules does not exist.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                              \
	do {                                          \
		if (!(cond)) {                        \
			printf("kallsyms: FAILED: "); \
			printf(__VA_ARGS__);          \
			printf("\n");                 \
			failures++;                   \
		}                                     \
	} while (0)

/* The address column of name's line ("T" type), or -1 when it is not listed. */
static long long address_of(const char *name)
{
	FILE *f = fopen("/proc/kallsyms", "r");
	char line[512], sym[256], type;
	unsigned long long addr;
	long long found = -1;

	if (!f)
		return -2;
	while (fgets(line, sizeof(line), f)) {
		if (sscanf(line, "%llx %c %255s", &addr, &type, sym) == 3 && type == 'T' &&
		    !strcmp(sym, name)) {
			found = (long long)addr;
			break;
		}
	}
	fclose(f);
	return found;
}

int main(int argc, char **argv)
{
	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, NULL) && errno != EBUSY)
		printf("%s: FAILED: mount proc: %d\n", argv[0], errno);
	if (argc > 1 && !strcmp(argv[1], "blacklisted")) {
		CHECK(access("/proc/modules", F_OK) != 0, "/proc/modules exists");
		CHECK(address_of("start_kernel") > 0, "start_kernel: %lld", address_of("start_kernel"));
	} else {
		long long a = address_of("start_kernel");

		CHECK(a >= 0xc0000000LL, "start_kernel at %#llx", a);
		CHECK(address_of("do_one_initcall") > 0, "do_one_initcall");
		CHECK(access("/proc/modules", F_OK) == 0, "no /proc/modules");
		pid_t pid = fork();
		if (pid == 0) {
			if (setuid(1000) != 0)
				_exit(2);
			_exit(address_of("start_kernel") == 0 ? 0 : 1);
		}
		int status;
		waitpid(pid, &status, 0);
		CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0,
		      "an unprivileged reader sees addresses: %#x", status);
	}
	if (failures)
		return 1;
	printf("kallsyms: passed\n");
	return 0;
}
