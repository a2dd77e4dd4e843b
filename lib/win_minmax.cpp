// SPDX-License-Identifier: GPL-2.0
/*
 * Windowed running maximum and minimum in three samples. A new best value
 * resets all three; a value that beats only the second or third choice
 * replaces it; and as time passes the choices move up: when the best
 * sample leaves the window the others shift forward, and a second (third)
 * choice still equal to the one before it is refreshed after a quarter
 * (half) of the window.
 */
#include <norva/export.h>
#include <norva/win_minmax.h>

static u32 minmax_subwin_update(struct minmax *m, u32 win, const struct minmax_sample *val)
{
	u32 dt = val->t - m->s[0].t;

	if (unlikely(dt > win)) {
		m->s[0] = m->s[1];
		m->s[1] = m->s[2];
		m->s[2] = *val;
		if (unlikely(val->t - m->s[0].t > win)) {
			m->s[0] = m->s[1];
			m->s[1] = m->s[2];
			m->s[2] = *val;
		}
	} else if (unlikely(m->s[1].t == m->s[0].t) && dt > win / 4) {
		m->s[2] = m->s[1] = *val;
	} else if (unlikely(m->s[2].t == m->s[1].t) && dt > win / 2) {
		m->s[2] = *val;
	}
	return m->s[0].v;
}

/* better(a, b): a is at least as good as b for this kind of extreme. */
template <bool (*better)(u32, u32)>
static u32 minmax_running(struct minmax *m, u32 win, u32 t, u32 meas)
{
	struct minmax_sample val = {t, meas};

	if (unlikely(better(val.v, m->s[0].v)) || unlikely(val.t - m->s[2].t > win))
		return minmax_reset(m, t, meas);

	if (unlikely(better(val.v, m->s[1].v)))
		m->s[2] = m->s[1] = val;
	else if (unlikely(better(val.v, m->s[2].v)))
		m->s[2] = val;

	return minmax_subwin_update(m, win, &val);
}

static bool at_least(u32 a, u32 b)
{
	return a >= b;
}

static bool at_most(u32 a, u32 b)
{
	return a <= b;
}

extern "C" u32 minmax_running_max(struct minmax *m, u32 win, u32 t, u32 meas)
{
	return minmax_running<at_least>(m, win, t, meas);
}
EXPORT_SYMBOL(minmax_running_max);

extern "C" u32 minmax_running_min(struct minmax *m, u32 win, u32 t, u32 meas)
{
	return minmax_running<at_most>(m, win, t, meas);
}
EXPORT_SYMBOL(minmax_running_min);
