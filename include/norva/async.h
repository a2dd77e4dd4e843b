/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Asynchronous function calls: independent slow steps run in parallel on
 * unbound workers while keeping one global order. Every call gets a cookie
 * from one increasing sequence; a waiter waits until every call with a
 * smaller cookie (globally or within a domain) has finished.
 *
 *   async_schedule(probe_one, dev);   probe_one(dev, cookie) runs later
 *   async_synchronize_full();         every registered call has finished
 */
#ifndef _NORVA_ASYNC_H
#define _NORVA_ASYNC_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>

typedef u64 async_cookie_t;
typedef void (*async_func_t)(void *data, async_cookie_t cookie);

struct async_domain {
	struct list_head pending; /* unfinished entries, in cookie order */
	unsigned registered : 1;  /* entries are on the global list too */
};

/* A domain whose entries async_synchronize_full waits for. */
#define ASYNC_DOMAIN(_name) \
	struct async_domain _name = { .pending = LIST_HEAD_INIT(_name.pending), .registered = 1 }
/* A domain waited for only by its own synchronisation. */
#define ASYNC_DOMAIN_EXCLUSIVE(_name) \
	struct async_domain _name = { .pending = LIST_HEAD_INIT(_name.pending), .registered = 0 }

__BEGIN_DECLS
async_cookie_t async_schedule(async_func_t func, void *data);
async_cookie_t async_schedule_domain(async_func_t func, void *data, struct async_domain *domain);
void async_unregister_domain(struct async_domain *domain);
void async_synchronize_full(void);
void async_synchronize_full_domain(struct async_domain *domain);
void async_synchronize_cookie(async_cookie_t cookie);
void async_synchronize_cookie_domain(async_cookie_t cookie, struct async_domain *domain);
bool current_is_async(void);
__END_DECLS

#endif /* _NORVA_ASYNC_H */
