// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the timer-driver tests: the generic timer driver itself
 * (included, so that a test can put its start-up state back), stand-ins
 * that record the registrations it makes in one event line, a GIC-style
 * interrupt mapping, and thin calls into the counter and timer_of code.
 */
#include "../../../drivers/clocksource/arm_arch_timer.cpp"

#include <clocksource/mmio.h>
#include <norva/clk.h>
#include <norva/irqdomain.h>
#include <norva/kernel.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>

#include "../../../drivers/clocksource/timer-of.h"

extern "C" {

int __boot_cpu_mode = SVC_MODE;
unsigned int elf_hwcap;

/* ---- The event line ---- */

static char events[512];

static void event(const char *fmt, ...)
{
	va_list ap;
	size_t n = strlen(events);

	if (n)
		events[n++] = ' ';
	va_start(ap, fmt);
	vsnprintf(events + n, sizeof(events) - n, fmt, ap);
	va_end(ap);
}

const char *kd_events(void) { return events; }

/* ---- Registrations ---- */

/* What was registered, kept as the real lists keep it. */
static struct clocksource *cs_list[32];
static struct clock_event_device *ce_list[32];
static unsigned int nr_cs, nr_ce;
static struct clocksource *last_cs;
static struct clock_event_device *last_ce;
static int irq_error;

int __clocksource_register_scale(struct clocksource *cs, u32 scale, u32 freq)
{
	if (nr_cs == ARRAY_SIZE(cs_list))
		return -ENOMEM;
	event("cs:%s/%u", cs->name, freq * scale);
	cs_list[nr_cs++] = last_cs = cs;
	return 0;
}

void clockevents_config_and_register(struct clock_event_device *dev, u32 freq,
				     unsigned long min_delta, unsigned long max_delta)
{
	event("ce:%s/%u/%d", dev->name, freq, dev->irq);
	if (nr_ce < ARRAY_SIZE(ce_list))
		ce_list[nr_ce++] = dev;
	last_ce = dev;
}

void sched_clock_register(u64 (*read)(void), int bits, unsigned long rate)
{
	event("sched_clock:%d/%lu", bits, rate);
}

void register_current_timer_delay(const struct delay_timer *timer)
{
	event("delay:%lu", timer->freq);
}

int __request_percpu_irq(unsigned int irq, irq_handler_t handler, unsigned long flags,
			 const char *devname, void __percpu *percpu_dev_id)
{
	if (irq_error)
		return irq_error;
	event("percpu_irq:%u", irq);
	return 0;
}

void free_percpu_irq(unsigned int irq, void __percpu *percpu_dev_id) { event("free_percpu_irq:%u", irq); }
void enable_percpu_irq(unsigned int irq, unsigned int type) { event("enable_percpu:%u/%u", irq, type); }
void disable_percpu_irq(unsigned int irq) { event("disable_percpu:%u", irq); }

int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn,
			 unsigned long flags, const char *name, void *dev)
{
	if (irq_error)
		return irq_error;
	event("irq:%u", irq);
	return 0;
}

const void *free_irq(unsigned int irq, void *dev_id)
{
	event("free_irq:%u", irq);
	return nullptr;
}

/* One CPU: its per-CPU copy is the allocation itself. */
void __percpu *__alloc_percpu(size_t size, size_t align) { return (void __percpu *)kzalloc(size, GFP_KERNEL); }
void free_percpu(void __percpu *ptr) { kfree((void *)ptr); }

/* ---- Interrupt mapping: three GIC cells, SPIs from 32, PPIs from 16 ---- */

static struct irq_common_data irq_common[64];
static struct irq_data irq_data[64];

unsigned int irq_create_of_mapping(struct of_phandle_args *spec)
{
	unsigned int irq;

	if (spec->args_count != 3 || spec->args[0] > 1)
		return 0;
	irq = spec->args[1] + (spec->args[0] ? 16 : 32);
	if (irq >= 64)
		return 0;
	irq_data[irq].irq = irq;
	irq_data[irq].common = &irq_common[irq];
	irqd_set_trigger_type(&irq_data[irq], spec->args[2] & IRQ_TYPE_SENSE_MASK);
	return irq;
}

struct irq_data *irq_get_irq_data(unsigned int irq)
{
	return irq < 64 && irq_data[irq].common ? &irq_data[irq] : nullptr;
}

struct fwnode_handle *of_node_to_fwnode(struct device_node *node)
{
	return node ? &node->fwnode : nullptr;
}

/* Every controller of the tree has probed. */
struct irq_domain *irq_find_matching_fwspec(struct irq_fwspec *fwspec, enum irq_domain_bus_token bus_token)
{
	static struct irq_domain domain;
	return &domain;
}

/* ---- The generic timer ---- */

