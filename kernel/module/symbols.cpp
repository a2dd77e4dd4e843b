// SPDX-License-Identifier: GPL-2.0
/*
 * Symbol resolution: a module's undefined symbols bind by name to the
 * exports of the image and of the loaded modules, after the version (CRC)
 * the module was built against is compared; each provider used is linked
 * as a dependency, holding a reference.
 */
#include <norva/errno.h>
#include <norva/err.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/wait.h>

#include "internal.h"
#include "symbols.h"

extern "C" {
/* The image's export tables, sorted by name, with their CRC tables. */
extern const struct kernel_symbol __start___ksymtab[], __stop___ksymtab[];
extern const struct kernel_symbol __start___ksymtab_gpl[], __stop___ksymtab_gpl[];
extern const s32 __start___kcrctab[], __start___kcrctab_gpl[];

/* Stands for the module record's layout in every module's "__versions". */
void module_layout(void)
{
}
EXPORT_SYMBOL(module_layout);
}

struct symsearch {
	const struct kernel_symbol *start, *stop;
	const s32 *crcs;
};

static const struct kernel_symbol *search_table(const struct symsearch *syms, const char *name)
{
	size_t lo = 0, hi = syms->stop - syms->start;

	while (lo < hi) {
		size_t mid = lo + (hi - lo) / 2;
		int cmp = strcmp(name, syms->start[mid].name);

		if (!cmp)
			return &syms->start[mid];
		if (cmp < 0)
			hi = mid;
		else
			lo = mid + 1;
	}
	return nullptr;
}

static bool search_owner(const struct symsearch *arr, unsigned int n, struct module *owner,
			 const char *name, struct find_symbol_arg *fsa)
{
	for (unsigned int i = 0; i < n; i++) {
		const struct kernel_symbol *sym = search_table(&arr[i], name);

		if (sym) {
			fsa->owner = owner;
			fsa->sym = sym;
			fsa->crc = arr[i].crcs ? &arr[i].crcs[sym - arr[i].start] : nullptr;
			return true;
		}
	}
	return false;
}

bool find_symbol(const char *name, struct find_symbol_arg *fsa)
{
	const struct symsearch kernel_syms[] = {
		{__start___ksymtab, __stop___ksymtab, __start___kcrctab},
		{__start___ksymtab_gpl, __stop___ksymtab_gpl, __start___kcrctab_gpl},
	};
	struct module *mod;

	if (search_owner(kernel_syms, ARRAY_SIZE(kernel_syms), nullptr, name, fsa))
		return true;
	list_for_each_entry_rcu(mod, &modules, list) {
		const struct symsearch arr[] = {
			{mod->syms, mod->syms + mod->num_syms, mod->crcs},
			{mod->gpl_syms, mod->gpl_syms + mod->num_gpl_syms, mod->gpl_crcs},
		};

		if (mod->state == MODULE_STATE_UNFORMED)
			continue;
		if (search_owner(arr, ARRAY_SIZE(arr), mod, name, fsa))
			return true;
	}
	return false;
}

bool check_version(const struct load_info *info, const char *symname, struct module *mod,
		   const s32 *crc)
{
	const Elf_Shdr *sechdrs = info->sechdrs;
	unsigned int versindex = info->index.vers;
	const struct modversion_info *versions;

	/* A provider built without versions. */
	if (!crc)
		return true;
	if (versindex == 0)
		return try_to_force_load(mod, symname) == 0;

	versions = (const struct modversion_info *)(unsigned long)sechdrs[versindex].sh_addr;
	for (unsigned int i = 0; i < sechdrs[versindex].sh_size / sizeof(*versions); i++) {
		/* The name may fill its array: compare within it only. */
		if (strncmp(versions[i].name, symname, sizeof(versions[i].name)) != 0 ||
		    strlen(symname) >= sizeof(versions[i].name))
			continue;
		if (versions[i].crc == (u32)*crc)
			return true;
		pr_warn("%s: disagrees about version of symbol %s\n", info->name, symname);
		return false;
	}
	pr_warn("%s: no symbol version for %s\n", info->name, symname);
	return false;
}

