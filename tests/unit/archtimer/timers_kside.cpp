// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the timer start-up tests: a device tree unflattened from a
 * test blob, a timer match table whose init functions record their calls,
 * and thin calls into the address, clock, timer_of and counter code for
 * the tests, which cannot include the kernel's headers.
 */
#include <clocksource/arm_arch_timer.h>
#include <clocksource/mmio.h>
#include <clocksource/time.h>
#include <clocksource/timer-probe.h>

#include <norva/clk.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/io.h>
#include <norva/libfdt.h>
#include <norva/of.h>
#include <norva/of_address.h>
#include <norva/slab.h>
#include <norva/stdarg.h>
#include <norva/string.h>

#include "../../../drivers/clocksource/timer-of.h"

extern "C" {

/* Links the kernel's formatter, so the log holds the lines the kernel prints (%pOF). */
int vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
int (*const kt_formatter)(char *, size_t, const char *, va_list) __used = vsnprintf;

/*
 * Builds the unflattened tree of a blob: nodes in blob order, each with its
 * properties (values point into the blob, which the test keeps alive).
 */
int kt_load_tree(const void *blob)
{
	struct device_node *stack[16] = {};
	struct device_node *last_child[16] = {};
	int depth = 0;

	if (fdt_check_header(blob))
		return -EINVAL;
	for (int off = 0; off >= 0 && depth >= 0; off = fdt_next_node(blob, off, &depth)) {
		struct device_node *np = (struct device_node *)kzalloc(sizeof(*np), GFP_KERNEL);
		int len;

		if (!np || depth >= 16)
			return -ENOMEM;
		np->full_name = fdt_get_name(blob, off, &len);
		np->type = "<NULL>";
		for (int p = fdt_first_property_offset(blob, off); p >= 0;
		     p = fdt_next_property_offset(blob, p)) {
			const char *pname;
			const void *val = fdt_getprop_by_offset(blob, p, &pname, &len);
			struct property *pp = (struct property *)kzalloc(sizeof(*pp), GFP_KERNEL);

			if (!pp)
				return -ENOMEM;
			pp->name = (char *)pname;
			pp->length = len;
			pp->value = (void *)val;
			pp->next = np->properties;
			np->properties = pp;
			if (!strcmp(pname, "phandle"))
				np->phandle = fdt32_to_cpu(*(const fdt32_t *)val);
		}
		/* The name is the node name up to its unit address. */
		char *name = (char *)kzalloc(strlen(np->full_name) + 1, GFP_KERNEL);
		if (!name)
			return -ENOMEM;
		strcpy(name, np->full_name);
		if (char *at = strchr(name, '@'))
			*at = 0;
		np->name = name;

		stack[depth] = np;
		last_child[depth] = nullptr;
		if (depth) {
			struct device_node *parent = stack[depth - 1];
			np->parent = parent;
			if (last_child[depth - 1])
				last_child[depth - 1]->sibling = np;
			else
				parent->child = np;
			last_child[depth - 1] = np;
		}
	}
	of_root = stack[0];
	return 0;
}

/* ---- The timer match table ---- */

static char calls[256];

static void note(const char *what, struct device_node *np)
{
	if (calls[0])
		strcat(calls, " ");
	strcat(calls, what);
	strcat(calls, ":");
	strcat(calls, np->full_name);
}

static int init_v8(struct device_node *np) { note("v8", np); return 0; }
static int init_v7(struct device_node *np) { note("v7", np); return 0; }
static int init_bad(struct device_node *np) { note("bad", np); return -EINVAL; }

/* Stands for the linker-collected table in this test program. */
const struct of_device_id __timer_of_table[] = {
	{"", "", "test,bad", (const void *)(of_init_fn_1_ret)init_bad},
	{"", "", "test,v7", (const void *)(of_init_fn_1_ret)init_v7},
	{"", "", "test,v8", (const void *)(of_init_fn_1_ret)init_v8},
	{},
};

const char *kt_probe(void)
{
	calls[0] = 0;
	timer_probe();
	return calls;
}

/* ---- Addresses ---- */

int kt_resource(const char *path, int index, u64 *start, u64 *end)
{
	struct resource r;
	int ret = of_address_to_resource(of_find_node_by_path(path), index, &r);

	if (!ret) {
		*start = r.start;
		*end = r.end;
	}
	return ret;
}

void *kt_iomap(const char *path, int index)
{
	return (void __force *)of_iomap(of_find_node_by_path(path), index);
}

long kt_request_and_map(const char *path, int index, const char *name, void **out)
{
	void __iomem *p = of_io_request_and_map(of_find_node_by_path(path), index, name);

	if (IS_ERR(p))
		return PTR_ERR(p);
	*out = (void __force *)p;
	return 0;
}

void kt_iounmap(void *p) { iounmap(p); }

/* ---- Clocks ---- */

void kt_clk_init(void) { of_clk_init(nullptr); }

/* The rate of a node's clock by name (or index when name is NULL), or the lookup's error. */
long kt_clk_rate(const char *path, const char *name, int index)
{
	struct device_node *np = of_find_node_by_path(path);
	struct clk *clk = name ? of_clk_get_by_name(np, name) : of_clk_get(np, index);

	return IS_ERR(clk) ? PTR_ERR(clk) : (long)clk_get_rate(clk);
}

int kt_clk_count(const char *path) { return of_clk_get_parent_count(of_find_node_by_path(path)); }

/* ---- Counters ---- */

int kt_evtstrm_trigger(u32 rate) { return arch_timer_evtstrm_trigger(rate); }

} // extern "C"
