// SPDX-License-Identifier: GPL-2.0
/*
 * The GIC v1/v2 interrupt controller: distributor and CPU-interface set-up,
 * the root handler every IRQ exception passes through, inter-processor
 * interrupts, the chip operations and the domain translating device-tree
 * specifiers. One GIC is probed from the device tree; it may itself be
 * cascaded from another controller.
 */
#include <norva/cpuhotplug.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/io.h>
#include <norva/irq.h>
#include <norva/irqchip.h>
#include <norva/irqdesc.h>
#include <norva/irqdomain.h>
#include <norva/irqchip/arm-gic-common.h>
#include <norva/of_irq.h>
#include <norva/kasprintf.h>
#include <norva/kernel.h>
#include <norva/of.h>
#include <norva/of_address.h>
#include <norva/printk.h>
#include <norva/sizes.h>
#include <norva/slab.h>
#include <norva/bug.h>
#include <norva/cpu_pm.h>
#include <norva/notifier.h>
#include <norva/percpu.h>
#include <asm/smp.h>
#include <asm/barrier.h>
#include <asm/io.h>
#include <asm/irq.h>
#include <asm/smp_plat.h>
#include <asm/virt.h>
#include "irq-gic-common.h"
#include "irq-gic.h"

#define NR_GIC_CPU_IF 8

static u8 gic_cpu_map[NR_GIC_CPU_IF];
static bool supports_deactivate_key = true;
static bool gicv2_force_probe;
static int gic_cnt;
static struct gic_chip_data gic_data;
static struct gic_kvm_info gic_v2_kvm_info;

static void __iomem *gic_get_common_base(union gic_base *base) { return base->common_base; }

/* Controllers without banked registers: this CPU's copy of the registers. */
static void __iomem *gic_get_percpu_base(union gic_base *base) { return *raw_cpu_ptr(base->percpu_base); }

static inline char *gic_data_dist_base(struct gic_chip_data *data)
{
	return (char *)data->get_base(&data->dist_base);
}

static inline char *gic_data_cpu_base(struct gic_chip_data *data)
{
	return (char *)data->get_base(&data->cpu_base);
}

static int __init gicv2_force_probe_cfg(char *buf)
{
	if (!buf)
		return -EINVAL;
	if (buf[0] == 'y' || buf[0] == 'Y' || buf[0] == '1' || (buf[0] == 'o' && buf[1] == 'n'))
		gicv2_force_probe = true;
	else if (buf[0] == 'n' || buf[0] == 'N' || buf[0] == '0' || (buf[0] == 'o' && buf[1] == 'f'))
		gicv2_force_probe = false;
	else
		return -EINVAL;
	return 0;
}
early_param("irqchip.gicv2_force_probe", gicv2_force_probe_cfg);

static inline char *gic_dist_base(struct irq_data *d)
{
	return gic_data_dist_base((struct gic_chip_data *)irq_data_get_irq_chip_data(d));
}

static inline char *gic_cpu_base(struct irq_data *d)
{
	return gic_data_cpu_base((struct gic_chip_data *)irq_data_get_irq_chip_data(d));
}

static inline unsigned int gic_irq(struct irq_data *d) { return (unsigned int)d->hwirq; }

static void gic_poke_irq(struct irq_data *d, u32 offset)
{
	u32 mask = 1U << (gic_irq(d) % 32);

	writel_relaxed(mask, gic_dist_base(d) + offset + (gic_irq(d) / 32) * 4);
}

static int gic_peek_irq(struct irq_data *d, u32 offset)
{
	u32 mask = 1U << (gic_irq(d) % 32);

	return !!(readl_relaxed(gic_dist_base(d) + offset + (gic_irq(d) / 32) * 4) & mask);
}

static void gic_mask_irq(struct irq_data *d) { gic_poke_irq(d, GIC_DIST_ENABLE_CLEAR); }

static void gic_eoimode1_mask_irq(struct irq_data *d)
{
	gic_mask_irq(d);
	/* A forwarded interrupt must not stay active with nobody left to deactivate it. */
	if (irqd_is_forwarded_to_vcpu(d))
		gic_poke_irq(d, GIC_DIST_ACTIVE_CLEAR);
}

static void gic_unmask_irq(struct irq_data *d) { gic_poke_irq(d, GIC_DIST_ENABLE_SET); }

static void gic_eoi_irq(struct irq_data *d) { writel_relaxed(gic_irq(d), gic_cpu_base(d) + GIC_CPU_EOI); }

static void gic_eoimode1_eoi_irq(struct irq_data *d)
{
	if (irqd_is_forwarded_to_vcpu(d))
		return;
	writel_relaxed(gic_irq(d), gic_cpu_base(d) + GIC_CPU_DEACTIVATE);
}

