// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/io-readsb.S arch/arm/lib/io-readsw.S arch/arm/lib/io-readsl.S
// kernel: arch/arm/lib/io-writesb.S arch/arm/lib/io-writesw.S arch/arm/lib/io-writesl.S
// kernel: arch/arm/kernel/io.cpp arch/arm/mm/flush.cpp
/*
 * The string accessors against byte-wise references, for every count 0..64
 * at every buffer alignment 0..3 (the halfword forms also at odd
 * alignments), with guard bytes around the buffer.
 *
 * Reads come from a real data FIFO: the emulator's firmware-configuration
 * data register, which returns the next bytes of the selected item on each
 * read of its width. Its stream is read byte by byte for the reference; the
 * byte that follows a string read shows how many items the routine read.
 * Writes go to a plain memory word standing for the register: it must hold
 * the last item written (count n checks item n - 1), and count 0 leaves it
 * untouched.
 *
 * Also the shared-register read-modify-write and the byte-wise device
 * copies and fill, over plain memory with guards.
 */
#include "harness.h"
#include <asm/io.h>
#include <asm/outercache.h>

#define MAXCOUNT 64
#define GUARD 0xe7
#define FWCFG_DATA ((volatile void __iomem *)0x09020000)
#define FWCFG_SELECT ((volatile void __iomem *)0x09020008)
#define FWCFG_FILE_DIR 0x19

static u8 buf[4 * MAXCOUNT + 64] __attribute__((aligned(8)));
static u8 stream[4 * MAXCOUNT + 1];
static u8 data[4 * MAXCOUNT + 64] __attribute__((aligned(8)));

/* Restarts the FIFO at the first byte of the file directory. */
static void fifo_restart(void)
{
	__raw_writew(__builtin_bswap16(FWCFG_FILE_DIR), FWCFG_SELECT);
}

static void fifo_reference(void)
{
	fifo_restart();
	for (size_t i = 0; i < sizeof(stream); i++)
		stream[i] = __raw_readb(FWCFG_DATA);
}

/* The stream must not be constant, or it could not show ordering faults. */
ARCH_TEST(fifo_stream_varies)
{
	fifo_reference();
	int distinct = 0;
	for (size_t i = 1; i < sizeof(stream); i++)
		distinct += stream[i] != stream[i - 1];
	CHECK(distinct > 16);
}

/* Names the failing call: routine, count and buffer alignment. */
static void report(const char *name, size_t n, int a)
{
	arch_puts("    ");
	arch_puts(name);
	arch_puts(" count ");
	arch_puthex(n);
	arch_puts(" alignment ");
	arch_puthex(a);
}

typedef void (*reads_fn)(const volatile void __iomem *, void *, size_t);

static void check_reads(reads_fn fn, size_t width, const char *name)
{
	fifo_reference();
	for (size_t n = 0; n <= MAXCOUNT && !arch_failed(); n++)
		for (int a = 0; a < 4; a++) {
			u8 *p = buf + 16 + a;
			const size_t len = width * n;

			for (size_t i = 0; i < sizeof(buf); i++)
				buf[i] = GUARD;
			fifo_restart();
			fn(FWCFG_DATA, p, n);
			u8 next = __raw_readb(FWCFG_DATA);
			bool bad = next != stream[len];
			for (size_t i = 0; i < sizeof(buf); i++) {
				const u8 *q = buf + i;
				u8 want = q >= p && q < p + len ? stream[q - p] : GUARD;
				bad |= *q != want;
			}
			if (bad) {
				report(name, n, a);
				arch_puts(next != stream[len] ? ": wrong number of reads\n"
							      : ": wrong bytes\n");
				CHECK(!bad);
			}
		}
}

ARCH_TEST(readsb_every_count_and_alignment)
{
	check_reads(__raw_readsb, 1, "readsb");
}

ARCH_TEST(readsw_every_count_and_alignment)
{
	check_reads(__raw_readsw, 2, "readsw");
}

ARCH_TEST(readsl_every_count_and_alignment)
{
	check_reads(__raw_readsl, 4, "readsl");
}

typedef void (*writes_fn)(volatile void __iomem *, const void *, size_t);

static void check_writes(writes_fn fn, size_t width, const char *name)
{
	static u32 reg;

	for (size_t i = 0; i < sizeof(data); i++)
		data[i] = (u8)arch_random();
	for (size_t n = 0; n <= MAXCOUNT && !arch_failed(); n++)
		for (int a = 0; a < 4; a++) {
			const u8 *p = data + 16 + a;
			u8 copy[sizeof(data)];
			u32 want = 0x5a5a5a5a;

			for (size_t i = 0; i < sizeof(data); i++)
				copy[i] = data[i];
			reg = want;
			if (n) {
				want &= width == 4 ? 0 : width == 2 ? 0xffff0000 : 0xffffff00;
				for (size_t i = 0; i < width; i++)
					want |= (u32)p[width * (n - 1) + i] << (8 * i);
			}
			fn(&reg, p, n);
			bool bad = reg != want;
			for (size_t i = 0; i < sizeof(data); i++)
				bad |= copy[i] != data[i];
			if (bad) {
				report(name, n, a);
				arch_puts(": register ");
				arch_puthex(reg);
				arch_puts(" want ");
				arch_puthex(want);
				arch_puts("\n");
				CHECK(!bad);
			}
		}
}

ARCH_TEST(writesb_last_item_every_count_and_alignment)
{
	check_writes(__raw_writesb, 1, "writesb");
}

