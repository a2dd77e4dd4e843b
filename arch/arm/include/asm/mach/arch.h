/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Machine descriptors: one record per supported machine family, placed by
 * MACHINE_START / DT_MACHINE_START in ".arch.info.init" between
 * __arch_info_begin and __arch_info_end. The first is the generic
 * device-tree machine. Every descriptor of this image has nr = ~0.
 */
#ifndef __ASM_MACH_ARCH_H
#define __ASM_MACH_ARCH_H

#include <norva/compiler.h>
#include <norva/types.h>

struct tag;
struct pt_regs;
struct smp_operations;

/* The "hard" restart mode; a descriptor asking for another one overrides the system's. */
#define REBOOT_HARD 2

struct machine_desc {
	unsigned int nr;		/* machine number, ~0 for device-tree machines */
	const char *name;
	unsigned long atag_offset;	/* default tag list, from PAGE_OFFSET */
	const char *const *dt_compat;	/* NULL-terminated compatible strings */
	unsigned int nr_irqs;
	phys_addr_t dma_zone_size;
	unsigned int video_start;
	unsigned int video_end;
	unsigned char reserve_lp0 : 1;
	unsigned char reserve_lp1 : 1;
	unsigned char reserve_lp2 : 1;
	int reboot_mode;
	unsigned l2c_aux_val;
	unsigned l2c_aux_mask;
	void (*l2c_write_sec)(unsigned long, unsigned);
	const struct smp_operations *smp;
	bool (*smp_init)(void);
	void (*fixup)(struct tag *, char **);
	void (*dt_fixup)(void);
	long long (*pv_fixup)(void);
	void (*reserve)(void);
	void (*map_io)(void);
	void (*init_early)(void);
	void (*init_irq)(void);
	void (*init_time)(void);
	void (*init_machine)(void);
	void (*init_late)(void);
	void (*handle_irq)(struct pt_regs *);
	void (*restart)(int, const char *);
};

__BEGIN_DECLS

/* The chosen descriptor (set by setup_arch). */
extern const struct machine_desc *machine_desc;

extern const struct machine_desc __arch_info_begin[], __arch_info_end[];

/* Prints the descriptor table and stops the machine. */
__noreturn void dump_machine_table(void);

__END_DECLS

#define for_each_machine_desc(p) for (p = __arch_info_begin; p < __arch_info_end; p++)

/*
 * Defines a machine descriptor. Example usage:
 *   MACHINE_START(VEXPRESS, "Versatile Express") .map_io = v2m_map_io, MACHINE_END
 */
#define MACHINE_START(_type, _name)                                             \
	static const struct machine_desc __mach_desc_##_type __used              \
		__section(".arch.info.init") __aligned(__alignof__(struct machine_desc)) = {                     \
			.nr = ~0U,                                                 \
			.name = _name,

#define MACHINE_END };

/* Defines a device-tree machine descriptor: nr is ~0, matched by compatible. */
#define DT_MACHINE_START(_name, _namestr)                                       \
	static const struct machine_desc __mach_desc_##_name __used              \
		__section(".arch.info.init") __aligned(__alignof__(struct machine_desc)) = {                     \
			.nr = ~0U,                                                 \
			.name = _namestr,

#endif /* __ASM_MACH_ARCH_H */
