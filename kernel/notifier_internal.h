/* SPDX-License-Identifier: GPL-2.0 */
/* The list operations every kind of notifier chain shares. */
#ifndef _KERNEL_NOTIFIER_INTERNAL_H
#define _KERNEL_NOTIFIER_INTERNAL_H

struct notifier_block;

/* Links n in priority order, after blocks of equal priority; 0. */
int notifier_chain_register(struct notifier_block **nl, struct notifier_block *n);
/* The same, unless n is already on the chain; 0. */
int notifier_chain_cond_register(struct notifier_block **nl, struct notifier_block *n);
/* 0, or -ENOENT when n is not on the chain. */
int notifier_chain_unregister(struct notifier_block **nl, struct notifier_block *n);
/*
 * Calls at most nr_to_call blocks (-1: all), counting each in *nr_calls
 * (when given), until one returns NOTIFY_STOP_MASK; the last result, or
 * NOTIFY_DONE when none ran.
 */
int notifier_call_chain(struct notifier_block **nl, unsigned long val, void *v, int nr_to_call,
			int *nr_calls);

#endif
