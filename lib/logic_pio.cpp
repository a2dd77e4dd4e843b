// SPDX-License-Identifier: GPL-2.0
/*
 * Logical port I/O ranges: registration with the overlap and space checks,
 * and the translations between logical ports, host and CPU addresses.
 */
#define pr_fmt(fmt) "LOGIC PIO: " fmt

#include <norva/completion.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/logic_pio.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/rculist.h>
#include <norva/sizes.h>

static LIST_HEAD(io_range_list);
static DEFINE_MUTEX(io_range_mutex);

/* Waiting for readers: a callback after a grace period completes the wait. */
struct pio_rcu_wait {
	struct rcu_head head;
	struct completion done;
};

static void pio_rcu_wakeme(struct rcu_head *head)
{
	complete(&container_of(head, struct pio_rcu_wait, head)->done);
}

static void pio_wait_for_readers(void)
{
	struct pio_rcu_wait w;

	init_completion(&w.done);
	call_rcu(&w.head, pio_rcu_wakeme);
	wait_for_completion(&w.done);
}

extern "C" {

int logic_pio_register_range(struct logic_pio_hwaddr *new_range)
{
	struct logic_pio_hwaddr *range;
	u64 start, end, mmio_end = 0, iio_sz = MMIO_UPPER_LIMIT;
	int ret = 0;

	if (!new_range || !new_range->fwnode || !new_range->size)
		return -EINVAL;

	start = new_range->hw_start;
	end = new_range->hw_start + new_range->size;

	mutex_lock(&io_range_mutex);
	list_for_each_entry_rcu(range, &io_range_list, list) {
		if (range->fwnode == new_range->fwnode) {
			ret = -EEXIST;
			goto end_register;
		}
		if (range->flags == LOGIC_PIO_CPU_MMIO && new_range->flags == LOGIC_PIO_CPU_MMIO) {
			/* memory-mapped host ranges must not overlap */
			if (start >= range->hw_start + range->size || end < range->hw_start) {
				mmio_end = range->io_start + range->size;
			} else {
				ret = -EFAULT;
				goto end_register;
			}
		} else if (range->flags == LOGIC_PIO_INDIRECT && new_range->flags == LOGIC_PIO_INDIRECT) {
			iio_sz += range->size;
		}
	}

	if (new_range->flags == LOGIC_PIO_CPU_MMIO) {
		if (mmio_end + new_range->size - 1 > MMIO_UPPER_LIMIT) {
			/* too big: see whether 64 KiB still fit */
			if (mmio_end + SZ_64K - 1 > MMIO_UPPER_LIMIT) {
				ret = -E2BIG;
				goto end_register;
			}
			new_range->size = SZ_64K;
			pr_warn("Requested IO range too big, new size set to 64K\n");
		}
		new_range->io_start = mmio_end;
	} else if (new_range->flags == LOGIC_PIO_INDIRECT) {
		if (iio_sz + new_range->size - 1 > IO_SPACE_LIMIT) {
			ret = -E2BIG;
			goto end_register;
		}
		new_range->io_start = iio_sz;
	} else {
		ret = -EINVAL;
		goto end_register;
	}

	list_add_tail_rcu(&new_range->list, &io_range_list);

end_register:
	mutex_unlock(&io_range_mutex);
	return ret;
}

void logic_pio_unregister_range(struct logic_pio_hwaddr *range)
{
	mutex_lock(&io_range_mutex);
	list_del_rcu(&range->list);
	mutex_unlock(&io_range_mutex);
	pio_wait_for_readers();
}

struct logic_pio_hwaddr *find_io_range_by_fwnode(struct fwnode_handle *fwnode)
{
	struct logic_pio_hwaddr *range, *found_range = NULL;

	rcu_read_lock();
	list_for_each_entry_rcu(range, &io_range_list, list) {
		if (range->fwnode == fwnode) {
			found_range = range;
			break;
		}
	}
	rcu_read_unlock();

	return found_range;
}

} /* extern "C" */

/* The range holding logical port pio, under RCU. */
static struct logic_pio_hwaddr *find_io_range(unsigned long pio)
{
	struct logic_pio_hwaddr *range, *found_range = NULL;

	rcu_read_lock();
	list_for_each_entry_rcu(range, &io_range_list, list) {
		if (pio >= range->io_start && pio < range->io_start + range->size) {
			found_range = range;
			break;
		}
	}
	rcu_read_unlock();

	if (!found_range)
		pr_err("PIO entry token 0x%lx invalid\n", pio);

	return found_range;
}

extern "C" {

u64 logic_pio_to_hwaddr(unsigned long pio)
{
	struct logic_pio_hwaddr *range;

	range = find_io_range(pio);
	if (range)
		return range->hw_start + pio - range->io_start;

	return (u64)~0ULL;
}

unsigned long logic_pio_trans_hwaddr(struct fwnode_handle *fwnode, u64 addr, u64 size)
{
	struct logic_pio_hwaddr *range;

	range = find_io_range_by_fwnode(fwnode);
	if (!range || range->flags == LOGIC_PIO_CPU_MMIO) {
		pr_err("IO range not found or invalid\n");
		return ~0UL;
	}
	if (range->size < size) {
		pr_err("resource size %pa cannot fit in IO range size %pa\n", &size, &range->size);
		return ~0UL;
	}
	return (unsigned long)(addr - range->hw_start + range->io_start);
}

unsigned long logic_pio_trans_cpuaddr(u64 addr)
{
	struct logic_pio_hwaddr *range;

	rcu_read_lock();
	list_for_each_entry_rcu(range, &io_range_list, list) {
		if (range->flags != LOGIC_PIO_CPU_MMIO)
			continue;
		if (addr >= range->hw_start && addr < range->hw_start + range->size) {
			unsigned long cpuaddr = (unsigned long)(addr - range->hw_start + range->io_start);

			rcu_read_unlock();
			return cpuaddr;
		}
	}
	rcu_read_unlock();

	pr_err("addr %pa not registered in io_range_list\n", &addr);

	return ~0UL;
}

} /* extern "C" */
