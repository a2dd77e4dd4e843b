/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Event-poll sets: an epoll file ("[eventpoll]") watches other files and
 * reports which are ready. Readiness is pushed by the watched files' wait
 * queues onto the set's ready list; epoll files may watch epoll files,
 * with loops and deep or wide wake-up chains refused at insertion.
 *
 * The VFS calls eventpoll_release at the final close of every file.
 */
#ifndef _NORVA_EVENTPOLL_H
#define _NORVA_EVENTPOLL_H

#include <norva/compiler.h>
#include <norva/fs.h>
#include <norva/list.h>
#include <norva/signal_types.h>
#include <uapi/norva/eventpoll.h>

__BEGIN_DECLS
/* A watched file is finally closed: remove its items from every set. */
void eventpoll_release_file(struct file *file);
/* The file of the toff-th item (tree order) with descriptor tfd; ERR_PTR(-EINVAL or -ENOENT). */
struct file *get_epoll_tfile_raw_ptr(struct file *file, int tfd, unsigned long toff);
bool is_file_epoll(struct file *f);

long sys_epoll_create1(int flags);
long sys_epoll_create(int size);
long sys_epoll_ctl(int epfd, int op, int fd, struct epoll_event __user *event);
long sys_epoll_wait(int epfd, struct epoll_event __user *events, int maxevents, int timeout);
long sys_epoll_pwait(int epfd, struct epoll_event __user *events, int maxevents, int timeout,
		     const sigset_t __user *sigmask, size_t sigsetsize);
__END_DECLS

static inline void eventpoll_release(struct file *file)
{
	/* No set can watch the file any more; one that still does is told now. */
	if (likely(list_empty_careful(&file->f_ep_links)))
		return;
	eventpoll_release_file(file);
}

#endif /* _NORVA_EVENTPOLL_H */
