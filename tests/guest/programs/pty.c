/*
 * Pseudo-terminals through /dev/ptmx and a devpts mount: the slave lock,
 * canonical reads, echo with output processing, VINTR's signal and echo,
 * window-size signals, line disciplines, TIOCSTI's permission, vhangup, hangup on
 * the master's close, packet mode, and job control on the slave (the
 * controlling terminal, background reads and writes, bringing a group to
 * the foreground), the flow limit between the halves, and devpts
 * instances with their options.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                             \
	do {                                         \
		if (!(cond)) {                       \
			printf("pty: FAILED: ");     \
			printf(__VA_ARGS__);         \
			printf("\n");                \
			failures++;                  \
		}                                    \
	} while (0)

/* A child's checks: a failure prints and makes the exit status non-zero. */
#define CHILD_CHECK(cond, ...)                       \
	do {                                         \
		if (!(cond)) {                       \
			printf("pty: FAILED: child: ");  \
			printf(__VA_ARGS__);         \
			printf("\n");                \
			_exit(1);                    \
		}                                    \
	} while (0)

static void setup(void)
{
	mkdir("/dev", 0755);
	if (mkdir("/dev/pts", 0755) < 0 && errno != EEXIST)
		printf("pty: FAILED: mkdir /dev/pts: %s\n", strerror(errno));
	if (mount("devpts", "/dev/pts", "devpts", 0, "mode=620,ptmxmode=666") < 0)
		printf("pty: FAILED: mount devpts: %s\n", strerror(errno));
	if (mknod("/dev/ptmx", S_IFCHR | 0666, makedev(5, 2)) < 0 && errno != EEXIST)
		printf("pty: FAILED: mknod /dev/ptmx: %s\n", strerror(errno));
	if (mknod("/dev/tty", S_IFCHR | 0666, makedev(5, 0)) < 0 && errno != EEXIST)
		printf("pty: FAILED: mknod /dev/tty: %s\n", strerror(errno));
}

/* A master and its unlocked slave; the slave's index in *np if asked. */
static int open_pair(int *master, int *slave, int slave_flags, int *np)
{
	int n = -1, zero = 0;
	char name[32];

	*master = open("/dev/ptmx", O_RDWR | O_NOCTTY);
	if (*master < 0)
		return -1;
	if (ioctl(*master, TIOCGPTN, &n) < 0 || ioctl(*master, TIOCSPTLCK, &zero) < 0)
		return -1;
	snprintf(name, sizeof(name), "/dev/pts/%d", n);
	*slave = open(name, O_RDWR | slave_flags);
	if (np)
		*np = n;
	return *slave < 0 ? -1 : 0;
}

static void close_pair(int m, int s)
{
	close(s);
	close(m);
}

/* Reads what is there now (the master side never waits for a line). */
static ssize_t read_some(int fd, char *buf, size_t len)
{
	int flags = fcntl(fd, F_GETFL);
	fcntl(fd, F_SETFL, flags | O_NONBLOCK);
	ssize_t got = 0, n;
	for (int tries = 0; tries < 50 && got < (ssize_t)len; tries++) {
		n = read(fd, buf + got, len - got);
		if (n > 0)
			got += n;
		else if (got)
			break;
		else
			usleep(2000);
	}
	fcntl(fd, F_SETFL, flags);
	return got;
}

