/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Once-only calls: DO_ONCE(func, args...) runs func exactly once system-wide,
 * the first time any CPU reaches the call site. The first runs are
 * serialised on one spinlock with interrupts off, so func runs in atomic
 * context.
 */
#ifndef _NORVA_ONCE_H
#define _NORVA_ONCE_H

#include <norva/compiler.h>
#include <norva/stddef.h>
#include <norva/types.h>

struct module;
struct static_key_true;

__BEGIN_DECLS
/* True, with once_lock held, when the function has not run yet. */
bool __do_once_start(bool *done, unsigned long *flags);
/*
 * Marks the site done and releases the lock. A site's static key, when it
 * has one, is switched off later from process context; until static keys
 * exist, sites carry no key (NULL) and are guarded by done alone.
 */
void __do_once_done(bool *done, struct static_key_true *once_key, unsigned long *flags,
		    struct module *mod);
__END_DECLS

#define DO_ONCE(func, ...)                                                    \
	({                                                                    \
		bool ___ret = false;                                          \
		static bool ___done __section(".data.once") = false;          \
		if (unlikely(!READ_ONCE(___done))) {                          \
			unsigned long ___flags;                               \
			___ret = __do_once_start(&___done, &___flags);        \
			if (unlikely(___ret)) {                               \
				func(__VA_ARGS__);                            \
				__do_once_done(&___done, NULL, &___flags, THIS_MODULE_OR_NULL); \
			}                                                     \
		}                                                             \
		___ret;                                                       \
	})

/* The module that owns the call site; modules do not exist yet. */
#ifndef THIS_MODULE_OR_NULL
#define THIS_MODULE_OR_NULL NULL
#endif

#endif
