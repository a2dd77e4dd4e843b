// SPDX-License-Identifier: GPL-2.0
/*
 * BUG sites: each is one undefined instruction with a record in
 * __bug_table. When the instruction traps, report_bug finds the record and
 * prints the site; the trap handler then reports the oops. Warning records
 * (a flag in the format) are reported through __warn and execution goes on.
 */
#include <norva/bug.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/module.h>
#include <norva/printk.h>
#include <norva/string.h>

extern "C" {
/* Modules with bug tables, newest first; walked without a lock. */
LIST_HEAD(module_bug_list);
}

/*
 * module_bug_list changes only under the module loader's mutex, and the
 * BUG path walks it without a lock: an entry is fully set up before the
 * release store that publishes it, and a removed entry keeps its forward
 * link so that a concurrent walk can step past it.
 */
static void bug_list_add_rcu(struct list_head *entry, struct list_head *head)
{
	struct list_head *next = head->next;

	entry->next = next;
	entry->prev = head;
	__atomic_store_n(&head->next, entry, __ATOMIC_RELEASE);
	next->prev = entry;
}

static void bug_list_del_rcu(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	WRITE_ONCE(entry->prev->next, entry->next);
	entry->prev = (struct list_head *)LIST_POISON2;
}

static struct module *next_bug_module(struct list_head *pos)
{
	struct list_head *next = __atomic_load_n(&pos->next, __ATOMIC_ACQUIRE);

	if (next == &module_bug_list)
		return nullptr;
	return container_of(next, struct module, bug_list);
}

/*
 * The walk needs preemption off (a module cannot be freed under it); with
 * no preemption in the kernel yet, that holds already.
 */
static const struct bug_entry *module_find_bug(unsigned long bugaddr)
{
	for (struct module *mod = next_bug_module(&module_bug_list); mod;
	     mod = next_bug_module(&mod->bug_list)) {
		for (unsigned int i = 0; i < mod->num_bugs; i++)
			if (mod->bug_table[i].bug_addr == bugaddr)
				return &mod->bug_table[i];
	}
	return nullptr;
}

extern "C" void module_bug_finalize(const Elf_Ehdr *hdr, const Elf_Shdr *sechdrs,
				    struct module *mod)
{
	const char *secstrings = (const char *)hdr + sechdrs[hdr->e_shstrndx].sh_offset;

	mod->bug_table = nullptr;
	mod->num_bugs = 0;
	for (unsigned int i = 1; i < hdr->e_shnum; i++) {
		if (strcmp(secstrings + sechdrs[i].sh_name, "__bug_table") != 0)
			continue;
		mod->bug_table = (struct bug_entry *)(unsigned long)sechdrs[i].sh_addr;
		mod->num_bugs = sechdrs[i].sh_size / sizeof(struct bug_entry);
		break;
	}
	bug_list_add_rcu(&mod->bug_list, &module_bug_list);
}

extern "C" void module_bug_cleanup(struct module *mod)
{
	bug_list_del_rcu(&mod->bug_list);
}

extern "C" const struct bug_entry *find_bug(unsigned long bugaddr)
{
	for (const struct bug_entry *bug = __start___bug_table; bug < __stop___bug_table; ++bug)
		if (bug->bug_addr == bugaddr)
			return bug;
	return module_find_bug(bugaddr);
}

extern "C" enum bug_trap_type report_bug(unsigned long bugaddr, struct pt_regs *regs)
{
	if (!is_valid_bugaddr(bugaddr))
		return BUG_TRAP_TYPE_NONE;

	/* The records live in writable data: the done flag is set in place. */
	struct bug_entry *bug = const_cast<struct bug_entry *>(find_bug(bugaddr));
	if (!bug)
		return BUG_TRAP_TYPE_NONE;

	const char *file = bug->file;
	unsigned int line = bug->line;

	if (bug->flags & BUGFLAG_WARNING) {
		if (bug->flags & BUGFLAG_ONCE) {
			if (bug->flags & BUGFLAG_DONE)
				return BUG_TRAP_TYPE_WARN;
			/* A plain store: concurrent reports can at worst both print. */
			bug->flags |= BUGFLAG_DONE;
		}
		__warn(file, line, (void *)bugaddr, BUG_GET_TAINT(bug), regs, nullptr);
		return BUG_TRAP_TYPE_WARN;
	}

	printk(KERN_DEFAULT "------------[ cut here ]------------\n");
	if (file)
		pr_crit("kernel BUG at %s:%u!\n", file, line);
	else
		pr_crit("Kernel BUG at %pB [verbose debug info unavailable]\n", (void *)bugaddr);
	return BUG_TRAP_TYPE_BUG;
}

/*
 * Only records that fired are written: the kernel's table lies among the
 * data that becomes read-only after start-up, and on this processor its
 * records are all BUG sites, which never carry the done flag.
 */
static void clear_once_table(struct bug_entry *start, struct bug_entry *end)
{
	for (struct bug_entry *bug = start; bug < end; bug++)
		if (bug->flags & BUGFLAG_DONE)
			bug->flags &= ~BUGFLAG_DONE;
}

extern "C" void generic_bug_clear_once(void)
{
	clear_once_table(const_cast<struct bug_entry *>(__start___bug_table),
			 const_cast<struct bug_entry *>(__stop___bug_table));
	for (struct module *mod = next_bug_module(&module_bug_list); mod;
	     mod = next_bug_module(&mod->bug_list))
		clear_once_table(mod->bug_table, mod->bug_table + mod->num_bugs);
}
