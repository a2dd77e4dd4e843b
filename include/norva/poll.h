/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Poll tables: a file's poll operation registers the wait queues whose
 * wake-up may change its readiness with poll_wait, then returns its mask of
 * EPOLL* bits.
 *
 *   poll_wait(file, &dev->read_wait, wait);
 *   return dev->ready ? EPOLLIN | EPOLLRDNORM : 0;
 */
#ifndef _NORVA_POLL_H
#define _NORVA_POLL_H

#include <norva/fs.h>
#include <norva/wait.h>
#include <uapi/norva/eventpoll.h>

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

#endif /* _NORVA_POLL_H */