static int gic_irq_set_irqchip_state(struct irq_data *d, enum irqchip_irq_state which, bool val)
{
	u32 reg;

	switch (which) {
	case IRQCHIP_STATE_PENDING:
		reg = val ? GIC_DIST_PENDING_SET : GIC_DIST_PENDING_CLEAR;
		break;
	case IRQCHIP_STATE_ACTIVE:
		reg = val ? GIC_DIST_ACTIVE_SET : GIC_DIST_ACTIVE_CLEAR;
		break;
	case IRQCHIP_STATE_MASKED:
		reg = val ? GIC_DIST_ENABLE_CLEAR : GIC_DIST_ENABLE_SET;
		break;
	default:
		return -EINVAL;
	}
	gic_poke_irq(d, reg);
	return 0;
}

static int gic_irq_get_irqchip_state(struct irq_data *d, enum irqchip_irq_state which, bool *val)
{
	switch (which) {
	case IRQCHIP_STATE_PENDING:
		*val = gic_peek_irq(d, GIC_DIST_PENDING_SET);
		break;
	case IRQCHIP_STATE_ACTIVE:
		*val = gic_peek_irq(d, GIC_DIST_ACTIVE_SET);
		break;
	case IRQCHIP_STATE_MASKED:
		*val = !gic_peek_irq(d, GIC_DIST_ENABLE_SET);
		break;
	default:
		return -EINVAL;
	}
	return 0;
}

static int gic_set_type(struct irq_data *d, unsigned int type)
{
	unsigned int gicirq = gic_irq(d);

	if (gicirq < 16)
		return -EINVAL;
	if (gicirq >= 32 && type != IRQ_TYPE_LEVEL_HIGH && type != IRQ_TYPE_EDGE_RISING)
		return -EINVAL;
	return gic_configure_irq(gicirq, type, gic_dist_base(d), nullptr);
}

static int gic_irq_set_vcpu_affinity(struct irq_data *d, void *vcpu)
{
	if (d->common->handler_data)
		return -EINVAL;
	if (vcpu)
		irqd_set(d, IRQD_FORWARDED_TO_VCPU);
	else
		irqd_clear(d, IRQD_FORWARDED_TO_VCPU);
	return 0;
}

static int gic_set_affinity(struct irq_data *d, const struct cpumask *mask_val, bool force)
{
	char *reg = gic_dist_base(d) + GIC_DIST_TARGET + gic_irq(d);
	unsigned int cpu;

	if (!force)
		cpu = cpumask_next_and(-1, mask_val, cpu_online_mask);
	else
		cpu = cpumask_first(mask_val);
	if (cpu >= NR_GIC_CPU_IF || cpu >= nr_cpu_ids)
		return -EINVAL;
	writeb_relaxed(gic_cpu_map[cpu], reg);
	cpumask_copy(irq_data_get_effective_affinity_mask(d), cpumask_of(cpu));
	return IRQ_SET_MASK_OK_DONE;
}

extern "C" void gic_handle_irq(struct pt_regs *regs)
{
	struct gic_chip_data *gic = &gic_data;
	char *cpu_base = gic_data_cpu_base(gic);

	do {
		u32 irqstat = readl_relaxed(cpu_base + GIC_CPU_INTACK);
		u32 irqnr = irqstat & GICC_IAR_INT_ID_MASK;

		if (likely(irqnr - 16 < 1004)) {
			if (supports_deactivate_key)
				writel_relaxed(irqstat, cpu_base + GIC_CPU_EOI);
			isb();
			__handle_domain_irq(gic->domain, irqnr, true, regs);
			continue;
		}
		if (irqnr < 16) {
			writel_relaxed(irqstat, cpu_base + GIC_CPU_EOI);
			if (supports_deactivate_key)
				writel_relaxed(irqstat, cpu_base + GIC_CPU_DEACTIVATE);
			/* Data written by the sender before the SGI must be seen after the acknowledge. */
			smp_rmb();
			handle_IPI((int)irqnr, regs);
			continue;
		}
		break;
	} while (1);
}

