// SPDX-License-Identifier: GPL-2.0
/*
 * The lock-engine fixture: bare inodes and open files of one task, lock
 * requests built as the VFS entries build them, and a lock manager whose
 * owners compare by client number and which counts its owner references
 * and notifications. Nothing sleeps: a request that must wait stays queued
 * here and the tests look at its state.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/wait.h>
#include "../../../fs/locks_internal.h"

#include "locks_host.h"

#define NR_INODES 4
#define NR_FILES 4
#define NR_WAITERS 16

static struct super_block lkx_sb;
alignas(struct inode) static unsigned char lkx_inode_mem[NR_INODES][sizeof(struct inode)];
#define lkx_inodes ((struct inode *)lkx_inode_mem)
static struct file lkx_files[NR_INODES][NR_FILES];
static const struct file_operations lkx_fops = {};
static struct file_lock lkx_waiters[NR_WAITERS];
static int nr_waiters;
static int woken[NR_WAITERS], notified[NR_WAITERS];
static int owner_refs;
static bool booted;

extern "C" {

unsigned long __per_cpu_offset[NR_CPUS];
union thread_union init_thread_union;
struct pid_namespace init_pid_ns;

/* One task; its file table is only an owner identity here. */
static struct task_struct lkx_task;
static int lkx_files_struct;
struct task_struct *get_current(void) { return &lkx_task; }
struct pid_namespace *task_active_pid_ns(struct task_struct *tsk) { return &init_pid_ns; }
struct pid *find_pid_ns(int nr, struct pid_namespace *ns) { return nullptr; }
int pid_nr_ns(struct pid *pid, struct pid_namespace *ns) { return 0; }
int security_file_lock(struct file *file, unsigned int cmd) { return 0; }
unsigned long __fdget(unsigned int fd) { BUG(); }
int wake_up_process(struct task_struct *p) { BUG(); }
/* The file-lock semaphore's writer never waits here: no reader to wake. */
void __wake_up_locked(struct wait_queue_head *wq_head, unsigned int mode, int nr) { BUG(); }
void schedule(void) { BUG(); }
void fput(struct file *file) { BUG(); }

void __init_waitqueue_head(struct wait_queue_head *wq_head, const char *name, void *key)
{
	spin_lock_init(&wq_head->lock);
	INIT_LIST_HEAD(&wq_head->head);
}

/* A wake-up of a fixture waiter is counted; nothing here sleeps. */
void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr, void *key)
{
	for (int w = 0; w < nr_waiters; w++)
		if (wq_head == &lkx_waiters[w].fl_wait)
			woken[w]++;
}
long prepare_to_wait_event(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry, int state)
{
	BUG();
}
void finish_wait(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry) { BUG(); }
void init_wait_entry(struct wait_queue_entry *wq_entry, int flags) { BUG(); }

} /* extern "C" */

/* No leases in this program (their code is not linked). */
void locks_remove_lease(struct file *filp, struct file_lock_context *ctx) {}

/* The lock manager: owners are equal when their client numbers (owner / 100) are. */
static long client_of(struct file_lock *fl) { return (long)fl->fl_owner / 100; }
static int mgr_compare_owner(struct file_lock *a, struct file_lock *b) { return client_of(a) == client_of(b); }
static unsigned long mgr_owner_key(struct file_lock *fl) { return (unsigned long)client_of(fl); }
static fl_owner_t mgr_get_owner(fl_owner_t owner)
{
	owner_refs++;
	return owner;
}
static void mgr_put_owner(fl_owner_t owner) { owner_refs--; }
static void mgr_notify(struct file_lock *fl)
{
	for (int w = 0; w < nr_waiters; w++)
		if (fl == &lkx_waiters[w])
			notified[w]++;
}

static const struct lock_manager_operations lkx_manager = {
	.lm_compare_owner = mgr_compare_owner,
	.lm_owner_key = mgr_owner_key,
	.lm_get_owner = mgr_get_owner,
	.lm_put_owner = mgr_put_owner,
	.lm_notify = mgr_notify,
};

/* A request; one of the manager holds a reference on its owner, as the manager's requests do. */
static void lkx_request(struct file_lock *fl, int n, long owner, int kind, int type, long long start,
			long long end, bool ref = true)
{
	locks_init_lock(fl);
	fl->fl_owner = (fl_owner_t)owner;
	fl->fl_pid = 1;
	fl->fl_file = &lkx_files[n][0];
	fl->fl_flags = FL_POSIX;
	fl->fl_type = (unsigned char)type;
	fl->fl_start = start;
	fl->fl_end = end < 0 ? OFFSET_MAX : end;
	if (kind == 1) {
		fl->fl_lmops = &lkx_manager;
		if (ref)
			mgr_get_owner(fl->fl_owner);
	}
}

static void lkx_export(struct lkx_lock *out, struct file_lock *fl)
{
	out->type = fl->fl_type;
	out->start = fl->fl_start;
	out->end = fl->fl_end == OFFSET_MAX ? -1 : fl->fl_end;
	out->owner = (long)fl->fl_owner;
}

