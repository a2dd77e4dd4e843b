/*
 * The mount calls on the RAM file system of the root: new mounts, the flag
 * word's refusals, bind and recursive bind, read-only remounts, moves,
 * busy and lazy unmounts, expiry, propagation between a shared mount and
 * its bind (shared, slave, private, unbindable) and pivot_root. The
 * unprivileged refusal (EPERM) is left out: setuid is not built yet.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                               \
	do {                                           \
		if (!(cond)) {                         \
			printf("mount: FAILED: ");     \
			printf(__VA_ARGS__);           \
			printf("\n");                  \
			failures++;                    \
		}                                      \
	} while (0)

/* 0, or -errno: the result of a call in a form a table can hold. */
static int res(int r)
{
	return r < 0 ? -errno : r;
}

static int do_mount(const char *src, const char *dir, const char *type, unsigned long flags)
{
	return res(mount(src, dir, type, flags, NULL));
}

static int do_umount(const char *dir, int flags)
{
	return res(umount2(dir, flags));
}

static int pivot(const char *new_root, const char *put_old)
{
	return res(syscall(SYS_pivot_root, new_root, put_old));
}

static void dir(const char *path)
{
	CHECK(mkdir(path, 0755) == 0 || errno == EEXIST, "mkdir %s: %s", path, strerror(errno));
}

static int touch(const char *path)
{
	int fd = open(path, O_WRONLY | O_CREAT, 0644);

	if (fd < 0)
		return -errno;
	close(fd);
	return 0;
}

static int exists(const char *path)
{
	struct stat st;

	return stat(path, &st) == 0;
}

static dev_t dev_of(const char *path)
{
	struct stat st;

	return stat(path, &st) == 0 ? st.st_dev : (dev_t)-1;
}

/* The flag word and the choice of operation. */
static void test_new_mounts(void)
{
	dir("/m");
	CHECK(do_mount("none", "/m", "nosuchfs", 0) == -ENODEV, "unknown type gives ENODEV");
	CHECK(do_mount("none", "/m", NULL, 0) == -EINVAL, "no type gives EINVAL");
	CHECK(do_mount("none", "/m", "ramfs", 0x80000000UL) == -EINVAL, "0x80000000 gives EINVAL");
	CHECK(do_mount("none", "/nonexistent", "ramfs", 0) == -ENOENT, "missing directory gives ENOENT");

	CHECK(do_mount("none", "/m", "ramfs", 0) == 0, "mount ramfs: %s", strerror(errno));
	CHECK(dev_of("/m") != dev_of("/"), "the mount shows a new file system");
	CHECK(touch("/m/file") == 0, "create a file on the new mount");
	CHECK(exists("/m/file"), "the file is there");
	CHECK(do_umount("/m", 0) == 0, "umount: %s", strerror(errno));
	CHECK(!exists("/m/file") && dev_of("/m") == dev_of("/"), "after umount the directory shows again");
	CHECK(do_umount("/m", 0) == -EINVAL, "umount of a directory that is no mount gives EINVAL");
	CHECK(do_umount("/m", 0x10) == -EINVAL, "unknown umount flag gives EINVAL");

	/* The old marker in the top 16 bits is dropped, and 0x1 still means read-only. */
	CHECK(do_mount("none", "/m", "ramfs", 0xC0ED0000UL | MS_RDONLY) == 0, "mount with the old marker");
	CHECK(touch("/m/file") == -EROFS, "the marked read-only mount refuses writes");
	CHECK(do_umount("/m", 0) == 0, "umount the read-only mount");
}

