// SPDX-License-Identifier: GPL-2.0
/*
 * A module's life after formation: the notifier chain that follows its
 * states, the reference count, the init function with the release of the
 * init area, and the final release of everything the module holds.
 */
#include <norva/async.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/moduleloader.h>
#include <norva/moduleparam.h>
#include <norva/notifier.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/slab.h>

#include "internal.h"
#include "layout.h"
#include "symbols.h"

static BLOCKING_NOTIFIER_HEAD(module_notify_list);

extern "C" {

int register_module_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_register(&module_notify_list, nb);
}

int unregister_module_notifier(struct notifier_block *nb)
{
	return blocking_notifier_chain_unregister(&module_notify_list, nb);
}

bool try_module_get(struct module *module)
{
	bool ret = true;

	if (module) {
		preempt_disable();
		/* Not while going, nor once the base count is released. */
		if (likely(module->state != MODULE_STATE_GOING))
			ret = atomic_inc_not_zero(&module->refcnt);
		else
			ret = false;
		preempt_enable();
	}
	return ret;
}

void __module_get(struct module *module)
{
	if (module)
		atomic_inc(&module->refcnt);
}

void module_put(struct module *module)
{
	if (module) {
		preempt_disable();
		WARN_ON(atomic_dec_if_positive(&module->refcnt) < 0);
		preempt_enable();
	}
}

int module_refcount(struct module *mod)
{
	return atomic_read(&mod->refcnt) - MODULE_REF_BASE;
}

} /* extern "C" */

void module_notify(struct module *mod, enum module_state state)
{
	blocking_notifier_call_chain(&module_notify_list, state, mod);
}

void free_module(struct module *mod)
{
	mod_sysfs_teardown(mod);

	{
		nv::guard<struct mutex> g(&module_mutex);
		mod->state = MODULE_STATE_UNFORMED;
	}
	{
		nv::guard<struct mutex> g(&module_mutex);
		module_unload_free(mod);
	}
	destroy_params(mod->kp, mod->num_kp);
	{
		nv::guard<struct mutex> g(&module_mutex);
		list_del_rcu(&mod->list);
		module_bug_cleanup(mod);
		synchronize_sched();
	}
	kfree(mod->args);
	free_module_areas(mod);
}

/* The init area, freed after a grace period: lookups may still be in it. */
struct mod_initfree {
	struct rcu_head rcu;
	void *module_init;
};

static void do_free_init(struct rcu_head *head)
{
	struct mod_initfree *m = container_of(head, struct mod_initfree, rcu);

	module_memfree(m->module_init);
	kfree(m);
}

int do_init_module(struct module *mod)
{
	int ret = 0;
	struct mod_initfree *freeinit;

	freeinit = (struct mod_initfree *)kmalloc(sizeof(*freeinit), GFP_KERNEL);
	if (!freeinit) {
		ret = -ENOMEM;
		goto fail;
	}
	freeinit->module_init = mod->init_layout.base;

	if (mod->init)
		ret = do_one_initcall(mod->init);
	if (ret < 0) {
		kfree(freeinit);
		goto fail;
	}
	if (ret > 0) {
		pr_warn("%s: '%s'->init suspiciously returned %d, it should follow 0/-E convention\n"
			"%s: loading module anyway...\n",
			__func__, mod->name, ret, __func__);
		dump_stack();
	}

	mod->state = MODULE_STATE_LIVE;
	module_notify(mod, MODULE_STATE_LIVE);
	mod_sysfs_announce(mod);
	async_synchronize_full();

	{
		nv::guard<struct mutex> g(&module_mutex);
		module_put(mod);
		trim_init_extable(mod);
		module_switch_to_core_kallsyms(mod);
		mod->init_layout.base = nullptr;
		mod->init_layout.size = 0;
		mod->init_layout.ro_size = 0;
		mod->init_layout.ro_after_init_size = 0;
		mod->init_layout.text_size = 0;
		if (freeinit->module_init)
			call_rcu_sched(&freeinit->rcu, do_free_init);
		else
			kfree(freeinit);
	}
	wake_up_all(&module_wq);
	return 0;

fail:
	mod->state = MODULE_STATE_GOING;
	synchronize_sched();
	module_put(mod);
	module_notify(mod, MODULE_STATE_GOING);
	free_module(mod);
	wake_up_all(&module_wq);
	return ret;
}
