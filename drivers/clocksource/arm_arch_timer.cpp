// SPDX-License-Identifier: GPL-2.0
/*
 * The ARM generic timer: the system counter (read through CP15, or from a
 * memory-mapped frame when no CP15 timer is described) as the
 * "arch_sys_counter" clocksource, scheduler clock and delay-loop timer;
 * per-CPU CP15 comparators, or one frame comparator, as clock-event
 * devices; user access to the virtual count and the event stream.
 */
#define pr_fmt(fmt) "arch_timer: " fmt

#include <clocksource/arm_arch_timer.h>
#include <clocksource/timer-probe.h>

#include <norva/cpuhotplug.h>
#include <norva/clockchips.h>
#include <norva/clocksource.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/io.h>
#include <norva/ioport.h>
#include <norva/irq.h>
#include <norva/kstrtox.h>
#include <norva/of.h>
#include <norva/of_address.h>
#include <norva/of_irq.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched_clock.h>
#include <norva/slab.h>

#include <asm/arch_timer.h>
#include <asm/delay.h>
#include <asm/hwcap.h>
#include <asm/virt.h>

/* The hardware-capability bit that tells user space the event stream runs. */
#ifndef HWCAP_EVTSTRM
#define HWCAP_EVTSTRM (1 << 21)
#endif

/* Control-frame and timer-frame registers. */
#define CNTTIDR 0x08
#define CNTACR(n) (0x40 + ((n) * 4))
#define CNTACR_RPCT (1 << 0)
#define CNTACR_RVCT (1 << 1)
#define CNTACR_RFRQ (1 << 2)
#define CNTACR_RVOFF (1 << 3)
#define CNTACR_RWVT (1 << 4)
#define CNTACR_RWPT (1 << 5)

#define CNTVCT_LO 0x08
#define CNTVCT_HI 0x0c
#define CNTFRQ 0x10
#define CNTP_TVAL 0x28
#define CNTP_CTL 0x2c
#define CNTV_TVAL 0x38
#define CNTV_CTL 0x3c

#define ARCH_CP15_TIMER (1U << 0)
#define ARCH_MEM_TIMER (1U << 1)

/* A frame comparator and its clock-event device. */
struct arch_timer {
	void __iomem *base;
	struct clock_event_device evt;
};

#define to_arch_timer(e) container_of(e, struct arch_timer, evt)

struct arch_timer_mem_frame {
	bool valid;
	phys_addr_t cntbase;
	size_t size;
	int phys_irq;
	int virt_irq;
};

struct arch_timer_mem {
	phys_addr_t cntctlbase;
	size_t size;
	struct arch_timer_mem_frame frame[ARCH_TIMER_MEM_MAX_FRAMES];
};

static u32 arch_timer_rate;
static int arch_timer_ppi[ARCH_TIMER_MAX_TIMER_PPI];
static enum arch_timer_ppi_nr arch_timer_uses_ppi = ARCH_TIMER_VIRT_PPI;
static bool arch_timer_c3stop;
static bool arch_counter_suspend_stop;
static bool arch_timer_mem_use_virtual;
static unsigned int arch_timers_present;
static bool evtstrm_enable = true;
static struct cpumask evtstrm_available;
static struct clock_event_device __percpu *arch_timer_evt;
static void __iomem *arch_counter_base;
static struct arch_timer_kvm_info arch_timer_kvm_info;

static int __init early_evtstrm_cfg(char *buf)
{
	return kstrtobool(buf, &evtstrm_enable);
}
early_param("clocksource.arm_arch_timer.evtstrm", early_evtstrm_cfg);

/* ---- Register access ---- */

static __always_inline void arch_timer_reg_write(int access, enum arch_timer_reg reg, u32 val,
						 struct clock_event_device *clk)
{
	if (access == ARCH_TIMER_PHYS_ACCESS + 2 || access == ARCH_TIMER_VIRT_ACCESS + 2) {
		void __iomem *base = to_arch_timer(clk)->base;
		bool virt = access == ARCH_TIMER_VIRT_ACCESS + 2;

		writel_relaxed(val, (char __iomem *)base +
					    (reg == ARCH_TIMER_REG_CTRL ? (virt ? CNTV_CTL : CNTP_CTL)
									: (virt ? CNTV_TVAL : CNTP_TVAL)));
	} else {
		arch_timer_reg_write_cp15(access, reg, val);
	}
}

