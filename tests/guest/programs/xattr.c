/*
 * Extended attributes and POSIX ACLs on tmpfs: the namespace rules (user.
 * has no tmpfs handler, trusted. is invisible without the capability,
 * security. changes need it, user. on devices), the create and replace
 * flags, sizes and ERANGE, listing, removal, the descriptor and no-follow
 * forms, a read-only mount; then ACL values and their validity, a named
 * user allowed or denied and limited by the mask, chmod moving the mask,
 * and default ACLs inherited at creation.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

static int failures;
static const char *who = "root";

#define CHECK(cond, ...)                                        \
	do {                                                    \
		if (!(cond)) {                                  \
			printf("xattr: FAILED (%s): ", who);    \
			printf(__VA_ARGS__);                    \
			printf("\n");                           \
			failures++;                             \
		}                                               \
	} while (0)

#define ERR(call, e) ((call) == -1 && errno == (e))

/* Runs fn as user uid (group uid, no supplementary groups); its failure count. */
static int as_user(uid_t uid, void (*fn)(void))
{
	int status;
	pid_t pid = fork();

	if (pid == 0) {
		static char name[32];
		snprintf(name, sizeof(name), "uid %u", (unsigned)uid);
		who = name;
		if (setgroups(0, NULL) || setgid(uid) || setuid(uid))
			_exit(100);
		failures = 0;
		fn();
		_exit(failures);
	}
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
		return 100;
	return WEXITSTATUS(status);
}

/* ---------------------------------------------------------------------- */
/* Attributes. */

static void test_namespaces(void)
{
	char buf[64];
	int fd = open("x.file", O_RDWR | O_CREAT | O_TRUNC, 0666);

	CHECK(ERR(setxattr("x.file", "user.x", "1", 1, 0), EOPNOTSUPP), "user. on tmpfs: %s",
	      strerror(errno));
	CHECK(ERR(getxattr("x.file", "user.x", buf, sizeof(buf)), EOPNOTSUPP), "user. get: %s",
	      strerror(errno));
	CHECK(ERR(setxattr("x.file", "trusted.", "1", 1, 0), EINVAL), "bare prefix: %s",
	      strerror(errno));
	CHECK(ERR(setxattr("x.file", "other.x", "1", 1, 0), EOPNOTSUPP), "unknown prefix: %s",
	      strerror(errno));
	CHECK(ERR(setxattr("x.file", "trusted.a", "1", 1, 4), EINVAL), "unknown flag: %s",
	      strerror(errno));
	CHECK(ERR(setxattr("x.file", "", "1", 1, 0), ERANGE), "empty name: %s", strerror(errno));

	/* Names of 255 bytes work, 256 do not. */
	char name[300];
	memset(name, 'n', sizeof(name));
	memcpy(name, "trusted.", 8);
	name[255] = 0;
	CHECK(setxattr("x.file", name, "v", 1, 0) == 0, "255-byte name: %s", strerror(errno));
	CHECK(removexattr("x.file", name) == 0, "remove 255-byte name: %s", strerror(errno));
	name[255] = 'n';
	name[256] = 0;
	CHECK(ERR(setxattr("x.file", name, "v", 1, 0), ERANGE), "256-byte name: %s", strerror(errno));

	/* A character device carries no user. attributes. */
	CHECK(mknod("x.chr", S_IFCHR | 0666, makedev(1, 3)) == 0, "mknod: %s", strerror(errno));
	CHECK(ERR(setxattr("x.chr", "user.x", "1", 1, 0), EPERM), "user. on a device: %s",
	      strerror(errno));
	CHECK(ERR(getxattr("x.chr", "user.x", buf, sizeof(buf)), ENODATA), "user. get on a device: %s",
	      strerror(errno));
	close(fd);
}

