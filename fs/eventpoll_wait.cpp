// SPDX-License-Identifier: GPL-2.0
/*
 * Collecting events: epoll_wait and epoll_pwait sleep on the set's wq as
 * exclusive waiters (the most recent first) until an item is ready, then
 * deliver the ready items, polling each again so that one no longer
 * ready is dropped. Level-triggered items go back on the ready list,
 * edge-triggered ones wait for their next wake-up, one-shot ones fall
 * silent until modified.
 */
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/hrtimer.h>
#include <norva/poll.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/scope_exit.h>
#include <norva/signal.h>
#include <norva/uaccess.h>
#include "eventpoll.h"

/* The largest count whose records fit in 2^31 - 1 bytes. */
#define EP_MAX_EVENTS (0x7FFFFFFF / (int)sizeof(struct epoll_event))

struct ep_send_events_data {
	int maxevents;
	struct epoll_event __user *events;
	int res;
};

/*
 * Runs on the scan's private list; while it runs, wake-ups go to ovflist,
 * so level-triggered items can go back on rdllist without the wq lock.
 */
static __poll_t ep_send_events_proc(struct eventpoll *ep, struct list_head *head, void *priv)
	__no_thread_safety_analysis
{
	struct ep_send_events_data *esed = static_cast<struct ep_send_events_data *>(priv);
	poll_table pt = { nullptr, 0 };
	struct epitem *epi, *tmp;

	esed->res = 0;
	list_for_each_entry_safe(epi, tmp, head, rdllink) {
		if (esed->res >= esed->maxevents)
			break;
		list_del_init(&epi->rdllink);
		__poll_t revents = ep_item_poll(epi, &pt, 1);
		if (!revents)
			continue;

		struct epoll_event __user *uevent = esed->events + esed->res;
		if (copy_to_user(&uevent->events, &revents, sizeof(uevent->events)) ||
		    copy_to_user(&uevent->data, &epi->event.data, sizeof(uevent->data))) {
			/* Still ready: it stays for the next collection. */
			list_add(&epi->rdllink, head);
			if (!esed->res)
				esed->res = -EFAULT;
			return 0;
		}
		esed->res++;
		if (epi->event.events & EPOLLONESHOT)
			WRITE_ONCE(epi->event.events, epi->event.events & EP_PRIVATE_BITS);
		else if (!(epi->event.events & EPOLLET))
			list_add_tail(&epi->rdllink, &ep->rdllist);
	}
	return 0;
}

static int ep_send_events(struct eventpoll *ep, struct epoll_event __user *events, int maxevents)
{
	struct ep_send_events_data esed = { maxevents, events, 0 };

	ep_scan_ready_list(ep, ep_send_events_proc, &esed, 0, false);
	return esed.res;
}

static int ep_poll(struct eventpoll *ep, struct epoll_event __user *events, int maxevents,
		   int timeout)
{
	int res = 0, timed_out = 0;
	bool eavail;
	u64 slack = 0;
	ktime_t expires, *to = nullptr;
	wait_queue_entry_t wait;

	if (timeout > 0) {
		struct timespec64 end_time;
		poll_select_set_timeout(&end_time, timeout / 1000, (long)(timeout % 1000) * 1000000);
		slack = select_estimate_accuracy(&end_time);
		expires = timespec64_to_ns(&end_time);
		to = &expires;
	} else if (timeout == 0) {
		timed_out = 1;
	}

	for (;;) {
		spin_lock_irq(&ep->wq.lock);
		if (!timed_out && !ep_events_available(ep)) {
			/* At the head as an exclusive waiter: the latest waiter is woken first. */
			init_waitqueue_entry(&wait, current);
			wait.flags |= WQE_EXCLUSIVE;
			__add_wait_queue(&ep->wq, &wait);
			for (;;) {
				set_current_state(ST_SLEEP);
				if (fatal_signal_pending(current)) {
					res = -EINTR;
					break;
				}
				if (ep_events_available(ep) || timed_out)
					break;
				if (signal_pending(current)) {
					res = -EINTR;
					break;
				}
				spin_unlock_irq(&ep->wq.lock);
				if (!schedule_hrtimeout_range(to, slack, HRTIMER_MODE_ABS))
					timed_out = 1;
				spin_lock_irq(&ep->wq.lock);
			}
			__remove_wait_queue(&ep->wq, &wait);
			__set_current_state(ST_RUN);
		}
		eavail = ep_events_available(ep);
		spin_unlock_irq(&ep->wq.lock);

		if (res || !eavail)
			return res;
		res = ep_send_events(ep, events, maxevents);
		/* Every ready item had gone quiet: wait again while time remains. */
		if (res || timed_out)
			return res;
	}
}

static int do_epoll_wait(int epfd, struct epoll_event __user *events, int maxevents, int timeout)
{
	if (maxevents <= 0 || maxevents > EP_MAX_EVENTS)
		return -EINVAL;
	if (!access_ok(events, (unsigned long)maxevents * sizeof(struct epoll_event)))
		return -EFAULT;

	struct fd f = fdget((unsigned int)epfd);
	if (!f.file)
		return -EBADF;
	auto put = nv::scope_exit([&] { fdput(f); });
	if (!is_file_epoll(f.file))
		return -EINVAL;
	return ep_poll(static_cast<struct eventpoll *>(f.file->private_data), events, maxevents, timeout);
}

extern "C" long sys_epoll_wait(int epfd, struct epoll_event __user *events, int maxevents, int timeout)
{
	return do_epoll_wait(epfd, events, maxevents, timeout);
}

extern "C" long sys_epoll_pwait(int epfd, struct epoll_event __user *events, int maxevents,
				int timeout, const sigset_t __user *sigmask, size_t sigsetsize)
{
	sigset_t ksigmask;
	int error;

	if (!sigmask)
		return do_epoll_wait(epfd, events, maxevents, timeout);
	if (sigsetsize != sizeof(sigset_t))
		return -EINVAL;
	if (copy_from_user(&ksigmask, sigmask, sizeof(ksigmask)))
		return -EFAULT;
	current->saved_sigmask = current->blocked;
	set_current_blocked(&ksigmask);

	error = do_epoll_wait(epfd, events, maxevents, timeout);

	if (error == -EINTR) {
		/* The caller's mask comes back after the signal's handler has run. */
		WARN_ON_ONCE(!signal_pending(current));
		set_tsk_thread_flag(current, TIF_RESTORE_SIGMASK);
	} else {
		set_current_blocked(&current->saved_sigmask);
	}
	return error;
}
