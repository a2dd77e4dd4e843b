/*
 * unshare from user space (starts as root): a thread that unshares its
 * file-system context or descriptor table changes only its own; threads,
 * handlers and the address space can be "unshared" only when nobody
 * shares them (a second thread or a vfork parent does); unknown flags and
 * new namespaces without privilege are refused.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                             \
	do {                                         \
		if (!(cond)) {                       \
			printf("unshare: FAILED: "); \
			printf(__VA_ARGS__);         \
			printf("\n");                \
			failures++;                  \
		}                                    \
	} while (0)

static long unshare_raw(unsigned long flags)
{
	long r = syscall(SYS_unshare, flags);

	return r == -1 ? -errno : r;
}

struct thread_result {
	long fs, files, vm, thread;
	int fd; /* a descriptor the main thread opened */
};

static void *private_context(void *arg)
{
	struct thread_result *r = arg;

	/* With a second thread alive, these are shared and cannot be unshared. */
	r->vm = unshare_raw(CLONE_VM);
	r->thread = unshare_raw(CLONE_THREAD);
	r->fs = unshare_raw(CLONE_FS);
	if (r->fs == 0)
		chdir("/bin");
	r->files = unshare_raw(CLONE_FILES);
	if (r->files == 0)
		close(r->fd);
	return NULL;
}

static void threads(void)
{
	struct thread_result r = { .fd = open("/", O_RDONLY) };
	char cwd[64];
	pthread_t t;

	CHECK(r.fd >= 0 && pthread_create(&t, NULL, private_context, &r) == 0, "a thread");
	pthread_join(t, NULL);
	CHECK(r.vm == -EINVAL, "the address space with a second thread: %ld", r.vm);
	CHECK(r.thread == -EINVAL, "the thread group with a second thread: %ld", r.thread);
	CHECK(r.fs == 0, "the file-system context: %ld", r.fs);
	CHECK(getcwd(cwd, sizeof(cwd)) && strcmp(cwd, "/") == 0, "the thread's chdir moved the process to %s", cwd);
	CHECK(r.files == 0, "the descriptor table: %ld", r.files);
	CHECK(fcntl(r.fd, F_GETFD) == 0, "the thread's close reached the process's table");

	/*
	 * Alone again (once the joined thread, which woke its joiner on the
	 * way out, has left the group): nothing is shared, so each succeeds
	 * without doing anything.
	 */
	long alone = -1;
	for (int i = 0; i < 200 && alone != 0; i++) {
		alone = unshare_raw(CLONE_VM | CLONE_SIGHAND | CLONE_THREAD);
		if (alone != 0)
			usleep(1000);
	}
	CHECK(alone == 0, "a single thread's own resources: %ld", alone);
	CHECK(unshare_raw(0) == 0, "no flags");
	CHECK(unshare_raw(CLONE_FS | CLONE_FILES) == 0, "unshared resources");
	CHECK(unshare_raw(0x80000000UL) == -EINVAL, "an unknown flag");
	CHECK(unshare_raw(CLONE_VFORK) == -EINVAL, "a clone-only flag");
	close(r.fd);
}

/* A vfork child borrows its parent's address space: it is not alone with it. */
static void vfork_child(void)
{
	volatile long vm = 1, sighand = 1;
	int status;
	pid_t pid = vfork();

	if (pid == 0) {
		vm = unshare_raw(CLONE_VM);
		sighand = unshare_raw(CLONE_SIGHAND);
		_exit(0);
	}
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status), "the vfork child");
	CHECK(vm == -EINVAL, "a vfork child's address space: %ld", vm);
	CHECK(sighand == 0, "a vfork child's own handlers: %ld", sighand);
}

/* New namespaces need privilege. */
static void unprivileged(void)
{
	int status;
	pid_t pid = fork();

	if (pid == 0) {
		if (setuid(1000) != 0)
			_exit(10);
		if (unshare_raw(CLONE_NEWUTS) != -EPERM)
			_exit(11);
		if (unshare_raw(CLONE_NEWUSER) != -EPERM)
			_exit(12);
		if (unshare_raw(CLONE_FS | CLONE_FILES) != 0)
			_exit(13);
		_exit(0);
	}
	CHECK(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
	      "the unprivileged child's step %d failed", WEXITSTATUS(status));
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	threads();
	vfork_child();
	unprivileged();
	if (!failures)
		printf("unshare: passed\n");
	return failures ? 1 : 0;
}
