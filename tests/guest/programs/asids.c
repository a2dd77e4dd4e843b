/*
 * More live processes than address-space identifiers between two
 * rollovers: N children (argv[1]) each map a page of their own at one
 * address, and with all of them alive they switch among each other, each
 * checking that the page, its data and its stack still hold its own
 * values. A stale translation of another process would show that one's.
 */
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#define SHARED_ADDR ((unsigned long *)0x60000000UL)
#define WORDS (4096 / sizeof(unsigned long))
#define ROUNDS 20

static volatile unsigned long data_word;

static int child(unsigned long tag, int ready, int go, int result, int done)
{
	volatile unsigned long stack_word = ~tag;
	unsigned long *page = mmap(SHARED_ADDR, 4096, PROT_READ | PROT_WRITE,
				   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
	char c = 0;
	int bad = 0;

	if (page != SHARED_ADDR)
		return 2;
	for (unsigned int i = 0; i < WORDS; i++)
		page[i] = tag + i;
	data_word = tag * 3;
	write(ready, &c, 1);
	read(go, &c, 1); /* end of file once every sibling is alive */
	for (int round = 0; round < ROUNDS; round++) {
		for (unsigned int i = 0; i < WORDS; i += 64)
			bad |= page[i] != tag + i;
		bad |= data_word != tag * 3 || stack_word != ~tag;
		page[round] = tag + round; /* a write through the same entry */
		sched_yield();
	}
	c = bad ? 'x' : 'o';
	write(result, &c, 1);
	read(done, &c, 1);
	return bad;
}

int main(int argc, char **argv)
{
	int n = argc > 1 ? atoi(argv[1]) : 600;
	int ready[2], go[2], result[2], done[2];
	int started = 0, good = 0, statuses_ok = 0;
	char c;

	if (pipe(ready) || pipe(go) || pipe(result) || pipe(done)) {
		printf("asids: FAILED: pipes: %d\n", errno);
		return 1;
	}
	for (int i = 0; i < n; i++) {
		pid_t pid = fork();

		if (pid == 0) {
			close(go[1]);
			close(done[1]);
			_exit(child(0x10000UL * (i + 1), ready[1], go[0], result[1], done[0]));
		}
		if (pid < 0) {
			printf("asids: FAILED: fork %d: %d\n", i, errno);
			break;
		}
		started++;
	}
	for (int i = 0; i < started; i++)
		read(ready[0], &c, 1);
	close(go[1]); /* all alive: go */
	for (int i = 0; i < started; i++)
		if (read(result[0], &c, 1) == 1 && c == 'o')
			good++;
	close(done[1]); /* all checked: end */
	for (int i = 0; i < started; i++) {
		int status;

		if (wait(&status) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
			statuses_ok++;
	}
	printf("asids: %d processes alive together, %d kept their own mappings, %d exited cleanly\n",
	       started, good, statuses_ok);
	if (started != n || good != n || statuses_ok != n) {
		printf("asids: FAILED\n");
		return 1;
	}
	printf("asids: passed\n");
	return 0;
}
