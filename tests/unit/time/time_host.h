// The time services as the host tests see them: kernel headers clash with
// the host's, so the records are restated with host types of the same
// layout (64-bit fields 8-byte aligned, as on the target).
#ifndef TIME_HOST_H
#define TIME_HOST_H

#include <cstddef>
#include <cstdint>

typedef int64_t s64a __attribute__((aligned(8)));
typedef uint64_t u64a __attribute__((aligned(8)));

struct timespec64 {
	s64a tv_sec;
	long tv_nsec;
};
struct k_timespec {
	long tv_sec;
	long tv_nsec;
};
struct k_timeval {
	long tv_sec;
	long tv_usec;
};
struct k_tm {
	int tm_sec, tm_min, tm_hour, tm_mday, tm_mon;
	long tm_year;
	int tm_wday, tm_yday;
};

struct cyclecounter {
	uint64_t (*read)(const struct cyclecounter *cc);
	u64a mask;
	uint32_t mult;
	uint32_t shift;
};
struct timecounter {
	const struct cyclecounter *cc;
	u64a cycle_last, nsec, mask, frac;
};

extern "C" {
extern u64a jiffies_64;
extern volatile unsigned long jiffies;

unsigned int jiffies_to_msecs(unsigned long j);
unsigned int jiffies_to_usecs(unsigned long j);
unsigned long __msecs_to_jiffies(unsigned int m);
unsigned long __usecs_to_jiffies(unsigned int u);
unsigned long timespec64_to_jiffies(const struct timespec64 *value);
void jiffies_to_timespec64(unsigned long jiffies, struct timespec64 *value);
unsigned long timeval_to_jiffies(const struct k_timeval *value);
void jiffies_to_timeval(unsigned long jiffies, struct k_timeval *value);
long jiffies_to_clock_t(unsigned long x);
unsigned long clock_t_to_jiffies(unsigned long x);
uint64_t jiffies_64_to_clock_t(uint64_t x);
uint64_t nsec_to_clock_t(uint64_t x);
uint64_t jiffies64_to_nsecs(uint64_t j);
uint64_t nsecs_to_jiffies64(uint64_t n);
unsigned long nsecs_to_jiffies(uint64_t n);

int64_t mktime64(unsigned int year, unsigned int mon, unsigned int day, unsigned int hour,
		 unsigned int min, unsigned int sec);
void time64_to_tm(int64_t totalsecs, int offset, struct k_tm *result);
void set_normalized_timespec64(struct timespec64 *ts, int64_t sec, int64_t nsec);
void set_normalized_timespec(struct k_timespec *ts, long sec, int64_t nsec);
struct timespec64 ns_to_timespec64(int64_t nsec);
struct k_timespec ns_to_timespec(int64_t nsec);
struct k_timeval ns_to_timeval(int64_t nsec);
struct timespec64 timespec64_add_safe(struct timespec64 lhs, struct timespec64 rhs);
struct k_timespec timespec_trunc(struct k_timespec t, unsigned int gran);

void timecounter_init(struct timecounter *tc, const struct cyclecounter *cc, uint64_t start);
uint64_t timecounter_read(struct timecounter *tc);
uint64_t timecounter_cyc2time(const struct timecounter *tc, uint64_t cycle_tstamp);
}

static_assert(sizeof(timespec64) == 16 && sizeof(timecounter) == 40);

#endif
