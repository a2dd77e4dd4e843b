// SPDX-License-Identifier: GPL-2.0
/*
 * Fixed clocks for the timer tests, which link no clock core: fixed-rate
 * providers ("fixed-clock" nodes) registered from the device tree, and
 * consumer handles that nodes reach through "clocks" and "clock-names". A
 * handle counts its prepares and enables; the rate never changes.
 */
#include <norva/bug.h>
#include <norva/clk.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/irqchip.h>
#include <norva/list.h>
#include <norva/of.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/string.h>

/* One registered clock: its provider node, rate and use counts. */
struct clk {
	struct list_head list;
	struct device_node *np;
	const char *name;
	unsigned long rate;
	unsigned int prepare_count;
	unsigned int enable_count;
};

static LIST_HEAD(clk_providers);

static struct clk *clk_of_provider(const struct device_node *np)
{
	struct clk *clk;

	list_for_each_entry(clk, &clk_providers, list)
		if (clk->np == np)
			return clk;
	return nullptr;
}

/* A fixed-rate clock: its rate is its "clock-frequency". */
static int __init of_fixed_clk_setup(struct device_node *np)
{
	u32 rate;
	struct clk *clk;

	if (clk_of_provider(np))
		return 0;
	if (of_property_read_u32(np, "clock-frequency", &rate))
		return -EINVAL;
	clk = (struct clk *)kzalloc(sizeof(*clk), GFP_KERNEL);
	if (!clk)
		return -ENOMEM;
	clk->np = np;
	clk->rate = rate;
	if (of_property_read_string(np, "clock-output-names", &clk->name))
		clk->name = np->name;
	list_add_tail(&clk->list, &clk_providers);
	return 0;
}

static const struct of_device_id builtin_clk_providers[] = {
	{"", "", "fixed-clock", (const void *)of_fixed_clk_setup},
	{},
};

extern "C" {

void __init of_clk_init(const struct of_device_id *matches)
{
	const struct of_device_id *match;
	struct device_node *np;

	if (!matches)
		matches = builtin_clk_providers;
	for_each_matching_node_and_match(np, matches, &match) {
		if (!of_device_is_available(np) || !match->data)
			continue;
		int ret = ((int (*)(struct device_node *))match->data)(np);
		if (ret)
			pr_err("clk: %pOF: no clock registered (%d)\n", np, ret);
	}
}

/* Walks "clocks": the provider node and the cell count of the index-th entry. */
static struct device_node *clk_spec(struct device_node *np, int index)
{
	int len;
	const u32 *cells = (const u32 *)of_get_property(np, "clocks", &len);

	if (!cells || index < 0)
		return nullptr;
	for (int pos = 0, n = 0; pos < len / 4; n++) {
		struct device_node *provider = of_find_node_by_phandle(__builtin_bswap32(cells[pos]));
		u32 ncells = 0;

		if (!provider)
			return nullptr;
		of_property_read_u32(provider, "#clock-cells", &ncells);
		if (n == index)
			return provider;
		pos += 1 + (int)ncells;
	}
	return nullptr;
}

int of_clk_get_parent_count(struct device_node *np)
{
	int n = 0;

	while (clk_spec(np, n))
		n++;
	return n;
}
EXPORT_SYMBOL(of_clk_get_parent_count);

struct clk *of_clk_get(struct device_node *np, int index)
{
	struct device_node *provider = clk_spec(np, index);
	struct clk *clk;

	if (!provider)
		return (struct clk *)ERR_PTR(-ENOENT);
	clk = clk_of_provider(provider);
	return clk ? clk : (struct clk *)ERR_PTR(-EPROBE_DEFER);
}
EXPORT_SYMBOL(of_clk_get);

struct clk *of_clk_get_by_name(struct device_node *np, const char *name)
{
	int len, index = 0;
	const char *names;

	if (!name)
		return of_clk_get(np, 0);
	names = (const char *)of_get_property(np, "clock-names", &len);
	for (const char *p = names; p && p < names + len; p += strlen(p) + 1, index++)
		if (!strcmp(p, name))
			return of_clk_get(np, index);
	return (struct clk *)ERR_PTR(-ENOENT);
}
EXPORT_SYMBOL(of_clk_get_by_name);

struct clk *clk_get_sys(const char *dev_id, const char *con_id)
{
	return (struct clk *)ERR_PTR(-ENOENT);
}
EXPORT_SYMBOL(clk_get_sys);

int clk_prepare(struct clk *clk)
{
	if (clk)
		clk->prepare_count++;
	return 0;
}
EXPORT_SYMBOL_GPL(clk_prepare);

void clk_unprepare(struct clk *clk)
{
	if (clk && !WARN_ON(!clk->prepare_count))
		clk->prepare_count--;
}
EXPORT_SYMBOL_GPL(clk_unprepare);

int clk_enable(struct clk *clk)
{
	if (!clk)
		return 0;
	if (WARN_ON(!clk->prepare_count))
		return -ESHUTDOWN;
	clk->enable_count++;
	return 0;
}
EXPORT_SYMBOL_GPL(clk_enable);

void clk_disable(struct clk *clk)
{
	if (clk && !WARN_ON(!clk->enable_count))
		clk->enable_count--;
}
EXPORT_SYMBOL_GPL(clk_disable);

unsigned long clk_get_rate(struct clk *clk)
{
	return clk ? clk->rate : 0;
}
EXPORT_SYMBOL_GPL(clk_get_rate);

bool __clk_is_prepared(struct clk *clk)
{
	return clk && clk->prepare_count;
}

bool __clk_is_enabled(struct clk *clk)
{
	return clk && clk->enable_count;
}

/* Handles are the registered clocks themselves: nothing to release. */
void clk_put(struct clk *clk) {}
EXPORT_SYMBOL(clk_put);

} // extern "C"
