/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the credential tests read and write, in plain types that both the
 * kernel-side fixture and the GoogleTest side compile.
 */
#ifndef CRED_VIEW_H
#define CRED_VIEW_H

struct cv_creds {
	unsigned int uid, euid, suid, fsuid;
	unsigned int gid, egid;
	unsigned int securebits;
	unsigned int inh[2], perm[2], eff[2], bset[2], amb[2];
};

/* A file's capability record as exec reads it; present 0: the file has none. */
struct cv_filecaps {
	int present;
	unsigned int magic; /* revision byte and effective bit */
	unsigned int perm[2], inh[2];
};

struct cv_exec_result {
	int ret;
	struct cv_creds creds;
	int cap_elevated;
	unsigned int per_clear;
};

#ifdef __cplusplus
extern "C" {
#endif
void cv_boot(void);
/* Gives the current task fresh credentials c (not shared with anything). */
void cv_set_current(const struct cv_creds *c);
void cv_get_current(struct cv_creds *c);
/* The record pointers of the current task and a record's reference count. */
const void *cv_cred(void);
const void *cv_real_cred(void);
int cv_usage(const void *cred);
/* prepare_creds, then commit or abort it after applying uid/euid when given (>= 0). */
const void *cv_prepare(void);
void cv_prepare_set_euid(const void *prepared, unsigned int euid);
int cv_commit(const void *prepared);
void cv_abort(const void *prepared);
const void *cv_override(const void *cred);
void cv_revert(const void *old);
/* copy_creds for a child: 1 when the child shares the parent's record. */
int cv_copy_creds_shares(unsigned long clone_flags, int parent_has_thread_keyring);
/* The last value set_dumpable got for the current task's memory, -1 if none. */
int cv_last_dumpable(void);
void cv_give_mm(int has_mm);
int cv_pdeath_signal(void);
void cv_set_pdeath_signal(int sig);
/* The capability system calls and prctl on the current task. */
long cv_capget(unsigned int *version, int pid, unsigned int *data, int data_null);
long cv_capset(unsigned int version, int pid, const unsigned int *data);
int cv_prctl(int option, unsigned long a2, unsigned long a3, unsigned long a4, unsigned long a5);
int cv_fix_setuid(const struct cv_creds *new_c, int kind, struct cv_creds *out);
bool cv_capable(int cap);
bool cv_superpriv(void);
void cv_clear_superpriv(void);
/* An exec of a file with the given capabilities, as the set-id bits made new uid/euid/gid/egid. */
void cv_exec(const struct cv_filecaps *fc, unsigned int new_euid, unsigned int new_egid, int unsafe,
	     int file_caps_on, struct cv_exec_result *out);
/* cap_capable for CAP_SYS_ADMIN: target 0 initial, 1 child (owner 1000), 2 sibling (owner 1001), 3 grandchild. */
int cv_cap_capable_in(unsigned int euid, int own_eff_has_cap, int cred_in_child, int target);
void host_rcu_grace_period(void);
long host_kmalloc_live(void);
#ifdef __cplusplus
}
#endif

#endif
