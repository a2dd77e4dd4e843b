// SPDX-License-Identifier: GPL-2.0
/* Kernel side of the softirq tests: recording actions, bottom-half nesting and tasklets. */
#include <norva/interrupt.h>
#include <norva/kernel.h>
#include <norva/percpu.h>
#include <norva/preempt.h>
#include <norva/string.h>
#include <asm/irqflags.h>

extern "C" {

extern volatile unsigned long jiffies;
static char sq_log[2048];
static int reraise_nr = -1, reraise_left;
static int tick_every;

static void sq_word(const char *w)
{
	if (strlen(sq_log) + strlen(w) + 2 < sizeof(sq_log)) {
		if (sq_log[0])
			strcat(sq_log, " ");
		strcat(sq_log, w);
	}
}

#define SQ(n)                                                   \
	static void sq_action_##n(struct softirq_action *a)         \
	{                                                           \
		sq_word(softirq_to_name[n]);                            \
		if (tick_every)                                         \
			jiffies++;                                          \
		if (reraise_nr == n && reraise_left-- > 0)              \
			__raise_softirq_irqoff(n);                          \
	}
SQ(1)
SQ(2)
SQ(3)
SQ(4)

const char *ks_log(void) { return sq_log; }
void ks_reset(void)
{
	sq_log[0] = 0;
	reraise_nr = -1;
	tick_every = 0;
	open_softirq(TIMER_SOFTIRQ, sq_action_1);
	open_softirq(NET_TX_SOFTIRQ, sq_action_2);
	open_softirq(NET_RX_SOFTIRQ, sq_action_3);
	open_softirq(BLOCK_SOFTIRQ, sq_action_4);
}
void ks_reraise(int nr, int times) { reraise_nr = nr; reraise_left = times; }
void ks_tick_every_run(bool on) { tick_every = on; }
unsigned int ks_pending(void) { return per_cpu(irq_stat, 0).__softirq_pending; }
void ks_clear_pending(void) { per_cpu(irq_stat, 0).__softirq_pending = 0; }
void ks_raise(int nr) { raise_softirq(nr); }
void ks_raise_irqoff_in_irq(int nr)
{
	unsigned long flags = arch_local_irq_save();
	irq_enter();
	raise_softirq_irqoff(nr);
	irq_exit();
	arch_local_irq_restore(flags);
}
void ks_bh_disable(void) { local_bh_disable(); }
void ks_bh_enable(void) { local_bh_enable(); }
int ks_preempt_count(void) { return preempt_count(); }
void ks_do_softirq(void) { do_softirq(); }

static struct tasklet_struct tasklets[4];
static void tl_func(unsigned long data)
{
	char w[4] = {'t', (char)('0' + data), 0, 0};
	sq_word(w);
}
void ks_tasklet_init(int i) { tasklet_init(&tasklets[i], tl_func, (unsigned long)i); }
void ks_tasklet_schedule(int i) { tasklet_schedule(&tasklets[i]); }
void ks_tasklet_hi_schedule(int i) { tasklet_hi_schedule(&tasklets[i]); }
void ks_tasklet_disable(int i) { tasklet_disable_nosync(&tasklets[i]); }
void ks_tasklet_enable(int i) { tasklet_enable(&tasklets[i]); }
unsigned long ks_tasklet_state(int i) { return tasklets[i].state; }
void ks_tasklet_kill(int i) { tasklet_kill(&tasklets[i]); }
}
