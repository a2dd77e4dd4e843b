// SPDX-License-Identifier: GPL-2.0
/*
 * The boot console named by the chosen node: "stdout-path" (or
 * "norva,stdout-path") is a node path or alias, optionally followed by ':'
 * and the console options; the first early-console driver whose compatible
 * the node accepts is started on it.
 */
#define pr_fmt(fmt) "OF: fdt: " fmt

#include <norva/errno.h>
#include <norva/init.h>
#include <norva/libfdt.h>
#include <norva/of_fdt.h>
#include <norva/printk.h>
#include <norva/serial_core.h>
#include <norva/string.h>

extern "C" __init int early_init_dt_scan_chosen_stdout(void)
{
	int offset;
	const char *p, *q, *options = NULL;
	int l;
	const struct earlycon_id **match;
	const void *fdt = initial_boot_params;

	if (!fdt)
		return -ENOENT;

	offset = fdt_path_offset(fdt, "/chosen");
	if (offset < 0)
		offset = fdt_path_offset(fdt, "/chosen@0");
	if (offset < 0)
		return -ENOENT;

	p = (const char *)fdt_getprop(fdt, offset, "stdout-path", &l);
	if (!p)
		p = (const char *)fdt_getprop(fdt, offset, "norva,stdout-path", &l);
	if (!p || !l)
		return -ENOENT;

	/* The path ends at ':' or at the end of the string (within the property). */
	l = (int)strnlen(p, l);
	q = (const char *)memchr(p, ':', l);
	if (q) {
		options = q + 1;
		l = (int)(q - p);
	}

	/* Aliases are resolved by the library. */
	offset = fdt_path_offset_namelen(fdt, p, l);
	if (offset < 0) {
		pr_warn("earlycon: stdout-path %.*s not found\n", l, p);
		return 0;
	}

	for (match = __earlycon_table; match < __earlycon_table_end; match++) {
		if (!(*match)->compatible[0])
			continue;
		if (fdt_node_check_compatible(fdt, offset, (*match)->compatible))
			continue;
		return of_setup_earlycon(*match, offset, options);
	}
	return -ENODEV;
}
