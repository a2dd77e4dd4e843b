/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Notifier blocks: a callback that a chain calls with an event and its
 * data. Only the block itself is declared so far.
 */
#ifndef _NORVA_NOTIFIER_H
#define _NORVA_NOTIFIER_H

#include <norva/compiler.h>

#define NOTIFY_DONE 0x0000
#define NOTIFY_OK 0x0001

struct notifier_block;
typedef int (*notifier_fn_t)(struct notifier_block *nb, unsigned long action, void *data);

struct notifier_block {
	notifier_fn_t notifier_call;
	struct notifier_block *next;
	int priority;
};

#endif
