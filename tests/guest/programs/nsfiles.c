/*
 * Namespace files (starts as root): the links of /proc/PID/ns with their
 * texts, the files they open (one inode per namespace, the initial
 * namespaces' fixed numbers), the namespace ioctls, setns with its type
 * check and privilege rules, entering the mount namespace again, a bind
 * mount of a namespace file, and ptrace access to another process's links.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define NS_GET_USERNS 0xB701
#define NS_GET_PARENT 0xB702
#define NS_GET_NSTYPE 0xB703
#define NS_GET_OWNER_UID 0xB704

static int failures;

#define CHECK(cond, ...)                             \
	do {                                         \
		if (!(cond)) {                       \
			printf("nsfiles: FAILED: "); \
			printf(__VA_ARGS__);         \
			printf("\n");                \
			failures++;                  \
		}                                    \
	} while (0)

#define ERRNO_IS(call, e) ((call) == -1 && errno == (e))

/* A child's checks: a failure prints and makes the exit status non-zero. */
#define CHILD_CHECK(cond, ...)                              \
	do {                                                \
		if (!(cond)) {                              \
			printf("nsfiles: FAILED: child: "); \
			printf(__VA_ARGS__);                \
			printf("\n");                       \
			_exit(1);                           \
		}                                           \
	} while (0)

