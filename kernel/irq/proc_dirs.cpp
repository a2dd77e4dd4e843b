// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/irq: the default affinity of new interrupts, one directory per
 * interrupt with its affinity, node and spurious-interrupt files, and one
 * directory per uniquely named handler.
 */
#include <norva/bitmap.h>
#include <norva/cpumask.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/mutex.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include "internals.h"

static struct proc_dir_entry *root_irq_dir;
/* Non-zero: the affinity files refuse writes. */
int no_irq_affinity;
static DEFINE_MUTEX(register_lock);

static unsigned int proc_irq_of(struct seq_file *m)
{
	return (unsigned int)(unsigned long)m->private_;
}

static int show_irq_affinity(struct seq_file *m, bool list, bool effective)
{
	struct irq_desc *desc = irq_to_desc(proc_irq_of(m));
	const struct cpumask *mask;

	if (!desc)
		return 0;
	mask = effective ? irq_data_get_effective_affinity_mask(&desc->irq_data) :
			   irq_data_get_affinity_mask(&desc->irq_data);
	if (list)
		seq_printf(m, "%*pbl\n", cpumask_pr_args(mask));
	else
		seq_printf(m, "%*pb\n", cpumask_pr_args(mask));
	return 0;
}

static int irq_affinity_proc_show(struct seq_file *m, void *v)
{
	return show_irq_affinity(m, false, false);
}

static int irq_affinity_list_proc_show(struct seq_file *m, void *v)
{
	return show_irq_affinity(m, true, false);
}

static int irq_effective_aff_proc_show(struct seq_file *m, void *v)
{
	return show_irq_affinity(m, false, true);
}

static int irq_effective_aff_list_proc_show(struct seq_file *m, void *v)
{
	return show_irq_affinity(m, true, true);
}

static int irq_affinity_hint_proc_show(struct seq_file *m, void *v)
{
	struct irq_desc *desc = irq_to_desc(proc_irq_of(m));
	struct cpumask mask;
	unsigned long flags;

	cpumask_clear(&mask);
	if (!desc)
		return 0;
	raw_spin_lock_irqsave(&desc->lock, flags);
	if (desc->affinity_hint)
		cpumask_copy(&mask, desc->affinity_hint);
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	seq_printf(m, "%*pb\n", cpumask_pr_args(&mask));
	return 0;
}

static int irq_node_proc_show(struct seq_file *m, void *v)
{
	seq_printf(m, "%d\n", 0);
	return 0;
}

static ssize_t write_irq_affinity(int type, struct file *file, const char __user *buffer,
				  size_t count, loff_t *pos)
{
	unsigned int irq = (unsigned int)(unsigned long)PDE_DATA(file_inode(file));
	struct cpumask new_value;
	int err;

	if (!irq_can_set_affinity_usr(irq) || no_irq_affinity)
		return -EIO;
	cpumask_clear(&new_value);
	if (type)
		err = bitmap_parselist_user(buffer, (unsigned int)count, cpumask_bits(&new_value),
					    (int)nr_cpumask_bits);
	else
		err = bitmap_parse_user(buffer, (unsigned int)count, cpumask_bits(&new_value),
					(int)nr_cpumask_bits);
	if (err)
		return err;
	/* Interrupts cannot be switched off by an empty mask. */
	if (!cpumask_intersects(&new_value, cpu_online_mask))
		return -EINVAL;
	err = __irq_set_affinity(irq, &new_value, false);
	return err ? err : (ssize_t)count;
}

static ssize_t irq_affinity_proc_write(struct file *file, const char __user *buffer,
				       size_t count, loff_t *pos)
{
	return write_irq_affinity(0, file, buffer, count, pos);
}

static ssize_t irq_affinity_list_proc_write(struct file *file, const char __user *buffer,
					    size_t count, loff_t *pos)
{
	return write_irq_affinity(1, file, buffer, count, pos);
}

static int irq_affinity_proc_open(struct inode *inode, struct file *file)
{
	return single_open(file, irq_affinity_proc_show, PDE_DATA(inode));
}

static int irq_affinity_list_proc_open(struct inode *inode, struct file *file)
{
	return single_open(file, irq_affinity_list_proc_show, PDE_DATA(inode));
}

static const struct file_operations irq_affinity_proc_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = irq_affinity_proc_write,
	.open = irq_affinity_proc_open,
	.release = single_release,
};

static const struct file_operations irq_affinity_list_proc_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = irq_affinity_list_proc_write,
	.open = irq_affinity_list_proc_open,
	.release = single_release,
};

