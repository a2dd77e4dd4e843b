/*
 * The user/kernel boundary as a program sees it:
 *   boundary numbers     system-call numbers past the table, the ARM-private
 *                        calls (breakpoint, cache flush, TLS), the invalid
 *                        private range and negative numbers
 *   boundary partial     read(2) and write(2) with a buffer whose second half
 *                        is unmapped, and with no buffer at all
 *   boundary alignment   /proc/cpu/alignment: its counters, the signal mode
 *                        (SIGBUS, BUS_ADRALN) and the fix-up mode
 *   boundary vdso        the special mappings in /proc/self/maps, the vDSO
 *                        found through AT_SYSINFO_EHDR, its clocks against
 *                        the system calls
 *   boundary exec        copies of this program whose header names another
 *                        machine, no EABI version or a misaligned entry are
 *                        refused by execve; the unchanged copy runs
 *   boundary cat FILE    prints the file as it is
 */
#define _GNU_SOURCE
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#define PG 4096UL

static int failures;

#define CHECK(cond, ...)                                        \
	do {                                                    \
		if (!(cond)) {                                  \
			printf("boundary: FAILED: %d: ", __LINE__); \
			printf(__VA_ARGS__);                    \
			printf("\n");                           \
			failures++;                             \
		}                                               \
	} while (0)

/*
 * One supervisor call with the number in r7, at a known address: the
 * signals raised by the call report the call instruction itself.
 */
extern const char svc_site[];
static __attribute__((noinline)) long raw_call(long nr, long a0, long a1, long a2)
{
	register long r0 __asm__("r0") = a0;
	register long r1 __asm__("r1") = a1;
	register long r2 __asm__("r2") = a2;
	register long r7 __asm__("r7") = nr;

	__asm__ volatile(".globl svc_site\nsvc_site:\n\tsvc #0"
			 : "+r"(r0)
			 : "r"(r1), "r"(r2), "r"(r7)
			 : "memory");
	return r0;
}

static volatile int got_sig, got_code;
static void *volatile got_addr;
static volatile int trap_step;

static void on_signal(int sig, siginfo_t *si, void *ctx)
{
	ucontext_t *uc = ctx;

	got_sig = sig;
	got_code = si->si_code;
	got_addr = si->si_addr;
	/*
	 * The breakpoint call rewinds the pc onto itself, and a refused load
	 * would run again: step over either instruction.
	 */
	if ((sig == SIGTRAP && trap_step) || sig == SIGBUS)
		uc->uc_mcontext.arm_pc += (sig == SIGTRAP && (uc->uc_mcontext.arm_cpsr & 0x20)) ? 2 : 4;
}

static void catch(int sig)
{
	struct sigaction sa;

	memset(&sa, 0, sizeof(sa));
	sa.sa_sigaction = on_signal;
	sa.sa_flags = SA_SIGINFO;
	sigaction(sig, &sa, NULL);
}

/* A call's result with the signal (if any) it raised. */
static long call_sig(long nr, long a0, long a1, long a2, int *sig, int *code, void **addr)
{
	long r;

	got_sig = 0;
	got_code = 0;
	got_addr = NULL;
	r = raw_call(nr, a0, a1, a2);
	*sig = got_sig;
	*code = got_code;
	*addr = got_addr;
	return r;
}

static unsigned long kuser_get_tls(void)
{
	return ((unsigned long (*)(void))0xffff0fe0UL)();
}

