/* The signal tests' view of the kernel side: plain C calls over one fixture task. */
#ifndef SIGNALS_VIEW_H
#define SIGNALS_VIEW_H

#ifdef __cplusplus
extern "C" {
#endif

/* Resets the fixture: one single-threaded process, every handler default, nothing pending or blocked. */
void sv_reset(void);
/* Fixture settings. */
void sv_set_handler(int sig, unsigned long handler);
void sv_block(int sig);
void sv_real_block(int sig);
void sv_set_ptrace(unsigned int ptrace);
void sv_set_group_flags(unsigned int flags);
void sv_set_kthread(int on);
void sv_set_tgid(int tgid);
/* Marks sig pending in the private (shared = 0) or the group's set. */
void sv_pend(int sig, int shared);
int sv_pending(int sig, int shared);

int sv_siginfo_layout(unsigned int sig, int code);
int sv_next_signal(unsigned long w0, unsigned long w1, unsigned long m0, unsigned long m1);
int sv_prepare_signal(int sig, int force);

/* do_sigaltstack with an optional new stack; the old state in *o_*. */
int sv_sigaltstack(int set, unsigned long sp_addr, int flags, unsigned long size, unsigned long cur_sp,
		   unsigned long *o_sp, int *o_flags, unsigned long *o_size);

/* The freezer: the global switches, the task's flags, its decisions and the wake-ups it made. */
enum { SV_FREEZE_NONE, SV_FREEZE_USER, SV_FREEZE_ALL };
void sv_set_freezing(int mode);
void sv_set_task_flags(unsigned int flags, int oom_victim);
int sv_freezing(void);
int sv_freeze_task(void);
void sv_thaw_task(void);
int sv_recalc_sigpending(void); /* whether the signal-pending flag stays */
int sv_wakeups(void);
int sv_sigpending_flag(void);

#ifdef __cplusplus
}
#endif

#endif
