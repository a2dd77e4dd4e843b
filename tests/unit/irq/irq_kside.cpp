// SPDX-License-Identifier: GPL-2.0
/*
 * The kernel side of the interrupt-core tests: a recording fake chip, line
 * set-up, handlers whose results a test chooses, stand-ins of the services
 * the core calls (the task, jiffies, the interrupt threads), and scenario
 * helpers. The GoogleTest side (irq_host.h) calls these with host types.
 */
#include <norva/errno.h>
#include <norva/interrupt.h>
#include <norva/jiffies.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/irqdomain.h>
#include <norva/kernel.h>
#include <norva/kernel_stat.h>
#include <norva/of.h>
#include <norva/percpu.h>
#include <norva/radix-tree.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <norva/seq_file.h>
#include <asm/irqflags.h>
#include "../../../kernel/irq/internals.h"
#include "../../../drivers/irqchip/irq-gic.h"

extern "C" {

/* Services of other subsystems. */
atomic_t irq_err_count;
unsigned long __per_cpu_offset[NR_CPUS]; /* every CPU on the one copy: the tests run as CPU 0 */
void dump_stack(void) {}
int arch_probe_nr_irqs(void) { return nr_irqs = NR_IRQS; }
int __boot_cpu_mode = 0x13;
void (*handle_arch_irq)(struct pt_regs *);

/* The kernel-thread double (kthread_kside.cpp). */
void kd_set_live(bool on);
void kd_reset_counts(void);
int kd_wakeups(void);
int kd_stops_count(void);

/* The fake chip's record of calls, as words: "mask ack eoi ...". */
static char chip_log[4096];
static int chip_log_busy; /* interrupt threads log too */
static void log_word(const char *w)
{
	while (__atomic_exchange_n(&chip_log_busy, 1, __ATOMIC_ACQUIRE))
		;
	size_t n = strlen(chip_log);
	if (n + strlen(w) + 2 < sizeof(chip_log)) {
		if (n)
			strcat(chip_log, " ");
		strcat(chip_log, w);
	}
	__atomic_store_n(&chip_log_busy, 0, __ATOMIC_RELEASE);
}
void kt_log_word(const char *w) { log_word(w); }

static int fake_type_result;
static int fake_retrigger_result;
static void f_mask(struct irq_data *d) { log_word("mask"); }
static void f_unmask(struct irq_data *d) { log_word("unmask"); }
static void f_ack(struct irq_data *d) { log_word("ack"); }
static void f_eoi(struct irq_data *d) { log_word("eoi"); }
static int f_set_type(struct irq_data *d, unsigned int type) { log_word("type"); return fake_type_result; }
static int f_retrigger(struct irq_data *d) { log_word("retrigger"); return fake_retrigger_result; }

static struct irq_chip fake_chips[8];

const char *kt_log(void) { return chip_log; }
void kt_log_clear(void) { chip_log[0] = 0; }

/* Handlers: result chosen per handler; each logs "H<n>". */
static int handler_ret[8];
static int handler_calls[8];
static void (*handler_hook[8])(int irq);
#define DEF_HANDLER(n)                                              \
	static irqreturn_t handler##n(int irq, void *dev)               \
	{                                                               \
		handler_calls[n]++;                                         \
		log_word("H" #n);                                           \
		if (handler_hook[n])                                        \
			handler_hook[n](irq);                                   \
		return (irqreturn_t)handler_ret[n];                         \
	}
DEF_HANDLER(0)
DEF_HANDLER(1)
DEF_HANDLER(2)
DEF_HANDLER(3)
static irqreturn_t thread_fn0(int irq, void *dev)
{
	log_word("T");
	return IRQ_HANDLED;
}
static irq_handler_t handlers[] = {handler0, handler1, handler2, handler3};

void kt_set_ret(int n, int ret) { handler_ret[n] = ret; }
int kt_calls(int n) { return handler_calls[n]; }

/* Re-enters the flow handler from inside a handler, as another CPU would. */
static bool refired;
static void refire_once(int irq)
{
	if (!refired) {
		struct irq_desc *desc = irq_to_desc((unsigned int)irq);
		refired = true;
		log_word("cpu1");
		desc->handle_irq(desc);
	}
}
void kt_refire_in_handler(int n, bool on)
{
	refired = false;
	handler_hook[n] = on ? refire_once : nullptr;
}

static bool ready;
void kt_reset(void)
{
	if (!ready) {
		cpumask_set_cpu(0, &__cpu_possible_mask);
		cpumask_set_cpu(0, &__cpu_online_mask);
		radix_tree_init();
		early_irq_init();
		softirq_init();
		ready = true;
	}
	for (int i = 0; i < 8; i++) {
		handler_ret[i] = IRQ_HANDLED;
		handler_calls[i] = 0;
		handler_hook[i] = nullptr;
	}
	fake_type_result = 0;
	fake_retrigger_result = 0;
	kt_log_clear();
	kd_set_live(false);
	kd_reset_counts();
}

enum { KT_LEVEL, KT_EDGE, KT_FASTEOI, KT_PERCPU, KT_SIMPLE };

/* A fresh line on a fake chip with the given flags and flow. */
int kt_line(int flow, unsigned long chip_flags, bool with_mask_ack, bool with_retrigger)
{
	static int next_chip;
	int irq = irq_alloc_desc(0);
	struct irq_chip *chip = &fake_chips[next_chip++ % ARRAY_SIZE(fake_chips)];
	static const irq_flow_handler_t flows[] = {handle_level_irq, handle_edge_irq, handle_fasteoi_irq,
						   handle_percpu_irq, handle_simple_irq};

	if (irq < 0)
		return irq;
	memset(chip, 0, sizeof(*chip));
	chip->name = "fake";
	chip->irq_mask = f_mask;
	chip->irq_unmask = f_unmask;
	chip->irq_ack = f_ack;
	chip->irq_eoi = f_eoi;
	chip->irq_set_type = f_set_type;
	if (with_retrigger)
		chip->irq_retrigger = f_retrigger;
	chip->flags = chip_flags;
	(void)with_mask_ack;
	irq_set_chip_and_handler(irq, chip, flows[flow]);
	irq_clear_status_flags(irq, IRQ_NOREQUEST);
	return irq;
}

void kd_wait_idle(void);

/* Returns once a new thread sleeps waiting for work, so that the test steps it. */
int kt_request(unsigned int irq, int handler, bool threaded, unsigned long flags, void *dev)
{
	int ret = request_threaded_irq(irq, handler >= 0 ? handlers[handler] : nullptr,
				       threaded ? thread_fn0 : nullptr, flags, "kt", dev);

	kd_wait_idle();
	return ret;
}

bool kt_free(unsigned int irq, void *dev) { return free_irq(irq, dev) != nullptr; }

void kt_fire(unsigned int irq)
{
	unsigned long flags = arch_local_irq_save();
	generic_handle_irq(irq);
	arch_local_irq_restore(flags);
}

/* Runs the action's thread as the thread would after a wake-up; false when it was not woken. */
bool kt_run_thread(unsigned int irq, void *dev)
{
	struct irq_desc *desc = irq_to_desc(irq);

	for (struct irqaction *a = desc->action; a; a = a->next) {
		if (a->dev_id != dev)
			continue;
		if (!(__atomic_fetch_and(&a->thread_flags, ~(1UL << IRQTF_RUNTHREAD), __ATOMIC_SEQ_CST) &
		      (1UL << IRQTF_RUNTHREAD)))
			return false;
		irq_thread_run_once(desc, a);
		return true;
	}
	return false;
}

unsigned int kt_depth(unsigned int irq) { return irq_to_desc(irq)->depth; }
unsigned int kt_istate(unsigned int irq) { return irq_to_desc(irq)->istate; }
unsigned int kt_state(unsigned int irq) { return irq_to_desc(irq)->irq_common_data.state_use_accessors; }
unsigned int kt_settings(unsigned int irq) { return irq_to_desc(irq)->status_use_accessors; }
unsigned int kt_kstat(unsigned int irq) { return kstat_irqs_usr(irq); }
unsigned int kt_kstat_cpu(unsigned int irq, int cpu) { return kstat_irqs_cpu(irq, cpu); }
unsigned long kt_oneshot(unsigned int irq) { return irq_to_desc(irq)->threads_oneshot; }
int kt_wakeups(void) { return kd_wakeups(); }
int kt_threads_stopped(void) { return kd_stops_count(); }
void kt_disable(unsigned int irq) { disable_irq(irq); }
void kt_disable_nosync(unsigned int irq) { disable_irq_nosync(irq); }
void kt_enable(unsigned int irq) { enable_irq(irq); }
int kt_set_wake(unsigned int irq, unsigned int on) { return irq_set_irq_wake(irq, on); }
void kt_set_status(unsigned int irq, unsigned long clr, unsigned long set) { irq_modify_status(irq, clr, set); }
void kt_run_softirqs(void) { do_softirq(); }
void kt_set_jiffies(unsigned long j) { jiffies = j; }
unsigned int kt_err_count(void) { return (unsigned int)irq_err_count.counter; }
int kt_nr_irqs(void) { return nr_irqs; }
int kt_alloc_descs(int irq, unsigned int from, unsigned int cnt) { return irq_alloc_descs(irq, from, cnt, 0); }
void kt_free_descs(unsigned int from, unsigned int cnt) { irq_free_descs(from, cnt); }
bool kt_desc_exists(unsigned int irq) { return irq_to_desc(irq) != nullptr; }
int kt_alloc_descs_affinity(unsigned int cnt, const unsigned long *masks)
{
	struct cpumask m[4];
	for (unsigned int i = 0; i < cnt && i < 4; i++)
		m[i].bits[0] = masks[i];
	return __irq_alloc_descs(-1, 1, cnt, 0, nullptr, m);
}
int kt_domain_irq(struct irq_domain *d, unsigned int hwirq, bool lookup)
{
	unsigned long flags = arch_local_irq_save();
	int ret = __handle_domain_irq(d, hwirq, lookup, nullptr);
	arch_local_irq_restore(flags);
	return ret;
}

int show_interrupts(struct seq_file *p, void *v);
int irq_spurious_proc_show(struct seq_file *m, void *v);

/* The interrupt table text, positions 0 to nr_irqs, into buf. */
const char *kt_show_interrupts(char *buf, unsigned int size)
{
	struct seq_file m = {};

	m.buf = buf;
	m.size = size;
	for (loff_t pos = 0; pos <= nr_irqs; pos++)
		show_interrupts(&m, &pos);
	buf[m.count < size ? m.count : size - 1] = 0;
	return buf;
}

const char *kt_show_spurious(unsigned int irq, char *buf, unsigned int size)
{
	struct seq_file m = {};

	m.buf = buf;
	m.size = size;
	m.private_ = (void *)(unsigned long)irq;
	irq_spurious_proc_show(&m, nullptr);
	buf[m.count < size ? m.count : size - 1] = 0;
	return buf;
}
}