static int wait_child(pid_t pid)
{
	int status;

	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static const char *link_text(const char *path)
{
	static char buf[64];
	ssize_t n = readlink(path, buf, sizeof(buf) - 1);

	if (n < 0)
		return strerror(errno);
	buf[n] = 0;
	return buf;
}

static void test_links(void)
{
	static const char *const names[] = {"uts", "pid", "pid_for_children", "user", "mnt"};
	DIR *d = opendir("/proc/self/ns");
	struct dirent *e;
	int i = 0;

	CHECK(d != NULL, "opendir: %s", strerror(errno));
	while (d && (e = readdir(d))) {
		if (e->d_name[0] == '.')
			continue;
		CHECK(i < 5 && strcmp(e->d_name, names[i]) == 0 && e->d_type == DT_LNK, "entry %d: %s", i,
		      e->d_name);
		i++;
	}
	if (d)
		closedir(d);
	CHECK(i == 5, "%d entries", i);

	struct {
		const char *link, *text;
	} texts[] = {
		{"/proc/self/ns/uts", "uts:[4026531838]"},
		{"/proc/self/ns/pid", "pid:[4026531836]"},
		{"/proc/self/ns/pid_for_children", "pid:[4026531836]"},
		{"/proc/self/ns/user", "user:[4026531837]"},
	};
	for (size_t j = 0; j < sizeof(texts) / sizeof(texts[0]); j++)
		CHECK(strcmp(link_text(texts[j].link), texts[j].text) == 0, "%s reads %s", texts[j].link,
		      link_text(texts[j].link));
	CHECK(strncmp(link_text("/proc/self/ns/mnt"), "mnt:[", 5) == 0, "mnt link reads %s",
	      link_text("/proc/self/ns/mnt"));
	CHECK(ERRNO_IS(readlink("/proc/self/ns/net", (char[8]){0}, 8), ENOENT), "no net link");

	struct stat st;
	CHECK(lstat("/proc/self/ns/uts", &st) == 0 && S_ISLNK(st.st_mode), "the entry is a link");
}

static void test_files(void)
{
	int uts = open("/proc/self/ns/uts", O_RDONLY), uts2 = open("/proc/self/ns/uts", O_RDONLY);
	int user = open("/proc/self/ns/user", O_RDONLY), pid = open("/proc/self/ns/pid", O_RDONLY);
	struct stat a, b;
	uid_t owner = 77;

	CHECK(uts >= 0 && uts2 >= 0 && user >= 0 && pid >= 0, "open the links: %s", strerror(errno));
	CHECK(fstat(uts, &a) == 0 && fstat(uts2, &b) == 0 && a.st_ino == 4026531838U && a.st_ino == b.st_ino &&
		      a.st_dev == b.st_dev && a.st_mode == (S_IFREG | 0444),
	      "one inode: ino %llu mode %o", (unsigned long long)a.st_ino, a.st_mode);
	CHECK(ioctl(uts, NS_GET_NSTYPE) == CLONE_NEWUTS && ioctl(user, NS_GET_NSTYPE) == CLONE_NEWUSER,
	      "NS_GET_NSTYPE");
	CHECK(ERRNO_IS(ioctl(uts, NS_GET_OWNER_UID, &owner), EINVAL), "owner UID of a UTS namespace");
	CHECK(ioctl(user, NS_GET_OWNER_UID, &owner) == 0 && owner == 0, "owner UID %u", owner);
	CHECK(ERRNO_IS(ioctl(uts, NS_GET_PARENT), EINVAL), "parent of a UTS namespace");
	CHECK(ERRNO_IS(ioctl(pid, NS_GET_PARENT), EPERM), "parent of the initial PID namespace");
	CHECK(ERRNO_IS(ioctl(user, NS_GET_USERNS), EPERM), "owner of the initial user namespace");
	CHECK(ERRNO_IS(ioctl(uts, 0xB799), ENOTTY), "unknown ioctl");
	int owner_fd = ioctl(uts, NS_GET_USERNS);
	CHECK(owner_fd >= 0 && fstat(owner_fd, &a) == 0 && a.st_ino == 4026531837U &&
		      (fcntl(owner_fd, F_GETFD) & FD_CLOEXEC) && (fcntl(owner_fd, F_GETFL) & O_ACCMODE) == O_RDONLY,
	      "NS_GET_USERNS: %s", strerror(errno));
	close(owner_fd);

	/* The file's name is the link's text. */
	char path[32], name[64];
	snprintf(path, sizeof(path), "/proc/self/fd/%d", uts);
	ssize_t n = readlink(path, name, sizeof(name) - 1);
	name[n > 0 ? n : 0] = 0;
	CHECK(strcmp(name, "uts:[4026531838]") == 0, "descriptor link %s", name);

	/* A bind mount keeps the namespace's file; mountinfo shows its name as the root. */
	close(open("/nsbind", O_WRONLY | O_CREAT, 0644));
	CHECK(mount("/proc/self/ns/uts", "/nsbind", NULL, MS_BIND, NULL) == 0, "bind mount: %s", strerror(errno));
	CHECK(stat("/nsbind", &a) == 0 && a.st_ino == 4026531838U, "the bind mount's inode %llu",
	      (unsigned long long)a.st_ino);
	FILE *mi = fopen("/proc/self/mountinfo", "r");
	char line[512];
	int seen = 0;
	while (mi && fgets(line, sizeof(line), mi))
		seen |= strstr(line, " uts:[4026531838] /nsbind ") != NULL;
	if (mi)
		fclose(mi);
	CHECK(seen, "mountinfo line of the bind mount");
	CHECK(umount("/nsbind") == 0, "umount: %s", strerror(errno));
	/* The caller's own mount namespace cannot be bound into itself. */
	CHECK(ERRNO_IS(mount("/proc/self/ns/mnt", "/nsbind", NULL, MS_BIND, NULL), EINVAL),
	      "bind of the own mount namespace");
	unlink("/nsbind");

	close(pid);
	close(user);
	close(uts2);
	close(uts);
}

static void test_setns(void)
{
	int uts = open("/proc/self/ns/uts", O_RDONLY), user = open("/proc/self/ns/user", O_RDONLY);
	int pid = open("/proc/self/ns/pid", O_RDONLY), reg = open("/proc/self/status", O_RDONLY);

	CHECK(setns(uts, CLONE_NEWUTS) == 0 && setns(uts, 0) == 0, "setns into the own UTS namespace: %s",
	      strerror(errno));
	CHECK(setns(pid, CLONE_NEWPID) == 0, "setns into the own PID namespace: %s", strerror(errno));
	CHECK(ERRNO_IS(setns(uts, CLONE_NEWPID), EINVAL), "a type that does not match");
	CHECK(ERRNO_IS(setns(reg, 0), EINVAL), "an ordinary file");
	CHECK(ERRNO_IS(setns(-1, 0), EBADF), "a bad descriptor");
	CHECK(ERRNO_IS(setns(user, 0), EINVAL), "re-entering the own user namespace");

	/* Entering the mount namespace resets the root and working directory. */
	pid_t child = fork();
	if (child == 0) {
		int mnt = open("/proc/self/ns/mnt", O_RDONLY);
		char cwd[64];
		mkdir("/nsdir", 0755);
		CHILD_CHECK(chdir("/nsdir") == 0, "chdir: %s", strerror(errno));
		CHILD_CHECK(setns(mnt, CLONE_NEWNS) == 0, "setns into the mount namespace: %s", strerror(errno));
		CHILD_CHECK(getcwd(cwd, sizeof(cwd)) && strcmp(cwd, "/") == 0, "working directory %s", cwd);
		_exit(0);
	}
	CHECK(wait_child(child) == 0, "mount namespace child");
	rmdir("/nsdir");

	/* Without privilege: no setns, and no access to another process's links. */
	child = fork();
	if (child == 0) {
		CHILD_CHECK(setuid(1000) == 0, "setuid: %s", strerror(errno));
		CHILD_CHECK(ERRNO_IS(setns(uts, 0), EPERM), "unprivileged setns: %s", strerror(errno));
		CHILD_CHECK(ERRNO_IS(readlink("/proc/1/ns/uts", (char[64]){0}, 64), EACCES),
			    "another process's link: %s", strerror(errno));
		CHILD_CHECK(ERRNO_IS(open("/proc/1/ns/uts", O_RDONLY), EACCES), "opening another process's link: %s",
			    strerror(errno));
		CHILD_CHECK(strcmp(link_text("/proc/self/ns/uts"), "uts:[4026531838]") == 0, "own link: %s",
			    link_text("/proc/self/ns/uts"));
		_exit(0);
	}
	CHECK(wait_child(child) == 0, "unprivileged child");

	close(reg);
	close(pid);
	close(user);
	close(uts);
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK))
		mount("proc", "/proc", "proc", 0, NULL);

	test_links();
	test_files();
	test_setns();

	if (failures)
		return 1;
	printf("nsfiles: passed\n");
	return 0;
}