static void gic_handle_cascade_irq(struct irq_desc *desc)
{
	struct gic_chip_data *chip_data = (struct gic_chip_data *)irq_desc_get_handler_data(desc);
	struct irq_chip *chip = irq_desc_get_chip(desc);
	unsigned int cascade_irq, gic_irq_nr;
	u32 status;

	chained_irq_enter(chip, desc);
	status = readl_relaxed(gic_data_cpu_base(chip_data) + GIC_CPU_INTACK);
	gic_irq_nr = status & GICC_IAR_INT_ID_MASK;
	if (gic_irq_nr != GICC_INT_SPURIOUS) {
		cascade_irq = irq_find_mapping(chip_data->domain, gic_irq_nr);
		if (unlikely(gic_irq_nr < 32 || gic_irq_nr >= 1020)) {
			handle_bad_irq(desc);
		} else {
			isb();
			generic_handle_irq(cascade_irq);
		}
	}
	chained_irq_exit(chip, desc);
}

static u8 gic_get_cpumask(struct gic_chip_data *gic)
{
	char *base = gic_data_dist_base(gic);
	u32 mask = 0;

	for (int i = 0; i < 32; i += 4) {
		mask = readl_relaxed(base + GIC_DIST_TARGET + i);
		mask |= mask >> 16;
		mask |= mask >> 8;
		if (mask)
			break;
	}
	if (!mask && nr_cpu_ids > 1)
		pr_crit("GIC CPU mask not found - kernel will fail to boot.\n");
	return (u8)mask;
}

static bool gic_check_gicv2(char *base)
{
	u32 val = readl_relaxed(base + GIC_CPU_IDENT);
	return (val & 0xff0fff) == 0x02043B;
}

static void gic_cpu_if_up(struct gic_chip_data *gic)
{
	char *cpu_base = gic_data_cpu_base(gic);
	u32 bypass, mode = 0;

	if (gic == &gic_data && supports_deactivate_key)
		mode = GIC_CPU_CTRL_EOImodeNS;
	if (gic_check_gicv2(cpu_base))
		for (int i = 0; i < 4; i++)
			writel_relaxed(0, cpu_base + GIC_CPU_ACTIVEPRIO + i * 4);
	bypass = readl(cpu_base + GIC_CPU_CTRL);
	bypass &= GICC_DIS_BYPASS_MASK;
	writel_relaxed(bypass | mode | GICC_ENABLE, cpu_base + GIC_CPU_CTRL);
}

static void gic_dist_init(struct gic_chip_data *gic)
{
	unsigned int gic_irqs = gic->gic_irqs;
	char *base = gic_data_dist_base(gic);
	u32 cpumask;

	writel_relaxed(GICD_DISABLE, base + GIC_DIST_CTRL);
	cpumask = gic_get_cpumask(gic);
	cpumask |= cpumask << 8;
	cpumask |= cpumask << 16;
	for (unsigned int i = 32; i < gic_irqs; i += 4)
		writel_relaxed(cpumask, base + GIC_DIST_TARGET + i);
	gic_dist_config(base, (int)gic_irqs, nullptr);
	writel_relaxed(GICD_ENABLE, base + GIC_DIST_CTRL);
}

static int gic_cpu_init(struct gic_chip_data *gic)
{
	char *dist_base = gic_data_dist_base(gic);
	char *base = gic_data_cpu_base(gic);
	unsigned int cpu_mask, cpu = current_thread_info()->cpu;

	if (gic == &gic_data) {
		if (WARN_ON(cpu >= NR_GIC_CPU_IF))
			return -EINVAL;
		cpu_mask = gic_get_cpumask(gic);
		gic_cpu_map[cpu] = (u8)cpu_mask;
		for (unsigned int i = 0; i < NR_GIC_CPU_IF; i++)
			if (i != cpu)
				gic_cpu_map[i] &= (u8)~cpu_mask;
	}
	gic_cpu_config(dist_base, nullptr);
	writel_relaxed(GICC_INT_PRI_THRESHOLD, base + GIC_CPU_PRIMASK);
	gic_cpu_if_up(gic);
	return 0;
}

int gic_cpu_if_down(unsigned int gic_nr)
{
	char *cpu_base;
	u32 val;

	if (gic_nr != 0)
		return -EINVAL;
	cpu_base = gic_data_cpu_base(&gic_data);
	val = readl(cpu_base + GIC_CPU_CTRL);
	val &= ~GICC_ENABLE;
	writel_relaxed(val, cpu_base + GIC_CPU_CTRL);
	return 0;
}

/* Runs on every CPU coming online. */
int gic_starting_cpu(unsigned int cpu)
{
	gic_cpu_init(&gic_data);
	return 0;
}

/* ---- State over low-power states ---- */

/* n consecutive registers from reg into words, back from words, or all set to value. */
static void gic_save_words(u32 *words, char *reg, unsigned int n)
{
	for (unsigned int i = 0; i < n; i++)
		words[i] = readl_relaxed(reg + i * 4);
}