static __always_inline u32 arch_timer_reg_read(int access, enum arch_timer_reg reg,
					       struct clock_event_device *clk)
{
	if (access == ARCH_TIMER_PHYS_ACCESS + 2 || access == ARCH_TIMER_VIRT_ACCESS + 2) {
		void __iomem *base = to_arch_timer(clk)->base;
		bool virt = access == ARCH_TIMER_VIRT_ACCESS + 2;

		return readl_relaxed((char __iomem *)base +
				     (reg == ARCH_TIMER_REG_CTRL ? (virt ? CNTV_CTL : CNTP_CTL)
								 : (virt ? CNTV_TVAL : CNTP_TVAL)));
	}
	return arch_timer_reg_read_cp15(access, reg);
}

/* The register families: CP15 physical and virtual, frame physical and virtual. */
#define ARCH_TIMER_MEM_PHYS_ACCESS (ARCH_TIMER_PHYS_ACCESS + 2)
#define ARCH_TIMER_MEM_VIRT_ACCESS (ARCH_TIMER_VIRT_ACCESS + 2)

/* ---- Counter ---- */

static u64 arch_counter_get_cntpct(void)
{
	return __arch_counter_get_cntpct();
}

static u64 arch_counter_get_cntvct(void)
{
	return __arch_counter_get_cntvct();
}

/* The frame's 64-bit virtual count from two 32-bit halves, stable across a carry. */
static u64 arch_counter_get_cntvct_mem(void)
{
	u32 vct_lo, vct_hi, tmp_hi;

	do {
		vct_hi = readl_relaxed((char __iomem *)arch_counter_base + CNTVCT_HI);
		vct_lo = readl_relaxed((char __iomem *)arch_counter_base + CNTVCT_LO);
		tmp_hi = readl_relaxed((char __iomem *)arch_counter_base + CNTVCT_HI);
	} while (vct_hi != tmp_hi);

	return ((u64)vct_hi << 32) | vct_lo;
}

u64 (*arch_timer_read_counter)(void) = arch_counter_get_cntvct;
EXPORT_SYMBOL_GPL(arch_timer_read_counter);

static u64 arch_counter_read(struct clocksource *cs)
{
	return arch_timer_read_counter();
}

static u64 arch_counter_read_cc(const struct cyclecounter *cc)
{
	return arch_timer_read_counter();
}

static struct clocksource clocksource_counter = {
	.read = arch_counter_read,
	.mask = CLOCKSOURCE_MASK(56),
	.name = "arch_sys_counter",
	.rating = 400,
	.flags = CS_FLAG_CONTINUOUS,
};

static struct cyclecounter cyclecounter = {
	.read = arch_counter_read_cc,
	.mask = CLOCKSOURCE_MASK(56),
};

extern "C" {

unsigned long arch_timer_read_counter_long(void)
{
	return (unsigned long)arch_timer_read_counter();
}

u32 arch_timer_get_rate(void)
{
	return arch_timer_rate;
}

struct arch_timer_kvm_info *arch_timer_get_kvm_info(void)
{
	return &arch_timer_kvm_info;
}

bool arch_timer_evtstrm_available(void)
{
	return cpumask_test_cpu(raw_smp_processor_id(), &evtstrm_available);
}

} // extern "C"

static struct delay_timer arch_delay_timer;

extern "C" int __init arch_timer_arch_init(void)
{
	u32 rate = arch_timer_get_rate();

	if (rate == 0)
		return -ENXIO;

	arch_delay_timer.read_current_timer = arch_timer_read_counter_long;
	arch_delay_timer.freq = rate;
	register_current_timer_delay(&arch_delay_timer);
	return 0;
}

/* ---- Interrupt handlers and clock-event operations ---- */

static __always_inline irqreturn_t timer_handler(const int access, struct clock_event_device *evt)
{
	u32 ctrl = arch_timer_reg_read(access, ARCH_TIMER_REG_CTRL, evt);

	if (ctrl & ARCH_TIMER_CTRL_IT_STAT) {
		ctrl |= ARCH_TIMER_CTRL_IT_MASK;
		arch_timer_reg_write(access, ARCH_TIMER_REG_CTRL, ctrl, evt);
		evt->event_handler(evt);
		return IRQ_HANDLED;
	}
	return IRQ_NONE;
}

