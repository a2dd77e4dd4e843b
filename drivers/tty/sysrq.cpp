// SPDX-License-Identifier: GPL-2.0
/*
 * Magic SysRq: a table of actions chosen by one key character, dispatched
 * from the proc file "sysrq-trigger" (which never checks the enable
 * mask), from serial breaks and from other subsystems. The enable mask is
 * the sysctl kernel/sysrq. Keys whose services this system lacks (crash,
 * OOM kill, thaw, SAK, CPU backtraces, memory dump, RT nicing, unraw,
 * remount, timer list, ftrace) have no action and are not listed in the
 * help. There is no keyboard input core, so there is no keyboard filter.
 */
#include <norva/console.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/reboot.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/sched/debug.h>
#include <norva/signal.h>
#include <norva/spinlock.h>
#include <norva/sysctl.h>
#include <norva/sysrq.h>
#include <norva/uaccess.h>
#include <norva/workqueue.h>
#include <asm/irq.h>
#include <asm/traps.h>

#define CONSOLE_LOGLEVEL_DEBUG 10

int sysrq_enabled = SYSRQ_DEFAULT_ENABLE;
static bool sysrq_always_enabled;

static bool sysrq_on(void) { return sysrq_enabled || sysrq_always_enabled; }

/* A key of mask 0 runs only with everything allowed. */
static bool sysrq_on_mask(int mask)
{
	return sysrq_always_enabled || sysrq_enabled == 1 || (sysrq_enabled & mask);
}

static int __init sysrq_always_enabled_setup(char *str)
{
	sysrq_always_enabled = true;
	pr_info("sysrq: sysrq always enabled.\n");
	return 1;
}
__setup("sysrq_always_enabled", sysrq_always_enabled_setup);

static void sysrq_handle_loglevel(int key)
{
	int i = key - '0';

	console_loglevel = CONSOLE_LOGLEVEL_DEFAULT;
	pr_info("sysrq: Loglevel set to %d\n", i);
	console_loglevel = i;
}
static const struct sysrq_key_op sysrq_loglevel_op = {
	.handler = sysrq_handle_loglevel,
	.help_msg = "loglevel(0-9)",
	.action_msg = "Changing Loglevel",
	.enable_mask = SYSRQ_ENABLE_LOG,
};

static void sysrq_handle_reboot(int key)
{
	local_irq_enable();
	emergency_restart();
}
static const struct sysrq_key_op sysrq_reboot_op = {
	.handler = sysrq_handle_reboot,
	.help_msg = "reboot(b)",
	.action_msg = "Resetting",
	.enable_mask = SYSRQ_ENABLE_BOOT,
};

/* Every user process but process 1, in forced mode. */
static void send_sig_all(int sig)
{
	struct task_struct *p;

	nv::read_guard<rwlock_t> g(&tasklist_lock);
	for_each_process(p) {
		if (p->flags & PF_KTHREAD)
			continue;
		if (p->pid == 1)
			continue;
		do_send_sig_info(sig, SEND_SIG_FORCED, p, PIDTYPE_MAX);
	}
}

static void sysrq_handle_term(int key)
{
	send_sig_all(SIGTERM);
	console_loglevel = CONSOLE_LOGLEVEL_DEBUG;
}
static const struct sysrq_key_op sysrq_term_op = {
	.handler = sysrq_handle_term,
	.help_msg = "terminate-all-tasks(e)",
	.action_msg = "Terminate All Tasks",
	.enable_mask = SYSRQ_ENABLE_SIGNAL,
};

static void sysrq_handle_kill(int key)
{
	send_sig_all(SIGKILL);
	console_loglevel = CONSOLE_LOGLEVEL_DEBUG;
}
static const struct sysrq_key_op sysrq_kill_op = {
	.handler = sysrq_handle_kill,
	.help_msg = "kill-all-tasks(i)",
	.action_msg = "Kill All Tasks",
	.enable_mask = SYSRQ_ENABLE_SIGNAL,
};

