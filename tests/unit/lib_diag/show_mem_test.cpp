// The memory summary: the free-area lines per populated zone, then the
// page totals over the populated zones.
#include <vector>

#include <gtest/gtest.h>

#include "diag_host.h"

namespace {

TEST(ShowMem, SummaryOfPopulatedZones)
{
	std::vector<unsigned long> normal(test_max_order()), high(test_max_order());
	normal[0] = 3;
	normal[2] = 1;
	high[test_max_order() - 1] = 2;
	test_zone(0, 0, 0, nullptr);           // DMA: not populated
	test_zone(1, 60000, 59000, normal.data());
	test_zone(2, 4096, 4000, high.data());
	test_zone(3, 100, 100, nullptr);
	totalcma_pages = 16;
	host_log_clear();

	show_mem(0, nullptr);
	const std::string &log = host_log();
	EXPECT_EQ(0u, log.find("Mem-Info:\n")) << log;
	EXPECT_NE(std::string::npos,
		  log.find("Node 0 Normal: 3*4kB 0*8kB 1*16kB 0*32kB 0*64kB 0*128kB 0*256kB 0*512kB "
			   "0*1024kB 0*2048kB 0*4096kB 0*8192kB = 28kB\n"))
		<< log;
	EXPECT_NE(std::string::npos, log.find("Node 0 HighMem: 0*4kB")) << log;
	EXPECT_NE(std::string::npos, log.find(" 2*8192kB = 16384kB\n")) << log;
	EXPECT_NE(std::string::npos, log.find("Node 0 Movable: ")) << log;
	EXPECT_EQ(std::string::npos, log.find("DMA")) << log;
	EXPECT_NE(std::string::npos,
		  log.find("64196 pages RAM\n4196 pages HighMem/MovableOnly\n1096 pages reserved\n"
			   "16 pages cma reserved\n"))
		<< log;
	EXPECT_LT(log.find("Node 0 Movable"), log.find("pages RAM"));
}

} // namespace
