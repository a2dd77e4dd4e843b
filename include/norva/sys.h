/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The per-process attribute calls: user and group identity (and their
 * 16-bit forms), process groups, sessions and nice values, resource limits
 * and usage, system information, host names, and prctl.
 *
 * IDs given as -1 (0xFFFF in the 16-bit calls) stay unchanged; IDs are
 * mapped through the caller's user namespace and one without a mapping is
 * -EINVAL; IDs reported that do not fit are the overflow ID.
 */
#ifndef _NORVA_SYS_H
#define _NORVA_SYS_H

#include <norva/compiler.h>
#include <norva/types.h>

struct task_struct;
struct rlimit;
struct rlimit64;
struct rusage;
struct tms;
struct sysinfo;
struct new_utsname;

/* The 16-bit IDs of the old calls. */
typedef u16 old_uid_t;
typedef u16 old_gid_t;

/* The longest supplementary group list. */
#define NGROUPS_MAX 65536

/* which of the priority calls. */
#define PRIO_PROCESS 0
#define PRIO_PGRP 1
#define PRIO_USER 2

/* Nice values and their place in static_prio. */
#define MIN_NICE (-20)
#define MAX_NICE 19

/* who of getrusage. */
#define RUSAGE_SELF 0
#define RUSAGE_CHILDREN (-1)
#define RUSAGE_BOTH (-2) /* kernel callers only */
#define RUSAGE_THREAD 1

__BEGIN_DECLS

/* Identity bodies shared by both widths: 0 or an error (setfs*: the old ID). */
long __sys_setuid(uid_t uid);
long __sys_setgid(gid_t gid);
long __sys_setreuid(uid_t ruid, uid_t euid);
long __sys_setregid(gid_t rgid, gid_t egid);
long __sys_setresuid(uid_t ruid, uid_t euid, uid_t suid);
long __sys_setresgid(gid_t rgid, gid_t egid, gid_t sgid);
long __sys_setfsuid(uid_t uid);
long __sys_setfsgid(gid_t gid);

/* The current real, effective and saved IDs, munged; stored 4 or 2 bytes a slot. */
void current_resuids(u32 ids[3]);
void current_resgids(u32 ids[3]);
long put_resids(void __user *r, void __user *e, void __user *s, const u32 ids[3], unsigned int width, u32 overflow);
/* The group-list bodies of both widths (width: 4 or 2 bytes a slot). */
long getgroups_to_user(int gidsetsize, void __user *grouplist, unsigned int width);
long setgroups_from_user(int gidsetsize, const void __user *grouplist, unsigned int width);

long sys_setuid(uid_t uid);
long sys_setgid(gid_t gid);
long sys_setreuid(uid_t ruid, uid_t euid);
long sys_setregid(gid_t rgid, gid_t egid);
long sys_setresuid(uid_t ruid, uid_t euid, uid_t suid);
long sys_setresgid(gid_t rgid, gid_t egid, gid_t sgid);
long sys_getresuid(uid_t __user *ruidp, uid_t __user *euidp, uid_t __user *suidp);
long sys_getresgid(gid_t __user *rgidp, gid_t __user *egidp, gid_t __user *sgidp);
long sys_setfsuid(uid_t uid);
long sys_setfsgid(gid_t gid);
long sys_getuid(void);
long sys_geteuid(void);
long sys_getgid(void);
long sys_getegid(void);
long sys_getgroups(int gidsetsize, gid_t __user *grouplist);
long sys_setgroups(int gidsetsize, gid_t __user *grouplist);

/* The 16-bit setters take whole registers and use their low 16 bits. */
long sys_setuid16(unsigned int uid);
long sys_setgid16(unsigned int gid);
long sys_setreuid16(unsigned int ruid, unsigned int euid);
long sys_setregid16(unsigned int rgid, unsigned int egid);
long sys_setresuid16(unsigned int ruid, unsigned int euid, unsigned int suid);
long sys_setresgid16(unsigned int rgid, unsigned int egid, unsigned int sgid);
long sys_getresuid16(old_uid_t __user *ruidp, old_uid_t __user *euidp, old_uid_t __user *suidp);
long sys_getresgid16(old_gid_t __user *rgidp, old_gid_t __user *egidp, old_gid_t __user *sgidp);
long sys_setfsuid16(unsigned int uid);
long sys_setfsgid16(unsigned int gid);
long sys_getuid16(void);
long sys_geteuid16(void);
long sys_getgid16(void);
long sys_getegid16(void);
long sys_getgroups16(int gidsetsize, old_gid_t __user *grouplist);
long sys_setgroups16(int gidsetsize, old_gid_t __user *grouplist);
long sys_chown16(const char __user *filename, unsigned int user, unsigned int group);
long sys_lchown16(const char __user *filename, unsigned int user, unsigned int group);
long sys_fchown16(unsigned int fd, unsigned int user, unsigned int group);

/* Process IDs, process groups, sessions and nice values. */
long sys_getpid(void);
long sys_gettid(void);
long sys_getppid(void);
long sys_setpgid(pid_t pid, pid_t pgid);
long sys_getpgid(pid_t pid);
long sys_getpgrp(void);
long sys_getsid(pid_t pid);
long sys_setsid(void);
/* The new session's ID, or -EPERM; also for kernel callers. */
int ksys_setsid(void);
long sys_setpriority(int which, int who, int niceval);
long sys_getpriority(int which, int who);

/* Resource limits and usage. */
int do_prlimit(struct task_struct *tsk, unsigned int resource, struct rlimit *new_rlim,
	       struct rlimit *old_rlim);
/* Fills r (zeroed first) for who (RUSAGE_*) of p. */
void getrusage(struct task_struct *p, int who, struct rusage *r);
long sys_getrlimit(unsigned int resource, struct rlimit __user *rlim);
long sys_setrlimit(unsigned int resource, struct rlimit __user *rlim);
long sys_prlimit64(pid_t pid, unsigned int resource, const struct rlimit64 __user *new_rlim,
		   struct rlimit64 __user *old_rlim);
long sys_getrusage(int who, struct rusage __user *ru);
long sys_times(struct tms __user *tbuf);
long sys_sysinfo(struct sysinfo __user *info);
long sys_umask(int mask);
long sys_getcpu(unsigned __user *cpup, unsigned __user *nodep, void __user *cache);
/* prlimit64's conversions: 0xFFFFFFFF and above is infinity, which reads back as all ones. */
void rlim_to_rlim64(const struct rlimit *rlim, struct rlimit64 *rlim64);
void rlim64_to_rlim(const struct rlimit64 *rlim64, struct rlimit *rlim);
/* The tick count sys_times returns, kept out of the range read as an error. */
long times_return_value(u64 ticks);
/* Scales the memory fields of info to bytes (mem_unit 1) when they fit 32 bits. */
void sysinfo_scale(struct sysinfo *info);

/* Host names and system identification. */
long sys_newuname(struct new_utsname __user *name);
long sys_sethostname(char __user *name, int len);
long sys_setdomainname(char __user *name, int len);
long sys_gethostname(char __user *name, int len);
/* The release string as a process with personality flag 0x20000 sees it. */
void override_release_text(char *buf, size_t size, const char *release);

/* Process control. */
long sys_prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4,
	       unsigned long arg5);

__END_DECLS

#endif /* _NORVA_SYS_H */
