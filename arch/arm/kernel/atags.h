/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Internal to the architecture set-up: the boot data the entry code left,
 * the tag-list and device-tree halves of machine selection, and the
 * services of other subsystems that they call.
 */
#ifndef __ARM_KERNEL_ATAGS_H
#define __ARM_KERNEL_ATAGS_H

#include <norva/compiler.h>
#include <norva/types.h>

struct tag;
struct machine_desc;
struct smp_operations;

/* Size of the tag-list copy kept for /proc/atags. */
#define ATAGS_COPY_SIZE 1536

__BEGIN_DECLS

/* Left by the entry code: the machine number (r1) and the boot data (r2). */
extern unsigned int __machine_arch_type;
extern u32 __atags_pointer;

/* Tag-list boot. */
extern char default_command_line[];
extern unsigned char atags_copy[ATAGS_COPY_SIZE];
/* Parses a tag list: squashes mem tags when banks are known, saves and parses it. */
void arm_parse_tag_list(struct tag *tags);
/*
 * Length of a saved list through its end header (size 0), or 0 when it does
 * not begin with a core tag or does not end inside the size bytes.
 */
size_t atags_copy_length(const unsigned char *copy, size_t size);

/* Builds the logical map from /cpus for a boot CPU with this MPIDR (bits 23:0 used). */
void arm_dt_build_cpu_map(u32 boot_mpidr);

/* Boot-memory banks known so far (the tag path squashes its mem tags when there are some). */
phys_addr_t memblock_phys_mem_size(void);

__END_DECLS

#endif
