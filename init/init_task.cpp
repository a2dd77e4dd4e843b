// SPDX-License-Identifier: GPL-2.0
/* The boot CPU's initial task and its stack, which start_kernel runs on. */
#include <norva/audit.h>
#include <norva/cgroup.h>
#include <norva/cred.h>
#include <norva/fdtable.h>
#include <norva/fs_struct.h>
#include <norva/list.h>
#include <norva/nsproxy.h>
#include <norva/fs_struct.h>
#include <norva/fdtable.h>
#include <norva/sched.h>
#include <norva/sched/rt.h>
#include <norva/sched/signal.h>
#include <norva/string.h>
#include <asm/thread_info.h>

extern "C" {

#define INIT_RLIM(cur, max) {.rlim_cur = (cur), .rlim_max = (max)}

/* The boot task's thread group; fork_init sets the process and pending-signal limits. */
struct signal_struct init_signals = {
	.sigcnt = ATOMIC_INIT(1),
	.live = ATOMIC_INIT(1),
	.nr_threads = 1,
	.thread_head = LIST_HEAD_INIT(init_task.thread_node),
	.wait_chldexit = __WAIT_QUEUE_HEAD_INITIALIZER(init_signals.wait_chldexit),
	.curr_target = &init_task,
	.shared_pending = {.list = LIST_HEAD_INIT(init_signals.shared_pending.list), .signal = {{0, 0}}},
	.multiprocess = {nullptr},
	.pids = {&init_struct_pid, &init_struct_pid, &init_struct_pid, &init_struct_pid},
	.stats_lock = __SEQLOCK_UNLOCKED(init_signals.stats_lock),
	.rlim = {
		INIT_RLIM(RLIM_INFINITY, RLIM_INFINITY),  /* CPU */
		INIT_RLIM(RLIM_INFINITY, RLIM_INFINITY),  /* FSIZE */
		INIT_RLIM(RLIM_INFINITY, RLIM_INFINITY),  /* DATA */
		INIT_RLIM(8 * 1024 * 1024, RLIM_INFINITY), /* STACK */
		INIT_RLIM(0, RLIM_INFINITY),              /* CORE */
		INIT_RLIM(RLIM_INFINITY, RLIM_INFINITY),  /* RSS */
		INIT_RLIM(0, 0),                          /* NPROC */
		INIT_RLIM(1024, 4096),                    /* NOFILE */
		INIT_RLIM(64 * 1024, 64 * 1024),          /* MEMLOCK */
		INIT_RLIM(RLIM_INFINITY, RLIM_INFINITY),  /* AS */
		INIT_RLIM(RLIM_INFINITY, RLIM_INFINITY),  /* LOCKS */
		INIT_RLIM(0, 0),                          /* SIGPENDING */
		INIT_RLIM(819200, 819200),                /* MSGQUEUE */
		INIT_RLIM(0, 0),                          /* NICE */
		INIT_RLIM(0, 0),                          /* RTPRIO */
		INIT_RLIM(RLIM_INFINITY, RLIM_INFINITY),  /* RTTIME */
	},
	.posix_timers = LIST_HEAD_INIT(init_signals.posix_timers),
	.cpu_timers = {LIST_HEAD_INIT(init_signals.cpu_timers[0]), LIST_HEAD_INIT(init_signals.cpu_timers[1]),
		       LIST_HEAD_INIT(init_signals.cpu_timers[2])},
	.prev_cputime = {.utime = 0, .stime = 0, .lock = __RAW_SPIN_LOCK_UNLOCKED(init_signals.prev_cputime.lock)},
	.cred_guard_mutex = __MUTEX_INITIALIZER(init_signals.cred_guard_mutex),
};

struct sighand_struct init_sighand = {
	.count = ATOMIC_INIT(1),
	.action = {},
	.siglock = __SPIN_LOCK_UNLOCKED(init_sighand.siglock),
	.signalfd_wqh = __WAIT_QUEUE_HEAD_INITIALIZER(init_sighand.signalfd_wqh),
};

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
	.rt = { .run_list = LIST_HEAD_INIT(init_task.rt.run_list), .time_slice = RR_TIMESLICE },
	.policy = POLICY_NORMAL,
	.nr_cpus_allowed = NR_CPUS,
	.cpus_allowed = CPU_MASK_ALL,
	.pi_lock = __RAW_SPIN_LOCK_UNLOCKED(init_task.pi_lock),
	.pending = { .list = LIST_HEAD_INIT(init_task.pending.list), .signal = {{ 0, 0 }} },
	.pid = 0,
	.tgid = 0,
	.comm = "swapper",
	.parent = &init_task,
	.group_leader = &init_task,
	.ptraced = LIST_HEAD_INIT(init_task.ptraced),
	.ptrace_entry = LIST_HEAD_INIT(init_task.ptrace_entry),
	.thread_group = LIST_HEAD_INIT(init_task.thread_group),
	.thread_node = LIST_HEAD_INIT(init_signals.thread_head),
	.real_cred = &init_cred,
	.cred = &init_cred,
	.fs = &init_fs,
	.files = &init_files,
	.nsproxy = &init_nsproxy,
	.signal = &init_signals,
	.sighand = &init_sighand,
	.sas_ss_flags = 2, /* no alternate signal stack */
	.alloc_lock = __SPIN_LOCK_UNLOCKED(init_task.alloc_lock),
	.cgroups = &init_css_set,
	.cg_list = LIST_HEAD_INIT(init_task.cg_list),
	/* PID 0: thread_pid is set to init_struct_pid by pid_idr_init. */
	.exit_signal = 17, /* SIGCHLD */
	.real_parent = &init_task,
	.children = LIST_HEAD_INIT(init_task.children),
	.sibling = LIST_HEAD_INIT(init_task.sibling),
	.tasks = LIST_HEAD_INIT(init_task.tasks),
	.loginuid = INVALID_UID,
	.sessionid = AUDIT_SID_UNSET,
	.prev_cputime = {.utime = 0, .stime = 0, .lock = __RAW_SPIN_LOCK_UNLOCKED(init_task.prev_cputime.lock)},
	.cpu_timers = {LIST_HEAD_INIT(init_task.cpu_timers[0]), LIST_HEAD_INIT(init_task.cpu_timers[1]),
		       LIST_HEAD_INIT(init_task.cpu_timers[2])},
	.pi_state_list = LIST_HEAD_INIT(init_task.pi_state_list),
	.futex_exit_mutex = __MUTEX_INITIALIZER(init_task.futex_exit_mutex),
};

} /* extern "C" */
