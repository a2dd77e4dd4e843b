// The clocksource registry as the host tests see it (host types, the
// kernel's layout: 64-bit fields 8-byte aligned). clocksource_view_check.cpp
// compiles the calls after the kernel's own headers and lays the record
// beside the kernel's.
#ifndef CLOCKSOURCE_HOST_H
#define CLOCKSOURCE_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>

#include "kconsts.h"
#endif

#if !defined(NORVA_VIEW_CHECK) || defined(NORVA_VIEW_TYPES)
struct clocksource;
typedef uint64_t u64a __attribute__((aligned(8)));

struct cs_list_head {
	cs_list_head *next, *prev;
};

struct clocksource {
	uint64_t (*read)(clocksource *cs);
	u64a mask;
	uint32_t mult;
	uint32_t shift;
	u64a max_idle_ns;
	uint32_t maxadj;
	bool vdso_direct;
	u64a max_cycles;
	const char *name;
	cs_list_head list;
	int rating;
	int (*enable)(clocksource *cs);
	void (*disable)(clocksource *cs);
	unsigned long flags;
	void (*suspend)(clocksource *cs);
	void (*resume)(clocksource *cs);
	void (*mark_unstable)(clocksource *cs);
	void (*tick_stable)(clocksource *cs);
	void *owner;
};
#endif

#ifndef NORVA_VIEW_TYPES
extern "C" {
int __clocksource_register_scale(clocksource *cs, uint32_t scale, uint32_t freq);
void __clocksource_update_freq_scale(clocksource *cs, uint32_t scale, uint32_t freq);
int clocksource_unregister(clocksource *cs);
void clocksource_change_rating(clocksource *cs, int rating);
void clocks_calc_mult_shift(uint32_t *mult, uint32_t *shift, uint32_t from, uint32_t to,
			    uint32_t maxsec);
uint64_t clocks_calc_max_nsecs(uint32_t mult, uint32_t shift, uint32_t maxadj, uint64_t mask,
			       uint64_t *max_cycles);
void clocksource_suspend(void);
void clocksource_resume(void);
void clocksource_start_suspend_timing(clocksource *cs, uint64_t start_cycles);
uint64_t clocksource_stop_suspend_timing(clocksource *cs, uint64_t cycle_now);
clocksource *clocksource_default_clock(void);
int register_refined_jiffies(long cycles_per_second);
int clocksource_done_booting(void);
int boot_override_clocksource(char *str);
int boot_override_clock(char *str);
long current_clocksource_show(char *buf);
long current_clocksource_store(const char *buf, size_t count);
long unbind_clocksource_store(const char *buf, size_t count);
long available_clocksource_show(char *buf);
}
#endif /* NORVA_VIEW_TYPES */

#endif