static void test_trusted_values(void)
{
	char buf[64];
	ssize_t n;

	CHECK(setxattr("x.file", "trusted.a", "hello", 5, XATTR_CREATE) == 0, "create: %s",
	      strerror(errno));
	CHECK(ERR(setxattr("x.file", "trusted.a", "again", 5, XATTR_CREATE), EEXIST),
	      "create existing: %s", strerror(errno));
	CHECK(ERR(setxattr("x.file", "trusted.b", "x", 1, XATTR_REPLACE), ENODATA),
	      "replace absent: %s", strerror(errno));
	CHECK(setxattr("x.file", "trusted.a", "world!", 6, XATTR_REPLACE) == 0, "replace: %s",
	      strerror(errno));
	CHECK(getxattr("x.file", "trusted.a", NULL, 0) == 6, "length with size 0");
	CHECK(ERR(getxattr("x.file", "trusted.a", buf, 5), ERANGE), "one byte short: %s",
	      strerror(errno));
	n = getxattr("x.file", "trusted.a", buf, sizeof(buf));
	CHECK(n == 6 && memcmp(buf, "world!", 6) == 0, "value %zd", n);
	CHECK(ERR(getxattr("x.file", "trusted.none", buf, sizeof(buf)), ENODATA), "absent: %s",
	      strerror(errno));

	/* An empty value is stored, not removed. */
	CHECK(setxattr("x.file", "trusted.empty", "", 0, 0) == 0, "empty value: %s", strerror(errno));
	CHECK(getxattr("x.file", "trusted.empty", buf, sizeof(buf)) == 0, "empty value read");

	/* The descriptor and no-follow forms reach the same list. */
	int fd = open("x.file", O_RDWR);
	CHECK(fsetxattr(fd, "security.s", "lab", 3, 0) == 0, "fsetxattr: %s", strerror(errno));
	CHECK(fgetxattr(fd, "security.s", buf, sizeof(buf)) == 3, "fgetxattr: %s", strerror(errno));
	CHECK(symlink("x.file", "x.link") == 0, "symlink");
	CHECK(lgetxattr("x.link", "trusted.a", buf, sizeof(buf)) == -1 &&
	      getxattr("x.link", "trusted.a", buf, sizeof(buf)) == 6, "l forms do not follow");

	/* Listing: the length first, ERANGE when short, then the names. */
	char list[256];
	ssize_t need = listxattr("x.file", NULL, 0);
	const size_t want = sizeof("trusted.a") + sizeof("trusted.empty") + sizeof("security.s");
	CHECK(need == (ssize_t)want, "list length %zd, want %zu", need, want);
	CHECK(ERR(listxattr("x.file", list, need - 1), ERANGE), "short list: %s", strerror(errno));
	n = flistxattr(fd, list, sizeof(list));
	CHECK(n == need && memmem(list, n, "trusted.a", 10) && memmem(list, n, "trusted.empty", 14) &&
	      memmem(list, n, "security.s", 11), "list %zd", n);

	CHECK(fremovexattr(fd, "trusted.empty") == 0, "fremovexattr: %s", strerror(errno));
	CHECK(ERR(removexattr("x.file", "trusted.empty"), ENODATA), "remove absent: %s",
	      strerror(errno));
	CHECK(ERR(fgetxattr(-1, "trusted.a", buf, 1), EBADF), "bad descriptor");
	close(fd);

	/* A read-only mount refuses before any other check. */
	mkdir("x.ro", 0755);
	CHECK(mount(".", "x.ro", NULL, MS_BIND, NULL) == 0 &&
	      mount(NULL, "x.ro", NULL, MS_REMOUNT | MS_BIND | MS_RDONLY, NULL) == 0, "ro bind: %s",
	      strerror(errno));
	CHECK(ERR(setxattr("x.ro/x.file", "user.x", "1", 1, 0), EROFS), "read-only mount: %s",
	      strerror(errno));
	CHECK(ERR(removexattr("x.ro/x.file", "trusted.a"), EROFS), "remove on read-only mount");
	CHECK(getxattr("x.ro/x.file", "trusted.a", buf, sizeof(buf)) == 6, "read on read-only mount");
	CHECK(umount("x.ro") == 0, "umount: %s", strerror(errno));
}