/* The interrupted registers exist only in hard-interrupt context. */
static void sysrq_handle_showregs(int key)
{
	struct pt_regs *regs = in_irq() ? get_irq_regs() : nullptr;

	if (regs)
		show_regs(regs);
}
static const struct sysrq_key_op sysrq_showregs_op = {
	.handler = sysrq_handle_showregs,
	.help_msg = "show-registers(p)",
	.action_msg = "Show Regs",
	.enable_mask = SYSRQ_ENABLE_DUMP,
};

static void sysrq_handle_sync(int key) { emergency_sync(); }
static const struct sysrq_key_op sysrq_sync_op = {
	.handler = sysrq_handle_sync,
	.help_msg = "sync(s)",
	.action_msg = "Emergency Sync",
	.enable_mask = SYSRQ_ENABLE_SYNC,
};

static void sysrq_handle_showstate(int key)
{
	show_state_filter(0);
	sysrq_sched_debug_show();
	show_workqueue_state();
}
static const struct sysrq_key_op sysrq_showstate_op = {
	.handler = sysrq_handle_showstate,
	.help_msg = "show-task-states(t)",
	.action_msg = "Show State",
	.enable_mask = SYSRQ_ENABLE_DUMP,
};

static void sysrq_handle_showstate_blocked(int key) { show_state_filter(TASK_UNINTERRUPTIBLE); }
static const struct sysrq_key_op sysrq_showstate_blocked_op = {
	.handler = sysrq_handle_showstate_blocked,
	.help_msg = "show-blocked-tasks(w)",
	.action_msg = "Show Blocked State",
	.enable_mask = SYSRQ_ENABLE_DUMP,
};

/* "0"-"9" at 0-9, "a"-"z" at 10-35. */
#define SYSRQ_KEYS 36

static DEFINE_SPINLOCK(sysrq_key_table_lock);
static const struct sysrq_key_op *sysrq_key_table[SYSRQ_KEYS] __guarded_by(sysrq_key_table_lock) = {
	&sysrq_loglevel_op, /* 0 */
	&sysrq_loglevel_op, /* 1 */
	&sysrq_loglevel_op, /* 2 */
	&sysrq_loglevel_op, /* 3 */
	&sysrq_loglevel_op, /* 4 */
	&sysrq_loglevel_op, /* 5 */
	&sysrq_loglevel_op, /* 6 */
	&sysrq_loglevel_op, /* 7 */
	&sysrq_loglevel_op, /* 8 */
	&sysrq_loglevel_op, /* 9 */
	nullptr,		     /* a */
	&sysrq_reboot_op,	     /* b */
	nullptr,		     /* c */
	nullptr,		     /* d */
	&sysrq_term_op,		     /* e */
	nullptr,		     /* f */
	nullptr,		     /* g */
	nullptr,		     /* h: the help */
	&sysrq_kill_op,		     /* i */
	nullptr,		     /* j */
	nullptr,		     /* k */
	nullptr,		     /* l */
	nullptr,		     /* m */
	nullptr,		     /* n */
	nullptr,		     /* o: the power-off key, registered by its owner */
	&sysrq_showregs_op,	     /* p */
	nullptr,		     /* q */
	nullptr,		     /* r */
	&sysrq_sync_op,		     /* s */
	&sysrq_showstate_op,	     /* t */
	nullptr,		     /* u */
	nullptr,		     /* v */
	&sysrq_showstate_blocked_op, /* w */
	nullptr,		     /* x */
	nullptr,		     /* y */
	nullptr,		     /* z */
};

/* The slot of a key character, or -1. */
static int sysrq_key_table_key2index(int key)
{
	if (key >= '0' && key <= '9')
		return key - '0';
	if (key >= 'a' && key <= 'z')
		return key + 10 - 'a';
	return -1;
}

static const struct sysrq_key_op *__sysrq_get_key_op(int key)
{
	int i = sysrq_key_table_key2index(key);

	if (i == -1)
		return nullptr;
	nv::guard<spinlock_t, nv::irqsave> g(&sysrq_key_table_lock);
	return sysrq_key_table[i];
}

static const struct sysrq_key_op *sysrq_op_at(int i)
{
	nv::guard<spinlock_t, nv::irqsave> g(&sysrq_key_table_lock);
	return sysrq_key_table[i];
}

