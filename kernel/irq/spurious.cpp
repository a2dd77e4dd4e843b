// SPDX-License-Identifier: GPL-2.0
/*
 * Safety nets: detection of lines nobody handles (reported and switched
 * off), the misrouting fixup that offers events to other shared lines, the
 * descriptor dump of bad interrupts, and the replay of lost edges.
 */
#include <norva/bitmap.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/timer.h>
#include <norva/bug.h>
#include <asm/barrier.h>
#include <asm/irqflags.h>
#include "internals.h"

bool noirqdebug;
static int irqfixup;

static atomic_t irq_poll_active;
static int irq_poll_cpu;

/* The poller of lines switched off as stuck: 25 jiffies, a tenth of a second. */
#define POLL_SPURIOUS_IRQ_INTERVAL (HZ / 10)
static void poll_spurious_irqs(struct timer_list *unused);
static DEFINE_TIMER(poll_spurious_irq_timer, poll_spurious_irqs);

/* Stuck-line detection window and verdict. */
#define SPURIOUS_WINDOW 100000
#define SPURIOUS_LIMIT 99900
#define UNHANDLED_GAP 25 /* jiffies */
#define SPURIOUS_DEFERRED 0x80000000

/* Counted per CPU by the architecture's interrupts file. */
extern "C" atomic_t irq_err_count;

/* The bad-interrupt dump is rate limited: 5 per 1,250 jiffies. */
static bool dump_ratelimit(void)
{
	static unsigned long begin;
	static int printed;

	if (!begin || time_after(jiffies, begin + 1250)) {
		begin = jiffies;
		printed = 0;
	}
	return printed++ < 5;
}

/* A diagnostic snapshot: read without the lock, which the caller may hold. */
void print_irq_desc(unsigned int irq, struct irq_desc *desc) __no_thread_safety_analysis
{
	static const struct {
		unsigned int bit;
		bool istate;
		const char *name;
	} bits[] = {
		{IRQ_LEVEL, false, "IRQ_LEVEL"},       {IRQ_PER_CPU, false, "IRQ_PER_CPU"},
		{IRQ_NOPROBE, false, "IRQ_NOPROBE"},   {IRQ_NOREQUEST, false, "IRQ_NOREQUEST"},
		{IRQ_NOTHREAD, false, "IRQ_NOTHREAD"}, {IRQ_NOAUTOEN, false, "IRQ_NOAUTOEN"},
		{IRQS_AUTODETECT, true, "IRQS_AUTODETECT"}, {IRQS_REPLAY, true, "IRQS_REPLAY"},
		{IRQS_WAITING, true, "IRQS_WAITING"},  {IRQS_PENDING, true, "IRQS_PENDING"},
	};

	if (!desc || !dump_ratelimit())
		return;
	printk("irq %d, desc: %p, depth: %d, count: %d, unhandled: %d\n", irq, desc, desc->depth,
	       desc->irq_count, desc->irqs_unhandled);
	printk("->handle_irq():  %p, %pS\n", desc->handle_irq, desc->handle_irq);
	printk("->irq_data.chip(): %p, %pS\n", desc->irq_data.chip, desc->irq_data.chip);
	printk("->action(): %p\n", desc->action);
	if (desc->action)
		printk("->action->handler(): %p, %pS\n", desc->action->handler, desc->action->handler);
	for (const auto &b : bits)
		if ((b.istate ? desc->istate : desc->status_use_accessors) & b.bit)
			printk("%14s set\n", b.name);
}

void ack_bad_irq(unsigned int irq)
{
	__atomic_fetch_add(&irq_err_count.counter, 1, __ATOMIC_SEQ_CST);
	pr_crit("unexpected IRQ trap at vector %02x\n", irq);
}

void handle_bad_irq(struct irq_desc *desc)
{
	unsigned int irq = desc->irq_data.irq;

	print_irq_desc(irq, desc);
	kstat_incr_irqs_this_cpu(desc);
	ack_bad_irq(irq);
}

static int __init noirqdebug_setup(char *str)
{
	noirqdebug = true;
	pr_info("IRQ lockup detection disabled\n");
	return 1;
}
__setup("noirqdebug", noirqdebug_setup);

static int __init irqfixup_setup(char *str)
{
	irqfixup = 1;
	pr_warn("Misrouted IRQ fixup support enabled.\n");
	pr_warn("This may impact system performance.\n");
	return 1;
}
__setup("irqfixup", irqfixup_setup);

static int __init irqpoll_setup(char *str)
{
	irqfixup = 2;
	pr_warn("Misrouted IRQ fixup and polling support enabled\n");
	pr_warn("This may significantly impact system performance\n");
	return 1;
}
__setup("irqpoll", irqpoll_setup);

