// SPDX-License-Identifier: GPL-2.0
/*
 * Epoll instances: creation of the "[eventpoll]" file, its poll, fdinfo
 * and release, the per-user watch limit "fs/epoll/max_user_watches", and
 * the caches of items and hooks.
 */
#include <norva/anon_inodes.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/sysctl.h>
#include "eventpoll.h"

DEFINE_MUTEX(epmutex);
long max_user_watches;

static __poll_t ep_eventpoll_poll(struct file *file, poll_table *wait)
{
	struct eventpoll *ep = static_cast<struct eventpoll *>(file->private_data);
	int depth = 0;

	poll_wait(file, &ep->poll_wait, wait);
	return ep_scan_ready_list(ep, ep_read_events_proc, &depth, depth, false);
}

static void ep_free(struct eventpoll *ep)
{
	struct rb_node *rbp;

	if (waitqueue_active(&ep->poll_wait))
		wake_up_poll(&ep->poll_wait, EPOLLIN);

	/* epmutex keeps eventpoll_release_file off the items while they go. */
	nv::guard<struct mutex> g(&epmutex);
	for (rbp = rb_first_cached(&ep->rbr); rbp; rbp = rb_next(rbp)) {
		ep_unregister_pollwait(ep, rb_entry(rbp, struct epitem, rbn));
		cond_resched();
	}
	{
		nv::guard<struct mutex> m(&ep->mtx);
		while ((rbp = rb_first_cached(&ep->rbr)) != nullptr) {
			ep_remove(ep, rb_entry(rbp, struct epitem, rbn));
			cond_resched();
		}
	}
	g.unlock();
	free_uid(ep->user);
	kfree(ep);
}

static int ep_eventpoll_release(struct inode *inode, struct file *file)
{
	if (file->private_data)
		ep_free(static_cast<struct eventpoll *>(file->private_data));
	return 0;
}

static void ep_show_fdinfo(struct seq_file *m, struct file *f)
{
	struct eventpoll *ep = static_cast<struct eventpoll *>(f->private_data);

	nv::guard<struct mutex> g(&ep->mtx);
	for (struct rb_node *rbp = rb_first_cached(&ep->rbr); rbp; rbp = rb_next(rbp)) {
		struct epitem *epi = rb_entry(rbp, struct epitem, rbn);
		struct inode *inode = file_inode(epi->ffd.file);

		seq_printf(m, "tfd: %8d events: %8x data: %16llx  pos:%lli ino:%lx sdev:%x\n",
			   epi->ffd.fd, epi->event.events, (unsigned long long)epi->event.data,
			   (long long)epi->ffd.file->f_pos, inode->i_ino, inode->i_sb->s_dev);
		if (seq_has_overflowed(m))
			break;
	}
}

static const struct file_operations eventpoll_fops = {
	.llseek = noop_llseek,
	.poll = ep_eventpoll_poll,
	.release = ep_eventpoll_release,
	.show_fdinfo = ep_show_fdinfo,
};

extern "C" bool is_file_epoll(struct file *f)
{
	return f->f_op == &eventpoll_fops;
}

static int do_epoll_create(int flags)
{
	struct eventpoll *ep;
	struct file *file;
	int fd;

	if (flags & ~EPOLL_CLOEXEC)
		return -EINVAL;
	ep = static_cast<struct eventpoll *>(kzalloc(sizeof(*ep), GFP_KERNEL));
	if (!ep)
		return -ENOMEM;
	mutex_init(&ep->mtx);
	init_waitqueue_head(&ep->wq);
	init_waitqueue_head(&ep->poll_wait);
	{
		nv::guard<spinlock_t, nv::irq> g(&ep->wq.lock);
		INIT_LIST_HEAD(&ep->rdllist);
		ep->ovflist = EP_UNACTIVE_PTR;
	}
	ep->rbr = RB_ROOT_CACHED;
	ep->user = get_uid(current_user());

	fd = get_unused_fd_flags(O_RDWR | (flags & O_CLOEXEC));
	if (fd < 0)
		goto out_free;
	file = anon_inode_getfile("[eventpoll]", &eventpoll_fops, ep, O_RDWR | (flags & O_CLOEXEC));
	if (IS_ERR(file)) {
		put_unused_fd((unsigned int)fd);
		fd = (int)PTR_ERR(file);
		goto out_free;
	}
	ep->file = file;
	fd_install((unsigned int)fd, file);
	return fd;

out_free:
	free_uid(ep->user);
	kfree(ep);
	return fd;
}

extern "C" long sys_epoll_create1(int flags)
{
	return do_epoll_create(flags);
}

extern "C" long sys_epoll_create(int size)
{
	if (size <= 0)
		return -EINVAL;
	return do_epoll_create(0);
}

static unsigned long long_zero;
static unsigned long long_max = 0x7FFFFFFF;

static struct ctl_table epoll_table[] = {
	{
		.procname = "max_user_watches",
		.data = &max_user_watches,
		.maxlen = sizeof(max_user_watches),
		.mode = 0644,
		.proc_handler = proc_doulongvec_minmax,
		.extra1 = &long_zero,
		.extra2 = &long_max,
	},
	{}
};

static int __init eventpoll_init(void)
{
	/* 4 % of low memory, over the bytes of one watch (an item and one hook). */
	u32 low = (u32)(totalram_pages - totalhigh_pages);

	max_user_watches = (long)((low / 25) * (u32)PAGE_SIZE / 116u);
	ep_caches_init();
	register_sysctl("fs/epoll", epoll_table);
	return 0;
}
fs_initcall(eventpoll_init);
