/*
 * Core dumps: a crash with a core-size limit writes "core" in the working
 * directory, an ELF core file whose notes name the crash (the signal, the
 * registers at the faulting instruction, the program, the auxiliary
 * vector, the mapped files, one status note per thread with the crashing
 * thread's first); the parent sees the core bit; no limit, no file; the
 * name follows core_uses_pid and the template; a limit below a page
 * writes nothing.
 */
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                \
	do {                                            \
		if (!(cond)) {                          \
			printf("coredump: FAILED: ");   \
			printf(__VA_ARGS__);            \
			printf("\n");                   \
			failures++;                     \
		}                                       \
	} while (0)

#define NT_PRSTATUS_ 1
#define NT_PRFPREG_ 2
#define NT_PRPSINFO_ 3
#define NT_AUXV_ 6
#define NT_ARM_VFP_ 0x400
#define NT_SIGINFO_ 0x53494749
#define NT_FILE_ 0x46494c45

/* The status note's fields this test reads (offsets of the 148-byte record). */
#define PRSTATUS_SIZE 148
#define PRSTATUS_CURSIG 12
#define PRSTATUS_PID 24
#define PRSTATUS_REG 72
#define PRPSINFO_SIZE 124
#define PRPSINFO_FNAME 28
#define PRPSINFO_PSARGS 44

/* Crashes with r5 = 0xdeadbeef by a store to address 0 (r6). */
static void __attribute__((noinline, noreturn)) crash(void)
{
	__asm__ volatile("movw r5, #0xbeef\n\t"
			 "movt r5, #0xdead\n\t"
			 "mov r6, #0\n\t"
			 "str r5, [r6]\n\t" ::: "r5", "r6", "memory");
	for (;;)
		;
}

static void set_core_limit(rlim_t limit)
{
	struct rlimit rl = {limit, RLIM_INFINITY};

	if (setrlimit(RLIMIT_CORE, &rl))
		printf("coredump: FAILED: setrlimit: %s\n", strerror(errno));
}

static void *sleeper(void *arg)
{
	for (;;)
		pause();
	return arg;
}

/* Runs a child that crashes (with a second, idle thread when threads); its wait status. */
static int crash_child(rlim_t limit, int threads, pid_t *pidp)
{
	int status = -1;
	pid_t pid = fork();

	if (pid == 0) {
		set_core_limit(limit);
		if (threads) {
			pthread_t t;

			pthread_create(&t, NULL, sleeper, NULL);
			usleep(20000);
		}
		crash();
	}
	if (pidp)
		*pidp = pid;
	waitpid(pid, &status, 0);
	return status;
}

static char *read_file(const char *path, size_t *lenp)
{
	struct stat st;
	char *buf;
	int fd = open(path, O_RDONLY);

	if (fd < 0)
		return NULL;
	fstat(fd, &st);
	buf = malloc(st.st_size + 1);
	*lenp = read(fd, buf, st.st_size);
	close(fd);
	return buf;
}

struct notes {
	int prstatus, prpsinfo, auxv, siginfo, file, fpreg, vfp;
	const unsigned char *first_prstatus, *last_prstatus, *psinfo, *auxv_data, *sig;
	unsigned int auxv_size;
};

/* Walks the note segment; false when a note runs past it. */
static int walk_notes(const unsigned char *p, size_t size, struct notes *n)
{
	const unsigned char *end = p + size;

	memset(n, 0, sizeof(*n));
	while (p + 12 <= end) {
		uint32_t namesz, descsz, type;
		const unsigned char *desc;

		memcpy(&namesz, p, 4);
		memcpy(&descsz, p + 4, 4);
		memcpy(&type, p + 8, 4);
		desc = p + 12 + ((namesz + 3) & ~3u);
		if (desc + descsz > end)
			return 0;
		switch (type) {
		case NT_PRSTATUS_:
			CHECK(descsz == PRSTATUS_SIZE && !strcmp((const char *)p + 12, "CORE"), "prstatus size %u", descsz);
			if (!n->prstatus++)
				n->first_prstatus = desc;
			n->last_prstatus = desc;
			break;
		case NT_PRPSINFO_:
			CHECK(descsz == PRPSINFO_SIZE, "prpsinfo size %u", descsz);
			n->prpsinfo++;
			n->psinfo = desc;
			break;
		case NT_AUXV_:
			n->auxv++;
			n->auxv_data = desc;
			n->auxv_size = descsz;
			break;
		case NT_SIGINFO_:
			CHECK(descsz == 128, "siginfo size %u", descsz);
			n->siginfo++;
			n->sig = desc;
			break;
		case NT_FILE_:
			n->file++;
			break;
		case NT_PRFPREG_:
			n->fpreg++;
			break;
		case NT_ARM_VFP_:
			CHECK(descsz == 260 && !strcmp((const char *)p + 12, "NORVA"), "vfp note size %u", descsz);
			n->vfp++;
			break;
		}
		p = desc + ((descsz + 3) & ~3u);
	}
	return p == end;
}

