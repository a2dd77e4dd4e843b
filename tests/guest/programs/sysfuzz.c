/*
 * sysfuzz: a system-call fuzzer for the guest.
 *
 * From a seed, call number i (0, 1, 2, ...) is made from that seed and i
 * alone: a system-call number across the whole table, the ARM private
 * range and beyond it, and arguments drawn from families that reach deep
 * paths: descriptors of many kinds (files, directories, pipes, sockets,
 * eventfd, timerfd, epoll, memfd, userfaultfd, inotify, signalfd, a
 * pseudo-terminal, stale and absurd numbers), user pointers (valid,
 * NULL, unmapped, kernel, the vector page, misaligned, straddling into a
 * guard page, read-only), buffers of random bytes or of words that look
 * like descriptors, pointers and lengths (so that iovecs and headers lead
 * on), huge and negative lengths, flag words with unknown bits, and paths
 * with symbolic-link loops, overlong names and unterminated strings.
 *
 * The calls run in child processes, each in a session of its own with
 * private namespaces where the kernel has them, with the capabilities
 * that could stall or end the run dropped and limits on memory, file size
 * and descriptors. A child runs a segment of calls; a call that blocks is
 * cut short by a timer, and a child that makes no progress is killed.
 * When a child dies the next starts after the call it died in. After each
 * child the kernel log is read: a line with a fault marker is a finding,
 * printed with the last calls and the replay command.
 *
 * Left out, because they would end or blind the run:
 *  - reboot; kexec_load (a loaded crash image would replace the report of
 *    a later panic);
 *  - syslog actions 6 and 8 (console off, console level) and the TIOCCONS
 *    ioctl;
 *  - process-directed calls (kill, tkill, tgkill, the sigqueueinfo calls,
 *    ptrace, process_vm_*, prlimit64, setpgid, setpriority, ioprio_set,
 *    the scheduler setters, kcmp, perf_event_open) aimed at any process
 *    but the child, its process group, a victim child of its own or one
 *    that does not exist, whatever family the argument came from (a
 *    descriptor of -1 would be kill(-1, ...));
 *  - F_SETOWN, F_SETOWN_EX, FIOSETOWN, SIOCSPGRP and TIOCSPGRP: the owner
 *    is forced to the child;
 *  - changes of mode, owner, times and attributes of the program's own
 *    file and of the root folder (their descriptors are swapped for the
 *    scratch folder's in those calls);
 *  - the mandatory-locking mount flag (its documented deprecation warning
 *    would read as a finding);
 *  - paths that change the file system (unlink, rename, mount targets,
 *    mknod, chmod, ...) outside the scratch folder;
 *  - mknod device numbers other than harmless ones (never a memory or
 *    port device);
 *  - real-time scheduling (CAP_SYS_NICE is dropped; where the kernel still
 *    grants it, the scheduler-setting calls are skipped);
 *  - the console: the child's standard descriptors are a null device, and
 *    it closes the parent's kernel-log reader.
 *
 *   sysfuzz run SEED COUNT        calls 0..COUNT-1 of SEED
 *   sysfuzz time SECONDS SEED     calls of SEED until SECONDS have passed
 *   sysfuzz replay SEED FROM TO   calls FROM..TO in one child, each printed
 *                                 with its resolved arguments and result
 *
 * A finding names its child's first call A and the call K it was in:
 * "sysfuzz replay SEED A K" repeats the same calls in the same order.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define SCRATCH "/tmp/fz"
#define DEVDIR "/tmp/fzdev"
#define PAGE 4096
/* The user buffer region: RPAGES read-write pages (one read-only), then a
 * guard page with no access. */
#define RPAGES 16
#define RO_PAGE 14
/* Calls per child, and how long a child may go without progress. */
#define PER_CHILD 64
#define STALL_MS 400
#define CALL_TIMER_US 20000

typedef uint32_t u32;
typedef uint64_t u64;

/* ------------------------------------------------------------------ */
/* Raw system calls: no C library state (errno, thread pointer) is used
 * in the child's loop, so a call that changes the thread pointer or the
 * signal state does not break the fuzzer itself. */

static inline long sc6(long nr, long a, long b, long c, long d, long e, long f)
{
	register long r0 __asm__("r0") = a;
	register long r1 __asm__("r1") = b;
	register long r2 __asm__("r2") = c;
	register long r3 __asm__("r3") = d;
	register long r4 __asm__("r4") = e;
	register long r5 __asm__("r5") = f;
	register long r7 __asm__("r7") = nr;
	__asm__ volatile("svc 0"
			 : "+r"(r0)
			 : "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r5), "r"(r7)
			 : "memory");
	return r0;
}
#define sc0(n) sc6(n, 0, 0, 0, 0, 0, 0)
#define sc1(n, a) sc6(n, (long)(a), 0, 0, 0, 0, 0)
#define sc2(n, a, b) sc6(n, (long)(a), (long)(b), 0, 0, 0, 0)
#define sc3(n, a, b, c) sc6(n, (long)(a), (long)(b), (long)(c), 0, 0, 0)
#define sc4(n, a, b, c, d) sc6(n, (long)(a), (long)(b), (long)(c), (long)(d), 0, 0)

#define ARM_NR_BASE 0xf0000
#define ARM_NR_set_tls (ARM_NR_BASE + 5)

/* ------------------------------------------------------------------ */
/* The table: name and argument signature of each number. Signature
 * letters: f descriptor, d directory descriptor, p user pointer, s path
 * (any), w path (scratch only), n short name, e file-system type, l length,
 * o offset, F flags, m mode, i small integer, c command, P process ID,
 * S signal, u user ID, a address, k device number, 0 padding, x anything. */

struct sysent {
	const char *name;
	const char *sig;
};

