// SPDX-License-Identifier: GPL-2.0
/*
 * The list of modules and the address checks over it: which module, if
 * any, an address belongs to.
 */
#include <norva/kernel.h>
#include <norva/preempt.h>
#include <norva/rculist.h>
#include <norva/string.h>

#include "internal.h"

DEFINE_MUTEX(module_mutex);
LIST_HEAD(modules);
DECLARE_WAIT_QUEUE_HEAD(module_wq);

/* The lowest and highest module addresses: most addresses fail this first test. */
static unsigned long module_addr_min = -1UL, module_addr_max;

static void __mod_update_bounds(void *base, unsigned int size)
{
	unsigned long min = (unsigned long)base, max = min + size;

	if (min < module_addr_min)
		module_addr_min = min;
	if (max > module_addr_max)
		module_addr_max = max;
}

void mod_update_bounds(struct module *mod)
{
	__mod_update_bounds(mod->core_layout.base, mod->core_layout.size);
	if (mod->init_layout.size)
		__mod_update_bounds(mod->init_layout.base, mod->init_layout.size);
}

static bool within(unsigned long addr, const struct module_layout *layout, unsigned int size)
{
	return layout->base && addr - (unsigned long)layout->base < size;
}

bool within_module_core(unsigned long addr, const struct module *mod)
{
	return within(addr, &mod->core_layout, mod->core_layout.size);
}

bool within_module_init(unsigned long addr, const struct module *mod)
{
	return within(addr, &mod->init_layout, mod->init_layout.size);
}

bool within_module(unsigned long addr, const struct module *mod)
{
	return within_module_init(addr, mod) || within_module_core(addr, mod);
}

struct module *find_module_all(const char *name, size_t len, bool even_unformed)
{
	struct module *mod;

	list_for_each_entry_rcu(mod, &modules, list) {
		if (!even_unformed && mod->state == MODULE_STATE_UNFORMED)
			continue;
		if (strlen(mod->name) == len && !memcmp(mod->name, name, len))
			return mod;
	}
	return nullptr;
}

struct module *find_module(const char *name)
{
	return find_module_all(name, strlen(name), false);
}

extern "C" {

struct module *__module_address(unsigned long addr)
{
	struct module *mod;

	if (addr < module_addr_min || addr >= module_addr_max)
		return nullptr;
	list_for_each_entry_rcu(mod, &modules, list) {
		if (mod->state == MODULE_STATE_UNFORMED)
			continue;
		if (within_module(addr, mod))
			return mod;
	}
	return nullptr;
}

bool is_module_address(unsigned long addr)
{
	preempt_disable();
	bool ret = __module_address(addr) != nullptr;
	preempt_enable();
	return ret;
}

struct module *__module_text_address(unsigned long addr)
{
	struct module *mod = __module_address(addr);

	if (mod && !within(addr, &mod->init_layout, mod->init_layout.text_size) &&
	    !within(addr, &mod->core_layout, mod->core_layout.text_size))
		mod = nullptr;
	return mod;
}

bool is_module_text_address(unsigned long addr)
{
	preempt_disable();
	bool ret = __module_text_address(addr) != nullptr;
	preempt_enable();
	return ret;
}

} /* extern "C" */
