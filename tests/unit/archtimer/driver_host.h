// What the timer-driver tests share: the calls of driver_kside.cpp and the
// trees, each loaded once and made current on demand.
#ifndef ARCHTIMER_DRIVER_HOST_H
#define ARCHTIMER_DRIVER_HOST_H

#include <map>
#include <string>

#include "archtimer_host.h"
#include "cp15_timer.h"

extern "C" {
extern void *of_root;
const char *kd_events(void);
void kd_events_clear(void);
void kd_arch_reset(void);
void kd_set_boot_mode(int mode);
void kd_set_irq_error(int err);
int kd_arch_cp15_init(const char *path);
int kd_arch_mem_init(const char *path);
uint32_t kd_arch_rate(void);
uint64_t kd_arch_count(void);
bool kd_arch_evtstrm(void);
unsigned int kd_hwcap(void);
int kd_ce_irq(void);
int kd_ce_shutdown(void);
int kd_ce_next_event(unsigned long delta);
int kd_mmio_init(void *reg, unsigned int bits, int down, int wide, unsigned long hz);
uint64_t kd_cs_read(void);
uint64_t kd_cs_mask(void);
int kd_cs_rating(void);
bool kd_cs_continuous(void);
bool kd_cs_registered(void);
int kd_timer_of_init(const char *path, unsigned int flags, const char *clk, const char *irq, int percpu);
void kd_timer_of_cleanup(void);
void *kd_timer_of_base(void);
unsigned long kd_timer_of_rate(void);
unsigned long kd_timer_of_period(void);
int kd_timer_of_irq(void);
int kd_timer_of_ce_irq(void);
const char *kd_timer_of_name(void);
int kd_clk_state(const char *path, const char *name);
}

// Makes the tree of a fixture current, loading it (and its fixed clocks) the first time.
inline void use_tree(const char *name)
{
	// Never destroyed: the trees stay reachable until the leak check at exit.
	static auto *trees = new std::map<std::string, std::pair<std::vector<unsigned char>, void *>>;
	auto &t = (*trees)[name];
	if (!t.second) {
		t.first = load_dtb(name);
		ASSERT_FALSE(t.first.empty()) << name;
		ASSERT_EQ(kt_load_tree(t.first.data()), 0) << name;
		kt_clk_init();
		t.second = of_root;
	}
	of_root = t.second;
}

// Fixmap slots in use: what ioremap holds.
inline int mapped_slots()
{
	int n = 0;
	for (unsigned i = 0; i < 16; i++)
		n += host_fixmap_phys(i) != 0;
	return n;
}

#endif
