/*
 * An interactive shell on a pseudo-terminal, driven through the master as
 * a person at a terminal would: line editing with a cursor key, `tty` and
 * `stty size`, a foreground job stopped with ^Z and listed by `jobs`,
 * brought back with `fg`
 * and interrupted with ^C, then `exit`. Each step waits for the text the
 * shell must print; what it printed is shown when a step fails.
 *
 *   ptyshell SHELL
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static int master;
static char seen[16384];
static size_t seen_len;
static int failures;

static long now_ms(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Reads from the master until want appears after the mark, or ms pass. */
static int expect(const char *step, size_t mark, const char *want, int ms)
{
	long end = now_ms() + ms;

	for (;;) {
		seen[seen_len] = 0;
		if (strstr(seen + mark, want))
			return 1;
		long left = end - now_ms();
		if (left <= 0)
			break;
		struct pollfd p = {.fd = master, .events = POLLIN};
		if (poll(&p, 1, (int)left) <= 0)
			continue;
		ssize_t n = read(master, seen + seen_len, sizeof(seen) - 1 - seen_len);
		if (n <= 0)
			break;
		seen_len += (size_t)n;
	}
	printf("ptyshell: FAILED: %s: no \"%s\" in the shell's output:\n", step, want);
	for (size_t i = mark; i < seen_len; i++) {
		unsigned char c = (unsigned char)seen[i];
		if (c == '\n' || (c >= 0x20 && c < 0x7f))
			putchar(c);
		else if (c != '\r')
			printf("\\x%02x", c);
	}
	printf("\n");
	failures++;
	return 0;
}

/* Sends text to the shell and waits for want in what follows. */
static int step(const char *name, const char *text, const char *want)
{
	size_t mark = seen_len;

	if (write(master, text, strlen(text)) != (ssize_t)strlen(text)) {
		printf("ptyshell: FAILED: %s: write: %s\n", name, strerror(errno));
		failures++;
		return 0;
	}
	return expect(name, mark, want, 10000);
}

int main(int argc, char **argv)
{
	const char *shell = argc > 1 ? argv[1] : "/bin/sh";
	struct winsize ws = {.ws_row = 30, .ws_col = 100};
	char name[64], want[80];
	int n;

	master = posix_openpt(O_RDWR | O_NOCTTY);
	if (master < 0 || grantpt(master) || unlockpt(master) || ioctl(master, TIOCGPTN, &n)) {
		printf("ptyshell: FAILED: the master: %s\n", strerror(errno));
		return 1;
	}
	snprintf(name, sizeof(name), "/dev/pts/%d", n);
	ioctl(master, TIOCSWINSZ, &ws);

	pid_t pid = fork();
	if (pid == 0) {
		setsid();
		int slave = open(name, O_RDWR);
		if (slave < 0 || ioctl(slave, TIOCSCTTY, 0))
			_exit(101);
		dup2(slave, 0);
		dup2(slave, 1);
		dup2(slave, 2);
		close(slave);
		close(master);
		setenv("PS1", "$ ", 1);
		setenv("TERM", "vt100", 1);
		setenv("PATH", "/bin:/usr/bin:/sbin:/usr/sbin", 1);
		execl(shell, "sh", "-i", (char *)NULL);
		_exit(102);
	}

	if (expect("the first prompt", 0, "$ ", 10000)) {
		/* A cursor-left puts the c between a and b. */
		step("line editing", "echo ab\x1b[Dc\r", "\nacb");
		snprintf(want, sizeof(want), "\n%s", name);
		step("tty", "tty\r", want);
		step("stty size", "stty size\r", "\n30 100");
		if (step("a foreground job", "sleep 30\r", "sleep 30")) {
			usleep(300000);
			step("^Z stops it", "\x1a", "Stopped");
			step("jobs lists it", "jobs\r", "Stopped");
			if (step("fg resumes it", "fg\r", "sleep 30")) {
				usleep(300000);
				step("^C interrupts it", "\x03", "$ ");
				step("its status", "echo rc=$?\r", "rc=130");
			}
		}
		step("exit", "exit\r", "exit");
	}

	int status = 0;
	long end = now_ms() + 5000;
	while (waitpid(pid, &status, WNOHANG) == 0 && now_ms() < end)
		usleep(20000);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		printf("ptyshell: FAILED: the shell ended with status 0x%x\n", status);
		failures++;
		kill(pid, 9);
	}
	printf("ptyshell: %s\n", failures ? "FAILED" : "ok");
	return failures != 0;
}
