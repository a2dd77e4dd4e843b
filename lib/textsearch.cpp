// SPDX-License-Identifier: GPL-2.0
/*
 * Text search: the algorithm registry (changed under ts_mod_lock, looked up
 * under RCU) and the front end over a linear buffer.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kmod.h>
#include <norva/limits.h>
#include <norva/module.h>
#include <norva/rculist.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/textsearch.h>

static LIST_HEAD(ts_ops);
static DEFINE_SPINLOCK(ts_mod_lock);

/*
 * A reference on an algorithm's module. This kernel has no module loader
 * yet, so only built-in algorithms (no owner) can be taken; one with an
 * owner counts as absent, as for a module being removed.
 */
static bool ts_owner_get(struct module *owner) { return owner == NULL; }
static void ts_owner_put(struct module *owner) {}

/* Longest algorithm name a module may be requested for (module names are 56 bytes). */
#define TS_MODNAME_MAX (56 - sizeof("ts_"))

/*
 * The name may come from user configuration: only plain module-name
 * characters may reach the module loader's command line.
 */
static bool ts_name_loadable(const char *name)
{
	size_t len = 0;

	for (const char *p = name; *p; p++, len++) {
		char c = *p;

		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
		      c == '-' || c == '_'))
			return false;
	}
	return len > 0 && len <= TS_MODNAME_MAX;
}

static struct ts_ops *lookup_ts_algo(const char *name)
{
	struct ts_ops *o;

	rcu_read_lock();
	list_for_each_entry_rcu(o, &ts_ops, list) {
		if (!strcmp(name, o->name)) {
			if (!ts_owner_get(o->owner))
				o = NULL;
			rcu_read_unlock();
			return o;
		}
	}
	rcu_read_unlock();

	return NULL;
}

extern "C" {

int textsearch_register(struct ts_ops *ops)
{
	int err = -EEXIST;
	struct ts_ops *o;

	if (ops->name == NULL || ops->find == NULL || ops->init == NULL ||
	    ops->get_pattern == NULL || ops->get_pattern_len == NULL)
		return -EINVAL;

	spin_lock(&ts_mod_lock);
	list_for_each_entry_rcu(o, &ts_ops, list) {
		if (!strcmp(ops->name, o->name))
			goto errout;
	}

	list_add_tail_rcu(&ops->list, &ts_ops);
	err = 0;
errout:
	spin_unlock(&ts_mod_lock);
	return err;
}
EXPORT_SYMBOL(textsearch_register);

int textsearch_unregister(struct ts_ops *ops)
{
	int err = 0;
	struct ts_ops *o;

	spin_lock(&ts_mod_lock);
	list_for_each_entry_rcu(o, &ts_ops, list) {
		if (o == ops) {
			list_del_rcu(&o->list);
			goto out;
		}
	}

	err = -ENOENT;
out:
	spin_unlock(&ts_mod_lock);
	return err;
}
EXPORT_SYMBOL(textsearch_unregister);

} /* extern "C" */

/* The linear reader's state, kept in the state's scratch area. */
struct ts_linear_state {
	unsigned int len;
	const void *data;
};
static_assert(sizeof(struct ts_linear_state) <= sizeof(((struct ts_state *)0)->cb));

static unsigned int get_linear_data(unsigned int consumed, const u8 **dst, struct ts_config *conf,
				    struct ts_state *state)
{
	struct ts_linear_state *st = (struct ts_linear_state *)state->cb;

	if (likely(consumed < st->len)) {
		*dst = (const u8 *)st->data + consumed;
		return st->len - consumed;
	}

	return 0;
}

extern "C" {

unsigned int textsearch_find_continuous(struct ts_config *conf, struct ts_state *state,
					const void *data, unsigned int len)
{
	struct ts_linear_state *st = (struct ts_linear_state *)state->cb;

	conf->get_next_block = get_linear_data;
	st->data = data;
	st->len = len;

	return textsearch_find(conf, state);
}
EXPORT_SYMBOL(textsearch_find_continuous);

struct ts_config *textsearch_prepare(const char *algo, const void *pattern, unsigned int len,
				     gfp_t gfp, int flags)
{
	int err = -ENOENT;
	struct ts_config *conf;
	struct ts_ops *ops;

	if (len == 0)
		return (struct ts_config *)ERR_PTR(-EINVAL);

	ops = lookup_ts_algo(algo);
	if (ops == NULL && (flags & TS_AUTOLOAD) && ts_name_loadable(algo)) {
		__request_module(true, "ts_%s", algo);
		ops = lookup_ts_algo(algo);
	}
	if (ops == NULL)
		goto errout;

	conf = ops->init(pattern, len, gfp, flags);
	if (IS_ERR(conf)) {
		err = (int)PTR_ERR(conf);
		goto errout;
	}

	conf->ops = ops;
	return conf;

errout:
	if (ops)
		ts_owner_put(ops->owner);

	return (struct ts_config *)ERR_PTR(err);
}
EXPORT_SYMBOL(textsearch_prepare);

void textsearch_destroy(struct ts_config *conf)
{
	if (conf->ops) {
		if (conf->ops->destroy)
			conf->ops->destroy(conf);
		ts_owner_put(conf->ops->owner);
	}

	kfree(conf);
}
EXPORT_SYMBOL(textsearch_destroy);

} /* extern "C" */
