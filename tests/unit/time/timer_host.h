// The timer wheel as the host tests see them: timer_list restated with
// host types of the same layout, the wheel's calls and the kernel-side
// fixture that reaches the per-CPU bases. view_check.cpp compiles the
// calls after the kernel's own headers and compares timer_list's layout.
#ifndef TIMER_HOST_H
#define TIMER_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstdint>
#endif

#if !defined(NORVA_VIEW_CHECK) || defined(NORVA_VIEW_TYPES)
struct timer_list {
	void *next, **pprev;
	unsigned long expires;
	void (*function)(timer_list *);
	uint32_t flags;
};
#endif

#ifndef NORVA_VIEW_TYPES
struct lock_class_key;
extern "C" {
extern uint64_t jiffies_64;
void init_timer_key(timer_list *, void (*)(timer_list *), unsigned, const char *, lock_class_key *);
int mod_timer(timer_list *, unsigned long);
int mod_timer_pending(timer_list *, unsigned long);
int timer_reduce(timer_list *, unsigned long);
void add_timer(timer_list *);
void add_timer_on(timer_list *, int);
int del_timer(timer_list *);
int try_to_del_timer_sync(timer_list *);
int del_timer_sync(timer_list *);
void set_cpu_possible(unsigned int cpu, bool possible);

unsigned long fixture_base_clk(int cpu, int deferrable);
unsigned long fixture_base_next_expiry(int cpu, int deferrable);
void fixture_base_idle(int cpu, bool is_idle, unsigned long next_expiry);
unsigned long fixture_next_timer_interrupt(int cpu, int deferrable);
void fixture_run_timers(void);
void fixture_set_modes(bool nohz, bool migration);
void fixture_set_cpu(int cpu);
int fixture_preempt_count(void);
void fixture_preempt_add(int n);
void fixture_reset_bases(void);
// The fixture's view of one base's idle flags.
bool fixture_base_is_idle(int cpu);
bool fixture_base_must_forward(int cpu);
}

#endif /* NORVA_VIEW_TYPES */

#endif