static const struct sysent table[400] = {
	[0] = {"restart_syscall", ""},
	[1] = {"exit", "i"},
	[2] = {"fork", ""},
	[3] = {"read", "fpl"},
	[4] = {"write", "fpl"},
	[5] = {"open", "sFm"},
	[6] = {"close", "f"},
	[8] = {"creat", "wm"},
	[9] = {"link", "sw"},
	[10] = {"unlink", "w"},
	[11] = {"execve", "spp"},
	[12] = {"chdir", "s"},
	[14] = {"mknod", "wmk"},
	[15] = {"chmod", "wm"},
	[16] = {"lchown16", "wuu"},
	[19] = {"lseek", "foi"},
	[20] = {"getpid", ""},
	[21] = {"mount", "swepp"},
	[23] = {"setuid16", "u"},
	[24] = {"getuid16", ""},
	[26] = {"ptrace", "cPpp"},
	[29] = {"pause", ""},
	[33] = {"access", "si"},
	[34] = {"nice", "i"},
	[36] = {"sync", ""},
	[37] = {"kill", "PS"},
	[38] = {"rename", "ww"},
	[39] = {"mkdir", "wm"},
	[40] = {"rmdir", "w"},
	[41] = {"dup", "f"},
	[42] = {"pipe", "p"},
	[43] = {"times", "p"},
	[45] = {"brk", "a"},
	[46] = {"setgid16", "u"},
	[47] = {"getgid16", ""},
	[49] = {"geteuid16", ""},
	[50] = {"getegid16", ""},
	[51] = {"acct", "w"},
	[52] = {"umount", "wF"},
	[54] = {"ioctl", "fcp"},
	[55] = {"fcntl", "fcx"},
	[57] = {"setpgid", "Pi"},
	[60] = {"umask", "m"},
	[61] = {"chroot", "s"},
	[62] = {"ustat", "ip"},
	[63] = {"dup2", "ff"},
	[64] = {"getppid", ""},
	[65] = {"getpgrp", ""},
	[66] = {"setsid", ""},
	[67] = {"sigaction", "Spp"},
	[70] = {"setreuid16", "uu"},
	[71] = {"setregid16", "uu"},
	[72] = {"sigsuspend", "x"},
	[73] = {"sigpending", "p"},
	[74] = {"sethostname", "pl"},
	[75] = {"setrlimit", "ip"},
	[77] = {"getrusage", "ip"},
	[78] = {"gettimeofday", "pp"},
	[79] = {"settimeofday", "pp"},
	[80] = {"getgroups16", "lp"},
	[81] = {"setgroups16", "lp"},
	[83] = {"symlink", "sw"},
	[85] = {"readlink", "spl"},
	[87] = {"swapon", "wF"},
	[88] = {"reboot", ""},
	[91] = {"munmap", "al"},
	[92] = {"truncate", "wo"},
	[93] = {"ftruncate", "fo"},
	[94] = {"fchmod", "fm"},
	[95] = {"fchown16", "fuu"},
	[96] = {"getpriority", "iP"},
	[97] = {"setpriority", "iPi"},
	[99] = {"statfs", "sp"},
	[100] = {"fstatfs", "fp"},
	[103] = {"syslog", "ipl"},
	[104] = {"setitimer", "ipp"},
	[105] = {"getitimer", "ip"},
	[106] = {"newstat", "sp"},
	[107] = {"newlstat", "sp"},
	[108] = {"newfstat", "fp"},
	[111] = {"vhangup", ""},
	[114] = {"wait4", "PpFp"},
	[115] = {"swapoff", "w"},
	[116] = {"sysinfo", "p"},
	[118] = {"fsync", "f"},
	[119] = {"sigreturn_wrapper", ""},
	[120] = {"clone", "F0ppp"},
	[121] = {"setdomainname", "pl"},
	[122] = {"newuname", "p"},
	[124] = {"adjtimex", "p"},
	[125] = {"mprotect", "alF"},
	[126] = {"sigprocmask", "ipp"},
	[128] = {"init_module", "plp"},
	[129] = {"delete_module", "pF"},
	[131] = {"quotactl", "cspp"},
	[132] = {"getpgid", "P"},
	[133] = {"fchdir", "f"},
	[134] = {"bdflush", "ix"},
	[136] = {"personality", "F"},
	[138] = {"setfsuid16", "u"},
	[139] = {"setfsgid16", "u"},
	[140] = {"llseek", "fooppi"},
	[141] = {"getdents", "fpl"},
	[142] = {"select", "ipppp"},
	[143] = {"flock", "fF"},
	[144] = {"msync", "alF"},
	[145] = {"readv", "fpl"},
	[146] = {"writev", "fpl"},
	[147] = {"getsid", "P"},
	[148] = {"fdatasync", "f"},
	[149] = {"sysctl", "p"},
	[150] = {"mlock", "al"},
	[151] = {"munlock", "al"},
	[152] = {"mlockall", "F"},
	[153] = {"munlockall", ""},
	[154] = {"sched_setparam", "Pp"},
	[155] = {"sched_getparam", "Pp"},
	[156] = {"sched_setscheduler", "Pip"},
	[157] = {"sched_getscheduler", "P"},
	[158] = {"sched_yield", ""},
	[159] = {"sched_get_priority_max", "i"},
	[160] = {"sched_get_priority_min", "i"},
	[161] = {"sched_rr_get_interval", "Pp"},
	[162] = {"nanosleep", "pp"},
	[163] = {"mremap", "allFa"},
	[164] = {"setresuid16", "uuu"},
	[165] = {"getresuid16", "ppp"},
	[168] = {"poll", "pli"},
	[170] = {"setresgid16", "uuu"},
	[171] = {"getresgid16", "ppp"},
	[172] = {"prctl", "cxxxx"},
	[173] = {"rt_sigreturn_wrapper", ""},
	[174] = {"rt_sigaction", "Sppl"},
	[175] = {"rt_sigprocmask", "ippl"},
	[176] = {"rt_sigpending", "pl"},
	[177] = {"rt_sigtimedwait", "pppl"},
	[178] = {"rt_sigqueueinfo", "PSp"},
	[179] = {"rt_sigsuspend", "pl"},
	[180] = {"pread64", "fpl0oo"},
	[181] = {"pwrite64", "fpl0oo"},
	[182] = {"chown16", "wuu"},
	[183] = {"getcwd", "pl"},
	[184] = {"capget", "pp"},
	[185] = {"capset", "pp"},
	[186] = {"sigaltstack", "pp"},
	[187] = {"sendfile", "ffpl"},
	[190] = {"vfork", ""},
	[191] = {"getrlimit", "ip"},
	[192] = {"mmap2", "alFFfo"},
	[193] = {"truncate64", "w0oo"},
	[194] = {"ftruncate64", "f0oo"},
	[195] = {"stat64", "sp"},
	[196] = {"lstat64", "sp"},
	[197] = {"fstat64", "fp"},
	[198] = {"lchown", "wuu"},
	[199] = {"getuid", ""},
	[200] = {"getgid", ""},
	[201] = {"geteuid", ""},
	[202] = {"getegid", ""},
	[203] = {"setreuid", "uu"},
	[204] = {"setregid", "uu"},
	[205] = {"getgroups", "lp"},
	[206] = {"setgroups", "lp"},
	[207] = {"fchown", "fuu"},
	[208] = {"setresuid", "uuu"},
	[209] = {"getresuid", "ppp"},
	[210] = {"setresgid", "uuu"},
	[211] = {"getresgid", "ppp"},
	[212] = {"chown", "wuu"},
	[213] = {"setuid", "u"},
	[214] = {"setgid", "u"},
	[215] = {"setfsuid", "u"},
	[216] = {"setfsgid", "u"},
	[217] = {"getdents64", "fpl"},
	[218] = {"pivot_root", "ww"},
	[219] = {"mincore", "alp"},
	[220] = {"madvise", "ali"},
	[221] = {"fcntl64", "fcx"},
	[224] = {"gettid", ""},
	[225] = {"readahead", "f0ool"},
	[226] = {"setxattr", "wnplF"},
	[227] = {"lsetxattr", "wnplF"},
	[228] = {"fsetxattr", "fnplF"},
	[229] = {"getxattr", "snpl"},
	[230] = {"lgetxattr", "snpl"},
	[231] = {"fgetxattr", "fnpl"},
	[232] = {"listxattr", "spl"},
	[233] = {"llistxattr", "spl"},
	[234] = {"flistxattr", "fpl"},
	[235] = {"removexattr", "wn"},
	[236] = {"lremovexattr", "wn"},
	[237] = {"fremovexattr", "fn"},
	[238] = {"tkill", "PS"},
	[239] = {"sendfile64", "ffpl"},
	[240] = {"futex", "pcippi"},
	[241] = {"sched_setaffinity", "Plp"},
	[242] = {"sched_getaffinity", "Plp"},
	[243] = {"io_setup", "ip"},
	[244] = {"io_destroy", "x"},
	[245] = {"io_getevents", "xllpp"},
	[246] = {"io_submit", "xlp"},
	[247] = {"io_cancel", "xpp"},
	[248] = {"exit_group", "i"},
	[249] = {"lookup_dcookie", "oopl"},
	[250] = {"epoll_create", "i"},
	[251] = {"epoll_ctl", "fcfp"},
	[252] = {"epoll_wait", "fpli"},
	[253] = {"remap_file_pages", "alilF"},
	[256] = {"set_tid_address", "p"},
	[257] = {"timer_create", "ipp"},
	[258] = {"timer_settime", "xFpp"},
	[259] = {"timer_gettime", "xp"},
	[260] = {"timer_getoverrun", "x"},
	[261] = {"timer_delete", "x"},
	[262] = {"clock_settime", "ip"},
	[263] = {"clock_gettime", "ip"},
	[264] = {"clock_getres", "ip"},
	[265] = {"clock_nanosleep", "iFpp"},
	[266] = {"statfs64_wrapper", "slp"},
	[267] = {"fstatfs64_wrapper", "flp"},
	[268] = {"tgkill", "PPS"},
	[269] = {"utimes", "wp"},
	[270] = {"arm_fadvise64_64", "fioooo"},
	[272] = {"pciconfig_read", "xxxlp"},
	[273] = {"pciconfig_write", "xxxlp"},
	[274] = {"mq_open", "nFmp"},
	[275] = {"mq_unlink", "n"},
	[276] = {"mq_timedsend", "fplip"},
	[277] = {"mq_timedreceive", "fplpp"},
	[278] = {"mq_notify", "fp"},
	[279] = {"mq_getsetattr", "fpp"},
	[280] = {"waitid", "iPpFp"},
	[281] = {"socket", "iii"},
	[282] = {"bind", "fpl"},
	[283] = {"connect", "fpl"},
	[284] = {"listen", "fi"},
	[285] = {"accept", "fpp"},
	[286] = {"getsockname", "fpp"},
	[287] = {"getpeername", "fpp"},
	[288] = {"socketpair", "iiip"},
	[289] = {"send", "fplF"},
	[290] = {"sendto", "fplFpl"},
	[291] = {"recv", "fplF"},
	[292] = {"recvfrom", "fplFpp"},
	[293] = {"shutdown", "fi"},
	[294] = {"setsockopt", "fiipl"},
	[295] = {"getsockopt", "fiipp"},
	[296] = {"sendmsg", "fpF"},
	[297] = {"recvmsg", "fpF"},
	[298] = {"semop", "xpl"},
	[299] = {"semget", "xiF"},
	[300] = {"semctl", "xicp"},
	[301] = {"msgsnd", "xplF"},
	[302] = {"msgrcv", "xpliF"},
	[303] = {"msgget", "xF"},
	[304] = {"msgctl", "xcp"},
	[305] = {"shmat", "xaF"},
	[306] = {"shmdt", "a"},
	[307] = {"shmget", "xlF"},
	[308] = {"shmctl", "xcp"},
	[309] = {"add_key", "nnplx"},
	[310] = {"request_key", "nnnx"},
	[311] = {"keyctl", "cxxxx"},
	[312] = {"semtimedop", "xplp"},
	[314] = {"ioprio_set", "iPi"},
	[315] = {"ioprio_get", "iP"},
	[316] = {"inotify_init", ""},
	[317] = {"inotify_add_watch", "fsF"},
	[318] = {"inotify_rm_watch", "fi"},
	[322] = {"openat", "dsFm"},
	[323] = {"mkdirat", "dwm"},
	[324] = {"mknodat", "dwmk"},
	[325] = {"fchownat", "dwuuF"},
	[326] = {"futimesat", "dwp"},
	[327] = {"fstatat64", "dspF"},
	[328] = {"unlinkat", "dwF"},
	[329] = {"renameat", "dwdw"},
	[330] = {"linkat", "dsdwF"},
	[331] = {"symlinkat", "sdw"},
	[332] = {"readlinkat", "dspl"},
	[333] = {"fchmodat", "dwm"},
	[334] = {"faccessat", "dsi"},
	[335] = {"pselect6", "ipppp"},
	[336] = {"ppoll", "plpp"},
	[337] = {"unshare", "F"},
	[338] = {"set_robust_list", "pl"},
	[339] = {"get_robust_list", "Ppp"},
	[340] = {"splice", "fpfplF"},
	[341] = {"sync_file_range2", "fFoooo"},
	[342] = {"tee", "fflF"},
	[343] = {"vmsplice", "fplF"},
	[345] = {"getcpu", "ppp"},
	[346] = {"epoll_pwait", "fplipl"},
	[347] = {"kexec_load", ""},
	[348] = {"utimensat", "dwpF"},
	[349] = {"signalfd", "fpl"},
	[350] = {"timerfd_create", "iF"},
	[351] = {"eventfd", "i"},
	[352] = {"fallocate", "fioooo"},
	[353] = {"timerfd_settime", "fFpp"},
	[354] = {"timerfd_gettime", "fp"},
	[355] = {"signalfd4", "fplF"},
	[356] = {"eventfd2", "iF"},
	[357] = {"epoll_create1", "F"},
	[358] = {"dup3", "ffF"},
	[359] = {"pipe2", "pF"},
	[360] = {"inotify_init1", "F"},
	[361] = {"preadv", "fploo"},
	[362] = {"pwritev", "fploo"},
	[363] = {"rt_tgsigqueueinfo", "PPSp"},
	[364] = {"perf_event_open", "pPifF"},
	[365] = {"recvmmsg", "fplFp"},
	[366] = {"accept4", "fppF"},
	[367] = {"fanotify_init", "FF"},
	[368] = {"fanotify_mark", "fFoods"},
	[369] = {"prlimit64", "Pipp"},
	[370] = {"name_to_handle_at", "dsppF"},
	[371] = {"open_by_handle_at", "fpF"},
	[372] = {"clock_adjtime", "ip"},
	[373] = {"syncfs", "f"},
	[374] = {"sendmmsg", "fplF"},
	[375] = {"setns", "fF"},
	[376] = {"process_vm_readv", "Pplplx"},
	[377] = {"process_vm_writev", "Pplplx"},
	[378] = {"kcmp", "PPiff"},
	[379] = {"finit_module", "fpF"},
	[380] = {"sched_setattr", "PpF"},
	[381] = {"sched_getattr", "PplF"},
	[382] = {"renameat2", "dwdwF"},
	[383] = {"seccomp", "cFp"},
	[384] = {"getrandom", "plF"},
	[385] = {"memfd_create", "nF"},
	[386] = {"bpf", "cpl"},
	[387] = {"execveat", "dsppF"},
	[388] = {"userfaultfd", "F"},
	[389] = {"membarrier", "cF"},
	[390] = {"mlock2", "alF"},
	[391] = {"copy_file_range", "fpfplF"},
	[392] = {"preadv2", "fplooF"},
	[393] = {"pwritev2", "fplooF"},
	[397] = {"statx", "dsFxp"},
	[398] = {"rseq", "plFx"},
	[399] = {"io_pgetevents", "xllppp"},
};

