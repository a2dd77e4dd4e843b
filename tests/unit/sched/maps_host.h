// The CPU maps' tests' view of the kernel (maps_fixture.cpp): a priority
// map and a deadline heap of their own, and probe tasks given by priority,
// deadline and allowed CPUs.
#ifndef MAPS_HOST_H
#define MAPS_HOST_H

extern "C" {
void fx_maps_reset(void);
void fx_cpupri_set(int cpu, int prio);
/* 1 when found; *mask gets the CPUs of the lowest level below prio, as bits. */
int fx_cpupri_find(int prio, unsigned long allowed, unsigned long *mask);
int fx_cpupri_level_count(int level);
void fx_cpudl_set(int cpu, unsigned long long dl);
void fx_cpudl_clear(int cpu);
void fx_cpudl_set_free(int cpu);
int fx_cpudl_find(unsigned long long dl, unsigned long allowed, unsigned long *mask);
/* The heap's root CPU and its deadline; -1 when the heap is empty. */
int fx_cpudl_max(unsigned long long *dl);
/* Whether the heap order and the slot indexes agree. */
bool fx_cpudl_consistent(void);
}

#endif
