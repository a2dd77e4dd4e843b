// SPDX-License-Identifier: GPL-2.0
/*
 * The module load: the file's checks, the version checks, layout and copy,
 * the name's reservation, symbol resolution and relocation, then formation,
 * the arguments, the sysfs directory and the init function. Every stage
 * that fails unwinds exactly what the stages before it did.
 */
#include <norva/capability.h>
#include <norva/err.h>
#include <norva/extable.h>
#include <norva/jump_label.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kernel_read_file.h>
#include <norva/moduleloader.h>
#include <norva/moduleparam.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/scope_exit.h>
#include <norva/guard.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/sort.h>
#include <norva/string.h>
#include <norva/vermagic.h>
#include <norva/vmalloc.h>
#include <asm/cacheflush.h>
#include <asm/uaccess.h>

#include "internal.h"
#include "layout.h"
#include "symbols.h"

/* Once set, no module is loaded or removed again. */
int modules_disabled;

/* "module_blacklist=": names that may never be loaded. */
static char *module_blacklist;

static int __init module_blacklist_setup(char *str)
{
	module_blacklist = str;
	return 1;
}
__setup("module_blacklist=", module_blacklist_setup);

static bool blacklisted(const char *module_name)
{
	const char *p;
	size_t len;

	if (!module_blacklist || !module_name)
		return false;
	for (p = module_blacklist; *p; p += len) {
		len = strcspn(p, ",");
		if (strlen(module_name) == len && !memcmp(module_name, p, len))
			return true;
		if (p[len] == ',')
			len++;
	}
	return false;
}

static void add_module_taint(struct module *mod, unsigned int flag, int lockdep_ok)
{
	add_taint(flag, lockdep_ok);
	set_bit(flag, &mod->taints);
}

int try_to_force_load(struct module *mod, const char *reason)
{
	if (!test_taint(TAINT_FORCED_MODULE))
		pr_warn("%s: %s: kernel tainted.\n", mod->name, reason);
	add_module_taint(mod, TAINT_FORCED_MODULE, LOCKDEP_NOW_UNRELIABLE);
	return 0;
}

/* The version magic; compared from the first blank on when the module has versions. */
static int check_modinfo(struct module *mod, struct load_info *info, int flags)
{
	const char *modmagic = get_modinfo(info, "vermagic");

	if (flags & MODULE_INIT_IGNORE_VERMAGIC)
		modmagic = nullptr;
	if (!modmagic) {
		try_to_force_load(mod, "bad vermagic");
	} else {
		const char *a = modmagic, *b = vermagic;

		if (info->index.vers) {
			a = strchr(a, ' ') ?: "";
			b = strchr(b, ' ');
		}
		if (strcmp(a, b) != 0) {
			pr_err("%s: version magic '%s' should be '%s'\n", info->name, modmagic,
			       vermagic);
			return -ENOEXEC;
		}
	}
	if (!get_modinfo(info, "intree")) {
		if (!test_taint(TAINT_OOT_MODULE))
			pr_warn("%s: loading out-of-tree module taints kernel.\n", mod->name);
		add_module_taint(mod, TAINT_OOT_MODULE, LOCKDEP_STILL_OK);
	}
	if (get_modinfo(info, "staging")) {
		add_module_taint(mod, TAINT_CRAP, LOCKDEP_STILL_OK);
		pr_warn("%s: module is from the staging directory, the quality is unknown, you have been warned.\n",
			mod->name);
	}
	if (get_modinfo(info, "livepatch")) {
		pr_err("%s: module is marked as livepatch module, but livepatch support is disabled",
		       mod->name);
		return -ENOEXEC;
	}
	return 0;
}

/* The record as the file has it, then the final copy once moved. */
static struct module *layout_and_allocate(struct load_info *info, int flags)
{
	unsigned int ndx;
	int err;

	err = check_modinfo(info->mod, info, flags);
	if (err)
		return (struct module *)ERR_PTR(err);

	err = module_frob_arch_sections(info->hdr, info->sechdrs, info->secstrings, info->mod);
	if (err < 0)
		return (struct module *)ERR_PTR(err);

