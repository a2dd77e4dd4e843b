// SPDX-License-Identifier: GPL-2.0
/*
 * The checks of an insertion that may link epoll sets: a set must not
 * watch itself through other sets (a loop), sets may nest at most
 * EP_MAX_NESTS further levels, and no watched file may reach too many
 * unwatched sets through chains of a given length (1000, 500, 100, 50
 * and 10 for lengths 1 to 5), which bounds the work of one wake-up.
 * All of it runs under epmutex.
 */
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/list.h>
#include <norva/printk.h>
#include <norva/rculist.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include "eventpoll.h"

/* The calls in progress: a repeated (ctx, cookie) is a loop, too many of one ctx too deep. */
struct nested_call_node {
	struct list_head llink;
	void *cookie;
	void *ctx;
};

static DEFINE_SPINLOCK(nested_calls_lock);
static LIST_HEAD(nested_calls);

/* Non-epoll files whose wake-up paths the insertion must check; each holds a reference. */
static LIST_HEAD(tfile_check_list);

u64 loop_check_gen;

static int path_count[EP_MAX_NESTS + 1];
static const int path_limits[EP_MAX_NESTS + 1] = { 1000, 500, 100, 50, 10 };

typedef int (*ep_nested_proc)(void *priv, void *cookie, int call_nests);

static int ep_call_nested(ep_nested_proc nproc, void *priv, void *cookie, void *ctx)
{
	struct nested_call_node tnode, *tncur;
	int call_nests = 0, error;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&nested_calls_lock);
		list_for_each_entry(tncur, &nested_calls, llink) {
			if (tncur->ctx == ctx && (tncur->cookie == cookie || ++call_nests > EP_MAX_NESTS))
				return -1;
		}
		tnode.ctx = ctx;
		tnode.cookie = cookie;
		list_add(&tnode.llink, &nested_calls);
	}
	error = nproc(priv, cookie, call_nests);
	nv::guard<spinlock_t, nv::irqsave> g(&nested_calls_lock);
	list_del(&tnode.llink);
	return error;
}

void ep_tfile_check_add(struct file *file)
{
	if (list_empty(&file->f_tfile_llink) && get_file_rcu(file))
		list_add(&file->f_tfile_llink, &tfile_check_list);
}

void clear_tfile_check_list(void)
{
	while (!list_empty(&tfile_check_list)) {
		struct file *file = list_first_entry(&tfile_check_list, struct file, f_tfile_llink);
		list_del_init(&file->f_tfile_llink);
		fput(file);
	}
}

/* Visits the set of file and, below it, every set it watches not yet visited. */
static int ep_loop_check_proc(void *priv, void *cookie, int call_nests) __no_thread_safety_analysis
{
	struct file *file = static_cast<struct file *>(priv);
	struct eventpoll *ep = static_cast<struct eventpoll *>(file->private_data);
	int error = 0;

	/* Called under epmutex through ep_call_nested, which the analysis cannot follow. */
	nv::guard<struct mutex> g(&ep->mtx);
	ep->gen = loop_check_gen;
	for (struct rb_node *rbp = rb_first_cached(&ep->rbr); rbp; rbp = rb_next(rbp)) {
		struct epitem *epi = rb_entry(rbp, struct epitem, rbn);
		struct file *child = epi->ffd.file;

		if (is_file_epoll(child)) {
			struct eventpoll *ep_tovisit = static_cast<struct eventpoll *>(child->private_data);
			if (ep_tovisit->gen == loop_check_gen)
				continue;
			error = ep_call_nested(ep_loop_check_proc, child, ep_tovisit, current);
			if (error)
				break;
		} else {
			/* Its wake-up paths change with this insertion: check them after it. */
			ep_tfile_check_add(child);
		}
	}
	return error;
}

int ep_loop_check(struct eventpoll *ep, struct file *file)
{
	return ep_call_nested(ep_loop_check_proc, file, ep, current);
}

static int path_count_inc(int nests)
{
	/* Direct watches are not limited. */
	if (nests == 0)
		return 0;
	if (++path_count[nests] > path_limits[nests])
		return -1;
	return 0;
}

/* Counts the paths from file up to sets nobody watches, by length. */
static int reverse_path_check_proc(void *priv, void *cookie, int call_nests)
{
	struct file *file = static_cast<struct file *>(priv);
	struct epitem *epi;
	int error = 0;

	rcu_read_lock();
	list_for_each_entry_rcu(epi, &file->f_ep_links, fllink) {
		struct file *child = epi->ep->file;

		if (!is_file_epoll(child)) {
			printk(KERN_ERR "reverse_path_check_proc: file is not an ep!\n");
			continue;
		}
		if (list_empty(&child->f_ep_links))
			error = path_count_inc(call_nests);
		else
			error = ep_call_nested(reverse_path_check_proc, child, child, current);
		if (error)
			break;
	}
	rcu_read_unlock();
	return error;
}

int reverse_path_check(void)
{
	struct file *file;

	list_for_each_entry(file, &tfile_check_list, f_tfile_llink) {
		for (int i = 0; i <= EP_MAX_NESTS; i++)
			path_count[i] = 0;
		if (ep_call_nested(reverse_path_check_proc, file, file, current))
			return -1;
	}
	return 0;
}
