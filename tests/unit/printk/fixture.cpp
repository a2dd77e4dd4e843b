#include "fixture.h"

#include <map>

uint64_t fake_clock_ns;
extern "C" uint64_t sched_clock(void) { return fake_clock_ns; }

static std::map<int, std::string> &outputs()
{
	static std::map<int, std::string> m;
	return m;
}
std::string &console_out(int id) { return outputs()[id]; }
void console_out_clear() { outputs().clear(); }

static void sink(int id, const char *s, unsigned len) { outputs()[id].append(s, len); }

void PrintkTest::SetUp()
{
	kp_reset();
	kp_set_task(0);
	kp_set_percpu_ready(false); // start-up: before setup_log_buf
	kp_run_irq_work();
	printk("\001d"); // ends a continuation line left by an earlier test
	kp_set_sink(sink);
	// A console that takes whatever is still pending, then leaves.
	kp_console_make(7, "drain", 0, 0, false, 1, -2);
	kp_register(7);
	kp_unregister(7);
	console_out_clear();
	kp_set_time(false);
	fake_clock_ns = 0;
}

void PrintkTest::TearDown() { kp_reset(); }

kp_rec PrintkTest::record(uint64_t seq)
{
	kp_rec r{};
	EXPECT_EQ(kp_record(seq, &r), 0) << "record " << seq << " not held";
	return r;
}

std::string PrintkTest::list()
{
	char buf[256];
	kp_list(buf, sizeof(buf));
	return buf;
}