/* Unprivileged: trusted. is invisible, security. changes are refused. */
static void unprivileged_attributes(void)
{
	char buf[64], list[256];

	CHECK(ERR(getxattr("x.file", "trusted.a", buf, sizeof(buf)), ENODATA), "trusted get: %s",
	      strerror(errno));
	CHECK(ERR(setxattr("x.file", "trusted.a", "1", 1, 0), EPERM), "trusted set: %s",
	      strerror(errno));
	CHECK(ERR(setxattr("x.file", "security.t", "1", 1, 0), EPERM), "security set: %s",
	      strerror(errno));
	CHECK(getxattr("x.file", "security.s", buf, sizeof(buf)) == 3, "security get: %s",
	      strerror(errno));
	ssize_t n = listxattr("x.file", list, sizeof(list));
	CHECK(n == (ssize_t)sizeof("security.s") && !memmem(list, n, "trusted", 7), "list %zd", n);
}

/* ---------------------------------------------------------------------- */
/* ACLs. */

struct acl_entry {
	uint16_t tag, perm;
	uint32_t id;
};

#define USER_OBJ 0x01
#define USER 0x02
#define GROUP_OBJ 0x04
#define GROUP 0x08
#define MASK 0x10
#define OTHER 0x20
#define NOID 0xFFFFFFFFu

/* A value of version 2 with the entries given; its size. */
static size_t acl_value(unsigned char *buf, const struct acl_entry *e, int n)
{
	uint32_t version = 2;
	memcpy(buf, &version, 4);
	memcpy(buf + 4, e, n * sizeof(*e));
	return 4 + n * sizeof(*e);
}

static int set_acl(const char *path, const char *name, const struct acl_entry *e, int n)
{
	unsigned char buf[256];
	return setxattr(path, name, buf, acl_value(buf, e, n), 0);
}

static const char acc[] = "system.posix_acl_access";
static const char dfl[] = "system.posix_acl_default";

static void test_acl_values(void)
{
	unsigned char buf[256];
	int fd = open("a.val", O_RDWR | O_CREAT | O_TRUNC, 0644);
	close(fd);

	const struct acl_entry named_no_mask[] = {
		{ USER_OBJ, 6, NOID }, { USER, 6, 1000 }, { GROUP_OBJ, 4, NOID }, { OTHER, 0, NOID } };
	const struct acl_entry two_owners[] = {
		{ USER_OBJ, 6, NOID }, { USER_OBJ, 6, NOID }, { GROUP_OBJ, 4, NOID }, { OTHER, 0, NOID } };
	const struct acl_entry other_first[] = {
		{ USER_OBJ, 6, NOID }, { GROUP_OBJ, 4, NOID }, { OTHER, 0, NOID }, { MASK, 4, NOID } };
	const struct acl_entry bad_perm[] = {
		{ USER_OBJ, 8, NOID }, { GROUP_OBJ, 4, NOID }, { OTHER, 0, NOID } };
	struct {
		const char *what;
		const struct acl_entry *e;
		int n, err;
	} invalid[] = {
		{ "named user without mask", named_no_mask, 4, EINVAL },
		{ "two owner entries", two_owners, 4, EINVAL },
		{ "other before mask", other_first, 4, EINVAL },
		{ "permission 8", bad_perm, 3, EINVAL },
	};
	for (size_t i = 0; i < sizeof(invalid) / sizeof(invalid[0]); i++)
		CHECK(ERR(set_acl("a.val", acc, invalid[i].e, invalid[i].n), invalid[i].err), "%s: %s",
		      invalid[i].what, strerror(errno));

	uint32_t v1 = 1;
	CHECK(ERR(setxattr("a.val", acc, &v1, 4, 0), EOPNOTSUPP), "version 1: %s", strerror(errno));
	memcpy(buf, "\2\0\0\0\1\0\6", 7);
	CHECK(ERR(setxattr("a.val", acc, buf, 7, 0), EINVAL), "length not 4 + 8n: %s",
	      strerror(errno));

	/* Only the three base entries: no ACL is stored, the mode takes the bits. */
	const struct acl_entry mode_like[] = {
		{ USER_OBJ, 7, NOID }, { GROUP_OBJ, 5, NOID }, { OTHER, 1, NOID } };
	struct stat st;
	CHECK(set_acl("a.val", acc, mode_like, 3) == 0, "base ACL: %s", strerror(errno));
	CHECK(stat("a.val", &st) == 0 && (st.st_mode & 0777) == 0751, "mode %o", st.st_mode & 0777);
	CHECK(ERR(getxattr("a.val", acc, buf, sizeof(buf)), ENODATA), "no ACL stored: %s",
	      strerror(errno));

	/* A default ACL belongs to directories only. */
	CHECK(ERR(getxattr("a.val", dfl, buf, sizeof(buf)), ENODATA), "default of a file: %s",
	      strerror(errno));
	CHECK(ERR(set_acl("a.val", dfl, mode_like, 3), EACCES), "default on a file: %s",
	      strerror(errno));
	CHECK(removexattr("a.val", dfl) == 0, "remove default of a file: %s", strerror(errno));
}

