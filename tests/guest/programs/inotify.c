/*
 * inotify on tmpfs: the records of create, modify, open, close, move,
 * delete and attribute changes in a watched directory (names padded to
 * multiples of 16, rename cookies paired), events of the watched object
 * itself, folding of repeated events, the ignored event when a watch goes,
 * one-shot watches, mask replacement and addition, the queue limit with
 * its single overflow event, the bytes-readable request, the errors, and
 * a read into a bad buffer that keeps the event queued.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                 \
	do {                                             \
		if (!(cond)) {                           \
			printf("inotify: FAILED: ");     \
			printf(__VA_ARGS__);             \
			printf("\n");                    \
			failures++;                      \
		}                                        \
	} while (0)

#define ERR(call, e) ((call) == -1 && errno == (e))

struct rec {
	int wd;
	unsigned int mask, cookie, len;
	char name[64];
};

static char buf[65536] __attribute__((aligned(8)));
static int nbuf, pos;

/* Read what is queued (non-blocking descriptor); the number of bytes. */
static int fill(int fd)
{
	nbuf = (int)read(fd, buf, sizeof(buf));
	pos = 0;
	if (nbuf < 0)
		nbuf = 0;
	return nbuf;
}

/* The next record of the buffer; 0 when there is none. */
static int next(struct rec *r)
{
	struct inotify_event *ev = (struct inotify_event *)(buf + pos);

	if (pos + (int)sizeof(*ev) > nbuf)
		return 0;
	r->wd = ev->wd;
	r->mask = ev->mask;
	r->cookie = ev->cookie;
	r->len = ev->len;
	r->name[0] = 0;
	if (ev->len)
		snprintf(r->name, sizeof(r->name), "%s", ev->name);
	pos += (int)sizeof(*ev) + (int)ev->len;
	return 1;
}

/* Expect the next record to be (wd, mask, name). */
static void expect(const char *what, int wd, unsigned int mask, const char *name)
{
	struct rec r;

	if (!next(&r)) {
		CHECK(0, "%s: no record", what);
		return;
	}
	CHECK(r.wd == wd && r.mask == mask && !strcmp(r.name, name ? name : ""),
	      "%s: wd %d mask %#x name '%s' (want %d %#x '%s')", what, r.wd, r.mask, r.name, wd, mask,
	      name ? name : "");
	if (name)
		CHECK(r.len == ((strlen(name) + 1 + 15) & ~15u), "%s: len %u", what, r.len);
}

static void expect_end(const char *what)
{
	struct rec r;

	CHECK(!next(&r), "%s: extra record wd %d mask %#x '%s'", what, r.wd, r.mask, r.name);
}

