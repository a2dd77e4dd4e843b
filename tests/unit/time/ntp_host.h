// The adjtimex request and answer as the NTP tests see them: plain fields,
// copied to and from the kernel's record by the fixture.
#ifndef NTP_HOST_H
#define NTP_HOST_H


struct ntp_request {
	unsigned int modes;
	long offset;
	long freq;
	long maxerror;
	long esterror;
	int status;
	long constant;
	long tick;
};

struct ntp_answer {
	int result;
	long offset;
	long freq;
	long maxerror;
	long esterror;
	int status;
	long constant;
	long precision;
	long tolerance;
	long time_sec;
	long time_usec;
	long tick;
	int tai;
};

// What the RTC work saw and did: the test sets the first group, the
// fixture records the second.
struct ntp_rtc_fixture {
	long long real_sec;
	long real_nsec;
	int rtc_result;
	unsigned long rtc_target_nsec;
	int tz_minuteswest;
	int clock_is_local;

	int rtc_calls;
	long long rtc_given_sec;
	long rtc_given_nsec;
	int queued;
	bool queued_on_power_efficient;
	unsigned long queued_delay;
};

extern "C" {
ntp_rtc_fixture *fixture_rtc(void);
void fixture_rtc_reset(void);
// Runs the queued RTC work once; false if none is queued.
bool fixture_run_queued_work(void);
void ntp_notify_cmos_timer(void);
// One adjtimex request at real time now_sec.now_nsec with TAI offset *tai.
ntp_answer fixture_adjtimex(const ntp_request *req, long long now_sec, long now_nsec, int *tai);
void ntp_init(void);
void ntp_clear(void);
unsigned long long ntp_tick_length(void);
long long ntp_get_next_leap(void);
int second_overflow(long long secs);
int ntp_tick_adj_setup(char *str);
extern unsigned long tick_nsec;
extern long tick_usec;
}

#endif