static void gic_restore_words(const u32 *words, char *reg, unsigned int n)
{
	for (unsigned int i = 0; i < n; i++)
		writel_relaxed(words[i], reg + i * 4);
}

static void gic_fill_words(u32 value, char *reg, unsigned int n)
{
	for (unsigned int i = 0; i < n; i++)
		writel_relaxed(value, reg + i * 4);
}

/* Each enable or active word cleared whole, then set from its saved value. */
static void gic_reset_words(const u32 *words, char *clear, char *set, unsigned int n)
{
	for (unsigned int i = 0; i < n; i++) {
		writel_relaxed(GICD_INT_EN_CLR_X32, clear + i * 4);
		writel_relaxed(words[i], set + i * 4);
	}
}

void gic_dist_save(struct gic_chip_data *gic)
{
	if (WARN_ON(!gic))
		return;
	char *base = gic_data_dist_base(gic);
	unsigned int n = gic->gic_irqs;

	if (!base)
		return;
	gic_save_words(gic->saved_spi_conf, base + GIC_DIST_CONFIG, DIV_ROUND_UP(n, 16));
	gic_save_words(gic->saved_spi_target, base + GIC_DIST_TARGET, DIV_ROUND_UP(n, 4));
	gic_save_words(gic->saved_spi_enable, base + GIC_DIST_ENABLE_SET, DIV_ROUND_UP(n, 32));
	gic_save_words(gic->saved_spi_active, base + GIC_DIST_ACTIVE_SET, DIV_ROUND_UP(n, 32));
}

void gic_dist_restore(struct gic_chip_data *gic)
{
	if (WARN_ON(!gic))
		return;
	char *base = gic_data_dist_base(gic);
	unsigned int n = gic->gic_irqs;

	if (!base)
		return;
	writel_relaxed(GICD_DISABLE, base + GIC_DIST_CTRL);
	gic_restore_words(gic->saved_spi_conf, base + GIC_DIST_CONFIG, DIV_ROUND_UP(n, 16));
	gic_fill_words(GICD_INT_DEF_PRI_X4, base + GIC_DIST_PRI, DIV_ROUND_UP(n, 4));
	gic_restore_words(gic->saved_spi_target, base + GIC_DIST_TARGET, DIV_ROUND_UP(n, 4));
	gic_reset_words(gic->saved_spi_enable, base + GIC_DIST_ENABLE_CLEAR, base + GIC_DIST_ENABLE_SET,
			DIV_ROUND_UP(n, 32));
	gic_reset_words(gic->saved_spi_active, base + GIC_DIST_ACTIVE_CLEAR, base + GIC_DIST_ACTIVE_SET,
			DIV_ROUND_UP(n, 32));
	writel_relaxed(GICD_ENABLE, base + GIC_DIST_CTRL);
}

void gic_cpu_save(struct gic_chip_data *gic)
{
	if (WARN_ON(!gic))
		return;
	char *dist_base = gic_data_dist_base(gic);

	if (!dist_base || !gic_data_cpu_base(gic))
		return;
	gic_save_words(this_cpu_ptr(gic->saved_ppi_enable), dist_base + GIC_DIST_ENABLE_SET, 1);
	gic_save_words(this_cpu_ptr(gic->saved_ppi_active), dist_base + GIC_DIST_ACTIVE_SET, 1);
	gic_save_words(this_cpu_ptr(gic->saved_ppi_conf), dist_base + GIC_DIST_CONFIG, 2);
}

void gic_cpu_restore(struct gic_chip_data *gic)
{
	if (WARN_ON(!gic))
		return;
	char *dist_base = gic_data_dist_base(gic);
	char *cpu_base = gic_data_cpu_base(gic);

	if (!dist_base || !cpu_base)
		return;
	gic_reset_words(this_cpu_ptr(gic->saved_ppi_enable), dist_base + GIC_DIST_ENABLE_CLEAR,
			dist_base + GIC_DIST_ENABLE_SET, 1);
	gic_reset_words(this_cpu_ptr(gic->saved_ppi_active), dist_base + GIC_DIST_ACTIVE_CLEAR,
			dist_base + GIC_DIST_ACTIVE_SET, 1);
	gic_restore_words(this_cpu_ptr(gic->saved_ppi_conf), dist_base + GIC_DIST_CONFIG, 2);
	gic_fill_words(GICD_INT_DEF_PRI_X4, dist_base + GIC_DIST_PRI, 8);
	writel_relaxed(GICC_INT_PRI_THRESHOLD, cpu_base + GIC_CPU_PRIMASK);
	gic_cpu_if_up(gic);
}