static void test_lock_and_index(void)
{
	int m = open("/dev/ptmx", O_RDWR | O_NOCTTY), n = -1, locked = -1, zero = 0;
	char name[32];
	struct stat st;

	CHECK(m >= 0, "open /dev/ptmx: %s", strerror(errno));
	if (m < 0)
		return;
	CHECK(ioctl(m, TIOCGPTN, &n) == 0 && n >= 0, "TIOCGPTN: %s", strerror(errno));
	snprintf(name, sizeof(name), "/dev/pts/%d", n);
	CHECK(stat(name, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == 136 &&
		      minor(st.st_rdev) == (unsigned)n && (st.st_mode & 07777) == 0620,
	      "%s: stat %s, mode %o", name, strerror(errno), st.st_mode);
	CHECK(ioctl(m, TIOCGPTLCK, &locked) == 0 && locked == 1, "TIOCGPTLCK %d", locked);

	int s = open(name, O_RDWR | O_NOCTTY);
	CHECK(s < 0 && errno == EIO, "slave open before unlocking: %d %s", s, strerror(errno));
	CHECK(ioctl(m, TIOCSPTLCK, &zero) == 0, "TIOCSPTLCK: %s", strerror(errno));
	s = open(name, O_RDWR | O_NOCTTY);
	CHECK(s >= 0, "slave open after unlocking: %s", strerror(errno));

	/* TIOCGPTPEER opens the same slave. */
	int peer = ioctl(m, TIOCGPTPEER, O_RDWR | O_NOCTTY);
	struct stat pst;
	CHECK(peer >= 0 && fstat(peer, &pst) == 0 && pst.st_rdev == st.st_rdev,
	      "TIOCGPTPEER: %d %s", peer, strerror(errno));
	close(peer);
	/* The signal ioctl takes only the three job-control signals. */
	CHECK(ioctl(m, TIOCSIG, SIGKILL) < 0 && errno == EINVAL, "TIOCSIG SIGKILL: %s",
	      strerror(errno));
	/* No modem lines on a pseudo-terminal. */
	int bits;
	CHECK(ioctl(s, TIOCMGET, &bits) < 0 && errno == ENOTTY, "TIOCMGET: %s", strerror(errno));

	/* The master's fdinfo names the index, where per-descriptor proc files exist. */
	char path[64], info[256];
	snprintf(path, sizeof(path), "/proc/self/fdinfo/%d", m);
	int fi = open(path, O_RDONLY);
	if (fi >= 0) {
		ssize_t len = read(fi, info, sizeof(info) - 1);
		char want[32];
		info[len > 0 ? len : 0] = 0;
		snprintf(want, sizeof(want), "tty-index:\t%d\n", n);
		CHECK(strstr(info, want), "fdinfo lacks \"tty-index\": %s", info);
		close(fi);
	} else {
		printf("pty: no %s: tty-index not checked\n", path);
	}
	close_pair(m, s);
	/* The master's close removed the slave's node. */
	CHECK(stat(name, &st) < 0 && errno == ENOENT, "%s after close: %s", name, strerror(errno));
}

static void test_canonical_and_echo(void)
{
	int m, s;
	char buf[16];

	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	CHECK(write(m, "abc\n", 4) == 4, "master write: %s", strerror(errno));
	CHECK(read(s, buf, 2) == 2 && !memcmp(buf, "ab", 2), "first read of the line");
	CHECK(read(s, buf, 2) == 2 && !memcmp(buf, "c\n", 2), "second read of the line");
	/* The echo of that line, with ONLCR. */
	ssize_t n = read_some(m, buf, sizeof(buf));
	CHECK(n == 5 && !memcmp(buf, "abc\r\n", 5), "echo of abc: %zd", n);

	CHECK(write(m, "a\n", 2) == 2, "master write");
	n = read_some(m, buf, sizeof(buf));
	CHECK(n == 3 && !memcmp(buf, "a\r\n", 3), "echo of a: %zd [%.*s]", n, (int)n, buf);
	CHECK(read(s, buf, sizeof(buf)) == 2, "the line a");

	/* A line made of VEOF alone reads as end of file. */
	CHECK(write(m, "\004", 1) == 1, "VEOF");
	CHECK(read(s, buf, sizeof(buf)) == 0, "VEOF line reads 0");

	/* The slave is always 8N1. */
	struct termios t;
	tcgetattr(s, &t);
	t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
	CHECK(tcsetattr(s, TCSANOW, &t) == 0, "tcsetattr CS7");
	tcgetattr(s, &t);
	CHECK((t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & PARENB), "cflag %o", t.c_cflag);

	/* What the slave writes reaches the master with ONLCR. */
	CHECK(write(s, "x\n", 2) == 2, "slave write");
	n = read_some(m, buf, sizeof(buf));
	CHECK(n == 3 && !memcmp(buf, "x\r\n", 3), "slave output: %zd", n);
	close_pair(m, s);
}

static volatile sig_atomic_t got_sigint;
static void on_sigint(int sig) { got_sigint = 1; }

/* The child makes the slave its controlling terminal and its group the foreground. */
static void become_foreground(int s)
{
	CHILD_CHECK(setsid() > 0, "setsid: %s", strerror(errno));
	CHILD_CHECK(ioctl(s, TIOCSCTTY, 0) == 0, "TIOCSCTTY: %s", strerror(errno));
	CHILD_CHECK(tcsetpgrp(s, getpgrp()) == 0, "tcsetpgrp: %s", strerror(errno));
}

static void test_intr(void)
{
	int m, s, ready[2];
	char buf[16];

	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	CHECK(pipe(ready) == 0, "pipe");
	pid_t pid = fork();
	if (pid == 0) {
		signal(SIGINT, on_sigint);
		become_foreground(s);
		pid_t fg = tcgetpgrp(s);
		CHILD_CHECK(fg == getpgrp(), "tcgetpgrp %d", fg);
		pid_t sid = -1;
		CHILD_CHECK(ioctl(s, TIOCGSID, &sid) == 0 && sid == getpid(), "TIOCGSID %d", sid);
		write(ready[1], "r", 1);
		for (int i = 0; i < 500 && !got_sigint; i++)
			usleep(2000);
		_exit(got_sigint ? 42 : 1);
	}
	read(ready[0], buf, 1);
	CHECK(write(m, "\003", 1) == 1, "VINTR");
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 42, "SIGINT not delivered: %#x", status);
	ssize_t n = read_some(m, buf, sizeof(buf));
	CHECK(n == 2 && !memcmp(buf, "^C", 2), "echo of VINTR: %zd [%.*s]", n, (int)n, buf);
	close(ready[0]);
	close(ready[1]);
	close_pair(m, s);
}

