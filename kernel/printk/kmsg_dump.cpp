// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-message dumpers. The list is walked under RCU (the panic path
 * takes no lock); changes take dump_list_lock, and removal waits for a
 * grace period so that a running kmsg_dump no longer sees the dumper.
 * Each dumper is handed the window from the clear position to the end of
 * the log at the moment of the dump.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kmsg_dump.h>
#include <norva/list.h>
#include <norva/printk.h>
#include <norva/rculist.h>
#include <norva/rcupdate.h>
#include <norva/spinlock.h>

#include "internal.h"

static DEFINE_SPINLOCK(dump_list_lock);
static LIST_HEAD(dump_list);

/* "printk.always_kmsg_dump": dumpers also run for restarts, halts and power-offs. */
static bool always_kmsg_dump;

static int __init always_kmsg_dump_setup(char *str)
{
	always_kmsg_dump = true;
	return 1;
}
__setup("printk.always_kmsg_dump", always_kmsg_dump_setup);

extern "C" {

int kmsg_dump_register(struct kmsg_dumper *dumper)
{
	if (!dumper->dump)
		return -EINVAL;

	nv::guard<spinlock_t, nv::irqsave> g(&dump_list_lock);
	if (dumper->registered)
		return -EBUSY;
	dumper->registered = true;
	list_add_tail_rcu(&dumper->list, &dump_list);
	return 0;
}
EXPORT_SYMBOL_GPL(kmsg_dump_register);

int kmsg_dump_unregister(struct kmsg_dumper *dumper)
{
	int err = -EINVAL;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&dump_list_lock);
		if (dumper->registered) {
			dumper->registered = false;
			list_del_rcu(&dumper->list);
			err = 0;
		}
	}
	synchronize_sched();
	return err;
}
EXPORT_SYMBOL_GPL(kmsg_dump_unregister);

void kmsg_dump(enum kmsg_dump_reason reason)
{
	struct kmsg_dumper *dumper;
	unsigned long flags;

	if (reason > KMSG_DUMP_OOPS && !always_kmsg_dump)
		return;

	rcu_read_lock();
	list_for_each_entry_rcu(dumper, &dump_list, list) {
		if (dumper->max_reason && reason > dumper->max_reason)
			continue;

		dumper->active = true;

		raw_spin_lock_irqsave(&logbuf_lock, flags);
		dumper->cur_seq = clear_seq;
		dumper->cur_idx = clear_idx;
		dumper->next_seq = log_next_seq;
		dumper->next_idx = log_next_idx;
		raw_spin_unlock_irqrestore(&logbuf_lock, flags);

		dumper->dump(dumper, reason);

		dumper->active = false;
	}
	rcu_read_unlock();
}

bool kmsg_dump_get_line_nolock(struct kmsg_dumper *dumper, bool syslog, char *line, size_t size,
			       size_t *len) __requires(logbuf_lock)
{
	struct printk_log *msg;
	size_t l = 0;
	bool ret = false;

	if (!dumper->active)
		goto out;

	if (dumper->cur_seq < log_first_seq) {
		/* Messages are gone: move to the first available one. */
		dumper->cur_seq = log_first_seq;
		dumper->cur_idx = log_first_idx;
	}
	if (dumper->cur_seq >= log_next_seq)
		goto out;

	msg = log_from_idx(dumper->cur_idx);
	l = msg_print_text(msg, syslog, line, size);

	dumper->cur_idx = log_next(dumper->cur_idx);
	dumper->cur_seq++;
	ret = true;
out:
	if (len)
		*len = l;
	return ret;
}

bool kmsg_dump_get_line(struct kmsg_dumper *dumper, bool syslog, char *line, size_t size,
			size_t *len)
{
	nv::guard<raw_spinlock_t, nv::irqsave> g(&logbuf_lock);
	return kmsg_dump_get_line_nolock(dumper, syslog, line, size, len);
}
EXPORT_SYMBOL_GPL(kmsg_dump_get_line);

bool kmsg_dump_get_buffer(struct kmsg_dumper *dumper, bool syslog, char *buf, size_t size,
			  size_t *len)
{
	u64 seq, next_seq;
	u32 idx, next_idx;
	size_t l = 0;
	bool ret = false;

	if (!dumper->active)
		goto out;

	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&logbuf_lock);

		if (dumper->cur_seq < log_first_seq) {
			dumper->cur_seq = log_first_seq;
			dumper->cur_idx = log_first_idx;
		}
		if (dumper->cur_seq >= dumper->next_seq)
			goto out;

		/* The rendered length of the whole window. */
		seq = dumper->cur_seq;
		idx = dumper->cur_idx;
		while (seq < dumper->next_seq) {
			l += msg_print_text(log_from_idx(idx), syslog, nullptr, 0);
			idx = log_next(idx);
			seq++;
		}

		/* Move the start forward until the rest fits below size. */
		seq = dumper->cur_seq;
		idx = dumper->cur_idx;
		while (l >= size && seq < dumper->next_seq) {
			l -= msg_print_text(log_from_idx(idx), syslog, nullptr, 0);
			idx = log_next(idx);
			seq++;
		}

		/* The next call returns the block before this one. */
		next_seq = seq;
		next_idx = idx;

		l = 0;
		while (seq < dumper->next_seq) {
			l += msg_print_text(log_from_idx(idx), syslog, buf + l, size - l);
			idx = log_next(idx);
			seq++;
		}

		dumper->next_seq = next_seq;
		dumper->next_idx = next_idx;
		ret = true;
	}
out:
	if (len)
		*len = l;
	return ret;
}
EXPORT_SYMBOL_GPL(kmsg_dump_get_buffer);

void kmsg_dump_rewind_nolock(struct kmsg_dumper *dumper) __requires(logbuf_lock)
{
	dumper->cur_seq = clear_seq;
	dumper->cur_idx = clear_idx;
	dumper->next_seq = log_next_seq;
	dumper->next_idx = log_next_idx;
}

void kmsg_dump_rewind(struct kmsg_dumper *dumper)
{
	nv::guard<raw_spinlock_t, nv::irqsave> g(&logbuf_lock);
	kmsg_dump_rewind_nolock(dumper);
}
EXPORT_SYMBOL_GPL(kmsg_dump_rewind);

} /* extern "C" */