static __always_inline int timer_shutdown(const int access, struct clock_event_device *clk)
{
	u32 ctrl = arch_timer_reg_read(access, ARCH_TIMER_REG_CTRL, clk);

	ctrl &= ~ARCH_TIMER_CTRL_ENABLE;
	arch_timer_reg_write(access, ARCH_TIMER_REG_CTRL, ctrl, clk);
	return 0;
}

static __always_inline void set_next_event(const int access, unsigned long evt,
					   struct clock_event_device *clk)
{
	u32 ctrl = arch_timer_reg_read(access, ARCH_TIMER_REG_CTRL, clk);

	ctrl |= ARCH_TIMER_CTRL_ENABLE;
	ctrl &= ~ARCH_TIMER_CTRL_IT_MASK;
	arch_timer_reg_write(access, ARCH_TIMER_REG_TVAL, (u32)evt, clk);
	arch_timer_reg_write(access, ARCH_TIMER_REG_CTRL, ctrl, clk);
}

/* One family of handler and operations per register set. */
#define ARCH_TIMER_OPS(suffix, access)                                                    \
	static irqreturn_t arch_timer_handler_##suffix(int irq, void *dev_id)              \
	{                                                                                   \
		return timer_handler(access, (struct clock_event_device *)dev_id);          \
	}                                                                                   \
	static int arch_timer_shutdown_##suffix(struct clock_event_device *clk)            \
	{                                                                                   \
		return timer_shutdown(access, clk);                                         \
	}                                                                                   \
	static int arch_timer_set_next_event_##suffix(unsigned long evt,                   \
						      struct clock_event_device *clk)       \
	{                                                                                   \
		set_next_event(access, evt, clk);                                           \
		return 0;                                                                   \
	}

ARCH_TIMER_OPS(virt, ARCH_TIMER_VIRT_ACCESS)
ARCH_TIMER_OPS(phys, ARCH_TIMER_PHYS_ACCESS)
ARCH_TIMER_OPS(virt_mem, ARCH_TIMER_MEM_VIRT_ACCESS)
ARCH_TIMER_OPS(phys_mem, ARCH_TIMER_MEM_PHYS_ACCESS)

/* ---- Per-CPU set-up ---- */

static u32 check_ppi_trigger(int irq)
{
	u32 flags = irq_get_trigger_type((unsigned int)irq);

	if (flags != IRQ_TYPE_LEVEL_HIGH && flags != IRQ_TYPE_LEVEL_LOW) {
		pr_warn("WARNING: Invalid trigger for IRQ%d, assuming level low\n", irq);
		pr_warn("WARNING: Please fix your firmware\n");
		flags = IRQ_TYPE_LEVEL_LOW;
	}
	return flags;
}

/* The secure physical PPI comes with its non-secure twin when that exists. */
static bool uses_nonsecure_twin(void)
{
	return arch_timer_uses_ppi == ARCH_TIMER_PHYS_SECURE_PPI &&
	       arch_timer_ppi[ARCH_TIMER_PHYS_NONSECURE_PPI];
}

static void arch_timer_evtstrm_enable(int divider)
{
	u32 cntkctl = arch_timer_get_cntkctl();

	cntkctl &= ~ARCH_TIMER_EVT_TRIGGER_MASK;
	cntkctl |= ((u32)divider << ARCH_TIMER_EVT_TRIGGER_SHIFT) | ARCH_TIMER_VIRT_EVT_EN;
	arch_timer_set_cntkctl(cntkctl);
	elf_hwcap |= HWCAP_EVTSTRM;
	cpumask_set_cpu(raw_smp_processor_id(), &evtstrm_available);
}

static void arch_timer_configure_evtstream(void)
{
	arch_timer_evtstrm_enable(arch_timer_evtstrm_trigger(arch_timer_rate));
}

static void arch_counter_set_user_access(void)
{
	u32 cntkctl = arch_timer_get_cntkctl();

	/* User space reads the virtual count and nothing else. */
	cntkctl &= ~(ARCH_TIMER_USR_PT_ACCESS_EN | ARCH_TIMER_USR_VT_ACCESS_EN |
		     ARCH_TIMER_VIRT_EVT_EN | ARCH_TIMER_USR_VCT_ACCESS_EN |
		     ARCH_TIMER_USR_PCT_ACCESS_EN);
	cntkctl |= ARCH_TIMER_USR_VCT_ACCESS_EN;
	arch_timer_set_cntkctl(cntkctl);
}

