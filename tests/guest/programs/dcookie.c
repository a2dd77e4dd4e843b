/*
 * lookup_dcookie with no cookie user registered (none is built in): an
 * administrator gets EINVAL for any cookie, anybody else EPERM first.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <grp.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                 \
	do {                                             \
		if (!(cond)) {                           \
			printf("dcookie: FAILED: ");     \
			printf(__VA_ARGS__);             \
			printf("\n");                    \
			failures++;                      \
		}                                        \
	} while (0)

/* The 64-bit cookie takes the register pair r0/r1. */
static long lookup(unsigned long long cookie, char *buf, size_t len)
{
	return syscall(SYS_lookup_dcookie, (unsigned)cookie, (unsigned)(cookie >> 32), buf, len);
}

int main(void)
{
	char buf[256];
	int status;
	pid_t pid;

	setvbuf(stdout, NULL, _IONBF, 0);
	/* The address of a stack byte: certainly no dentry's cookie. */
	CHECK(lookup((unsigned long)buf, buf, sizeof(buf)) == -1 && errno == EINVAL,
	      "root, no user: %s", strerror(errno));
	CHECK(lookup(0, NULL, 0) == -1 && errno == EINVAL, "root, cookie 0: %s", strerror(errno));

	pid = fork();
	if (pid == 0) {
		if (setgroups(0, NULL) || setgid(1000) || setuid(1000))
			_exit(100);
		_exit(lookup(0, buf, sizeof(buf)) == -1 && errno == EPERM ? 0 : 1);
	}
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "unprivileged: status %#x", status);
	if (failures) {
		printf("dcookie: %d checks failed\n", failures);
		return 1;
	}
	printf("dcookie: passed\n");
	return 0;
}
