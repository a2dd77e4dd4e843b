/*
 * kcmp from user space (starts as root): a process and its threads share
 * every resource; a forked child shares none but the open files it
 * inherited; the answers for unshared resources order the processes the
 * same way every time and form one consistent order; and the errors for
 * an unknown type, a closed descriptor, an unknown process and a process
 * the caller may not inspect.
 */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

enum { KCMP_FILE, KCMP_VM, KCMP_FILES, KCMP_FS, KCMP_SIGHAND, KCMP_IO, KCMP_TYPES = 8 };

static int failures;

#define CHECK(cond, ...)                          \
	do {                                      \
		if (!(cond)) {                    \
			printf("kcmp: FAILED: "); \
			printf(__VA_ARGS__);      \
			printf("\n");             \
			failures++;               \
		}                                 \
	} while (0)

/* The raw call's result: 0, 1, 2, or -errno. */
static long kcmp(pid_t a, pid_t b, int type, unsigned long i1, unsigned long i2)
{
	long r = syscall(SYS_kcmp, a, b, type, i1, i2);

	return r == -1 ? -errno : r;
}

static const struct {
	int type;
	const char *name;
} shared_types[] = {
	{ KCMP_VM, "VM" }, { KCMP_FILES, "FILES" }, { KCMP_FS, "FS" }, { KCMP_SIGHAND, "SIGHAND" },
};

/* A child that sleeps until killed. */
static pid_t sleeper(void)
{
	pid_t pid = fork();

	if (pid == 0) {
		for (;;)
			pause();
	}
	return pid;
}

static void reap(pid_t pid)
{
	kill(pid, SIGKILL);
	waitpid(pid, NULL, 0);
}

static pid_t thread_tid;
static int thread_go[2];

static void *thread_fn(void *unused)
{
	char c;

	thread_tid = (pid_t)syscall(SYS_gettid);
	write(thread_go[1], "t", 1);
	read(thread_go[0], &c, 1);
	return NULL;
}

/* A process with itself and with one of its threads shares everything. */
static void same_process(void)
{
	pid_t self = getpid();
	pthread_t t;
	char c;

	for (int type = KCMP_VM; type <= KCMP_IO; type++)
		CHECK(kcmp(self, self, type, 0, 0) == 0, "type %d of a process with itself", type);

	CHECK(pipe(thread_go) == 0 && pthread_create(&t, NULL, thread_fn, NULL) == 0, "a thread");
	CHECK(read(thread_go[0], &c, 1) == 1 && thread_tid > 0 && thread_tid != self, "the thread's ID");
	for (size_t i = 0; i < sizeof(shared_types) / sizeof(shared_types[0]); i++)
		CHECK(kcmp(self, thread_tid, shared_types[i].type, 0, 0) == 0, "%s of a thread: %ld",
		      shared_types[i].name, kcmp(self, thread_tid, shared_types[i].type, 0, 0));
	CHECK(kcmp(self, thread_tid, KCMP_FILE, thread_go[0], thread_go[0]) == 0, "a file seen by a thread");
	write(thread_go[1], "x", 1);
	pthread_join(t, NULL);
	close(thread_go[0]);
	close(thread_go[1]);
}