bool irq_wait_for_poll(struct irq_desc *desc)
{
	if (WARN_ONCE((int)irq_this_cpu() == irq_poll_cpu, "irq poll in progress on cpu %d for irq %d\n",
		      irq_this_cpu(), desc->irq_data.irq))
		return false;
	do {
		raw_spin_unlock(&desc->lock);
		while (irqd_irq_inprogress(&desc->irq_data))
			barrier();
		raw_spin_lock(&desc->lock);
	} while (irqd_irq_inprogress(&desc->irq_data));
	return !irqd_irq_disabled(&desc->irq_data) && desc->action;
}

static bool try_one_irq(struct irq_desc *desc, bool force)
{
	irqreturn_t ret = IRQ_NONE;
	struct irqaction *action;
	nv::guard<raw_spinlock_t> g(&desc->lock);

	if (irq_settings_has(desc, IRQ_PER_CPU | IRQ_NESTED_THREAD | IRQ_IS_POLLED))
		return false;
	if (irqd_irq_disabled(&desc->irq_data) && !force)
		return false;
	action = desc->action;
	if (!action || !(action->flags & IRQ_REQ_SHARED) || (action->flags & __IRQ_REQ_TIMER))
		return false;
	if (irqd_irq_inprogress(&desc->irq_data)) {
		desc->istate |= IRQS_PENDING;
		return false;
	}
	desc->istate |= IRQS_POLL_INPROGRESS;
	do {
		if (handle_irq_event(desc) == IRQ_HANDLED)
			ret = IRQ_HANDLED;
		action = desc->action;
	} while ((desc->istate & IRQS_PENDING) && action);
	desc->istate &= ~IRQS_POLL_INPROGRESS;
	return ret == IRQ_HANDLED;
}

static bool misrouted_irq(unsigned int irq)
{
	bool ok = false;

	if (__atomic_add_fetch(&irq_poll_active.counter, 1, __ATOMIC_SEQ_CST) != 1)
		goto out;
	irq_poll_cpu = (int)irq_this_cpu();
	for (unsigned int i = 1; i < (unsigned int)nr_irqs; i++) {
		struct irq_desc *desc = irq_to_desc(i);
		if (!desc || i == irq)
			continue;
		if (try_one_irq(desc, false))
			ok = true;
	}
out:
	__atomic_sub_fetch(&irq_poll_active.counter, 1, __ATOMIC_SEQ_CST);
	return ok;
}

/*
 * Runs the handlers of every line switched off as stuck, a tenth of a
 * second apart for the rest of the boot, so a device on a broken line is
 * still served.
 */
static void poll_spurious_irqs(struct timer_list *unused)
{
	if (__atomic_add_fetch(&irq_poll_active.counter, 1, __ATOMIC_SEQ_CST) != 1)
		goto out;
	irq_poll_cpu = (int)irq_this_cpu();
	for (unsigned int i = 1; i < (unsigned int)nr_irqs; i++) {
		struct irq_desc *desc = irq_to_desc(i);

		if (!desc || !(READ_ONCE(desc->istate) & IRQS_SPURIOUS_DISABLED))
			continue;
		arch_local_irq_disable();
		try_one_irq(desc, true);
		arch_local_irq_enable();
	}
out:
	__atomic_sub_fetch(&irq_poll_active.counter, 1, __ATOMIC_SEQ_CST);
	mod_timer(&poll_spurious_irq_timer, jiffies + POLL_SPURIOUS_IRQ_INTERVAL);
}

void __report_bad_irq(struct irq_desc *desc, irqreturn_t action_ret)
{
	unsigned int irq = desc->irq_data.irq;

	if (action_ret != IRQ_HANDLED && action_ret != IRQ_NONE)
		pr_err("irq event %d: bogus return value %x\n", irq, action_ret);
	else
		pr_err("irq %d: nobody cared (try booting with the \"irqpoll\" option)\n", irq);
	dump_stack();
	pr_err("handlers:\n");
	nv::guard<raw_spinlock_t, nv::irqsave> g(&desc->lock);
	for (struct irqaction *action = desc->action; action; action = action->next) {
		printk(KERN_ERR "[<%p>] %pf", action->handler, action->handler);
		if (action->thread_fn)
			printk(KERN_CONT " threaded [<%p>] %pf", action->thread_fn, action->thread_fn);
		printk(KERN_CONT "\n");
	}
}

