/* SPDX-License-Identifier: GPL-2.0 */
/* The on-stack record through which a task waits for one grace period. */
#ifndef _NORVA_RCUPDATE_WAIT_H
#define _NORVA_RCUPDATE_WAIT_H

#include <norva/completion.h>
#include <norva/rcupdate.h>

struct rcu_synchronize {
	struct rcu_head head;
	struct completion completion;
};

#endif /* _NORVA_RCUPDATE_WAIT_H */
