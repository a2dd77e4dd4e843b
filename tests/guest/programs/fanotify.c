/*
 * fanotify on tmpfs: events of a marked file, directory and mount with a
 * descriptor of the object and the actor's process ID, folding of one
 * actor's events on one file, on-directory and event-on-child, ignored
 * masks, permission events allowed and denied by the listener (and let
 * through when it closes), the bytes-readable request, the queue limit
 * with its overflow event, a read into a bad buffer that keeps the event,
 * and the errors.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fanotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                  \
	do {                                              \
		if (!(cond)) {                            \
			printf("fanotify: FAILED: ");     \
			printf(__VA_ARGS__);              \
			printf("\n");                     \
			failures++;                       \
		}                                         \
	} while (0)

#define ERR(call, e) ((call) == -1 && errno == (e))

static struct fanotify_event_metadata evs[256]; /* each record brings a descriptor */

/* Read what is queued (non-blocking listener); the number of records. */
static int fill(int fan)
{
	ssize_t n = read(fan, evs, sizeof(evs));

	return n > 0 ? (int)(n / sizeof(evs[0])) : 0;
}

static void close_fds(int n)
{
	for (int i = 0; i < n; i++)
		if (evs[i].fd >= 0)
			close(evs[i].fd);
}

static ino_t ino_of(const char *path)
{
	struct stat st;

	return stat(path, &st) ? 0 : st.st_ino;
}

static ino_t ino_of_fd(int fd)
{
	struct stat st;

	return fstat(fd, &st) ? 0 : st.st_ino;
}

static void touch(const char *path)
{
	close(open(path, O_CREAT | O_WRONLY, 0644));
}

/* Run fn in a child; its exit status. */
static int child(int (*fn)(void), pid_t *pid_out)
{
	int status;
	pid_t pid = fork();

	if (pid == 0)
		_exit(fn());
	if (pid_out)
		*pid_out = pid;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static int open_read_close(void)
{
	char c;
	int fd = open("/fa/file", O_RDONLY);

	if (fd < 0)
		return 1;
	read(fd, &c, 1);
	close(fd);
	fd = open("/fa/file", O_RDONLY);
	close(fd);
	return 0;
}

static void test_file_events(void)
{
	int fan = fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK, O_RDONLY);
	pid_t pid;
	char c;
	int n;

	CHECK(fan >= 0, "fanotify_init: %s", strerror(errno));
	CHECK(fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN | FAN_ACCESS | FAN_CLOSE_NOWRITE, AT_FDCWD,
			    "/fa/file") == 0,
	      "mark: %s", strerror(errno));
	CHECK(child(open_read_close, &pid) == 0, "child");
	CHECK(ioctl(fan, FIONREAD, &n) == 0 && n == 24, "bytes readable %d", n);
	/* Both opens, the read and both closes of one actor fold into one record. */
	n = fill(fan);
	CHECK(n == 1, "records %d", n);
	if (n >= 1) {
		CHECK(evs[0].event_len == 24 && evs[0].vers == FANOTIFY_METADATA_VERSION &&
			      evs[0].metadata_len == 24,
		      "record header %u %u %u", evs[0].event_len, evs[0].vers, evs[0].metadata_len);
		CHECK(evs[0].mask == (FAN_OPEN | FAN_ACCESS | FAN_CLOSE_NOWRITE), "mask %#llx",
		      (unsigned long long)evs[0].mask);
		CHECK(evs[0].pid == pid, "pid %d, child %d", evs[0].pid, pid);
		CHECK(evs[0].fd >= 0 && ino_of_fd(evs[0].fd) == ino_of("/fa/file"), "fd %d",
		      evs[0].fd);
		CHECK((fcntl(evs[0].fd, F_GETFL) & O_ACCMODE) == O_RDONLY, "fd read-only");
		/* The listener's own use of the descriptor reports nothing. */
		read(evs[0].fd, &c, 1);
		close_fds(n);
		CHECK(fill(fan) == 0, "events of the listener's own descriptor");
	}
	CHECK(ERR(read(fan, evs, 23), EAGAIN), "empty queue");
	touch("/fa/other");
	close(open("/fa/other", O_RDONLY));
	CHECK(fill(fan) == 0, "unmarked file");
	close(fan);
}

static int open_dir_and_child(void)
{
	close(open("/fa", O_RDONLY | O_DIRECTORY));
	close(open("/fa/file", O_RDONLY));
	return 0;
}

