// SPDX-License-Identifier: GPL-2.0
/*
 * debugfs "clk": the whole tree as a table and as object notation, the
 * orphans alone, and a directory per clock with its rate, accuracy,
 * phase, flags, counts, duty cycle and possible parents.
 */
#include <norva/debugfs.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/seq_file.h>

#include "clk.h"

static struct dentry *rootdir;
static DEFINE_MUTEX(clk_debug_lock);
static struct hlist_head clk_debug_list __guarded_by(clk_debug_lock);
static bool inited __guarded_by(clk_debug_lock);

static void clk_summary_show_one(struct seq_file *s, struct clk_core *c, int level)
	__requires(prepare_lock)
{
	seq_printf(s, "%*s%-*s %7d %8d %8d %11lu %10lu %5d %6d\n", level * 3 + 1, "", 30 - level * 3,
		   c->name, c->enable_count, c->prepare_count, c->protect_count,
		   clk_core_get_rate(c), clk_core_get_accuracy(c), clk_core_get_phase(c),
		   clk_core_get_scaled_duty_cycle(c, 100000));
}

static void clk_summary_show_subtree(struct seq_file *s, struct clk_core *c, int level)
	__requires(prepare_lock)
{
	struct clk_core *child;

	clk_summary_show_one(s, c, level);
	hlist_for_each_entry(child, &c->children, child_node)
		clk_summary_show_subtree(s, child, level + 1);
}

static int clk_summary_show(struct seq_file *s, void *data)
{
	struct hlist_head **lists = (struct hlist_head **)s->private_;
	struct clk_core *c;

	seq_puts(s, "                                 enable  prepare  protect                                duty\n");
	seq_puts(s, "   clock                          count    count    count        rate   accuracy phase  cycle\n");
	seq_puts(s, "---------------------------------------------------------------------------------------------\n");
	clk_prepare_lock();
	for (; *lists; lists++)
		hlist_for_each_entry(c, *lists, child_node)
			clk_summary_show_subtree(s, c, 0);
	clk_prepare_unlock();
	return 0;
}

static void clk_dump_one(struct seq_file *s, struct clk_core *c, int level) __requires(prepare_lock)
{
	seq_printf(s, "\"%s\": { ", c->name);
	seq_printf(s, "\"enable_count\": %d,", c->enable_count);
	seq_printf(s, "\"prepare_count\": %d,", c->prepare_count);
	seq_printf(s, "\"protect_count\": %d,", c->protect_count);
	seq_printf(s, "\"rate\": %lu,", clk_core_get_rate(c));
	seq_printf(s, "\"accuracy\": %lu,", clk_core_get_accuracy(c));
	seq_printf(s, "\"phase\": %d,", clk_core_get_phase(c));
	seq_printf(s, "\"duty_cycle\": %u", clk_core_get_scaled_duty_cycle(c, 100000));
}

static void clk_dump_subtree(struct seq_file *s, struct clk_core *c, int level)
	__requires(prepare_lock)
{
	struct clk_core *child;

	clk_dump_one(s, c, level);
	hlist_for_each_entry(child, &c->children, child_node) {
		seq_putc(s, ',');
		clk_dump_subtree(s, child, level + 1);
	}
	seq_putc(s, '}');
}

static int clk_dump_show(struct seq_file *s, void *data)
{
	struct hlist_head **lists = (struct hlist_head **)s->private_;
	struct clk_core *c;
	bool first_node = true;

	seq_putc(s, '{');
	clk_prepare_lock();
	for (; *lists; lists++)
		hlist_for_each_entry(c, *lists, child_node) {
			if (!first_node)
				seq_putc(s, ',');
			first_node = false;
			clk_dump_subtree(s, c, 0);
		}
	clk_prepare_unlock();
	seq_puts(s, "}\n");
	return 0;
}

static const struct {
	unsigned long flag;
	const char *name;
} clk_flags[] = {
#define ENTRY(f) {f, #f}
	ENTRY(CLK_SET_RATE_GATE),	 ENTRY(CLK_SET_PARENT_GATE),	  ENTRY(CLK_SET_RATE_PARENT),
	ENTRY(CLK_IGNORE_UNUSED),	 ENTRY(CLK_IS_BASIC),		  ENTRY(CLK_GET_RATE_NOCACHE),
	ENTRY(CLK_SET_RATE_NO_REPARENT), ENTRY(CLK_GET_ACCURACY_NOCACHE), ENTRY(CLK_RECALC_NEW_RATES),
	ENTRY(CLK_SET_RATE_UNGATE),	 ENTRY(CLK_IS_CRITICAL),	  ENTRY(CLK_OPS_PARENT_ENABLE),
	ENTRY(CLK_DUTY_CYCLE_PARENT),
#undef ENTRY
};