extern "C" {

void __handle_sysrq(int key, bool check_mask)
{
	int orig_log_level = console_loglevel;

	/* The header line must reach the console whatever the level. */
	console_loglevel = CONSOLE_LOGLEVEL_DEFAULT;

	const struct sysrq_key_op *op_p = __sysrq_get_key_op(key);
	if (op_p) {
		if (!check_mask || sysrq_on_mask(op_p->enable_mask)) {
			pr_info("sysrq: %s\n", op_p->action_msg);
			console_loglevel = orig_log_level;
			op_p->handler(key);
		} else {
			pr_info("sysrq: This sysrq operation is disabled.\n");
			console_loglevel = orig_log_level;
		}
		return;
	}

	pr_info("sysrq: HELP : ");
	/* An operation under several keys is listed once. */
	for (int i = 0; i < SYSRQ_KEYS; i++) {
		const struct sysrq_key_op *op = sysrq_op_at(i);
		if (!op)
			continue;
		int j;
		for (j = 0; j < i && sysrq_op_at(j) != op; j++)
			;
		if (j == i)
			pr_cont("%s ", op->help_msg);
	}
	pr_cont("\n");
	console_loglevel = orig_log_level;
}

void handle_sysrq(int key)
{
	if (sysrq_on())
		__handle_sysrq(key, true);
}
EXPORT_SYMBOL(handle_sysrq);

/*
 * The slot takes new_op when it holds expected. The operations are static
 * objects, so a dispatcher still running an old one needs no grace period.
 */
static int __sysrq_swap_key_ops(int key, const struct sysrq_key_op *insert_op_p,
				const struct sysrq_key_op *remove_op_p)
{
	int i = sysrq_key_table_key2index(key);

	nv::guard<spinlock_t, nv::irqsave> g(&sysrq_key_table_lock);
	const struct sysrq_key_op *cur = i == -1 ? nullptr : sysrq_key_table[i];
	if (cur != remove_op_p)
		return -1;
	if (i != -1)
		sysrq_key_table[i] = insert_op_p;
	return 0;
}

int register_sysrq_key(int key, const struct sysrq_key_op *op_p)
{
	return __sysrq_swap_key_ops(key, op_p, nullptr);
}
EXPORT_SYMBOL(register_sysrq_key);

int unregister_sysrq_key(int key, const struct sysrq_key_op *op_p)
{
	return __sysrq_swap_key_ops(key, nullptr, op_p);
}
EXPORT_SYMBOL(unregister_sysrq_key);

int sysrq_toggle_support(int enable_mask)
{
	sysrq_enabled = enable_mask;
	return 0;
}
EXPORT_SYMBOL_GPL(sysrq_toggle_support);

} /* extern "C" */

static int sysrq_sysctl_handler(struct ctl_table *table, int write, void __user *buffer,
				size_t *lenp, loff_t *ppos)
{
	int tmp = sysrq_enabled;
	struct ctl_table t = *table;

	t.data = &tmp;
	int ret = proc_dointvec(&t, write, buffer, lenp, ppos);
	if (ret || !write)
		return ret;
	sysrq_toggle_support(tmp);
	return 0;
}

static struct ctl_table sysrq_sysctl_table[] = {
	{
		.procname = "sysrq",
		.data = &sysrq_enabled,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = sysrq_sysctl_handler,
	},
	{}
};

/* The first byte runs its key without the mask check; the rest is ignored. */
static ssize_t write_sysrq_trigger(struct file *file, const char __user *buf, size_t count,
				   loff_t *ppos)
{
	if (count) {
		char c;

		if (copy_from_user(&c, buf, 1))
			return -EFAULT;
		__handle_sysrq(c, false);
	}
	return (ssize_t)count;
}

static const struct file_operations proc_sysrq_trigger_operations = {
	.llseek = noop_llseek,
	.write = write_sysrq_trigger,
};

static int __init sysrq_init(void)
{
	if (!proc_create("sysrq-trigger", 0200, nullptr, &proc_sysrq_trigger_operations))
		pr_err("sysrq: Failed to register proc interface\n");
	register_sysctl("kernel", sysrq_sysctl_table);
	return 0;
}
device_initcall(sysrq_init);