static int default_affinity_show(struct seq_file *m, void *v)
{
	seq_printf(m, "%*pb\n", cpumask_pr_args(&irq_default_affinity));
	return 0;
}

static ssize_t default_affinity_write(struct file *file, const char __user *buffer, size_t count,
				      loff_t *ppos)
{
	struct cpumask new_value;
	int err;

	cpumask_clear(&new_value);
	err = bitmap_parse_user(buffer, (unsigned int)count, cpumask_bits(&new_value),
				(int)nr_cpumask_bits);
	if (err)
		return err;
	if (!cpumask_intersects(&new_value, cpu_online_mask))
		return -EINVAL;
	cpumask_copy(&irq_default_affinity, &new_value);
	return (ssize_t)count;
}

static int default_affinity_open(struct inode *inode, struct file *file)
{
	return single_open(file, default_affinity_show, PDE_DATA(inode));
}

static const struct file_operations default_affinity_proc_fops = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = default_affinity_write,
	.open = default_affinity_open,
	.release = single_release,
};

#define MAX_NAMELEN 128

static bool name_unique(unsigned int irq, struct irqaction *new_action)
{
	struct irq_desc *desc = irq_to_desc(irq);
	struct irqaction *action;
	unsigned long flags;
	bool ret = true;

	raw_spin_lock_irqsave(&desc->lock, flags);
	for (action = desc->action; action; action = action->next) {
		if (action != new_action && action->name && !strcmp(new_action->name, action->name)) {
			ret = false;
			break;
		}
	}
	raw_spin_unlock_irqrestore(&desc->lock, flags);
	return ret;
}

extern "C" void register_handler_proc(unsigned int irq, struct irqaction *action)
{
	char name[MAX_NAMELEN];
	struct irq_desc *desc = irq_to_desc(irq);

	if (!desc || !desc->dir || action->dir || !action->name || !name_unique(irq, action))
		return;
	snprintf(name, MAX_NAMELEN, "%s", action->name);
	action->dir = proc_mkdir(name, desc->dir);
}

extern "C" void unregister_handler_proc(unsigned int irq, struct irqaction *action)
{
	proc_remove(action->dir);
	action->dir = nullptr;
}

static const char *const irq_proc_files[] = {
	"smp_affinity", "affinity_hint", "smp_affinity_list", "node",
	"effective_affinity", "effective_affinity_list", "spurious",
};

extern "C" void register_irq_proc(unsigned int irq, struct irq_desc *desc)
{
	void *irqp = (void *)(unsigned long)irq;
	char name[16];

	if (!root_irq_dir || desc->irq_data.chip == &no_irq_chip)
		return;
	nv::guard<struct mutex> g(&register_lock);
	if (desc->dir)
		return;
	snprintf(name, sizeof(name), "%d", irq);
	desc->dir = proc_mkdir(name, root_irq_dir);
	if (!desc->dir)
		return;
	proc_create_data("smp_affinity", 0644, desc->dir, &irq_affinity_proc_fops, irqp);
	proc_create_single_data("affinity_hint", 0444, desc->dir, irq_affinity_hint_proc_show,
				irqp);
	proc_create_data("smp_affinity_list", 0644, desc->dir, &irq_affinity_list_proc_fops, irqp);
	proc_create_single_data("node", 0444, desc->dir, irq_node_proc_show, irqp);
	proc_create_single_data("effective_affinity", 0444, desc->dir,
				irq_effective_aff_proc_show, irqp);
	proc_create_single_data("effective_affinity_list", 0444, desc->dir,
				irq_effective_aff_list_proc_show, irqp);
	proc_create_single_data("spurious", 0444, desc->dir, irq_spurious_proc_show, irqp);
}

extern "C" void unregister_irq_proc(unsigned int irq, struct irq_desc *desc)
{
	char name[16];

	if (!root_irq_dir || !desc->dir)
		return;
	for (const char *file : irq_proc_files)
		remove_proc_entry(file, desc->dir);
	snprintf(name, sizeof(name), "%u", irq);
	remove_proc_entry(name, root_irq_dir);
	desc->dir = nullptr;
}

extern "C" void init_irq_proc(void)
{
	root_irq_dir = proc_mkdir("irq", nullptr);
	if (!root_irq_dir)
		return;
	proc_create("irq/default_smp_affinity", 0644, nullptr, &default_affinity_proc_fops);
	for (unsigned int irq = 0; irq < (unsigned int)nr_irqs; irq++) {
		struct irq_desc *desc = irq_to_desc(irq);

		if (desc)
			register_irq_proc(irq, desc);
	}
}