static void test_directory_events(void)
{
	int in = inotify_init1(IN_NONBLOCK);
	int wd, fd, n;
	struct rec a, b;

	mkdir("/w", 0755);
	wd = inotify_add_watch(in, "/w", IN_ALL_EVENTS);
	CHECK(wd == 1, "first wd %d", wd);

	/* A 5-byte name: 16 + 16 bytes, the name zero-padded. */
	fd = open("/w/hello", O_CREAT | O_WRONLY, 0644);
	CHECK(ioctl(in, FIONREAD, &n) == 0 && n == 64, "bytes readable %d", n);
	n = fill(in);
	CHECK(n == 64, "create+open read %d bytes", n);
	CHECK(!memcmp(buf + 16, "hello\0\0\0\0\0\0\0\0\0\0\0", 16), "padded name");
	expect("create", wd, IN_CREATE, "hello");
	expect("open", wd, IN_OPEN, "hello");

	/* Two identical writes in a row fold into one record. */
	write(fd, "ab", 2);
	write(fd, "cd", 2);
	fchmod(fd, 0600);
	close(fd);
	fill(in);
	expect("modify", wd, IN_MODIFY, "hello");
	expect("attrib", wd, IN_ATTRIB, "hello");
	expect("close-write", wd, IN_CLOSE_WRITE, "hello");
	expect_end("after close");

	fd = open("/w/hello", O_RDONLY);
	read(fd, buf, 4);
	close(fd);
	fill(in);
	expect("open for reading", wd, IN_OPEN, "hello");
	expect("access", wd, IN_ACCESS, "hello");
	expect("close-nowrite", wd, IN_CLOSE_NOWRITE, "hello");

	/* A rename: both halves carry one non-zero cookie. */
	rename("/w/hello", "/w/there");
	fill(in);
	CHECK(next(&a) && next(&b), "two move records");
	CHECK(a.mask == IN_MOVED_FROM && !strcmp(a.name, "hello"), "moved-from %#x %s", a.mask, a.name);
	CHECK(b.mask == IN_MOVED_TO && !strcmp(b.name, "there"), "moved-to %#x %s", b.mask, b.name);
	CHECK(a.cookie && a.cookie == b.cookie, "cookies %u %u", a.cookie, b.cookie);

	mkdir("/w/sub", 0755);
	unlink("/w/there");
	rmdir("/w/sub");
	fill(in);
	expect("mkdir", wd, IN_CREATE | IN_ISDIR, "sub");
	expect("unlink", wd, IN_DELETE, "there");
	expect("rmdir", wd, IN_DELETE | IN_ISDIR, "sub");
	expect_end("after removals");

	/* The same events separated by another one stay three. */
	fd = open("/w/f", O_CREAT | O_WRONLY, 0644);
	fill(in);
	write(fd, "x", 1);
	fchmod(fd, 0644);
	write(fd, "x", 1);
	fill(in);
	expect("modify 1", wd, IN_MODIFY, "f");
	expect("attrib between", wd, IN_ATTRIB, "f");
	expect("modify 2", wd, IN_MODIFY, "f");
	close(fd);
	unlink("/w/f");
	fill(in);

	/* Removing the watch ends with its ignored event; the wd is gone. */
	CHECK(inotify_rm_watch(in, wd) == 0, "rm_watch: %s", strerror(errno));
	fill(in);
	expect("ignored", wd, IN_IGNORED, NULL);
	CHECK(ERR(inotify_rm_watch(in, wd), EINVAL), "second rm_watch");
	close(open("/w/later", O_CREAT | O_WRONLY, 0644));
	CHECK(fill(in) == 0, "events after rm_watch");

	/* Watch descriptors are not reused at once. */
	CHECK(inotify_add_watch(in, "/w", IN_CREATE | IN_DELETE_SELF) == 2, "next wd");
	unlink("/w/later");
	rmdir("/w");
	fill(in);
	expect("watched directory deleted", 2, IN_DELETE_SELF, NULL);
	expect("then ignored", 2, IN_IGNORED, NULL);
	close(in);
}

static void test_watch_updates(void)
{
	int in = inotify_init1(IN_NONBLOCK);
	int wd, wd2, fd;

	mkdir("/u", 0755);
	close(open("/u/file", O_CREAT | O_WRONLY, 0644));
	wd = inotify_add_watch(in, "/u", IN_CREATE);
	/* Without mask-add the new mask replaces the old one. */
	wd2 = inotify_add_watch(in, "/u", IN_DELETE);
	CHECK(wd2 == wd, "same inode, same wd: %d %d", wd, wd2);
	close(open("/u/a", O_CREAT | O_WRONLY, 0644));
	unlink("/u/a");
	fill(in);
	expect("replaced mask: delete only", wd, IN_DELETE, "a");
	expect_end("replaced mask");
	CHECK(inotify_add_watch(in, "/u", IN_CREATE | IN_MASK_ADD) == wd, "mask-add");
	close(open("/u/b", O_CREAT | O_WRONLY, 0644));
	unlink("/u/b");
	fill(in);
	expect("combined: create", wd, IN_CREATE, "b");
	expect("combined: delete", wd, IN_DELETE, "b");
	CHECK(ERR(inotify_add_watch(in, "/u", IN_CREATE | IN_MASK_CREATE), EEXIST), "mask-create");

	/* A one-shot watch on the file: its event, then its ignored event. */
	wd2 = inotify_add_watch(in, "/u/file", IN_OPEN | IN_ONESHOT);
	fd = open("/u/file", O_RDONLY);
	close(fd);
	close(open("/u/file", O_RDONLY));
	fill(in);
	expect("one-shot", wd2, IN_OPEN, NULL);
	expect("one-shot ignored", wd2, IN_IGNORED, NULL);
	expect_end("one-shot");

	/* A watched file removed: delete-self, then ignored. */
	wd2 = inotify_add_watch(in, "/u/file", IN_DELETE_SELF);
	unlink("/u/file");
	fill(in);
	expect("parent sees delete", wd, IN_DELETE, "file");
	expect("delete-self", wd2, IN_DELETE_SELF, NULL);
	expect("delete-self ignored", wd2, IN_IGNORED, NULL);
	close(in);
}

