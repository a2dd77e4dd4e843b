// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/modules, one line per module, the module flag string of that file
 * and of reports, and the "Modules linked in:" line.
 */
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/kallsyms.h>
#include <norva/kernel.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/rculist.h>
#include <norva/seq_file.h>

#include "internal.h"
#include "symbols.h"

size_t module_flags_taint(const struct module *mod, char *buf)
{
	size_t l = 0;

	for (unsigned int i = 0; i < TAINT_FLAGS_COUNT; i++) {
		char c = module_taint_letter(i);

		if (c && test_bit(i, &mod->taints))
			buf[l++] = c;
	}
	return l;
}

/* "(", the taint letters, "-" going or "+" coming, ")"; empty when none applies. */
char *module_flags(const struct module *mod, char *buf)
{
	int bx = 0;

	if (mod->taints || mod->state == MODULE_STATE_GOING || mod->state == MODULE_STATE_COMING) {
		buf[bx++] = '(';
		bx += module_flags_taint(mod, buf + bx);
		if (mod->state == MODULE_STATE_GOING)
			buf[bx++] = '-';
		if (mod->state == MODULE_STATE_COMING)
			buf[bx++] = '+';
		buf[bx++] = ')';
	}
	buf[bx] = '\0';
	return buf;
}

extern "C" void print_modules(void)
{
	struct module *mod;
	char buf[MODULE_FLAGS_BUF_SIZE];

	printk(KERN_DEFAULT "Modules linked in:");
	preempt_disable();
	list_for_each_entry_rcu(mod, &modules, list) {
		if (mod->state == MODULE_STATE_UNFORMED)
			continue;
		pr_cont(" %s%s", mod->name, module_flags(mod, buf));
	}
	preempt_enable();
	if (last_unloaded_module[0])
		pr_cont(" [last unloaded: %s]", last_unloaded_module);
	pr_cont("\n");
}

static void *m_start(struct seq_file *m, loff_t *pos) __acquires(module_mutex)
{
	mutex_lock(&module_mutex);
	return seq_list_start(&modules, *pos);
}

static void *m_next(struct seq_file *m, void *p, loff_t *pos)
{
	return seq_list_next(p, &modules, pos);
}

static void m_stop(struct seq_file *m, void *p) __releases(module_mutex)
{
	mutex_unlock(&module_mutex);
}

static void print_unload_info(struct seq_file *m, struct module *mod)
{
	struct module_use *use;
	bool printed_something = false;

	seq_printf(m, " %i ", module_refcount(mod));
	list_for_each_entry(use, &mod->source_list, source_list) {
		printed_something = true;
		seq_printf(m, "%s,", use->source->name);
	}
	if (mod->init && !mod->exit) {
		printed_something = true;
		seq_printf(m, "[permanent],");
	}
	if (!printed_something)
		seq_printf(m, "-");
}

static int m_show(struct seq_file *m, void *p)
{
	struct module *mod = list_entry((struct list_head *)p, struct module, list);
	char buf[MODULE_FLAGS_BUF_SIZE];
	void *value;

	if (mod->state == MODULE_STATE_UNFORMED)
		return 0;
	seq_printf(m, "%s %u", mod->name, mod->init_layout.size + mod->core_layout.size);
	print_unload_info(m, mod);
	seq_printf(m, " %s",
		   mod->state == MODULE_STATE_GOING    ? "Unloading"
		   : mod->state == MODULE_STATE_COMING ? "Loading"
						       : "Live");
	/* Whether the opener may see addresses was decided at open. */
	value = m->private_ ? nullptr : mod->core_layout.base;
	seq_printf(m, " 0x%px", value);
	if (mod->taints)
		seq_printf(m, " %s", module_flags(mod, buf));
	seq_puts(m, "\n");
	return 0;
}

static const struct seq_operations modules_op = {m_start, m_stop, m_next, m_show};

static int modules_open(struct inode *inode, struct file *file)
{
	int err = seq_open(file, &modules_op);

	if (!err) {
		struct seq_file *m = (struct seq_file *)file->private_data;

		m->private_ = kallsyms_show_value(file->f_cred) ? nullptr : (void *)1;
	}
	return err;
}

static const struct file_operations proc_modules_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = modules_open,
	.release = seq_release,
};

static int __init proc_modules_init(void)
{
	proc_create("modules", 0, nullptr, &proc_modules_operations);
	return 0;
}
device_initcall(proc_modules_init);
