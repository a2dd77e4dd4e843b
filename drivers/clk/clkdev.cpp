// SPDX-License-Identifier: GPL-2.0
/*
 * Consumer lookups: through the device tree ("clocks", "clock-names",
 * "clock-ranges" on ancestors), else through the lookup table scored by
 * device and connection name.
 */
#include <norva/clkdev.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include "clk.h"

static DEFINE_MUTEX(clocks_mutex);
static struct list_head clocks __guarded_by(clocks_mutex) = LIST_HEAD_INIT(clocks);

/* An allocated entry with its name buffers. */
struct clk_lookup_alloc {
	struct clk_lookup cl;
	char dev_id[20];
	char con_id[16];
};

extern "C" {

/* The position of name in np's "clock-names", or -1. */
static int clk_name_index(struct device_node *np, const char *name)
{
	int len, index = 0;
	const char *names = (const char *)of_get_property(np, "clock-names", &len);

	for (const char *p = names; p && p < names + len; p += strlen(p) + 1, index++)
		if (!strcmp(p, name))
			return index;
	return -1;
}

static struct clk *__of_clk_get(struct device_node *np, int index, const char *dev_id,
				const char *con_id)
{
	struct of_phandle_args clkspec;
	int rc = clk_parse_phandle_with_args(np, "clocks", "#clock-cells", index, &clkspec);

	if (rc)
		return (struct clk *)ERR_PTR(rc);
	return __of_clk_get_from_provider(&clkspec, dev_id, con_id);
}

struct clk *of_clk_get(struct device_node *np, int index)
{
	return __of_clk_get(np, index, np->full_name, nullptr);
}
EXPORT_SYMBOL(of_clk_get);

static struct clk *__of_clk_get_by_name(struct device_node *np, const char *dev_id,
					const char *name)
{
	struct clk *clk = (struct clk *)ERR_PTR(-ENOENT);

	while (np) {
		int index = name ? clk_name_index(np, name) : 0;

		clk = __of_clk_get(np, index, dev_id, name);
		if (!IS_ERR(clk))
			break;
		if (name && index >= 0) {
			if (PTR_ERR(clk) != -EPROBE_DEFER)
				pr_err("ERROR: could not get clock %pOF:%s(%i)\n", np, name, index);
			return clk;
		}
		np = np->parent;
		if (np && !of_get_property(np, "clock-ranges", nullptr))
			break;
	}
	return clk;
}

struct clk *of_clk_get_by_name(struct device_node *np, const char *name)
{
	if (!np)
		return (struct clk *)ERR_PTR(-ENOENT);
	return __of_clk_get_by_name(np, np->full_name, name);
}
EXPORT_SYMBOL(of_clk_get_by_name);

static struct clk_lookup *clk_find(const char *dev_id, const char *con_id) __requires(clocks_mutex)
{
	struct clk_lookup *p, *cl = nullptr;
	int match, best_found = 0, best_possible = 0;

	if (dev_id)
		best_possible += 2;
	if (con_id)
		best_possible += 1;
	list_for_each_entry(p, &clocks, node) {
		match = 0;
		if (p->dev_id) {
			if (!dev_id || strcmp(p->dev_id, dev_id))
				continue;
			match += 2;
		}
		if (p->con_id) {
			if (!con_id || strcmp(p->con_id, con_id))
				continue;
			match += 1;
		}
		if (match > best_found) {
			cl = p;
			if (match != best_possible)
				best_found = match;
			else
				break;
		}
	}
	return cl;
}

struct clk *clk_get_sys(const char *dev_id, const char *con_id)
{
	struct clk_lookup *cl;
	struct clk *clk;

	nv::guard<struct mutex> g(&clocks_mutex);
	cl = clk_find(dev_id, con_id);
	if (!cl)
		return (struct clk *)ERR_PTR(-ENOENT);
	clk = __clk_create_clk(cl->clk_hw, dev_id, con_id);
	if (IS_ERR(clk))
		return clk;
	if (!__clk_get(clk)) {
		__clk_free_clk(clk);
		return (struct clk *)ERR_PTR(-ENOENT);
	}
	return clk;
}
EXPORT_SYMBOL(clk_get_sys);

struct clk *clk_get(struct device *dev, const char *con_id)
{
	const char *dev_id = dev ? dev_name(dev) : nullptr;

	if (dev && dev->of_node) {
		struct clk *clk = __of_clk_get_by_name(dev->of_node, dev_id, con_id);

		if (!IS_ERR(clk) || PTR_ERR(clk) == -EPROBE_DEFER)
			return clk;
	}
	return clk_get_sys(dev_id, con_id);
}
EXPORT_SYMBOL(clk_get);

void clk_put(struct clk *clk)
{
	__clk_put(clk);
}
EXPORT_SYMBOL(clk_put);

/* ---- the table ---- */

static void __clkdev_add(struct clk_lookup *cl) __requires(clocks_mutex)
{
	list_add_tail(&cl->node, &clocks);
}

void clkdev_add(struct clk_lookup *cl)
{
	if (!cl->clk_hw)
		cl->clk_hw = __clk_get_hw(cl->clk);
	nv::guard<struct mutex> g(&clocks_mutex);
	__clkdev_add(cl);
}
EXPORT_SYMBOL(clkdev_add);

void clkdev_add_table(struct clk_lookup *cl, size_t num)
{
	nv::guard<struct mutex> g(&clocks_mutex);
	while (num--) {
		cl->clk_hw = __clk_get_hw(cl->clk);
		__clkdev_add(cl);
		cl++;
	}
}

static struct clk_lookup *vclkdev_alloc(struct clk_hw *hw, const char *con_id, const char *dev_fmt,
					va_list ap)
{
	struct clk_lookup_alloc *cla;

	cla = (struct clk_lookup_alloc *)kzalloc(sizeof(*cla), GFP_KERNEL);
	if (!cla)
		return nullptr;
	cla->cl.clk_hw = hw;
	if (con_id) {
		strscpy(cla->con_id, con_id, sizeof(cla->con_id));
		cla->cl.con_id = cla->con_id;
	}
	if (dev_fmt) {
		vscnprintf(cla->dev_id, sizeof(cla->dev_id), dev_fmt, ap);
		cla->cl.dev_id = cla->dev_id;
	}
	return &cla->cl;
}

static struct clk_lookup *vclkdev_create(struct clk_hw *hw, const char *con_id,
					 const char *dev_fmt, va_list ap)
{
	struct clk_lookup *cl = vclkdev_alloc(hw, con_id, dev_fmt, ap);

	if (cl) {
		nv::guard<struct mutex> g(&clocks_mutex);
		__clkdev_add(cl);
	}
	return cl;
}

struct clk_lookup *clkdev_alloc(struct clk *clk, const char *con_id, const char *dev_fmt, ...)
{
	va_list ap;

	va_start(ap, dev_fmt);
	struct clk_lookup *cl = vclkdev_alloc(__clk_get_hw(clk), con_id, dev_fmt, ap);
	va_end(ap);
	return cl;
}
EXPORT_SYMBOL(clkdev_alloc);

struct clk_lookup *clkdev_hw_alloc(struct clk_hw *hw, const char *con_id, const char *dev_fmt, ...)
{
	va_list ap;

	va_start(ap, dev_fmt);
	struct clk_lookup *cl = vclkdev_alloc(hw, con_id, dev_fmt, ap);
	va_end(ap);
	return cl;
}
EXPORT_SYMBOL(clkdev_hw_alloc);

struct clk_lookup *clkdev_create(struct clk *clk, const char *con_id, const char *dev_fmt, ...)
{
	va_list ap;

	va_start(ap, dev_fmt);
	struct clk_lookup *cl = vclkdev_create(__clk_get_hw(clk), con_id, dev_fmt, ap);
	va_end(ap);
	return cl;
}
EXPORT_SYMBOL_GPL(clkdev_create);

struct clk_lookup *clkdev_hw_create(struct clk_hw *hw, const char *con_id, const char *dev_fmt, ...)
{
	va_list ap;

	va_start(ap, dev_fmt);
	struct clk_lookup *cl = vclkdev_create(hw, con_id, dev_fmt, ap);
	va_end(ap);
	return cl;
}
EXPORT_SYMBOL_GPL(clkdev_hw_create);

void clkdev_drop(struct clk_lookup *cl)
{
	{
		nv::guard<struct mutex> g(&clocks_mutex);
		list_del(&cl->node);
	}
	kfree(cl);
}
EXPORT_SYMBOL(clkdev_drop);

static struct clk_lookup *do_clk_register_clkdev(struct clk_hw *hw, const char *con_id,
						 const char *dev_id)
{
	return clkdev_hw_create(hw, con_id, dev_id ? "%s" : nullptr, dev_id);
}

int clk_register_clkdev(struct clk *clk, const char *con_id, const char *dev_id)
{
	if (IS_ERR(clk))
		return (int)PTR_ERR(clk);
	/* An entry with neither name could never be chosen. */
	if (!con_id && !dev_id)
		return 0;
	return do_clk_register_clkdev(__clk_get_hw(clk), con_id, dev_id) ? 0 : -ENOMEM;
}
EXPORT_SYMBOL(clk_register_clkdev);

int clk_hw_register_clkdev(struct clk_hw *hw, const char *con_id, const char *dev_id)
{
	if (IS_ERR(hw))
		return (int)PTR_ERR(hw);
	if (!con_id && !dev_id)
		return 0;
	return do_clk_register_clkdev(hw, con_id, dev_id) ? 0 : -ENOMEM;
}
EXPORT_SYMBOL(clk_hw_register_clkdev);

int clk_add_alias(const char *alias, const char *alias_dev_name, const char *con_id,
		  struct device *dev)
{
	struct clk *r = clk_get(dev, con_id);
	struct clk_lookup *l;

	if (IS_ERR(r))
		return (int)PTR_ERR(r);
	l = clkdev_create(r, alias, alias_dev_name ? "%s" : nullptr, alias_dev_name);
	clk_put(r);
	return l ? 0 : -ENODEV;
}
EXPORT_SYMBOL(clk_add_alias);

} // extern "C"
