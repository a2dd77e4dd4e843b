/*
 * A fork storm bounded by RLIMIT_NPROC: an unprivileged user forks until
 * fork fails with EAGAIN at the limit; the machine stays alive, and the
 * storm is ended by killing every process of that user.
 */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#define STORM_UID 4242
#define LIMIT 64

int main(void)
{
	int fds[2], status, failures = 0;
	pid_t leader;

	if (pipe(fds))
		return 1;
	leader = fork();
	if (leader == 0) {
		struct rlimit rl = {LIMIT, LIMIT};
		int forked = 0, err = 0;

		close(fds[0]);
		if (setrlimit(RLIMIT_NPROC, &rl) || setgid(STORM_UID) || setuid(STORM_UID))
			_exit(2);
		/* Every child forks on too, until the limit stops them all. */
		for (int round = 0; round < 4 * LIMIT; round++) {
			pid_t pid = fork();

			if (pid == 0) {
				for (;;)
					if (fork() < 0)
						pause();
			}
			if (pid < 0) {
				err = errno;
				break;
			}
			forked++;
		}
		dprintf(fds[1], "%d %d\n", forked, err);
		for (;;)
			pause();
	}
	close(fds[1]);

	char buf[64] = "";
	int forked = -1, err = -1;
	if (read(fds[0], buf, sizeof(buf) - 1) > 0)
		sscanf(buf, "%d %d", &forked, &err);
	if (err != EAGAIN) {
		printf("oom_nproc: FAILED: the storm ended with errno %d after %d forks\n", err, forked);
		failures++;
	}
	if (forked < 1 || forked >= LIMIT) {
		printf("oom_nproc: FAILED: the leader forked %d children (limit %d)\n", forked, LIMIT);
		failures++;
	}

	/* The machine still forks for root. */
	pid_t probe = fork();
	if (probe == 0)
		_exit(7);
	if (probe < 0 || waitpid(probe, &status, 0) != probe || !WIFEXITED(status) ||
	    WEXITSTATUS(status) != 7) {
		printf("oom_nproc: FAILED: root cannot fork during the storm\n");
		failures++;
	}

	/* End the storm: a process of the same user kills them all. */
	pid_t killer = fork();
	if (killer == 0) {
		if (setgid(STORM_UID) || setuid(STORM_UID))
			_exit(2);
		signal(SIGKILL, SIG_DFL);
		kill(-1, SIGKILL);
		_exit(0);
	}
	waitpid(killer, &status, 0);
	waitpid(leader, &status, 0);
	if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
		printf("oom_nproc: FAILED: the leader ended with 0x%x\n", status);
		failures++;
	}
	printf(failures ? "oom_nproc: %d failures\n" : "oom_nproc: passed\n", failures);
	return failures != 0;
}
