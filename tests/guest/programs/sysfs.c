/*
 * sysfs through a mount: the top-level directories, the serial port's
 * class directory as a link into /sys/devices, its attributes and links,
 * the buses' listings, a device's uevent, the refusals (mkdir, writing a
 * read-only attribute), a writable attribute read back, reads in pieces,
 * poll on an attribute, and an owner that outlives the super block.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#define CHECK_NAME "sysfs"
#include "pseudofs.h"

#define PL011 "/sys/devices/platform/9000000.pl011"
#define AMA0 PL011 "/tty/ttyAMA0"

static const char *link_text(const char *path)
{
	static char buf[4096];
	ssize_t n = readlink(path, buf, sizeof(buf) - 1);
	if (n < 0)
		snprintf(buf, sizeof(buf), "<%s>", strerror(errno));
	else
		buf[n] = '\0';
	return buf;
}

/* The entries of a directory: "." and ".." first, each name once, and whether name is there. */
static int listing_has(const char *dir, const char *name)
{
	DIR *d = opendir(dir);
	if (!d) {
		CHECK(0, "opendir %s: %s", dir, strerror(errno));
		return 0;
	}
	static char seen[256][256];
	int n = 0, found = 0;
	struct dirent *e;
	while ((e = readdir(d))) {
		if (n == 0)
			CHECK(!strcmp(e->d_name, "."), "%s: first entry %s, not .", dir, e->d_name);
		if (n == 1)
			CHECK(!strcmp(e->d_name, ".."), "%s: second entry %s, not ..", dir, e->d_name);
		for (int i = 0; i < n && i < 256; i++)
			CHECK(strcmp(seen[i], e->d_name), "%s: %s listed twice", dir, e->d_name);
		if (n < 256)
			snprintf(seen[n], sizeof(seen[n]), "%s", e->d_name);
		n++;
		if (!strcmp(e->d_name, name))
			found = 1;
	}
	closedir(d);
	return found;
}

static void test_tree(void)
{
	static const char *const top[] = {"devices", "bus", "class", "kernel", "dev", "firmware"};
	for (unsigned i = 0; i < sizeof(top) / sizeof(top[0]); i++)
		CHECK(listing_has("/sys", top[i]), "/sys lacks %s", top[i]);
	CHECK(listing_has("/sys/dev/char", "204:64"), "/sys/dev/char lacks 204:64");
	CHECK(listing_has("/sys/bus/amba/devices", "9000000.pl011"), "amba devices lack the PL011");
	CHECK(listing_has("/sys/bus/amba/drivers", "uart-pl011"), "amba drivers lack uart-pl011");
	CHECK(listing_has("/sys/bus/platform/devices", "a000000.virtio_mmio"),
	      "platform devices lack a000000.virtio_mmio");
	CHECK(!listing_has("/sys/bus/platform/devices", "9000000.pl011"), "the PL011 is listed on platform");
	CHECK(listing_has("/sys/class/tty", "ttyAMA0"), "class tty lacks ttyAMA0");
}

static void test_links(void)
{
	static const struct {
		const char *link, *text;
	} links[] = {
		{"/sys/class/tty/ttyAMA0", "../../devices/platform/9000000.pl011/tty/ttyAMA0"},
		{"/sys/dev/char/204:64", "../../devices/platform/9000000.pl011/tty/ttyAMA0"},
		{AMA0 "/subsystem", "../../../../../class/tty"},
		{AMA0 "/device", "../../../9000000.pl011"},
		{"/sys/bus/amba/devices/9000000.pl011", "../../../devices/platform/9000000.pl011"},
		{PL011 "/driver", "../../../bus/amba/drivers/uart-pl011"},
		{PL011 "/subsystem", "../../../bus/amba"},
	};
	for (unsigned i = 0; i < sizeof(links) / sizeof(links[0]); i++) {
		const char *got = link_text(links[i].link);
		CHECK(!strcmp(got, links[i].text), "readlink %s: %s, not %s", links[i].link, got, links[i].text);
	}

	struct stat st;
	CHECK(lstat("/sys/class/tty/ttyAMA0", &st) == 0 && S_ISLNK(st.st_mode) && (st.st_mode & 0777) == 0777,
	      "ttyAMA0 in the class is not a 0777 link");
	CHECK(stat("/sys/class/tty/ttyAMA0", &st) == 0 && S_ISDIR(st.st_mode), "the link does not lead to a directory");
	char cwd[256];
	CHECK(chdir("/sys/class/tty/ttyAMA0") == 0 && getcwd(cwd, sizeof(cwd)) && !strcmp(cwd, AMA0),
	      "following the class link lands in %s", cwd);
	chdir("/");
}