/* A forked child has copies of each resource, and the files it inherited. */
static void forked_child(void)
{
	pid_t self = getpid();
	int fd = open("/bin/kcmp", O_RDONLY);
	int again = open("/bin/kcmp", O_RDONLY);
	int dup_fd = dup(fd);
	pid_t child = sleeper();

	CHECK(fd >= 0 && again >= 0 && dup_fd >= 0 && child > 0, "files and a child");
	for (size_t i = 0; i < sizeof(shared_types) / sizeof(shared_types[0]); i++) {
		int type = shared_types[i].type;
		long ab = kcmp(self, child, type, 0, 0), ba = kcmp(child, self, type, 0, 0);

		CHECK((ab == 1 && ba == 2) || (ab == 2 && ba == 1), "%s of a forked child: %ld and %ld back",
		      shared_types[i].name, ab, ba);
		CHECK(kcmp(self, child, type, 0, 0) == ab, "%s: the same answer again", shared_types[i].name);
	}
	CHECK(kcmp(self, self, KCMP_FILE, fd, dup_fd) == 0, "a descriptor and its duplicate");
	CHECK(kcmp(self, child, KCMP_FILE, fd, fd) == 0, "a descriptor the child inherited");
	CHECK(kcmp(self, child, KCMP_FILE, fd, dup_fd) == 0, "the child's duplicate");
	long other = kcmp(self, self, KCMP_FILE, fd, again);
	CHECK(other == 1 || other == 2, "two opens of one file: %ld", other);
	CHECK(kcmp(self, self, KCMP_FILE, again, fd) == 3 - other, "two opens the other way round");

	/* A closed descriptor, on either side, and one beyond any table. */
	close(dup_fd);
	CHECK(kcmp(child, self, KCMP_FILE, dup_fd, fd) == 0, "the child's copy outlives the close");
	CHECK(kcmp(self, child, KCMP_FILE, dup_fd, fd) == -EBADF, "a descriptor closed in the first");
	CHECK(kcmp(child, self, KCMP_FILE, fd, dup_fd) == -EBADF, "a descriptor closed in the second");
	CHECK(kcmp(self, self, KCMP_FILE, fd, 100000) == -EBADF, "a descriptor beyond the table");
	reap(child);
	close(fd);
	close(again);
}

/* Three processes that share nothing are ordered one way, whichever pair is asked. */
static void one_order(void)
{
	pid_t p[3] = { getpid(), sleeper(), sleeper() };
	int below[3] = { 0 }; /* how many of the others each one is below */

	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			if (i == j)
				continue;
			long r = kcmp(p[i], p[j], KCMP_VM, 0, 0);

			CHECK(r == 1 || r == 2, "VM of processes %d and %d: %ld", i, j, r);
			if (r == 1)
				below[i]++;
		}
	}
	/* A consistent order has one process below both others, one below one, one below none. */
	int seen = 0;
	for (int i = 0; i < 3; i++)
		seen |= 1 << below[i];
	CHECK(seen == 7, "no one order: below %d %d %d", below[0], below[1], below[2]);
	reap(p[1]);
	reap(p[2]);
}

static void errors(void)
{
	pid_t self = getpid(), root_child = sleeper();
	int result[2];

	CHECK(kcmp(self, self, KCMP_TYPES, 0, 0) == -EINVAL, "an unknown type");
	CHECK(kcmp(self, self, -1, 0, 0) == -EINVAL, "a negative type");

	/* An unknown process, on either side: a reaped child's ID. */
	pid_t gone = fork();
	if (gone == 0)
		_exit(0);
	waitpid(gone, NULL, 0);
	CHECK(kcmp(gone, self, KCMP_VM, 0, 0) == -ESRCH, "an unknown first process");
	CHECK(kcmp(self, gone, KCMP_VM, 0, 0) == -ESRCH, "an unknown second process");

	/* An unprivileged process may compare itself, but not a root process. */
	CHECK(pipe(result) == 0, "a pipe");
	pid_t user = fork();
	if (user == 0) {
		char r[3];

		if (setuid(1000) != 0)
			_exit(1);
		r[0] = kcmp(getpid(), getpid(), KCMP_VM, 0, 0) == 0 ? 'y' : 'n';
		r[1] = kcmp(getpid(), root_child, KCMP_VM, 0, 0) == -EPERM ? 'y' : 'n';
		r[2] = kcmp(root_child, getpid(), KCMP_VM, 0, 0) == -EPERM ? 'y' : 'n';
		write(result[1], r, 3);
		_exit(0);
	}
	char r[3] = { 0 };
	int status;
	CHECK(read(result[0], r, 3) == 3, "the unprivileged process's answers");
	CHECK(r[0] == 'y', "uid 1000 comparing itself: refused");
	CHECK(r[1] == 'y', "uid 1000 comparing a root process second: not EPERM");
	CHECK(r[2] == 'y', "uid 1000 comparing a root process first: not EPERM");
	CHECK(waitpid(user, &status, 0) == user && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "the unprivileged process: 0x%x", status);
	reap(root_child);
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	same_process();
	forked_child();
	one_order();
	errors();
	if (!failures)
		printf("kcmp: passed\n");
	return failures ? 1 : 0;
}