/* Never made (see the file's comment). */
static int excluded(u32 nr)
{
	return nr == __NR_reboot || nr == __NR_kexec_load;
}

/* ------------------------------------------------------------------ */
/* The generator: call i of a seed depends on (seed, i) only. */

static u64 mix64(u64 x)
{
	x += 0x9e3779b97f4a7c15ull;
	x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
	x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
	return x ^ (x >> 31);
}

struct rng {
	u64 s;
};

static u32 rnd(struct rng *r)
{
	r->s = mix64(r->s);
	return (u32)(r->s >> 32);
}

static u32 below(struct rng *r, u32 n)
{
	return n ? rnd(r) % n : 0;
}

static int chance(struct rng *r, u32 percent)
{
	return below(r, 100) < percent;
}

enum fam { F_VAL, F_FD, F_PTR, F_PATH, F_PID, F_WPATH };

/* Pointer kinds. */
enum ptrkind { P_NULL, P_VALID, P_UNMAPPED, P_KERNEL, P_MISALIGNED, P_STRADDLE, P_RDONLY,
	       P_CODE, P_VECTORS, P_RANDOM, P_NKINDS };
static const char *const ptrnames[] = {"null", "valid", "unmapped", "kernel", "misaligned",
				       "straddle", "rdonly", "code", "vectors", "random"};
/* Buffer fills. */
enum fill { FILL_ZERO, FILL_RANDOM, FILL_SOUP, FILL_TEXT, FILL_NFILLS };
static const char *const fillnames[] = {"zero", "random", "soup", "text"};

struct arg {
	u32 fam;
	u32 sub;  /* fd slot, pointer kind, path index, pid kind */
	u32 aux;  /* pointer fill */
	u32 val;  /* a literal value; a pointer's offset; a fill's seed */
};

struct call {
	u32 nr;
	struct arg a[6];
};

/* Descriptor slots, opened by each child in this order. */
enum {
	FD_FILE, FD_DIR, FD_PIPE_R, FD_PIPE_W, FD_UNIX_A, FD_UNIX_B, FD_UDP, FD_TCP, FD_EVENTFD,
	FD_TIMERFD, FD_EPOLL, FD_MEMFD, FD_UFFD, FD_INOTIFY, FD_SIGNALFD, FD_NULL, FD_ZERO,
	FD_PTMX, FD_PROCMAPS, FD_ROOT, FD_OPATH, FD_NETLINK, FD_FIFO, FD_RDONLY, FD_SYSFILE,
	FD_PROCDIR, FD_EXE, FD_STALE, FD_MINUS1, FD_CWD, FD_HUGE, FD_HIGH, FD_STDIN, FD_NSLOTS
};
static const char *const fdnames[] = {
	"file", "dir", "pipe_r", "pipe_w", "unix_a", "unix_b", "udp", "tcp", "eventfd",
	"timerfd", "epoll", "memfd", "uffd", "inotify", "signalfd", "null", "zero",
	"ptmx", "procmaps", "root", "opath", "netlink", "fifo", "rdonly", "sysfile",
	"procdir", "exe", "stale", "-1", "AT_FDCWD", "huge", "high", "stdin"};

/* Paths. Scratch paths come first; every path name in the scratch set is
 * one no other program uses, so a call made from another current folder
 * can still only touch names of its own. */
#define LONGNAME_LEN 300
#define LONGPATH_LEN 4200
static char longname[LONGNAME_LEN + 1], name255[256], longpath[LONGPATH_LEN + 1];
static const char *const wpaths[] = {
	SCRATCH "/fa", SCRATCH "/fb", SCRATCH "/dd", SCRATCH "/dd/fc", SCRATCH "/loop",
	SCRATCH "/l1", SCRATCH "/dd/new", SCRATCH "/fifo", SCRATCH "/sock", SCRATCH "/script",
	SCRATCH "/mnt", SCRATCH "/fa/x", "fzq", "fzdir/fzq", "", ".", "..", SCRATCH "/dd/",
	SCRATCH "/loop/x", SCRATCH "/name255", SCRATCH "/longname", SCRATCH "/longpath",
	SCRATCH "/unterminated", SCRATCH "/unmapped", SCRATCH "/dangling"};