extern "C" {

void lkx_reset(void)
{
	for (int n = 0; n < NR_INODES; n++)
		if (lkx_inodes[n].i_flctx)
			locks_free_lock_context(&lkx_inodes[n]);
	for (int w = 0; w < nr_waiters; w++) {
		if (lkx_waiters[w].fl_next)
			locks_delete_block(&lkx_waiters[w]);
		locks_release_private(&lkx_waiters[w]);
	}
	nr_waiters = 0;
	memset(woken, 0, sizeof(woken));
	memset(notified, 0, sizeof(notified));
	owner_refs = 0;
	lkx_task.files = (struct files_struct *)&lkx_files_struct;
	if (!booted) {
		set_cpu_possible(0, true);
		nr_cpu_ids = 1;
		filelock_init();
		booted = true;
	}
}

void lkx_inode(int n, unsigned int dev, unsigned long ino)
{
	struct inode *inode = &lkx_inodes[n];

	memset(inode, 0, sizeof(*inode));
	lkx_sb.s_dev = dev;
	inode->i_sb = &lkx_sb;
	inode->i_ino = ino;
	inode->i_mode = S_IFREG | 0644;
	for (int f = 0; f < NR_FILES; f++) {
		struct file *file = &lkx_files[n][f];

		memset(file, 0, sizeof(*file));
		file->f_inode = inode;
		file->f_op = &lkx_fops;
		file->f_mode = FM_READ | FM_WRITE;
	}
}

int lkx_posix(int n, long owner, int kind, int type, long long start, long long end, bool sleep, int *waiter)
{
	struct file_lock stack_fl;
	struct file_lock *fl = &stack_fl;

	if (sleep) {
		BUG_ON(nr_waiters == NR_WAITERS);
		fl = &lkx_waiters[nr_waiters];
	}
	lkx_request(fl, n, owner, kind, type, start, end);
	if (sleep)
		fl->fl_flags |= FL_SLEEP;
	int ret = posix_lock_inode(&lkx_inodes[n], fl, nullptr);
	if (sleep) {
		if (waiter)
			*waiter = nr_waiters;
		nr_waiters++;
	} else {
		locks_release_private(fl);
	}
	return ret;
}

int lkx_posix_list(int n, struct lkx_lock *out, int max) __no_thread_safety_analysis /* one task */
{
	struct file_lock_context *ctx = lkx_inodes[n].i_flctx;
	struct file_lock *fl;
	int i = 0;

	if (!ctx)
		return 0;
	list_for_each_entry(fl, &ctx->flc_posix, fl_list)
		if (i < max)
			lkx_export(&out[i++], fl);
	return i;
}

int lkx_test(int n, long owner, int kind, int type, long long start, long long end, struct lkx_lock *out)
{
	struct file_lock fl;

	/* No reference of its own: a conflict found takes one on its owner, with the copy. */
	lkx_request(&fl, n, owner, kind, type, start, end, false);
	posix_test_lock(&lkx_files[n][0], &fl);
	lkx_export(out, &fl);
	if (fl.fl_type == F_UNLCK)
		fl.fl_lmops = nullptr;
	locks_release_private(&fl);
	return out->type;
}

bool lkx_waiting(int w) { return lkx_waiters[w].fl_next != nullptr; }
int lkx_woken(int w) { return woken[w]; }
int lkx_notified(int w) { return notified[w]; }
int lkx_unblock(int w) { return posix_unblock_lock(&lkx_waiters[w]); }

int lkx_flock(int n, int f, int type, bool sleep)
{
	struct file_lock fl;

	locks_init_lock(&fl);
	fl.fl_file = &lkx_files[n][f];
	fl.fl_owner = fl.fl_file;
	fl.fl_pid = 1;
	fl.fl_flags = FL_FLOCK | (sleep ? FL_SLEEP : 0);
	fl.fl_type = (unsigned char)type;
	fl.fl_end = OFFSET_MAX;
	int ret = flock_lock_inode(&lkx_inodes[n], &fl);
	if (ret == 1)
		locks_delete_block(&fl);
	return ret;
}

int lkx_owner_refs(void) { return owner_refs; }

bool lkx_leases_conflict(unsigned int lease_flags, int lease_type, unsigned int breaker_flags, int breaker_type)
{
	struct file_lock lease, breaker;

	locks_init_lock(&lease);
	locks_init_lock(&breaker);
	lease.fl_flags = lease_flags;
	lease.fl_type = (unsigned char)lease_type;
	breaker.fl_flags = breaker_flags;
	breaker.fl_type = (unsigned char)breaker_type;
	return leases_conflict(&lease, &breaker);
}

void lkx_free_context(int n) { locks_free_lock_context(&lkx_inodes[n]); }
bool lkx_has_context(int n) { return lkx_inodes[n].i_flctx != nullptr; }
bool lkx_get_context(int n, int type) { return locks_get_lock_context(&lkx_inodes[n], type) != nullptr; }

} /* extern "C" */
