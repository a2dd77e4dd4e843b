// The soft reset of an STMP-style block, over a register model with the
// set and clear aliases: the access sequence, the clock gating on reset,
// and the time-out of each poll.
#include <vector>

#include <gtest/gtest.h>

#include "diag_host.h"
#include "mmio.h"

namespace {

constexpr uint32_t SFTRST = 1u << 31, CLKGATE = 1u << 30;
constexpr uint64_t BASE = 0x80010000;

struct StmpBlock : host_mmio_model {
	uint32_t ctrl = SFTRST | CLKGATE;
	bool gates_on_reset = true;   // the block gates its clock when reset takes effect
	bool sftrst_stuck = false;    // SFTRST never clears
	int reads = 0;
	std::vector<std::pair<uint64_t, uint32_t>> writes;

	uint32_t read(uint64_t offset, unsigned width) override
	{
		reads++;
		return offset == 0 ? ctrl : 0;
	}
	void write(uint64_t offset, uint32_t value, unsigned width) override
	{
		writes.push_back({offset, value});
		if (offset == 4)
			ctrl |= value;
		else if (offset == 8)
			ctrl &= ~(sftrst_stuck ? value & ~SFTRST : value);
		else if (offset == 12)
			ctrl ^= value;
		else
			ctrl = value;
		if ((ctrl & SFTRST) && gates_on_reset)
			ctrl |= CLKGATE;
	}
};

class Stmp : public ::testing::Test {
protected:
	StmpBlock block;
	void *regs = nullptr;

	void SetUp() override
	{
		host_mmio_attach(BASE, 0x1000, &block);
		regs = ioremap(BASE, 0x100);
		host_log_clear();
	}
	void TearDown() override
	{
		iounmap(regs);
		host_mmio_detach(&block);
	}
};

TEST_F(Stmp, ResetLeavesTheBlockRunning)
{
	EXPECT_EQ(0, stmp_reset_block(regs));
	EXPECT_EQ(0u, block.ctrl);
	std::vector<std::pair<uint64_t, uint32_t>> want = {
		{8, SFTRST}, {8, CLKGATE}, {4, SFTRST}, {8, SFTRST}, {8, CLKGATE}};
	EXPECT_EQ(want, block.writes);
	EXPECT_EQ("", host_log());
}

TEST_F(Stmp, TimeoutsAfter1024Reads)
{
	struct {
		const char *what;
		bool stuck, gates;
		int reads;
	} rows[] = {
		{"SFTRST never clears", true, true, 1024},
		// The first poll passes on its first read; the gate poll then runs out.
		{"clock never gates", false, false, 1 + 1024},
	};
	for (const auto &row : rows) {
		block = StmpBlock();
		block.sftrst_stuck = row.stuck;
		block.gates_on_reset = row.gates;
		host_log_clear();
		EXPECT_EQ(-110, stmp_reset_block(regs)) << row.what;
		EXPECT_EQ(row.reads, block.reads) << row.what;
		// Error level; the address is printed as %p prints it (hashed).
		EXPECT_EQ(0u, host_log().find("\0013stmp_reset_block(")) << row.what << ": " << host_log();
		EXPECT_NE(std::string::npos, host_log().find("): module reset timeout\n")) << row.what;
	}
}

} // namespace
