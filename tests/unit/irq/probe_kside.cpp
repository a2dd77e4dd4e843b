// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the controller-probing tests: a GIC over plain memory
 * standing for its registers, and a device tree built in memory whose
 * controllers record the order of their init calls.
 */
#include <norva/errno.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqchip.h>
#include <norva/irqdomain.h>
#include <norva/of.h>
#include <norva/string.h>
#include "../../../drivers/irqchip/irq-gic.h"

extern "C" {

/* Register memory: distributor 4 KiB, CPU interface 8 KiB. */
static u32 gicd[1024] __attribute__((aligned(4096)));
static u32 gicc[2048] __attribute__((aligned(4096)));

/* The SMP code's side: the sender the driver registers, and the IPI handler. */
static void (*cross_call)(const struct cpumask *, unsigned int);
void set_smp_cross_call(void (*fn)(const struct cpumask *, unsigned int)) { cross_call = fn; }
void handle_IPI(int ipinr, struct pt_regs *regs) {}
bool kg_sender_registered(void) { return cross_call == gic_raise_softirq; }

u32 kg_dist(unsigned int offset) { return gicd[offset / 4]; }
void kg_init(u32 typer)
{
	gicd[0x004 / 4] = typer;
	gicd[0x800 / 4] = 0x01010101; /* this CPU's interface bit in the banked targets */
	gic_init(0, -1, gicd, gicc);
}
unsigned int kg_lines(void) { return gic_get_domain()->hwirq_max; }
unsigned int kg_virq(unsigned long hwirq) { return irq_find_mapping(gic_get_domain(), hwirq); }
int kg_set_type(unsigned long hwirq, unsigned int type) { return irq_set_irq_type(kg_virq(hwirq), type); }
void kg_raise(unsigned int cpus, unsigned int sgi)
{
	unsigned int saved = nr_cpu_ids;

	nr_cpu_ids = cpus;
	gic_raise_softirq(cpumask_of(0), sgi);
	nr_cpu_ids = saved;
}

/* A tree: / { intc (root, listed last), xbar (child of intc, listed first), off (disabled) }. */
static char order[128];
static int fail_xbar;

static void note(const char *w)
{
	if (order[0])
		strcat(order, " ");
	strcat(order, w);
}
static int init_intc(struct device_node *np, struct device_node *parent)
{
	note(parent ? "intc?" : "intc");
	return 0;
}
static int init_xbar(struct device_node *np, struct device_node *parent)
{
	note(parent && !strcmp(parent->full_name, "intc") ? "xbar" : "xbar?");
	return fail_xbar ? -ENODEV : 0;
}
static int init_leaf(struct device_node *np, struct device_node *parent)
{
	note("leaf");
	return 0;
}
static int init_off(struct device_node *np, struct device_node *parent)
{
	note("off");
	return 0;
}

static const struct of_device_id test_table[] = {
	{"", "", "test,intc", (const void *)(of_irq_init_cb_t)init_intc},
	{"", "", "test,xbar", (const void *)(of_irq_init_cb_t)init_xbar},
	{"", "", "test,leaf", (const void *)(of_irq_init_cb_t)init_leaf},
	{"", "", "test,off", (const void *)(of_irq_init_cb_t)init_off},
	{},
};

static u32 be(u32 v) { return __builtin_bswap32(v); }
static u32 ph_intc = 0x01000000; /* phandle 1, big-endian */
static u32 ph_xbar = 0x02000000; /* phandle 2 */
/* Every controller gives its specifier size, which is what makes it a parent. */
static u32 one_cell = 0x01000000;
static struct property p_cells[4] = {
	{(char *)"#interrupt-cells", 4, &one_cell, nullptr},
	{(char *)"#interrupt-cells", 4, &one_cell, nullptr},
	{(char *)"#interrupt-cells", 4, &one_cell, nullptr},
	{(char *)"#interrupt-cells", 4, &one_cell, nullptr},
};
static struct property p_ic[4] = {
	{(char *)"interrupt-controller", 0, nullptr, &p_cells[0]},
	{(char *)"interrupt-controller", 0, nullptr, &p_cells[1]},
	{(char *)"interrupt-controller", 0, nullptr, &p_cells[2]},
	{(char *)"interrupt-controller", 0, nullptr, &p_cells[3]},
};
static struct property p_compat[4] = {
	{(char *)"compatible", 10, (void *)"test,intc", &p_ic[0]},
	{(char *)"compatible", 19, (void *)"vendor,x\0test,xbar", nullptr},
	{(char *)"compatible", 10, (void *)"test,leaf", nullptr},
	{(char *)"compatible", 9, (void *)"test,off", nullptr},
};
static struct property p_xbar_parent = {(char *)"interrupt-parent", 4, &ph_intc, &p_ic[1]};
static struct property p_leaf_parent = {(char *)"interrupt-parent", 4, &ph_xbar, &p_ic[2]};
static struct property p_off_status = {(char *)"status", 9, (void *)"disabled", &p_ic[3]};

static struct device_node n_root, n_xbar, n_leaf, n_off, n_intc;

void kp_build(bool fail)
{
	fail_xbar = fail;
	order[0] = 0;
	p_compat[1].next = &p_xbar_parent;
	p_compat[2].next = &p_leaf_parent;
	p_compat[3].next = &p_off_status;
	n_root = {};
	n_root.full_name = "";
	n_xbar = {};
	n_xbar.full_name = "xbar";
	n_xbar.phandle = 2;
	n_xbar.properties = &p_compat[1];
	n_xbar.parent = &n_root;
	n_xbar.sibling = &n_leaf;
	n_leaf = {};
	n_leaf.full_name = "leaf";
	n_leaf.properties = &p_compat[2];
	n_leaf.parent = &n_root;
	n_leaf.sibling = &n_off;
	n_off = {};
	n_off.full_name = "off";
	n_off.properties = &p_compat[3];
	n_off.parent = &n_root;
	n_off.sibling = &n_intc;
	n_intc = {};
	n_intc.full_name = "intc";
	n_intc.phandle = 1;
	n_intc.properties = &p_compat[0];
	n_intc.parent = &n_root;
	n_root.child = &n_xbar;
	of_root = &n_root;
	(void)be;
}

const char *kp_probe(void)
{
	of_irq_init(test_table);
	of_root = nullptr;
	return order;
}
}
