// The clock system calls and the clock fixture (clocks_kside.cpp) as the
// tests see them. User records are the 32-bit ABI's.
#ifndef POSIX_CLOCKS_VIEW_H
#define POSIX_CLOCKS_VIEW_H

#include <cstddef>
#include <cstdint>

struct k_timespec {
	int32_t tv_sec;
	int32_t tv_nsec;
};

extern "C" {
long sys_clock_settime(const int which_clock, const k_timespec *tp);
long sys_clock_gettime(const int which_clock, k_timespec *tp);
long sys_clock_getres(const int which_clock, k_timespec *tp);
long sys_clock_adjtime(const int which_clock, void *utx);
long sys_clock_nanosleep(const int which_clock, int flags, const k_timespec *rqtp, k_timespec *rmtp);

// User memory that faults (the host doubles' unmapped range).
void host_user_fault_range(const void *start, size_t len);
void host_user_fault_clear();

void cf_reset(void);
void cf_set_resolution(unsigned int ns);
long cf_sleep_calls(void);
long cf_sleep_mode(void);
long cf_sleep_clock(void);
int cf_settime_calls(void);
int cf_adjtimex_calls(void);
int cf_rmtp_type(void);
void *cf_rmtp(void);
int cf_make_thread_clock(int tid, int kind);
int cf_make_process_clock(int pid, int kind);

// The test driver's dynamic clock behind descriptor 5 (dynclock_kside.cpp).
int dc_register(void);
int dc_open_file(int writable);
int dc_close_file(void);
unsigned int dc_poll(void);
long dc_ioctl(void);
long dc_read(void);
void dc_unregister(void);
int dc_releases_seen(void);
int dc_device_refs_held(void);
int dc_readers_held(void);
}

#endif
