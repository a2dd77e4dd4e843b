/*
 * The reboot call's checks: the magic numbers, the unknown command, an
 * unreadable restart command and the restart-key switch. With the argument
 * "user" it checks the capability instead, as a user without it (when the
 * identity calls exist); with "restart" it restarts the machine, which
 * must not return.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/reboot.h>
#include <sys/syscall.h>
#include <unistd.h>

#define MAGIC1 0xfee1deadu
#define MAGIC2 0x28121969u
#define CMD_CAD_ON 0x89abcdefu
#define CMD_CAD_OFF 0x00000000u
#define CMD_RESTART2 0xa1b2c3d4u

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("reboot: FAILED: ");    \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

static long call(unsigned int magic1, unsigned int magic2, unsigned int cmd, void *arg)
{
	errno = 0;
	return syscall(SYS_reboot, magic1, magic2, cmd, arg);
}

/* The result as "0" or the errno's name, for the messages. */
static const char *outcome(long ret)
{
	return ret == 0 ? "0" : strerror(errno);
}

static void expect_error(const char *what, long ret, int err)
{
	CHECK(ret == -1 && errno == err, "%s: got %s, want %s", what, outcome(ret), strerror(err));
}

/*
 * As another user every command is refused before the magic is looked at.
 * The identity calls may not exist yet: then the check is skipped.
 */
static int check_without_capability(void)
{
	if (setuid(1000) != 0) {
		printf("reboot: skipped: no capability check: setuid: %s\n", strerror(errno));
		return 0;
	}
	expect_error("as user 1000", call(MAGIC1, MAGIC2, CMD_CAD_ON, NULL), EPERM);
	expect_error("as user 1000, wrong magic", call(0, 0, CMD_CAD_ON, NULL), EPERM);
	if (!failures)
		printf("reboot: user: passed\n");
	return failures != 0;
}

int main(int argc, char **argv)
{
	if (argc > 1 && !strcmp(argv[1], "user"))
		return check_without_capability();
	if (argc > 1 && !strcmp(argv[1], "restart")) {
		fflush(stdout);
		reboot(RB_AUTOBOOT);
		printf("reboot: FAILED: restart returned: %s\n", strerror(errno));
		return 1;
	}

	expect_error("wrong first magic", call(0xfee1deaf, MAGIC2, CMD_CAD_ON, NULL), EINVAL);
	expect_error("wrong second magic", call(MAGIC1, 0x12345678, CMD_CAD_ON, NULL), EINVAL);
	expect_error("unknown command", call(MAGIC1, MAGIC2, 0x12345678, NULL), EINVAL);
	expect_error("unreadable restart command", call(MAGIC1, MAGIC2, CMD_RESTART2, (void *)16),
		     EFAULT);

	/* Every second magic number is accepted. */
	static const unsigned int magic2[] = { 0x28121969, 0x05121996, 0x16041998, 0x20112000 };
	for (unsigned int i = 0; i < sizeof(magic2) / sizeof(magic2[0]); i++) {
		long ret = call(MAGIC1, magic2[i], CMD_CAD_OFF, NULL);
		CHECK(ret == 0, "second magic %#x: got %s", magic2[i], outcome(ret));
	}
	CHECK(reboot(RB_DISABLE_CAD) == 0, "RB_DISABLE_CAD: %s", strerror(errno));
	CHECK(reboot(RB_ENABLE_CAD) == 0, "RB_ENABLE_CAD: %s", strerror(errno));

	if (!failures)
		printf("reboot: passed\n");
	return failures != 0;
}
