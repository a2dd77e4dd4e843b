// SPDX-License-Identifier: GPL-2.0
/*
 * Device-tree clock providers: the provider list (newest first), the
 * getters for one clock and for arrays, specifier resolution into
 * consumer handles, parent names from "clocks" and "clock-output-names",
 * and the boot pass that initialises clock controllers parents first.
 */
#include <norva/bug.h>
#include <norva/clk-conf.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/string.h>

#include "clk.h"

/* One registered device-tree provider. */
struct of_clk_provider {
	struct list_head link;
	struct device_node *node;
	struct clk *(*get)(struct of_phandle_args *clkspec, void *data);
	struct clk_hw *(*get_hw)(struct of_phandle_args *clkspec, void *data);
	void *data;
};

static DEFINE_MUTEX(of_clk_mutex);
static struct list_head of_clk_providers __guarded_by(of_clk_mutex) = LIST_HEAD_INIT(of_clk_providers);

/* The boot table's end: CLK_OF_DECLARE rows lie between __clk_of_table and it. */
static const struct of_device_id __clk_of_table_sentinel __used __section("__clk_of_table_end")
	__aligned(__alignof__(struct of_device_id)) = {};

extern "C" {

extern const struct of_device_id __clk_of_table[];

/* ---- specifiers ---- */

int clk_parse_phandle_with_args(const struct device_node *np, const char *list_name,
				const char *cells_name, int index, struct of_phandle_args *out)
{
	int len;
	const u32 *cells = np ? (const u32 *)of_get_property(np, list_name, &len) : nullptr;

	if (!cells)
		return -ENOENT;
	if (index < 0)
		return -EINVAL;
	len /= 4;
	for (int pos = 0, n = 0; pos < len; n++) {
		u32 handle = __builtin_bswap32(cells[pos++]);
		struct device_node *provider = nullptr;
		u32 ncells = 0;

		if (handle) {
			provider = of_find_node_by_phandle(handle);
			if (!provider || of_property_read_u32(provider, cells_name, &ncells))
				return -EINVAL;
			if (ncells > IRQ_DOMAIN_IRQ_SPEC_PARAMS || pos + (int)ncells > len)
				return -EINVAL;
		}
		if (n == index) {
			if (!provider)
				return -ENOENT;
			out->np = provider;
			out->args_count = (int)ncells;
			for (u32 i = 0; i < ncells; i++)
				out->args[i] = __builtin_bswap32(cells[pos + i]);
			return 0;
		}
		pos += (int)ncells;
	}
	return -EINVAL;
}

int clk_count_phandle_with_args(const struct device_node *np, const char *list_name,
				const char *cells_name)
{
	int len;
	const u32 *cells = np ? (const u32 *)of_get_property(np, list_name, &len) : nullptr;
	int n = 0;

	if (!cells)
		return -ENOENT;
	len /= 4;
	for (int pos = 0; pos < len; n++) {
		u32 handle = __builtin_bswap32(cells[pos++]);
		u32 ncells = 0;

		if (handle) {
			struct device_node *provider = of_find_node_by_phandle(handle);

			if (!provider || of_property_read_u32(provider, cells_name, &ncells))
				return -EINVAL;
		}
		pos += (int)ncells;
		if (pos > len)
			return -EINVAL;
	}
	return n;
}

/* ---- providers ---- */

struct clk *of_clk_src_simple_get(struct of_phandle_args *clkspec, void *data)
{
	return (struct clk *)data;
}
EXPORT_SYMBOL_GPL(of_clk_src_simple_get);

struct clk_hw *of_clk_hw_simple_get(struct of_phandle_args *clkspec, void *data)
{
	return (struct clk_hw *)data;
}
EXPORT_SYMBOL_GPL(of_clk_hw_simple_get);

struct clk *of_clk_src_onecell_get(struct of_phandle_args *clkspec, void *data)
{
	struct clk_onecell_data *clk_data = (struct clk_onecell_data *)data;
	unsigned int idx = clkspec->args[0];

	if (idx >= clk_data->clk_num) {
		pr_err("%s: invalid clock index %u\n", __func__, idx);
		return (struct clk *)ERR_PTR(-EINVAL);
	}
	return clk_data->clks[idx];
}
EXPORT_SYMBOL_GPL(of_clk_src_onecell_get);

struct clk_hw *of_clk_hw_onecell_get(struct of_phandle_args *clkspec, void *data)
{
	struct clk_hw_onecell_data *hw_data = (struct clk_hw_onecell_data *)data;
	unsigned int idx = clkspec->args[0];

	if (idx >= hw_data->num) {
		pr_err("%s: invalid index %u\n", __func__, idx);
		return (struct clk_hw *)ERR_PTR(-EINVAL);
	}
	return hw_data->hws[idx];
}
EXPORT_SYMBOL_GPL(of_clk_hw_onecell_get);

static int __of_clk_add_provider(struct device_node *np,
				 struct clk *(*get)(struct of_phandle_args *, void *),
				 struct clk_hw *(*get_hw)(struct of_phandle_args *, void *), void *data)
{
	struct of_clk_provider *cp;
	int ret;

	cp = (struct of_clk_provider *)kzalloc(sizeof(*cp), GFP_KERNEL);
	if (!cp)
		return -ENOMEM;
	cp->node = np;
	cp->get = get;
	cp->get_hw = get_hw;
	cp->data = data;
	{
		nv::guard<struct mutex> g(&of_clk_mutex);
		list_add(&cp->link, &of_clk_providers);
	}
	if (get)
		pr_debug("Added clock from %pOF\n", np);
	else
		pr_debug("Added clk_hw provider from %pOF\n", np);

	ret = of_clk_set_defaults(np, true);
	if (ret < 0)
		of_clk_del_provider(np);
	return ret;
}

int of_clk_add_provider(struct device_node *np,
			struct clk *(*clk_src_get)(struct of_phandle_args *clkspec, void *data),
			void *data)
{
	return __of_clk_add_provider(np, clk_src_get, nullptr, data);
}
EXPORT_SYMBOL_GPL(of_clk_add_provider);

int of_clk_add_hw_provider(struct device_node *np,
			   struct clk_hw *(*get)(struct of_phandle_args *clkspec, void *data),
			   void *data)
{
	return __of_clk_add_provider(np, nullptr, get, data);
}
EXPORT_SYMBOL_GPL(of_clk_add_hw_provider);

void of_clk_del_provider(struct device_node *np)
{
	struct of_clk_provider *cp;

	nv::guard<struct mutex> g(&of_clk_mutex);
	list_for_each_entry(cp, &of_clk_providers, link) {
		if (cp->node == np) {
			list_del(&cp->link);
			kfree(cp);
			break;
		}
	}
}
EXPORT_SYMBOL_GPL(of_clk_del_provider);

static void devm_of_clk_release_provider(struct device *dev, void *res)
{
	of_clk_del_provider(*(struct device_node **)res);
}

int devm_of_clk_add_hw_provider(struct device *dev,
				struct clk_hw *(*get)(struct of_phandle_args *clkspec, void *data),
				void *data)
{
	struct device_node **ptr;
	int ret;

	ptr = (struct device_node **)devres_alloc(devm_of_clk_release_provider, sizeof(*ptr),
						  GFP_KERNEL);
	if (!ptr)
		return -ENOMEM;
	*ptr = dev->of_node;
	ret = of_clk_add_hw_provider(dev->of_node, get, data);
	if (!ret)
		devres_add(dev, ptr);
	else
		devres_free(ptr);
	return ret;
}
EXPORT_SYMBOL_GPL(devm_of_clk_add_hw_provider);

static int devm_clk_provider_match(struct device *dev, void *res, void *data)
{
	struct device_node **np = (struct device_node **)res;

	if (WARN_ON(!np || !*np))
		return 0;
	return *np == data;
}

void devm_of_clk_del_provider(struct device *dev)
{
	int ret = devres_release(dev, devm_of_clk_release_provider, devm_clk_provider_match,
				 dev->of_node);

	WARN_ON(ret);
}
EXPORT_SYMBOL_GPL(devm_of_clk_del_provider);

static struct clk_hw *__of_clk_get_hw_from_provider(struct of_clk_provider *provider,
						    struct of_phandle_args *clkspec)
{
	struct clk *clk;

	if (provider->get_hw)
		return provider->get_hw(clkspec, provider->data);
	clk = provider->get(clkspec, provider->data);
	if (IS_ERR(clk))
		return (struct clk_hw *)clk;
	return __clk_get_hw(clk);
}

struct clk *__of_clk_get_from_provider(struct of_phandle_args *clkspec, const char *dev_id,
				       const char *con_id)
{
	struct of_clk_provider *provider;
	struct clk *clk = (struct clk *)ERR_PTR(-EPROBE_DEFER);

	if (!clkspec)
		return (struct clk *)ERR_PTR(-EINVAL);

	nv::guard<struct mutex> g(&of_clk_mutex);
	list_for_each_entry(provider, &of_clk_providers, link) {
		if (provider->node != clkspec->np)
			continue;
		struct clk_hw *hw = __of_clk_get_hw_from_provider(provider, clkspec);

		clk = __clk_create_clk(hw, dev_id, con_id);
		if (!IS_ERR(clk)) {
			if (!__clk_get(clk)) {
				__clk_free_clk(clk);
				clk = (struct clk *)ERR_PTR(-ENOENT);
			}
			break;
		}
	}
	return clk;
}

struct clk *of_clk_get_from_provider(struct of_phandle_args *clkspec)
{
	return __of_clk_get_from_provider(clkspec, nullptr, __func__);
}
EXPORT_SYMBOL_GPL(of_clk_get_from_provider);

/* ---- parent names ---- */

int of_clk_get_parent_count(struct device_node *np)
{
	int count = clk_count_phandle_with_args(np, "clocks", "#clock-cells");

	return count < 0 ? 0 : count;
}
EXPORT_SYMBOL(of_clk_get_parent_count);

/* The index-th string of a string-list property, or NULL. */
static const char *clk_prop_string(const struct device_node *np, const char *prop, int index)
{
	int len;
	const char *p = (const char *)of_get_property(np, prop, &len);

	for (const char *end = p + len; p && p < end; p += strlen(p) + 1, index--)
		if (!index)
			return p;
	return nullptr;
}

const char *of_clk_get_parent_name(struct device_node *np, int index)
{
	struct of_phandle_args clkspec;
	const char *clk_name;
	struct clk *clk;
	u32 idx, pv;
	int count, len;
	const u32 *indices;

	if (clk_parse_phandle_with_args(np, "clocks", "#clock-cells", index, &clkspec))
		return nullptr;
	idx = clkspec.args_count ? clkspec.args[0] : 0;
	indices = (const u32 *)of_get_property(clkspec.np, "clock-indices", &len);
	if (indices) {
		bool found = false;

		for (count = 0; count < len / 4; count++) {
			pv = __builtin_bswap32(indices[count]);
			if (pv == idx) {
				idx = (u32)count;
				found = true;
				break;
			}
		}
		if (!found)
			return nullptr;
	}
	clk_name = clk_prop_string(clkspec.np, "clock-output-names", (int)idx);
	if (clk_name)
		return clk_name;

	clk = of_clk_get_from_provider(&clkspec);
	if (IS_ERR(clk))
		return clkspec.args_count ? nullptr : clkspec.np->name;
	clk_name = __clk_get_name(clk);
	clk_put(clk);
	return clk_name;
}
EXPORT_SYMBOL_GPL(of_clk_get_parent_name);

int of_clk_parent_fill(struct device_node *np, const char **parents, unsigned int size)
{
	unsigned int i = 0;

	while (i < size && (parents[i] = of_clk_get_parent_name(np, (int)i)) != nullptr)
		i++;
	return (int)i;
}
EXPORT_SYMBOL_GPL(of_clk_parent_fill);

int of_clk_detect_critical(struct device_node *np, int index, unsigned long *flags)
{
	int len;
	const u32 *vals;

	if (!np || !flags)
		return -EINVAL;
	vals = (const u32 *)of_get_property(np, "clock-critical", &len);
	for (int i = 0; vals && i < len / 4; i++)
		if (__builtin_bswap32(vals[i]) == (u32)index)
			*flags |= CLK_IS_CRITICAL;
	return 0;
}

/* ---- the boot pass ---- */

struct clock_provider {
	of_clk_init_cb_t clk_init_cb;
	struct device_node *np;
	struct list_head node;
};

/* A node is ready when none of its clocks waits for an unregistered provider. */
static bool parent_ready(struct device_node *np)
{
	for (int i = 0;; i++) {
		struct clk *clk = of_clk_get(np, i);

		if (!IS_ERR(clk)) {
			clk_put(clk);
			continue;
		}
		return PTR_ERR(clk) != -EPROBE_DEFER;
	}
}

void __init of_clk_init(const struct of_device_id *matches)
{
	const struct of_device_id *match;
	struct device_node *np;
	struct clock_provider *clk_provider, *next;
	bool is_init_done, force = false;
	LIST_HEAD(clk_provider_list);

	if (!matches)
		matches = __clk_of_table;

	for_each_matching_node_and_match(np, matches, &match) {
		if (!of_device_is_available(np))
			continue;
		struct clock_provider *parent =
			(struct clock_provider *)kzalloc(sizeof(*parent), GFP_KERNEL);

		if (!parent) {
			list_for_each_entry_safe(clk_provider, next, &clk_provider_list, node) {
				list_del(&clk_provider->node);
				kfree(clk_provider);
			}
			return;
		}
		parent->clk_init_cb = (of_clk_init_cb_t)match->data;
		parent->np = np;
		list_add_tail(&parent->node, &clk_provider_list);
	}

	while (!list_empty(&clk_provider_list)) {
		is_init_done = false;
		list_for_each_entry_safe(clk_provider, next, &clk_provider_list, node) {
			if (force || parent_ready(clk_provider->np)) {
				of_node_set_flag(clk_provider->np, OF_POPULATED);
				clk_provider->clk_init_cb(clk_provider->np);
				of_clk_set_defaults(clk_provider->np, true);
				list_del(&clk_provider->node);
				kfree(clk_provider);
				is_init_done = true;
			}
		}
		if (!is_init_done)
			force = true;
	}
}

} // extern "C"