static int sigwinch_pending(void)
{
	sigset_t set;
	sigpending(&set);
	int p = sigismember(&set, SIGWINCH);
	if (p) {
		int sig;
		sigset_t w;
		sigemptyset(&w);
		sigaddset(&w, SIGWINCH);
		sigwait(&w, &sig);
	}
	return p;
}

static void test_winsize(void)
{
	int m, s;

	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	pid_t pid = fork();
	if (pid == 0) {
		sigset_t set;
		sigemptyset(&set);
		sigaddset(&set, SIGWINCH);
		sigprocmask(SIG_BLOCK, &set, NULL);
		become_foreground(s);
		struct winsize a = { 24, 80, 0, 0 }, b = { 25, 80, 0, 0 }, got;
		CHILD_CHECK(ioctl(m, TIOCSWINSZ, &a) == 0, "TIOCSWINSZ: %s", strerror(errno));
		CHILD_CHECK(sigwinch_pending(), "no SIGWINCH for a new size");
		CHILD_CHECK(ioctl(m, TIOCSWINSZ, &a) == 0, "TIOCSWINSZ again");
		CHILD_CHECK(!sigwinch_pending(), "SIGWINCH for the same size");
		CHILD_CHECK(ioctl(s, TIOCSWINSZ, &b) == 0, "TIOCSWINSZ on the slave");
		CHILD_CHECK(sigwinch_pending(), "no SIGWINCH for the slave's new size");
		CHILD_CHECK(ioctl(m, TIOCGWINSZ, &got) == 0 && got.ws_row == 25 && got.ws_col == 80,
			    "TIOCGWINSZ on the master: %d %d", got.ws_row, got.ws_col);
		_exit(0);
	}
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "window-size child %#x", status);
	close_pair(m, s);
}

static void test_ldisc(void)
{
	int m, s, ld = -1, null_ld = 27, bad_ld = 30, ntty = 0;
	char buf[4];

	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	CHECK(ioctl(s, TIOCGETD, &ld) == 0 && ld == 0, "TIOCGETD %d", ld);
	CHECK(ioctl(s, TIOCSETD, &bad_ld) < 0 && errno == EINVAL, "TIOCSETD 30: %s", strerror(errno));
	CHECK(ioctl(s, TIOCSETD, &null_ld) == 0, "TIOCSETD 27: %s", strerror(errno));
	CHECK(ioctl(s, TIOCGETD, &ld) == 0 && ld == 27, "TIOCGETD after 27: %d", ld);
	CHECK(read(s, buf, 1) < 0 && errno == EOPNOTSUPP, "read on N_NULL: %s", strerror(errno));
	CHECK(write(s, "x", 1) < 0 && errno == EOPNOTSUPP, "write on N_NULL: %s", strerror(errno));
	CHECK(ioctl(s, TIOCSETD, &ntty) == 0, "back to N_TTY");
	close_pair(m, s);
}

