/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Logical port I/O ranges: each host bridge's I/O port window gets a place
 * in one flat logical port space, [0, IO_SPACE_LIMIT]. Memory-mapped ranges
 * (reached through the CPU's PCI I/O window) are numbered from 0; indirect
 * ranges (accessed through their host's operations) after MMIO_UPPER_LIMIT.
 * The list is read under RCU and changed under io_range_mutex.
 */
#ifndef _NORVA_LOGIC_PIO_H
#define _NORVA_LOGIC_PIO_H

#include <norva/compiler.h>
#include <norva/fwnode.h>
#include <norva/io.h>
#include <norva/types.h>

enum {
	LOGIC_PIO_INDIRECT = 0, /* accessed through the host's operations */
	LOGIC_PIO_CPU_MMIO = 1, /* through the CPU's memory-mapped I/O window */
};

/* The memory-mapped part may use the whole logical space. */
#define MMIO_UPPER_LIMIT IO_SPACE_LIMIT

/* Accessors of an indirect host. */
struct logic_pio_host_ops {
	u32 (*in)(void *hostdata, unsigned long addr, size_t dwidth);
	void (*out)(void *hostdata, unsigned long addr, u32 val, size_t dwidth);
	u32 (*ins)(void *hostdata, unsigned long addr, void *buffer, size_t dwidth, unsigned int count);
	void (*outs)(void *hostdata, unsigned long addr, const void *buffer, size_t dwidth,
		     unsigned int count);
};

struct logic_pio_hwaddr {
	struct list_head list;
	struct fwnode_handle *fwnode; /* the owning host: identifies the range */
	u64 hw_start;                 /* in the host's address space */
	u64 io_start;                 /* logical port, assigned at registration */
	u64 size;
	unsigned long flags; /* LOGIC_PIO_* */
	void *hostdata;
	const struct logic_pio_host_ops *ops;
};

__BEGIN_DECLS
/* 0, -EINVAL, -EEXIST (host registered), -EFAULT (host ranges overlap), -E2BIG. Sleeps. */
[[nodiscard]] int logic_pio_register_range(struct logic_pio_hwaddr *newrange);
/* Removes range and waits for readers, after which the caller may free it. Sleeps. */
void logic_pio_unregister_range(struct logic_pio_hwaddr *range);
struct logic_pio_hwaddr *find_io_range_by_fwnode(struct fwnode_handle *fwnode);
/* The host address of a logical port, or all ones. */
u64 logic_pio_to_hwaddr(unsigned long pio);
/* The logical port of an indirect host's address, or all ones. */
unsigned long logic_pio_trans_hwaddr(struct fwnode_handle *fwnode, u64 hw_addr, u64 size);
/* The logical port of a CPU address in a memory-mapped range, or all ones. */
unsigned long logic_pio_trans_cpuaddr(u64 hw_addr);
__END_DECLS

#endif /* _NORVA_LOGIC_PIO_H */
