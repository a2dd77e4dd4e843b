// SPDX-License-Identifier: GPL-2.0
// What the warning and panic code call around their reports, as the BUG/WARN
// tests need them: the initial task as current, no register or log-buffer
// dumps, delays that return at once, one CPU with no other to stop, no panic
// notifiers, and a console that is always flushed.
#include <norva/console.h>
#include <norva/debug_locks.h>
#include <norva/kmsg_dump.h>
#include <norva/notifier.h>
#include <norva/printk.h>
#include <norva/reboot.h>
#include <norva/sched.h>
#include <asm/delay.h>
#include <asm/smp.h>
#include <asm/traps.h>

extern "C" {

struct task_struct *get_current(void)
{
	return &init_task;
}

void show_regs(struct pt_regs *regs) {}

void kmsg_dump(enum kmsg_dump_reason reason) {}


int console_printk[4] = {7, 4, 1, 7};

void bust_spinlocks(int yes) {}
void console_unblank(void) {}
void console_flush_on_panic(void) {}
void smp_send_stop(void) {}
void panic_smp_self_stop(void) { __builtin_trap(); }
void emergency_restart(void) { __builtin_trap(); }

int atomic_notifier_call_chain(struct atomic_notifier_head *nh, unsigned long val, void *v)
{
	return NOTIFY_DONE;
}

static void no_delay(unsigned long) {}

struct arm_delay_ops arm_delay_ops = {
	.delay = no_delay,
	.const_udelay = no_delay,
	.udelay = no_delay,
	.ticks_per_jiffy = 0,
};

}