static void test_short_and_bad_reads(void)
{
	int in = inotify_init1(IN_NONBLOCK);
	struct inotify_event ev;
	void *unmapped = (void *)0x10;
	int wd = inotify_add_watch(in, "/", IN_CREATE);

	close(open("/named", O_CREAT | O_WRONLY, 0644));
	/* 16 bytes cannot hold a record with a name: EINVAL, the event stays. */
	CHECK(ERR(read(in, &ev, sizeof(ev)), EINVAL), "16-byte read");
	/* A fault while copying out keeps the event too. */
	CHECK(ERR(read(in, unmapped, 64), EFAULT), "read into a bad buffer");
	fill(in);
	expect("event kept after EINVAL and EFAULT", wd, IN_CREATE, "named");
	expect_end("bad reads");
	CHECK(ERR(read(in, buf, sizeof(buf)), EAGAIN), "empty non-blocking read");

	/* A fault after one record: that record is read, the faulting one stays queued. */
	{
		char *map = mmap(NULL, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		char *edge = map + 4096 - 32;
		ssize_t n;

		munmap(map + 4096, 4096);
		close(open("/named2", O_CREAT | O_WRONLY, 0644));
		close(open("/named3", O_CREAT | O_WRONLY, 0644));
		n = read(in, edge, 64);
		CHECK(n == 32 && !strcmp(edge + 16, "named2"), "read up to the fault: %zd", n);
		fill(in);
		expect("record at the fault kept", wd, IN_CREATE, "named3");
		expect_end("after the partial read");
		munmap(map, 4096);
		unlink("/named2");
		unlink("/named3");
	}
	unlink("/named");
	close(in);
}

static void test_overflow(void)
{
	int in = inotify_init1(IN_NONBLOCK);
	int wd, events = 0, overflows = 0, last_overflow = 0;
	struct rec r;

	mkdir("/q", 0755);
	close(open("/q/f", O_CREAT | O_WRONLY, 0644));
	wd = inotify_add_watch(in, "/q/f", IN_OPEN | IN_CLOSE_NOWRITE);
	/* Alternating events never fold: 2 * 8200 of them exceed the 16384 limit. */
	for (int i = 0; i < 8200; i++)
		close(open("/q/f", O_RDONLY));
	while (fill(in) > 0) {
		while (next(&r)) {
			last_overflow = 0;
			if (r.mask == IN_Q_OVERFLOW) {
				overflows++;
				last_overflow = 1;
				CHECK(r.wd == -1 && r.cookie == 0 && r.len == 0, "overflow record %d %u %u",
				      r.wd, r.cookie, r.len);
			} else {
				events++;
				CHECK(r.wd == wd, "queued wd %d", r.wd);
			}
		}
	}
	CHECK(events == 16384, "queued events %d", events);
	CHECK(overflows == 1 && last_overflow, "overflow events %d, last %d", overflows,
	      last_overflow);
	close(in);
}

/* Unmounting a watched file system: unmount, then ignored, for each watch. */
static void test_unmount(void)
{
	int in = inotify_init1(IN_NONBLOCK);
	int wd_root, wd_file;

	mkdir("/m", 0755);
	CHECK(mount("none", "/m", "tmpfs", 0, NULL) == 0, "mount tmpfs: %s", strerror(errno));
	close(open("/m/x", O_CREAT | O_WRONLY, 0644));
	wd_root = inotify_add_watch(in, "/m", IN_CREATE);
	wd_file = inotify_add_watch(in, "/m/x", IN_OPEN);
	CHECK(umount("/m") == 0, "umount: %s", strerror(errno));
	fill(in);
	for (int i = 0; i < 2; i++) {
		struct rec a, b;

		CHECK(next(&a) && next(&b), "unmount records %d", i);
		CHECK(a.wd == b.wd && (a.wd == wd_root || a.wd == wd_file), "wd %d %d", a.wd, b.wd);
		CHECK(a.mask == IN_UNMOUNT && b.mask == IN_IGNORED, "masks %#x %#x", a.mask, b.mask);
	}
	expect_end("after unmount");
	rmdir("/m");
	close(in);
}

static volatile int sigio_count;

static void on_sigio(int sig) { sigio_count++; }

/* SIGIO for queued events, and the fdinfo line of each watch. */
static void test_async_and_fdinfo(void)
{
	int in = inotify_init1(IN_NONBLOCK);
	char path[64], text[512] = "", want[128];
	struct stat st;
	int fd, n;

	mkdir("/s", 0755);
	stat("/s", &st);
	CHECK(inotify_add_watch(in, "/s", IN_CREATE) == 1, "watch");
	signal(SIGIO, on_sigio);
	fcntl(in, F_SETOWN, getpid());
	fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_ASYNC);
	close(open("/s/x", O_CREAT | O_WRONLY, 0644));
	CHECK(sigio_count == 1, "SIGIO count %d after one event", sigio_count);
	close(open("/s/y", O_CREAT | O_WRONLY, 0644));
	CHECK(sigio_count == 2, "SIGIO count %d after two events", sigio_count);
	fill(in);
	unlink("/s/y");
	fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_ASYNC);

	CHECK(inotify_add_watch(in, "/s", IN_DELETE | IN_MOVED_TO) == 1, "changed watch");
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", in);
	fd = open(path, O_RDONLY);
	n = fd < 0 ? 0 : (int)read(fd, text, sizeof(text) - 1);
	text[n > 0 ? n : 0] = 0;
	close(fd);
	snprintf(want, sizeof(want), "inotify wd:1 ino:%lx sdev:", (unsigned long)st.st_ino);
	CHECK(strstr(text, want) != NULL, "fdinfo '%s' lacks '%s'", text, want);
	CHECK(strstr(text, "mask:280 ignored_mask:0") != NULL, "fdinfo mask in '%s'", text);
	unlink("/s/x");
	rmdir("/s");
	close(in);
}

