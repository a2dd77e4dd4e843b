// SPDX-License-Identifier: GPL-2.0
/*
 * The text of /proc/vmallocinfo: one line per area of the vmalloc space in
 * address order. vmap_area_lock is held from the first record to the end
 * of the read, so the list cannot change under the walk.
 */
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/seq_file.h>
#include <norva/spinlock.h>
#include <norva/vmalloc.h>

#include "vmalloc-internal.h"

extern "C" {

static void *s_start(struct seq_file *m, loff_t *pos) __acquires(&vmap_area_lock)
{
	loff_t n = *pos;
	struct list_head *p;

	spin_lock(&vmap_area_lock);
	list_for_each(p, &vmap_area_list)
		if (n-- == 0)
			return p;
	return NULL;
}

static void *s_next(struct seq_file *m, void *v, loff_t *pos)
{
	struct list_head *p = ((struct list_head *)v)->next;

	++*pos;
	return p == &vmap_area_list ? NULL : p;
}

static void s_stop(struct seq_file *m, void *v) __releases(&vmap_area_lock)
{
	spin_unlock(&vmap_area_lock);
}

static int s_show(struct seq_file *m, void *p)
{
	struct vmap_area *va = list_entry((struct list_head *)p, struct vmap_area, list);
	struct vm_struct *v = va->vm;

	/* Lazily freed areas and vm_map_ram ranges carry no vm_struct. */
	if (!(va->flags & VMAP_AREA_VM) || !v) {
		seq_printf(m, "0x%pK-0x%pK %7ld %s\n", (void *)va->va_start, (void *)va->va_end,
			   (long)(va->va_end - va->va_start),
			   va->flags & VMAP_AREA_LAZY_FREE ? "unpurged vm_area" : "vm_map_ram");
		return 0;
	}

	seq_printf(m, "0x%pK-0x%pK %7ld", v->addr, (char *)v->addr + v->size, (long)v->size);
	if (v->caller)
		seq_printf(m, " %pS", v->caller);
	if (v->nr_pages)
		seq_printf(m, " pages=%d", (int)v->nr_pages);
	if (v->phys_addr)
		seq_printf(m, " phys=%pa", &v->phys_addr);
	if (v->flags & VM_AREA_IOREMAP)
		seq_puts(m, " ioremap");
	if (v->flags & VM_AREA_ALLOC)
		seq_puts(m, " vmalloc");
	if (v->flags & VM_AREA_MAP)
		seq_puts(m, " vmap");
	if (v->flags & VM_AREA_USERMAP)
		seq_puts(m, " user");
	if (is_vmalloc_addr(v->pages))
		seq_puts(m, " vpages");
	seq_putc(m, '\n');
	return 0;
}

/* Registered as /proc/vmallocinfo (mode 0400) once proc exists. */
const struct seq_operations vmalloc_op = {
	.start = s_start,
	.stop = s_stop,
	.next = s_next,
	.show = s_show,
};

} /* extern "C" */