static void test_directories_and_mounts(void)
{
	int fan = fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK, O_RDONLY);
	int n, dirs = 0, files = 0;
	pid_t pid;

	/* Without on-directory the directory's own open is not reported; no children either. */
	CHECK(fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN, AT_FDCWD, "/fa") == 0, "dir mark");
	child(open_dir_and_child, &pid);
	CHECK(fill(fan) == 0, "directory without on-dir or on-child");

	CHECK(fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN | FAN_ONDIR | FAN_EVENT_ON_CHILD, AT_FDCWD,
			    "/fa") == 0,
	      "dir mark with on-dir and on-child");
	child(open_dir_and_child, &pid);
	n = fill(fan);
	for (int i = 0; i < n; i++) {
		if (ino_of_fd(evs[i].fd) == ino_of("/fa"))
			dirs++;
		else if (ino_of_fd(evs[i].fd) == ino_of("/fa/file"))
			files++;
	}
	close_fds(n);
	CHECK(n == 2 && dirs == 1 && files == 1, "directory and child events: %d (%d dirs %d files)",
	      n, dirs, files);
	CHECK(fanotify_mark(fan, FAN_MARK_FLUSH, 0, AT_FDCWD, NULL) == 0, "flush inode marks");
	child(open_dir_and_child, &pid);
	CHECK(fill(fan) == 0, "after flush");

	/* A mount mark sees every file of the mount, but not children's events as such. */
	CHECK(fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN, AT_FDCWD, "/") == 0,
	      "mount mark: %s", strerror(errno));
	child(open_dir_and_child, &pid);
	n = fill(fan);
	CHECK(n == 1 && ino_of_fd(evs[0].fd) == ino_of("/fa/file"), "mount mark events %d", n);
	close_fds(n);

	/* An ignored mask on a file open for writing, without survives-modify: nothing. */
	{
		int w = open("/fa/file", O_WRONLY);

		CHECK(fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_IGNORED_MASK, FAN_OPEN, AT_FDCWD,
				    "/fa/file") == 0,
		      "ignore while written");
		n = fill(fan);
		close_fds(n);
		close(open("/fa/file", O_RDONLY));
		n = fill(fan);
		CHECK(n == 1, "ignored mask was not set: %d records", n);
		close_fds(n);
		/* With survives-modify it is set, and a write does not clear it. */
		CHECK(fanotify_mark(fan,
				    FAN_MARK_ADD | FAN_MARK_IGNORED_MASK | FAN_MARK_IGNORED_SURV_MODIFY,
				    FAN_OPEN, AT_FDCWD, "/fa/file") == 0,
		      "ignore surviving modify");
		write(w, "x", 1);
		close(open("/fa/file", O_RDONLY));
		n = fill(fan);
		CHECK(n == 0, "ignored open after a modify: %d records", n);
		close_fds(n);
		close(w);
	}
	CHECK(fanotify_mark(fan, FAN_MARK_REMOVE | FAN_MARK_MOUNT, FAN_OPEN, AT_FDCWD, "/") == 0,
	      "remove mount mark");
	CHECK(ERR(fanotify_mark(fan, FAN_MARK_REMOVE | FAN_MARK_MOUNT, FAN_OPEN, AT_FDCWD, "/"),
		  ENOENT),
	      "remove again");
	close(fan);
}

static int open_file_status(void)
{
	int fd = open("/fa/file", O_RDONLY);

	if (fd >= 0) {
		close(fd);
		return 0;
	}
	return errno == EPERM ? 2 : 3;
}

/* Start a child that opens the file; the listener reads its permission event. */
static pid_t start_opener(int fan, struct fanotify_event_metadata *ev)
{
	pid_t pid = fork();

	if (pid == 0) {
		close(fan);
		_exit(open_file_status());
	}
	CHECK(read(fan, ev, sizeof(*ev)) == sizeof(*ev), "permission event read: %s",
	      strerror(errno));
	return pid;
}