static void test_tiocsti(void)
{
	int m, s;

	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	pid_t pid = fork();
	if (pid == 0) {
		/* Without privilege, and the slave is not this process's terminal. */
		CHILD_CHECK(setuid(1000) == 0, "setuid: %s", strerror(errno));
		char c = 'x';
		CHILD_CHECK(ioctl(s, TIOCSTI, &c) < 0 && errno == EPERM, "TIOCSTI: %s",
			    strerror(errno));
		_exit(0);
	}
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "TIOCSTI child %#x", status);

	/* Into the caller's own controlling terminal it works. */
	pid = fork();
	if (pid == 0) {
		become_foreground(s);
		CHILD_CHECK(setuid(1000) == 0, "setuid: %s", strerror(errno));
		char c = 'q', in[4];
		CHILD_CHECK(ioctl(s, TIOCSTI, &c) == 0, "TIOCSTI own terminal: %s", strerror(errno));
		c = '\n';
		ioctl(s, TIOCSTI, &c);
		CHILD_CHECK(read(s, in, sizeof(in)) == 2 && in[0] == 'q', "injected input");
		_exit(0);
	}
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "TIOCSTI own child %#x", status);
	close_pair(m, s);
}

static void test_hangup(void)
{
	int m, s;
	char buf[4];

	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	close(m);
	CHECK(read(s, buf, sizeof(buf)) == 0, "slave read after the master's close");
	CHECK(write(s, "x", 1) < 0 && errno == EIO, "slave write after the master's close: %s",
	      strerror(errno));
	close(s);

	/* The other way: the master reads EIO once the slave is gone. */
	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	close(s);
	CHECK(read(m, buf, sizeof(buf)) < 0 && errno == EIO, "master read after the slave's close: %s",
	      strerror(errno));
	close(m);

	/* vhangup: only with the terminal-configuration capability; then the terminal reads as hung up. */
	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	pid_t pid = fork();
	if (pid == 0) {
		become_foreground(s);
		signal(SIGHUP, SIG_IGN);
		pid_t user = fork();
		if (user == 0) {
			CHILD_CHECK(setuid(1000) == 0, "setuid: %s", strerror(errno));
			CHILD_CHECK(vhangup() < 0 && errno == EPERM, "vhangup without privilege: %s",
				    strerror(errno));
			_exit(0);
		}
		int st;
		waitpid(user, &st, 0);
		CHILD_CHECK(WIFEXITED(st) && WEXITSTATUS(st) == 0, "unprivileged child %#x", st);
		CHILD_CHECK(write(s, "a", 1) == 1, "write before the hangup: %s", strerror(errno));
		CHILD_CHECK(vhangup() == 0, "vhangup: %s", strerror(errno));
		CHILD_CHECK(read(s, buf, sizeof(buf)) == 0, "read after vhangup");
		CHILD_CHECK(write(s, "b", 1) < 0 && errno == EIO, "write after vhangup: %s", strerror(errno));
		_exit(0);
	}
	int status;
	waitpid(pid, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "vhangup child %#x", status);
	close_pair(m, s);
}

static void test_packet(void)
{
	int m, s, on = 1, pkt = -1;
	char buf[16];

	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	CHECK(ioctl(m, TIOCPKT, &on) == 0, "TIOCPKT: %s", strerror(errno));
	CHECK(ioctl(m, TIOCGPKT, &pkt) == 0 && pkt == 1, "TIOCGPKT %d", pkt);
	CHECK(tcflush(s, TCIFLUSH) == 0, "tcflush: %s", strerror(errno));
	ssize_t n = read(m, buf, sizeof(buf));
	CHECK(n == 1 && buf[0] == TIOCPKT_FLUSHREAD, "status after the flush: %zd %#x", n, buf[0]);
	CHECK(write(s, "hi", 2) == 2, "slave write");
	n = read(m, buf, sizeof(buf));
	CHECK(n >= 3 && buf[0] == TIOCPKT_DATA && !memcmp(buf + 1, "hi", 2), "data packet %zd", n);

	/* Flow control leaving the standard characters is reported. */
	struct termios t;
	tcgetattr(s, &t);
	t.c_iflag &= ~IXON;
	tcsetattr(s, TCSANOW, &t);
	n = read(m, buf, sizeof(buf));
	CHECK(n == 1 && buf[0] == TIOCPKT_NOSTOP, "IXON off: %zd %#x", n, buf[0]);
	close_pair(m, s);
}