	info->sechdrs[info->index.pcpu].sh_flags &= ~(unsigned long)SHF_ALLOC;
	ndx = find_sec(info, ".data..ro_after_init");
	if (ndx)
		info->sechdrs[ndx].sh_flags |= SHF_RO_AFTER_INIT;

	layout_sections(info->mod, info);
	layout_symtab(info->mod, info);

	err = move_module(info->mod, info);
	if (err)
		return (struct module *)ERR_PTR(err);
	return (struct module *)(unsigned long)info->sechdrs[info->index.mod].sh_addr;
}

static bool finished_loading(const char *name)
{
	struct module *mod;

	nv::guard<struct mutex> g(&module_mutex);
	mod = find_module_all(name, strlen(name), true);
	return !mod || mod->state == MODULE_STATE_LIVE;
}

/* Reserves the name: -EEXIST when a live module has it; waits while one is loading or going. */
static int add_unformed_module(struct module *mod)
{
	struct module *old;
	int err;

	mod->state = MODULE_STATE_UNFORMED;
again:
	mutex_lock(&module_mutex);
	old = find_module_all(mod->name, strlen(mod->name), true);
	if (old) {
		if (old->state != MODULE_STATE_LIVE) {
			mutex_unlock(&module_mutex);
			err = wait_event_interruptible(module_wq, finished_loading(mod->name));
			if (err)
				return err;
			goto again;
		}
		mutex_unlock(&module_mutex);
		return -EEXIST;
	}
	mod_update_bounds(mod);
	list_add_rcu(&mod->list, &modules);
	mutex_unlock(&module_mutex);
	return 0;
}

static void find_module_sections(struct module *mod, struct load_info *info)
{
	unsigned int ndx_unused;

	mod->kp = (struct kernel_param *)section_objs(info, "__param", sizeof(*mod->kp),
						      &mod->num_kp);
	mod->syms = (const struct kernel_symbol *)section_objs(info, "__ksymtab",
							       sizeof(*mod->syms), &mod->num_syms);
	mod->crcs = (const s32 *)section_objs(info, "__kcrctab", sizeof(*mod->crcs), &ndx_unused);
	mod->gpl_syms = (const struct kernel_symbol *)section_objs(
		info, "__ksymtab_gpl", sizeof(*mod->gpl_syms), &mod->num_gpl_syms);
	mod->gpl_crcs = (const s32 *)section_objs(info, "__kcrctab_gpl", sizeof(*mod->gpl_crcs),
						  &ndx_unused);
	mod->jump_entries = (struct jump_entry *)section_objs(info, "__jump_table", sizeof(struct jump_entry),
							      &mod->num_jump_entries);
	mod->extable = (struct exception_table_entry *)section_objs(
		info, "__ex_table", sizeof(*mod->extable), &mod->num_exentries);
	if (find_sec(info, "__obsparm"))
		pr_warn("%s: Ignoring obsolete parameters\n", mod->name);
}

static int check_module_license_and_versions(struct module *mod)
{
	if ((mod->num_syms && !mod->crcs) || (mod->num_gpl_syms && !mod->gpl_crcs))
		return try_to_force_load(mod, "no versions for exported symbols");
	return 0;
}