static void __arch_timer_setup_cp15(struct clock_event_device *clk)
{
	clk->features = CLOCK_EVT_CAP_ONESHOT;
	if (arch_timer_c3stop)
		clk->features |= CLOCK_EVT_CAP_C3STOP;
	clk->name = "arch_sys_timer";
	clk->rating = 450;
	clk->cpumask = cpumask_of((unsigned int)raw_smp_processor_id());
	clk->irq = arch_timer_ppi[arch_timer_uses_ppi];
	if (arch_timer_uses_ppi == ARCH_TIMER_VIRT_PPI) {
		clk->set_state_shutdown = arch_timer_shutdown_virt;
		clk->set_state_oneshot_stopped = arch_timer_shutdown_virt;
		clk->set_next_event = arch_timer_set_next_event_virt;
	} else {
		clk->set_state_shutdown = arch_timer_shutdown_phys;
		clk->set_state_oneshot_stopped = arch_timer_shutdown_phys;
		clk->set_next_event = arch_timer_set_next_event_phys;
	}
	clk->set_state_shutdown(clk);
	clockevents_config_and_register(clk, arch_timer_rate, 0xf, 0x7fffffff);
}

extern "C" int arch_timer_starting_cpu(unsigned int cpu)
{
	struct clock_event_device *clk = this_cpu_ptr(arch_timer_evt);

	__arch_timer_setup_cp15(clk);

	enable_percpu_irq((unsigned int)arch_timer_ppi[arch_timer_uses_ppi],
			  check_ppi_trigger(arch_timer_ppi[arch_timer_uses_ppi]));
	if (uses_nonsecure_twin())
		enable_percpu_irq((unsigned int)arch_timer_ppi[ARCH_TIMER_PHYS_NONSECURE_PPI],
				  check_ppi_trigger(arch_timer_ppi[ARCH_TIMER_PHYS_NONSECURE_PPI]));

	arch_counter_set_user_access();
	if (evtstrm_enable)
		arch_timer_configure_evtstream();
	return 0;
}

extern "C" int arch_timer_dying_cpu(unsigned int cpu)
{
	struct clock_event_device *clk = this_cpu_ptr(arch_timer_evt);

	cpumask_clear_cpu((int)raw_smp_processor_id(), &evtstrm_available);
	disable_percpu_irq((unsigned int)arch_timer_ppi[arch_timer_uses_ppi]);
	if (uses_nonsecure_twin())
		disable_percpu_irq((unsigned int)arch_timer_ppi[ARCH_TIMER_PHYS_NONSECURE_PPI]);
	clk->set_state_shutdown(clk);
	return 0;
}

/* ---- Registration ---- */

static void __init arch_timer_banner(unsigned int type)
{
	pr_info("%s%s%s timer(s) running at %lu.%02luMHz (%s%s%s).\n",
		type & ARCH_CP15_TIMER ? "cp15" : "",
		type == (ARCH_CP15_TIMER | ARCH_MEM_TIMER) ? " and " : "",
		type & ARCH_MEM_TIMER ? "mmio" : "",
		(unsigned long)arch_timer_rate / 1000000,
		(unsigned long)(arch_timer_rate / 10000) % 100,
		type & ARCH_CP15_TIMER ?
			(arch_timer_uses_ppi == ARCH_TIMER_VIRT_PPI ? "virt" : "phys") : "",
		type == (ARCH_CP15_TIMER | ARCH_MEM_TIMER) ? "/" : "",
		type & ARCH_MEM_TIMER ? (arch_timer_mem_use_virtual ? "virt" : "phys") : "");
}

static void __init arch_counter_register(unsigned int type)
{
	u64 start_count;

	if (type & ARCH_CP15_TIMER) {
		arch_timer_read_counter = arch_timer_uses_ppi == ARCH_TIMER_VIRT_PPI ?
						  arch_counter_get_cntvct : arch_counter_get_cntpct;
		clocksource_counter.archdata.vdso_direct = true;
	} else {
		arch_timer_read_counter = arch_counter_get_cntvct_mem;
	}
	if (!arch_counter_suspend_stop)
		clocksource_counter.flags |= CS_FLAG_SUSPEND_NONSTOP;

	start_count = arch_timer_read_counter();
	clocksource_register_hz(&clocksource_counter, arch_timer_rate);
	cyclecounter.mult = clocksource_counter.mult;
	cyclecounter.shift = clocksource_counter.shift;
	timecounter_init(&arch_timer_kvm_info.timecounter, &cyclecounter, start_count);

	sched_clock_register(arch_timer_read_counter, 56, arch_timer_rate);
}

