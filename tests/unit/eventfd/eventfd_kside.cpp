// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the event-counter tests: anonymous files are fixture
 * files in a small table, and a recording wait entry stands for a kernel
 * user (an epoll item, an I/O completion waiter) on the counter's queue.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/eventfd.h>
#include <norva/fcntl.h>
#include <norva/fs.h>
#include <norva/poll.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/string.h>
#include <norva/wait.h>

#include "eventfd_view.h"

static struct file files[32];
static int nfiles;
static struct eventfd_ctx *held[32];

static wait_queue_entry_t recorder;
static int wakeups;
static unsigned int last_key;
static int chain = -1;
static unsigned long long chain_result;

extern "C" {

/* The services of the blocking paths and fdinfo, which these tests do not take. */
static struct task_struct fixture_task;
struct task_struct *get_current(void)
{
	return &fixture_task;
}
void schedule(void) {}
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags)
{
	return 0;
}
loff_t noop_llseek(struct file *file, loff_t offset, int whence)
{
	return file->f_pos;
}
void seq_printf(struct seq_file *m, const char *fmt, ...) {}

int anon_inode_getfd(const char *name, const struct file_operations *fops, void *priv, int flags)
{
	if (nfiles == 32)
		return -EMFILE;
	struct file *f = &files[nfiles];
	memset(f, 0, sizeof(*f));
	f->f_op = fops;
	f->private_data = priv;
	f->f_flags = (unsigned int)flags;
	return nfiles++;
}

int evh_create(unsigned int count, int flags)
{
	return (int)sys_eventfd2(count, flags | EFD_NONBLOCK);
}

long evh_read(int fd, unsigned long long *value)
{
	return files[fd].f_op->read(&files[fd], reinterpret_cast<char *>(value), 8, nullptr);
}

long evh_write(int fd, unsigned long long value)
{
	return files[fd].f_op->write(&files[fd], reinterpret_cast<const char *>(&value), 8, nullptr);
}

unsigned int evh_poll(int fd)
{
	return files[fd].f_op->poll(&files[fd], nullptr);
}

unsigned long long evh_signal(int fd, uint64_t n)
{
	struct eventfd_ctx *ctx = held[fd] ? held[fd] : eventfd_ctx_fileget(&files[fd]);
	unsigned long long added = eventfd_signal(ctx, n);
	if (!held[fd])
		eventfd_ctx_put(ctx);
	return added;
}

int evh_get(int fd)
{
	struct eventfd_ctx *ctx = eventfd_ctx_fileget(&files[fd]);
	if (IS_ERR(ctx))
		return (int)PTR_ERR(ctx);
	held[fd] = ctx;
	return 0;
}

void evh_put(int fd)
{
	eventfd_ctx_put(held[fd]);
	held[fd] = nullptr;
}

void evh_release(int fd)
{
	files[fd].f_op->release(nullptr, &files[fd]);
}

long evh_fileget_other(void)
{
	static const struct file_operations other_fops = {};
	struct file other;
	memset(&other, 0, sizeof(other));
	other.f_op = &other_fops;
	return PTR_ERR(eventfd_ctx_fileget(&other));
}

/* A poll table that keeps the queue the file registers. */
struct grab_table {
	poll_table pt;
	wait_queue_head_t *wqh;
};

static void grab_queue(struct file *file, wait_queue_head_t *wqh, poll_table *pt)
{
	container_of(pt, struct grab_table, pt)->wqh = wqh;
}

static int record(wait_queue_entry_t *wait, unsigned mode, int flags, void *key)
{
	wakeups++;
	last_key = (unsigned int)(unsigned long)key;
	if (chain >= 0)
		chain_result = evh_signal(chain, 1);
	return 0;
}

void evh_hook(int fd, int chain_fd)
{
	struct grab_table grab = { { grab_queue, 0 }, nullptr };

	/* The counter's queue, as a poller finds it. */
	files[fd].f_op->poll(&files[fd], &grab.pt);
	wakeups = 0;
	last_key = 0;
	chain = chain_fd;
	chain_result = ~0ULL;
	init_waitqueue_func_entry(&recorder, record);
	add_wait_queue(grab.wqh, &recorder);
}

int evh_wakeups(void)
{
	return wakeups;
}

unsigned int evh_last_key(void)
{
	return last_key;
}

unsigned long long evh_chain_result(void)
{
	return chain_result;
}

int evh_unhook(int fd, unsigned long long *cnt)
{
	struct eventfd_ctx *ctx = eventfd_ctx_fileget(&files[fd]);
	u64 c = 0;
	int ret = eventfd_ctx_remove_wait_queue(ctx, &recorder, &c);
	eventfd_ctx_put(ctx);
	*cnt = c;
	return ret;
}

} /* extern "C" */