/* The primary GIC's part of a CPU or cluster power-down and power-up. */
static int gic_notifier(struct notifier_block *self, unsigned long cmd, void *v)
{
	if (!gic_data.get_base)
		return NOTIFY_OK;
	switch (cmd) {
	case CPU_PM_ENTER:
		gic_cpu_save(&gic_data);
		break;
	case CPU_PM_ENTER_FAILED:
	case CPU_PM_EXIT:
		gic_cpu_restore(&gic_data);
		break;
	case CPU_CLUSTER_PM_ENTER:
		gic_dist_save(&gic_data);
		break;
	case CPU_CLUSTER_PM_ENTER_FAILED:
	case CPU_CLUSTER_PM_EXIT:
		gic_dist_restore(&gic_data);
		break;
	}
	return NOTIFY_OK;
}

static struct notifier_block gic_notifier_block = {
	.notifier_call = gic_notifier,
	.next = nullptr,
	.priority = 0,
};

static int gic_pm_init(struct gic_chip_data *gic)
{
	gic->saved_ppi_enable = (u32 __percpu *)__alloc_percpu(sizeof(u32), sizeof(u32));
	if (WARN_ON(!gic->saved_ppi_enable))
		return -ENOMEM;
	gic->saved_ppi_active = (u32 __percpu *)__alloc_percpu(sizeof(u32), sizeof(u32));
	if (WARN_ON(!gic->saved_ppi_active))
		goto free_enable;
	gic->saved_ppi_conf = (u32 __percpu *)__alloc_percpu(2 * sizeof(u32), sizeof(u32));
	if (WARN_ON(!gic->saved_ppi_conf))
		goto free_active;
	if (gic == &gic_data)
		cpu_pm_register_notifier(&gic_notifier_block);
	return 0;

free_active:
	free_percpu(gic->saved_ppi_active);
	gic->saved_ppi_active = nullptr;
free_enable:
	free_percpu(gic->saved_ppi_enable);
	gic->saved_ppi_enable = nullptr;
	return -ENOMEM;
}

void gic_raise_softirq(const struct cpumask *mask, unsigned int irq)
{
	unsigned long map = 0;

	if (nr_cpu_ids == 1) {
		/* Only this CPU: the target-list filter says "self". */
		writel_relaxed(0x02000000U | irq, gic_data_dist_base(&gic_data) + GIC_DIST_SOFTINT);
		return;
	}
	for (unsigned int cpu = 0; cpu < NR_GIC_CPU_IF && cpu < NR_CPUS; cpu++)
		if (cpumask_test_cpu((int)cpu, mask))
			map |= gic_cpu_map[cpu];
	dsb(ishst);
	writel_relaxed((u32)(map << 16 | irq), gic_data_dist_base(&gic_data) + GIC_DIST_SOFTINT);
}

static int gic_irq_domain_map(struct irq_domain *d, unsigned int irq, irq_hw_number_t hw)
{
	struct gic_chip_data *gic = (struct gic_chip_data *)d->host_data;

	if (hw < 32) {
		irq_set_percpu_devid(irq);
		irq_domain_set_info(d, irq, hw, &gic->chip, d->host_data, handle_percpu_devid_irq, nullptr,
				    nullptr);
		irq_set_status_flags(irq, IRQ_NOAUTOEN);
	} else {
		irq_domain_set_info(d, irq, hw, &gic->chip, d->host_data, handle_fasteoi_irq, nullptr,
				    nullptr);
		irq_set_probe(irq);
		irqd_set(irq_get_irq_data(irq), IRQD_SINGLE_TARGET);
	}
	return 0;
}

static void gic_irq_domain_unmap(struct irq_domain *d, unsigned int irq) {}

int gic_irq_domain_translate(struct irq_domain *d, struct irq_fwspec *fwspec, unsigned long *hwirq,
			     unsigned int *type)
{
	if (to_of_node(fwspec->fwnode)) {
		if (fwspec->param_count < 3)
			return -EINVAL;
		*hwirq = fwspec->param[1] + 16;
		if (!fwspec->param[0])
			*hwirq += 16;
		*type = fwspec->param[2] & IRQ_TYPE_SENSE_MASK;
		WARN_ON(*type == IRQ_TYPE_NONE);
		return 0;
	}
	if (is_fwnode_irqchip(fwspec->fwnode)) {
		if (fwspec->param_count != 2)
			return -EINVAL;
		*hwirq = fwspec->param[0];
		*type = fwspec->param[1];
		WARN_ON(*type == IRQ_TYPE_NONE);
		return 0;
	}
	return -EINVAL;
}

