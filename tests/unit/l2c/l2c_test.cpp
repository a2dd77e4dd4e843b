// The L2C outer cache controller: what its start-up writes, and which
// maintenance sequences each revision gets.
#include <gtest/gtest.h>

#include <string>

#include "l2c_fixture.h"

namespace {

constexpr unsigned kAux = 0x104;
constexpr unsigned kCortexA15 = 0x412fc0f1;
constexpr unsigned kCortexA9 = 0x413fc090;
constexpr unsigned kL310 = 0x410000c0;
constexpr unsigned kL220 = 0x41000080;
constexpr unsigned kEarlyBresp = 1u << 30;
constexpr unsigned kFullLineZero = 1u << 0;
constexpr unsigned kNsLockdown = 1u << 26;

std::string Writes() { return kt_l2c_writes(); }

size_t Count(const std::string &s, const std::string &what)
{
	size_t n = 0;
	for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
		n++;
	return n;
}

TEST(L2c310, EnableSequenceUnlocksInvalidatesSyncsThenEnables)
{
	// r3p0: the sync goes to the dummy register instead.
	kt_l2c_reset(kL310 | 0x05, 0x02020000, 0, kCortexA15);
	kt_l2c_init(0, ~0u);

	std::string expect = "AUX=6020000 ";
	for (int i = 0; i < 16; i++)
		expect += "LOCK" + std::to_string(i) + "=0 ";
	expect += "INV_WAY=ff DUMMY=0 CTRL=1 ";
	EXPECT_EQ(Writes(), expect);

	kt_l2c_clear();
	ASSERT_TRUE(kt_l2c_sync());
	EXPECT_EQ(Writes(), "DUMMY=0 ");
}

TEST(L2c310, AuxiliaryControlOutcome)
{
	struct Case {
		const char *name;
		unsigned cpuid, rev, reset_aux, aux_val, aux_mask, expect;
	} cases[] = {
		{"A9 gets early BRESP", kCortexA9, 0x05, 0x02020000, 0, ~0u,
		 0x02020000 | kEarlyBresp | kNsLockdown},
		{"no early BRESP before r2p0", kCortexA9, 0x02, 0x02020000, 0, ~0u,
		 0x02020000 | kNsLockdown},
		{"A15 drops the A9 bits asked for", kCortexA15, 0x05, 0x02020000,
		 kEarlyBresp | kFullLineZero, ~0u, 0x02020000 | kNsLockdown},
		{"the mask clears, the value sets", kCortexA15, 0x08, 0x02020000 | (1u << 22), 1u << 28,
		 ~(1u << 22), 0x02020000 | (1u << 28) | kNsLockdown},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		kt_l2c_reset(kL310 | c.rev, c.reset_aux, 0, c.cpuid);
		kt_l2c_init(c.aux_val, c.aux_mask);
		EXPECT_EQ(kt_l2c_reg(kAux), c.expect);
		EXPECT_NE(Writes().find("CTRL=1 "), std::string::npos);
	}
}

TEST(L2c310, AControllerFirmwareEnabledIsNotWrittenButIsUsed)
{
	kt_l2c_reset(kL310 | 0x08, 0x02020000, 1, kCortexA15);
	kt_l2c_init(kEarlyBresp, ~0u);
	EXPECT_EQ(Writes(), "");
	EXPECT_EQ(kt_l2c_reg(kAux), 0x02020000u);
	EXPECT_TRUE(kt_l2c_sync());
}

TEST(L2c310, MaintenanceByRevision)
{
	// Partial lines at both ends of an invalidation are written back, never dropped.
	const std::string plain_inv = "CLEAN_INV=1000 CLEAN_INV=1040 INV=1020 SYNC=0 ";
	const std::string erratum_inv =
		"DEBUG=3 CLEAN=1000 INV=1000 CLEAN=1040 INV=1040 DEBUG=0 INV=1020 SYNC=0 ";
	const std::string plain_flush_all = "CLEAN_INV_WAY=ff SYNC=0 ";
	const std::string erratum_flush_all = "DEBUG=3 CLEAN_INV_WAY=ff DEBUG=0 SYNC=0 ";
	struct Case {
		unsigned rev;
		const std::string &inv, &flush_all;
	} cases[] = {
		{0x00, erratum_inv, plain_flush_all},
		{0x02, erratum_inv, plain_flush_all},
		{0x04, plain_inv, erratum_flush_all},
		{0x06, plain_inv, plain_flush_all},
		{0x08, plain_inv, plain_flush_all},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE("revision " + std::to_string(c.rev));
		kt_l2c_reset(kL310 | c.rev, 0x02020000, 1, kCortexA15);
		kt_l2c_init(0, ~0u);
		kt_l2c_clear();
		ASSERT_TRUE(kt_l2c_inv_range(0x1010, 0x1050));
		EXPECT_EQ(Writes(), c.inv);
		kt_l2c_clear();
		ASSERT_TRUE(kt_l2c_flush_all());
		EXPECT_EQ(Writes(), c.flush_all);
	}
}

TEST(L2c310, ErratumFlushRangeWorksInBlocksAndAlignedInvalidationSkipsTheDebugDance)
{
	kt_l2c_reset(kL310 | 0x02, 0x02020000, 1, kCortexA15);
	kt_l2c_init(0, ~0u);
	kt_l2c_clear();
	ASSERT_TRUE(kt_l2c_flush_range(0, 8192));
	std::string w = Writes();
	EXPECT_EQ(Count(w, "DEBUG=3 "), 2u);
	EXPECT_EQ(Count(w, "CLEAN="), 256u);
	EXPECT_EQ(Count(w, "INV="), 256u);
	EXPECT_EQ(w.substr(w.size() - 15), "DEBUG=0 SYNC=0 ");
	EXPECT_NE(w.find("CLEAN=fe0 INV=fe0 DEBUG=0 DEBUG=3 CLEAN=1000 "), std::string::npos);

	kt_l2c_clear();
	ASSERT_TRUE(kt_l2c_inv_range(0x1000, 0x1040));
	EXPECT_EQ(Writes(), "INV=1000 INV=1020 SYNC=0 ");
}

TEST(L2c, WaysComeFromTheAuxiliaryControl)
{
	struct Case {
		unsigned id, aux;
		const char *inv_way;
	} cases[] = {
		{kL310, 0x02020000, "INV_WAY=ff "},
		{kL310, 0x02030000, "INV_WAY=ffff "},
		{kL220, 0x02020000 | (4u << 13), "INV_WAY=f "},
		{kL220, 0x02020000 | (8u << 13), "INV_WAY=ff "},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.inv_way);
		kt_l2c_reset(c.id | 0x08, c.aux, 0, kCortexA15);
		kt_l2c_init(0, ~0u);
		EXPECT_NE(Writes().find(c.inv_way), std::string::npos) << Writes();
	}
}

} // namespace