static int clk_flags_show(struct seq_file *s, void *data)
{
	struct clk_core *core = (struct clk_core *)s->private_;
	unsigned long flags = core->flags;

	for (unsigned int i = 0; flags && i < sizeof(clk_flags) / sizeof(clk_flags[0]); i++) {
		if (flags & clk_flags[i].flag) {
			seq_printf(s, "%s\n", clk_flags[i].name);
			flags &= ~clk_flags[i].flag;
		}
	}
	if (flags)
		seq_printf(s, "0x%lx\n", flags);
	return 0;
}

static int possible_parents_show(struct seq_file *s, void *data)
{
	struct clk_core *core = (struct clk_core *)s->private_;

	for (int i = 0; i < core->num_parents - 1; i++)
		seq_printf(s, "%s ", core->parent_names[i]);
	seq_printf(s, "%s\n", core->parent_names[core->num_parents - 1]);
	return 0;
}

static int clk_duty_cycle_show(struct seq_file *s, void *data)
{
	struct clk_core *core = (struct clk_core *)s->private_;

	seq_printf(s, "%u/%u\n", core->duty.num, core->duty.den);
	return 0;
}

#define CLK_SHOW_FOPS(fn)                                                       \
	static int fn##_open(struct inode *inode, struct file *file)            \
	{                                                                       \
		return single_open(file, fn##_show, inode->i_private);          \
	}                                                                       \
	static const struct file_operations fn##_fops = {                       \
		.llseek = seq_lseek, .read = seq_read, .open = fn##_open, .release = single_release, \
	}

CLK_SHOW_FOPS(clk_summary);
CLK_SHOW_FOPS(clk_dump);
CLK_SHOW_FOPS(clk_flags);
CLK_SHOW_FOPS(possible_parents);
CLK_SHOW_FOPS(clk_duty_cycle);

static void clk_debug_create_one(struct clk_core *core, struct dentry *pdentry)
{
	struct dentry *root;

	if (!core || !pdentry)
		return;
	root = debugfs_create_dir(core->name, pdentry);
	core->dentry = root;
	debugfs_create_ulong("clk_rate", 0444, root, &core->rate);
	debugfs_create_ulong("clk_accuracy", 0444, root, &core->accuracy);
	debugfs_create_u32("clk_phase", 0444, root, (u32 *)&core->phase);
	debugfs_create_file("clk_flags", 0444, root, core, &clk_flags_fops);
	debugfs_create_u32("clk_prepare_count", 0444, root, &core->prepare_count);
	debugfs_create_u32("clk_enable_count", 0444, root, &core->enable_count);
	debugfs_create_u32("clk_protect_count", 0444, root, &core->protect_count);
	debugfs_create_u32("clk_notifier_count", 0444, root, &core->notifier_count);
	debugfs_create_file("clk_duty_cycle", 0444, root, core, &clk_duty_cycle_fops);
	if (core->num_parents > 1)
		debugfs_create_file("clk_possible_parents", 0444, root, core, &possible_parents_fops);
	if (core->ops->debug_init)
		core->ops->debug_init(core->hw, core->dentry);
}

extern "C" {

void clk_debug_register(struct clk_core *core)
{
	nv::guard<struct mutex> g(&clk_debug_lock);
	hlist_add_head(&core->debug_node, &clk_debug_list);
	if (inited)
		clk_debug_create_one(core, rootdir);
}

void clk_debug_unregister(struct clk_core *core)
{
	nv::guard<struct mutex> g(&clk_debug_lock);
	hlist_del_init(&core->debug_node);
	debugfs_remove_recursive(core->dentry);
	core->dentry = nullptr;
}

static int __init clk_debug_init(void)
{
	struct clk_core *core;

	rootdir = debugfs_create_dir("clk", nullptr);
	debugfs_create_file("clk_summary", 0444, rootdir, all_lists, &clk_summary_fops);
	debugfs_create_file("clk_dump", 0444, rootdir, all_lists, &clk_dump_fops);
	debugfs_create_file("clk_orphan_summary", 0444, rootdir, orphan_list, &clk_summary_fops);
	debugfs_create_file("clk_orphan_dump", 0444, rootdir, orphan_list, &clk_dump_fops);

	nv::guard<struct mutex> g(&clk_debug_lock);
	hlist_for_each_entry(core, &clk_debug_list, debug_node)
		clk_debug_create_one(core, rootdir);
	inited = true;
	return 0;
}

} // extern "C"

late_initcall(clk_debug_init);