static int __init arch_timer_common_init(void)
{
	arch_timer_banner(arch_timers_present);
	arch_counter_register(arch_timers_present);
	return arch_timer_arch_init();
}

/* Takes the rate from the node or the register; 0 leaves it unknown, with a warning. */
static void __init arch_timer_detect_rate(struct device_node *np, u32 freq_reg)
{
	if (arch_timer_rate)
		return;
	if (!np || of_property_read_u32(np, "clock-frequency", &arch_timer_rate))
		arch_timer_rate = freq_reg;
	if (!arch_timer_rate)
		pr_warn("frequency not available\n");
}

static int __init arch_timer_register(void)
{
	int err, ppi;

	arch_timer_evt = alloc_percpu(struct clock_event_device);
	if (!arch_timer_evt)
		return -ENOMEM;

	ppi = arch_timer_ppi[arch_timer_uses_ppi];
	if (arch_timer_uses_ppi == ARCH_TIMER_VIRT_PPI) {
		err = request_percpu_irq((unsigned int)ppi, arch_timer_handler_virt, "arch_timer",
					 arch_timer_evt);
	} else {
		err = request_percpu_irq((unsigned int)ppi, arch_timer_handler_phys, "arch_timer",
					 arch_timer_evt);
		if (!err && uses_nonsecure_twin()) {
			ppi = arch_timer_ppi[ARCH_TIMER_PHYS_NONSECURE_PPI];
			err = request_percpu_irq((unsigned int)ppi, arch_timer_handler_phys,
						 "arch_timer", arch_timer_evt);
			if (err)
				free_percpu_irq((unsigned int)arch_timer_ppi[ARCH_TIMER_PHYS_SECURE_PPI],
						arch_timer_evt);
		}
	}
	if (err) {
		pr_err("can't register interrupt %d (%d)\n", ppi, err);
		free_percpu(arch_timer_evt);
		arch_timer_evt = nullptr;
		return err;
	}

	/* The boot CPU's comparator starts now; the others' as they come online. */
	return cpuhp_setup_state(CPUHP_AP_ARM_ARCH_TIMER_STARTING,
				 "clockevents/arm/arch_timer:starting", arch_timer_starting_cpu,
				 arch_timer_dying_cpu);
}

static const struct of_device_id arch_timer_of_match[] = {
	{"", "", "arm,armv7-timer", nullptr},
	{"", "", "arm,armv8-timer", nullptr},
	{},
};

static const struct of_device_id arch_timer_mem_of_match[] = {
	{"", "", "arm,armv7-timer-mem", nullptr},
	{},
};

/* Whether a node of the other kind exists, is available and still waits for its set-up. */
static bool __init arch_timer_needs_probing(unsigned int type, const struct of_device_id *matches)
{
	struct device_node *dn = of_find_matching_node_and_match(nullptr, matches, nullptr);

	return dn && of_device_is_available(dn) && !(arch_timers_present & type);
}

extern "C" int __init arch_timer_of_init(struct device_node *np)
{
	int ret;

	if (arch_timers_present & ARCH_CP15_TIMER) {
		pr_warn("multiple nodes in dt, skipping\n");
		return 0;
	}
	arch_timers_present |= ARCH_CP15_TIMER;

	for (int i = ARCH_TIMER_PHYS_SECURE_PPI; i < ARCH_TIMER_MAX_TIMER_PPI; i++)
		arch_timer_ppi[i] = (int)irq_of_parse_and_map(np, i);
	arch_timer_kvm_info.virtual_irq = arch_timer_ppi[ARCH_TIMER_VIRT_PPI];

	arch_timer_detect_rate(np, arch_timer_get_cntfrq());
	/* Every registration below divides by the rate: refuse the node without one. */
	if (!arch_timer_rate) {
		arch_timers_present &= ~ARCH_CP15_TIMER;
		return -EINVAL;
	}

	arch_timer_c3stop = !of_property_read_bool(np, "always-on");

	if (of_property_read_bool(np, "arm,cpu-registers-not-fw-configured"))
		arch_timer_uses_ppi = ARCH_TIMER_PHYS_SECURE_PPI;
	else if (is_hyp_mode_available())
		arch_timer_uses_ppi = ARCH_TIMER_PHYS_SECURE_PPI;
	else if (arch_timer_ppi[ARCH_TIMER_VIRT_PPI])
		arch_timer_uses_ppi = ARCH_TIMER_VIRT_PPI;
	else
		arch_timer_uses_ppi = ARCH_TIMER_PHYS_SECURE_PPI;

	if (!arch_timer_ppi[arch_timer_uses_ppi]) {
		pr_err("No interrupt available, giving up\n");
		return -EINVAL;
	}

	arch_counter_suspend_stop = of_property_read_bool(np, "arm,no-tick-in-suspend");

	ret = arch_timer_register();
	if (ret)
		return ret;

	if (arch_timer_needs_probing(ARCH_MEM_TIMER, arch_timer_mem_of_match))
		return 0;
	return arch_timer_common_init();
}
TIMER_OF_DECLARE(armv7_arch_timer, "arm,armv7-timer", arch_timer_of_init);
TIMER_OF_DECLARE(armv8_arch_timer, "arm,armv8-timer", arch_timer_of_init);

