// The CPU-isolation options and the housekeeping queries. The state is
// set once per boot, so every case runs in its own child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host.h"

extern "C" {
void fixture_possible_cpus(unsigned int n);
unsigned long fixture_housekeeping_bits(unsigned int flags);
int fixture_housekeeping_any(unsigned int flags);
bool fixture_housekeeping_cpu(int cpu, unsigned int flags);
int housekeeping_nohz_full_setup(char *str);
int housekeeping_isolcpus_setup(char *str);
void housekeeping_init(void);
}

namespace {

constexpr unsigned int HK_TIMER = 1, HK_SCHED = 8, HK_DOMAIN = 32;

struct Option {
	const char *name; /* "isolcpus" or "nohz_full" */
	const char *value;
	int accepted;
};

struct Case {
	const char *what;
	Option options[2];
	unsigned long domain_mask; /* after housekeeping_init, on 4 CPUs */
	const char *warning;       /* a line the log must hold, or "" */
};

const Case cases[] = {
	{"listed CPUs leave the domains", {{"isolcpus", "1-3", 1}}, 0x1, ""},
	{"flag word domain", {{"isolcpus", "domain,2", 1}}, 0xb, ""},
	{"all CPUs listed: the boot CPU stays", {{"isolcpus", "0-3", 1}}, 0x1, ""},
	{"a second list must match",
	 {{"isolcpus", "domain,1", 1}, {"isolcpus", "domain,2", 0}},
	 0xd,
	 "Housekeeping: nohz_full= must match isolcpus=\n"},
	{"unknown flag word", {{"isolcpus", "bogus,1", 0}}, 0xf, "isolcpus: Error, unknown flag\n"},
	{"CPU beyond the count", {{"isolcpus", "1-8", 0}}, 0xf,
	 "Housekeeping: nohz_full= or isolcpus= incorrect CPU range\n"},
	{"no tick-less mode", {{"nohz_full", "1", 0}}, 0xf,
	 "Housekeeping: nohz unsupported. Build with CONFIG_NO_HZ_FULL\n"},
	{"nohz flag word refused alike", {{"isolcpus", "nohz,1", 0}}, 0xf,
	 "Housekeeping: nohz unsupported. Build with CONFIG_NO_HZ_FULL\n"},
};

/* Runs one case; exits 0 when every expectation holds, else with a line number. */
[[noreturn]] void run_case(const Case &c)
{
	fixture_possible_cpus(4);
	host_log_clear();
	for (const Option &o : c.options) {
		if (!o.name)
			break;
		std::string value = o.value;
		int got = std::string(o.name) == "isolcpus" ? housekeeping_isolcpus_setup(value.data())
							    : housekeeping_nohz_full_setup(value.data());
		if (got != o.accepted)
			std::exit(10);
	}
	housekeeping_init();
	if (fixture_housekeeping_bits(HK_DOMAIN) != c.domain_mask)
		std::exit(11);
	/* Isolation of the domains leaves every other kind on all CPUs. */
	if (fixture_housekeeping_bits(HK_TIMER | HK_SCHED) != 0xf)
		std::exit(12);
	if (fixture_housekeeping_cpu(3, HK_DOMAIN) != ((c.domain_mask >> 3) & 1))
		std::exit(13);
	if (*c.warning && host_log().find(c.warning) == std::string::npos)
		std::exit(14);
	if (!*c.warning && !host_log().empty())
		std::exit(15);
	std::exit(0);
}

TEST(Housekeeping, BootOptions)
{
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EXIT(run_case(c), ::testing::ExitedWithCode(0), "");
	}
}

TEST(Housekeeping, NoOptionEveryCpuAndTheCallingOne)
{
	fixture_possible_cpus(4);
	housekeeping_init();
	EXPECT_EQ(fixture_housekeeping_bits(HK_DOMAIN | HK_TIMER), 0xfUL);
	EXPECT_EQ(fixture_housekeeping_any(HK_DOMAIN), 0);
	EXPECT_TRUE(fixture_housekeeping_cpu(2, HK_DOMAIN));
}

TEST(Housekeeping, AnyCpuIsTheFirstOnlineHousekeeper)
{
	EXPECT_EXIT(
		{
			fixture_possible_cpus(4);
			char list[] = "0-1";
			housekeeping_isolcpus_setup(list);
			housekeeping_init();
			std::exit(fixture_housekeeping_any(HK_DOMAIN) == 2 &&
						  fixture_housekeeping_any(HK_TIMER) == 0
					  ? 0
					  : 1);
		},
		::testing::ExitedWithCode(0), "");
}

} // namespace