/* Binds every symbol to its final value; the last error seen, 0 if none. */
static int simplify_symbols(struct module *mod, const struct load_info *info)
{
	Elf_Shdr *symsec = &info->sechdrs[info->index.sym];
	Elf_Sym *sym = (Elf_Sym *)(unsigned long)symsec->sh_addr;
	unsigned long secbase;
	int ret = 0;
	const struct kernel_symbol *ksym;

	for (unsigned int i = 1; i < symsec->sh_size / sizeof(Elf_Sym); i++) {
		const char *name = info->strtab + sym[i].st_name;

		switch (sym[i].st_shndx) {
		case SHN_COMMON:
			if (!strncmp(name, "__gnu_lto", 9))
				break;
			pr_debug("Common symbol: %s\n", name);
			pr_warn("%s: please compile with -fno-common\n", mod->name);
			ret = -ENOEXEC;
			break;
		case SHN_ABS:
			pr_debug("Absolute symbol: 0x%08lx\n", (long)sym[i].st_value);
			break;
		case SHN_LIVEPATCH:
			break;
		case SHN_UNDEF:
			cond_resched();
			ksym = resolve_symbol_wait(mod, info, name);
			if (ksym && !IS_ERR(ksym)) {
				sym[i].st_value = ksym->value;
				break;
			}
			if (!ksym && ELF_ST_BIND(sym[i].st_info) == STB_WEAK)
				break;
			ret = PTR_ERR(ksym) ?: -ENOENT;
			pr_warn("%s: Unknown symbol %s (err %d)\n", mod->name, name, ret);
			break;
		default:
			if (sym[i].st_shndx >= info->hdr->e_shnum) {
				ret = -ENOEXEC;
				break;
			}
			secbase = info->sechdrs[sym[i].st_shndx].sh_addr;
			sym[i].st_value += secbase;
			break;
		}
	}
	return ret;
}

static void flush_module_icache(const struct module *mod)
{
	if (mod->init_layout.base)
		flush_icache_range((unsigned long)mod->init_layout.base,
				   (unsigned long)mod->init_layout.base + mod->init_layout.size);
	flush_icache_range((unsigned long)mod->core_layout.base,
			   (unsigned long)mod->core_layout.base + mod->core_layout.size);
}

static int unknown_module_param_cb(char *param, char *val, const char *modname, void *arg)
{
	/* async_probe only asks not to wait for asynchronous calls: nothing to record. */
	if (strcmp(param, "async_probe") == 0)
		return 0;
	pr_warn("%s: unknown parameter '%s' ignored\n", modname, param);
	return 0;
}

/* Formation: no duplicate export, the bug table registered, state coming. */
static int complete_formation(struct module *mod, struct load_info *info)
{
	int err;

	nv::guard<struct mutex> g(&module_mutex);
	err = verify_export_symbols(mod);
	if (err < 0)
		return err;
	module_bug_finalize(info->hdr, info->sechdrs, mod);
	mod->state = MODULE_STATE_COMING;
	return 0;
}

/* Unwinds a load that failed after the name was reserved. */
static void unlink_module(struct module *mod)
{
	{
		nv::guard<struct mutex> g(&module_mutex);
		list_del_rcu(&mod->list);
		wake_up_all(&module_wq);
	}
	synchronize_sched();
}