/* ---- Memory-mapped timer ---- */

static int __init arch_timer_mem_register(void __iomem *base, unsigned int irq)
{
	struct arch_timer *t;
	irq_handler_t func;
	int ret;

	t = (struct arch_timer *)kzalloc(sizeof(*t), GFP_KERNEL);
	if (!t)
		return -ENOMEM;

	t->base = base;
	t->evt.irq = (int)irq;
	t->evt.features = CLOCK_EVT_CAP_ONESHOT | CLOCK_EVT_CAP_DYNIRQ;
	t->evt.name = "arch_mem_timer";
	t->evt.rating = 400;
	t->evt.cpumask = cpu_possible_mask;
	if (arch_timer_mem_use_virtual) {
		t->evt.set_state_shutdown = arch_timer_shutdown_virt_mem;
		t->evt.set_state_oneshot_stopped = arch_timer_shutdown_virt_mem;
		t->evt.set_next_event = arch_timer_set_next_event_virt_mem;
		func = arch_timer_handler_virt_mem;
	} else {
		t->evt.set_state_shutdown = arch_timer_shutdown_phys_mem;
		t->evt.set_state_oneshot_stopped = arch_timer_shutdown_phys_mem;
		t->evt.set_next_event = arch_timer_set_next_event_phys_mem;
		func = arch_timer_handler_phys_mem;
	}
	t->evt.set_state_shutdown(&t->evt);
	clockevents_config_and_register(&t->evt, arch_timer_rate, 0xf, 0x7fffffff);

	ret = request_irq(irq, func, IRQ_REQ_TIMER, "arch_mem_timer", &t->evt);
	if (ret) {
		pr_err("Failed to request mem timer irq\n");
		/* The device is registered and stays; only the record of a failure is freed. */
		return ret;
	}
	return 0;
}

/* The best frame: the first with a usable virtual timer, else the last physical one. */
static struct arch_timer_mem_frame *__init arch_timer_mem_find_best_frame(struct arch_timer_mem *timer_mem)
{
	struct arch_timer_mem_frame *frame, *best_frame = nullptr;
	void __iomem *cntctlbase;
	u32 cnttidr;

	cntctlbase = ioremap(timer_mem->cntctlbase, timer_mem->size);
	if (!cntctlbase) {
		pr_err("Can't map CNTCTLBase @ %pa\n", &timer_mem->cntctlbase);
		return nullptr;
	}

	cnttidr = readl_relaxed((char __iomem *)cntctlbase + CNTTIDR);
	for (unsigned int i = 0; i < ARCH_TIMER_MEM_MAX_FRAMES; i++) {
		u32 cntacr = CNTACR_RFRQ | CNTACR_RWPT | CNTACR_RPCT | CNTACR_RWVT | CNTACR_RVOFF |
			     CNTACR_RVCT;

		frame = &timer_mem->frame[i];
		if (!frame->valid)
			continue;

		/* Ask for everything; the secure world may grant less. */
		writel_relaxed(cntacr, (char __iomem *)cntctlbase + CNTACR(i));
		cntacr = readl_relaxed((char __iomem *)cntctlbase + CNTACR(i));

		if ((cnttidr & (1U << (i * 4 + 1))) && (~cntacr & (CNTACR_RWVT | CNTACR_RVCT)) == 0) {
			best_frame = frame;
			arch_timer_mem_use_virtual = true;
			break;
		}
		if ((~cntacr & (CNTACR_RWPT | CNTACR_RPCT)) == 0)
			best_frame = frame;
	}

