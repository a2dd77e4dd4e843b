// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/tty: "drivers" lists every terminal driver with its device
 * numbers, "ldiscs" the line disciplines, and "driver/" holds a file for
 * each driver that can describe its lines.
 */
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/mutex.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/tty.h>
#include <norva/tty_driver.h>
#include <norva/tty_ldisc.h>

#include "internal.h"

/* The "tty/driver" directory, for the per-driver files. */
static struct proc_dir_entry *proc_tty_driver;

static void show_tty_range(struct seq_file *m, struct tty_driver *p, dev_t from, int num)
{
	seq_printf(m, "%-20s ", p->driver_name ? p->driver_name : "unknown");
	seq_printf(m, "/dev/%-8s ", p->name);
	if (p->num > 1)
		seq_printf(m, "%3d %d-%d ", MAJOR(from), MINOR(from), MINOR(from) + num - 1);
	else
		seq_printf(m, "%3d %7d ", MAJOR(from), MINOR(from));

	switch (p->type) {
	case TTY_DRV_TYPE_SYSTEM:
		seq_puts(m, "system");
		if (p->subtype == 1) /* the /dev/tty driver */
			seq_puts(m, ":/dev/tty");
		else if (p->subtype == 3) /* the console driver */
			seq_puts(m, ":console");
		else if (p->subtype == 2) /* the virtual-terminal master */
			seq_puts(m, ":vtmaster");
		break;
	case TTY_DRV_TYPE_CONSOLE: seq_puts(m, "console"); break;
	case TTY_DRV_TYPE_SERIAL: seq_puts(m, "serial"); break;
	case TTY_DRV_TYPE_PTY:
		if (p->subtype == PTY_SUBTYPE_MASTER)
			seq_puts(m, "pty:master");
		else if (p->subtype == PTY_SUBTYPE_SLAVE)
			seq_puts(m, "pty:slave");
		else
			seq_puts(m, "pty");
		break;
	default: seq_printf(m, "type:%d.%d", p->type, p->subtype);
	}
	seq_putc(m, '\n');
}

static int show_tty_driver(struct seq_file *m, void *v)
{
	struct tty_driver *p = list_entry(static_cast<struct list_head *>(v), struct tty_driver, tty_drivers);
	dev_t from = MKDEV(p->major, p->minor_start);
	dev_t to = from + p->num;

	if (&p->tty_drivers == tty_drivers.next) {
		/* The fixed nodes come first. */
		seq_printf(m, "%-20s /dev/%-8s ", "/dev/tty", "tty");
		seq_printf(m, "%3d %7d ", 5, 0);
		seq_puts(m, "system:/dev/tty\n");
		seq_printf(m, "%-20s /dev/%-8s ", "/dev/console", "console");
		seq_printf(m, "%3d %7d ", 5, 1);
		seq_puts(m, "system:console\n");
		seq_printf(m, "%-20s /dev/%-8s ", "/dev/ptmx", "ptmx");
		seq_printf(m, "%3d %7d ", 5, 2);
		seq_puts(m, "system\n");
		seq_printf(m, "%-20s /dev/%-8s ", "/dev/vc/0", "vc/0");
		seq_printf(m, "%3d %7d ", 4, 0);
		seq_puts(m, "system:vtmaster\n");
	}

	/* One line per major the range covers. */
	while (MAJOR(from) < MAJOR(to)) {
		dev_t next = MKDEV(MAJOR(from) + 1, 0);
		show_tty_range(m, p, from, (int)(next - from));
		from = next;
	}
	if (from != to)
		show_tty_range(m, p, from, (int)(to - from));
	return 0;
}

static void *t_start(struct seq_file *m, loff_t *pos) __no_thread_safety_analysis
{
	mutex_lock(&tty_mutex);
	return seq_list_start(&tty_drivers, *pos);
}

static void *t_next(struct seq_file *m, void *v, loff_t *pos)
{
	return seq_list_next(v, &tty_drivers, pos);
}

static void t_stop(struct seq_file *m, void *v) __no_thread_safety_analysis
{
	mutex_unlock(&tty_mutex);
}

static const struct seq_operations tty_drivers_op = {
	.start = t_start,
	.stop = t_stop,
	.next = t_next,
	.show = show_tty_driver,
};

extern "C" {

void proc_tty_register_driver(struct tty_driver *driver)
{
	if (!driver->driver_name || driver->proc_entry || !driver->ops->proc_show)
		return;
	driver->proc_entry = proc_create_single_data(driver->driver_name, 0, proc_tty_driver,
						     driver->ops->proc_show, driver);
}

void proc_tty_unregister_driver(struct tty_driver *driver)
{
	if (!driver->proc_entry)
		return;
	remove_proc_entry(driver->driver_name, proc_tty_driver);
	driver->proc_entry = nullptr;
}

void __init proc_tty_init(void)
{
	if (!proc_mkdir("tty", nullptr))
		return;
	proc_mkdir("tty/ldisc", nullptr);
	/* Drivers' files may show more than their users should see. */
	proc_tty_driver = proc_mkdir_mode("tty/driver", 0500, nullptr);
	proc_create_seq("tty/ldiscs", 0, nullptr, &tty_ldiscs_seq_ops);
	proc_create_seq("tty/drivers", 0, nullptr, &tty_drivers_op);
}

} /* extern "C" */
