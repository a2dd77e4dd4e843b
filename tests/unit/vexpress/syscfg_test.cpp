// The configuration bridge: a function's register map turns register i
// into the i-th (function, device) pair at the node's site, position and
// controller; a transaction completes, fails on the error bit, refuses to
// start over a running one and gives up when the controller never answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host.h"

struct regmap;

extern "C" {
int ks_probe(void);
void ks_controller(int mode, int polls, uint32_t read_value);
void ks_topology(uint32_t site, uint32_t position, uint32_t dcc, int err);
void ks_functions(const uint32_t *pairs, int words, bool energy);
regmap *ks_map(void);
void ks_unmap(regmap *map);
void ks_results(uint32_t *command, uint32_t *written, int *delays, int *locks, int *unlocks);
void ks_busy(void);
int regmap_read(regmap *map, unsigned int reg, unsigned int *val);
int regmap_write(regmap *map, unsigned int reg, unsigned int val);
}

namespace {

constexpr int KS_COMPLETE = 0, KS_ERROR = 1, KS_SILENT = 2;
constexpr int E_BUSY = -16, E_FAULT = -14, E_INVAL = -22, E_TIMEDOUT = -110;

constexpr uint32_t START = 1u << 31, WRITE = 1u << 30;

bool is_error(regmap *map) { return (uintptr_t)map >= (uintptr_t)-4095; }

struct Syscfg : ::testing::Test {
	void SetUp() override
	{
		ASSERT_EQ(ks_probe(), 0);
		ks_topology(0, 0, 0, 0);
	}
	regmap *map_of(std::initializer_list<uint32_t> pairs, bool energy = false)
	{
		uint32_t words[8];
		int n = 0;
		for (uint32_t w : pairs)
			words[n++] = w;
		ks_functions(words, n, energy);
		return ks_map();
	}
};

TEST_F(Syscfg, WriteSendsTheCommandWordOfTheFunction)
{
	// Shutdown (function 8) of the motherboard, and a daughterboard
	// oscillator with every topology field set.
	struct {
		uint32_t site, position, dcc, function, device, command;
	} cases[] = {
		{0, 0, 0, 8, 0, 0x00800000},
		{2, 0xf, 0xf, 1, 0xabc, (0xfu << 26) | (1u << 20) | (2u << 16) | (0xfu << 12) | 0xabc},
		// Fields wider than their place are cut to it.
		{7, 0x1f, 0x1f, 0x7f, 0x1fff, (0xfu << 26) | (0x3fu << 20) | (3u << 16) | (0xfu << 12) | 0xfff},
	};
	for (auto &c : cases) {
		ks_topology(c.site, c.position, c.dcc, 0);
		regmap *map = map_of({c.function, c.device});
		ASSERT_FALSE(is_error(map));
		ks_controller(KS_COMPLETE, 1, 0);
		EXPECT_EQ(regmap_write(map, 0, 0x1234), 0);
		uint32_t command, written;
		int delays, locks, unlocks;
		ks_results(&command, &written, &delays, &locks, &unlocks);
		EXPECT_EQ(command, c.command | START | WRITE) << std::hex << c.command;
		EXPECT_EQ(written, 0x1234u);
		EXPECT_EQ(delays, 1);
		// The bus's lock is held around the transaction.
		EXPECT_EQ(locks, 1);
		EXPECT_EQ(unlocks, 1);
		ks_unmap(map);
	}
}

TEST_F(Syscfg, ReadReturnsTheDataRegisterOfItsOwnRegister)
{
	regmap *map = map_of({1, 0, 1, 1, 1, 2});
	ASSERT_FALSE(is_error(map));
	ks_controller(KS_COMPLETE, 3, 0x5a5a);
	unsigned int val = 0;
	EXPECT_EQ(regmap_read(map, 2, &val), 0);
	EXPECT_EQ(val, 0x5a5au);
	uint32_t command, written;
	int delays, locks, unlocks;
	ks_results(&command, &written, &delays, &locks, &unlocks);
	EXPECT_EQ(command, START | (1u << 20) | 2u);
	EXPECT_EQ(delays, 3); // polled until the controller answered
	// Past the function's registers the map refuses before any transaction.
	ks_controller(KS_COMPLETE, 1, 0);
	EXPECT_NE(regmap_read(map, 3, &val), 0);
	ks_results(&command, &written, &delays, &locks, &unlocks);
	EXPECT_EQ(delays, 0);
	ks_unmap(map);
}

TEST_F(Syscfg, FailuresOfTheController)
{
	regmap *map = map_of({8, 0});
	ASSERT_FALSE(is_error(map));
	unsigned int val = 7;

	ks_controller(KS_ERROR, 1, 0);
	EXPECT_EQ(regmap_write(map, 0, 0), E_FAULT);
	EXPECT_EQ(regmap_read(map, 0, &val), E_FAULT);
	EXPECT_EQ(val, 7u); // a failed read leaves the caller's value alone

	ks_controller(KS_SILENT, 0, 0);
	host_log_clear();
	EXPECT_EQ(regmap_write(map, 0, 0), E_TIMEDOUT);
	uint32_t command, written;
	int delays, locks, unlocks;
	ks_results(&command, &written, &delays, &locks, &unlocks);
	EXPECT_EQ(delays, 100);
	EXPECT_NE(host_log().find("WARNING"), std::string::npos);

	// The unanswered command still runs: the next one does not start over it.
	ks_busy();
	ks_controller(KS_COMPLETE, 1, 0);
	EXPECT_EQ(regmap_write(map, 0, 0), E_BUSY);
	ks_results(&command, &written, &delays, &locks, &unlocks);
	EXPECT_EQ(delays, 0);
	ks_unmap(map);
}

TEST_F(Syscfg, FunctionsThatGetNoMap)
{
	// No function list, and a topology the bus cannot resolve yet.
	ks_functions(nullptr, 0, false);
	EXPECT_EQ((intptr_t)ks_map(), E_INVAL);
	ks_topology(0, 0, 0, E_INVAL);
	EXPECT_EQ((intptr_t)map_of({8, 0}), E_INVAL);
}

TEST_F(Syscfg, AnEnergyMeterHasTwoRegisters)
{
	regmap *map = map_of({13, 4}, true);
	ASSERT_FALSE(is_error(map));
	unsigned int val;
	for (unsigned int reg = 0; reg < 2; reg++) {
		ks_controller(KS_COMPLETE, 1, reg);
		EXPECT_EQ(regmap_read(map, reg, &val), 0);
		uint32_t command, written;
		int delays, locks, unlocks;
		ks_results(&command, &written, &delays, &locks, &unlocks);
		EXPECT_EQ(command, START | (13u << 20) | (4u + reg));
	}
	ks_unmap(map);
	// Without the compatible one pair is one register.
	map = map_of({13, 4});
	ks_controller(KS_COMPLETE, 1, 0);
	EXPECT_NE(regmap_read(map, 1, &val), 0);
	ks_unmap(map);
}

} // namespace
