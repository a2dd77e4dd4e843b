// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the outer cache tests: the controller's registers as plain
 * memory behind the accessors, with every write logged by name. Background
 * operations (way and sync) complete at once: the model stores 0 for them.
 */
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include <asm/outercache.h>

#include "../../../arch/arm/mm/cache-l2x0.h"
#include "l2c_fixture.h"

/* Defined with the inner-cache code in the image. */
struct outer_cache_fns outer_cache;

static u32 kt_regs[0x1000 / 4];
static u32 kt_cpuid;
static char kt_log[16384];

static const struct {
	unsigned off;
	const char *name;
} kt_names[] = {
	{L2X0_CTRL, "CTRL"},
	{L2X0_AUX_CTRL, "AUX"},
	{L310_TAG_LATENCY_CTRL, "TAG"},
	{L310_DATA_LATENCY_CTRL, "DATA"},
	{L2X0_CACHE_SYNC, "SYNC"},
	{L2X0_DUMMY_REG, "DUMMY"},
	{L2X0_INV_LINE_PA, "INV"},
	{L2X0_INV_WAY, "INV_WAY"},
	{L2X0_CLEAN_LINE_PA, "CLEAN"},
	{L2X0_CLEAN_WAY, "CLEAN_WAY"},
	{L2X0_CLEAN_INV_LINE_PA, "CLEAN_INV"},
	{L2X0_CLEAN_INV_WAY, "CLEAN_INV_WAY"},
	{L310_ADDR_FILTER_START, "FSTART"},
	{L310_ADDR_FILTER_END, "FEND"},
	{L2X0_DEBUG_CTRL, "DEBUG"},
	{L310_PREFETCH_CTRL, "PREFETCH"},
	{L310_POWER_CTRL, "POWER"},
};

static bool kt_is_operation(unsigned off)
{
	return off == L2X0_CACHE_SYNC || off == L2X0_DUMMY_REG || (off >= 0x770 && off <= 0x7fc);
}

extern "C" {

void l2c_set_base(void __iomem *) {}

u32 l2c_read(unsigned int reg)
{
	return kt_regs[reg / 4];
}

void l2c_write(u32 val, unsigned int reg)
{
	size_t n = strlen(kt_log);
	const char *name = nullptr;

	for (const auto &e : kt_names)
		if (e.off == reg)
			name = e.name;
	if (name)
		snprintf(kt_log + n, sizeof(kt_log) - n, "%s=%x ", name, val);
	else if (reg >= L2X0_LOCKDOWN_WAY_D_BASE && reg < L2X0_LOCKDOWN_WAY_D_BASE + 0x40)
		snprintf(kt_log + n, sizeof(kt_log) - n, "LOCK%u=%x ", (reg - 0x900) / 4, val);
	else
		snprintf(kt_log + n, sizeof(kt_log) - n, "%x=%x ", reg, val);
	kt_regs[reg / 4] = kt_is_operation(reg) ? 0 : val;
}

u32 l2c_read_cpuid_id(void)
{
	return kt_cpuid;
}

void kt_l2c_reset(unsigned cache_id, unsigned aux, unsigned ctrl, unsigned cpuid)
{
	memset(kt_regs, 0, sizeof(kt_regs));
	kt_regs[L2X0_CACHE_ID / 4] = cache_id;
	kt_regs[L2X0_AUX_CTRL / 4] = aux;
	kt_regs[L2X0_CTRL / 4] = ctrl;
	kt_cpuid = cpuid;
	memset(&outer_cache, 0, sizeof(outer_cache));
	l2x0_bresp_disable = l2x0_flz_disable = false;
	kt_log[0] = '\0';
}

void kt_l2c_init(unsigned aux_val, unsigned aux_mask)
{
	l2x0_init(nullptr, aux_val, aux_mask);
}

const char *kt_l2c_writes(void) { return kt_log; }
void kt_l2c_clear(void) { kt_log[0] = '\0'; }
unsigned kt_l2c_reg(unsigned off) { return kt_regs[off / 4]; }

int kt_l2c_inv_range(unsigned long start, unsigned long end)
{
	if (!outer_cache.inv_range)
		return 0;
	outer_cache.inv_range(start, end);
	return 1;
}

int kt_l2c_flush_range(unsigned long start, unsigned long end)
{
	if (!outer_cache.flush_range)
		return 0;
	outer_cache.flush_range(start, end);
	return 1;
}

int kt_l2c_flush_all(void)
{
	unsigned long flags;

	if (!outer_cache.flush_all)
		return 0;
	/* The way operations run with interrupts off, as their callers arrange. */
	local_irq_save(flags);
	outer_cache.flush_all();
	local_irq_restore(flags);
	return 1;
}

int kt_l2c_sync(void)
{
	if (!outer_cache.sync)
		return 0;
	outer_cache.sync();
	return 1;
}

} // extern "C"
