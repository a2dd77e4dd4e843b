// The hrtimer fixture's calls (hrtimer_kside.cpp) as the tests see them:
// test timers by number, the fake clock and tick device, the CPU base's
// counters, and the kernel's clock ids and modes.
#ifndef HRTIMER_VIEW_H
#define HRTIMER_VIEW_H

#ifndef NORVA_VIEW_CHECK
#include <cstdint>
#endif

extern "C" {
void hf_reset(void);
void hf_set_now(int64_t ns);
int64_t hf_now(void);
void hf_set_offsets(int64_t real, int64_t boot, int64_t tai);
int hf_timer_init(int id, int clock, int mode);
void hf_timer_behaviour(int id, int restart, int64_t interval, int64_t advance, int self_restart);
void hf_start(int id, int64_t tim, uint64_t slack, int mode);
int hf_try_to_cancel(int id);
int hf_cancel(int id);
int hf_cb_try_cancel(int id);
uint64_t hf_forward(int id, int64_t now, int64_t interval);
void hf_set_expires(int id, int64_t soft, int64_t hard);
int64_t hf_expires(int id);
int64_t hf_softexpires(int id);
bool hf_queued(int id);
bool hf_active(int id);
int hf_base_index(int id);
int hf_fires(int id);
int64_t hf_remaining(int id);
int hf_fired(int *out, int max);
void hf_allow_switch(bool allow);
void hf_set_hres_enabled(bool on);
void hf_run_queues(void);
void hf_run_softirq(void);
void hf_interrupt(void);
void hf_clock_was_set(void);
uint64_t hf_next_event(void);
uint64_t hf_next_event_without(int id);
int64_t hf_programmed(void);
int hf_program_calls(void);
int hf_program_forced(void);
int hf_softirq_raised(void);
int hf_highres_switches(void);
unsigned int hf_resolution(void);
bool hf_hres_active(void);
bool hf_hang_detected(void);
unsigned int hf_nr_hangs(void);
unsigned int hf_nr_retries(void);
unsigned int hf_max_hang_time(void);
int64_t hf_expires_next(void);
int64_t hf_add_safe(int64_t a, int64_t b);
int64_t hf_divns(int64_t kt, int64_t div);

extern const int hf_clock_realtime, hf_clock_monotonic, hf_clock_boottime, hf_clock_tai;
extern const int hf_mode_abs, hf_mode_rel, hf_mode_soft, hf_mode_pinned;
extern const int64_t hf_ktime_max;
extern const unsigned int hf_low_res_nsec;
}

#endif