static int gic_irq_domain_alloc(struct irq_domain *domain, unsigned int virq, unsigned int nr_irqs, void *arg)
{
	struct irq_fwspec *fwspec = (struct irq_fwspec *)arg;
	irq_hw_number_t hwirq;
	unsigned int type = IRQ_TYPE_NONE;
	int ret = gic_irq_domain_translate(domain, fwspec, &hwirq, &type);

	if (ret)
		return ret;
	for (unsigned int i = 0; i < nr_irqs; i++) {
		ret = gic_irq_domain_map(domain, virq + i, hwirq + i);
		if (ret)
			return ret;
	}
	return 0;
}

static const struct irq_domain_ops gic_irq_domain_hierarchy_ops = {
	.alloc = gic_irq_domain_alloc,
	.free = irq_domain_free_irqs_top,
	.translate = gic_irq_domain_translate,
};

static const struct irq_domain_ops gic_irq_domain_ops = {
	.map = gic_irq_domain_map,
	.unmap = gic_irq_domain_unmap,
};

static void gic_init_chip(struct gic_chip_data *gic, const char *name, bool use_eoimode1)
{
	gic->chip.name = name;
	gic->chip.irq_mask = use_eoimode1 ? gic_eoimode1_mask_irq : gic_mask_irq;
	gic->chip.irq_unmask = gic_unmask_irq;
	gic->chip.irq_eoi = use_eoimode1 ? gic_eoimode1_eoi_irq : gic_eoi_irq;
	gic->chip.irq_set_type = gic_set_type;
	gic->chip.irq_get_irqchip_state = gic_irq_get_irqchip_state;
	gic->chip.irq_set_irqchip_state = gic_irq_set_irqchip_state;
	gic->chip.flags = IRQCHIP_SET_TYPE_MASKED | IRQCHIP_SKIP_SET_WAKE | IRQCHIP_MASK_ON_SUSPEND;
	if (use_eoimode1)
		gic->chip.irq_set_vcpu_affinity = gic_irq_set_vcpu_affinity;
	if (gic == &gic_data)
		gic->chip.irq_set_affinity = gic_set_affinity;
}

static void gic_free_percpu_bases(struct gic_chip_data *gic)
{
	if (gic->get_base != gic_get_percpu_base)
		return;
	free_percpu(gic->dist_base.percpu_base);
	free_percpu(gic->cpu_base.percpu_base);
	gic->dist_base.percpu_base = nullptr;
	gic->cpu_base.percpu_base = nullptr;
}

static int gic_init_bases(struct gic_chip_data *gic, int irq_start, struct fwnode_handle *handle)
{
	int gic_irqs, irq_base, ret;

	if (gic->percpu_offset) {
		/* No banked registers: core N's copy lies N * cpu-offset further on. */
		gic->dist_base.percpu_base = alloc_percpu(void __iomem *);
		gic->cpu_base.percpu_base = alloc_percpu(void __iomem *);
		if (WARN_ON(!gic->dist_base.percpu_base || !gic->cpu_base.percpu_base)) {
			free_percpu(gic->dist_base.percpu_base);
			free_percpu(gic->cpu_base.percpu_base);
			gic->dist_base.percpu_base = nullptr;
			gic->cpu_base.percpu_base = nullptr;
			return -ENOMEM;
		}
		for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
			u32 core_id = cpu_logical_map(cpu) & 0xff; /* affinity level 0 */
			unsigned long offset = gic->percpu_offset * core_id;

			if (!cpu_possible(cpu))
				continue;
			*per_cpu_ptr(gic->dist_base.percpu_base, cpu) = (char __iomem *)gic->raw_dist_base + offset;
			*per_cpu_ptr(gic->cpu_base.percpu_base, cpu) = (char __iomem *)gic->raw_cpu_base + offset;
		}
		gic->get_base = gic_get_percpu_base;
	} else {
		gic->dist_base.common_base = gic->raw_dist_base;
		gic->cpu_base.common_base = gic->raw_cpu_base;
		gic->get_base = gic_get_common_base;
	}

	gic_irqs = (int)(readl_relaxed(gic_data_dist_base(gic) + GIC_DIST_CTR) & 0x1f);
	gic_irqs = (gic_irqs + 1) * 32;
	if (gic_irqs > 1020)
		gic_irqs = 1020;
	gic->gic_irqs = (unsigned int)gic_irqs;

	if (handle) {
		gic->domain = irq_domain_create_linear(handle, (unsigned int)gic_irqs,
						       &gic_irq_domain_hierarchy_ops, gic);
	} else {
		int hwirq_base;

		if (gic == &gic_data && (irq_start & 31) > 0) {
			hwirq_base = 16;
			if (irq_start != -1)
				irq_start = (irq_start & ~31) + 16;
		} else {
			hwirq_base = 32;
		}
		gic_irqs -= hwirq_base;
		irq_base = __irq_alloc_descs(irq_start, 16, (unsigned int)gic_irqs, 0, nullptr, nullptr);
		if (irq_base < 0) {
			WARN(1, "Cannot allocate irq_descs @ IRQ%d, assuming pre-allocated\n", irq_start);
			irq_base = irq_start;
		}
		gic->domain = irq_domain_add_legacy(nullptr, (unsigned int)gic_irqs, (unsigned int)irq_base,
						    (irq_hw_number_t)hwirq_base, &gic_irq_domain_ops, gic);
	}
	if (WARN_ON(!gic->domain)) {
		ret = -ENODEV;
		goto error;
	}

	gic_dist_init(gic);
	ret = gic_cpu_init(gic);
	if (ret)
		goto error;
	ret = gic_pm_init(gic);
	if (ret)
		goto error;
	return 0;

