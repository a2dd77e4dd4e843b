// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the GIC probing tests: a device tree built in memory with
 * a GIC node (four register regions, its interrupt routed to a small
 * parent controller) and that parent's domain; the GIC's registers are
 * register models of the test at the regions' physical addresses.
 *
 * Also the services the driver needs that this test binary has no real
 * subsystem for: the logical CPU map and the per-CPU allocator. As in the
 * kernel, a dynamic per-CPU chunk lies among the static per-CPU variables
 * (here: the pool among the program's data), so one offset per CPU finds
 * that CPU's copy of both. The offset is 0 (all CPUs share CPU 0's copy)
 * until kg_two_cpus gives CPU 1 the copy of the data that work_kside.cpp
 * lays out.
 */
#include <norva/errno.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqchip.h>
#include <norva/irqchip/arm-gic-common.h>
#include <norva/irqdesc.h>
#include <norva/irqdomain.h>
#include <norva/of.h>
#include <norva/percpu.h>
#include <norva/string.h>
#include <asm/irqflags.h>
#include "../../../drivers/irqchip/irq-gic.h"

extern "C" {

u32 __cpu_logical_map[NR_CPUS];

extern unsigned long __per_cpu_offset[NR_CPUS];
unsigned long kw_cpu1_offset(void);

/* In the data segment, which CPU 1's copy covers (zero-initialised data would go to .bss). */
static char pcpu_pool[4096] __aligned(64) __attribute__((section(".data")));
static unsigned long pcpu_used;

void __percpu *__alloc_percpu_gfp(size_t size, size_t align, gfp_t gfp)
{
	unsigned long start = (pcpu_used + align - 1) & ~(align - 1);
	unsigned int cpu;

	if (start + size > sizeof(pcpu_pool))
		return nullptr;
	pcpu_used = start + size;
	for_each_possible_cpu(cpu)
		memset(&pcpu_pool[start] + __per_cpu_offset[cpu], 0, size);
	return (void __percpu *)&pcpu_pool[start];
}
void __percpu *__alloc_percpu(size_t size, size_t align) { return __alloc_percpu_gfp(size, align, GFP_KERNEL); }
/* Slices are not reused: a test's allocations are few and the pool is per process. */
void free_percpu(void __percpu *ptr) {}

/* CPUs 0 and 1 possible, with these core numbers, each on its own per-CPU copy. */
void kg_two_cpus(u32 core0, u32 core1)
{
	__cpu_logical_map[0] = core0;
	__cpu_logical_map[1] = core1;
	set_cpu_possible(1, true);
	__per_cpu_offset[1] = kw_cpu1_offset();
}

/* The parent controller: one-cell specifiers, a level flow on a chip that logs. */
static char parent_log[256];
static void plog(const char *w)
{
	if (strlen(parent_log) + strlen(w) + 2 < sizeof(parent_log)) {
		if (parent_log[0])
			strcat(parent_log, " ");
		strcat(parent_log, w);
	}
}
static void p_mask(struct irq_data *d) { plog("mask"); }
static void p_unmask(struct irq_data *d) { plog("unmask"); }
static struct irq_chip parent_chip = {.name = "parent", .irq_mask = p_mask, .irq_unmask = p_unmask};
static int p_map(struct irq_domain *d, unsigned int virq, irq_hw_number_t hw)
{
	irq_set_chip_and_handler(virq, &parent_chip, handle_level_irq);
	return 0;
}
static const struct irq_domain_ops parent_ops = {.map = p_map, .xlate = irq_domain_xlate_onecell};
static struct irq_domain *parent_domain;
const char *kg_parent_log(void) { return parent_log; }

/* / { parent (phandle 1); gic } with one address and one size cell. */
static u32 be(u32 v) { return __builtin_bswap32(v); }
static u32 c_one, c_three, c_phandle, c_cells1, c_irq, c_cpu_offset;
static u32 c_reg[8];
static struct property r_addr, r_size, p_ic, p_cells, g_ic, g_cells, g_parent, g_irqs, g_reg, g_off;
static struct device_node n_root, n_parent, n_gic;

static void prop(struct property *p, const char *name, void *value, int len, struct property *next)
{
	p->name = (char *)name;
	p->value = value;
	p->length = len;
	p->next = next;
}

/*
 * Builds the tree: the GIC's regions at dist (size dist_size), cpu (size
 * cpu_size), then vctrl and vcpu (0x2000 each, as many of them as
 * nr_regions - 2 allows); its interrupt cell irq goes to the parent unless
 * irq is negative; cpu_offset adds "cpu-offset" when non-zero.
 */
void kg_build(u32 dist, u32 dist_size, u32 cpu, u32 cpu_size, int nr_regions, int irq, u32 cpu_offset)
{
	u32 vregs[4] = {0x2c004000, 0x2000, 0x2c006000, 0x2000};

	c_one = be(1);
	c_three = be(3);
	c_phandle = be(1);
	c_cells1 = be(1);
	c_irq = be(irq < 0 ? 0 : (u32)irq);
	c_cpu_offset = be(cpu_offset);
	c_reg[0] = be(dist);
	c_reg[1] = be(dist_size);
	c_reg[2] = be(cpu);
	c_reg[3] = be(cpu_size);
	for (int i = 0; i < 4; i++)
		c_reg[4 + i] = be(vregs[i]);

	prop(&r_size, "#size-cells", &c_one, 4, nullptr);
	prop(&r_addr, "#address-cells", &c_one, 4, &r_size);
	prop(&p_cells, "#interrupt-cells", &c_cells1, 4, nullptr);
	prop(&p_ic, "interrupt-controller", nullptr, 0, &p_cells);
	prop(&g_off, "cpu-offset", &c_cpu_offset, 4, nullptr);
	prop(&g_reg, "reg", c_reg, 8 * nr_regions, cpu_offset ? &g_off : nullptr);
	prop(&g_irqs, "interrupts", &c_irq, 4, &g_reg);
	prop(&g_parent, "interrupt-parent", &c_phandle, 4, irq < 0 ? &g_reg : &g_irqs);
	prop(&g_cells, "#interrupt-cells", &c_three, 4, &g_parent);
	prop(&g_ic, "interrupt-controller", nullptr, 0, &g_cells);

	n_root = {};
	n_root.full_name = "";
	n_root.properties = &r_addr;
	n_root.child = &n_parent;
	n_parent = {};
	n_parent.full_name = "parent";
	n_parent.phandle = 1;
	n_parent.properties = &p_ic;
	n_parent.parent = &n_root;
	n_parent.sibling = &n_gic;
	n_gic = {};
	n_gic.full_name = "interrupt-controller@2c001000";
	n_gic.properties = &g_ic;
	n_gic.parent = &n_root;
	of_root = &n_root;

	if (!parent_domain)
		parent_domain = irq_domain_add_linear(&n_parent, 32, &parent_ops, nullptr);
	parent_log[0] = 0;
}

int kg_of_init(bool cascaded) { return gic_of_init(&n_gic, cascaded ? &n_parent : nullptr); }
const char *kg_chip_name(void) { return gic_get_chip_data()->chip.name; }
unsigned int kg_parent_virq(unsigned long hwirq) { return irq_find_mapping(parent_domain, hwirq); }

/* The registered virtualisation record, or false when none. */
bool kg_kvm_info(unsigned int *maint_irq, unsigned long long *vctrl, unsigned long long *vctrl_end,
		 unsigned long long *vcpu)
{
	const struct gic_kvm_info *info = gic_get_kvm_info();

	if (!info)
		return false;
	*maint_irq = info->maint_irq;
	*vctrl = info->vctrl.start;
	*vctrl_end = info->vctrl.end;
	*vcpu = info->vcpu.start;
	return info->type == GIC_V2;
}

/* The register bases a CPU uses, as offsets from the raw mappings. */
long kg_dist_offset(unsigned int cpu)
{
	struct gic_chip_data *gic = gic_get_chip_data();
	char *base = gic->percpu_offset ? (char *)*per_cpu_ptr(gic->dist_base.percpu_base, cpu)
					: (char *)gic->dist_base.common_base;
	return base - (char *)gic->raw_dist_base;
}
long kg_cpu_offset(unsigned int cpu)
{
	struct gic_chip_data *gic = gic_get_chip_data();
	char *base = gic->percpu_offset ? (char *)*per_cpu_ptr(gic->cpu_base.percpu_base, cpu)
					: (char *)gic->cpu_base.common_base;
	return base - (char *)gic->raw_cpu_base;
}

void kg_handle_root(void)
{
	unsigned long flags = arch_local_irq_save();
	gic_handle_irq(nullptr);
	arch_local_irq_restore(flags);
}

/* A handler on the GIC's SPI hwirq, counting its calls. */
static int child_calls;
static irqreturn_t child_handler(int irq, void *dev) { child_calls++; return IRQ_HANDLED; }
int kg_child_calls(void) { return child_calls; }
int kg_request_spi(unsigned int spi)
{
	struct irq_fwspec fwspec = {};
	unsigned int virq;

	fwspec.fwnode = of_node_to_fwnode(&n_gic);
	fwspec.param_count = 3;
	fwspec.param[0] = 0;
	fwspec.param[1] = spi;
	fwspec.param[2] = IRQ_TYPE_LEVEL_HIGH;
	virq = irq_create_fwspec_mapping(&fwspec);
	if (!virq)
		return -ENOENT;
	return request_irq(virq, child_handler, 0, "child", &child_calls);
}

/* Runs the parent controller's flow for its hwirq, as its own controller would. */
void kg_fire_parent(unsigned long hwirq)
{
	unsigned long flags = arch_local_irq_save();
	generic_handle_irq(kg_parent_virq(hwirq));
	arch_local_irq_restore(flags);
}

/* The cascade refusal: the line's flow handler before and after. */
bool kg_cascade_refused(unsigned int gic_nr, unsigned int irq)
{
	struct irq_desc *desc = irq_to_desc(irq);
	irq_flow_handler_t before = desc->handle_irq;
	void *data = desc->irq_common_data.handler_data;

	gic_cascade_irq(gic_nr, irq);
	return desc->handle_irq == before && desc->irq_common_data.handler_data == data;
}
}
