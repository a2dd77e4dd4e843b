/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Poll tables: a file's poll operation registers the wait queues whose
 * wake-up may change its readiness with poll_wait, then returns its mask of
 * EPOLL* bits.
 *
 *   poll_wait(file, &dev->read_wait, wait);
 *   return dev->ready ? EPOLLIN | EPOLLRDNORM : 0;
 *
 * select and poll queue one entry per registered queue in a poll_wqueues
 * (18 inline, then page-sized chunks) and sleep until an entry is woken or
 * the deadline passes.
 */
#ifndef _NORVA_POLL_H
#define _NORVA_POLL_H

#include <norva/fs.h>
#include <norva/ktime.h>
#include <norva/signal_types.h>
#include <norva/time64.h>
#include <norva/wait.h>
#include <uapi/norva/eventpoll.h>
#include <uapi/norva/poll.h>
#include <uapi/norva/time.h>

typedef void (*poll_queue_proc)(struct file *file, struct wait_queue_head *whead,
				struct poll_table_struct *pt);

/* The poller's record: its queueing routine (none: nothing to register) and the events asked for. */
typedef struct poll_table_struct {
	poll_queue_proc _qproc;
	__poll_t _key;
} poll_table;

static inline void poll_wait(struct file *filp, struct wait_queue_head *wait_address, poll_table *p)
{
	if (p && p->_qproc && wait_address)
		p->_qproc(filp, wait_address, p);
}

/* The mask of a file without a poll operation. */
#define DEFAULT_POLLMASK (EPOLLIN | EPOLLOUT | EPOLLRDNORM | EPOLLWRNORM)
/* Asks the file to busy-poll (network sockets). */
#define POLL_BUSY_LOOP 0x8000

#define N_INLINE_POLL_ENTRIES 18

struct poll_table_entry {
	struct file *filp;
	__poll_t key;
	wait_queue_entry_t wait;
	wait_queue_head_t *wait_address;
};

struct poll_wqueues {
	poll_table pt;
	struct poll_table_page *table;
	struct task_struct *polling_task;
	int triggered;
	int error;
	int inline_index;
	struct poll_table_entry inline_entries[N_INLINE_POLL_ENTRIES];
};

/* select's six bitmaps (three in, three out) in one buffer. */
typedef struct {
	unsigned long *in, *out, *ex;
	unsigned long *res_in, *res_out, *res_ex;
} fd_set_bits;

struct restart_block;

__BEGIN_DECLS
void poll_initwait(struct poll_wqueues *pwq);
void poll_freewait(struct poll_wqueues *pwq);
/* Sleeps until an entry is woken (-EINTR) or the absolute deadline passes (0). */
int poll_schedule_timeout(struct poll_wqueues *pwq, int state, ktime_t *expires, unsigned long slack);
/* The timer slack for a deadline, in nanoseconds. */
u64 select_estimate_accuracy(struct timespec64 *tv);
/* A deadline of now + the timeout in to; {0, 0} for a zero timeout. 0 or -EINVAL. */
int poll_select_set_timeout(struct timespec64 *to, time64_t sec, long nsec);

/* Writes the time left to the user's timeout (a timeval when timeval is set); the result, or -EINTR for a restart that cannot be written. */
int poll_select_copy_remaining(struct timespec64 *end_time, void __user *p, int timeval, int ret);
/* The signal set of pselect6 and ppoll: checks size and record; 0 without a set. */
int poll_install_sigmask(const sigset_t __user *sigmask, size_t sigsetsize);

int do_select(int n, fd_set_bits *fds, struct timespec64 *end_time);
int core_sys_select(int n, void __user *inp, void __user *outp, void __user *exp,
		    struct timespec64 *end_time);
int kern_select(int n, void __user *inp, void __user *outp, void __user *exp,
		struct timeval __user *tvp);
int do_sys_poll(struct pollfd __user *ufds, unsigned int nfds, struct timespec64 *end_time);
long do_restart_poll(struct restart_block *restart_block);

long sys_select(int n, void __user *inp, void __user *outp, void __user *exp,
		struct timeval __user *tvp);
long sys_pselect6(int n, void __user *inp, void __user *outp, void __user *exp,
		  struct timespec __user *tsp, void __user *sig);
long sys_poll(struct pollfd __user *ufds, unsigned int nfds, int timeout_msecs);
long sys_ppoll(struct pollfd __user *ufds, unsigned int nfds, struct timespec __user *tsp,
	       const sigset_t __user *sigmask, size_t sigsetsize);
__END_DECLS

#endif /* _NORVA_POLL_H */
