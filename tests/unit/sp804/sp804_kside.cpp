// The services the SP804 set-up registers with, recording what they are
// given; a clock whose rate the test sets.
#include <norva/clk.h>
#include <norva/clockchips.h>
#include <norva/clocksource.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/sched_clock.h>

struct clk {
	unsigned long rate;
	int prepared, enabled;
};

static struct clk test_clk;
static unsigned long cs_rate, sc_rate, ce_rate;
static int cs_calls, sc_calls, ce_calls, irq_calls;

extern "C" {

int clk_prepare(struct clk *c) { c->prepared++; return 0; }
void clk_unprepare(struct clk *c) { c->prepared--; }
int clk_enable(struct clk *c) { c->enabled++; return 0; }
void clk_disable(struct clk *c) { c->enabled--; }
unsigned long clk_get_rate(struct clk *c) { return c->rate; }
void clk_put(struct clk *c) {}
struct clk *clk_get_sys(const char *dev_id, const char *con_id) { return &test_clk; }

int clocksource_mmio_init(void __iomem *base, const char *name, unsigned long hz, int rating,
			  unsigned bits, u64 (*read)(struct clocksource *))
{
	cs_calls++;
	cs_rate = hz;
	return 0;
}

/* Handed over as the read function; the test never reads the counter. */
u64 clocksource_mmio_readl_down(struct clocksource *c) { return 0; }

void sched_clock_register(u64 (*read)(void), int bits, unsigned long rate)
{
	sc_calls++;
	sc_rate = rate;
}

void clockevents_config_and_register(struct clock_event_device *dev, u32 freq, unsigned long min_delta,
				     unsigned long max_delta)
{
	ce_calls++;
	ce_rate = freq;
}

int setup_irq(unsigned int irq, struct irqaction *act)
{
	irq_calls++;
	return 0;
}

int __sp804_clocksource_and_sched_clock_init(void __iomem *base, const char *name, struct clk *clk,
					     int use_sched_clock);
int __sp804_clockevents_init(void __iomem *base, unsigned int irq, struct clk *clk, const char *name);

/* The device-tree paths are not under test: reaching them is a failure. */
[[noreturn]] static void not_here(const char *what)
{
	__builtin_printf("device-tree path reached: %s\n", what);
	__builtin_abort();
}
void __iomem *of_iomap(struct device_node *np, int index) { not_here("of_iomap"); }
struct clk *of_clk_get(struct device_node *np, int index) { not_here("of_clk_get"); }
int of_clk_get_parent_count(struct device_node *np) { not_here("of_clk_get_parent_count"); }
unsigned int irq_of_parse_and_map(struct device_node *np, int index) { not_here("irq_of_parse_and_map"); }
bool of_device_is_available(const struct device_node *np) { not_here("of_device_is_available"); }
int of_property_read_u32_index(const struct device_node *np, const char *name, u32 index, u32 *out)
{
	not_here("of_property_read_u32_index");
}

/* Test side. */
void ks_reset(unsigned long rate)
{
	test_clk = {rate, 0, 0};
	cs_rate = sc_rate = ce_rate = 0;
	cs_calls = sc_calls = ce_calls = irq_calls = 0;
}
int ks_clocksource(void *regs) { return __sp804_clocksource_and_sched_clock_init(regs, "timer0", nullptr, 1); }
int ks_clockevents(void *regs) { return __sp804_clockevents_init(regs, 34, nullptr, "timer1"); }
void ks_counts(int out[4]) { out[0] = cs_calls; out[1] = sc_calls; out[2] = ce_calls; out[3] = irq_calls; }
unsigned long ks_rate(int which) { return which == 0 ? cs_rate : which == 1 ? sc_rate : ce_rate; }
int ks_clk_enabled(void) { return test_clk.enabled; }
int ks_clk_prepared(void) { return test_clk.prepared; }

} // extern "C"
