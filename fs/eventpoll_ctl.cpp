// SPDX-License-Identifier: GPL-2.0
/*
 * Adding, modifying and removing watched files: epoll_ctl, the release of
 * a watched file at its final close, and the lookup of an item's file for
 * the comparison system call.
 *
 * Adding a plain file to a set nobody watches takes the fast path under
 * the set's mtx alone; an insertion that may link sets takes epmutex and
 * runs the loop and wake-up path checks.
 */
#include <norva/capability.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/scope_exit.h>
#include <norva/uaccess.h>
#include "eventpoll.h"

extern "C" void eventpoll_release_file(struct file *file)
{
	struct epitem *epi, *next;

	nv::guard<struct mutex> g(&epmutex);
	list_for_each_entry_safe(epi, next, &file->f_ep_links, fllink) {
		struct eventpoll *ep = epi->ep;
		nv::guard<struct mutex> m(&ep->mtx);
		ep_remove(ep, epi);
	}
}

extern "C" struct file *get_epoll_tfile_raw_ptr(struct file *file, int tfd, unsigned long toff)
{
	if (!is_file_epoll(file))
		return static_cast<struct file *>(ERR_PTR(-EINVAL));
	struct eventpoll *ep = static_cast<struct eventpoll *>(file->private_data);

	nv::guard<struct mutex> g(&ep->mtx);
	for (struct rb_node *rbp = rb_first_cached(&ep->rbr); rbp; rbp = rb_next(rbp)) {
		struct epitem *epi = rb_entry(rbp, struct epitem, rbn);
		if (epi->ffd.fd == tfd && toff-- == 0)
			return epi->ffd.file;
	}
	return static_cast<struct file *>(ERR_PTR(-ENOENT));
}

/* The operation on the item set, with ep's mtx (and a nested target's) held. */
static int ep_ctl_locked(struct eventpoll *ep, int op, struct file *tfile, int fd,
			 struct epoll_event *epds, bool full_check) __requires(&ep->mtx)
{
	struct epitem *epi = ep_find(ep, tfile, fd);

	switch (op) {
	case EPOLL_CTL_ADD:
		if (epi)
			return -EEXIST;
		epds->events |= EPOLLERR | EPOLLHUP;
		return ep_insert(ep, epds, tfile, fd, full_check);
	case EPOLL_CTL_DEL:
		return epi ? ep_remove(ep, epi) : -ENOENT;
	case EPOLL_CTL_MOD:
		if (!epi)
			return -ENOENT;
		if (epi->event.events & EPOLLEXCLUSIVE)
			return -EINVAL;
		epds->events |= EPOLLERR | EPOLLHUP;
		return ep_modify(ep, epi, epds);
	}
	return -EINVAL;
}

/*
 * Locks ep (and a watched epoll target, nested) around the operation; with
 * full_check, under epmutex after the loop check. The locks are taken on
 * conditions the analysis cannot follow.
 */
static int do_epoll_ctl_locked(struct eventpoll *ep, int op, struct file *tfile, int fd,
			       struct epoll_event *epds) __no_thread_safety_analysis
{
	struct eventpoll *tep = is_file_epoll(tfile) ? static_cast<struct eventpoll *>(tfile->private_data) : nullptr;
	bool full_check = false;
	int error;

	mutex_lock(&ep->mtx);
	if (op == EPOLL_CTL_ADD &&
	    (!list_empty(&ep->file->f_ep_links) || ep->gen == loop_check_gen || tep)) {
		full_check = true;
		mutex_unlock(&ep->mtx);
		mutex_lock(&epmutex);
		if (tep) {
			if (ep_loop_check(ep, tfile)) {
				error = -ELOOP;
				goto out_epmutex;
			}
		} else {
			ep_tfile_check_add(tfile);
		}
		mutex_lock(&ep->mtx);
		if (tep)
			mutex_lock(&tep->mtx);
	}

	error = ep_ctl_locked(ep, op, tfile, fd, epds, full_check);

	if (tep && full_check)
		mutex_unlock(&tep->mtx);
	mutex_unlock(&ep->mtx);
	if (!full_check)
		return error;
out_epmutex:
	clear_tfile_check_list();
	loop_check_gen++;
	mutex_unlock(&epmutex);
	return error;
}

/* Whether the exclusive flag is used where it may not be. */
static bool ep_exclusive_misused(int op, struct file *tfile, const struct epoll_event *epds)
{
	if (!(epds->events & EPOLLEXCLUSIVE))
		return false;
	return op == EPOLL_CTL_MOD || is_file_epoll(tfile) || (epds->events & ~EPOLLEXCLUSIVE_OK_BITS);
}

extern "C" long sys_epoll_ctl(int epfd, int op, int fd, struct epoll_event __user *event)
{
	struct epoll_event epds = {};

	if (op != EPOLL_CTL_DEL && copy_from_user(&epds, event, sizeof(epds)))
		return -EFAULT;

	struct fd f = fdget((unsigned int)epfd);
	if (!f.file)
		return -EBADF;
	auto put_f = nv::scope_exit([&] { fdput(f); });
	struct fd tf = fdget((unsigned int)fd);
	if (!tf.file)
		return -EBADF;
	auto put_tf = nv::scope_exit([&] { fdput(tf); });

	if (!tf.file->f_op->poll)
		return -EPERM;
	/* Keeping the system awake needs the right to block suspend; without it the flag goes. */
	if (op != EPOLL_CTL_DEL && (epds.events & EPOLLWAKEUP) && !capable(CAP_BLOCK_SUSPEND))
		epds.events &= ~EPOLLWAKEUP;
	if (f.file == tf.file || !is_file_epoll(f.file))
		return -EINVAL;
	if (op != EPOLL_CTL_DEL && ep_exclusive_misused(op, tf.file, &epds))
		return -EINVAL;

	return do_epoll_ctl_locked(static_cast<struct eventpoll *>(f.file->private_data), op, tf.file,
				   fd, &epds);
}