#define N_WPATHS (sizeof(wpaths) / sizeof(wpaths[0]))
static const char *const rpaths[] = {
	"/", DEVDIR "/null", DEVDIR "/zero", DEVDIR "/full", DEVDIR "/urandom", DEVDIR "/ptmx",
	"/proc/self/maps", "/proc/self/status", "/proc/self/mem", "/proc/self/exe",
	"/proc/self/fd/3", "/proc/self/cwd", "/proc", "/proc/meminfo", "/proc/self/stat",
	"/proc/self/ns/net", "/sys/kernel", "/sys/devices/system/cpu/online"};
#define N_RPATHS (sizeof(rpaths) / sizeof(rpaths[0]))
static const char *const names[] = {"user.a", "trusted.b", "security.x", "system.posix_acl_access",
				    "", "fz", "/fzq", "user.", "fzq.q"};
#define N_NAMES (sizeof(names) / sizeof(names[0]))
static const char *const fstypes[] = {"tmpfs", "proc", "sysfs", "ramfs", "devpts", "mqueue",
				      "debugfs", "tracefs", "cgroup", "cgroup2", "hugetlbfs",
				      "bpf", "securityfs", "devtmpfs", "fzfs", ""};
#define N_FSTYPES (sizeof(fstypes) / sizeof(fstypes[0]))

static const u32 lengths[] = {0, 1, 2, 3, 4, 7, 8, 16, 24, 28, 32, 64, 100, 128, 255, 256, 512,
			      1023, 1024, 4095, 4096, 4097, 8192, 65536, 1 << 20, 0x7fffffff,
			      0x80000000u, 0xfffffffeu, 0xffffffffu, 0xfffff000u, 0x10000000};
#define N_LENGTHS (sizeof(lengths) / sizeof(lengths[0]))
static const u32 cmds[] = {
	/* tty and generic ioctls */
	0x5401, 0x5402, 0x5403, 0x5404, 0x540b, 0x540e, 0x540f, 0x5413, 0x5414, 0x541b, 0x541e,
	0x5421, 0x5422, 0x5427, 0x5429, 0x80045430, 0x40045431, 0x5450, 0x5451, 0x5452,
	0x8901, 0x8910, 0x8912, 0x8913, 0x8915, 0x891b, 0x8927, 0x8933,
	0x40086602, 0x80086601, 0xc0185500, 0x4004aa3f, 0xc018aa3f, 0x80087601, 0x80041272,
	/* fcntl */
	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 36, 37, 38, 1024, 1025, 1026,
	1030, 1031, 1032, 1033, 1034,
	/* prctl, futex, epoll, keyctl, bpf, seccomp, quota */
	17, 22, 23, 24, 35, 36, 38, 39, 40, 41, 47, 128, 129, 130, 134, 137, 139, 0x80000002};
#define N_CMDS (sizeof(cmds) / sizeof(cmds[0]))

/* Device numbers mknod may use: none, the null, zero, full, random and
 * urandom devices, the pseudo-terminal multiplexer, and one that does not
 * exist (never a memory or port device). */
static const u32 devs[] = {0, 0x103, 0x105, 0x107, 0x108, 0x109, 0x502, 0xffff0fff};

static u32 gen_flags(struct rng *r)
{
	switch (below(r, 6)) {
	case 0: return 0;
	case 1: return 1u << below(r, 32);
	case 2: return below(r, 0x1000);
	case 3: return rnd(r);
	case 4: return (1u << below(r, 32)) | (1u << below(r, 32)) | below(r, 16);
	default: return 0x80000 | 0x800 | below(r, 4); /* cloexec, nonblock, access mode */
	}
}

static u32 gen_num(struct rng *r, char c)
{
	static const u32 modes[] = {0, 0777, 0644, 0600, 04755, 07777, S_IFIFO | 0644,
				    S_IFSOCK | 0644, S_IFREG | 0644, S_IFDIR | 0755, S_IFLNK | 0777,
				    S_IFCHR | 0600, S_IFBLK | 0600, 0xffffffffu};
	static const u32 uids[] = {0, 1, 1000, 65534, 65535, 0xffffffffu, 0x7fffffff};
	switch (c) {
	case 'l': return chance(r, 85) ? lengths[below(r, N_LENGTHS)] : rnd(r);
	case 'o': {
		static const u32 offs[] = {0, 1, 4096, 4095, 0x7fffffff, 0x80000000u, 0xffffffffu,
					   0xfffff000u, 100, 1 << 20};
		return chance(r, 80) ? offs[below(r, 10)] : rnd(r);
	}
	case 'F': return gen_flags(r);
	case 'm': return chance(r, 85) ? modes[below(r, 14)] : rnd(r);
	case 'i': return chance(r, 90) ? (u32)((int)below(r, 72) - 2) : rnd(r);
	case 'c': return chance(r, 70) ? cmds[below(r, N_CMDS)] : chance(r, 50) ? below(r, 64) : rnd(r);
	case 'S': return chance(r, 90) ? below(r, 66) : rnd(r);
	case 'u': return uids[below(r, 7)];
	case 'k': return devs[below(r, 8)];
	case '0': return chance(r, 80) ? 0 : rnd(r);
	default: return chance(r, 50) ? below(r, 64) : rnd(r);
	}
}

/* A pointer argument: its kind and fill. */
static void gen_ptr(struct rng *r, struct arg *a)
{
	static const unsigned char weights[P_NKINDS] = {6, 60, 5, 6, 6, 6, 4, 2, 2, 3};
	u32 w = below(r, 100), k = 0;
	while (k < P_NKINDS - 1 && w >= weights[k])
		w -= weights[k++];
	a->fam = F_PTR;
	a->sub = k;
	a->aux = chance(r, 45) ? FILL_SOUP : below(r, FILL_NFILLS);
	a->val = rnd(r);
}

static void gen_arg(struct rng *r, char c, struct arg *a)
{
	memset(a, 0, sizeof(*a));
	/* Some arguments of any kind, whatever the signature says. */
	if (c == 'x' || chance(r, 10)) {
		char any = "fpslFiPx"[below(r, 8)];
		/* A path that changes the file system stays a scratch path. */
		c = c == 'w' && any == 's' ? 'w' : any;
	}
	switch (c) {
	case 'f':
		a->fam = F_FD;
		a->sub = below(r, FD_NSLOTS);
		return;
	case 'd':
		a->fam = F_FD;
		a->sub = chance(r, 50) ? FD_CWD : below(r, FD_NSLOTS);
		return;
	case 'p':
		gen_ptr(r, a);
		return;
	case 's':
		a->fam = F_PATH;
		a->sub = below(r, N_WPATHS + N_RPATHS);
		return;
	case 'w':
		a->fam = F_WPATH;
		a->sub = below(r, N_WPATHS);
		return;
	case 'n':
		a->fam = F_PATH;
		a->sub = 1000 + below(r, N_NAMES);
		return;
	case 'e':
		a->fam = F_PATH;
		a->sub = 2000 + below(r, N_FSTYPES);
		return;
	case 'P':
		a->fam = F_PID;
		a->sub = below(r, 6);
		return;
	case 'a':
		a->fam = F_PTR;
		a->sub = chance(r, 70) ? P_VALID : below(r, P_NKINDS);
		a->aux = FILL_SOUP;
		a->val = rnd(r) & ~(PAGE - 1);
		return;
	default:
		a->fam = F_VAL;
		a->val = gen_num(r, c);
	}
}

static void gen_call(u64 seed, u32 idx, struct call *c)
{
	struct rng r = {mix64(seed * 0x100000001b3ull) ^ mix64(idx)};
	const char *sig = "xxxxxx";
	u32 p = below(&r, 100);

	memset(c, 0, sizeof(*c));
	if (p < 88) {
		do
			c->nr = below(&r, 400);
		while (!table[c->nr].name || excluded(c->nr));
		sig = table[c->nr].sig;
	} else if (p < 91) {
		do
			c->nr = below(&r, 400);
		while (table[c->nr].name);
	} else if (p < 96) {
		c->nr = ARM_NR_BASE + below(&r, 9);
		if (c->nr == ARM_NR_BASE + 2) /* cacheflush: start, end, flags */
			sig = "aaF";
	} else if (p < 99) {
		c->nr = 400 + below(&r, 40);
	} else {
		c->nr = rnd(&r);
		if (c->nr < 400 || (c->nr >= ARM_NR_BASE && c->nr < ARM_NR_BASE + 9))
			c->nr |= 0x80000000u;
	}
	for (int i = 0; i < 6; i++)
		gen_arg(&r, sig[i] ? sig[i] : 'x', &c->a[i]);
}

static const char *call_name(u32 nr, char *buf, size_t n)
{
	if (nr < 400 && table[nr].name)
		return table[nr].name;
	if (nr >= ARM_NR_BASE && nr < ARM_NR_BASE + 16)
		snprintf(buf, n, "arm_private_%u", nr - ARM_NR_BASE);
	else
		snprintf(buf, n, "nr_%#x", nr);
	return buf;
}