error:
	gic_free_percpu_bases(gic);
	return ret;
}

/* Common start-up of the primary GIC: the chip, the root handler and the registers. */
static int __gic_init_bases(struct gic_chip_data *gic, int irq_start, struct fwnode_handle *handle)
{
	char *name;
	int ret;

	if (WARN_ON(!gic || gic->domain))
		return -EINVAL;
	if (gic == &gic_data) {
		for (unsigned int i = 0; i < NR_GIC_CPU_IF; i++)
			gic_cpu_map[i] = 0xff;
		set_smp_cross_call(gic_raise_softirq);
		cpuhp_setup_state_nocalls(CPUHP_AP_IRQ_GIC_STARTING, "irqchip/arm/gic:starting",
					  gic_starting_cpu, nullptr);
		set_handle_irq(gic_handle_irq);
		if (supports_deactivate_key)
			pr_info("GIC: Using split EOI/Deactivate mode\n");
	}
	if (gic == &gic_data && supports_deactivate_key)
		name = kasprintf(GFP_KERNEL, "GICv2");
	else
		name = kasprintf(GFP_KERNEL, "GIC-%d", (int)(gic - &gic_data));
	if (!name)
		return -ENOMEM;
	gic_init_chip(gic, name, gic == &gic_data && supports_deactivate_key);
	ret = gic_init_bases(gic, irq_start, handle);
	if (ret)
		kfree(name);
	return ret;
}

void __init gic_init(unsigned int gic_nr, int irq_start, void __iomem *dist_base, void __iomem *cpu_base)
{
	struct gic_chip_data *gic;

	if (WARN_ON(gic_nr != 0))
		return;
	/* Non-device-tree platforms never use split EOI mode. */
	supports_deactivate_key = false;
	gic = &gic_data;
	gic->raw_dist_base = dist_base;
	gic->raw_cpu_base = cpu_base;
	__gic_init_bases(gic, irq_start, nullptr);
}

/* Only GIC 0 exists; any other number is refused rather than trusted. */
void gic_cascade_irq(unsigned int gic_nr, unsigned int irq)
{
	if (WARN(gic_nr != 0, "GIC: no GIC %u to cascade\n", gic_nr))
		return;
	irq_set_chained_handler_and_data(irq, gic_handle_cascade_irq, &gic_data);
}

/* The chip of an interrupt: exposed for the domain tests and the proc files. */
struct irq_domain *gic_get_domain(void) { return gic_data.domain; }
struct gic_chip_data *gic_get_chip_data(void) { return &gic_data; }

static void gic_teardown(struct gic_chip_data *gic)
{
	if (WARN_ON(!gic))
		return;
	if (gic->raw_dist_base)
		iounmap(gic->raw_dist_base);
	if (gic->raw_cpu_base)
		iounmap(gic->raw_cpu_base);
}

/* The virtual interface for KVM: maintenance interrupt and the two register regions. */
static void __init gic_of_setup_kvm_info(struct device_node *node)
{
	int ret;
	struct resource *vctrl_res = &gic_v2_kvm_info.vctrl;
	struct resource *vcpu_res = &gic_v2_kvm_info.vcpu;

	gic_v2_kvm_info.type = GIC_V2;
	gic_v2_kvm_info.maint_irq = irq_of_parse_and_map(node, 0);
	if (!gic_v2_kvm_info.maint_irq)
		return;
	ret = of_address_to_resource(node, 2, vctrl_res);
	if (ret)
		return;
	ret = of_address_to_resource(node, 3, vcpu_res);
	if (ret)
		return;
	/* Without split EOI no virtual GIC is offered. */
	if (supports_deactivate_key)
		gic_set_kvm_info(&gic_v2_kvm_info);
}

