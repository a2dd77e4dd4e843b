// The deadline tests' view of the kernel: an entity as plain numbers and
// the fixture functions over CPU 0's root domain (dl_fixture.cpp).
#ifndef DL_HOST_H
#define DL_HOST_H

struct fx_dl {
	unsigned long long dl_runtime, dl_deadline, dl_period;
	long long runtime;
	unsigned long long deadline;
	bool yielded;
};

extern "C" {
bool fx_dl_replenish(struct fx_dl *d, unsigned long long now);
bool fx_dl_overflow(struct fx_dl *d, unsigned long long now);
void fx_dl_revised_wakeup(struct fx_dl *d, unsigned long long now);
unsigned long long fx_dl_bw(unsigned long long period, unsigned long long runtime);
bool fx_dl_admit(unsigned long long bw);
void fx_dl_release(unsigned long long bw);
unsigned long long fx_dl_limit(void);
void fx_dl_rq(int cpu, unsigned long long *bw_ratio, unsigned long long *extra_bw);
unsigned long long fx_dl_grub(int cpu, unsigned long long bw, unsigned long long delta);
extern int sysctl_sched_rt_runtime;
}

#endif