static void test_errors(void)
{
	int in = inotify_init1(0);
	int file = open("/errfile", O_CREAT | O_WRONLY, 0644);

	CHECK(ERR(inotify_init1(IN_NONBLOCK | 1), EINVAL), "bad init flags");
	CHECK(ERR(inotify_add_watch(in, "/", 0), EINVAL), "empty mask");
	CHECK(ERR(inotify_add_watch(in, "/", IN_CREATE | 0x00080000), EINVAL), "unknown mask bit");
	CHECK(ERR(inotify_add_watch(in, "/", IN_CREATE | IN_MASK_ADD | IN_MASK_CREATE), EINVAL),
	      "mask-add with mask-create");
	CHECK(ERR(inotify_add_watch(file, "/", IN_CREATE), EINVAL), "not an inotify descriptor");
	CHECK(ERR(inotify_add_watch(99, "/", IN_CREATE), EBADF), "bad descriptor");
	CHECK(ERR(inotify_add_watch(in, "/errfile", IN_CREATE | IN_ONLYDIR), ENOTDIR), "only-dir");
	CHECK(ERR(inotify_add_watch(in, "/missing", IN_CREATE), ENOENT), "missing path");
	CHECK(ERR(inotify_rm_watch(in, 7), EINVAL), "unknown wd");
	CHECK(ERR(ioctl(in, 0x40044900, 0), EINVAL), "set-next-wd 0");
	CHECK(ioctl(in, 0x40044900, 50) == 0, "set-next-wd 50: %s", strerror(errno));
	CHECK(inotify_add_watch(in, "/", IN_CREATE) == 50, "wd after set-next-wd");
	CHECK(ERR(ioctl(in, 0x5401, 0), ENOTTY), "unknown request");
	close(file);
	unlink("/errfile");
	close(in);
}

