// The CPU fixture of the counter tests: the CPU masks, per-CPU memory and
// the turn-taking that lets host threads act as CPUs.
//
// Every CPU, CPU 0 included, has its own 64 KiB area; its offset maps the
// image's per-CPU variables (kept together by tests/host/percpu.ld, around
// the anchor t_percpu_anchor) into the first half and per-CPU allocations
// into the second. Kernel code reaches per-CPU memory only through the
// offsets, as on the target.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "counters.h"

extern "C" {
extern unsigned long host_my_cpu_offset;
extern unsigned long __cpu_possible_mask[1];
extern unsigned long __cpu_online_mask[1];
extern unsigned int nr_cpu_ids;
unsigned long __per_cpu_offset[kCpus];
void *t_percpu_anchor(void);
extern char __per_cpu_start[], __per_cpu_end[];	/* tests/host/percpu.ld */
}

constexpr size_t kUnit = 64 << 10, kHalf = kUnit / 2;
alignas(4096) static char areas[kCpus][kUnit];
static size_t dyn_used;
static std::mutex dyn_lock;
static std::recursive_mutex cpu_turn;
static std::atomic<bool> alloc_fails;
static std::atomic<long> live;

extern "C" void *__alloc_percpu_gfp(size_t size, size_t align, unsigned gfp)
{
	std::lock_guard<std::mutex> guard(dyn_lock);
	size_t start = (dyn_used + align - 1) & ~(align - 1);
	if (alloc_fails || start + size > kHalf)
		return nullptr;
	dyn_used = start + size;
	for (unsigned cpu = 0; cpu < kCpus; cpu++)
		memset(&areas[cpu][kHalf + start], 0, size);
	live++;
	// CPU 0's copy minus its offset: the address the kernel adds offsets to
	return (void *)((unsigned long)&areas[0][kHalf + start] - __per_cpu_offset[0]);
}

extern "C" void free_percpu(void *p)
{
	if (p)
		live--;
}

void percpu_alloc_fail(bool fail) { alloc_fails = fail; }
long percpu_live() { return live; }

void cpus_reset(unsigned online_mask)
{
	unsigned long anchor = (unsigned long)t_percpu_anchor();
	// Every static per-CPU variable must fall in the window the offsets map.
	if ((unsigned long)__per_cpu_start < anchor - kHalf / 2 ||
	    (unsigned long)__per_cpu_end > anchor + kHalf / 2) {
		fprintf(stderr, "per-CPU data %p..%p outside the window around %#lx\n",
			(void *)__per_cpu_start, (void *)__per_cpu_end, anchor);
		abort();
	}
	for (unsigned cpu = 0; cpu < kCpus; cpu++)
		__per_cpu_offset[cpu] = (unsigned long)&areas[cpu][kHalf / 2] - anchor;
	__cpu_possible_mask[0] = (1u << kCpus) - 1;
	__cpu_online_mask[0] = online_mask;
	nr_cpu_ids = kCpus;
	host_my_cpu_offset = __per_cpu_offset[0];
	alloc_fails = false;
	dyn_used = 0;
	memset(areas, 0, sizeof(areas));
}

void set_online(unsigned cpu, bool on)
{
	if (on)
		__cpu_online_mask[0] |= 1u << cpu;
	else
		__cpu_online_mask[0] &= ~(1u << cpu);
}

void on_cpu(unsigned cpu, const std::function<void()> &fn)
{
	std::lock_guard<std::recursive_mutex> turn(cpu_turn);
	unsigned long saved = host_my_cpu_offset;
	host_my_cpu_offset = __per_cpu_offset[cpu];
	fn();
	host_my_cpu_offset = saved;
}