static uint32_t word(const unsigned char *p, unsigned int off)
{
	uint32_t v;

	memcpy(&v, p + off, 4);
	return v;
}

/* Checks the core file at path of the child pid killed by SIGSEGV with nthreads threads. */
static void check_core(const char *path, pid_t pid, int nthreads)
{
	size_t len = 0;
	char *buf = read_file(path, &len);
	Elf32_Ehdr *eh = (Elf32_Ehdr *)buf;
	Elf32_Phdr *ph;
	struct notes n;
	int loads = 0;

	CHECK(buf != NULL, "%s missing: %s", path, strerror(errno));
	if (!buf)
		return;
	CHECK(len > sizeof(*eh) && !memcmp(eh->e_ident, ELFMAG, SELFMAG) && eh->e_ident[EI_CLASS] == ELFCLASS32,
	      "not an ELF file (%zu bytes)", len);
	CHECK(eh->e_type == ET_CORE && eh->e_machine == EM_ARM && eh->e_phoff == 52 && eh->e_phentsize == 32,
	      "header: type %d machine %d phoff %u", eh->e_type, eh->e_machine, eh->e_phoff);
	ph = (Elf32_Phdr *)(buf + eh->e_phoff);
	CHECK(eh->e_phnum > 1 && ph[0].p_type == PT_NOTE, "first program header type %u", ph[0].p_type);
	for (int i = 1; i < eh->e_phnum; i++) {
		loads += ph[i].p_type == PT_LOAD;
		CHECK(ph[i].p_offset % 4096 == 0 && ph[i].p_filesz <= ph[i].p_memsz, "segment %d offset %#x", i,
		      ph[i].p_offset);
	}
	CHECK(loads == eh->e_phnum - 1, "%d PT_LOAD of %d headers", loads, eh->e_phnum);
	CHECK(ph[eh->e_phnum - 1].p_vaddr == 0xffff0000, "the vector page last, got %#x",
	      ph[eh->e_phnum - 1].p_vaddr);
	CHECK(ph[0].p_offset + ph[0].p_filesz <= len && walk_notes((unsigned char *)buf + ph[0].p_offset,
								    ph[0].p_filesz, &n),
	      "note segment malformed");
	CHECK(n.prstatus == nthreads, "%d status notes for %d threads", n.prstatus, nthreads);
	CHECK(n.fpreg == nthreads && n.vfp == nthreads, "%d NT_PRFPREG, %d NT_ARM_VFP", n.fpreg, n.vfp);
	CHECK(n.prpsinfo == 1 && n.auxv == 1 && n.siginfo == 1 && n.file == 1, "psinfo %d auxv %d siginfo %d file %d",
	      n.prpsinfo, n.auxv, n.siginfo, n.file);
	if (n.first_prstatus) {
		const unsigned char *st = n.first_prstatus;
		int16_t cursig;

		memcpy(&cursig, st + PRSTATUS_CURSIG, 2);
		CHECK(cursig == SIGSEGV && word(st, 0) == SIGSEGV, "pr_cursig %d", cursig);
		CHECK((pid_t)word(st, PRSTATUS_PID) == pid, "crashing thread %u first, expected %d",
		      word(st, PRSTATUS_PID), pid);
		CHECK(word(st, PRSTATUS_REG + 5 * 4) == 0xdeadbeef && word(st, PRSTATUS_REG + 6 * 4) == 0,
		      "r5 %#x r6 %#x at the crash", word(st, PRSTATUS_REG + 20), word(st, PRSTATUS_REG + 24));
		CHECK(word(st, PRSTATUS_REG + 15 * 4) >= (uint32_t)(uintptr_t)crash &&
			      word(st, PRSTATUS_REG + 15 * 4) < (uint32_t)(uintptr_t)crash + 64,
		      "pc %#x outside crash() at %p", word(st, PRSTATUS_REG + 60), (void *)crash);
	}
	if (nthreads > 1 && n.last_prstatus)
		CHECK((pid_t)word(n.last_prstatus, PRSTATUS_PID) != pid, "the second thread's note names the crasher");
	if (n.psinfo) {
		CHECK(!strcmp((const char *)n.psinfo + PRPSINFO_FNAME, "coredump"), "pr_fname %.16s",
		      n.psinfo + PRPSINFO_FNAME);
		CHECK(!strncmp((const char *)n.psinfo + PRPSINFO_PSARGS, "/bin/coredump ", 14), "pr_psargs %.80s",
		      n.psinfo + PRPSINFO_PSARGS);
	}
	if (n.sig)
		CHECK(word(n.sig, 0) == SIGSEGV && word(n.sig, 8) == SEGV_MAPERR, "siginfo signo %u code %u",
		      word(n.sig, 0), word(n.sig, 8));
	if (n.auxv_data) {
		int pagesz = 0;

		for (unsigned int i = 0; i + 8 <= n.auxv_size; i += 8)
			if (word(n.auxv_data, i) == AT_PAGESZ)
				pagesz = (int)word(n.auxv_data, i + 4);
		CHECK(pagesz == 4096 && word(n.auxv_data, n.auxv_size - 8) == AT_NULL, "auxv: AT_PAGESZ %d, %u bytes",
		      pagesz, n.auxv_size);
	}
	free(buf);
}

