/*
 * debugfs through a mount on sysfs's kernel/debug: the root's mode and
 * options, the dynamic-debug control file, the files of the memory and
 * time code, and, with the boot option "debugfs_check=1", the value
 * files' formats, their write parsing and refusals, and a file removed
 * while it is open.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#define CHECK_NAME "debugfs"
#include "pseudofs.h"

#define DBG "/sys/kernel/debug"
#define CHK DBG "/debugfs_check/"

static void test_mount(void)
{
	struct stat st;
	CHECK(stat(DBG, &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == 0700,
	      "the root has mode %o", st.st_mode);
	/* Every mount shows the one super block: its root takes the last options. */
	mkdir("/dbg1", 0755);
	mkdir("/dbg2", 0755);
	mkdir("/dbg3", 0755);
	CHECK(mount("debugfs", "/dbg1", "debugfs", 0, "mode=755,uid=1000,gid=1001") == 0, "mount with options: %s",
	      strerror(errno));
	CHECK(stat(DBG, &st) == 0 && (st.st_mode & 07777) == 0755 && st.st_uid == 1000 && st.st_gid == 1001,
	      "with options the root has mode %o, owner %d:%d", st.st_mode, st.st_uid, st.st_gid);
	/* A mount without options resets the mode and keeps the owner. */
	CHECK(mount("debugfs", "/dbg3", "debugfs", 0, NULL) == 0, "a third mount: %s", strerror(errno));
	CHECK(stat(DBG, &st) == 0 && (st.st_mode & 07777) == 0700 && st.st_uid == 1000,
	      "after a plain mount the root has mode %o, owner %d", st.st_mode, st.st_uid);
	CHECK(mount("debugfs", "/dbg2", "debugfs", 0, "uid=0,gid=0") == 0, "resetting the owner: %s", strerror(errno));
	CHECK(stat("/dbg2/dynamic_debug/control", &st) == 0, "another mount shows another tree");
	umount("/dbg1");
	umount("/dbg2");
	umount("/dbg3");
}

static void test_control(void)
{
	const char *ctl = DBG "/dynamic_debug/control";
	const char *text = slurp(ctl);
	CHECK(!strncmp(text, "# filename:lineno [module]function flags format\n", 48), "control begins [%.60s]",
	      text);
	const char *site = "fs/debugfs/inode.cpp:";
	const char *line = strstr(text, site);
	CHECK(line && strstr(line, " =_ \"debugfs: creating file '%s'\\012\"\n"),
	      "no off site in fs/debugfs/inode.cpp");
	static const char query[] = "file fs/debugfs/inode.cpp +p";
	CHECK(write_text(ctl, query) == (int)strlen(query), "the query was not taken");
	text = slurp(ctl);
	line = strstr(text, site);
	CHECK(line && strstr(line, " =p \"debugfs: creating file"), "the site is not on after +p");
	CHECK(write_text(ctl, "file fs/debugfs/inode.cpp -p") > 0, "switching the site off failed");
	CHECK(write_text(ctl, "nonsense words") < 0, "a bad query was taken");
}

/* The files other code publishes: memory tables and measures, the fault-around window, sleeps. */
static void test_published(void)
{
	const char *text = slurp(DBG "/memblock/memory");
	unsigned int idx, b0, b1, e0, e1;
	CHECK(sscanf(text, "%4u: 0x%8x%8x..0x%8x%8x\n", &idx, &b0, &b1, &e0, &e1) == 5 && idx == 0 &&
		      ((unsigned long long)e0 << 32 | e1) > ((unsigned long long)b0 << 32 | b1),
	      "memblock/memory reads [%.60s]", text);
	CHECK(strstr(slurp(DBG "/memblock/reserved"), "   0: 0x") != NULL, "memblock/reserved has no region");
	text = slurp(DBG "/extfrag/unusable_index");
	CHECK(!strncmp(text, "Node 0, zone ", 13), "unusable_index reads [%.60s]", text);
	text = slurp(DBG "/extfrag/extfrag_index");
	CHECK(!strncmp(text, "Node 0, zone ", 13), "extfrag_index reads [%.60s]", text);
	text = slurp(DBG "/sleep_time");
	CHECK(!strcmp(text, "      time (secs)        count\n------------------------------\n"),
	      "sleep_time reads [%s]", text);

	const char *fa = DBG "/fault_around_bytes";
	static const struct {
		const char *write;
		int result;
		const char *after;
	} cases[] = {
		{"5000", 4, "4096\n"},	       {"0", 1, "4096\n"},	 {"2101247", 7, "2097152\n"},
		{"2101248", -EINVAL, "2097152\n"}, {"65536", 5, "65536\n"},
	};
	CHECK(!strcmp(slurp(fa), "65536\n"), "fault_around_bytes reads [%s]", slurp(fa));
	for (unsigned i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
		int r = write_text(fa, cases[i].write);
		const char *got = slurp(fa);
		CHECK(r == cases[i].result && !strcmp(got, cases[i].after), "fault_around_bytes %s: %d, then [%s]",
		      cases[i].write, r, got);
	}
}

