// SPDX-License-Identifier: GPL-2.0
/*
 * Reading and writing the vmalloc space by address: areas with backing
 * pages are copied page piece by page piece through atomic mappings; holes
 * between areas, device areas and pieces without a page read as zeroes and
 * are not written.
 */
#include <norva/highmem.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/vmalloc.h>

#include "vmalloc-internal.h"

/*
 * Copies count bytes between buf and the mapped pages at addr, piece by
 * page piece; a piece without a page reads as zeroes and is not written.
 */
static void aligned_vcopy(char *buf, char *addr, unsigned long count, bool write)
{
	while (count) {
		unsigned long offset = offset_in_page(addr);
		unsigned long length = min_t(unsigned long, PAGE_SIZE - offset, count);
		struct page *p = vmalloc_to_page(addr);

		if (p) {
			char *map = (char *)kmap_atomic(p);

			if (write)
				memcpy(map + offset, buf, length);
			else
				memcpy(buf, map + offset, length);
			kunmap_atomic(map);
		} else if (!write) {
			memset(buf, 0, length);
		}
		addr += length;
		buf += length;
		count -= length;
	}
}

/*
 * Walks the areas in address order over [addr, addr + count): holes and
 * device areas are zero-filled (read) or skipped (write). Returns the bytes
 * passed over up to the end of the last area reached; *wrote tells whether
 * an area was written.
 */
static unsigned long vmalloc_copy(char *buf, char *addr, unsigned long count, bool write,
				  bool *wrote)
{
	struct vmap_area *va;
	char *buf_start = buf;

	spin_lock(&vmap_area_lock);
	list_for_each_entry(va, &vmap_area_list, list) {
		struct vm_struct *vm;
		char *vaddr;
		unsigned long n;

		if (!count)
			break;
		if (!(va->flags & VMAP_AREA_VM))
			continue;

		vm = va->vm;
		vaddr = (char *)vm->addr;
		if (addr >= vaddr + get_vm_area_size(vm))
			continue;

		/* The hole before this area. */
		if (vaddr > addr) {
			n = min_t(unsigned long, vaddr - addr, count);
			if (!write)
				memset(buf, 0, n);
			buf += n;
			addr += n;
			count -= n;
			if (!count)
				break;
		}

		n = min_t(unsigned long, vaddr + get_vm_area_size(vm) - addr, count);
		if (vm->flags & VM_AREA_IOREMAP) {
			if (!write)
				memset(buf, 0, n);
		} else {
			aligned_vcopy(buf, addr, n, write);
			*wrote |= write;
		}
		buf += n;
		addr += n;
		count -= n;
	}
	spin_unlock(&vmap_area_lock);

	return (unsigned long)(buf - buf_start);
}

extern "C" long vread(char *buf, char *addr, unsigned long count)
{
	unsigned long buflen = count;
	bool wrote = false;
	unsigned long done;

	/* A range that wraps ends at the top of the address space. */
	if ((unsigned long)addr + count < count)
		count = -(unsigned long)addr;

	done = vmalloc_copy(buf, addr, count, false, &wrote);
	if (!done)
		return 0;
	/* The rest of the buffer past the last area reads as zeroes. */
	memset(buf + done, 0, buflen - done);
	return (long)buflen;
}

extern "C" long vwrite(char *buf, char *addr, unsigned long count)
{
	unsigned long buflen = count;

	if ((unsigned long)addr + count < count)
		count = -(unsigned long)addr;

	bool wrote = false;

	vmalloc_copy(buf, addr, count, true, &wrote);
	return wrote ? (long)buflen : 0;
}
