/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the identity tests read and write, in plain types that both the
 * kernel-side fixture and the GoogleTest side compile.
 */
#ifndef IDENTITY_VIEW_H
#define IDENTITY_VIEW_H



struct iv_ids {
	unsigned int uid, euid, suid, fsuid;
	unsigned int gid, egid, sgid, fsgid;
};

#ifdef __cplusplus
extern "C" {
#endif
void iv_boot(void);
/* Fresh credentials for the current task: ids, with every capability or none. */
void iv_become(const struct iv_ids *ids, int privileged);
void iv_ids_now(struct iv_ids *ids);

long iv_setuid(unsigned int uid);
long iv_setreuid(unsigned int ruid, unsigned int euid);
long iv_setresuid(unsigned int ruid, unsigned int euid, unsigned int suid);
long iv_setfsuid(unsigned int uid);
long iv_setgid(unsigned int gid);
long iv_setregid(unsigned int rgid, unsigned int egid);
long iv_setresgid(unsigned int rgid, unsigned int egid, unsigned int sgid);
long iv_setfsgid(unsigned int gid);

/* The 16-bit calls; the setters take the whole register. */
long iv_setresuid16(unsigned int ruid, unsigned int euid, unsigned int suid);
long iv_getuid16(void);
long iv_getegid16(void);
long iv_getresuid16(unsigned short ids[3]);
long iv_setgroups(int n, const unsigned int *list);
long iv_getgroups(int n, unsigned int *list);
long iv_setgroups16(int n, const unsigned short *list);
long iv_getgroups16(int n, unsigned short *list);

/* The process limit: RLIMIT_NPROC's soft value, a user's process count, the exec mark. */
void iv_set_nproc_limit(unsigned long limit);
void iv_set_user_processes(unsigned int uid, int processes);
int iv_nproc_exceeded(void);

void iv_rlim64_to_rlim(unsigned long long cur, unsigned long long max, unsigned long out[2]);
void iv_rlim_to_rlim64(unsigned long cur, unsigned long max, unsigned long long out[2]);
/* sysinfo's scaling: out = totalram, totalswap, mem_unit afterwards. */
void iv_sysinfo_scale(unsigned long totalram, unsigned long totalswap, unsigned int mem_unit, unsigned long out[3]);
long iv_times_value(unsigned long long ticks);
void iv_release(const char *release, char *out, unsigned long size);
long iv_setpriority(int which, int who, int niceval);
long iv_getpriority(int which, int who);
/* prctl on the current task, which has an address space of one mapping, [0x10000, 0x20000). */
long iv_prctl(int option, unsigned long a2, unsigned long a3, unsigned long a4, unsigned long a5);
void iv_give_mm(void);
const char *iv_comm(void);
/* The address space's saved auxiliary vector (42 words) and its layout fields. */
unsigned long *iv_saved_auxv(void);
unsigned long iv_start_code(void);
unsigned long iv_start_stack(void);
#ifdef __cplusplus
}
#endif

#endif
