// SPDX-License-Identifier: GPL-2.0
/* /proc/consoles: every registered console, its operations, flags and device. */
#include <norva/console.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/kernel.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/tty_driver.h>

static const struct {
	short flag;
	char name;
} con_flags[] = {
	{ CONSOLE_FLAG_ENABLED, 'E' },	{ CONSOLE_FLAG_PREFERRED, 'C' },
	{ CONSOLE_FLAG_BOOT, 'B' },	{ CONSOLE_FLAG_REPLAY, 'p' },
	{ CONSOLE_FLAG_BRAILLE, 'b' },	{ CONSOLE_FLAG_ANYTIME, 'a' },
};

static int show_console_dev(struct seq_file *m, void *v)
{
	auto *con = static_cast<struct console *>(v);
	char flags[ARRAY_SIZE(con_flags) + 1];
	dev_t dev = 0;

	if (con->device) {
		int index;
		struct tty_driver *driver = con->device(con, &index);
		if (driver)
			dev = MKDEV(driver->major, driver->minor_start) + index;
	}
	for (unsigned int a = 0; a < ARRAY_SIZE(con_flags); a++)
		flags[a] = (con->flags & con_flags[a].flag) ? con_flags[a].name : ' ';
	flags[ARRAY_SIZE(con_flags)] = 0;

	seq_setwidth(m, 21 - 1);
	seq_printf(m, "%s%d", con->name, con->index);
	seq_pad(m, ' ');
	seq_printf(m, "%c%c%c (%s)", con->read ? 'R' : '-', con->write ? 'W' : '-',
		   con->unblank ? 'U' : '-', flags);
	if (dev)
		seq_printf(m, " %4d:%d", MAJOR(dev), MINOR(dev));
	seq_putc(m, '\n');
	return 0;
}

static void *c_start(struct seq_file *m, loff_t *pos)
{
	struct console *con;
	loff_t off = 0;

	console_lock();
	for (con = console_drivers; con; con = con->next)
		if (off++ == *pos)
			break;
	return con;
}

static void *c_next(struct seq_file *m, void *v, loff_t *pos)
{
	++*pos;
	return static_cast<struct console *>(v)->next;
}

static void c_stop(struct seq_file *m, void *v)
{
	console_unlock();
}

static const struct seq_operations consoles_op = {
	.start = c_start,
	.stop = c_stop,
	.next = c_next,
	.show = show_console_dev,
};

static int __init proc_consoles_init(void)
{
	proc_create_seq("consoles", 0, nullptr, &consoles_op);
	return 0;
}
fs_initcall(proc_consoles_init);