/* Bind mounts, read-only binds and a recursive bind. */
static void test_bind(void)
{
	dir("/a");
	dir("/b");
	dir("/c");
	CHECK(do_mount("none", "/a", "ramfs", 0) == 0, "mount /a");
	dir("/a/sub");
	dir("/a/in");
	CHECK(touch("/a/f") == 0, "file on /a");

	CHECK(do_mount("", "/b", NULL, MS_BIND) == -EINVAL, "bind with an empty source gives EINVAL");
	CHECK(do_mount("/a", "/b", NULL, MS_BIND) == 0, "bind /a on /b: %s", strerror(errno));
	CHECK(exists("/b/f") && dev_of("/b") == dev_of("/a"), "the bind shows /a");
	CHECK(touch("/b/g") == 0 && exists("/a/g"), "a file made through the bind is in /a");

	/* Read-only for the bind alone; refused while a file is open for writing through it. */
	int fd = open("/b/f", O_WRONLY);
	CHECK(fd >= 0, "open for writing through the bind");
	CHECK(do_mount(NULL, "/b", NULL, MS_REMOUNT | MS_BIND | MS_RDONLY) == -EBUSY,
	      "read-only remount with a writer gives EBUSY");
	close(fd);
	CHECK(do_mount(NULL, "/b", NULL, MS_REMOUNT | MS_BIND | MS_RDONLY) == 0, "read-only remount: %s",
	      strerror(errno));
	CHECK(touch("/b/h") == -EROFS, "write through the read-only bind gives EROFS");
	CHECK(touch("/a/h") == 0, "/a itself stays writable");
	CHECK(do_mount(NULL, "/b", NULL, MS_REMOUNT | MS_BIND) == 0, "remount writable");
	CHECK(touch("/b/i") == 0, "writable again");
	CHECK(do_mount(NULL, "/b/sub", NULL, MS_REMOUNT | MS_BIND) == -EINVAL,
	      "remount of a place that is no mount root gives EINVAL");

	/* A recursive bind takes the submounts inside the source only. */
	CHECK(do_mount("none", "/a/sub", "ramfs", 0) == 0, "submount /a/sub");
	CHECK(touch("/a/sub/s") == 0, "file on the submount");
	CHECK(do_mount("/a/in", "/c", NULL, MS_BIND | MS_REC) == 0, "recursive bind of /a/in");
	CHECK(!exists("/c/s"), "a submount outside the source is not copied");
	CHECK(do_umount("/c", 0) == 0, "umount /c");
	CHECK(do_mount("/a", "/c", NULL, MS_BIND | MS_REC) == 0, "recursive bind of /a");
	CHECK(exists("/c/sub/s"), "the submount is copied");
	CHECK(do_mount("/a", "/c", NULL, MS_BIND) == 0, "plain bind of /a over /c");
	CHECK(!exists("/c/sub/s"), "a plain bind copies no submount");
	CHECK(do_umount("/c", 0) == 0 && exists("/c/sub/s"), "umount of the top restores the view below");
	CHECK(do_umount("/c", MNT_DETACH) == 0, "lazy umount of the recursive bind");
	CHECK(!exists("/c/f"), "the recursive bind is gone");

	CHECK(do_umount("/b", 0) == 0, "umount /b");
	CHECK(!exists("/b/f"), "the bind is gone");
	CHECK(do_umount("/a/sub", 0) == 0, "umount /a/sub");
	CHECK(do_umount("/a", 0) == 0, "umount /a");
}

/* Moves, busy and lazy unmounts and expiry. */
static void test_move_umount(void)
{
	dir("/mv1");
	dir("/mv2");
	CHECK(do_mount("none", "/mv1", "ramfs", 0) == 0, "mount /mv1");
	CHECK(touch("/mv1/f") == 0, "file on /mv1");
	dir("/mv1/d");
	CHECK(do_mount("/mv1", "/mv1/d", NULL, MS_MOVE) == -ELOOP, "move below itself gives ELOOP");
	CHECK(do_mount("/mv1/d", "/mv2", NULL, MS_MOVE) == -EINVAL, "move of a place that is no mount gives EINVAL");
	CHECK(do_mount("/mv1", "/mv2", NULL, MS_MOVE) == 0, "move /mv1 to /mv2: %s", strerror(errno));
	CHECK(exists("/mv2/f") && !exists("/mv1/f"), "the mount moved");

	int fd = open("/mv2/f", O_RDWR);
	CHECK(fd >= 0, "open a file on the mount");
	CHECK(do_umount("/mv2", 0) == -EBUSY, "umount of a mount in use gives EBUSY");
	CHECK(do_umount("/mv2", MNT_EXPIRE) == -EBUSY, "expiry of a mount in use gives EBUSY");
	CHECK(do_umount("/mv2", MNT_DETACH) == 0, "lazy umount of a mount in use");
	CHECK(!exists("/mv2/f"), "the lazy unmount leaves the directory");
	CHECK(write(fd, "x", 1) == 1, "the open file still works");
	close(fd);

	CHECK(do_mount("none", "/mv2", "ramfs", 0) == 0, "mount /mv2");
	CHECK(do_umount("/mv2", MNT_EXPIRE | MNT_DETACH) == -EINVAL, "expire with detach gives EINVAL");
	CHECK(do_umount("/mv2", MNT_EXPIRE) == -EAGAIN, "first expiry marks");
	CHECK(do_umount("/mv2", MNT_EXPIRE) == 0, "second expiry unmounts");
	CHECK(dev_of("/mv2") == dev_of("/"), "the expired mount is gone");
}

