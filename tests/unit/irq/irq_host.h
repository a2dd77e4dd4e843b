// The interrupt core as the host tests see it: the scenario helpers of
// irq_kside.cpp and domain_kside.cpp with host types. The constants the
// tests check against are the kernel's (kconsts.h).
#ifndef IRQ_HOST_H
#define IRQ_HOST_H

#include <string>

#include "host.h"
#include "kconsts.h"

extern "C" {
// The CPU low-power chain and recording callbacks on it (cpu_pm_kside.cpp).
int cpu_pm_enter(void);
int cpu_pm_exit(void);
int cpu_cluster_pm_enter(void);
int cpu_cluster_pm_exit(void);
void kpm_register(int nr, int refuse_at, unsigned long refused_event);
void kpm_unregister(int nr);
const char *kpm_log(void);
int kpm_syscore_suspend(void);
void kpm_syscore_resume(void);

void kt_reset(void);
int kt_line(int flow, unsigned long chip_flags, bool with_mask_ack, bool with_retrigger);
const char *kt_log(void);
void kt_log_clear(void);
void kt_set_ret(int n, int ret);
int kt_calls(int n);
void kt_refire_in_handler(int n, bool on);
int kt_request(unsigned int irq, int handler, bool threaded, unsigned long flags, void *dev);
bool kt_free(unsigned int irq, void *dev);
void kt_fire(unsigned int irq);
bool kt_run_thread(unsigned int irq, void *dev);
unsigned int kt_depth(unsigned int irq);
unsigned int kt_istate(unsigned int irq);
unsigned int kt_state(unsigned int irq);
unsigned int kt_settings(unsigned int irq);
unsigned int kt_kstat(unsigned int irq);
unsigned int kt_kstat_cpu(unsigned int irq, int cpu);
unsigned long kt_oneshot(unsigned int irq);
int kt_wakeups(void);
int kt_threads_stopped(void);
void kt_disable(unsigned int irq);
void kt_disable_nosync(unsigned int irq);
void kt_enable(unsigned int irq);
int kt_set_wake(unsigned int irq, unsigned int on);
void kt_set_status(unsigned int irq, unsigned long clr, unsigned long set);
void kt_run_softirqs(void);
void kt_set_jiffies(unsigned long j);
bool kt_timer_armed(unsigned long *expiry);
void kt_timer_run(void);
unsigned int kt_err_count(void);
int kt_nr_irqs(void);
int kt_alloc_descs(int irq, unsigned int from, unsigned int cnt);
void kt_free_descs(unsigned int from, unsigned int cnt);
bool kt_desc_exists(unsigned int irq);
int kt_alloc_descs_affinity(unsigned int cnt, const unsigned long *masks);
int kt_domain_irq(void *domain, unsigned int hwirq, bool lookup);
const char *kt_show_interrupts(char *buf, unsigned int size);
const char *kt_show_spurious(unsigned int irq, char *buf, unsigned int size);

// Host-side doubles' read-outs.
long host_rcu_pending();
void host_rcu_grace_period();
long host_kmalloc_live();
}

enum { KT_LEVEL, KT_EDGE, KT_FASTEOI, KT_PERCPU, KT_SIMPLE };

#endif
