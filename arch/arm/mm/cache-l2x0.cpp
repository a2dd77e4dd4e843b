// SPDX-License-Identifier: GPL-2.0
/*
 * L2C-210/220/310 outer cache: the enable sequence (configure, unlock,
 * invalidate by way, enable), the line and way maintenance of the L2C-210
 * (also used by the L2C-310, whose line operations complete at once), the
 * L2C-310's revision-dependent set-up and errata work-arounds.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>

#include <asm/barrier.h>

#include "cache-l2x0.h"

#define CACHE_LINE_SIZE 32
#define CORTEX_A9_MASK 0xff00fff0
#define CORTEX_A9_ID 0x4100c090

static const struct l2c_init_data *l2x0_data;
static u32 l2x0_way_mask;
static u32 l2x0_size;
static unsigned int sync_reg_offset = L2X0_CACHE_SYNC;
/* Serialises the debug-register sequences of the errata paths. */
static DEFINE_RAW_SPINLOCK(l2x0_lock);

struct l2x0_regs l2x0_saved_regs;
bool l2x0_bresp_disable, l2x0_flz_disable;

/* Writes a secure-only register through the machine's hook, and only when it changes. */
static void l2c_write_sec(unsigned long val, unsigned int reg)
{
	if (val == l2c_read(reg))
		return;
	if (outer_cache.write_sec)
		outer_cache.write_sec(val, reg);
	else
		l2c_write((u32)val, reg);
}

static void l2c_wait_mask(unsigned int reg, u32 mask)
{
	while (l2c_read(reg) & mask)
		cpu_relax();
}

static void __l2c_op_way(unsigned int reg)
{
	l2c_write(l2x0_way_mask, reg);
	l2c_wait_mask(reg, l2x0_way_mask);
}

static void l2c_unlock(unsigned num_lock)
{
	for (unsigned i = 0; i < num_lock; i++) {
		l2c_write(0, L2X0_LOCKDOWN_WAY_D_BASE + i * L2X0_LOCKDOWN_STRIDE);
		l2c_write(0, L2X0_LOCKDOWN_WAY_I_BASE + i * L2X0_LOCKDOWN_STRIDE);
	}
}

static void l2c_configure(void)
{
	l2c_write_sec(l2x0_saved_regs.aux_ctrl, L2X0_AUX_CTRL);
}

static void l2c_enable(unsigned num_lock)
{
	unsigned long flags;

	if (outer_cache.configure)
		outer_cache.configure(&l2x0_saved_regs);
	else
		l2x0_data->configure();
	l2x0_data->unlock(num_lock);

	local_irq_save(flags);
	__l2c_op_way(L2X0_INV_WAY);
	l2c_write(0, sync_reg_offset);
	l2c_wait_mask(sync_reg_offset, 1);
	local_irq_restore(flags);

	l2c_write_sec(1, L2X0_CTRL);
}

static void l2c_save(void)
{
	l2x0_saved_regs.aux_ctrl = l2c_read(L2X0_AUX_CTRL);
}

static void l2c_resume(void)
{
	if (!(l2c_read(L2X0_CTRL) & 1))
		l2c_enable(l2x0_data->num_lock);
}

/* ---- L2C-210 maintenance ---- */

static void __l2c210_cache_sync(void)
{
	l2c_write(0, sync_reg_offset);
}

static void __l2c210_op_pa_range(unsigned int reg, unsigned long start, unsigned long end)
{
	while (start < end) {
		l2c_write((u32)start, reg);
		start += CACHE_LINE_SIZE;
	}
}

static void l2c210_inv_range(unsigned long start, unsigned long end)
{
	/* Partial lines may hold data outside the range: write them back, do not discard. */
	if (start & (CACHE_LINE_SIZE - 1)) {
		start &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
		l2c_write((u32)start, L2X0_CLEAN_INV_LINE_PA);
		start += CACHE_LINE_SIZE;
	}
	if (end & (CACHE_LINE_SIZE - 1)) {
		end &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
		l2c_write((u32)end, L2X0_CLEAN_INV_LINE_PA);
	}
	__l2c210_op_pa_range(L2X0_INV_LINE_PA, start, end);
	__l2c210_cache_sync();
}

