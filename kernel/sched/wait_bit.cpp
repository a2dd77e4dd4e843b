// SPDX-License-Identifier: GPL-2.0
/*
 * Bit and variable waits on one shared table of 256 wait queues. A bit is
 * hashed from (word address << 5) | bit, a variable from its address; both
 * take the top 8 bits of the 32-bit product with 0x61c88647.
 */
#include "sched.h"
#include <norva/bitops.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/string.h>
#include <norva/wait_bit.h>

#define __sched __attribute__((section(".sched.text"))) noinline
#define WAIT_TABLE_BITS 8
#define WAIT_TABLE_SIZE (1 << WAIT_TABLE_BITS)
#define GOLDEN_RATIO_32 0x61C88647u

static wait_queue_head_t bit_wait_table[WAIT_TABLE_SIZE];

static inline unsigned int hash_32(u32 val)
{
	return (val * GOLDEN_RATIO_32) >> (32 - WAIT_TABLE_BITS);
}

extern "C" {

void wait_bit_init(void)
{
	for (int i = 0; i < WAIT_TABLE_SIZE; i++)
		init_waitqueue_head(bit_wait_table + i);
}

wait_queue_head_t *bit_waitqueue(void *word, int bit)
{
	u32 val = ((u32)(unsigned long)word << 5) | (u32)bit;

	return bit_wait_table + hash_32(val);
}
EXPORT_SYMBOL(bit_waitqueue);

wait_queue_head_t *__var_waitqueue(void *p)
{
	return bit_wait_table + hash_32((u32)(unsigned long)p);
}
EXPORT_SYMBOL(__var_waitqueue);

int wake_bit_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *arg)
{
	struct wait_bit_key *key = (struct wait_bit_key *)arg;
	struct wait_bit_queue_entry *wait_bit =
		container_of(wq_entry, struct wait_bit_queue_entry, wq_entry);

	if (wait_bit->key.flags != key->flags || wait_bit->key.bit_nr != key->bit_nr ||
	    test_bit((unsigned int)key->bit_nr, (const volatile unsigned long *)key->flags))
		return 0;
	return autoremove_wake_function(wq_entry, mode, sync, key);
}
EXPORT_SYMBOL(wake_bit_function);

int var_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *arg)
{
	struct wait_bit_key *key = (struct wait_bit_key *)arg;
	struct wait_bit_queue_entry *wbq_entry =
		container_of(wq_entry, struct wait_bit_queue_entry, wq_entry);

	if (wbq_entry->key.flags != key->flags || wbq_entry->key.bit_nr != key->bit_nr)
		return 0;
	return autoremove_wake_function(wq_entry, mode, sync, key);
}

void init_wait_var_entry(struct wait_bit_queue_entry *wbq_entry, void *var, int flags)
{
	memset(wbq_entry, 0, sizeof(*wbq_entry));
	wbq_entry->key.flags = var;
	wbq_entry->key.bit_nr = -1;
	wbq_entry->key.timeout = 0;
	wbq_entry->wq_entry.flags = (unsigned int)flags;
	wbq_entry->wq_entry.private_ = current;
	wbq_entry->wq_entry.func = var_wake_function;
	INIT_LIST_HEAD(&wbq_entry->wq_entry.entry);
}
EXPORT_SYMBOL(init_wait_var_entry);

void __wake_up_bit(struct wait_queue_head *wq_head, void *word, int bit)
{
	struct wait_bit_key key = __WAIT_BIT_KEY_INITIALIZER(word, bit);

	if (waitqueue_active(wq_head))
		__wake_up(wq_head, ST_NORMAL, 1, &key);
}
EXPORT_SYMBOL(__wake_up_bit);

void wake_up_bit(void *word, int bit)
{
	__wake_up_bit(bit_waitqueue(word, bit), word, bit);
}
EXPORT_SYMBOL(wake_up_bit);

void wake_up_var(void *var)
{
	__wake_up_bit(__var_waitqueue(var), var, -1);
}
EXPORT_SYMBOL(wake_up_var);

static inline int word_bit_set(struct wait_bit_queue_entry *wbq_entry)
{
	return test_bit((unsigned int)wbq_entry->key.bit_nr,
			(const volatile unsigned long *)wbq_entry->key.flags);
}

/* Waits until the bit is clear. */
__sched int __wait_on_bit(struct wait_queue_head *wq_head, struct wait_bit_queue_entry *wbq_entry,
			  wait_bit_action_f *action, unsigned int mode)
{
	int ret = 0;

	do {
		prepare_to_wait(wq_head, &wbq_entry->wq_entry, (int)mode);
		if (word_bit_set(wbq_entry))
			ret = (*action)(&wbq_entry->key, (int)mode);
	} while (word_bit_set(wbq_entry) && !ret);
	finish_wait(wq_head, &wbq_entry->wq_entry);
	return ret;
}
EXPORT_SYMBOL(__wait_on_bit);

