// SPDX-License-Identifier: GPL-2.0
/*
 * Late start-up check of the boot consoles: one whose record or operations
 * lie in the init sections would run freed code once they are released, so
 * it is removed first, even before a real console has taken over.
 */
#include <norva/console.h>
#include <norva/init.h>
#include <norva/printk.h>
#include <asm/sections.h>

static bool in_init_memory(const void *p)
{
	return (const char *)p >= __init_begin && (const char *)p < __init_end;
}

static bool console_uses_init_memory(const struct console *con)
{
	return in_init_memory(con) || in_init_memory((const void *)con->write) ||
	       in_init_memory((const void *)con->read) ||
	       in_init_memory((const void *)con->device) ||
	       in_init_memory((const void *)con->unblank) || in_init_memory(con->data);
}

/*
 * The CPU-hotplug callbacks that restart console output ("printk:dead",
 * "printk:online") are installed once CPU hotplug states exist.
 */
int __init printk_late_init(void)
{
	for (struct console *con = console_drivers, *next; con; con = next) {
		next = con->next;
		if (!(con->flags & CONSOLE_FLAG_BOOT) || !console_uses_init_memory(con))
			continue;
		pr_warn("bootconsole [%s%d] uses init memory and must be disabled even before the real one is ready\n",
			con->name, con->index);
		unregister_console(con);
	}
	return 0;
}
late_initcall(printk_late_init);