/* Back to the state before any timer node was seen. */
void kd_arch_reset(void)
{
	/* Devices never unregister: forget them, freeing the frame timers the driver allocated. */
	for (unsigned int i = 0; i < nr_ce; i++)
		if (!strcmp(ce_list[i]->name, "arch_mem_timer"))
			kfree(to_arch_timer(ce_list[i]));
	nr_ce = 0;
	if (arch_timer_evt)
		free_percpu(arch_timer_evt);
	arch_timer_evt = nullptr;
	if (arch_counter_base)
		iounmap(arch_counter_base);
	arch_counter_base = nullptr;
	/* The frame a previous test registered is free again. */
	for (struct resource **pp = &iomem_resource.child; *pp;) {
		struct resource *r = *pp;

		if (r->name && !strcmp(r->name, "arch_mem_timer")) {
			*pp = r->sibling;
			kfree(r);
		} else {
			pp = &r->sibling;
		}
	}
	arch_timer_rate = 0;
	memset(arch_timer_ppi, 0, sizeof(arch_timer_ppi));
	arch_timer_uses_ppi = ARCH_TIMER_VIRT_PPI;
	arch_timer_c3stop = arch_counter_suspend_stop = arch_timer_mem_use_virtual = false;
	arch_timers_present = 0;
	evtstrm_enable = true;
	cpumask_clear(&evtstrm_available);
	arch_timer_read_counter = arch_counter_get_cntvct;
	clocksource_counter.flags = CS_FLAG_CONTINUOUS;
	elf_hwcap = 0;
	__boot_cpu_mode = SVC_MODE;
	last_ce = nullptr;
	last_cs = nullptr;
	irq_error = 0;
	events[0] = 0;
}

void kd_set_boot_mode(int mode) { __boot_cpu_mode = mode; }
void kd_set_irq_error(int err) { irq_error = err; }

int kd_arch_cp15_init(const char *path) { return arch_timer_of_init(of_find_node_by_path(path)); }
int kd_arch_mem_init(const char *path) { return arch_timer_mem_of_init(of_find_node_by_path(path)); }
u32 kd_arch_rate(void) { return arch_timer_get_rate(); }
u64 kd_arch_count(void) { return arch_timer_read_counter(); }
bool kd_arch_evtstrm(void) { return arch_timer_evtstrm_available(); }
unsigned int kd_hwcap(void) { return elf_hwcap; }

/* The last clock-event device: its interrupt and a shutdown through its own operation. */
int kd_ce_irq(void) { return last_ce ? last_ce->irq : -1; }
int kd_ce_shutdown(void) { return last_ce ? last_ce->set_state_shutdown(last_ce) : -1; }
int kd_ce_next_event(unsigned long delta) { return last_ce ? last_ce->set_next_event(delta, last_ce) : -1; }

/* ---- Memory-mapped counters ---- */

/* Registers a counter at reg and reads it through the registered clocksource. */
int kd_mmio_init(void *reg, unsigned int bits, int down, int wide, unsigned long hz)
{
	u64 (*read)(struct clocksource *) =
		wide ? (down ? clocksource_mmio_readl_down : clocksource_mmio_readl_up)
		     : (down ? clocksource_mmio_readw_down : clocksource_mmio_readw_up);

	last_cs = nullptr;
	return clocksource_mmio_init(reg, "kd", hz, 300, bits, read);
}

u64 kd_cs_read(void) { return last_cs->read(last_cs); }
u64 kd_cs_mask(void) { return last_cs->mask; }
int kd_cs_rating(void) { return last_cs->rating; }
bool kd_cs_continuous(void) { return last_cs->flags & CS_FLAG_CONTINUOUS; }
bool kd_cs_registered(void) { return last_cs; }

/* ---- timer_of ---- */

static irqreturn_t kd_timer_irq(int irq, void *dev) { return IRQ_HANDLED; }
static struct timer_of kd_to;

void kd_events_clear(void) { events[0] = 0; }

/* timer_of_init on path for flags, with the clock and interrupt looked up by name when given. */
int kd_timer_of_init(const char *path, unsigned int flags, const char *clk, const char *irq, int percpu)
{
	kd_to = {};
	kd_to.flags = flags;
	kd_to.of_clk.name = clk;
	kd_to.of_irq.name = irq;
	kd_to.of_irq.percpu = percpu;
	kd_to.of_irq.handler = kd_timer_irq;
	return timer_of_init(of_find_node_by_path(path), &kd_to);
}

void kd_timer_of_cleanup(void) { timer_of_cleanup(&kd_to); }
void *kd_timer_of_base(void) { return (void __force *)timer_of_base(&kd_to); }
unsigned long kd_timer_of_rate(void) { return timer_of_rate(&kd_to); }
unsigned long kd_timer_of_period(void) { return timer_of_period(&kd_to); }
int kd_timer_of_irq(void) { return timer_of_irq(&kd_to); }
int kd_timer_of_ce_irq(void) { return kd_to.clkevt.irq; }
const char *kd_timer_of_name(void) { return kd_to.clkevt.name; }

/* Whether a node's clock (by name, else its first) is prepared (1) and enabled (2). */
int kd_clk_state(const char *path, const char *name)
{
	struct device_node *np = of_find_node_by_path(path);
	struct clk *c = name ? of_clk_get_by_name(np, name) : of_clk_get(np, 0);

	if (IS_ERR(c))
		return -1;
	return (__clk_is_prepared(c) ? 1 : 0) | (__clk_is_enabled(c) ? 2 : 0);
}

} // extern "C"