/* The value of a /proc/sys file, -1 if unreadable. */
static int sysctl_get(const char *file)
{
	char text[32] = "";
	int fd = open(file, O_RDONLY);

	if (fd < 0)
		return -1;
	read(fd, text, sizeof(text) - 1);
	close(fd);
	return atoi(text);
}

static void sysctl_set(const char *file, int value)
{
	char text[32];
	int fd = open(file, O_WRONLY);

	snprintf(text, sizeof(text), "%d\n", value);
	CHECK(fd >= 0 && write(fd, text, strlen(text)) > 0, "write %s: %s", file, strerror(errno));
	close(fd);
}

#define INSTANCES "/proc/sys/fs/inotify/max_user_instances"
#define WATCHES "/proc/sys/fs/inotify/max_user_watches"
#define QUEUED "/proc/sys/fs/inotify/max_queued_events"

/* The per-user limits, read and changed through /proc/sys/fs/inotify. */
static void test_limits(void)
{
	int a, b;

	CHECK(sysctl_get(INSTANCES) == 128, "max_user_instances %d", sysctl_get(INSTANCES));
	CHECK(sysctl_get(WATCHES) == 8192, "max_user_watches %d", sysctl_get(WATCHES));
	CHECK(sysctl_get(QUEUED) == 16384, "max_queued_events %d", sysctl_get(QUEUED));

	a = inotify_init1(0);
	sysctl_set(INSTANCES, 1);
	CHECK(ERR(inotify_init1(0), EMFILE), "instance over the limit");
	sysctl_set(INSTANCES, 2);
	b = inotify_init1(0);
	CHECK(b >= 0, "instance within the limit: %s", strerror(errno));
	sysctl_set(INSTANCES, 128);

	/* Watches count over all instances of the user, and come back when removed. */
	sysctl_set(WATCHES, 2);
	CHECK(inotify_add_watch(a, "/", IN_CREATE) == 1, "first watch");
	CHECK(inotify_add_watch(b, "/", IN_CREATE) == 1, "second watch");
	CHECK(ERR(inotify_add_watch(b, "/proc", IN_CREATE), ENOSPC), "watch over the limit");
	CHECK(inotify_rm_watch(a, 1) == 0, "rm_watch");
	CHECK(inotify_add_watch(b, "/proc", IN_CREATE) > 1, "watch after a removal: %s", strerror(errno));
	close(a);
	close(b);
	/* Closing the instances gave their watches back. */
	a = inotify_init1(0);
	CHECK(inotify_add_watch(a, "/", IN_CREATE) == 1 && inotify_add_watch(a, "/proc", IN_CREATE) == 2,
	      "watches after closing: %s", strerror(errno));
	close(a);
	sysctl_set(WATCHES, 8192);
}

int main(void)
{
	if (access("/proc/sys", F_OK)) {
		mkdir("/proc", 0555);
		mount("proc", "/proc", "proc", 0, NULL);
	}
	test_limits();
	test_directory_events();
	test_watch_updates();
	test_short_and_bad_reads();
	test_overflow();
	test_async_and_fdinfo();
	test_unmount();
	test_errors();
	if (failures)
		return 1;
	printf("inotify: passed\n");
	return 0;
}
