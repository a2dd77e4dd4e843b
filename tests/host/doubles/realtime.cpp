// The real-time clock for host tests that stamp times without
// timekeeping: a fixed instant.
struct timespec64 {
	long long tv_sec;
	long tv_nsec;
};
extern "C" __attribute__((weak)) void ktime_get_real_ts64(struct timespec64 *ts)
{
	ts->tv_sec = 1000;
	ts->tv_nsec = 0;
}