ARCH_TEST(writesw_last_item_every_count_and_alignment)
{
	check_writes(__raw_writesw, 2, "writesw");
}

ARCH_TEST(writesl_last_item_every_count_and_alignment)
{
	check_writes(__raw_writesl, 4, "writesl");
}

/* A misaligned source gives the same words as an aligned copy of it. */
ARCH_TEST(writesl_misaligned_equals_aligned)
{
	static u32 reg_a, reg_m;
	static u32 aligned[8];
	static u8 mis[40] __attribute__((aligned(4)));

	for (size_t i = 0; i < 8; i++)
		aligned[i] = arch_random();
	for (int k = 1; k < 4; k++)
		for (size_t n = 1; n <= 8; n++) {
			for (size_t i = 0; i < 4 * n; i++)
				mis[k + i] = (u8)(aligned[i / 4] >> (8 * (i % 4)));
			__raw_writesl(&reg_a, aligned, n);
			__raw_writesl(&reg_m, mis + k, n);
			CHECK_EQ(reg_m, reg_a);
			CHECK_EQ(reg_a, aligned[n - 1]);
		}
}

ARCH_TEST(atomic_io_modify_replaces_masked_bits)
{
	static const struct {
		u32 old, mask, set, want;
	} cases[] = {
		{0x11111111, 0x0000ff00, 0x1234abcd, 0x1111ab11},
		{0x11111111, 0, 0xffffffff, 0x11111111},
		{0x11111111, 0xffffffff, 0x1234abcd, 0x1234abcd},
		{0xf0f0f0f0, 0x0ff00ff0, 0x00ff00ff, 0xf0f0f0f0 ^ ((0xf0f0f0f0 ^ 0x00ff00ff) & 0x0ff00ff0)},
	};
	static u32 reg;

	for (const auto &c : cases) {
		reg = c.old;
		atomic_io_modify_relaxed(&reg, c.mask, c.set);
		CHECK_EQ(reg, c.want);
		reg = c.old;
		atomic_io_modify(&reg, c.mask, c.set);
		CHECK_EQ(reg, c.want);
	}
}

/* Every destination byte is the reference's, nothing outside [p, p + n). */
static void check_bytes(const u8 *p, size_t n, const u8 *want, u8 fill)
{
	for (size_t i = 0; i < sizeof(buf); i++) {
		const u8 *q = buf + i;
		CHECK_EQ(*q, q >= p && q < p + n ? (want ? want[q - p] : fill) : GUARD);
	}
}

ARCH_TEST(device_copies_and_fill_in_order)
{
	for (size_t i = 0; i < sizeof(data); i++)
		data[i] = (u8)arch_random();
	for (size_t n = 0; n <= MAXCOUNT; n += 5)
		for (int a = 0; a < 4; a++) {
			u8 *p = buf + 16 + a;
			for (size_t i = 0; i < sizeof(buf); i++)
				buf[i] = GUARD;
			_memcpy_toio(p, data + a, n);
			check_bytes(p, n, data + a, 0);
			/* Only the low byte of the value is written. */
			_memset_io(p, 0x1ff, n);
			check_bytes(p, n, nullptr, 0xff);
			for (size_t i = 0; i < sizeof(buf); i++)
				buf[i] = GUARD;
			_memcpy_fromio(p, data + 3 - a, n);
			check_bytes(p, n, data + 3 - a, 0);
		}
}

/*
 * The mandatory barriers end with the heavy barrier: the outer cache's
 * sync, then the SoC hook. The relaxed accessors and the read barrier
 * do without it.
 */
static char heavy_log[16];
static unsigned int heavy_len;

static void log_heavy(char c)
{
	if (heavy_len < sizeof(heavy_log) - 1)
		heavy_log[heavy_len++] = c;
	heavy_log[heavy_len] = 0;
}

static void outer_sync_stub(void) { log_heavy('o'); }
static void soc_mb_stub(void) { log_heavy('s'); }

ARCH_TEST(mandatory_barriers_run_the_heavy_barrier)
{
	static u32 reg;
	static const struct {
		const char *name;
		void (*op)(void);
		const char *want;
	} cases[] = {
		{"mb", [] { mb(); }, "os"},
		{"wmb", [] { wmb(); }, "os"},
		{"writel", [] { writel(1, &reg); }, "os"},
		{"writeb", [] { writeb(1, &reg); }, "os"},
		{"atomic_io_modify", [] { atomic_io_modify(&reg, 1, 1); }, "os"},
		{"_memset_io, 2 bytes", [] { _memset_io(&reg, 0, 2); }, "osos"},
		{"rmb", [] { rmb(); }, ""},
		{"readl", [] { (void)readl(&reg); }, ""},
		{"writel_relaxed", [] { writel_relaxed(1, &reg); }, ""},
	};

	outer_cache.sync = outer_sync_stub;
	soc_mb = soc_mb_stub;
	for (const auto &c : cases) {
		heavy_len = 0;
		heavy_log[0] = 0;
		c.op();
		if (!arch_streq(heavy_log, c.want)) {
			arch_puts("    ");
			arch_puts(c.name);
			arch_puts(": heavy barrier steps \"");
			arch_puts(heavy_log);
			arch_puts("\"\n");
			CHECK(false);
		}
	}
	outer_cache.sync = nullptr;
	heavy_len = 0;
	mb(); /* without an outer cache only the SoC hook */
	CHECK(arch_streq(heavy_log, "s"));
	soc_mb = nullptr;
	mb();
	CHECK_EQ(heavy_len, 1);
}
