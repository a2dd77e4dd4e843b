/* SPDX-License-Identifier: GPL-2.0 */
/*
 * A running maximum or minimum over a sliding time window, kept in three
 * samples: the best, second best and third best within the window, in time
 * order. Times are unsigned 32-bit and compared by subtraction, so they may
 * wrap.
 */
#ifndef _NORVA_WIN_MINMAX_H
#define _NORVA_WIN_MINMAX_H

#include <norva/compiler.h>
#include <norva/types.h>

struct minmax_sample {
	u32 t; /* time the measurement was taken */
	u32 v; /* the measurement */
};

struct minmax {
	struct minmax_sample s[3];
};

static inline u32 minmax_get(const struct minmax *m)
{
	return m->s[0].v;
}

static inline u32 minmax_reset(struct minmax *m, u32 t, u32 meas)
{
	struct minmax_sample val = {t, meas};
	m->s[2] = m->s[1] = m->s[0] = val;
	return m->s[0].v;
}

__BEGIN_DECLS
u32 minmax_running_max(struct minmax *m, u32 win, u32 t, u32 meas);
u32 minmax_running_min(struct minmax *m, u32 win, u32 t, u32 meas);
__END_DECLS

#endif