static const char *path_text(u32 sub)
{
	if (sub >= 2000)
		return fstypes[sub - 2000];
	if (sub >= 1000)
		return names[sub - 1000];
	return sub < N_WPATHS ? wpaths[sub] : rpaths[sub - N_WPATHS];
}

static void describe(const struct call *c, u32 idx, char *out, size_t n)
{
	char nb[32];
	int len = snprintf(out, n, "#%u %s(", idx, call_name(c->nr, nb, sizeof(nb)));
	for (int i = 0; i < 6 && len < (int)n; i++) {
		const struct arg *a = &c->a[i];
		const char *sep = i ? ", " : "";
		switch (a->fam) {
		case F_FD:
			len += snprintf(out + len, n - len, "%sfd:%s", sep, fdnames[a->sub]);
			break;
		case F_PTR:
			len += snprintf(out + len, n - len, "%sptr:%s/%s+%#x", sep, ptrnames[a->sub],
					fillnames[a->aux], a->val & 0xfff);
			break;
		case F_PATH:
		case F_WPATH:
			len += snprintf(out + len, n - len, "%s\"%.40s\"", sep, path_text(a->sub));
			break;
		case F_PID:
			len += snprintf(out + len, n - len, "%spid:%u", sep, a->sub);
			break;
		default:
			len += snprintf(out + len, n - len, "%s%#x", sep, a->val);
		}
	}
	if (len < (int)n)
		snprintf(out + len, n - len, ")");
}

/* ------------------------------------------------------------------ */
/* The child: its fixture, then its calls. */

static int kmsg_fd = -1, null_fd = -1;

struct shared {
	volatile u32 cur;       /* the call being made */
	volatile u32 started;   /* the child got past its fixture */
	volatile u32 rt_granted;
};

static struct shared *shm;
static int pool[FD_NSLOTS];
static unsigned char *region;   /* RPAGES pages, then the guard */
static unsigned long hole;      /* a page that was mapped and is not */
static long self_pid, victim_pid;
static void *saved_tls;
static int skip_sched;
static int verbose;
static int self_owner[2];

static void on_alarm(int sig)
{
	(void)sig;
}

static void fill_buf(unsigned char *p, u32 len, u32 how, u32 seed)
{
	struct rng r = {seed};
	u32 *w = (u32 *)p;
	switch (how) {
	case FILL_ZERO:
		memset(p, 0, len);
		break;
	case FILL_RANDOM:
		for (u32 i = 0; i < len / 4; i++)
			w[i] = rnd(&r);
		break;
	case FILL_TEXT:
		for (u32 i = 0; i < len; i++)
			p[i] = chance(&r, 3) ? 0 : 'a' + below(&r, 26);
		break;
	default:
		for (u32 i = 0; i < len / 4; i++) {
			u32 k = below(&r, 100);
			if (k < 30)
				w[i] = below(&r, 9);
			else if (k < 45)
				w[i] = pool[below(&r, FD_NSLOTS)];
			else if (k < 65)
				w[i] = (u32)(uintptr_t)(region + below(&r, RPAGES) * PAGE +
							(below(&r, PAGE) & ~3u));
			else if (k < 75)
				w[i] = lengths[below(&r, N_LENGTHS)];
			else if (k < 85)
				w[i] = (u32)self_pid;
			else
				w[i] = rnd(&r);
		}
	}
}

/* The user address of a pointer argument; fills the buffer behind it. */
static unsigned long resolve_ptr(const struct arg *a, int argno)
{
	static const unsigned long kernel[] = {0xc0000000, 0xc0008000, 0xbf000000, 0xffff1000,
					       0xfffffff0, 0xe0000000, 0xfffff000};
	unsigned char *page = region + (1 + argno * 2) * PAGE;
	u32 off = a->val & 0xffc;
	switch (a->sub) {
	case P_NULL:
		return 0;
	case P_VALID:
		fill_buf(page, PAGE, a->aux, a->val);
		return (unsigned long)page + (off & 0x7f0);
	case P_UNMAPPED:
		return hole + off;
	case P_KERNEL:
		return kernel[a->val % 7];
	case P_MISALIGNED:
		fill_buf(page, PAGE, a->aux, a->val);
		return (unsigned long)page + (off & 0x7f0) + 1 + (a->val >> 30);
	case P_STRADDLE:
		fill_buf(region + (RPAGES - 1) * PAGE, PAGE, a->aux, a->val);
		return (unsigned long)region + RPAGES * PAGE - 1 - (a->val % 64);
	case P_RDONLY:
		return (unsigned long)region + RO_PAGE * PAGE + off;
	case P_CODE:
		return (unsigned long)&fill_buf;
	case P_VECTORS:
		return 0xffff0000 + (off & 0xff0);
	default:
		return a->val;
	}
}

static unsigned long resolve_path(u32 sub, int argno)
{
	const char *p = path_text(sub);
	if (!strcmp(p, SCRATCH "/name255"))
		return (unsigned long)name255;
	if (!strcmp(p, SCRATCH "/longname"))
		return (unsigned long)longname;
	if (!strcmp(p, SCRATCH "/longpath"))
		return (unsigned long)longpath;
	if (!strcmp(p, SCRATCH "/unmapped"))
		return hole;
	if (!strcmp(p, SCRATCH "/unterminated")) {
		/* Letters up to the guard page, with no terminating zero. */
		unsigned char *last = region + (RPAGES - 1) * PAGE;
		memset(last, 'z', PAGE);
		return (unsigned long)last + PAGE - 40;
	}
	(void)argno;
	return (unsigned long)p;
}

static long resolve_pid(u32 sub)
{
	switch (sub) {
	case 0: return 0;
	case 1: return self_pid;
	case 2: return victim_pid > 0 ? victim_pid : self_pid;
	case 3: return 0x3ffff0;       /* no such process */
	case 4: return -self_pid;      /* the child's own process group */
	default: return (long)0x80000000u;
	}
}

static void resolve(const struct call *c, long *v)
{
	for (int i = 0; i < 6; i++) {
		const struct arg *a = &c->a[i];
		switch (a->fam) {
		case F_FD: v[i] = pool[a->sub]; break;
		case F_PTR: v[i] = (long)resolve_ptr(a, i); break;
		case F_PATH:
		case F_WPATH: v[i] = (long)resolve_path(a->sub, i); break;
		case F_PID: v[i] = resolve_pid(a->sub); break;
		default: v[i] = (long)a->val;
		}
	}
}

/* The process-ID arguments of the calls aimed at a process: bit i for
 * argument i. */
static u32 pid_args(u32 nr)
{
	switch (nr) {
	case __NR_kill: case __NR_tkill: case __NR_rt_sigqueueinfo: case __NR_process_vm_readv:
	case __NR_process_vm_writev: case __NR_prlimit64: case __NR_sched_setparam:
	case __NR_sched_setscheduler: case __NR_sched_setattr: case __NR_sched_setaffinity:
		return 1;
	case __NR_tgkill: case __NR_rt_tgsigqueueinfo: case __NR_setpgid: case __NR_kcmp:
		return 3;
	case __NR_ptrace: case __NR_setpriority: case __NR_ioprio_set: case __NR_perf_event_open:
		return 2;
	default:
		return 0;
	}
}

/* Keeps calls off the processes outside the child (see the file's comment). */
static void fixup(const struct call *c, long *v)
{
	u32 nr = c->nr;
	/* Whatever family an argument came from, a process ID outside the
	 * child's own set (a descriptor of -1 would be kill(-1, ...)) is
	 * swapped for one inside it. */
	for (int i = 0; i < 6; i++) {
		if (!(pid_args(nr) & (1u << i)))
			continue;
		int safe = 0;
		for (u32 k = 0; k < 6; k++)
			safe |= v[i] == resolve_pid(k);
		if (!safe)
			v[i] = resolve_pid((u32)v[i] % 6);
	}
	self_owner[0] = 0;
	self_owner[1] = (int)self_pid;
	if (nr == __NR_fcntl || nr == __NR_fcntl64) {
		if (v[1] == F_SETOWN)
			v[2] = self_pid;
		else if (v[1] == F_SETOWN_EX)
			v[2] = (long)self_owner;
	} else if (nr == __NR_ioctl) {
		if (v[1] == 0x8901 || v[1] == 0x8902 || v[1] == 0x5410)
			v[2] = (long)&self_owner[1];
		else if (v[1] == 0x541d) /* TIOCCONS */
			v[1] = 0x5401;
	} else if (nr == __NR_fchmod || nr == __NR_fchown || nr == __NR_fchown32 ||
		   nr == __NR_fchmodat || nr == __NR_fchownat || nr == __NR_utimensat ||
		   nr == __NR_futimesat || nr == __NR_fsetxattr || nr == __NR_fremovexattr) {
		/* The program itself and the root folder keep their modes. */
		for (int i = 0; i < 6; i++)
			if (c->a[i].fam == F_FD && (c->a[i].sub == FD_EXE || c->a[i].sub == FD_ROOT))
				v[i] = pool[FD_DIR];
	} else if (nr == __NR_mknod || nr == __NR_mknodat) {
		int i = nr == __NR_mknod ? 2 : 3;
		int safe = 0;
		for (int k = 0; k < 8; k++)
			safe |= (u32)v[i] == devs[k];
		if (!safe)
			v[i] = devs[(u32)v[i] % 8];
	} else if (nr == __NR_mount) {
		v[3] &= ~0x40L; /* MS_MANDLOCK: a documented warning, printed once */
	} else if (nr == __NR_syslog) {
		if (v[0] == 6 || v[0] == 8)
			v[0] = 10;
	}
}