static void numbers(void)
{
	static const struct {
		long nr;
		long result;
	} plain[] = {
		{400, -ENOSYS},		/* the first number past the table */
		{0x9000, -ENOSYS},
		{0xEFFFF, -ENOSYS},	/* the last one below the private range */
		{0xF0007, -ENOSYS},	/* the private range's unassigned numbers */
		{0xF07FF, -ENOSYS},
	};
	static const struct {
		long nr;
		int sig, code;
		int at_svc;		/* si_addr is the call instruction, else 0 */
	} raising[] = {
		{0xF0000, SIGSEGV, SEGV_MAPERR, 0},	/* branch through zero */
		{0xF0003, SIGILL, ILL_ILLTRP, 1},	/* usr26: no 26-bit mode */
		{0xF0004, SIGILL, ILL_ILLTRP, 1},	/* usr32 */
		{0xF0800, SIGILL, ILL_ILLTRP, 1},	/* the invalid private range */
		{0xFFFFF, SIGILL, ILL_ILLTRP, 1},
		{0x100000, SIGILL, ILL_ILLTRP, 1},	/* not 0xF in the upper half */
		{-1, SIGILL, ILL_ILLTRP, 1},		/* negative numbers */
		{-400, SIGILL, ILL_ILLTRP, 1},
	};
	int sig, code;
	void *addr;
	long r;

	catch(SIGILL);
	catch(SIGSEGV);
	catch(SIGTRAP);
	for (unsigned int i = 0; i < sizeof(plain) / sizeof(plain[0]); i++) {
		r = call_sig(plain[i].nr, 0, 0, 0, &sig, &code, &addr);
		CHECK(r == plain[i].result && sig == 0, "number %#lx: result %ld, signal %d", plain[i].nr, r,
		      sig);
	}
	for (unsigned int i = 0; i < sizeof(raising) / sizeof(raising[0]); i++) {
		void *want = raising[i].at_svc ? (void *)svc_site : NULL;

		r = call_sig(raising[i].nr, 77, 0, 0, &sig, &code, &addr);
		CHECK(sig == raising[i].sig && code == raising[i].code && addr == want,
		      "number %#lx: signal %d code %d at %p, expected %d code %d at %p", raising[i].nr, sig,
		      code, addr, raising[i].sig, raising[i].code, want);
	}

	/* The breakpoint: SIGTRAP at the call, and r0 comes back unchanged. */
	trap_step = 1;
	r = call_sig(0xF0001, 1234, 0, 0, &sig, &code, &addr);
	trap_step = 0;
	CHECK(r == 1234 && sig == SIGTRAP && code == TRAP_BRKPT && addr == (void *)svc_site,
	      "breakpoint: result %ld, signal %d code %d at %p", r, sig, code, addr);

	/* The cache flush over code just written; a bad range or flags refused. */
	static char area[2 * PG] __attribute__((aligned(4096)));
	memset(area, 0, sizeof(area));
	r = raw_call(0xF0002, (long)area, (long)(area + sizeof(area)), 0);
	CHECK(r == 0, "cacheflush of a data area: %ld", r);
	r = raw_call(0xF0002, (long)area, (long)area, 0);
	CHECK(r == 0, "cacheflush of an empty range: %ld", r);
	r = raw_call(0xF0002, (long)area, (long)(area + 8), 1);
	CHECK(r == -EINVAL, "cacheflush with flags 1: %ld", r);
	r = raw_call(0xF0002, (long)(area + 8), (long)area, 0);
	CHECK(r == -EINVAL, "cacheflush with end below start: %ld", r);
	r = raw_call(0xF0002, 0xbf000000, 0xbf001000, 0);
	CHECK(r == -EFAULT, "cacheflush of kernel memory: %ld", r);

	/* Code written at run time runs once flushed: a function returning 42. */
	unsigned int *code_page = mmap(NULL, PG, PROT_READ | PROT_WRITE | PROT_EXEC,
				       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	CHECK(code_page != MAP_FAILED, "mmap of a code page: %d", errno);
	if (code_page != MAP_FAILED) {
		code_page[0] = 0xe3a0002a; /* mov r0, #42 */
		code_page[1] = 0xe12fff1e; /* bx lr */
		r = raw_call(0xF0002, (long)code_page, (long)(code_page + 2), 0);
		int ran = ((int (*)(void))code_page)();
		CHECK(r == 0 && ran == 42, "flushed code: flush %ld, ran %d", r, ran);
		munmap(code_page, PG);
	}

	/*
	 * The thread register: set, read back by the call and by the vector
	 * page's helper, kept over a switch to another process. The C
	 * library's thread pointer is that register, so nothing of it is
	 * used until the old value is back.
	 */
	unsigned long old_tls = (unsigned long)raw_call(0xF0006, 0, 0, 0);
	unsigned long set_r, get_r, kuser_r, after_yield;
	int pfd[2];
	pid_t child;

	CHECK(old_tls == kuser_get_tls() && old_tls != 0, "get_tls %#lx, helper %#lx", old_tls,
	      kuser_get_tls());
	CHECK(pipe(pfd) == 0, "pipe: %d", errno);
	child = fork();
	if (child == 0) {
		char c;
		/* Sets a value of its own and keeps the CPU busy with switches. */
		raw_call(0xF0005, 0x5a5a0000, 0, 0);
		for (int i = 0; i < 50; i++)
			raw_call(SYS_sched_yield, 0, 0, 0);
		raw_call(0xF0005, (long)old_tls, 0, 0);
		close(pfd[1]);
		read(pfd[0], &c, 1);
		_exit(0);
	}
	set_r = (unsigned long)raw_call(0xF0005, 0x12345678, 0, 0);
	get_r = (unsigned long)raw_call(0xF0006, 0, 0, 0);
	kuser_r = kuser_get_tls();
	for (int i = 0; i < 50; i++)
		raw_call(SYS_sched_yield, 0, 0, 0);
	after_yield = (unsigned long)raw_call(0xF0006, 0, 0, 0);
	after_yield = after_yield == kuser_get_tls() ? after_yield : 0;
	raw_call(0xF0005, (long)old_tls, 0, 0);
	CHECK(set_r == 0 && get_r == 0x12345678 && kuser_r == 0x12345678,
	      "set_tls %#lx, get_tls %#lx, helper %#lx", set_r, get_r, kuser_r);
	CHECK(after_yield == 0x12345678, "the thread register after switches: %#lx", after_yield);
	close(pfd[1]);
	close(pfd[0]);
	waitpid(child, NULL, 0);
}

/* A file of n bytes whose byte i is (i * 7) & 0xff. */
static int pattern_file(const char *path, size_t n)
{
	unsigned char *buf = malloc(n);
	int fd;

	for (size_t i = 0; i < n; i++)
		buf[i] = (unsigned char)(i * 7);
	fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
	CHECK(fd >= 0 && write(fd, buf, n) == (ssize_t)n, "writing %s: %d", path, errno);
	free(buf);
	return fd;
}

static void partial(void)
{
	const size_t head = 100;
	int fd = pattern_file("/boundary.dat", 2 * PG);
	char *map = mmap(NULL, 2 * PG, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	char *buf = map + PG - head;
	ssize_t r;
	int ok = 1;

	CHECK(map != MAP_FAILED && munmap(map + PG, PG) == 0, "mapping: %d", errno);

	/* The bytes up to the hole arrive and are counted; the rest is refused. */
	lseek(fd, 0, SEEK_SET);
	r = read(fd, buf, 2 * PG);
	for (size_t i = 0; r > 0 && i < (size_t)r; i++)
		ok &= (unsigned char)buf[i] == (unsigned char)(i * 7);
	CHECK(r == (ssize_t)head && ok, "read across the hole: %zd (errno %d), data %s", r, errno,
	      ok ? "right" : "wrong");
	CHECK(lseek(fd, 0, SEEK_CUR) == (off_t)head, "file position after the short read: %lld",
	      (long long)lseek(fd, 0, SEEK_CUR));

	/* No byte reachable at all: EFAULT, and the position stays. */
	lseek(fd, 0, SEEK_SET);
	errno = 0;
	r = read(fd, map + PG, 16);
	CHECK(r == -1 && errno == EFAULT, "read into the hole: %zd (errno %d)", r, errno);
	CHECK(lseek(fd, 0, SEEK_CUR) == 0, "position after the refused read: %lld",
	      (long long)lseek(fd, 0, SEEK_CUR));

	/*
	 * A pipe takes the bytes before the hole and leaves the rest queued,
	 * or refuses the whole read and leaves all of them; either way no
	 * byte is lost. Writing from the buffer likewise sends the head or
	 * nothing.
	 */
	int p[2];
	char rest[PG];
	CHECK(pipe(p) == 0, "pipe: %d", errno);
	memset(rest, 'q', sizeof(rest));
	CHECK(write(p[1], rest, 1000) == 1000, "pipe write");
	r = read(p[0], buf, 1000);
	ssize_t left = read(p[0], rest, sizeof(rest));
	CHECK((r == (ssize_t)head && left == 1000 - (ssize_t)head) || (r == -1 && errno == EFAULT && left == 1000),
	      "pipe read across the hole: %zd (errno %d), %zd bytes left", r, errno, left);
	memset(buf, 'w', head);
	r = write(p[1], buf, 1000);
	int wrote_errno = errno;
	errno = 0;
	ssize_t w2 = write(p[1], map + PG, 10);
	CHECK(w2 == -1 && errno == EFAULT, "pipe write from the hole: %zd (errno %d)", w2, errno);
	fcntl(p[0], F_SETFL, O_NONBLOCK);
	left = read(p[0], rest, sizeof(rest));
	CHECK((r == (ssize_t)head && left == (ssize_t)head && rest[0] == 'w') ||
	      (r == -1 && wrote_errno == EFAULT && left == -1 && errno == EAGAIN),
	      "pipe write across the hole: %zd (errno %d), %zd bytes arrived", r, wrote_errno, left);
	close(p[0]);
	close(p[1]);
	close(fd);
	unlink("/boundary.dat");
	munmap(map, PG);
}

/* The first number on the line of /proc/cpu/alignment that starts with key. */
static long alignment_count(const char *key)
{
	char text[512], *line;
	int fd = open("/proc/cpu/alignment", O_RDONLY);
	ssize_t n = fd >= 0 ? read(fd, text, sizeof(text) - 1) : -1;

	if (fd >= 0)
		close(fd);
	if (n <= 0)
		return -1;
	text[n] = 0;
	line = strstr(text, key);
	return line ? strtol(line + strlen(key), NULL, 10) : -1;
}

static int set_alignment_mode(const char *mode)
{
	int fd = open("/proc/cpu/alignment", O_WRONLY);
	int r = fd >= 0 && write(fd, mode, strlen(mode)) == (ssize_t)strlen(mode);

	if (fd >= 0)
		close(fd);
	return r;
}

/* LDRD at p, which must be word aligned: the processor never fixes it up. */
static __attribute__((noinline)) unsigned long long ldrd(const void *p)
{
	unsigned long long v;

	__asm__ volatile("ldrd %0, %H0, [%1]" : "=&r"(v) : "r"(p) : "memory");
	return v;
}

static void alignment(void)
{
	static unsigned char data[16] __attribute__((aligned(8)));
	unsigned long long v;
	char text[512];
	int fd;
	ssize_t n;

	for (int i = 0; i < 16; i++)
		data[i] = (unsigned char)(0x10 + i);
	fd = open("/proc/cpu/alignment", O_RDONLY);
	n = fd >= 0 ? read(fd, text, sizeof(text) - 1) : -1;
	if (fd >= 0)
		close(fd);
	text[n > 0 ? n : 0] = 0;
	CHECK(strstr(text, "User faults:\t2 (fixup)\n") != NULL, "the default mode is not fixup: %s", text);

	/* Fix-up mode: the load gives the bytes at the odd address and is counted. */
	long users = alignment_count("User:\t\t"), dwords = alignment_count("DWord:\t\t");
	got_sig = 0;
	v = ldrd(data + 2);
	CHECK(got_sig == 0 && v == 0x1918171615141312ULL, "fixed-up LDRD: signal %d, value %#llx", got_sig,
	      v);
	CHECK(alignment_count("User:\t\t") == users + 1 && alignment_count("DWord:\t\t") == dwords + 1,
	      "counters: user %ld -> %ld, dword %ld -> %ld", users, alignment_count("User:\t\t"), dwords,
	      alignment_count("DWord:\t\t"));

	/* Signal mode: SIGBUS with BUS_ADRALN at the misaligned address. */
	catch(SIGBUS);
	CHECK(set_alignment_mode("4\n"), "writing mode 4");
	CHECK(alignment_count("User faults:\t") == 4, "mode after writing 4: %ld",
	      alignment_count("User faults:\t"));
	got_sig = 0;
	ldrd(data + 2);
	CHECK(got_sig == SIGBUS && got_code == BUS_ADRALN && got_addr == (void *)(data + 2),
	      "LDRD in signal mode: signal %d code %d at %p (data at %p)", got_sig, got_code, got_addr, data);
	CHECK(alignment_count("User:\t\t") == users + 2, "a signalled fault is counted too: %ld",
	      alignment_count("User:\t\t"));

	/* Ignoring is unsafe here: 0 becomes fix-up; other bytes change nothing. */
	CHECK(set_alignment_mode("0"), "writing mode 0");
	CHECK(alignment_count("User faults:\t") == 2, "mode after writing 0: %ld",
	      alignment_count("User faults:\t"));
	CHECK(set_alignment_mode("x"), "writing x");
	CHECK(alignment_count("User faults:\t") == 2, "mode after writing x: %ld",
	      alignment_count("User faults:\t"));
}

/* Start, end and permissions of the mapping /proc/self/maps names name; 0 if none. */
static unsigned long mapping(const char *name, unsigned long *end, char perms[5])
{
	char line[256];
	FILE *f = fopen("/proc/self/maps", "r");
	unsigned long start = 0;

	while (f && fgets(line, sizeof(line), f)) {
		char *nl = strchr(line, '\n');
		size_t len;

		if (nl)
			*nl = 0;
		len = strlen(line);
		if (len > strlen(name) && strcmp(line + len - strlen(name), name) == 0 &&
		    sscanf(line, "%lx-%lx %4s", &start, end, perms) == 3)
			break;
		start = 0;
	}
	if (f)
		fclose(f);
	return start;
}

struct vdso_image {
	unsigned long bias;
	const Elf32_Sym *sym;
	const char *str;
	const Elf32_Half *versym;
	const Elf32_Verdef *verdef;
	unsigned int nsyms;
	const char *soname;
};

static int vdso_parse(unsigned long base, struct vdso_image *v)
{
	const Elf32_Ehdr *eh = (const Elf32_Ehdr *)base;
	const Elf32_Phdr *ph = (const Elf32_Phdr *)(base + eh->e_phoff);
	const Elf32_Dyn *dyn = NULL;
	unsigned long soname = 0;
	int have_load = 0;

	memset(v, 0, sizeof(*v));
	if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS32 ||
	    eh->e_type != ET_DYN || eh->e_machine != EM_ARM)
		return 0;
	for (int i = 0; i < eh->e_phnum; i++) {
		if (ph[i].p_type == PT_LOAD && !have_load) {
			v->bias = base + ph[i].p_offset - ph[i].p_vaddr;
			have_load = 1;
		} else if (ph[i].p_type == PT_DYNAMIC) {
			dyn = (const Elf32_Dyn *)(base + ph[i].p_offset);
		}
	}
	if (!have_load || !dyn)
		return 0;
	for (; dyn->d_tag != DT_NULL; dyn++) {
		unsigned long p = v->bias + dyn->d_un.d_ptr;

		switch (dyn->d_tag) {
		case DT_SYMTAB: v->sym = (const Elf32_Sym *)p; break;
		case DT_STRTAB: v->str = (const char *)p; break;
		case DT_HASH: v->nsyms = ((const Elf32_Word *)p)[1]; break;
		case DT_VERSYM: v->versym = (const Elf32_Half *)p; break;
		case DT_VERDEF: v->verdef = (const Elf32_Verdef *)p; break;
		case DT_SONAME: soname = dyn->d_un.d_val; break;
		}
	}
	if (!v->sym || !v->str || !v->nsyms)
		return 0;
	v->soname = v->str + soname;
	return 1;
}

/* The index of version name in the image's definitions; -1 if absent. */
static int vdso_version(const struct vdso_image *v, const char *name)
{
	const Elf32_Verdef *d = v->verdef;

	while (d) {
		const Elf32_Verdaux *aux = (const Elf32_Verdaux *)((const char *)d + d->vd_aux);

		if (!(d->vd_flags & VER_FLG_BASE) && strcmp(v->str + aux->vda_name, name) == 0)
			return d->vd_ndx;
		d = d->vd_next ? (const Elf32_Verdef *)((const char *)d + d->vd_next) : NULL;
	}
	return -1;
}

/* The address of a global function of the given version; NULL if absent. */
static void *vdso_sym(const struct vdso_image *v, const char *name, int version)
{
	for (unsigned int i = 1; i < v->nsyms; i++) {
		const Elf32_Sym *s = &v->sym[i];

		if (ELF32_ST_TYPE(s->st_info) != STT_FUNC || ELF32_ST_BIND(s->st_info) != STB_GLOBAL ||
		    s->st_shndx == SHN_UNDEF || strcmp(v->str + s->st_name, name) != 0)
			continue;
		if (v->versym && (v->versym[i] & 0x7fff) != version)
			continue;
		return (void *)(v->bias + s->st_value);
	}
	return NULL;
}

/*
 * The vDSO and the system calls it stands in for keep the 32-bit time
 * layout, whatever the C library's own time type is.
 */
struct ts32 {
	long tv_sec, tv_nsec;
};
struct tv32 {
	long tv_sec, tv_usec;
};
#define NR_clock_gettime32 263
#define NR_gettimeofday32 78

static long long ns(const struct ts32 *t)
{
	return t->tv_sec * 1000000000LL + t->tv_nsec;
}

static void vdso(void)
{
	unsigned long base = getauxval(AT_SYSINFO_EHDR);
	unsigned long start, end, vvar_end = 0, vvar, sigpage_end = 0, sigpage;
	char perms[5] = "", vvar_perms[5] = "", sigpage_perms[5] = "";
	struct vdso_image v;

	start = mapping("[vdso]", &end, perms);
	vvar = mapping("[vvar]", &vvar_end, vvar_perms);
	sigpage = mapping("[sigpage]", &sigpage_end, sigpage_perms);
	CHECK(base != 0 && start == base && end == base + PG && strcmp(perms, "r-xp") == 0,
	      "[vdso] %#lx-%#lx %s, AT_SYSINFO_EHDR %#lx", start, end, perms, base);
	CHECK(vvar == base - PG && vvar_end == base && strcmp(vvar_perms, "r--p") == 0,
	      "[vvar] %#lx-%#lx %s", vvar, vvar_end, vvar_perms);
	CHECK(sigpage != 0 && sigpage_end == sigpage + PG && strcmp(sigpage_perms, "r-xp") == 0,
	      "[sigpage] %#lx-%#lx %s", sigpage, sigpage_end, sigpage_perms);
	start = mapping("[vectors]", &end, perms);
	CHECK(start == 0xffff0000UL && end == 0xffff1000UL && strcmp(perms, "r-xp") == 0,
	      "[vectors] %#lx-%#lx %s", start, end, perms);
	if (!base || !vdso_parse(base, &v)) {
		CHECK(0, "the vDSO at %#lx is not an ARM shared object", base);
		return;
	}

	int ver = vdso_version(&v, "NORVA_2.6");
	int (*cgt)(clockid_t, struct ts32 *) = vdso_sym(&v, "__vdso_clock_gettime", ver);
	int (*gtod)(struct tv32 *, struct timezone *) = vdso_sym(&v, "__vdso_gettimeofday", ver);

	CHECK(strcmp(v.soname, "norva-vdso.so.1") == 0, "soname %s", v.soname);
	CHECK(ver > 0 && cgt && gtod, "version %d, __vdso_clock_gettime %p, __vdso_gettimeofday %p", ver,
	      (void *)cgt, (void *)gtod);
	if (!cgt || !gtod)
		return;

	/*
	 * Each clock read through the vDSO lies between two reads by the
	 * system call; the counter clocks move between two close reads, and
	 * never go back over many ticks.
	 */
	static const struct {
		clockid_t id;
		int fine;
	} clocks[] = {
		{CLOCK_REALTIME, 1}, {CLOCK_MONOTONIC, 1}, {CLOCK_REALTIME_COARSE, 0},
		{CLOCK_MONOTONIC_COARSE, 0}, {CLOCK_MONOTONIC_RAW, 1}, {CLOCK_BOOTTIME, 1},
	};
	for (unsigned int i = 0; i < sizeof(clocks) / sizeof(clocks[0]); i++) {
		clockid_t id = clocks[i].id;
		struct ts32 before, mid, after, prev = {0, 0};
		int r = 0, bad = 0, moved = 0;

		for (int round = 0; round < 2000; round++) {
			syscall(NR_clock_gettime32, id, &before);
			r |= cgt(id, &mid);
			syscall(NR_clock_gettime32, id, &after);
			if (ns(&mid) < ns(&before) || ns(&mid) > ns(&after) || ns(&mid) < ns(&prev))
				bad++;
			if (ns(&mid) != ns(&prev))
				moved++;
			prev = mid;
		}
		CHECK(r == 0 && bad == 0, "clock %d: result %d, %d reads outside the system call's", (int)id, r,
		      bad);
		CHECK(!clocks[i].fine || moved > 1000, "clock %d: only %d of 2000 reads moved", (int)id, moved);
	}
	struct ts32 ts;
	CHECK(cgt(100, &ts) == -EINVAL, "an unknown clock: %d", cgt(100, &ts));

	struct tv32 tv_before, tv, tv_after;
	struct timezone tz_sys = {-1, -1}, tz = {-2, -2};
	int bad = 0;
	for (int round = 0; round < 2000; round++) {
		syscall(NR_gettimeofday32, &tv_before, NULL);
		gtod(&tv, round ? NULL : &tz);
		syscall(NR_gettimeofday32, &tv_after, round ? NULL : &tz_sys);
		long long b = tv_before.tv_sec * 1000000LL + tv_before.tv_usec;
		long long m = tv.tv_sec * 1000000LL + tv.tv_usec;
		long long a = tv_after.tv_sec * 1000000LL + tv_after.tv_usec;
		if (m < b || m > a || tv.tv_usec >= 1000000)
			bad++;
	}
	CHECK(bad == 0, "gettimeofday: %d reads outside the system call's", bad);
	CHECK(tz.tz_minuteswest == tz_sys.tz_minuteswest && tz.tz_dsttime == tz_sys.tz_dsttime,
	      "time zone %d/%d, the system call's %d/%d", tz.tz_minuteswest, tz.tz_dsttime,
	      tz_sys.tz_minuteswest, tz_sys.tz_dsttime);
	CHECK(gtod(NULL, NULL) == 0, "gettimeofday with no pointers");
}

/* Writes a copy of this program with one header field changed; its path. */
static const char *patched_copy(const char *path, size_t offset, const void *bytes, size_t n)
{
	static char image[1 << 20];
	int in = open("/proc/self/exe", O_RDONLY), out;
	ssize_t size = in >= 0 ? read(in, image, sizeof(image)) : -1;

	if (in >= 0)
		close(in);
	CHECK(size > (ssize_t)sizeof(Elf32_Ehdr) && size < (ssize_t)sizeof(image), "reading the program: %zd",
	      size);
	if (n)
		memcpy(image + offset, bytes, n);
	out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0755);
	CHECK(out >= 0 && write(out, image, size) == size, "writing %s: %d", path, errno);
	close(out);
	return path;
}