static void test_attributes(void)
{
	static const struct {
		const char *path, *text;
	} files[] = {
		{"/sys/class/tty/ttyAMA0/dev", "204:64\n"},
		{AMA0 "/uevent", "MAJOR=204\nMINOR=64\nDEVNAME=ttyAMA0\n"},
		{"/sys/class/tty/console/active", "ttyAMA0\n"},
		{"/sys/class/tty/console/dev", "5:1\n"},
		{"/sys/kernel/fscaps", "1\n"},
	};
	for (unsigned i = 0; i < sizeof(files) / sizeof(files[0]); i++) {
		const char *got = slurp(files[i].path);
		CHECK(!strcmp(got, files[i].text), "%s reads [%s], not [%s]", files[i].path, got, files[i].text);
	}

	const char *uevent = slurp(PL011 "/uevent");
	CHECK(strstr(uevent, "DRIVER=uart-pl011\n") && strstr(uevent, "OF_COMPATIBLE_0=arm,pl011\n") &&
		      strstr(uevent, "MODALIAS=amba:d00141011\n") && !strstr(uevent, "ACTION="),
	      "the PL011's uevent reads [%s]", uevent);

	struct stat st;
	CHECK(stat(AMA0 "/dev", &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0444 &&
		      st.st_size == 4096,
	      "dev is not a 0444 regular file of 4096 bytes (mode %o size %lld)", st.st_mode, (long long)st.st_size);
	CHECK(stat(AMA0 "/uevent", &st) == 0 && (st.st_mode & 0777) == 0644, "uevent is not 0644");

	/* A read in pieces serves the text of the first show. */
	int fd = open(AMA0 "/dev", O_RDONLY);
	char a[8] = {0}, b[8] = {0};
	CHECK(read(fd, a, 3) == 3 && !strcmp(a, "204"), "a 3-byte read gives [%s]", a);
	CHECK(read(fd, b, sizeof(b) - 1) == 4 && !strcmp(b, ":64\n"), "the rest reads [%s]", b);
	CHECK(read(fd, b, sizeof(b)) == 0, "no end of file after the text");
	CHECK(lseek(fd, 0, SEEK_SET) == 0 && read(fd, a, 6) == 6 && !memcmp(a, "204:64", 6), "no reread after a seek");
	close(fd);
}

static void test_refusals(void)
{
	/* Even root: the type of a read-only attribute has no store. */
	CHECK(open(AMA0 "/dev", O_WRONLY) < 0 && errno == EACCES, "opening dev for writing: %s", strerror(errno));
	CHECK(mkdir("/sys/devices/newdir", 0755) < 0 && errno == EPERM, "mkdir in sysfs: %s", strerror(errno));
	CHECK(rmdir(PL011) < 0 && errno == EPERM, "rmdir in sysfs: %s", strerror(errno));
	CHECK(open("/sys/devices/newfile", O_WRONLY | O_CREAT, 0644) < 0, "a file was created in sysfs");
	CHECK(open("/sys/class/tty/nosuch", O_RDONLY) < 0 && errno == ENOENT, "a missing name: %s", strerror(errno));
}

static void test_writable(void)
{
	const char *autoprobe = "/sys/bus/platform/drivers_autoprobe";
	CHECK(!strcmp(slurp(autoprobe), "1\n"), "drivers_autoprobe reads [%s]", slurp(autoprobe));
	CHECK(write_text(autoprobe, "0") == 1, "writing drivers_autoprobe failed");
	CHECK(!strcmp(slurp(autoprobe), "0\n"), "drivers_autoprobe reads [%s] after 0", slurp(autoprobe));
	CHECK(write_text(autoprobe, "1\n") == 2, "writing drivers_autoprobe back failed");
	CHECK(!strcmp(slurp(autoprobe), "1\n"), "drivers_autoprobe reads [%s] after 1", slurp(autoprobe));

	const char *override = PL011 "/driver_override";
	CHECK(!strcmp(slurp(override), "(null)\n"), "driver_override reads [%s]", slurp(override));
	CHECK(write_text(override, "foo\n") == 4, "writing driver_override failed");
	CHECK(!strcmp(slurp(override), "foo\n"), "driver_override reads [%s] after foo", slurp(override));
	CHECK(write_text(override, "\n") == 1, "clearing driver_override failed");
	CHECK(!strcmp(slurp(override), "(null)\n"), "driver_override reads [%s] after clearing", slurp(override));

	/* A write longer than a page reaches store as one page: 4096 bytes, refused as too long. */
	static char big[5000];
	memset(big, 'x', sizeof(big));
	big[sizeof(big) - 1] = '\0';
	CHECK(write_text(override, big) == -EINVAL, "a 4999-byte driver_override write was not refused");
	CHECK(!strcmp(slurp(override), "(null)\n"), "driver_override changed by the refused write");
}

static void test_poll(void)
{
	int fd = open("/sys/class/tty/console/active", O_RDONLY);
	struct pollfd p = {.fd = fd, .events = POLLIN | POLLPRI};
	CHECK(poll(&p, 1, 0) == 1 && p.revents == (POLLIN | POLLPRI | POLLERR),
	      "poll before the first read: %#x", p.revents);
	char buf[64];
	CHECK(read(fd, buf, sizeof(buf)) > 0, "reading active");
	p.revents = 0;
	CHECK(poll(&p, 1, 0) == 1 && p.revents == POLLIN, "poll after a read: %#x", p.revents);
	close(fd);
}

/* The owner is kept with the node: it survives the inode and the super block. */
static void test_owner(void)
{
	const char *f = AMA0 "/close_delay";
	struct stat st;
	CHECK(chown(f, 1000, 1001) == 0, "chown: %s", strerror(errno));
	CHECK(chmod(f, 0600) == 0, "chmod: %s", strerror(errno));
	CHECK(umount("/sys") == 0, "umount: %s", strerror(errno));
	CHECK(mount("sysfs", "/sys", "sysfs", 0, NULL) == 0, "remount: %s", strerror(errno));
	CHECK(stat(f, &st) == 0 && st.st_uid == 1000 && st.st_gid == 1001 && (st.st_mode & 0777) == 0600,
	      "after a new super block: owner %d:%d mode %o", st.st_uid, st.st_gid, st.st_mode & 0777);
	chown(f, 0, 0);
	chmod(f, 0644);
}

static void test_shared_super_block(void)
{
	struct stat a, b;
	mkdir("/sys2", 0755);
	CHECK(mount("sysfs", "/sys2", "sysfs", 0, NULL) == 0, "a second mount: %s", strerror(errno));
	CHECK(stat("/sys/devices", &a) == 0 && stat("/sys2/devices", &b) == 0 && a.st_dev == b.st_dev &&
		      a.st_ino == b.st_ino,
	      "two mounts show two super blocks");
	umount("/sys2");
}

int main(void)
{
	mkdir("/sys", 0755);
	if (mount("sysfs", "/sys", "sysfs", 0, NULL)) {
		printf("sysfs: FAILED: mount: %s\n", strerror(errno));
		return 1;
	}
	test_tree();
	test_links();
	test_attributes();
	test_refusals();
	test_writable();
	test_poll();
	test_owner();
	test_shared_super_block();
	if (failures)
		return 1;
	printf("sysfs: passed\n");
	return 0;
}