static void l2c210_clean_range(unsigned long start, unsigned long end)
{
	start &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
	__l2c210_op_pa_range(L2X0_CLEAN_LINE_PA, start, end);
	__l2c210_cache_sync();
}

static void l2c210_flush_range(unsigned long start, unsigned long end)
{
	start &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
	__l2c210_op_pa_range(L2X0_CLEAN_INV_LINE_PA, start, end);
	__l2c210_cache_sync();
}

static void l2c210_flush_all(void)
{
	BUG_ON(!irqs_disabled());
	__l2c_op_way(L2X0_CLEAN_INV_WAY);
	__l2c210_cache_sync();
}

static void l2c210_sync(void)
{
	__l2c210_cache_sync();
}

static void l2c_disable(void)
{
	/* The installed operation: it carries the revision's errata work-arounds. */
	outer_cache.flush_all();
	l2c_write_sec(0, L2X0_CTRL);
	dsb(st);
}

const struct l2c_init_data l2c210_data __initconst = {
	.type = "L2C-210",
	.way_size_0 = 8192,
	.num_lock = 1,
	.enable = l2c_enable,
	.save = l2c_save,
	.configure = l2c_configure,
	.unlock = l2c_unlock,
	.outer_cache = {
		.inv_range = l2c210_inv_range,
		.clean_range = l2c210_clean_range,
		.flush_range = l2c210_flush_range,
		.flush_all = l2c210_flush_all,
		.disable = l2c_disable,
		.sync = l2c210_sync,
		.resume = l2c_resume,
	},
};

/* ---- L2C-220: its maintenance runs in the background; each write waits for the last ---- */

static void l2c220_op_way(unsigned int reg)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&l2x0_lock, flags);
	__l2c_op_way(reg);
	l2c_write(0, L2X0_CACHE_SYNC);
	l2c_wait_mask(L2X0_CACHE_SYNC, 1);
	raw_spin_unlock_irqrestore(&l2x0_lock, flags);
}

/* Issues lines of [start, end) in blocks of 4 KiB, dropping the lock between blocks. */
static void l2c220_op_pa_range(unsigned int reg, unsigned long start, unsigned long end)
	__no_thread_safety_analysis
{
	unsigned long flags;

	raw_spin_lock_irqsave(&l2x0_lock, flags);
	while (start < end) {
		unsigned long blk_end = start + min(end - start, 4096UL);

		while (start < blk_end) {
			l2c_wait_mask(reg, 1);
			l2c_write((u32)start, reg);
			start += CACHE_LINE_SIZE;
		}
		if (blk_end < end) {
			raw_spin_unlock_irqrestore(&l2x0_lock, flags);
			raw_spin_lock_irqsave(&l2x0_lock, flags);
		}
	}
	l2c_wait_mask(reg, 1);
	l2c_write(0, L2X0_CACHE_SYNC);
	l2c_wait_mask(L2X0_CACHE_SYNC, 1);
	raw_spin_unlock_irqrestore(&l2x0_lock, flags);
}

static void l2c220_inv_range(unsigned long start, unsigned long end)
{
	if ((start | end) & (CACHE_LINE_SIZE - 1)) {
		unsigned long flags;

		raw_spin_lock_irqsave(&l2x0_lock, flags);
		if (start & (CACHE_LINE_SIZE - 1)) {
			start &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
			l2c_write((u32)start, L2X0_CLEAN_INV_LINE_PA);
			start += CACHE_LINE_SIZE;
		}
		if (end & (CACHE_LINE_SIZE - 1)) {
			end &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
			l2c_wait_mask(L2X0_CLEAN_INV_LINE_PA, 1);
			l2c_write((u32)end, L2X0_CLEAN_INV_LINE_PA);
		}
		raw_spin_unlock_irqrestore(&l2x0_lock, flags);
	}
	l2c220_op_pa_range(L2X0_INV_LINE_PA, start, end);
}