/* The exit status of the program at path run with one word, or -errno of execve. */
static int run_copy(const char *path)
{
	int status, pfd[2];
	pid_t pid;
	int err = 0;

	if (pipe2(pfd, O_CLOEXEC) != 0)
		return -1000;
	pid = fork();
	if (pid == 0) {
		char *argv[] = {(char *)path, (char *)"no-such-mode", NULL};

		execv(path, argv);
		err = errno;
		write(pfd[1], &err, sizeof(err));
		_exit(127);
	}
	close(pfd[1]);
	if (read(pfd[0], &err, sizeof(err)) != sizeof(err))
		err = 0;
	close(pfd[0]);
	waitpid(pid, &status, 0);
	return err ? -err : WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
}

static void exec_checks(void)
{
	static const Elf32_Half x86 = EM_386;
	static const Elf32_Word old_abi_flags = 0x00000200; /* no EABI version, soft float */
	Elf32_Addr entry;
	static const struct {
		const char *what;
		size_t offset, size;
		const void *bytes;
	} refused[] = {
		{"another machine", offsetof(Elf32_Ehdr, e_machine), sizeof(x86), &x86},
		{"the old ABI", offsetof(Elf32_Ehdr, e_flags), sizeof(old_abi_flags), &old_abi_flags},
	};

	CHECK(run_copy(patched_copy("/boundary.copy", 0, NULL, 0)) == 2, "the unchanged copy: %d",
	      run_copy("/boundary.copy"));
	for (unsigned int i = 0; i < sizeof(refused) / sizeof(refused[0]); i++) {
		const char *path = patched_copy("/boundary.copy", refused[i].offset, refused[i].bytes,
						refused[i].size);
		int r = run_copy(path);

		CHECK(r == -ENOEXEC, "a program for %s: %d, expected -ENOEXEC", refused[i].what, r);
	}
	/* An ARM entry that is not word aligned (bit 0 clear, bit 1 set). */
	entry = (Elf32_Addr)getauxval(AT_ENTRY);
	entry = (entry & ~3u) | 2u;
	int r = run_copy(patched_copy("/boundary.copy", offsetof(Elf32_Ehdr, e_entry), &entry, sizeof(entry)));
	CHECK(r == -ENOEXEC, "a misaligned ARM entry: %d, expected -ENOEXEC", r);
	unlink("/boundary.copy");
}

int main(int argc, char **argv)
{
	setvbuf(stdout, NULL, _IOLBF, 0);
	mkdir("/proc", 0555);
	if (access("/proc/self", F_OK) != 0 && mount("proc", "/proc", "proc", 0, NULL) != 0)
		printf("boundary: cannot mount /proc: %d\n", errno);
	if (argc == 3 && strcmp(argv[1], "cat") == 0) {
		char buf[4096];
		int fd = open(argv[2], O_RDONLY);
		ssize_t n;

		if (fd < 0)
			return 1;
		while ((n = read(fd, buf, sizeof(buf))) > 0)
			fwrite(buf, 1, n, stdout);
		return 0;
	}
	if (argc != 2)
		return 2;
	if (strcmp(argv[1], "numbers") == 0)
		numbers();
	else if (strcmp(argv[1], "partial") == 0)
		partial();
	else if (strcmp(argv[1], "alignment") == 0)
		alignment();
	else if (strcmp(argv[1], "vdso") == 0)
		vdso();
	else if (strcmp(argv[1], "exec") == 0)
		exec_checks();
	else
		return 2;
	printf("boundary: %s: %s\n", argv[1], failures ? "FAILED" : "ok");
	return failures != 0;
}
