/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Waiting for a bit of a word to clear, or for a variable to change, on a
 * shared table of 256 wait queues hashed by address (and bit). Every wake
 * function filters by key, so unrelated waiters sharing a queue are not
 * woken. The waker must order its change before wake_up_bit()/
 * wake_up_var() with a full barrier: the emptiness test takes no lock.
 */
#ifndef _NORVA_WAIT_BIT_H
#define _NORVA_WAIT_BIT_H

#include <norva/wait.h>

struct wait_bit_key {
	void *flags;
	int bit_nr;
	unsigned long timeout;
};

struct wait_bit_queue_entry {
	struct wait_bit_key key;
	struct wait_queue_entry wq_entry;
};

#define WAIT_ATOMIC_T_BIT_NR -1

typedef int wait_bit_action_f(struct wait_bit_key *key, int mode);

__BEGIN_DECLS
void wait_bit_init(void);
wait_queue_head_t *bit_waitqueue(void *word, int bit);
wait_queue_head_t *__var_waitqueue(void *p);
int wake_bit_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key);
int var_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key);
void init_wait_var_entry(struct wait_bit_queue_entry *wbq_entry, void *var, int flags);
void __wake_up_bit(struct wait_queue_head *wq_head, void *word, int bit);
void wake_up_bit(void *word, int bit);
void wake_up_var(void *var);
int __wait_on_bit(struct wait_queue_head *wq_head, struct wait_bit_queue_entry *wbq_entry,
		  wait_bit_action_f *action, unsigned int mode);
int __wait_on_bit_lock(struct wait_queue_head *wq_head, struct wait_bit_queue_entry *wbq_entry,
		       wait_bit_action_f *action, unsigned int mode);
int out_of_line_wait_on_bit(void *word, int bit, wait_bit_action_f *action, unsigned int mode);
int out_of_line_wait_on_bit_timeout(void *word, int bit, wait_bit_action_f *action,
				    unsigned int mode, unsigned long timeout);
int out_of_line_wait_on_bit_lock(void *word, int bit, wait_bit_action_f *action, unsigned int mode);
int bit_wait(struct wait_bit_key *key, int mode);
int bit_wait_io(struct wait_bit_key *key, int mode);
int bit_wait_timeout(struct wait_bit_key *key, int mode);
int bit_wait_io_timeout(struct wait_bit_key *key, int mode);
__END_DECLS

#define __WAIT_BIT_KEY_INITIALIZER(word, bit) { .flags = (word), .bit_nr = (bit), .timeout = 0 }

/* Sleeps (ST_DEEP) until the variable's condition holds. */
#define wait_var_event(var, condition)                                         \
	do {                                                                       \
		_cond_resched();                                                       \
		if (condition)                                                         \
			break;                                                             \
		wait_queue_head_t *__wq_head = __var_waitqueue(var);                   \
		struct wait_bit_queue_entry __wbq_entry;                               \
		init_wait_var_entry(&__wbq_entry, var, 0);                             \
		for (;;) {                                                             \
			prepare_to_wait_event(__wq_head, &__wbq_entry.wq_entry, ST_DEEP);  \
			if (condition)                                                     \
				break;                                                         \
			schedule();                                                        \
		}                                                                      \
		finish_wait(__wq_head, &__wbq_entry.wq_entry);                         \
	} while (0)

#endif
