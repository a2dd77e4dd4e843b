/* SPDX-License-Identifier: GPL-2.0 */
/*
 * A release callback registered by one function and run by its caller
 * when it is done with the result (a link body's page, for example).
 */
#ifndef _NORVA_DELAYED_CALL_H
#define _NORVA_DELAYED_CALL_H

#include <norva/compiler.h>

struct delayed_call {
	void (*fn)(void *);
	void *arg;
};

#define DEFINE_DELAYED_CALL(name) struct delayed_call name = { nullptr, nullptr }

static inline void set_delayed_call(struct delayed_call *call, void (*fn)(void *), void *arg)
{
	call->fn = fn;
	call->arg = arg;
}

static inline void do_delayed_call(struct delayed_call *call)
{
	if (call->fn)
		call->fn(call->arg);
}

static inline void clear_delayed_call(struct delayed_call *call)
{
	call->fn = nullptr;
}

#endif
