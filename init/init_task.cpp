// SPDX-License-Identifier: GPL-2.0
/* The boot CPU's initial task and its stack, which start_kernel runs on. */
#include <norva/sched.h>
#include <norva/list.h>
#include <norva/string.h>
#include <asm/thread_info.h>

extern "C" {

union thread_union init_thread_union __section(".data..init_task") __aligned(THREAD_SIZE) = {
	.thread_info = {
		.flags = 0,
		.preempt_count = 0,
		.addr_limit = KERNEL_DS,
		.task = &init_task,
		.cpu = 0,
	},
};

struct task_struct init_task = {
	.state = TASK_RUNNING,
	.stack = &init_thread_union,
	.usage = { 2 },
	.flags = PF_KTHREAD,
	.prio = DEFAULT_PRIO,
	.static_prio = DEFAULT_PRIO,
	.normal_prio = DEFAULT_PRIO,
	.policy = POLICY_NORMAL,
	.nr_cpus_allowed = NR_CPUS,
	.cpus_allowed = CPU_MASK_ALL,
	.pi_lock = __RAW_SPIN_LOCK_UNLOCKED(init_task.pi_lock),
	.pending = { .signal = { 0, 0 },
		     .lock = __SPIN_LOCK_UNLOCKED(init_task.pending.lock),
		     .list = LIST_HEAD_INIT(init_task.pending.list) },
	.pid = 0,
	.tgid = 0,
	.comm = "swapper",
	/* PID 0: thread_pid is set to init_struct_pid by pid_idr_init. */
	.exit_signal = 17, /* SIGCHLD */
	.real_parent = &init_task,
	.children = LIST_HEAD_INIT(init_task.children),
	.sibling = LIST_HEAD_INIT(init_task.sibling),
	.tasks = LIST_HEAD_INIT(init_task.tasks),
};

} /* extern "C" */