/* Waits until this task sets the bit itself (the bit used as a lock). */
__sched int __wait_on_bit_lock(struct wait_queue_head *wq_head,
			       struct wait_bit_queue_entry *wbq_entry, wait_bit_action_f *action,
			       unsigned int mode)
{
	int ret = 0;

	for (;;) {
		prepare_to_wait_exclusive(wq_head, &wbq_entry->wq_entry, (int)mode);
		if (word_bit_set(wbq_entry)) {
			ret = action(&wbq_entry->key, (int)mode);
			if (ret)
				finish_wait(wq_head, &wbq_entry->wq_entry);
		}
		if (!test_and_set_bit((unsigned int)wbq_entry->key.bit_nr, wbq_entry->key.flags)) {
			if (!ret)
				finish_wait(wq_head, &wbq_entry->wq_entry);
			return 0;
		} else if (ret) {
			return ret;
		}
	}
}
EXPORT_SYMBOL(__wait_on_bit_lock);

static void init_bit_entry(struct wait_bit_queue_entry *wq_entry, void *word, int bit,
			   unsigned long timeout)
{
	wq_entry->key.flags = word;
	wq_entry->key.bit_nr = bit;
	wq_entry->key.timeout = timeout;
	wq_entry->wq_entry.flags = 0;
	wq_entry->wq_entry.private_ = current;
	wq_entry->wq_entry.func = wake_bit_function;
	INIT_LIST_HEAD(&wq_entry->wq_entry.entry);
}

__sched int out_of_line_wait_on_bit(void *word, int bit, wait_bit_action_f *action,
				    unsigned int mode)
{
	struct wait_bit_queue_entry wq_entry;

	init_bit_entry(&wq_entry, word, bit, 0);
	return __wait_on_bit(bit_waitqueue(word, bit), &wq_entry, action, mode);
}
EXPORT_SYMBOL(out_of_line_wait_on_bit);

__sched int out_of_line_wait_on_bit_timeout(void *word, int bit, wait_bit_action_f *action,
					    unsigned int mode, unsigned long timeout)
{
	struct wait_bit_queue_entry wq_entry;

	init_bit_entry(&wq_entry, word, bit, jiffies + timeout);
	return __wait_on_bit(bit_waitqueue(word, bit), &wq_entry, action, mode);
}
EXPORT_SYMBOL_GPL(out_of_line_wait_on_bit_timeout);

__sched int out_of_line_wait_on_bit_lock(void *word, int bit, wait_bit_action_f *action,
					 unsigned int mode)
{
	struct wait_bit_queue_entry wq_entry;

	init_bit_entry(&wq_entry, word, bit, 0);
	return __wait_on_bit_lock(bit_waitqueue(word, bit), &wq_entry, action, mode);
}
EXPORT_SYMBOL(out_of_line_wait_on_bit_lock);

/* After a sleep: -EINTR when a signal the sleep admits is pending. */
static int bit_wait_result(int mode)
{
	return signal_pending_state(mode, current) ? -EINTR : 0;
}

/* Sleeps until the key's deadline, or -EAGAIN when it has passed. */
static int bit_wait_until(struct wait_bit_key *word, int mode, long (*sleep)(long))
{
	unsigned long now = READ_ONCE(jiffies);

	if ((long)(now - word->timeout) >= 0)
		return -EAGAIN;
	sleep((long)(word->timeout - now));
	return bit_wait_result(mode);
}

__sched int bit_wait(struct wait_bit_key *word, int mode)
{
	schedule();
	return bit_wait_result(mode);
}
EXPORT_SYMBOL(bit_wait);

__sched int bit_wait_io(struct wait_bit_key *word, int mode)
{
	io_schedule();
	return bit_wait_result(mode);
}
EXPORT_SYMBOL(bit_wait_io);

__sched int bit_wait_timeout(struct wait_bit_key *word, int mode)
{
	return bit_wait_until(word, mode, schedule_timeout);
}
EXPORT_SYMBOL_GPL(bit_wait_timeout);

__sched int bit_wait_io_timeout(struct wait_bit_key *word, int mode)
{
	return bit_wait_until(word, mode, io_schedule_timeout);
}
EXPORT_SYMBOL_GPL(bit_wait_io_timeout);

} /* extern "C" */
