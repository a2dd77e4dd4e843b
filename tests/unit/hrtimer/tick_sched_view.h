// The tickless-tick fixture's calls (tick_sched_kside.cpp) as the tests see them.
#ifndef TICK_SCHED_VIEW_H
#define TICK_SCHED_VIEW_H

#ifndef NORVA_VIEW_CHECK
#include <cstdint>
#endif

extern "C" {
void tf_reset(void);
void tf_set_now(int64_t ns);
void tf_set_grid(int64_t last_update);
void tf_set_max_deferment(uint64_t ns);
void tf_set_next_timer(uint64_t ns);
void tf_set_do_timer_cpu(int cpu);
int tf_do_timer_cpu(void);
void tf_set_nohz(bool on);
void tf_update_jiffies(int64_t now);
uint64_t tf_jiffies(void);
int64_t tf_last_update(void);
int64_t tf_next_period(void);
unsigned long tf_do_timer_calls(void);
unsigned long tf_last_ticks(void);
unsigned long tf_idle_ticks(void);
void tf_tick_switch(bool highres);
int tf_nohz_mode(void);
void tf_device_interrupt(void);
int64_t tf_device_next_event(void);
bool tf_device_stopped(void);
void tf_idle_enter(void);
void tf_idle_stop(void);
void tf_idle_exit(void);
void tf_irq_enter(void);
bool tf_tick_stopped(void);
uint64_t tf_timer_expires(void);
int64_t tf_sched_timer_expires(void);
bool tf_sched_timer_queued(void);
uint64_t tf_idle_time_us(void);
}

#endif