static void l2c220_clean_range(unsigned long start, unsigned long end)
{
	start &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
	if (end - start >= l2x0_size)
		l2c220_op_way(L2X0_CLEAN_WAY);
	else
		l2c220_op_pa_range(L2X0_CLEAN_LINE_PA, start, end);
}

static void l2c220_flush_range(unsigned long start, unsigned long end)
{
	start &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
	if (end - start >= l2x0_size)
		l2c220_op_way(L2X0_CLEAN_INV_WAY);
	else
		l2c220_op_pa_range(L2X0_CLEAN_INV_LINE_PA, start, end);
}

static void l2c220_flush_all(void)
{
	l2c220_op_way(L2X0_CLEAN_INV_WAY);
}

static void l2c220_sync(void)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&l2x0_lock, flags);
	l2c_write(0, L2X0_CACHE_SYNC);
	l2c_wait_mask(L2X0_CACHE_SYNC, 1);
	raw_spin_unlock_irqrestore(&l2x0_lock, flags);
}

static void l2c220_unlock(unsigned num_lock)
{
	if (l2c_read(L2X0_AUX_CTRL) & L310_AUX_CTRL_NS_LOCKDOWN)
		l2c_unlock(num_lock);
}

static void l2c220_enable(unsigned num_lock)
{
	/* The enable sequence writes the lockdown registers. */
	l2x0_saved_regs.aux_ctrl |= L310_AUX_CTRL_NS_LOCKDOWN;
	l2c_enable(num_lock);
}

const struct l2c_init_data l2c220_data __initconst = {
	.type = "L2C-220",
	.way_size_0 = 8192,
	.num_lock = 1,
	.enable = l2c220_enable,
	.save = l2c_save,
	.configure = l2c_configure,
	.unlock = l2c220_unlock,
	.outer_cache = {
		.inv_range = l2c220_inv_range,
		.clean_range = l2c220_clean_range,
		.flush_range = l2c220_flush_range,
		.flush_all = l2c220_flush_all,
		.disable = l2c_disable,
		.sync = l2c220_sync,
		.resume = l2c_resume,
	},
};

/* ---- L2C-310 ---- */

static u32 l2c310_rev(void)
{
	return l2c_read(L2X0_CACHE_ID) & L2X0_CACHE_ID_RTL_MASK;
}

static void l2c310_save(void)
{
	u32 rev = l2c310_rev();

	l2x0_saved_regs.aux_ctrl = l2c_read(L2X0_AUX_CTRL);
	l2x0_saved_regs.tag_latency = l2c_read(L310_TAG_LATENCY_CTRL);
	l2x0_saved_regs.data_latency = l2c_read(L310_DATA_LATENCY_CTRL);
	l2x0_saved_regs.filter_end = l2c_read(L310_ADDR_FILTER_END);
	l2x0_saved_regs.filter_start = l2c_read(L310_ADDR_FILTER_START);
	if (rev >= L310_CACHE_ID_RTL_R2P0)
		l2x0_saved_regs.prefetch_ctrl = l2c_read(L310_PREFETCH_CTRL);
	if (rev >= L310_CACHE_ID_RTL_R3P0)
		l2x0_saved_regs.pwr_ctrl = l2c_read(L310_POWER_CTRL);
}

static void l2c310_configure(void)
{
	u32 rev = l2c310_rev();

	l2c_write_sec(l2x0_saved_regs.aux_ctrl, L2X0_AUX_CTRL);
	l2c_write_sec(l2x0_saved_regs.tag_latency, L310_TAG_LATENCY_CTRL);
	l2c_write_sec(l2x0_saved_regs.data_latency, L310_DATA_LATENCY_CTRL);
	/* The end first: the start register holds the filter's enable bit. */
	l2c_write_sec(l2x0_saved_regs.filter_end, L310_ADDR_FILTER_END);
	l2c_write_sec(l2x0_saved_regs.filter_start, L310_ADDR_FILTER_START);
	if (rev >= L310_CACHE_ID_RTL_R2P0)
		l2c_write_sec(l2x0_saved_regs.prefetch_ctrl, L310_PREFETCH_CTRL);
	if (rev >= L310_CACHE_ID_RTL_R3P0)
		l2c_write_sec(l2x0_saved_regs.pwr_ctrl, L310_POWER_CTRL);
}

