// What the timer start-up tests share: the kernel-side calls (kside files)
// with host types, the test blobs, a register bank model and the fixture
// that loads the tree and its clocks once.
#ifndef ARCHTIMER_HOST_H
#define ARCHTIMER_HOST_H

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host.h"
#include "mmio.h"

extern "C" {
int kt_load_tree(const void *blob);
const char *kt_probe(void);
int kt_resource(const char *path, int index, uint64_t *start, uint64_t *end);
void *kt_iomap(const char *path, int index);
long kt_request_and_map(const char *path, int index, const char *name, void **out);
void kt_iounmap(void *p);
void kt_clk_init(void);
long kt_clk_rate(const char *path, const char *name, int index);
int kt_clk_count(const char *path);
int kt_evtstrm_trigger(uint32_t rate);
uint32_t host_mmio_read(const volatile void *addr, unsigned int width);
}

constexpr int kEinval = 22, kEbusy = 16, kEnoent = 2, kEnomem = 12;

inline std::vector<unsigned char> load_dtb(const char *name)
{
	std::ifstream f(std::string(ARCHTIMER_DTB_DIR) + "/" + name + ".dtb", std::ios::binary);
	return {std::istreambuf_iterator<char>(f), {}};
}

// A register bank: reads return what was last written (or preset) per word.
struct regs : host_mmio_model {
	uint32_t value[64] = {};
	uint32_t read(uint64_t off, unsigned) override { return value[(off / 4) % 64]; }
	void write(uint64_t off, uint32_t v, unsigned) override { value[(off / 4) % 64] = v; }
};

// Loads timers.dts and registers its fixed clocks once per program.
class Timers : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		static std::vector<unsigned char> blob = load_dtb("timers");
		static bool loaded;
		ASSERT_FALSE(blob.empty());
		if (!loaded) {
			ASSERT_EQ(kt_load_tree(blob.data()), 0);
			kt_clk_init();
			loaded = true;
		}
	}
	void SetUp() override { host_log_clear(); }
};

#endif
