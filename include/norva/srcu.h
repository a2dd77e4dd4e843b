/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sleepable read-copy update: readers may sleep inside a read-side
 * section; an updater's synchronize_srcu waits until every reader that
 * started before it has left.
 *
 *   idx = srcu_read_lock(&ss);  ...may sleep...  srcu_read_unlock(&ss, idx);
 *   unlink(obj); synchronize_srcu(&ss); free(obj);
 *
 * Readers count themselves in one of two counters chosen by the domain's
 * index; an updater flips the index and waits for the old counter to drain,
 * twice, so a reader that read the index just before a flip is waited for.
 */
#ifndef _NORVA_SRCU_H
#define _NORVA_SRCU_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/mutex.h>
#include <norva/rcupdate.h>
#include <norva/types.h>

struct srcu_struct {
	atomic_t readers[2];
	unsigned int idx; /* counter of new readers: idx & 1 */
	struct mutex gp_mutex; /* one updater flips at a time */
};

/* A read of an SRCU-protected pointer inside a read-side section of ssp. */
#define srcu_dereference(p, ssp) rcu_dereference_raw(p)

__BEGIN_DECLS
int init_srcu_struct(struct srcu_struct *ssp);
int srcu_read_lock(struct srcu_struct *ssp);
void srcu_read_unlock(struct srcu_struct *ssp, int idx);
void synchronize_srcu(struct srcu_struct *ssp);
__END_DECLS

#endif /* _NORVA_SRCU_H */
