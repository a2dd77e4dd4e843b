// SPDX-License-Identifier: GPL-2.0
/*
 * Machine selection from a tag list: the descriptor whose number the boot
 * loader passed in r1, the tag list at r2 (or the descriptor's default, or
 * a built-in one), and the handlers that turn each tag into kernel state.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/string.h>

#include <asm/mach/arch.h>
#include <asm/memory.h>
#include <asm/setup.h>
#include <asm/system_info.h>

#include "atags.h"

/* Root device and mount flags, owned by the root mount code. */
extern "C" {
extern int root_mountflags;
extern u32 ROOT_DEV;
}
#define MS_RDONLY 1

char default_command_line[COMMAND_LINE_SIZE] __initdata = "";

/* Used when no valid list is found: read-only root, 16 MiB at the start of RAM. */
static struct {
	struct tag_header hdr1;
	struct tag_core core;
	struct tag_header hdr2;
	struct tag_mem32 mem;
	struct tag_header hdr3;
} default_tags __initdata = {
	{tag_size(tag_core), ATAG_CORE},
	{1, 4096, 0xff},
	{tag_size(tag_mem32), ATAG_MEM},
	{16 * 1024 * 1024, 0},
	{0, ATAG_NONE},
};

extern "C" __init int parse_tag_core(const struct tag *tag)
{
	if (tag->hdr.size > 2) {
		if ((tag->u.core.flags & 1) == 0)
			root_mountflags &= ~MS_RDONLY;
		u32 dev = tag->u.core.rootdev;
		ROOT_DEV = (((dev >> 8) & 0xff) << 20) | (dev & 0xff);
	}
	return 0;
}

extern "C" __init int parse_tag_mem32(const struct tag *tag)
{
	return arm_add_memory(tag->u.mem.start, tag->u.mem.size);
}

extern "C" __init int parse_tag_serialnr(const struct tag *tag)
{
	system_serial_low = tag->u.serialnr.low;
	system_serial_high = tag->u.serialnr.high;
	return 0;
}

extern "C" __init int parse_tag_revision(const struct tag *tag)
{
	system_rev = tag->u.revision.rev;
	return 0;
}

extern "C" __init int parse_tag_cmdline(const struct tag *tag)
{
	/* Read no further than the tag itself, even when its string is unterminated. */
	size_t room = tag->hdr.size > 2 ? (tag->hdr.size - 2) * 4 : 0;

	if (room)
		strscpy(default_command_line, tag->u.cmdline.cmdline,
			min_t(size_t, room + 1, COMMAND_LINE_SIZE));
	else
		default_command_line[0] = '\0';
	return 0;
}

__tagtable(ATAG_CMDLINE, parse_tag_cmdline);
__tagtable(ATAG_REVISION, parse_tag_revision);
__tagtable(ATAG_SERIAL, parse_tag_serialnr);
__tagtable(ATAG_MEM, parse_tag_mem32);
__tagtable(ATAG_CORE, parse_tag_core);

/* Hands a tag to the first handler for its value; 0 when there is none. */
static int __init parse_tag(const struct tag *tag)
{
	const struct tagtable *t;

	for (t = __tagtable_begin; t < __tagtable_end; t++)
		if (tag->hdr.tag == t->tag) {
			t->parse(tag);
			break;
		}
	return t < __tagtable_end;
}

/* The banks registered before the list win: its mem tags become none tags. */
static void __init squash_mem_tags(struct tag *tag)
{
	for (; tag->hdr.size; tag = tag_next(tag))
		if (tag->hdr.tag == ATAG_MEM)
			tag->hdr.tag = ATAG_NONE;
}

static void __init parse_tags(const struct tag *t)
{
	for (; t->hdr.size; t = tag_next(t))
		if (!parse_tag(t))
			pr_warn("Ignoring unrecognised tag 0x%08x\n", t->hdr.tag);
}

extern "C" __init void arm_parse_tag_list(struct tag *tags)
{
	if (memblock_phys_mem_size())
		squash_mem_tags(tags);
	save_atags(tags);
	parse_tags(tags);
}

extern "C" __init const struct machine_desc *setup_machine_tags(phys_addr_t __atags_pointer,
								 unsigned int machine_nr)
{
	struct tag *tags = (struct tag *)&default_tags;
	const struct machine_desc *mdesc = NULL, *p;
	char *from = default_command_line;

	default_tags.mem.start = PHYS_OFFSET;

	for_each_machine_desc(p)
		if (machine_nr == p->nr) {
			pr_info("Machine: %s\n", p->name);
			mdesc = p;
			break;
		}
	if (!mdesc)
		return NULL;

	if (__atags_pointer)
		tags = (struct tag *)phys_to_virt(__atags_pointer);
	else if (mdesc->atag_offset)
		tags = (struct tag *)(PAGE_OFFSET + mdesc->atag_offset);

	if (tags->hdr.tag != ATAG_CORE) {
		early_print("Warning: Neither atags nor dtb found\n");
		tags = (struct tag *)&default_tags;
	}

	if (mdesc->fixup)
		mdesc->fixup(tags, &from);

	if (tags->hdr.tag == ATAG_CORE)
		arm_parse_tag_list(tags);

	strscpy(boot_command_line, from, COMMAND_LINE_SIZE);
	return mdesc;
}

/* ---- The saved list for /proc/atags. ---- */

unsigned char atags_copy[ATAGS_COPY_SIZE] __initdata;

/*
 * Keeps the list through its end tag, the rest of the copy zeroed: reading
 * a fixed size would run past a short list such as the built-in one. A list
 * that does not end inside the copy fills it (and is not exported).
 */
extern "C" __init void save_atags(const struct tag *tags)
{
	size_t len = atags_copy_length((const unsigned char *)tags, sizeof(atags_copy));

	if (!len)
		len = sizeof(atags_copy);
	memcpy(atags_copy, tags, len);
	memset(atags_copy + len, 0, sizeof(atags_copy) - len);
}

extern "C" size_t atags_copy_length(const unsigned char *copy, size_t size)
{
	size_t off = 0;

	/* Walk header by header, never past the copy: a list must end inside it. */
	while (off + sizeof(struct tag_header) <= size) {
		struct tag_header hdr;

		memcpy(&hdr, copy + off, sizeof(hdr));
		if (off == 0 && hdr.tag != ATAG_CORE)
			return 0;
		if (hdr.size == 0)
			return off + sizeof(hdr);
		if (hdr.size > (size - off) / 4)
			return 0;
		off += (size_t)hdr.size * 4;
	}
	return 0;
}