/* root's 0640 file with user 1000 rw masked to r; user 1001 has no entry. */
static void make_named_acl(void)
{
	int fd = open("a.named", O_RDWR | O_CREAT | O_TRUNC, 0640);
	CHECK(write(fd, "secret", 6) == 6, "write");
	close(fd);
	const struct acl_entry e[] = {
		{ USER_OBJ, 6, NOID }, { USER, 6, 1000 }, { GROUP_OBJ, 4, NOID },
		{ MASK, 4, NOID },     { OTHER, 0, NOID } };
	CHECK(set_acl("a.named", acc, e, 5) == 0, "named ACL: %s", strerror(errno));

	unsigned char buf[256];
	ssize_t n = getxattr("a.named", acc, buf, sizeof(buf));
	CHECK(n == 4 + 5 * 8, "ACL read back %zd", n);
	struct acl_entry back[5];
	memcpy(back, buf + 4, sizeof(back));
	CHECK(back[1].tag == USER && back[1].id == 1000 && back[0].id == NOID && back[3].perm == 4,
	      "entries read back");
	struct stat st;
	CHECK(stat("a.named", &st) == 0 && (st.st_mode & 0777) == 0640, "mode %o (group bits are the mask)",
	      st.st_mode & 0777);
	char list[256];
	n = listxattr("a.named", list, sizeof(list));
	CHECK(n > 0 && memmem(list, n, acc, sizeof(acc)), "list shows the ACL");
}

static void named_user_allowed(void)
{
	CHECK(access("a.named", R_OK) == 0, "named user read: %s", strerror(errno));
	int fd = open("a.named", O_RDONLY);
	char buf[8];
	CHECK(fd >= 0 && read(fd, buf, 6) == 6, "named user reads the data");
	close(fd);
	/* rw in the entry, but the mask grants only r. */
	CHECK(ERR(open("a.named", O_WRONLY), EACCES), "mask limits write: %s", strerror(errno));
	CHECK(ERR(setxattr("a.named", acc, "\2\0\0\0", 4, 0), EPERM), "non-owner sets ACL: %s",
	      strerror(errno));
}

static void other_user_denied(void)
{
	CHECK(ERR(open("a.named", O_RDONLY), EACCES), "user without an entry: %s", strerror(errno));
}

static void named_user_after_chmod(void)
{
	CHECK(open("a.named", O_RDWR) >= 0, "write after chmod 0660: %s", strerror(errno));
}