static inline bool try_misrouted_irq(unsigned int irq, struct irq_desc *desc, irqreturn_t action_ret)
{
	struct irqaction *action;

	if (!irqfixup)
		return false;
	if (action_ret == IRQ_NONE)
		return true;
	if (irqfixup < 2)
		return false;
	if (!irq)
		return true;
	action = desc->action;
	barrier();
	return action && (action->flags & IRQ_REQ_IRQPOLL);
}

void note_interrupt(struct irq_desc *desc, irqreturn_t action_ret)
{
	static int bogus_budget = 100;
	unsigned int irq;

	if ((desc->istate & IRQS_POLL_INPROGRESS) || irq_settings_has(desc, IRQ_IS_POLLED))
		return;

	if ((unsigned int)action_ret > (IRQ_HANDLED | IRQ_WAKE_THREAD)) {
		if (bogus_budget > 0) {
			bogus_budget--;
			__report_bad_irq(desc, action_ret);
		}
		return;
	}

	if (action_ret & IRQ_WAKE_THREAD) {
		if (action_ret == IRQ_WAKE_THREAD) {
			int handled;

			if (!(desc->threads_handled_last & SPURIOUS_DEFERRED)) {
				desc->threads_handled_last |= SPURIOUS_DEFERRED;
				return;
			}
			handled = __atomic_load_n(&desc->threads_handled.counter, __ATOMIC_SEQ_CST);
			handled |= SPURIOUS_DEFERRED;
			if (handled != desc->threads_handled_last) {
				action_ret = IRQ_HANDLED;
				desc->threads_handled_last = handled;
			} else {
				action_ret = IRQ_NONE;
			}
		} else {
			desc->threads_handled_last &= ~SPURIOUS_DEFERRED;
		}
	}

	if (action_ret == IRQ_NONE) {
		if (time_after(jiffies, desc->last_unhandled + UNHANDLED_GAP))
			desc->irqs_unhandled = 1;
		else
			desc->irqs_unhandled++;
		desc->last_unhandled = jiffies;
	}

	irq = desc->irq_data.irq;
	if (try_misrouted_irq(irq, desc, action_ret)) {
		bool handled = misrouted_irq(irq);
		if (action_ret == IRQ_NONE && handled)
			desc->irqs_unhandled -= 1;
	}

	if (++desc->irq_count < SPURIOUS_WINDOW)
		return;
	desc->irq_count = 0;
	if (desc->irqs_unhandled > SPURIOUS_LIMIT) {
		__report_bad_irq(desc, action_ret);
		pr_emerg("Disabling IRQ #%d\n", irq);
		{
			/* disable_irq and enable_irq change the same state under the lock. */
			nv::guard<raw_spinlock_t, nv::irqsave> g(&desc->lock);
			desc->istate |= IRQS_SPURIOUS_DISABLED;
			desc->depth++;
			irq_disable(desc);
		}
		mod_timer(&poll_spurious_irq_timer, jiffies + POLL_SPURIOUS_IRQ_INTERVAL);
	}
	desc->irqs_unhandled = 0;
}

/* Resend of lost edges. */

static DECLARE_BITMAP(irqs_resend, IRQ_BITMAP_BITS);

static void resend_irqs(unsigned long arg)
{
	for (;;) {
		unsigned int irq = (unsigned int)find_first_bit(irqs_resend, (unsigned int)nr_irqs);
		struct irq_desc *desc;

		if (irq >= (unsigned int)nr_irqs)
			break;
		clear_bit(irq, irqs_resend);
		desc = irq_to_desc(irq);
		if (!desc)
			continue;
		arch_local_irq_disable();
		desc->handle_irq(desc);
		arch_local_irq_enable();
	}
}

static struct tasklet_struct resend_tasklet = {nullptr, 0, {0}, resend_irqs, 0};

int check_irq_resend(struct irq_desc *desc, bool inject)
{
	struct irq_chip *chip = desc->irq_data.chip;
	unsigned int irq;

	if (irq_settings_has(desc, IRQ_LEVEL)) {
		desc->istate &= ~IRQS_PENDING;
		return -EINVAL;
	}
	if (desc->istate & IRQS_REPLAY)
		return -EBUSY;
	if (!(desc->istate & IRQS_PENDING) && !inject)
		return 0;
	desc->istate &= ~IRQS_PENDING;
	desc->istate |= IRQS_REPLAY;

	if (chip->irq_retrigger && chip->irq_retrigger(&desc->irq_data))
		return 0;

	irq = desc->irq_data.irq;
	if (irq_settings_has(desc, IRQ_NESTED_THREAD)) {
		if (!desc->parent_irq)
			return -EINVAL;
		irq = (unsigned int)desc->parent_irq;
	}
	set_bit(irq, irqs_resend);
	tasklet_schedule(&resend_tasklet);
	return 0;
}