static void l2c310_unlock(unsigned num_lock)
{
	if (l2c_read(L2X0_AUX_CTRL) & L310_AUX_CTRL_NS_LOCKDOWN)
		l2c_unlock(num_lock);
}

static void l2c310_enable(unsigned num_lock)
{
	u32 rev = l2c310_rev();
	bool cortex_a9 = (l2c_read_cpuid_id() & CORTEX_A9_MASK) == CORTEX_A9_ID;
	u32 aux = (u32)l2x0_saved_regs.aux_ctrl;

	if (rev >= L310_CACHE_ID_RTL_R2P0) {
		if (cortex_a9 && !l2x0_bresp_disable) {
			aux |= L310_AUX_CTRL_EARLY_BRESP;
			pr_info("L2C-310 enabling early BRESP for Cortex-A9\n");
		} else if (aux & L310_AUX_CTRL_EARLY_BRESP) {
			pr_warn("L2C-310 early BRESP only supported with Cortex-A9\n");
			aux &= ~L310_AUX_CTRL_EARLY_BRESP;
		}
	}
	/*
	 * Full line of zeros needs the Cortex-A9's own auxiliary control bit too,
	 * which this image's processors (no A9 passes the LPAE check) do not have.
	 */
	if (!cortex_a9 || l2x0_flz_disable) {
		if (aux & (L310_AUX_CTRL_FULL_LINE_ZERO | L310_AUX_CTRL_EARLY_BRESP)) {
			pr_err("L2C-310: disabling Cortex-A9 specific feature bits\n");
			aux &= ~(L310_AUX_CTRL_FULL_LINE_ZERO | L310_AUX_CTRL_EARLY_BRESP);
		}
	}
	l2x0_saved_regs.aux_ctrl = aux | L310_AUX_CTRL_NS_LOCKDOWN;
	l2c_enable(num_lock);

	aux = l2c_read(L2X0_AUX_CTRL);
	if (aux & (L310_AUX_CTRL_DATA_PREFETCH | L310_AUX_CTRL_INSTR_PREFETCH)) {
		u32 prefetch = l2c_read(L310_PREFETCH_CTRL);

		pr_info("L2C-310 %s%s prefetch enabled, offset %u lines\n",
			aux & L310_AUX_CTRL_INSTR_PREFETCH ? "I" : "",
			aux & L310_AUX_CTRL_DATA_PREFETCH ? "D" : "",
			(prefetch & L310_PREFETCH_CTRL_OFFSET_MASK) + 1);
	}
	if (rev >= L310_CACHE_ID_RTL_R3P0) {
		u32 power_ctrl = l2c_read(L310_POWER_CTRL);

		pr_info("L2C-310 dynamic clock gating %sabled, standby mode %sabled\n",
			power_ctrl & L310_DYNAMIC_CLK_GATING_EN ? "en" : "dis",
			power_ctrl & L310_STNDBY_MODE_EN ? "en" : "dis");
	}
}

static void l2c310_set_debug(unsigned long val)
{
	l2c_write_sec(val, L2X0_DEBUG_CTRL);
}

static void l2c310_inv_range_erratum(unsigned long start, unsigned long end)
{
	if ((start | end) & (CACHE_LINE_SIZE - 1)) {
		unsigned long flags;

		/* A combined clean and invalidate fails to invalidate clean lines here. */
		raw_spin_lock_irqsave(&l2x0_lock, flags);
		l2c310_set_debug(0x03);
		if (start & (CACHE_LINE_SIZE - 1)) {
			start &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
			l2c_write((u32)start, L2X0_CLEAN_LINE_PA);
			l2c_write((u32)start, L2X0_INV_LINE_PA);
			start += CACHE_LINE_SIZE;
		}
		if (end & (CACHE_LINE_SIZE - 1)) {
			end &= ~(unsigned long)(CACHE_LINE_SIZE - 1);
			l2c_write((u32)end, L2X0_CLEAN_LINE_PA);
			l2c_write((u32)end, L2X0_INV_LINE_PA);
		}
		l2c310_set_debug(0x00);
		raw_spin_unlock_irqrestore(&l2x0_lock, flags);
	}
	__l2c210_op_pa_range(L2X0_INV_LINE_PA, start, end);
	__l2c210_cache_sync();
}

