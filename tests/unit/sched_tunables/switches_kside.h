// What the switch and dump tests see of their kernel-side helpers and of
// the scheduler's switches.
#ifndef SCHED_SWITCHES_KSIDE_H
#define SCHED_SWITCHES_KSIDE_H

struct task_struct;

extern "C" {
int st_feat_key(int i);
int st_nr_features(void);
int st_schedstats_on(void);
extern int st_capable;
extern int st_capable_asked;
extern int st_stacks_shown;
extern struct task_struct *st_last_stack;
int st_rq_locked(int cpu);
void *st_rq_addr(int cpu);
void st_double_lock(int a, int b);
void st_double_unlock(int a, int b);
void st_rq_lock(int cpu);
void st_rq_unlock(int cpu);
void st_irq_disable(void);
void st_irq_enable(void);
void st_tasks_reset(void);
void st_task_listed(struct task_struct *p, const char *comm, int pid, struct task_struct *parent,
		    long state, int exit_state, bool alive);
void st_task_set_flags(struct task_struct *p, unsigned long ti_flags);
char st_state_char(struct task_struct *p);

extern const char *const sched_feat_names[];
void sched_feat_enable(int i);
void sched_feat_disable(int i);
int sched_sysctl_init(void);
void update_sysctl(void);
unsigned long long running_clock(void);
void sched_show_task(struct task_struct *p);
void show_state_filter(unsigned long state_filter);
void force_schedstat_enabled(void);
void set_cpu_online(unsigned int cpu, bool online);

extern unsigned int sysctl_sched_latency;
extern unsigned int sysctl_sched_min_granularity;
extern unsigned int sysctl_sched_wakeup_granularity;
extern unsigned int sysctl_sched_tunable_scaling;
extern unsigned int sched_nr_latency;
extern unsigned int normalized_sysctl_sched_latency;
extern unsigned int normalized_sysctl_sched_min_granularity;
extern unsigned int normalized_sysctl_sched_wakeup_granularity;
}

#endif