bool check_modstruct_version(const struct load_info *info, struct module *mod)
{
	struct find_symbol_arg fsa;
	bool found;

	preempt_disable();
	found = find_symbol("module_layout", &fsa);
	preempt_enable();
	if (!found)
		return false;
	return check_version(info, "module_layout", mod, fsa.crc);
}

/* Does a already use b? */
static bool already_uses(struct module *a, struct module *b)
{
	struct module_use *use;

	list_for_each_entry(use, &b->source_list, source_list)
		if (use->source == a)
			return true;
	return false;
}

/* Links a as a user of b, with a reference on b. */
static int ref_module(struct module *a, struct module *b) __requires(module_mutex)
{
	struct module_use *use;

	if (b == nullptr || already_uses(a, b))
		return 0;
	if (b->state == MODULE_STATE_COMING)
		return -EBUSY;
	if (!try_module_get(b))
		return -ENOENT;
	use = (struct module_use *)kmalloc(sizeof(*use), GFP_ATOMIC);
	if (!use) {
		module_put(b);
		return -ENOMEM;
	}
	use->source = a;
	use->target = b;
	list_add(&use->source_list, &b->source_list);
	list_add(&use->target_list, &a->target_list);
	return 0;
}

void module_unload_free(struct module *mod) __requires(module_mutex)
{
	struct module_use *use, *tmp;

	list_for_each_entry_safe(use, tmp, &mod->target_list, target_list) {
		struct module *i = use->target;

		list_del(&use->source_list);
		list_del(&use->target_list);
		kfree(use);
		module_put(i);
	}
}

static const struct kernel_symbol *resolve_symbol(struct module *mod,
						  const struct load_info *info, const char *name,
						  char ownername[])
{
	struct find_symbol_arg fsa;
	int err;

	nv::guard<struct mutex> g(&module_mutex);
	if (!find_symbol(name, &fsa))
		return nullptr;
	strscpy(ownername, fsa.owner ? fsa.owner->name : "kernel", MODULE_NAME_LEN);
	if (!check_version(info, name, mod, fsa.crc))
		return (const struct kernel_symbol *)ERR_PTR(-EINVAL);
	err = ref_module(mod, fsa.owner);
	if (err)
		return (const struct kernel_symbol *)ERR_PTR(err);
	return fsa.sym;
}

const struct kernel_symbol *resolve_symbol_wait(struct module *mod,
						const struct load_info *info, const char *name)
{
	const struct kernel_symbol *ksym;
	char owner[MODULE_NAME_LEN] = "";

	if (wait_event_interruptible_timeout(
		    module_wq,
		    !IS_ERR(ksym = resolve_symbol(mod, info, name, owner)) ||
			    PTR_ERR(ksym) != -EBUSY,
		    30 * HZ) <= 0)
		pr_warn("%s: gave up waiting for init of module %s.\n", mod->name, owner);
	return ksym;
}

int verify_export_symbols(struct module *mod) __requires(module_mutex)
{
	const struct {
		const struct kernel_symbol *sym;
		unsigned int num;
	} arr[] = {
		{mod->syms, mod->num_syms},
		{mod->gpl_syms, mod->num_gpl_syms},
	};
	struct find_symbol_arg fsa;

	for (unsigned int i = 0; i < ARRAY_SIZE(arr); i++) {
		for (const struct kernel_symbol *s = arr[i].sym; s < arr[i].sym + arr[i].num; s++) {
			if (find_symbol(s->name, &fsa)) {
				pr_err("%s: exports duplicate symbol %s (owned by %s)\n", mod->name,
				       s->name, fsa.owner ? fsa.owner->name : "kernel");
				return -ENOEXEC;
			}
		}
	}
	return 0;
}