static void l2c310_flush_range_erratum(unsigned long start, unsigned long end)
	__no_thread_safety_analysis
{
	unsigned long flags;

	raw_spin_lock_irqsave(&l2x0_lock, flags);
	while (start < end) {
		unsigned long blk_end = start + min(end - start, 4096UL);

		l2c310_set_debug(0x03);
		while (start < blk_end) {
			l2c_write((u32)start, L2X0_CLEAN_LINE_PA);
			l2c_write((u32)start, L2X0_INV_LINE_PA);
			start += CACHE_LINE_SIZE;
		}
		l2c310_set_debug(0x00);
		if (blk_end < end) {
			raw_spin_unlock_irqrestore(&l2x0_lock, flags);
			raw_spin_lock_irqsave(&l2x0_lock, flags);
		}
	}
	raw_spin_unlock_irqrestore(&l2x0_lock, flags);
	__l2c210_cache_sync();
}

static void l2c310_flush_all_erratum(void)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&l2x0_lock, flags);
	l2c310_set_debug(0x03);
	__l2c_op_way(L2X0_CLEAN_INV_WAY);
	l2c310_set_debug(0x00);
	__l2c210_cache_sync();
	raw_spin_unlock_irqrestore(&l2x0_lock, flags);
}

static void __init l2c310_fixup(u32 cache_id, struct outer_cache_fns *fns)
{
	unsigned int revision = cache_id & L2X0_CACHE_ID_RTL_MASK;
	const char *errata[8];
	unsigned n = 0;

	if (revision < L310_CACHE_ID_RTL_R2P0 && fns->inv_range == l2c210_inv_range) {
		fns->inv_range = l2c310_inv_range_erratum;
		fns->flush_range = l2c310_flush_range_erratum;
		errata[n++] = "588369";
	}
	if (revision >= L310_CACHE_ID_RTL_R2P0 && revision < L310_CACHE_ID_RTL_R3P1) {
		fns->flush_all = l2c310_flush_all_erratum;
		errata[n++] = "727915";
	}
	if (revision >= L310_CACHE_ID_RTL_R3P0 && revision < L310_CACHE_ID_RTL_R3P2) {
		u32 val = (u32)l2x0_saved_regs.prefetch_ctrl;

		if (val & L310_PREFETCH_CTRL_DBL_LINEFILL) {
			val &= ~L310_PREFETCH_CTRL_DBL_LINEFILL;
			l2x0_saved_regs.prefetch_ctrl = val;
			errata[n++] = "752271";
		}
	}
	if (revision == L310_CACHE_ID_RTL_R3P0) {
		sync_reg_offset = L2X0_DUMMY_REG;
		errata[n++] = "753970";
	}
	errata[n++] = "769419";

	pr_info("L2C-310 errat%s", n > 1 ? "a" : "um");
	for (unsigned i = 0; i < n; i++)
		pr_cont(" %s", errata[i]);
	pr_cont(" enabled\n");
}

static void l2c310_disable(void)
{
	l2c_disable();
}

static void l2c310_resume(void)
{
	l2c_resume();
}

#define L2C310_FNS                                                                  \
	.inv_range = l2c210_inv_range, .clean_range = l2c210_clean_range,           \
	.flush_range = l2c210_flush_range, .flush_all = l2c210_flush_all,           \
	.disable = l2c310_disable

const struct l2c_init_data l2c310_init_fns __initconst = {
	.type = "L2C-310",
	.way_size_0 = 8192,
	.num_lock = 8,
	.enable = l2c310_enable,
	.fixup = l2c310_fixup,
	.save = l2c310_save,
	.configure = l2c310_configure,
	.unlock = l2c310_unlock,
	.outer_cache = {L2C310_FNS, .sync = l2c210_sync, .resume = l2c310_resume},
};

