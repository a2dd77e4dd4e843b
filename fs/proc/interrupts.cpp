// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/interrupts: positions 0 to nr_irqs inclusive, the last one for the
 * architecture's lines; the interrupt layer's show_interrupts writes them.
 */
#include <norva/init.h>
#include <norva/irq.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>

static void *int_seq_start(struct seq_file *f, loff_t *pos)
{
	return (*pos <= nr_irqs) ? pos : nullptr;
}

static void *int_seq_next(struct seq_file *f, void *v, loff_t *pos)
{
	(*pos)++;
	if (*pos > nr_irqs)
		return nullptr;
	return pos;
}

static void int_seq_stop(struct seq_file *f, void *v)
{
}

static const struct seq_operations int_seq_ops = {
	.start = int_seq_start,
	.stop = int_seq_stop,
	.next = int_seq_next,
	.show = show_interrupts,
};

static int __init proc_interrupts_init(void)
{
	proc_create_seq("interrupts", 0, nullptr, &int_seq_ops);
	return 0;
}
fs_initcall(proc_interrupts_init);
