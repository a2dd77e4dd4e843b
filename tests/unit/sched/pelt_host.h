// The load-tracking and load-average tests' view of the kernel: plain
// copies of the averages and the fixture's slot-numbered objects.
#ifndef PELT_HOST_H
#define PELT_HOST_H

struct px_avg {
	unsigned long long last_update_time, load_sum, runnable_load_sum;
	unsigned int util_sum, period_contrib;
	unsigned long load_avg, runnable_load_avg, util_avg;
	unsigned int est_enqueued, est_ewma;
};

extern "C" {
#ifndef PX_KERNEL_SIDE
// Kernel functions under test (the fixture sees the kernel's own declarations).
extern const unsigned int runnable_avg_yN_inv[32];
unsigned long long decay_load(unsigned long long val, unsigned long long n);
unsigned int __accumulate_pelt_segments(unsigned long long periods, unsigned int d1, unsigned int d3);
extern unsigned long avenrun[3];
extern unsigned long calc_load_update;
extern volatile unsigned long jiffies;
void get_avenrun(unsigned long *loads, unsigned long offset, int shift);
unsigned long calc_load(unsigned long load, unsigned long exp, unsigned long active);
unsigned long calc_load_n(unsigned long load, unsigned long exp, unsigned long active, unsigned int n);
void calc_global_load(unsigned long ticks);
void calc_load_nohz_start(void);
void calc_load_nohz_stop(void);
int loadavg_text(char *buf, unsigned int size, long nr_running, int nr_threads, int last_pid);
#endif
constexpr int QF_WAKE_FLAG = 0x01;

// Standalone averages 0..3.
void px_avg_reset(int i, unsigned long long last_update_time);
int px_sum(int i, unsigned long long now, unsigned long load, unsigned long runnable, int running);
void px_avg_compute(int i, unsigned long load, unsigned long runnable);
struct px_avg px_read(int i);
void px_write(int i, struct px_avg v);

// A bare run queue (CPU 0) with its fair queue, and task slots 0..3 on it.
void px_queue_reset(unsigned long long clock);
void px_clock(unsigned long long t);
void px_task_new(int i, unsigned long weight);
void px_post_init(int i);
void px_enqueue(int i, int flags);
void px_dequeue(int i, int flags);
void px_pick(int i);
void px_put(int i);
void px_tick(int i);
void px_update_queue(void);
void px_attach(int i);
void px_detach(int i);
void px_remove(int i);
void px_dead(int i);
void px_migrate(int i, int cpu);
void px_util_est_enqueue(int i);
void px_util_est_dequeue(int i, bool sleep);
void px_feature(const char *name, bool on);
struct px_avg px_se(int i);
void px_set_se(int i, struct px_avg v);
struct px_avg px_cfs(void);
void px_set_cfs(struct px_avg v);
int px_removed_nr(void);
unsigned long px_cfs_runnable_weight(void);
unsigned long px_cfs_weight(void);
unsigned int px_nr_running(void);
void px_hook(bool on);
int px_hook_calls(void);
unsigned int px_hook_flags(void);

// The load average's counters.
void px_loadavg_reset(unsigned long now);
void px_set_load_tasks(long n);
long px_load_tasks(void);
int px_load_idx(void);
long px_nohz_bucket(int i);
void px_set_active(int cpu, unsigned int nr_running, long nr_uninterruptible);
unsigned long px_rq_calc_load_update(int cpu);
void px_tick_fold(int cpu);
long px_rq_calc_load_active(int cpu);

// Task lifecycle on the booted scheduler (sched_host.h's fixture).
struct px_avg px_cpu_cfs(int cpu);
unsigned long px_cpu_runnable_weight(int cpu);
int px_cpu_removed_nr(int cpu);
struct px_avg px_slot_se(int slot);
void px_cpu_fold(int cpu);
}

#endif