static int reap(pid_t pid)
{
	int status;

	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static void test_permission_events(void)
{
	int notif = fanotify_init(FAN_CLASS_NOTIF, O_RDONLY);
	int fan = fanotify_init(FAN_CLASS_CONTENT, O_RDONLY);
	struct fanotify_event_metadata ev;
	struct fanotify_response resp;
	pid_t pid;

	CHECK(ERR(fanotify_mark(notif, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, "/fa/file"), EINVAL),
	      "permission events on a notification-class group");
	close(notif);
	CHECK(fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, "/fa/file") == 0,
	      "permission mark: %s", strerror(errno));

	pid = start_opener(fan, &ev);
	CHECK(ev.mask == FAN_OPEN_PERM && ev.pid == pid, "permission event mask %#llx pid %d",
	      (unsigned long long)ev.mask, ev.pid);
	resp.fd = ev.fd;
	resp.response = FAN_DENY;
	CHECK(write(fan, &resp, sizeof(resp)) == sizeof(resp), "deny: %s", strerror(errno));
	CHECK(reap(pid) == 2, "denied open did not fail with EPERM");
	close(ev.fd);

	pid = start_opener(fan, &ev);
	resp.fd = ev.fd;
	resp.response = 3;
	CHECK(ERR(write(fan, &resp, sizeof(resp)), EINVAL), "bad answer");
	resp.fd = ev.fd + 100;
	resp.response = FAN_ALLOW;
	CHECK(ERR(write(fan, &resp, sizeof(resp)), ENOENT), "answer for an unknown fd");
	resp.fd = ev.fd;
	CHECK(write(fan, &resp, sizeof(resp)) == sizeof(resp), "allow: %s", strerror(errno));
	CHECK(reap(pid) == 0, "allowed open failed");
	close(ev.fd);

	/* A read into a bad buffer keeps the event; the actor still waits for an answer. */
	pid = fork();
	if (pid == 0) {
		/* The listener's descriptor stays with the parent alone. */
		close(fan);
		_exit(open_file_status());
	}
	{
		int n = 0;

		for (int i = 0; i < 200 && n == 0; i++) {
			ioctl(fan, FIONREAD, &n);
			if (!n)
				usleep(10000);
		}
		CHECK(n == 24, "queued permission event: %d bytes", n);
	}
	CHECK(ERR(read(fan, (void *)0x10, sizeof(ev)), EFAULT), "read into a bad buffer");
	CHECK(read(fan, &ev, sizeof(ev)) == sizeof(ev) && ev.mask == FAN_OPEN_PERM && ev.pid == pid,
	      "event kept after EFAULT");
	/* Closing the listener lets the actor through. */
	close(fan);
	CHECK(reap(pid) == 0, "open after the listener closed");
	close(ev.fd);
}

/* Queued bytes of fan after waiting up to a second for n > 0 of them (0: just look). */
static int queued(int fan, int wait)
{
	int n = 0;

	for (int i = 0; i < 100; i++) {
		ioctl(fan, FIONREAD, &n);
		if (n || !wait)
			break;
		usleep(10000);
	}
	return n;
}

static void answer(int fan, int fd, unsigned int response)
{
	struct fanotify_response resp = { .fd = fd, .response = response };

	CHECK(write(fan, &resp, sizeof(resp)) == sizeof(resp), "answer: %s", strerror(errno));
}

/*
 * Listeners are asked in class order, pre-content first; a group with an
 * inode mark and a mount mark on the object is asked once.
 */
static void test_listener_order(void)
{
	int pre = fanotify_init(FAN_CLASS_PRE_CONTENT | FAN_NONBLOCK, O_RDONLY);
	int content = fanotify_init(FAN_CLASS_CONTENT | FAN_NONBLOCK, O_RDONLY);
	struct fanotify_event_metadata ev;
	pid_t pid;

	CHECK(fanotify_mark(content, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, "/fa/file") == 0 &&
		      fanotify_mark(content, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_PERM, AT_FDCWD,
				    "/") == 0 &&
		      fanotify_mark(pre, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, "/fa/file") == 0,
	      "marks: %s", strerror(errno));
	pid = fork();
	if (pid == 0) {
		close(pre);
		close(content);
		_exit(open_file_status());
	}
	CHECK(queued(pre, 1) == 24, "pre-content listener asked first");
	CHECK(queued(content, 0) == 0, "content listener asked before the pre-content one answered");
	CHECK(read(pre, &ev, sizeof(ev)) == sizeof(ev), "pre-content read");
	answer(pre, ev.fd, FAN_ALLOW);
	close(ev.fd);
	CHECK(queued(content, 1) == 24, "content listener: one event for two marks");
	CHECK(read(content, &ev, sizeof(ev)) == sizeof(ev), "content read");
	answer(content, ev.fd, FAN_ALLOW);
	close(ev.fd);
	CHECK(reap(pid) == 0, "open after both answers");
	CHECK(queued(content, 0) == 0, "a second question to the content listener");
	close(pre);
	close(content);
}

