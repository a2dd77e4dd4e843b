// SPDX-License-Identifier: GPL-2.0
/* The restart mode and CPU, and the "reboot=" option that chooses them. */
#define pr_fmt(fmt) "reboot: " fmt

#include <norva/cpumask.h>
#include <norva/ctype.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/printk.h>
#include <norva/reboot.h>
#include <norva/string.h>

extern "C" {

/* The machine descriptor may change the mode at boot (setup_arch). */
int reboot_mode = REBOOT_HARD;
EXPORT_SYMBOL_GPL(reboot_mode);
int reboot_cpu;

/*
 * Only the first character of each element counts; later elements win.
 * "s" followed by a digit, or "smp" and a digit, picks the CPU; "s" alone
 * the soft mode. The letters b, a, k, t, e, p and f choose mechanisms this
 * architecture does not have and, like any other, are ignored.
 */
int reboot_setup(char *str)
{
	for (;;) {
		switch (*str) {
		case 'w':
			reboot_mode = REBOOT_WARM;
			break;
		case 'c':
			reboot_mode = REBOOT_COLD;
			break;
		case 'h':
			reboot_mode = REBOOT_HARD;
			break;
		case 'g':
			reboot_mode = REBOOT_GPIO;
			break;
		case 's':
			if (isdigit(str[1]))
				reboot_cpu = simple_strtoul(str + 1, NULL, 0);
			else if (str[1] == 'm' && str[2] == 'p' && isdigit(str[3]))
				reboot_cpu = simple_strtoul(str + 3, NULL, 0);
			else
				reboot_mode = REBOOT_SOFT;
			/* Unsigned, so that a number too large for an int is refused too. */
			if ((unsigned int)reboot_cpu >= num_possible_cpus()) {
				pr_err("Ignoring the CPU number in reboot= option. CPU %d exceeds possible cpu number %d\n",
				       reboot_cpu, num_possible_cpus());
				reboot_cpu = 0;
			}
			break;
		default:
			break;
		}
		str = strchr(str, ',');
		if (!str)
			break;
		str++;
	}
	return 1;
}
__setup("reboot=", reboot_setup);

} /* extern "C" */