/* Propagation between a shared mount and its bind. */
static void test_propagation(void)
{
	dir("/s");
	dir("/p");
	dir("/q");
	CHECK(do_mount("none", "/s", "ramfs", 0) == 0, "mount /s");
	CHECK(do_mount(NULL, "/s", NULL, MS_SHARED | MS_PRIVATE) == -EINVAL, "two propagation types give EINVAL");
	CHECK(do_mount(NULL, "/s", NULL, MS_SHARED) == 0, "make /s shared: %s", strerror(errno));
	for (int i = 1; i <= 5; i++) {
		char name[16];
		snprintf(name, sizeof(name), "/s/%d", i);
		dir(name);
	}
	CHECK(do_mount("/s", "/p", NULL, MS_BIND) == 0, "bind /s on /p (a peer)");

	/* Peers: a mount on either shows on both, and an unmount goes from both. */
	CHECK(do_mount("none", "/s/1", "ramfs", 0) == 0, "mount on /s/1");
	CHECK(touch("/s/1/x") == 0 && exists("/p/1/x"), "the mount on /s/1 propagates to /p/1");
	CHECK(do_mount("none", "/p/2", "ramfs", 0) == 0, "mount on /p/2");
	CHECK(touch("/p/2/y") == 0 && exists("/s/2/y"), "the mount on /p/2 propagates to /s/2");
	CHECK(do_umount("/s/1", 0) == 0, "umount /s/1");
	CHECK(!exists("/p/1/x"), "the unmount propagates to /p/1");
	CHECK(do_mount("/p/2", "/q", NULL, MS_MOVE) == -EINVAL, "move of a mount with a shared parent gives EINVAL");

	/* Slave: events flow from /s to /p only. */
	CHECK(do_mount(NULL, "/p", NULL, MS_SLAVE) == 0, "make /p a slave");
	CHECK(do_mount("none", "/s/3", "ramfs", 0) == 0, "mount on /s/3");
	CHECK(touch("/s/3/z") == 0 && exists("/p/3/z"), "the master's mount reaches the slave");
	CHECK(do_mount("none", "/p/4", "ramfs", 0) == 0, "mount on the slave /p/4");
	CHECK(touch("/p/4/w") == 0 && !exists("/s/4/w"), "the slave's mount stays on the slave");

	/* Private: nothing flows any more. */
	CHECK(do_mount(NULL, "/p", NULL, MS_PRIVATE) == 0, "make /p private");
	CHECK(do_mount("none", "/s/5", "ramfs", 0) == 0, "mount on /s/5");
	CHECK(touch("/s/5/v") == 0 && !exists("/p/5/v"), "a private mount receives nothing");

	/* Unbindable: refused as a bind source. */
	CHECK(do_mount(NULL, "/q", NULL, MS_UNBINDABLE) == -EINVAL, "type change of a place that is no mount root");
	CHECK(do_mount(NULL, "/p", NULL, MS_UNBINDABLE) == 0, "make /p unbindable");
	CHECK(do_mount("/p", "/q", NULL, MS_BIND) == -EINVAL, "bind of an unbindable mount gives EINVAL");

	CHECK(do_umount("/p", MNT_DETACH) == 0, "lazy umount /p");
	CHECK(do_umount("/s", MNT_DETACH) == 0, "lazy umount /s");
	CHECK(dev_of("/s") == dev_of("/") && dev_of("/p") == dev_of("/"), "both trees are gone");
}

/*
 * pivot_root inside a chroot on a mount: the last test, since the program's
 * root does not come back.
 */
static void test_pivot_root(void)
{
	dir("/r");
	CHECK(do_mount("none", "/r", "ramfs", 0) == 0, "mount /r");
	dir("/r/plain");
	dir("/r/other");
	dir("/r/new");
	CHECK(touch("/r/marker") == 0, "marker on /r");
	CHECK(do_mount("none", "/r/new", "ramfs", 0) == 0, "mount /r/new");
	CHECK(do_mount("none", "/r/other", "ramfs", 0) == 0, "mount /r/other");
	dir("/r/new/old");
	dir("/r/new/pd");
	CHECK(touch("/r/new/newmark") == 0, "marker on /r/new");

	CHECK(chroot("/r") == 0 && chdir("/") == 0, "chroot into /r");
	CHECK(pivot("/", "/") == -EBUSY, "pivot onto the root itself gives EBUSY");
	CHECK(pivot("/plain", "/plain") == -EBUSY, "new_root on the root's own mount gives EBUSY");
	CHECK(pivot("/new/pd", "/new/pd") == -EINVAL, "new_root that is no mount root gives EINVAL");
	CHECK(pivot("/new", "/other") == -EINVAL, "put_old outside new_root gives EINVAL");
	CHECK(pivot("/marker", "/new") == -ENOTDIR, "new_root that is no directory gives ENOTDIR");
	CHECK(pivot("/new", "/new/old") == 0, "pivot_root: %s", strerror(errno));
	CHECK(exists("/newmark") && exists("/old/marker"), "new_root is the root, the old root is on put_old");
	CHECK(exists("/") && chdir("/") == 0, "the working directory follows");
	CHECK(do_umount("/old", MNT_DETACH) == 0, "detach the old root");
	CHECK(!exists("/old/marker"), "the old root is gone");
	/* Unmounting one's own root remounts it read-only and leaves it mounted. */
	CHECK(do_umount("/", 0) == 0, "umount of the root: %s", strerror(errno));
	CHECK(exists("/newmark") && touch("/again") == -EROFS, "the root stays, read-only");
}

int main(void)
{
	test_new_mounts();
	test_bind();
	test_move_umount();
	test_propagation();
	test_pivot_root();
	if (failures)
		printf("mount: %d FAILED\n", failures);
	else
		printf("mount: passed\n");
	return failures ? 1 : 0;
}