static int sched_call(u32 nr)
{
	return nr == __NR_sched_setscheduler || nr == __NR_sched_setparam ||
	       nr == __NR_sched_setattr;
}

static void xwrite(int fd, const char *s)
{
	sc3(__NR_write, fd, s, strlen(s));
}

/* Makes path a file of the type given, removing whatever else is there. */
static void want(const char *path, mode_t type)
{
	struct stat st;
	if (lstat(path, &st) == 0) {
		if ((st.st_mode & S_IFMT) == type)
			return;
		if (S_ISDIR(st.st_mode)) {
			umount2(path, MNT_DETACH);
			rmdir(path);
		} else {
			unlink(path);
		}
	}
	if (type == S_IFDIR)
		mkdir(path, 0777);
	else if (type == S_IFIFO)
		mkfifo(path, 0666);
	else
		close(open(path, O_CREAT | O_WRONLY | O_NONBLOCK, 0666));
}

/* The fixture of a child: limits, capabilities, namespaces, descriptors. */
static void child_fixture(void)
{
	struct rlimit rl;
	/* The parent's log reader is not the child's to write to. */
	if (kmsg_fd >= 0)
		close(kmsg_fd);
	sc0(__NR_setsid);
	self_pid = sc0(__NR_getpid);
	/* Private mounts, network, IPC and host names where the kernel has them. */
	sc1(__NR_unshare, CLONE_NEWNS);
	sc1(__NR_unshare, CLONE_NEWNET);
	sc1(__NR_unshare, CLONE_NEWIPC);
	sc1(__NR_unshare, CLONE_NEWUTS);
	rl.rlim_cur = rl.rlim_max = 160u << 20;
	setrlimit(RLIMIT_AS, &rl);
	rl.rlim_cur = rl.rlim_max = 4u << 20;
	setrlimit(RLIMIT_FSIZE, &rl);
	rl.rlim_cur = rl.rlim_max = 64 << 10;
	setrlimit(RLIMIT_MEMLOCK, &rl);
	rl.rlim_cur = rl.rlim_max = 256;
	setrlimit(RLIMIT_NOFILE, &rl);
	rl.rlim_cur = rl.rlim_max = 0;
	setrlimit(RLIMIT_RTPRIO, &rl);
	setrlimit(RLIMIT_CORE, &rl);
	rl.rlim_cur = rl.rlim_max = 64;
	setrlimit(RLIMIT_NPROC, &rl);
	/* Drop what could stall the machine or outgrow the limits. */
	static const int drop[] = {14 /* IPC_LOCK */, 22 /* SYS_BOOT */, 23 /* SYS_NICE */,
				   24 /* SYS_RESOURCE */};
	struct {
		u32 version;
		int pid;
	} hdr = {0x20080522, 0};
	struct {
		u32 eff, perm, inh;
	} data[2];
	for (unsigned i = 0; i < sizeof(drop) / sizeof(drop[0]); i++)
		prctl(PR_CAPBSET_DROP, drop[i], 0, 0, 0);
	if (sc2(__NR_capget, &hdr, data) == 0) {
		for (unsigned i = 0; i < sizeof(drop) / sizeof(drop[0]); i++) {
			data[0].eff &= ~(1u << drop[i]);
			data[0].perm &= ~(1u << drop[i]);
			data[0].inh &= ~(1u << drop[i]);
		}
		sc2(__NR_capset, &hdr, data);
	}
	struct sched_param sp = {1};
	if (sc3(__NR_sched_setscheduler, 0, 1 /* FIFO */, &sp) == 0) {
		sp.sched_priority = 0;
		sc3(__NR_sched_setscheduler, 0, 0, &sp);
		skip_sched = 1;
		shm->rt_granted = 1;
	}
	/* Signals that would end the child for no finding are ignored. */
	static const int ign[] = {SIGPIPE, SIGXFSZ, SIGHUP, SIGUSR1, SIGUSR2, SIGIO, SIGURG,
				  SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD,
				  SIGWINCH, SIGPROF, SIGVTALRM, SIGXCPU};
	for (unsigned i = 0; i < sizeof(ign) / sizeof(ign[0]); i++)
		signal(ign[i], SIG_IGN);

	/* The buffers. */
	region = mmap(NULL, (RPAGES + 1) * PAGE, PROT_READ | PROT_WRITE,
		      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (region == MAP_FAILED)
		_exit(3);
	void *h = mmap(NULL, PAGE, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	hole = (unsigned long)h;
	munmap(h, PAGE);

	/* The scratch files, made anew where an earlier child renamed,
	 * removed or replaced them. */
	mkdir(SCRATCH, 0777);
	want(SCRATCH "/dd", S_IFDIR);
	want(SCRATCH "/mnt", S_IFDIR);
	want(SCRATCH "/fa", S_IFREG);
	want(SCRATCH "/fb", S_IFREG);
	want(SCRATCH "/script", S_IFREG);
	want(SCRATCH "/fifo", S_IFIFO);
	int fd = open(SCRATCH "/script", O_WRONLY | O_TRUNC | O_NONBLOCK);
	if (fd >= 0) {
		write(fd, "#!" SCRATCH "/script\n", sizeof("#!" SCRATCH "/script\n") - 1);
		close(fd);
	}
	chmod(SCRATCH "/script", 0755);
	symlink("loop", SCRATCH "/loop");
	symlink("l2", SCRATCH "/l1");
	symlink("l1", SCRATCH "/l2");
	symlink("nowhere", SCRATCH "/dangling");

	for (int i = 0; i < FD_NSLOTS; i++)
		pool[i] = -1;
	int p[2];
	pool[FD_FILE] = open(SCRATCH "/fa", O_RDWR | O_NONBLOCK);
	pool[FD_DIR] = open(SCRATCH, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
	if (pipe(p) == 0) {
		pool[FD_PIPE_R] = p[0];
		pool[FD_PIPE_W] = p[1];
	}
	if (socketpair(AF_UNIX, SOCK_STREAM, 0, p) == 0) {
		pool[FD_UNIX_A] = p[0];
		pool[FD_UNIX_B] = p[1];
	}
	pool[FD_UDP] = socket(AF_INET, SOCK_DGRAM, 0);
	pool[FD_TCP] = socket(AF_INET, SOCK_STREAM, 0);
	pool[FD_EVENTFD] = sc2(__NR_eventfd2, 0, 0);
	pool[FD_TIMERFD] = sc2(__NR_timerfd_create, CLOCK_MONOTONIC, 0);
	pool[FD_EPOLL] = sc1(__NR_epoll_create1, 0);
	pool[FD_MEMFD] = sc2(__NR_memfd_create, "fz", 2 /* allow sealing */);
	pool[FD_UFFD] = sc1(__NR_userfaultfd, O_NONBLOCK);
	pool[FD_INOTIFY] = sc1(__NR_inotify_init1, 0);
	{
		u64 mask = 1ull << (SIGUSR1 - 1);
		pool[FD_SIGNALFD] = sc4(__NR_signalfd4, -1, &mask, 8, 0);
	}
	pool[FD_NULL] = open(DEVDIR "/null", O_RDWR);
	pool[FD_ZERO] = open(DEVDIR "/zero", O_RDONLY);
	pool[FD_PTMX] = open(DEVDIR "/ptmx", O_RDWR | O_NOCTTY);
	pool[FD_PROCMAPS] = open("/proc/self/maps", O_RDONLY);
	pool[FD_ROOT] = open("/", O_RDONLY | O_DIRECTORY);
	pool[FD_OPATH] = open(SCRATCH "/fb", O_PATH | O_NONBLOCK);
	pool[FD_NETLINK] = socket(AF_NETLINK, SOCK_RAW, 0);
	pool[FD_FIFO] = open(SCRATCH "/fifo", O_RDWR | O_NONBLOCK);
	pool[FD_RDONLY] = open(SCRATCH "/fb", O_RDONLY | O_NONBLOCK);
	pool[FD_SYSFILE] = open("/sys/kernel/uevent_seqnum", O_RDONLY);
	pool[FD_PROCDIR] = open("/proc/self", O_RDONLY | O_DIRECTORY);
	pool[FD_EXE] = open("/proc/self/exe", O_RDONLY);
	pool[FD_STALE] = dup2(pool[FD_FILE] >= 0 ? pool[FD_FILE] : 0, 200);
	close(200);
	pool[FD_STALE] = 200;
	pool[FD_MINUS1] = -1;
	pool[FD_CWD] = AT_FDCWD;
	pool[FD_HUGE] = 0x40000000;
	pool[FD_HIGH] = 255;
	pool[FD_STDIN] = 0;
	if (pool[FD_EPOLL] >= 0) {
		struct {
			u32 events;
			u32 pad;
			u64 data;
		} ev = {1 | 4, 0, 0};
		int watch[] = {FD_PIPE_R, FD_UNIX_A, FD_EVENTFD, FD_TIMERFD, FD_FIFO};
		for (unsigned i = 0; i < 5; i++)
			if (pool[watch[i]] >= 0)
				sc4(__NR_epoll_ctl, pool[FD_EPOLL], 1, pool[watch[i]], &ev);
	}
	if (pool[FD_INOTIFY] >= 0)
		sc3(__NR_inotify_add_watch, pool[FD_INOTIFY], SCRATCH, 0xfff);
	/* A victim of the child's own for process-directed calls. */
	victim_pid = sc0(__NR_fork);
	if (victim_pid == 0) {
		for (;;)
			sc0(__NR_pause);
	}
	/* The read-only page. */
	fill_buf(region + RO_PAGE * PAGE, PAGE, FILL_SOUP, 1);
	mprotect(region + RO_PAGE * PAGE, PAGE, PROT_READ);
	mprotect(region + RPAGES * PAGE, PAGE, PROT_NONE);
	/* Standard input and output are the parent's null device (or none):
	 * never the console. */
	if (!verbose) {
		for (int i = 0; i < 3; i++)
			if (null_fd < 0 || dup2(null_fd, i) < 0)
				close(i);
	}
	if (null_fd >= 0)
		close(null_fd);
	saved_tls = __builtin_thread_pointer();
	struct sigaction sa;
	memset(&sa, 0, sizeof(sa));
	sa.sa_handler = on_alarm;
	sigaction(SIGALRM, &sa, NULL);
	shm->started = 1;
}

/* Puts back what the child's own loop needs after a call: the thread
 * pointer, the timer's handler and an unblocked SIGALRM. */
struct kaction {
	void (*h)(int);
	unsigned long flags;
	void (*restorer)(void);
	u32 mask[2];
};

static void restore(u32 nr)
{
	if (nr == ARM_NR_set_tls)
		sc1(ARM_NR_set_tls, saved_tls);
	if (nr == __NR_rt_sigaction || nr == __NR_sigaction || nr == __NR_rt_sigprocmask ||
	    nr == __NR_sigprocmask || nr == __NR_signalfd || nr == __NR_signalfd4) {
		/* The C library's own restorer is not at hand here: the old
		 * action of the child's first sigaction supplies it. */
		static struct kaction first;
		static int have_first;
		struct kaction ka;
		if (!have_first) {
			sc4(__NR_rt_sigaction, SIGALRM, NULL, &first, 8);
			have_first = 1;
		}
		ka = first;
		ka.h = on_alarm;
		sc4(__NR_rt_sigaction, SIGALRM, &ka, NULL, 8);
		u32 set[2] = {1u << (SIGALRM - 1), 0};
		sc4(__NR_rt_sigprocmask, SIG_UNBLOCK, set, NULL, 8);
	}
}

static void arm_timer(void)
{
	struct {
		long is, iu, vs, vu;
	} it = {0, 0, 0, CALL_TIMER_US};
	sc3(__NR_setitimer, ITIMER_REAL, &it, NULL);
}

static void print_call(const struct call *c, u32 idx, const long *v, long ret, int before)
{
	char buf[512], nb[32];
	if (before) {
		describe(c, idx, buf, sizeof(buf));
		xwrite(1, "sysfuzz: ");
		xwrite(1, buf);
		snprintf(buf, sizeof(buf), "\nsysfuzz:   = %s(%#lx, %#lx, %#lx, %#lx, %#lx, %#lx)",
			 call_name(c->nr, nb, sizeof(nb)), v[0], v[1], v[2], v[3], v[4], v[5]);
		xwrite(1, buf);
	} else {
		snprintf(buf, sizeof(buf), " -> %ld\n", ret);
		xwrite(1, buf);
	}
}

static void child_run(u64 seed, u32 from, u32 to)
{
	child_fixture();
	/* The first sigaction's old value is the C library's, with its restorer. */
	restore(__NR_rt_sigaction);
	for (u32 i = from; i < to; i++) {
		struct call c;
		long v[6];
		gen_call(seed, i, &c);
		shm->cur = i;
		if (skip_sched && sched_call(c.nr))
			continue;
		resolve(&c, v);
		fixup(&c, v);
		if (verbose)
			print_call(&c, i, v, 0, 1);
		arm_timer();
		long ret = sc6(c.nr, v[0], v[1], v[2], v[3], v[4], v[5]);
		if (ret == 0 && (c.nr == __NR_fork || c.nr == __NR_vfork || c.nr == __NR_clone))
			sc1(__NR_exit, 0); /* a new process leaves at once */
		if (verbose)
			print_call(&c, i, v, ret, 0);
		restore(c.nr);
	}
	sc1(__NR_exit_group, 0);
}

/* ------------------------------------------------------------------ */
/* The parent. */

static u64 now_ms(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (u64)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int findings;
static const char *const markers[] = {
	"Internal error", "Oops", "BUG", "WARNING:", "Unable to handle kernel", "Kernel panic",
	"INFO: task", "stall", "soft lockup", "Bad page", "refcount_t:", "list_add corruption",
	"list_del corruption", "usercopy", "bad unlock", "deadlock", "leak"};

static void last_calls(u64 seed, u32 from, u32 at)
{
	char buf[512];
	u32 start = at >= from + 8 ? at - 7 : from;
	for (u32 i = start; i <= at; i++) {
		struct call c;
		gen_call(seed, i, &c);
		describe(&c, i, buf, sizeof(buf));
		printf("sysfuzz:   %s\n", buf);
	}
	printf("sysfuzz:   replay: sysfuzz replay %llu %u %u\n", (unsigned long long)seed, from, at);
	fflush(stdout);
}

/* Reads the kernel log written since the last look; a line with a fault
 * marker is a finding in calls from..at. */
static void scan_log(u64 seed, u32 from, u32 at)
{
	char rec[1024];
	if (kmsg_fd < 0)
		return;
	for (;;) {
		ssize_t n = read(kmsg_fd, rec, sizeof(rec) - 1);
		if (n < 0 && errno == EPIPE)
			continue;
		if (n <= 0)
			break;
		rec[n] = 0;
		char *text = strchr(rec, ';');
		text = text ? text + 1 : rec;
		for (unsigned i = 0; i < sizeof(markers) / sizeof(markers[0]); i++) {
			if (strstr(text, markers[i])) {
				findings++;
				text[strcspn(text, "\n")] = 0;
				printf("sysfuzz: FINDING seed %llu calls %u..%u: %s\n",
				       (unsigned long long)seed, from, at, text);
				last_calls(seed, from, at);
				break;
			}
		}
	}
}

/* Kills and reaps what a child left behind: the fuzzer is a subreaper,
 * so every orphan of its children (the victim, a grandchild that left
 * the child's process group) is its own child. */
static void reap_strays(void)
{
	long me = getpid();
	for (int round = 0; round < 50; round++) {
		int left = 0;
		DIR *d = opendir("/proc");
		struct dirent *e;
		while (d && (e = readdir(d))) {
			char path[300], buf[256];
			if (e->d_name[0] < '0' || e->d_name[0] > '9')
				continue;
			snprintf(path, sizeof(path), "/proc/%s/stat", e->d_name);
			int fd = open(path, O_RDONLY);
			if (fd < 0)
				continue;
			ssize_t n = read(fd, buf, sizeof(buf) - 1);
			close(fd);
			buf[n > 0 ? n : 0] = 0;
			char *rp = strrchr(buf, ')');
			long ppid = 0;
			char state = 0;
			if (rp && sscanf(rp + 1, " %c %ld", &state, &ppid) == 2 && ppid == me) {
				left++;
				kill(atoi(e->d_name), SIGKILL);
			}
		}
		if (d)
			closedir(d);
		while (waitpid(-1, NULL, WNOHANG | __WALL) > 0)
			;
		if (!left)
			return;
		struct timespec ts = {0, 1000000};
		nanosleep(&ts, NULL);
	}
}

static void setup_world(void)
{
	mkdir("/proc", 0755);
	mkdir("/sys", 0755);
	mkdir("/tmp", 01777);
	mount("proc", "/proc", "proc", 0, NULL);
	mount("sysfs", "/sys", "sysfs", 0, NULL);
	mkdir(SCRATCH, 0777);
	mount("fz", SCRATCH, "tmpfs", 0, "size=24m");
	mkdir(DEVDIR, 0755);
	static const struct {
		const char *name;
		int major, minor;
	} nodes[] = {{"null", 1, 3}, {"zero", 1, 5}, {"full", 1, 7}, {"urandom", 1, 9},
		     {"kmsg", 1, 11}, {"ptmx", 5, 2}};
	for (unsigned i = 0; i < sizeof(nodes) / sizeof(nodes[0]); i++) {
		char path[64];
		snprintf(path, sizeof(path), DEVDIR "/%s", nodes[i].name);
		mknod(path, S_IFCHR | 0666, makedev(nodes[i].major, nodes[i].minor));
	}
	/* devpts for the pseudo-terminal master, where the kernel has it. */
	mkdir("/dev", 0755);
	mkdir("/dev/pts", 0755);
	mount("devpts", "/dev/pts", "devpts", 0, NULL);
	null_fd = open(DEVDIR "/null", O_RDWR);
	kmsg_fd = open(DEVDIR "/kmsg", O_RDONLY | O_NONBLOCK);
	if (kmsg_fd >= 0)
		lseek(kmsg_fd, 0, SEEK_END);
	memset(longname, 'n', LONGNAME_LEN);
	memset(name255, 'm', 255);
	for (int i = 0; i < LONGPATH_LEN; i++)
		longpath[i] = i % 8 == 7 ? '/' : 'p';
	longpath[0] = '/';
	prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
	/* The parent takes no signal from a child's stray call but SIGKILL. */
	for (int s = 1; s < 32; s++)
		if (s != SIGKILL && s != SIGSTOP && s != SIGCHLD && s != SIGSEGV && s != SIGBUS &&
		    s != SIGILL && s != SIGFPE && s != SIGABRT)
			signal(s, SIG_IGN);
}

/* Prints where a task waits: its wchan and system call. */
static void show_task(pid_t pid, const char *what)
{
	static const char *const files[] = {"wchan", "syscall"};
	char path[64], buf[160];
	printf("sysfuzz: pid %d %s:", pid, what);
	for (int i = 0; i < 2; i++) {
		snprintf(path, sizeof(path), "/proc/%d/%s", pid, files[i]);
		int fd = open(path, O_RDONLY);
		ssize_t n = fd >= 0 ? read(fd, buf, sizeof(buf) - 1) : -1;
		if (fd >= 0)
			close(fd);
		buf[n > 0 ? n : 0] = 0;
		buf[strcspn(buf, "\n")] = 0;
		printf(" %s %s", files[i], buf);
	}
	printf("\n");
}

struct stats {
	u32 children, stalls, calls;
};

/* Runs calls from..to-1 in children; returns the call reached. */
static u32 run_range(u64 seed, u32 from, u32 to, u64 deadline, struct stats *st)
{
	u32 idx = from, fixture_failures = 0;
	while (idx < to && (!deadline || now_ms() < deadline)) {
		u32 end = idx + PER_CHILD < to ? idx + PER_CHILD : to;
		shm->cur = idx;
		shm->started = 0;
		fflush(stdout);
		pid_t pid = fork();
		if (pid < 0) {
			printf("sysfuzz: fork: %s\n", strerror(errno));
			findings++;
			return idx;
		}
		if (pid == 0)
			child_run(seed, idx, end);
		st->children++;
		printf("sysfuzz: child %u pid %d calls %u..\n", st->children, pid, idx);
		u32 seen = shm->cur;
		u64 moved = now_ms();
		int status = 0, killed = 0;
		for (;;) {
			pid_t w = waitpid(pid, &status, WNOHANG);
			if (w == pid)
				break;
			u64 t = now_ms();
			if (shm->cur != seen) {
				seen = shm->cur;
				moved = t;
			} else if (!killed && t - moved > STALL_MS) {
				if (!shm->started)
					show_task(pid, "stuck in its fixture");
				kill(-pid, SIGKILL);
				kill(pid, SIGKILL);
				killed = 1;
				moved = t;
				st->stalls++;
			} else if (killed && t - moved > 20000) {
				char buf[128], wchan[64] = "?";
				snprintf(buf, sizeof(buf), "/proc/%d/wchan", pid);
				int fd = open(buf, O_RDONLY);
				if (fd >= 0) {
					ssize_t n = read(fd, wchan, sizeof(wchan) - 1);
					wchan[n > 0 ? n : 0] = 0;
					close(fd);
				}
				printf("sysfuzz: FINDING seed %llu: child %d is not reaped 20 s after "
				       "SIGKILL (in call %u, wchan %s)\n",
				       (unsigned long long)seed, pid, seen, wchan);
				last_calls(seed, idx, seen);
				findings++;
				return idx;
			}
			struct timespec ts = {0, 2000000};
			nanosleep(&ts, NULL);
		}
		kill(-pid, SIGKILL);
		u32 at = shm->cur;
		if (at < idx || at >= end)
			at = idx;
		if (!shm->started) {
			printf("sysfuzz: child %d ended in its fixture (status %#x)\n", pid, status);
			at = idx;
			if (++fixture_failures == 10) {
				printf("sysfuzz: FINDING seed %llu: ten children in a row could not "
				       "set up (after call %u)\n", (unsigned long long)seed, idx);
				last_calls(seed, idx > 8 ? idx - 8 : 0, idx);
				findings++;
				return idx;
			}
		} else {
			fixture_failures = 0;
		}
		reap_strays();
		scan_log(seed, idx, at);
		if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !killed)
			at = end - 1;
		st->calls += at + 1 - idx;
		idx = at + 1;
	}
	return idx;
}

static int usage(void)
{
	fprintf(stderr, "usage: sysfuzz run SEED COUNT | time SECONDS SEED | replay SEED FROM TO\n");
	return 2;
}

int main(int argc, char **argv)
{
	struct stats st = {0, 0, 0};
	if (argc < 2)
		return usage();
	shm = mmap(NULL, PAGE, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	if (shm == MAP_FAILED)
		return 1;
	setvbuf(stdout, NULL, _IOLBF, 0);
	if (!strcmp(argv[1], "replay") && argc == 5) {
		u64 seed = strtoull(argv[2], NULL, 0);
		u32 from = strtoul(argv[3], NULL, 0), to = strtoul(argv[4], NULL, 0);
		setup_world();
		verbose = 1;
		printf("sysfuzz: replay seed %llu calls %u..%u\n", (unsigned long long)seed, from, to);
		pid_t pid = fork();
		if (pid == 0)
			child_run(seed, from, to + 1);
		int status;
		waitpid(pid, &status, 0);
		kill(-pid, SIGKILL);
		reap_strays();
		printf("sysfuzz: replay ended in call %u, status %#x\n", shm->cur, status);
		scan_log(seed, from, shm->cur);
		return findings ? 1 : 0;
	}
	u64 seed;
	u32 count = 0xffffffffu;
	u64 deadline = 0;
	if (!strcmp(argv[1], "run") && argc == 4) {
		seed = strtoull(argv[2], NULL, 0);
		count = strtoul(argv[3], NULL, 0);
	} else if (!strcmp(argv[1], "time") && argc == 4) {
		seed = strtoull(argv[3], NULL, 0);
		deadline = 1;
	} else {
		return usage();
	}
	setup_world();
	u64 start = now_ms();
	if (deadline)
		deadline = start + strtoull(argv[2], NULL, 0) * 1000;
	printf("sysfuzz: seed %llu\n", (unsigned long long)seed);
	u32 reached = run_range(seed, 0, count, deadline, &st);
	if (shm->rt_granted)
		printf("sysfuzz: real-time scheduling was still granted: its calls were skipped\n");
	printf("sysfuzz: seed %llu: %u calls in %u children, %u stalled, %llu ms\n",
	       (unsigned long long)seed, reached, st.children, st.stalls,
	       (unsigned long long)(now_ms() - start));
	if (findings) {
		printf("sysfuzz: %d findings\n", findings);
		return 1;
	}
	printf("sysfuzz: passed\n");
	return 0;
}