static int write_sysctl(const char *path, const char *value)
{
	int fd = open(path, O_WRONLY);
	int ok;

	if (fd < 0)
		return -1;
	ok = write(fd, value, strlen(value)) == (ssize_t)strlen(value);
	close(fd);
	return ok ? 0 : -1;
}

static void test_dump(void)
{
	pid_t pid;
	int status;

	unlink("core");
	status = crash_child(RLIM_INFINITY, 0, &pid);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV && WCOREDUMP(status), "status %#x, expected 0x8b",
	      status);
	check_core("core", pid, 1);

	/* A second crash replaces the first dump. */
	status = crash_child(RLIM_INFINITY, 1, &pid);
	CHECK(WIFSIGNALED(status) && WCOREDUMP(status), "threaded crash status %#x", status);
	check_core("core", pid, 2);
}

static void test_no_dump(void)
{
	struct stat st;
	int status;

	unlink("core");
	status = crash_child(0, 0, NULL);
	CHECK(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV && !WCOREDUMP(status), "limit 0: status %#x", status);
	CHECK(stat("core", &st) < 0 && errno == ENOENT, "limit 0 wrote a core file");
	/* Below the smallest dump worth writing: nothing either. */
	status = crash_child(4095, 0, NULL);
	CHECK(!WCOREDUMP(status) && stat("core", &st) < 0, "limit 4095: status %#x", status);
	/* One page: the headers and notes, cut short, and the bit (the writer gathered its notes). */
	status = crash_child(4096, 0, NULL);
	CHECK(WCOREDUMP(status) && stat("core", &st) == 0 && st.st_size <= 4096 && st.st_size > 52,
	      "limit 4096: status %#x size %lld", status, (long long)st.st_size);
	CHECK(st.st_mode & S_IFREG && (st.st_mode & 0777) == 0600, "core mode %o", st.st_mode);
	unlink("core");
}

/* What stands at the name already: another link keeps its data; a directory gets no dump. */
static void test_existing_files(void)
{
	char buf[8] = "";
	struct stat st;
	int fd, status;

	fd = open("core", O_CREAT | O_WRONLY | O_TRUNC, 0600);
	write(fd, "keep", 4);
	close(fd);
	CHECK(link("core", "core.link") == 0, "link: %s", strerror(errno));
	status = crash_child(RLIM_INFINITY, 0, NULL);
	CHECK(WCOREDUMP(status), "dump beside a linked file: status %#x", status);
	fd = open("core.link", O_RDONLY);
	CHECK(read(fd, buf, sizeof(buf)) == 4 && !memcmp(buf, "keep", 4), "the other link was written");
	close(fd);
	CHECK(stat("core", &st) == 0 && st.st_nlink == 1 && st.st_size > 4096, "new core: links %u size %lld",
	      (unsigned)st.st_nlink, (long long)st.st_size);
	unlink("core");
	unlink("core.link");
	mkdir("core", 0755);
	status = crash_child(RLIM_INFINITY, 0, NULL);
	CHECK(WIFSIGNALED(status) && !WCOREDUMP(status), "dump onto a directory: status %#x", status);
	rmdir("core");
}

static void test_names(void)
{
	char name[64];
	struct stat st;
	pid_t pid;

	if (access("/proc/sys/kernel", F_OK)) {
		printf("coredump: no /proc/sys: the name settings not checked\n");
		return;
	}
	CHECK(write_sysctl("/proc/sys/kernel/core_uses_pid", "1") == 0, "core_uses_pid: %s", strerror(errno));
	crash_child(RLIM_INFINITY, 0, &pid);
	snprintf(name, sizeof(name), "core.%d", pid);
	CHECK(stat(name, &st) == 0 && stat("core", &st) < 0, "core_uses_pid: no %s", name);
	unlink(name);
	/* "%p" in the template: no second suffix; "%e" the program name, "%s" the signal. */
	CHECK(write_sysctl("/proc/sys/kernel/core_pattern", "dump-%e-%s-%p") == 0, "core_pattern write");
	crash_child(RLIM_INFINITY, 0, &pid);
	snprintf(name, sizeof(name), "dump-coredump-11-%d", pid);
	CHECK(stat(name, &st) == 0, "pattern: no %s", name);
	unlink(name);
	write_sysctl("/proc/sys/kernel/core_pattern", "core");
	write_sysctl("/proc/sys/kernel/core_uses_pid", "0");
}

int main(int argc, char **argv)
{
	mkdir("/proc", 0555);
	if (mount("proc", "/proc", "proc", 0, NULL) && errno != EBUSY)
		printf("coredump: FAILED: mount proc: %s\n", strerror(errno));
	mkdir("/dumps", 0755);
	if (chdir("/dumps"))
		printf("coredump: FAILED: chdir: %s\n", strerror(errno));
	test_dump();
	test_no_dump();
	test_existing_files();
	test_names();
	if (failures)
		return 1;
	printf("coredump: passed\n");
	return 0;
}
