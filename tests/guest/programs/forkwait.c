/*
 * Processes from user space: a child that does not exec runs, exits with
 * a status its parent reads; a grandchild's parent exits first and the
 * grandchild is adopted by process 1; many children run at once.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                      \
	do {                                                  \
		if (!(cond)) {                                \
			printf("forkwait: FAILED: ");         \
			printf(__VA_ARGS__);                  \
			printf("\n");                         \
			failures++;                           \
		}                                             \
	} while (0)

int main(void)
{
	int status;
	pid_t pid;

	/* One child: it runs (it writes to a pipe) and its status comes back. */
	int fds[2];
	CHECK(pipe(fds) == 0, "pipe: %s", strerror(errno));
	pid = fork();
	if (pid == 0) {
		close(fds[0]);
		char c = 'x';
		write(fds[1], &c, 1);
		_exit(7);
	}
	CHECK(pid > 0, "fork: %s", strerror(errno));
	close(fds[1]);
	char c = 0;
	CHECK(read(fds[0], &c, 1) == 1 && c == 'x', "the child did not run");
	close(fds[0]);
	CHECK(waitpid(pid, &status, 0) == pid, "waitpid: %s", strerror(errno));
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 7, "status 0x%x, not exit 7", status);

	/* Several children at once, reaped in any order. */
	pid_t kids[8];
	for (int i = 0; i < 8; i++) {
		kids[i] = fork();
		if (kids[i] == 0)
			_exit(10 + i);
	}
	int seen = 0;
	for (int i = 0; i < 8; i++) {
		pid = wait(&status);
		for (int k = 0; k < 8; k++)
			if (pid == kids[k] && WIFEXITED(status) && WEXITSTATUS(status) == 10 + k)
				seen |= 1 << k;
	}
	CHECK(seen == 0xff, "children reaped with their statuses: mask 0x%x", seen);
	CHECK(wait(&status) < 0 && errno == ECHILD, "a wait with no children left: not ECHILD");

	/* A child that forks a grandchild and exits: the grandchild still runs. */
	CHECK(pipe(fds) == 0, "pipe");
	pid = fork();
	if (pid == 0) {
		if (fork() == 0) {
			close(fds[0]);
			usleep(20000);
			write(fds[1], "g", 1);
			_exit(0);
		}
		_exit(0);
	}
	close(fds[1]);
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status), "the middle child");
	c = 0;
	CHECK(read(fds[0], &c, 1) == 1 && c == 'g', "the orphaned grandchild did not run");
	close(fds[0]);

	if (!failures)
		printf("forkwait: passed\n");
	return failures ? 1 : 0;
}