static void test_chmod_moves_mask(void)
{
	unsigned char buf[256];
	struct acl_entry back[5];

	/* chmod 0640 sets the mask to r; chmod 0660 gives the named user its write. */
	CHECK(chmod("a.named", 0640) == 0, "chmod");
	CHECK(getxattr("a.named", acc, buf, sizeof(buf)) == 44, "ACL after chmod");
	memcpy(back, buf + 4, sizeof(back));
	CHECK(back[3].tag == MASK && back[3].perm == 4 && back[2].perm == 4 && back[1].perm == 6,
	      "mask %u group %u named %u", back[3].perm, back[2].perm, back[1].perm);
	CHECK(chmod("a.named", 0660) == 0, "chmod");
	CHECK(getxattr("a.named", acc, buf, sizeof(buf)) == 44, "ACL after chmod");
	memcpy(back, buf + 4, sizeof(back));
	CHECK(back[3].perm == 6 && back[2].perm == 4, "mask %u group %u", back[3].perm, back[2].perm);
	CHECK(as_user(1000, named_user_after_chmod) == 0, "named user after chmod");
	/* A 4-byte value removes the ACL: the mode decides again. */
	CHECK(setxattr("a.named", acc, "\2\0\0\0", 4, 0) == 0, "empty ACL: %s", strerror(errno));
	CHECK(ERR(getxattr("a.named", acc, buf, sizeof(buf)), ENODATA), "ACL removed");
}

static void test_default_acl(void)
{
	unsigned char buf[256];
	struct stat st;

	CHECK(mkdir("a.dir", 0755) == 0, "mkdir");
	const struct acl_entry d[] = {
		{ USER_OBJ, 7, NOID }, { USER, 7, 1000 }, { GROUP_OBJ, 5, NOID },
		{ MASK, 5, NOID },     { OTHER, 0, NOID } };
	CHECK(set_acl("a.dir", dfl, d, 5) == 0, "default ACL: %s", strerror(errno));
	CHECK(getxattr("a.dir", dfl, buf, sizeof(buf)) == 44, "default read back");

	/* The umask plays no part; group bits = mask limited by the requested mode. */
	mode_t old = umask(077);
	int fd = open("a.dir/f", O_RDWR | O_CREAT, 0666);
	CHECK(fd >= 0 && fstat(fd, &st) == 0 && (st.st_mode & 0777) == 0640, "file mode %o",
	      st.st_mode & 0777);
	close(fd);
	CHECK(getxattr("a.dir/f", acc, buf, sizeof(buf)) == 44, "file gets an access ACL");
	CHECK(ERR(getxattr("a.dir/f", dfl, buf, sizeof(buf)), ENODATA), "file gets no default");
	CHECK(mkdir("a.dir/sub", 0777) == 0 && stat("a.dir/sub", &st) == 0 &&
	      (st.st_mode & 0777) == 0750, "subdirectory mode %o", st.st_mode & 0777);
	CHECK(getxattr("a.dir/sub", dfl, buf, sizeof(buf)) == 44, "subdirectory inherits the default");
	umask(old);
	/* Without a default ACL the umask applies again. */
	old = umask(077);
	fd = open("a.plain", O_RDWR | O_CREAT, 0666);
	CHECK(fd >= 0 && fstat(fd, &st) == 0 && (st.st_mode & 0777) == 0600, "plain mode %o",
	      st.st_mode & 0777);
	close(fd);
	umask(old);
}

int main(void)
{
	/* Without a console, keep the test's descriptors off 0, 1 and 2. */
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && open("/", O_RDONLY) != fd)
			break;
	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/xattr.d", 0777);
	if (chdir("/xattr.d")) {
		printf("xattr: FAILED: chdir: %s\n", strerror(errno));
		return 1;
	}
	test_namespaces();
	test_trusted_values();
	failures += as_user(1000, unprivileged_attributes);
	test_acl_values();
	make_named_acl();
	failures += as_user(1000, named_user_allowed);
	failures += as_user(1001, other_user_denied);
	test_chmod_moves_mask();
	test_default_acl();
	if (failures) {
		printf("xattr: %d checks failed\n", failures);
		return 1;
	}
	printf("xattr: passed\n");
	return 0;
}
