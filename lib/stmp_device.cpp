// SPDX-License-Identifier: GPL-2.0
/*
 * The soft-reset sequence of STMP-style register blocks: leave reset,
 * ungate the clock, enter reset (the block gates its clock when the reset
 * takes effect), then leave reset and ungate again.
 */
#include <norva/delay.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/io.h>
#include <norva/printk.h>
#include <norva/stmp_device.h>
#include <asm/delay.h>

/* Reads of the control register each poll may take. */
#define STMP_POLL_READS 0x400

/* Clears mask through the clear alias and polls it to 0: false on time-out. */
static bool stmp_clear_poll_bit(void __iomem *addr, u32 mask)
{
	int timeout = STMP_POLL_READS;

	writel(mask, (u8 __iomem *)addr + STMP_OFFSET_REG_CLR);
	udelay(1);
	while ((readl(addr) & mask) && --timeout)
		;
	return timeout != 0;
}

extern "C" int stmp_reset_block(void __iomem *reset_addr)
{
	int timeout = STMP_POLL_READS;

	if (!stmp_clear_poll_bit(reset_addr, STMP_MODULE_SFTRST))
		goto error;

	writel(STMP_MODULE_CLKGATE, (u8 __iomem *)reset_addr + STMP_OFFSET_REG_CLR);

	writel(STMP_MODULE_SFTRST, (u8 __iomem *)reset_addr + STMP_OFFSET_REG_SET);
	udelay(1);

	/* the reset has taken effect once the block gated its clock */
	while (!(readl(reset_addr) & STMP_MODULE_CLKGATE) && --timeout)
		;
	if (unlikely(!timeout))
		goto error;

	if (!stmp_clear_poll_bit(reset_addr, STMP_MODULE_SFTRST))
		goto error;
	if (!stmp_clear_poll_bit(reset_addr, STMP_MODULE_CLKGATE))
		goto error;

	return 0;

error:
	pr_err("%s(%p): module reset timeout\n", __func__, reset_addr);
	return -ETIMEDOUT;
}
EXPORT_SYMBOL(stmp_reset_block);