/* The background group's access to the terminal, and bringing it to the foreground. */
static void test_job_control(void)
{
	int m, s;

	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	pid_t leader = fork();
	if (leader == 0) {
		become_foreground(s);
		int status;

		/* A background reader stops with SIGTTIN. */
		pid_t bg = fork();
		if (bg == 0) {
			setpgid(0, 0);
			char c;
			read(s, &c, 1);
			_exit(c == 'f' ? 7 : 3);
		}
		setpgid(bg, bg);
		CHILD_CHECK(waitpid(bg, &status, WUNTRACED) == bg && WIFSTOPPED(status) &&
				    WSTOPSIG(status) == SIGTTIN,
			    "background read: %#x", status);

		/* fg: the group gets the terminal, continues and reads its input. */
		CHILD_CHECK(tcsetpgrp(s, bg) == 0, "tcsetpgrp to the job: %s", strerror(errno));
		CHILD_CHECK(write(m, "f\n", 2) == 2, "input for the job");
		kill(-bg, SIGCONT);
		CHILD_CHECK(waitpid(bg, &status, 0) == bg && WIFEXITED(status) &&
				    WEXITSTATUS(status) == 7,
			    "job in the foreground: %#x", status);
		/* The leader, now in the background, takes the terminal back (SIGTTOU ignored). */
		signal(SIGTTOU, SIG_IGN);
		CHILD_CHECK(tcsetpgrp(s, getpgrp()) == 0, "tcsetpgrp back: %s", strerror(errno));
		signal(SIGTTOU, SIG_DFL);

		/* With TOSTOP a background writer stops with SIGTTOU; without it, it writes. */
		struct termios t;
		tcgetattr(s, &t);
		t.c_lflag |= TOSTOP;
		tcsetattr(s, TCSANOW, &t);
		bg = fork();
		if (bg == 0) {
			setpgid(0, 0);
			write(s, "w", 1);
			_exit(0);
		}
		setpgid(bg, bg);
		CHILD_CHECK(waitpid(bg, &status, WUNTRACED) == bg && WIFSTOPPED(status) &&
				    WSTOPSIG(status) == SIGTTOU,
			    "background write with TOSTOP: %#x", status);
		kill(bg, SIGKILL);
		waitpid(bg, &status, 0);

		t.c_lflag &= ~TOSTOP;
		tcsetattr(s, TCSANOW, &t);
		bg = fork();
		if (bg == 0) {
			setpgid(0, 0);
			_exit(write(s, "w", 1) == 1 ? 0 : 1);
		}
		CHILD_CHECK(waitpid(bg, &status, 0) == bg && WIFEXITED(status) &&
				    WEXITSTATUS(status) == 0,
			    "background write without TOSTOP: %#x", status);

		/* Giving up the terminal: TIOCNOTTY, then /dev/tty has nothing to open. */
		CHILD_CHECK(open("/dev/tty", O_RDWR) >= 0, "/dev/tty with a terminal: %s",
			    strerror(errno));
		signal(SIGHUP, SIG_IGN);
		CHILD_CHECK(ioctl(s, TIOCNOTTY) == 0, "TIOCNOTTY: %s", strerror(errno));
		CHILD_CHECK(open("/dev/tty", O_RDWR) < 0 && errno == ENXIO, "/dev/tty after TIOCNOTTY");
		_exit(0);
	}
	int status;
	waitpid(leader, &status, 0);
	CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "job-control session %#x", status);
	close_pair(m, s);
}

/* A master's writes to a slave nobody reads stop at the slave's buffers. */
static void test_flow_limit(void)
{
	int m, s;
	static char big[10000];

	CHECK(open_pair(&m, &s, O_NOCTTY, NULL) == 0, "pair: %s", strerror(errno));
	struct termios t;
	tcgetattr(s, &t);
	cfmakeraw(&t);
	tcsetattr(s, TCSANOW, &t);
	fcntl(m, F_SETFL, O_NONBLOCK);
	memset(big, 'z', sizeof(big));
	ssize_t total = 0, n;
	while ((n = write(m, big, sizeof(big))) > 0)
		total += n;
	CHECK(n < 0 && errno == EAGAIN, "full slave: %zd %s", n, strerror(errno));
	/*
	 * The slave's flip buffers (8192 characters, refused only once past
	 * the limit, so up to one more 2048-character chunk) plus its
	 * discipline's 4096-byte ring.
	 */
	CHECK(total >= 8192 && total <= 8192 + 2048 + 4096, "accepted %zd", total);
	close_pair(m, s);
}

