// SPDX-License-Identifier: GPL-2.0
/*
 * Managed clock registrations and handles, released when their device is
 * unbound, and the bulk forms, which leave nothing half done.
 */
#include <norva/bug.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/printk.h>

#include "clk.h"

extern "C" {

/* ---- managed registration ---- */

static void devm_clk_release(struct device *dev, void *res)
{
	clk_unregister(*(struct clk **)res);
}

static void devm_clk_hw_release(struct device *dev, void *res)
{
	clk_hw_unregister(*(struct clk_hw **)res);
}

struct clk *devm_clk_register(struct device *dev, struct clk_hw *hw)
{
	struct clk **clkp = (struct clk **)devres_alloc(devm_clk_release, sizeof(*clkp), GFP_KERNEL);
	struct clk *clk;

	if (!clkp)
		return (struct clk *)ERR_PTR(-ENOMEM);
	clk = clk_register(dev, hw);
	if (IS_ERR(clk)) {
		devres_free(clkp);
		return clk;
	}
	*clkp = clk;
	devres_add(dev, clkp);
	return clk;
}
EXPORT_SYMBOL_GPL(devm_clk_register);

int devm_clk_hw_register(struct device *dev, struct clk_hw *hw)
{
	struct clk_hw **hwp =
		(struct clk_hw **)devres_alloc(devm_clk_hw_release, sizeof(*hwp), GFP_KERNEL);
	int ret;

	if (!hwp)
		return -ENOMEM;
	ret = clk_hw_register(dev, hw);
	if (ret) {
		devres_free(hwp);
		return ret;
	}
	*hwp = hw;
	devres_add(dev, hwp);
	return 0;
}
EXPORT_SYMBOL_GPL(devm_clk_hw_register);

static int devm_ptr_match(struct device *dev, void *res, void *data)
{
	void **p = (void **)res;

	if (WARN_ON(!p || !*p))
		return 0;
	return *p == data;
}

void devm_clk_unregister(struct device *dev, struct clk *clk)
{
	WARN_ON(devres_release(dev, devm_clk_release, devm_ptr_match, clk));
}
EXPORT_SYMBOL_GPL(devm_clk_unregister);

void devm_clk_hw_unregister(struct device *dev, struct clk_hw *hw)
{
	WARN_ON(devres_release(dev, devm_clk_hw_release, devm_ptr_match, hw));
}
EXPORT_SYMBOL_GPL(devm_clk_hw_unregister);

/* ---- managed handles ---- */

static void devm_clk_put_release(struct device *dev, void *res)
{
	clk_put(*(struct clk **)res);
}

static struct clk *devm_clk_keep(struct device *dev, struct clk *(*get)(struct device *, void *),
				 void *arg)
{
	struct clk **ptr =
		(struct clk **)devres_alloc(devm_clk_put_release, sizeof(*ptr), GFP_KERNEL);
	struct clk *clk;

	if (!ptr)
		return (struct clk *)ERR_PTR(-ENOMEM);
	clk = get(dev, arg);
	if (IS_ERR(clk)) {
		devres_free(ptr);
		return clk;
	}
	*ptr = clk;
	devres_add(dev, ptr);
	return clk;
}

static struct clk *devm_clk_get_by_id(struct device *dev, void *id)
{
	return clk_get(dev, (const char *)id);
}

struct clk *devm_clk_get(struct device *dev, const char *id)
{
	return devm_clk_keep(dev, devm_clk_get_by_id, (void *)id);
}
EXPORT_SYMBOL(devm_clk_get);

struct child_clk {
	struct device_node *np;
	const char *con_id;
};

static struct clk *devm_clk_get_child(struct device *dev, void *arg)
{
	struct child_clk *c = (struct child_clk *)arg;

	return of_clk_get_by_name(c->np, c->con_id);
}

struct clk *devm_get_clk_from_child(struct device *dev, struct device_node *np, const char *con_id)
{
	struct child_clk c = {np, con_id};

	return devm_clk_keep(dev, devm_clk_get_child, &c);
}
EXPORT_SYMBOL(devm_get_clk_from_child);

void devm_clk_put(struct device *dev, struct clk *clk)
{
	WARN_ON(devres_release(dev, devm_clk_put_release, devm_ptr_match, clk));
}
EXPORT_SYMBOL(devm_clk_put);

/* ---- bulk ---- */

void clk_bulk_put(int num_clks, struct clk_bulk_data *clks)
{
	while (--num_clks >= 0) {
		clk_put(clks[num_clks].clk);
		clks[num_clks].clk = nullptr;
	}
}
EXPORT_SYMBOL_GPL(clk_bulk_put);

int clk_bulk_get(struct device *dev, int num_clks, struct clk_bulk_data *clks)
{
	int i;

	for (i = 0; i < num_clks; i++)
		clks[i].clk = nullptr;
	for (i = 0; i < num_clks; i++) {
		clks[i].clk = clk_get(dev, clks[i].id);
		if (IS_ERR(clks[i].clk)) {
			int ret = (int)PTR_ERR(clks[i].clk);

			if (ret != -EPROBE_DEFER)
				dev_err(dev, "Failed to get clk '%s': %d\n", clks[i].id, ret);
			clks[i].clk = nullptr;
			clk_bulk_put(i, clks);
			return ret;
		}
	}
	return 0;
}
EXPORT_SYMBOL(clk_bulk_get);

struct clk_bulk_devres {
	struct clk_bulk_data *clks;
	int num_clks;
};

static void devm_clk_bulk_release(struct device *dev, void *res)
{
	struct clk_bulk_devres *devres = (struct clk_bulk_devres *)res;

	clk_bulk_put(devres->num_clks, devres->clks);
}

int devm_clk_bulk_get(struct device *dev, int num_clks, struct clk_bulk_data *clks)
{
	struct clk_bulk_devres *devres;
	int ret;

	devres = (struct clk_bulk_devres *)devres_alloc(devm_clk_bulk_release, sizeof(*devres),
							GFP_KERNEL);
	if (!devres)
		return -ENOMEM;
	ret = clk_bulk_get(dev, num_clks, clks);
	if (ret) {
		devres_free(devres);
		return ret;
	}
	devres->clks = clks;
	devres->num_clks = num_clks;
	devres_add(dev, devres);
	return 0;
}
EXPORT_SYMBOL_GPL(devm_clk_bulk_get);

void clk_bulk_unprepare(int num_clks, const struct clk_bulk_data *clks)
{
	while (--num_clks >= 0)
		clk_unprepare(clks[num_clks].clk);
}
EXPORT_SYMBOL_GPL(clk_bulk_unprepare);

int clk_bulk_prepare(int num_clks, const struct clk_bulk_data *clks)
{
	for (int i = 0; i < num_clks; i++) {
		int ret = clk_prepare(clks[i].clk);

		if (ret) {
			pr_err("Failed to prepare clk '%s': %d\n", clks[i].id, ret);
			clk_bulk_unprepare(i, clks);
			return ret;
		}
	}
	return 0;
}
EXPORT_SYMBOL_GPL(clk_bulk_prepare);

void clk_bulk_disable(int num_clks, const struct clk_bulk_data *clks)
{
	while (--num_clks >= 0)
		clk_disable(clks[num_clks].clk);
}
EXPORT_SYMBOL_GPL(clk_bulk_disable);

int clk_bulk_enable(int num_clks, const struct clk_bulk_data *clks)
{
	for (int i = 0; i < num_clks; i++) {
		int ret = clk_enable(clks[i].clk);

		if (ret) {
			pr_err("Failed to enable clk '%s': %d\n", clks[i].id, ret);
			clk_bulk_disable(i, clks);
			return ret;
		}
	}
	return 0;
}
EXPORT_SYMBOL_GPL(clk_bulk_enable);

} // extern "C"