static void test_overflow(void)
{
	int fan = fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK, O_RDONLY);
	int n, events = 0, overflows = 0, last_overflow = 0;
	char name[32];

	mkdir("/many", 0755);
	for (int i = 0; i <= 16384; i++) {
		snprintf(name, sizeof(name), "/many/%d", i);
		touch(name);
	}
	CHECK(fanotify_mark(fan, FAN_MARK_ADD, FAN_CLOSE_WRITE | FAN_EVENT_ON_CHILD, AT_FDCWD,
			    "/many") == 0,
	      "mark: %s", strerror(errno));
	/* One event per file: 16385 of them exceed the limit of 16384. */
	for (int i = 0; i <= 16384; i++) {
		snprintf(name, sizeof(name), "/many/%d", i);
		touch(name);
	}
	while ((n = fill(fan)) > 0) {
		for (int i = 0; i < n; i++) {
			last_overflow = evs[i].mask == FAN_Q_OVERFLOW;
			if (last_overflow) {
				overflows++;
				CHECK(evs[i].fd == FAN_NOFD, "overflow fd %d", evs[i].fd);
			} else {
				events++;
			}
		}
		close_fds(n);
	}
	CHECK(events == 16384 && overflows == 1 && last_overflow, "events %d overflows %d last %d",
	      events, overflows, last_overflow);
	close(fan);
}

static int init_as_user(void)
{
	if (setuid(1000))
		return 1;
	return ERR(fanotify_init(FAN_CLASS_NOTIF, O_RDONLY), EPERM) ? 0 : 2;
}

static void test_errors(void)
{
	int fan = fanotify_init(FAN_CLASS_NOTIF, O_RDONLY);
	int file = open("/fa/file", O_RDONLY);

	CHECK(child(init_as_user, NULL) == 0, "init without the capability");
	CHECK(ERR(fanotify_init(0x80, O_RDONLY), EINVAL), "unknown init flag");
	CHECK(ERR(fanotify_init(0x0c, O_RDONLY), EINVAL), "class 0x0c");
	CHECK(ERR(fanotify_init(0, O_RDONLY | O_CREAT), EINVAL), "bad event flags");
	CHECK(ERR(fanotify_init(0, 3), EINVAL), "access mode 3");
	CHECK(ERR(fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_REMOVE, FAN_OPEN, AT_FDCWD, "/"),
		  EINVAL),
	      "add with remove");
	CHECK(ERR(fanotify_mark(fan, FAN_MARK_ADD, 0, AT_FDCWD, "/"), EINVAL), "empty mask");
	CHECK(ERR(fanotify_mark(fan, FAN_MARK_ADD, FAN_CREATE, AT_FDCWD, "/"), EINVAL),
	      "create is not a fanotify event");
	CHECK(ERR(fanotify_mark(fan, FAN_MARK_ADD, 1ULL << 32 | FAN_OPEN, AT_FDCWD, "/"), EINVAL),
	      "upper mask bits");
	CHECK(ERR(fanotify_mark(file, FAN_MARK_ADD, FAN_OPEN, AT_FDCWD, "/"), EINVAL),
	      "not a fanotify descriptor");
	CHECK(ERR(fanotify_mark(99, FAN_MARK_ADD, FAN_OPEN, AT_FDCWD, "/"), EBADF), "bad descriptor");
	CHECK(ERR(fanotify_mark(fan, FAN_MARK_ADD | FAN_MARK_ONLYDIR, FAN_OPEN, file, NULL), ENOTDIR),
	      "only-dir with a file descriptor");
	CHECK(ERR(fanotify_mark(fan, FAN_MARK_REMOVE, FAN_OPEN, AT_FDCWD, "/fa"), ENOENT),
	      "remove without a mark");
	/* A buffer under 24 bytes with an event queued. */
	CHECK(fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN, AT_FDCWD, "/fa/file") == 0, "mark");
	close(open("/fa/file", O_RDONLY));
	CHECK(ERR(read(fan, evs, 8), EINVAL), "8-byte read");
	close(file);
	close(fan);
}

int main(void)
{
	mkdir("/fa", 0755);
	touch("/fa/file");
	{
		int fd = open("/fa/file", O_WRONLY);

		write(fd, "data", 4);
		close(fd);
	}
	test_file_events();
	test_directories_and_mounts();
	test_permission_events();
	test_listener_order();
	test_errors();
	test_overflow();
	if (failures)
		return 1;
	printf("fanotify: passed\n");
	return 0;
}
