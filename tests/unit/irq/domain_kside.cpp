// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the domain tests: linear and tree domains with a map
 * callback that binds the fake "dom" chip, a three-level hierarchy whose
 * levels record allocation and activation, device-tree nodes built in
 * memory, and the GIC's specifier translation.
 */
#include <norva/errno.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/irqdomain.h>
#include <norva/kernel.h>
#include <norva/of.h>
#include <norva/string.h>
#include "../../../kernel/irq/internals.h"
#include "../../../drivers/irqchip/irq-gic.h"

extern "C" {

static char dom_log[1024];
static void dlog(const char *w)
{
	if (strlen(dom_log) + strlen(w) + 2 < sizeof(dom_log)) {
		if (dom_log[0])
			strcat(dom_log, " ");
		strcat(dom_log, w);
	}
}
const char *kd_log(void) { return dom_log; }
void kd_log_clear(void) { dom_log[0] = 0; }

static struct irq_chip dom_chip = {.name = "dom"};
static int map_result;

static int dom_map(struct irq_domain *d, unsigned int virq, irq_hw_number_t hw)
{
	if (map_result)
		return map_result;
	irq_set_chip_and_handler(virq, &dom_chip, handle_simple_irq);
	return 0;
}

static const struct irq_domain_ops dom_ops = {
	.map = dom_map,
	.xlate = irq_domain_xlate_twocell,
};

void *kd_linear(unsigned int size) { return irq_domain_create_linear(nullptr, size, &dom_ops, nullptr); }
void *kd_tree(void) { return irq_domain_create_tree(nullptr, &dom_ops, nullptr); }
void kd_remove(void *d) { irq_domain_remove((struct irq_domain *)d); }
void kd_set_map_result(int r) { map_result = r; }
unsigned int kd_create_mapping(void *d, unsigned long hw) { return irq_create_mapping((struct irq_domain *)d, hw); }
unsigned int kd_find_mapping(void *d, unsigned long hw) { return irq_find_mapping((struct irq_domain *)d, hw); }
void kd_dispose(unsigned int virq) { irq_dispose_mapping(virq); }
int kd_associate(void *d, unsigned int virq, unsigned long hw)
{
	return irq_domain_associate((struct irq_domain *)d, virq, hw);
}
unsigned int kd_mapcount(void *d) { return ((struct irq_domain *)d)->mapcount; }
const char *kd_name(void *d) { return ((struct irq_domain *)d)->name; }
void kd_set_bus_token(void *d, int token)
{
	irq_domain_update_bus_token((struct irq_domain *)d, (enum irq_domain_bus_token)token);
}
void kd_set_default(void *d) { irq_set_default_host((struct irq_domain *)d); }
void *kd_default(void) { return irq_get_default_host(); }
unsigned int kd_trigger(unsigned int virq) { return irq_get_trigger_type(virq); }

/* A device-tree fragment: / -> soc -> gpio (and intc), built in memory. */
static struct device_node dt_root = {.full_name = ""};
static struct device_node dt_soc = {.full_name = "soc", .parent = &dt_root};
static struct device_node dt_gpio = {.full_name = "gpio", .parent = &dt_soc};
static struct device_node dt_intc = {.full_name = "intc@8000000", .parent = &dt_soc};

void *kd_dt_node(int which) { return which == 0 ? &dt_gpio : &dt_intc; }
void *kd_linear_on_node(void *node, unsigned int size)
{
	return irq_domain_add_linear((struct device_node *)node, size, &dom_ops, nullptr);
}

/* A device-tree interrupt specifier for the node. */
unsigned int kd_of_mapping(void *node, int count, unsigned int a, unsigned int b, unsigned int c)
{
	struct of_phandle_args args = {};

	args.np = (struct device_node *)node;
	args.args_count = count;
	args.args[0] = a;
	args.args[1] = b;
	args.args[2] = c;
	return irq_create_of_mapping(&args);
}

/* The GIC's translation of device-tree cells. */
int kd_gic_translate(int count, unsigned int a, unsigned int b, unsigned int c, unsigned long *hwirq,
		     unsigned int *type)
{
	struct irq_fwspec fwspec = {};

	fwspec.fwnode = of_node_to_fwnode(&dt_intc);
	fwspec.param_count = count;
	fwspec.param[0] = a;
	fwspec.param[1] = b;
	fwspec.param[2] = c;
	return gic_irq_domain_translate(nullptr, &fwspec, hwirq, type);
}

/* Hierarchy: levels 0 (innermost) to 2 (outermost); level fail_level's alloc fails. */
static int fail_level = -1;
static int activate_fail_level = -1;
static struct irq_chip level_chip[3] = {{.name = "root"}, {.name = "mid"}, {.name = "top"}};
static struct irq_domain *levels[3];

static int level_of(struct irq_domain *d)
{
	for (int i = 0; i < 3; i++)
		if (levels[i] == d)
			return i;
	return -1;
}

static int h_alloc(struct irq_domain *d, unsigned int virq, unsigned int nr, void *arg)
{
	int lvl = level_of(d);
	static const char *names[] = {"alloc0", "alloc1", "alloc2"};

	dlog(names[lvl]);
	if (d->parent) {
		int ret = irq_domain_alloc_irqs_parent(d, virq, nr, arg);
		if (ret)
			return ret;
	}
	if (lvl == fail_level)
		return -ENOSPC;
	for (unsigned int i = 0; i < nr; i++)
		irq_domain_set_hwirq_and_chip(d, virq + i, 100 * (unsigned int)lvl + i, &level_chip[lvl], nullptr);
	return 0;
}

static void h_free(struct irq_domain *d, unsigned int virq, unsigned int nr)
{
	static const char *names[] = {"free0", "free1", "free2"};
	dlog(names[level_of(d)]);
	irq_domain_free_irqs_common(d, virq, nr);
}

static int h_activate(struct irq_domain *d, struct irq_data *irqd, bool reserve)
{
	static const char *names[] = {"act0", "act1", "act2"};
	int lvl = level_of(d);
	dlog(names[lvl]);
	return lvl == activate_fail_level ? -EIO : 0;
}

static void h_deactivate(struct irq_domain *d, struct irq_data *irqd)
{
	static const char *names[] = {"deact0", "deact1", "deact2"};
	dlog(names[level_of(d)]);
}

static const struct irq_domain_ops h_ops = {
	.alloc = h_alloc,
	.free = h_free,
	.activate = h_activate,
	.deactivate = h_deactivate,
};

void kd_hierarchy(void)
{
	if (levels[0])
		return;
	levels[0] = irq_domain_create_hierarchy(nullptr, 0, 0, nullptr, &h_ops, nullptr);
	levels[1] = irq_domain_create_hierarchy(levels[0], 0, 0, nullptr, &h_ops, nullptr);
	levels[2] = irq_domain_create_hierarchy(levels[1], 0, 0, nullptr, &h_ops, nullptr);
}
void kd_fail_level(int lvl) { fail_level = lvl; }
void kd_activate_fail_level(int lvl) { activate_fail_level = lvl; }
int kd_h_alloc(unsigned int nr) { return irq_domain_alloc_irqs(levels[2], nr, 0, nullptr); }
void kd_h_free(unsigned int virq, unsigned int nr) { irq_domain_free_irqs(virq, nr); }
unsigned int kd_h_mapcount(int lvl) { return levels[lvl]->mapcount; }
unsigned int kd_h_find(int lvl, unsigned long hw) { return irq_find_mapping(levels[lvl], hw); }
int kd_h_depth(unsigned int virq)
{
	int n = 0;
	for (struct irq_data *d = irq_get_irq_data(virq); d; d = d->parent_data)
		n++;
	return n;
}
int kd_activate(unsigned int virq) { return irq_domain_activate_irq(irq_get_irq_data(virq), false); }
void kd_deactivate(unsigned int virq) { irq_domain_deactivate_irq(irq_get_irq_data(virq)); }
}
