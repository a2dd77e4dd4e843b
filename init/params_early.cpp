// SPDX-License-Identifier: GPL-2.0
/*
 * Early boot options: run from setup_arch as soon as the command line is
 * known, before any allocator but the boot memory one exists.
 */
#include <norva/init.h>
#include <norva/moduleparam.h>
#include <norva/printk.h>
#include <norva/stddef.h>
#include <norva/string.h>

#define COMMAND_LINE_SIZE 1024

extern "C" {
extern const struct obs_kernel_param __setup_start[], __setup_end[];
void parse_early_options(char *cmdline);
}

/* Calls every early handler of param; a "console" word also starts "earlycon". */
static int __init do_early_param(char *param, char *val, const char *unused, void *arg)
{
	const struct obs_kernel_param *p;

	for (p = __setup_start; p < __setup_end; p++) {
		if (!p->setup_func)
			continue;
		if ((p->early && parameq(param, p->str)) ||
		    (strcmp(param, "console") == 0 && strcmp(p->str, "earlycon") == 0)) {
			if (p->setup_func(val) != 0)
				pr_warn("Malformed early option '%s'\n", param);
		}
	}
	return 0;
}

extern "C" __init void parse_early_options(char *cmdline)
{
	parse_args("early options", cmdline, NULL, 0, 0, 0, NULL, do_early_param);
}

extern "C" __init void parse_early_param(void)
{
	static int done __initdata;
	static char tmp_cmdline[COMMAND_LINE_SIZE] __initdata;

	if (done)
		return;

	/* The parse cuts the line up: work on a private copy. */
	strscpy(tmp_cmdline, boot_command_line, COMMAND_LINE_SIZE);
	parse_early_options(tmp_cmdline);
	done = 1;
}
