/*
 * The init of the guest tests: runs each program of the case in turn and
 * reports each one's result on a line of its own, then powers off.
 *
 * The list is the file named by the first argument (default /runner.list):
 * one program per line, its arguments after it separated by spaces. A
 * result line is
 *	runner: <program> exit <status>
 *	runner: <program> signal <number>
 *	runner: <program> failed <errno text>	(it could not be started:
 *						 an "exit 127" line follows)
 * and the last line is "runner: done <N> programs". The machine is powered
 * off only when the runner is process 1 (which, if that fails, says so and
 * waits for good, as process 1 must not end); run elsewhere it just exits.
 * There (the kit's check under the user-mode emulator, whose host cannot
 * execute ARM programs itself) RUNNER_INTERP names the emulator that
 * starts each program.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/reboot.h>
#include <sys/wait.h>
#include <unistd.h>

#define MAX_ARGS 32

static void run_one(char *line)
{
	char *argv[MAX_ARGS + 2];
	int argc = 0;
	char *interp = getpid() == 1 ? NULL : getenv("RUNNER_INTERP");

	if (interp && *interp)
		argv[argc++] = interp;
	for (char *tok = strtok(line, " \t"); tok && argc < MAX_ARGS; tok = strtok(NULL, " \t"))
		argv[argc++] = tok;
	argv[argc] = NULL;
	char **prog = argv + (interp && *interp);
	if (!*prog)
		return;

	fflush(stdout);
	pid_t pid = fork();
	if (pid < 0) {
		printf("runner: %s failed %s\n", *prog, strerror(errno));
		return;
	}
	if (pid == 0) {
		execv(argv[0], argv);
		printf("runner: %s failed %s\n", *prog, strerror(errno));
		fflush(stdout);
		_exit(127);
	}
	int status;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
		;
	if (WIFSIGNALED(status))
		printf("runner: %s signal %d\n", *prog, WTERMSIG(status));
	else
		printf("runner: %s exit %d\n", *prog, WEXITSTATUS(status));
}

int main(int argc, char **argv)
{
	const char *list = argc > 1 ? argv[1] : "/runner.list";
	char line[1024];
	int programs = 0;
	FILE *f = fopen(list, "r");

	if (!f) {
		printf("runner: %s failed %s\n", list, strerror(errno));
	} else {
		while (fgets(line, sizeof(line), f)) {
			line[strcspn(line, "\n")] = '\0';
			if (!line[0] || line[0] == '#')
				continue;
			run_one(line);
			programs++;
		}
		fclose(f);
	}
	printf("runner: done %d programs\n", programs);
	fflush(stdout);
	if (getpid() == 1) {
		sync();
		reboot(RB_POWER_OFF);
		/* Process 1 must not end: without a power-off it waits for the harness. */
		printf("runner: power-off failed: %s\n", strerror(errno));
		fflush(stdout);
		for (;;)
			pause();
	}
	return 0;
}
