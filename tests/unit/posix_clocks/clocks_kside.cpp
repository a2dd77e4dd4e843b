// SPDX-License-Identifier: GPL-2.0
// What the clock system calls use of timekeeping, sleeping and the task
// records, done simply: clocks that read fixed values the test can tell
// apart, sleeps and settings that record their arguments, and two tasks of
// one process with known runtimes.
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/sched.h>
#include <norva/sched/cputime.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/spinlock.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timex.h>
#include <norva/uaccess.h>

#include "../../../kernel/time/posix-timers.h"

extern "C" {

unsigned int hrtimer_resolution = LOW_RES_NSEC;
DEFINE_RWLOCK(tasklist_lock);

/* One thread reads the task list here: a reader count is all the lock needs. */
static int tasklist_readers;
void _raw_read_lock(rwlock_t *lock) { tasklist_readers++; }
void _raw_read_unlock(rwlock_t *lock) { tasklist_readers--; }

static long sleep_calls, sleep_mode, sleep_clock;
static struct timespec64 sleep_req;
static int settime_calls, adjtimex_calls;

void ktime_get_real_ts64(struct timespec64 *ts) { *ts = {1000, 0}; }
void ktime_get_ts64(struct timespec64 *ts) { *ts = {1001, 0}; }
void ktime_get_raw_ts64(struct timespec64 *ts) { *ts = {1004, 0}; }
void ktime_get_coarse_real_ts64(struct timespec64 *ts) { *ts = {1005, 0}; }
void ktime_get_coarse_ts64(struct timespec64 *ts) { *ts = {1006, 0}; }
ktime_t ktime_get_with_offset(enum tk_offsets offs)
{
	return (offs == TK_OFFS_BOOT ? 1007LL : offs == TK_OFFS_TAI ? 1011LL : 1000LL) * NSEC_PER_SEC;
}

int do_sys_settimeofday64(const struct timespec64 *tv, const struct timezone *tz)
{
	settime_calls++;
	return 0;
}

int do_adjtimex(struct timex *txc)
{
	adjtimex_calls++;
	return 5;
}

long hrtimer_nanosleep(const struct timespec64 *rqtp, const enum hrtimer_mode mode, const clockid_t clockid)
{
	sleep_calls++;
	sleep_mode = mode;
	sleep_clock = clockid;
	sleep_req = *rqtp;
	return 0;
}

int get_timespec64(struct timespec64 *ts, const struct timespec __user *uts)
{
	struct timespec t;

	if (copy_from_user(&t, uts, sizeof(t)))
		return -EFAULT;
	ts->tv_sec = t.tv_sec;
	ts->tv_nsec = t.tv_nsec;
	return 0;
}

int put_timespec64(const struct timespec64 *ts, struct timespec __user *uts)
{
	struct timespec t = {(__kernel_old_time_t)ts->tv_sec, ts->tv_nsec};

	return copy_to_user(uts, &t, sizeof(t)) ? -EFAULT : 0;
}

/* The current task (PID 300) and a second thread of its process (PID 301). */
static struct task_struct me, sibling;

struct task_struct *find_task_by_vpid(int nr)
{
	if (nr == current->pid)
		return current;
	if (nr == sibling.pid)
		return &sibling;
	return NULL;
}

struct task_struct *get_current(void) { return current_thread_info()->task; }

u64 task_sched_runtime(struct task_struct *p) { return p == current ? 3000000001ULL : 2000000000ULL; }

/* The process's time: both threads' runtimes. */
void thread_group_cputime(struct task_struct *tsk, struct task_cputime *times)
{
	*times = {};
	times->sum_exec_runtime = task_sched_runtime(&me) + task_sched_runtime(&sibling);
}

/*
 * The timers, signals and sleeps these files also hold: the clock calls
 * never arm, fire or wait on one.
 */
int print_fatal_signals;
ktime_t ktime_add_safe(const ktime_t lhs, const ktime_t rhs) { BUG(); }
u64 hrtimer_forward(struct hrtimer *timer, ktime_t now, ktime_t interval) { BUG(); }
int nanosleep_interrupted(ktime_t rem) { BUG(); }
int nanosleep_copyout(struct restart_block *restart, struct timespec64 *ts) { BUG(); }
int common_timer_set(struct k_itimer *timr, int flags, struct itimerspec64 *new_setting,
		     struct itimerspec64 *old_setting)
{
	BUG();
}
void common_timer_get(struct k_itimer *timr, struct itimerspec64 *cur_setting) { BUG(); }
int common_timer_del(struct k_itimer *timer) { BUG(); }
int posix_timer_event(struct k_itimer *timr, int si_private) { BUG(); }
struct sighand_struct *__lock_task_sighand(struct task_struct *t, unsigned long *flags) { BUG(); }
void unlock_task_sighand(struct task_struct *t, unsigned long *flags) { BUG(); }
int __group_send_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *p) { BUG(); }
int wake_up_process(struct task_struct *tsk) { BUG(); }
void schedule(void) { BUG(); }
loff_t no_llseek(struct file *file, loff_t offset, int whence) { BUG(); }

void cf_reset(void)
{
	sleep_calls = settime_calls = adjtimex_calls = 0;
	me.stack = &init_thread_union;
	current_thread_info()->task = &me;
	me.pid = me.tgid = 300;
	sibling = {};
	sibling.pid = 301;
	sibling.tgid = 300;
	me.group_leader = sibling.group_leader = &me;
	me.signal = sibling.signal = &init_signals;
	INIT_LIST_HEAD(&init_task.tasks);
	list_add_tail(&me.tasks, &init_task.tasks);
	list_add_tail(&sibling.tasks, &init_task.tasks);
}

void cf_set_resolution(unsigned int ns) { hrtimer_resolution = ns; }
long cf_sleep_calls(void) { return sleep_calls; }
long cf_sleep_mode(void) { return sleep_mode; }
long cf_sleep_clock(void) { return sleep_clock; }
int cf_settime_calls(void) { return settime_calls; }
int cf_adjtimex_calls(void) { return adjtimex_calls; }
int cf_rmtp_type(void) { return current->restart_block.nanosleep.type; }
void *cf_rmtp(void) { return current->restart_block.nanosleep.rmtp; }
int cf_make_thread_clock(int tid, int kind) { return MAKE_THREAD_CPUCLOCK(tid, kind); }
int cf_make_process_clock(int pid, int kind) { return MAKE_PROCESS_CPUCLOCK(pid, kind); }

} /* extern "C" */
