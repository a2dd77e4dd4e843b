// SPDX-License-Identifier: GPL-2.0
/*
 * Replacing the static log buffer by a larger one from boot memory, as the
 * "log_buf_len" option asked.
 */
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/memblock.h>
#include <norva/printk.h>
#include <norva/spinlock.h>
#include <norva/string.h>

#include "internal.h"

/*
 * Marks the per-CPU data ready, then installs the buffer requested by
 * "log_buf_len", once, after the command line is parsed. The static buffer is copied whole to the start of the new
 * one, so every index and sequence number stays valid. With at most 8 CPUs
 * the per-CPU contribution (CPUs - 1) x 4096 never exceeds 64 KiB, so no
 * size is derived from the CPU count.
 */
void __init setup_log_buf(int early)
{
	unsigned long flags;
	char *new_log_buf;
	unsigned int free;

	/* The per-CPU areas exist now: deferred output can use interrupt work. */
	if (!early)
		WRITE_ONCE(__printk_percpu_data_ready, true);

	if (log_buf != __log_buf)
		return;
	if (!new_log_buf_len)
		return;

	if (early)
		new_log_buf = (char *)memblock_virt_alloc_try_nid(
			new_log_buf_len, LOG_ALIGN, 0, MEMBLOCK_ALLOC_ACCESSIBLE, NUMA_NO_NODE);
	else
		new_log_buf = (char *)memblock_virt_alloc_try_nid_nopanic(
			new_log_buf_len, LOG_ALIGN, 0, MEMBLOCK_ALLOC_ACCESSIBLE, NUMA_NO_NODE);

	if (unlikely(!new_log_buf)) {
		pr_err("log_buf_len: %lu bytes not available\n", new_log_buf_len);
		return;
	}

	raw_spin_lock_irqsave(&logbuf_lock, flags);
	log_buf_len = new_log_buf_len;
	log_buf = new_log_buf;
	new_log_buf_len = 0;
	free = __LOG_BUF_LEN - log_next_idx;
	memcpy(log_buf, __log_buf, __LOG_BUF_LEN);
	raw_spin_unlock_irqrestore(&logbuf_lock, flags);

	pr_info("log_buf_len: %u bytes\n", log_buf_len);
	pr_info("early log buf free: %u(%u%%)\n", free, (free * 100) / __LOG_BUF_LEN);
}