	iounmap(cntctlbase);
	return best_frame;
}

static int __init arch_timer_mem_frame_register(struct arch_timer_mem_frame *frame)
{
	struct resource *res;
	void __iomem *base;
	int ret, irq;

	irq = arch_timer_mem_use_virtual ? frame->virt_irq : frame->phys_irq;
	if (!irq) {
		pr_err("Frame missing %s irq.\n", arch_timer_mem_use_virtual ? "virt" : "phys");
		return -EINVAL;
	}

	res = (struct resource *)kzalloc(sizeof(*res), GFP_KERNEL);
	if (!res)
		return -ENOMEM;
	res->start = frame->cntbase;
	res->end = frame->cntbase + frame->size - 1;
	res->name = "arch_mem_timer";
	res->flags = IORESOURCE_MEM | IORESOURCE_BUSY;
	if (request_resource(&iomem_resource, res)) {
		kfree(res);
		return -EBUSY;
	}

	base = ioremap(frame->cntbase, frame->size);
	if (!base) {
		pr_err("Can't map frame's registers\n");
		return -ENXIO;
	}

	ret = arch_timer_mem_register(base, (unsigned int)irq);
	if (ret) {
		iounmap(base);
		return ret;
	}

	arch_counter_base = base;
	arch_timers_present |= ARCH_MEM_TIMER;
	return 0;
}

static int __init arch_timer_mem_of_init(struct device_node *np)
{
	struct arch_timer_mem *timer_mem;
	struct arch_timer_mem_frame *frame;
	struct device_node *frame_node;
	struct resource res;
	int ret = -EINVAL;
	u32 rate;

	timer_mem = (struct arch_timer_mem *)kzalloc(sizeof(*timer_mem), GFP_KERNEL);
	if (!timer_mem)
		return -ENOMEM;

	if (of_address_to_resource(np, 0, &res))
		goto out;
	timer_mem->cntctlbase = res.start;
	timer_mem->size = (size_t)(res.end - res.start + 1);

	for_each_child_of_node(np, frame_node) {
		u32 n;

		if (!of_device_is_available(frame_node))
			continue;
		if (of_property_read_u32(frame_node, "frame-number", &n)) {
			pr_err("[Firmware Bug]: Missing frame-number.\n");
			goto out;
		}
		if (n >= ARCH_TIMER_MEM_MAX_FRAMES) {
			pr_err("[Firmware Bug]: Wrong frame-number, only 0-%u are permitted.\n",
			       ARCH_TIMER_MEM_MAX_FRAMES - 1);
			goto out;
		}
		frame = &timer_mem->frame[n];
		if (frame->valid) {
			pr_err("[Firmware Bug]: Duplicated frame-number.\n");
			goto out;
		}
		if (of_address_to_resource(frame_node, 0, &res))
			goto out;
		frame->cntbase = res.start;
		frame->size = (size_t)(res.end - res.start + 1);
		frame->phys_irq = (int)irq_of_parse_and_map(frame_node, ARCH_TIMER_PHYS_SPI);
		frame->virt_irq = (int)irq_of_parse_and_map(frame_node, ARCH_TIMER_VIRT_SPI);
		frame->valid = true;
	}

	frame = arch_timer_mem_find_best_frame(timer_mem);
	if (!frame) {
		pr_err("Unable to find a suitable frame in timer @ %pa\n", &timer_mem->cntctlbase);
		ret = -EINVAL;
		goto out;
	}

	{
		void __iomem *base = ioremap(frame->cntbase, frame->size);

		if (!base) {
			pr_err("Unable to map frame @ %pa\n", &frame->cntbase);
			rate = 0;
		} else {
			rate = readl_relaxed((char __iomem *)base + CNTFRQ);
			iounmap(base);
		}
	}
	arch_timer_detect_rate(np, rate);
	/* As for the CP15 node: no rate, no registration. */
	if (!arch_timer_rate) {
		ret = -EINVAL;
		goto out;
	}

	ret = arch_timer_mem_frame_register(frame);
	if (!ret && !arch_timer_needs_probing(ARCH_CP15_TIMER, arch_timer_of_match))
		ret = arch_timer_common_init();
out:
	kfree(timer_mem);
	return ret;
}
TIMER_OF_DECLARE(armv7_arch_timer_mem, "arm,armv7-timer-mem", arch_timer_mem_of_init);