/*
 * Split EOI needs HYP entry on every CPU and the 8 KiB CPU interface, whose
 * deactivate register lies in the second 4 KiB page. Device trees that give
 * a smaller region, or the interface aliased over 64 KiB pages, are
 * recognised by the identification register and the mapping widened.
 */
static bool gic_check_eoimode(struct device_node *node, void __iomem **base)
{
	struct resource cpuif_res;

	of_address_to_resource(node, 1, &cpuif_res);
	if (!is_hyp_mode_available())
		return false;
	if (resource_size(&cpuif_res) < SZ_8K) {
		void __iomem *alt;

		if (!gic_check_gicv2((char *)*base))
			return false;
		if (!gicv2_force_probe) {
			pr_warn("GIC: GICv2 detected, but range too small and irqchip.gicv2_force_probe not set\n");
			return false;
		}
		alt = ioremap(cpuif_res.start, SZ_8K);
		if (!alt)
			return false;
		if (!gic_check_gicv2((char *)alt + SZ_4K)) {
			pr_warn("GIC: GICv2 at %pa, but range is too small (broken DT?), assuming 8kB\n",
				&cpuif_res.start);
			iounmap(*base);
			*base = alt;
			return true;
		}
		iounmap(alt);
		alt = ioremap(cpuif_res.start, SZ_128K);
		if (!alt)
			return false;
		pr_warn("GIC: Aliased GICv2 at %pa, trying to find the canonical range over 128kB\n",
			&cpuif_res.start);
		cpuif_res.end = cpuif_res.start + SZ_128K - 1;
		iounmap(*base);
		*base = alt;
	}
	if (resource_size(&cpuif_res) == SZ_128K) {
		if (!gic_check_gicv2((char *)*base) || !gic_check_gicv2((char *)*base + 0xf000))
			return false;
		*base = (char __iomem *)*base + 0xf000;
		cpuif_res.start += 0xf000;
		pr_warn("GIC: Adjusting CPU interface base to %pa\n", &cpuif_res.start);
	}
	return true;
}

int __init gic_of_init(struct device_node *node, struct device_node *parent)
{
	struct gic_chip_data *gic = &gic_data;
	int ret;

	if (WARN_ON(!node))
		return -ENODEV;
	if (WARN_ON(gic_cnt >= 1))
		return -EINVAL;

	gic->raw_dist_base = of_iomap(node, 0);
	if (WARN(!gic->raw_dist_base, "unable to map gic dist registers\n"))
		return -ENOMEM;
	gic->raw_cpu_base = of_iomap(node, 1);
	if (WARN(!gic->raw_cpu_base, "unable to map gic cpu registers\n")) {
		iounmap(gic->raw_dist_base);
		return -ENOMEM;
	}
	const u32 *off = (const u32 *)of_get_property(node, "cpu-offset", nullptr);
	gic->percpu_offset = off ? __builtin_bswap32(*off) : 0;

	if (!gic_check_eoimode(node, &gic->raw_cpu_base))
		supports_deactivate_key = false;
	ret = __gic_init_bases(gic, -1, of_node_to_fwnode(node));
	if (ret) {
		gic_teardown(gic);
		return ret;
	}

	if (!gic_cnt)
		gic_of_setup_kvm_info(node);

	if (parent) {
		unsigned int irq = irq_of_parse_and_map(node, 0);

		if (irq)
			gic_cascade_irq(gic_cnt, irq);
		else
			pr_err("GIC: %s has no cascade interrupt\n", of_node_full_name_or(node, "?"));
	}
	gic_cnt++;
	return 0;
}
IRQCHIP_DECLARE(gic_400, "arm,gic-400", gic_of_init);
IRQCHIP_DECLARE(arm11mp_gic, "arm,arm11mp-gic", gic_of_init);
IRQCHIP_DECLARE(arm1176jzf_dc_gic, "arm,arm1176jzf-devchip-gic", gic_of_init);
IRQCHIP_DECLARE(cortex_a15_gic, "arm,cortex-a15-gic", gic_of_init);
IRQCHIP_DECLARE(cortex_a9_gic, "arm,cortex-a9-gic", gic_of_init);
IRQCHIP_DECLARE(cortex_a7_gic, "arm,cortex-a7-gic", gic_of_init);
IRQCHIP_DECLARE(msm_8660_qgic, "qcom,msm-8660-qgic", gic_of_init);
IRQCHIP_DECLARE(msm_qgic2, "qcom,msm-qgic2", gic_of_init);
IRQCHIP_DECLARE(pl390, "arm,pl390", gic_of_init);