/* ---- set-up ---- */

extern "C" {

int __init __l2c_init(const struct l2c_init_data *data, u32 aux_val, u32 aux_mask, u32 cache_id,
		      bool nosync)
{
	struct outer_cache_fns fns;
	unsigned way_size_bits, ways;
	u32 aux, old_aux;
	struct l2c_init_data *copy;

	/* The record lives in init data: keep a copy for the life of the system. */
	copy = (struct l2c_init_data *)kmemdup(data, sizeof(*data), GFP_KERNEL);
	if (!copy)
		return -ENOMEM;
	l2x0_data = copy;
	sync_reg_offset = L2X0_CACHE_SYNC;

	if (aux_val & aux_mask)
		pr_alert("L2C: platform provided aux values permit register corruption.\n");
	old_aux = aux = l2c_read(L2X0_AUX_CTRL);
	aux &= aux_mask;
	aux |= aux_val;
	if (old_aux != aux)
		pr_warn("L2C: DT/platform modifies aux control register: 0x%08x -> 0x%08x\n", old_aux,
			aux);

	switch (cache_id & L2X0_CACHE_ID_PART_MASK) {
	case L2X0_CACHE_ID_PART_L310:
		if ((aux_val | ~aux_mask) & (L2C_AUX_CTRL_WAY_SIZE_MASK | L310_AUX_CTRL_ASSOCIATIVITY_16))
			pr_warn("L2C: DT/platform tries to modify or specify cache size\n");
		ways = aux & L310_AUX_CTRL_ASSOCIATIVITY_16 ? 16 : 8;
		break;
	case L2X0_CACHE_ID_PART_L210:
	case L2X0_CACHE_ID_PART_L220:
		ways = (aux & L2X0_AUX_CTRL_ASSOC_MASK) >> L2X0_AUX_CTRL_ASSOC_SHIFT;
		break;
	default:
		ways = 8;
		break;
	}
	l2x0_way_mask = (1u << ways) - 1;
	way_size_bits = (aux & L2C_AUX_CTRL_WAY_SIZE_MASK) >> L2C_AUX_CTRL_WAY_SIZE_SHIFT;
	l2x0_size = ways * (data->way_size_0 << way_size_bits);

	fns = data->outer_cache;
	fns.write_sec = outer_cache.write_sec;
	fns.configure = outer_cache.configure;
	if (data->fixup)
		data->fixup(cache_id, &fns);
	if (nosync) {
		pr_info("L2C: disabling outer sync\n");
		fns.sync = nullptr;
	}

	/* A controller firmware enabled is left as it is: non-secure code cannot write it. */
	if (!(l2c_read(L2X0_CTRL) & 1)) {
		l2x0_saved_regs.aux_ctrl = aux;
		data->enable(data->num_lock);
	}
	outer_cache = fns;
	if (data->save)
		data->save();

	pr_info("%s cache controller enabled, %d ways, %d kB\n", data->type, ways, l2x0_size >> 10);
	pr_info("%s: CACHE_ID 0x%08x, AUX_CTRL 0x%08x\n", data->type, cache_id,
		l2c_read(L2X0_AUX_CTRL));
	return 0;
}

void __init l2x0_init(void __iomem *base, u32 aux_val, u32 aux_mask)
{
	const struct l2c_init_data *data;
	u32 cache_id;

	l2c_set_base(base);
	cache_id = l2c_read(L2X0_CACHE_ID);
	switch (cache_id & L2X0_CACHE_ID_PART_MASK) {
	case L2X0_CACHE_ID_PART_L220:
		data = &l2c220_data;
		break;
	case L2X0_CACHE_ID_PART_L310:
		data = &l2c310_init_fns;
		break;
	default:
		data = &l2c210_data;
		break;
	}
	/* The hardware's defaults, for the enable sequence to start from. */
	if (data->save)
		data->save();
	if (__l2c_init(data, aux_val, aux_mask, cache_id, false))
		pr_err("L2C: out of memory for the controller record\n");
}

} // extern "C"