/* A second instance: its own ptmx, indexes and options. */
static void test_devpts_instances(void)
{
	struct stat st;

	mkdir("/pts2", 0755);
	CHECK(mount("devpts", "/pts2", "devpts", 0, "max=1048577") < 0 && errno == EINVAL,
	      "max above the limit: %s", strerror(errno));
	CHECK(mount("devpts", "/pts2", "devpts", 0, "bogus") < 0 && errno == EINVAL,
	      "bogus option: %s", strerror(errno));
	CHECK(mount("devpts", "/pts2", "devpts", 0, "max=0") == 0, "max=0: %s", strerror(errno));
	int m = open("/pts2/ptmx", O_RDWR | O_NOCTTY), zero = 0;
	CHECK(m < 0 && errno == ENOSPC, "ptmx of a max=0 instance: %d %s", m, strerror(errno));
	umount("/pts2");

	CHECK(mount("devpts", "/pts2", "devpts", 0, "gid=5,mode=620,ptmxmode=666") == 0,
	      "mount gid=5: %s", strerror(errno));
	CHECK(stat("/pts2/ptmx", &st) == 0 && st.st_ino == 2 && st.st_rdev == makedev(5, 2) &&
		      (st.st_mode & 07777) == 0666,
	      "ptmx node: ino %lu mode %o", (unsigned long)st.st_ino, st.st_mode);
	m = open("/pts2/ptmx", O_RDWR | O_NOCTTY);
	int n = -1;
	CHECK(m >= 0 && ioctl(m, TIOCGPTN, &n) == 0, "instance ptmx: %s", strerror(errno));
	/* Indexes are the instance's own: this one starts at 0. */
	CHECK(n == 0, "first index of a new instance: %d", n);
	CHECK(stat("/pts2/0", &st) == 0 && st.st_ino == 3 && st.st_gid == 5 &&
		      (st.st_mode & 07777) == 0620 && st.st_rdev == makedev(136, 0),
	      "slave node: ino %lu gid %u mode %o", (unsigned long)st.st_ino, st.st_gid,
	      st.st_mode);
	/* The peer opens through the instance the master came from. */
	ioctl(m, TIOCSPTLCK, &zero);
	int peer = ioctl(m, TIOCGPTPEER, O_RDWR | O_NOCTTY);
	CHECK(peer >= 0, "peer in the instance: %s", strerror(errno));
	close(peer);
	close(m);

	/* A remount without options resets the modes, the ptmx node's at once. */
	CHECK(mount("devpts", "/pts2", "devpts", MS_REMOUNT, "") == 0, "remount: %s", strerror(errno));
	CHECK(stat("/pts2/ptmx", &st) == 0 && (st.st_mode & 07777) == 0, "ptmx after remount %o",
	      st.st_mode);
	CHECK(mount("devpts", "/pts2", "devpts", MS_REMOUNT, "ptmxmode=640,bogus") < 0 &&
		      errno == EINVAL,
	      "bogus remount: %s", strerror(errno));
	CHECK(stat("/pts2/ptmx", &st) == 0 && (st.st_mode & 07777) == 0640,
	      "options before the bogus one apply: %o", st.st_mode);
	CHECK(umount("/pts2") == 0, "umount: %s", strerror(errno));

	/* A ptmx whose "pts" is not a devpts instance has nothing to open. */
	mkdir("/lonely", 0755);
	mkdir("/lonely/pts", 0755);
	mknod("/lonely/ptmx", S_IFCHR | 0666, makedev(5, 2));
	m = open("/lonely/ptmx", O_RDWR | O_NOCTTY);
	CHECK(m < 0 && errno == ENODEV, "ptmx without pts: %d %s", m, strerror(errno));
}

int main(void)
{
	setvbuf(stdout, NULL, _IONBF, 0);
	setup();
	test_lock_and_index();
	test_canonical_and_echo();
	test_intr();
	test_winsize();
	test_ldisc();
	test_tiocsti();
	test_hangup();
	test_packet();
	test_job_control();
	test_flow_limit();
	test_devpts_instances();
	if (failures)
		return 1;
	printf("pty: passed\n");
	return 0;
}