static void test_values(void)
{
	static const struct {
		const char *file, *text;
	} reads[] = {
		{CHK "u8", "5\n"},	  {CHK "x8", "0x05\n"},	     {CHK "x16", "0xbeef\n"},
		{CHK "u32_ro", "42\n"},	  {CHK "atomic", "-3\n"},    {CHK "bool", "N\n"},
		{CHK "blob", "blob text"}, {CHK "array", "1 22 333\n"}, {CHK "array0", ""},
		{CHK "link", "5\n"},
	};
	for (unsigned i = 0; i < sizeof(reads) / sizeof(reads[0]); i++) {
		const char *got = slurp(reads[i].file);
		CHECK(!strcmp(got, reads[i].text), "%s reads [%s], not [%s]", reads[i].file, got, reads[i].text);
	}

	static const struct {
		const char *text;
		int result;
		const char *after;
	} writes[] = {
		{"0x10", 4, "16\n"}, {"010\n", 4, "8\n"}, {"7", 1, "7\n"},
		/* Values that do not fit, or are not numbers, are refused and change nothing. */
		{"256", -EINVAL, "7\n"}, {"-1", -EINVAL, "7\n"}, {"12z", -EINVAL, "7\n"},
		{"000000000000000000000001", -EINVAL, "7\n"},
	};
	for (unsigned i = 0; i < sizeof(writes) / sizeof(writes[0]); i++) {
		int r = write_text(CHK "u8", writes[i].text);
		const char *got = slurp(CHK "u8");
		CHECK(r == writes[i].result && !strcmp(got, writes[i].after), "writing [%s] to u8: %d, reads [%s]",
		      writes[i].text, r, got);
	}
	CHECK(write_text(CHK "atomic", "-1") == -EINVAL, "-1 taken by an atomic_t file");
	CHECK(write_text(CHK "x16", "0xabcd") == 6 && !strcmp(slurp(CHK "x16"), "0xabcd\n"), "x16 write");

	CHECK(write_text(CHK "bool", "y") == 1 && !strcmp(slurp(CHK "bool"), "Y\n"), "bool y");
	CHECK(write_text(CHK "bool", "maybe") == -EINVAL && !strcmp(slurp(CHK "bool"), "Y\n"),
	      "a bool took text that is no boolean");
	CHECK(write_text(CHK "bool", "0") == 1 && !strcmp(slurp(CHK "bool"), "N\n"), "bool 0");

	/* The missing direction of a read-only or write-only file, even for root. */
	int fd = open(CHK "u32_ro", O_RDWR);
	CHECK(fd >= 0 && write(fd, "1", 1) < 0 && errno == EACCES, "writing u32_ro: %s", strerror(errno));
	close(fd);
	fd = open(CHK "u8_wo", O_RDWR);
	char c;
	CHECK(fd >= 0 && read(fd, &c, 1) < 0 && errno == EACCES, "reading u8_wo: %s", strerror(errno));
	close(fd);

	/* Reads in one-byte steps keep the text of the first. */
	fd = open(CHK "x16", O_RDONLY);
	char got[16] = {0};
	int n = 0;
	while (n < 15 && read(fd, got + n, 1) == 1) {
		if (n == 2)
			write_text(CHK "x16", "0x1234");
		n++;
	}
	CHECK(!strcmp(got, "0xabcd\n"), "one-byte reads gave [%s]", got);
	close(fd);
}

static void test_removal(void)
{
	int fd = open(CHK "victim", O_RDONLY);
	char buf[16];
	CHECK(fd >= 0 && read(fd, buf, sizeof(buf)) == 7, "victim unreadable");
	CHECK(write_text(CHK "remove", "1") == 1, "remove not written");
	CHECK(lseek(fd, 0, SEEK_SET) < 0 || read(fd, buf, sizeof(buf)) < 0, "a removed file was read");
	CHECK(read(fd, buf, sizeof(buf)) < 0 && errno == EIO, "reading a removed file: %s", strerror(errno));
	close(fd);
	CHECK(open(CHK "victim", O_RDONLY) < 0 && errno == ENOENT, "opening the removed file: %s", strerror(errno));
}

int main(int argc, char **argv)
{
	mkdir("/sys", 0755);
	if (mount("sysfs", "/sys", "sysfs", 0, NULL)) {
		printf("debugfs: FAILED: mount sysfs: %s\n", strerror(errno));
		return 1;
	}
	struct stat st;
	CHECK(stat(DBG, &st) == 0 && S_ISDIR(st.st_mode), "sysfs has no kernel/debug");
	if (mount("debugfs", DBG, "debugfs", 0, NULL)) {
		printf("debugfs: FAILED: mount: %s\n", strerror(errno));
		return 1;
	}
	test_mount();
	test_control();
	test_published();
	if (argc > 1 && !strcmp(argv[1], "values")) {
		test_values();
		test_removal();
	}
	if (failures)
		return 1;
	printf("debugfs: passed\n");
	return 0;
}