static int load_module(struct load_info *info, const char __user *uargs, int flags)
{
	struct module *mod;
	long err;
	char *after_dashes;

	auto free_copy = nv::scope_exit([&] { vfree(info->hdr); });

	err = elf_header_check(info);
	if (err)
		return err;
	err = setup_load_info(info, flags);
	if (err)
		return err;
	if (blacklisted(info->name))
		return -EPERM;
	err = rewrite_section_headers(info, flags);
	if (err)
		return err;
	err = check_symbol_names(info);
	if (err)
		return err;
	if (!check_modstruct_version(info, info->mod))
		return -ENOEXEC;

	mod = layout_and_allocate(info, flags);
	if (IS_ERR(mod))
		return PTR_ERR(mod);
	auto free_areas = nv::scope_exit([&] { free_module_areas(mod); });

	err = add_unformed_module(mod);
	if (err)
		return err;
	auto unlink = nv::scope_exit([&] { unlink_module(mod); });

	atomic_set(&mod->refcnt, MODULE_REF_BASE);
	INIT_LIST_HEAD(&mod->source_list);
	INIT_LIST_HEAD(&mod->target_list);
	INIT_LIST_HEAD(&mod->bug_list);
	atomic_inc(&mod->refcnt);
	auto drop_deps = nv::scope_exit([&] {
		nv::guard<struct mutex> g(&module_mutex);
		module_unload_free(mod);
	});

	find_module_sections(mod, info);
	err = check_module_license_and_versions(mod);
	if (err)
		return err;

	err = simplify_symbols(mod, info);
	if (err < 0)
		return err;
	err = apply_relocations(mod, info);
	if (err < 0)
		return err;

	if (mod->num_exentries)
		sort_extable(mod->extable, mod->extable + mod->num_exentries);
	add_kallsyms(mod, info);
	err = module_finalize(info->hdr, info->sechdrs, mod);
	if (err < 0)
		return err;
	flush_module_icache(mod);

	mod->args = strndup_user(uargs, ~0UL >> 1);
	if (IS_ERR(mod->args)) {
		err = PTR_ERR(mod->args);
		mod->args = nullptr;
		return err;
	}
	auto free_args = nv::scope_exit([&] {
		synchronize_sched();
		kfree(mod->args);
	});

	err = complete_formation(mod, info);
	if (err)
		return err;
	auto bug_cleanup = nv::scope_exit([&] {
		mod->state = MODULE_STATE_GOING;
		nv::guard<struct mutex> g(&module_mutex);
		module_bug_cleanup(mod);
	});
	module_notify(mod, MODULE_STATE_COMING);
	auto coming_cleanup = nv::scope_exit([&] {
		mod->state = MODULE_STATE_GOING;
		destroy_params(mod->kp, mod->num_kp);
		module_notify(mod, MODULE_STATE_GOING);
	});

	after_dashes = parse_args(mod->name, mod->args, mod->kp, mod->num_kp, -32768, 32767, mod,
				  unknown_module_param_cb);
	if (IS_ERR(after_dashes))
		return PTR_ERR(after_dashes);
	if (after_dashes)
		pr_warn("%s: parameters '%s' after `--' ignored\n", mod->name, after_dashes);

	err = mod_sysfs_setup(mod, info);
	if (err < 0)
		return err;

	/* From here the module's own release path frees it. */
	coming_cleanup.release();
	bug_cleanup.release();
	free_args.release();
	drop_deps.release();
	unlink.release();
	free_areas.release();
	free_copy.release();
	vfree(info->hdr);
	info->hdr = nullptr;
	return do_init_module(mod);
}

static int may_init_module(void)
{
	if (!capable(CAP_SYS_MODULE) || modules_disabled)
		return -EPERM;
	return 0;
}

/* Copies the user's image in chunks, rescheduling between them. */
static int copy_module_from_user(const void __user *umod, unsigned long len,
				 struct load_info *info)
{
	info->len = len;
	if (info->len < sizeof(*(info->hdr)))
		return -ENOEXEC;
	info->hdr = (Elf_Ehdr *)__vmalloc(info->len, GFP_KERNEL | __GFP_NOWARN, PAGE_KERNEL);
	if (!info->hdr)
		return -ENOMEM;
	for (unsigned long done = 0; done < len;) {
		unsigned long n = min(len - done, 65536UL);

		if (copy_from_user((char *)info->hdr + done, (const char __user *)umod + done, n)) {
			vfree(info->hdr);
			return -EFAULT;
		}
		done += n;
		cond_resched();
	}
	return 0;
}

extern "C" long sys_init_module(void __user *umod, unsigned long len, const char __user *uargs)
{
	struct load_info info = {};
	int err;

	err = may_init_module();
	if (err)
		return err;
	pr_debug("init_module: umod=%p, len=%lu, uargs=%p\n", umod, len, uargs);
	err = copy_module_from_user(umod, len, &info);
	if (err)
		return err;
	return load_module(&info, uargs, 0);
}

extern "C" long sys_finit_module(int fd, const char __user *uargs, int flags)
{
	struct load_info info = {};
	loff_t size;
	void *hdr = nullptr;
	int err;

	err = may_init_module();
	if (err)
		return err;
	pr_debug("finit_module: fd=%d, uargs=%p, flags=%i\n", fd, uargs, flags);
	if (flags & ~(MODULE_INIT_IGNORE_MODVERSIONS | MODULE_INIT_IGNORE_VERMAGIC))
		return -EINVAL;
	err = kernel_read_file_from_fd(fd, &hdr, &size, INT_MAX, READING_MODULE);
	if (err)
		return err;
	info.hdr = (Elf_Ehdr *)hdr;
	info.len = (unsigned long)size;
	return load_module(&info, uargs, flags);
}
