// SPDX-License-Identifier: GPL-2.0
/*
 * The files that describe an address space: maps (one line per mapping),
 * smaps (the same with memory statistics), smaps_rollup (the statistics
 * summed), pagemap (one 64-bit entry per virtual page) and clear_refs
 * (clears accessed bits or resets the RSS high-water mark). There is no
 * swap, no transparent huge page and no soft-dirty tracking here.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/kdev_t.h>
#include <norva/kstrtox.h>
#include <norva/mm.h>
#include <norva/mmu_gather.h>
#include <norva/pagewalk.h>
#include <norva/ptrace.h>
#include <norva/rwsem.h>
#include <norva/sched/mm.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>
#include <asm/elf.h>
#include <asm/tlbflush.h>

#include "pid_entry.h"

struct proc_maps_private {
	struct inode *inode;
	struct task_struct *task;
	struct mm_struct *mm;
	struct vm_area_struct *tail_vma;
};

struct mem_size_stats {
	unsigned long resident, shared_clean, shared_dirty, private_clean, private_dirty;
	unsigned long referenced, anonymous, lazyfree, anonymous_thp, shmem_thp, swap;
	unsigned long shared_hugetlb, private_hugetlb;
	u64 pss, pss_locked, swap_pss;
	bool check_shmem_swap;
};

#define PSS_SHIFT 12

/* ---- Iteration over the mappings ---- */

static struct vm_area_struct *m_next_vma(struct proc_maps_private *priv,
					 struct vm_area_struct *vma)
{
	if (vma == priv->tail_vma)
		return nullptr;
	return vma->vm_next ? vma->vm_next : priv->tail_vma;
}

static void m_cache_vma(struct seq_file *m, struct vm_area_struct *vma)
{
	if (m->count < m->size)
		m->version = m_next_vma((struct proc_maps_private *)m->private_, vma) ?
				     vma->vm_end : (u64)-1;
}

static void vma_stop(struct proc_maps_private *priv) __no_thread_safety_analysis
{
	struct mm_struct *mm = priv->mm;

	up_read(&mm->mmap_sem);
	mmput(mm);
}

static void *m_start(struct seq_file *m, loff_t *ppos) __no_thread_safety_analysis
{
	struct proc_maps_private *priv = (struct proc_maps_private *)m->private_;
	unsigned long last_addr = (unsigned long)m->version;
	struct mm_struct *mm;
	struct vm_area_struct *vma;
	unsigned int pos = (unsigned int)*ppos;

	if (last_addr == (unsigned long)-1UL)
		return nullptr;
	priv->task = get_proc_task(priv->inode);
	if (!priv->task)
		return ERR_PTR(-ESRCH);
	mm = priv->mm;
	if (!mm || !mmget_not_zero(mm))
		return nullptr;
	if (down_read_killable(&mm->mmap_sem)) {
		mmput(mm);
		return ERR_PTR(-EINTR);
	}
	priv->tail_vma = get_gate_vma(mm);
	if (last_addr) {
		vma = find_vma(mm, last_addr - 1);
		if (vma && vma->vm_start <= last_addr)
			vma = m_next_vma(priv, vma);
		if (vma)
			return vma;
	}
	m->version = 0;
	if (pos < (unsigned int)mm->map_count) {
		for (vma = mm->mmap; pos; pos--) {
			m->version = vma->vm_start;
			vma = vma->vm_next;
		}
		return vma;
	}
	if (pos == (unsigned int)mm->map_count && priv->tail_vma)
		return priv->tail_vma;
	vma_stop(priv);
	return nullptr;
}

static void *m_next(struct seq_file *m, void *v, loff_t *pos) __no_thread_safety_analysis
{
	struct proc_maps_private *priv = (struct proc_maps_private *)m->private_;
	struct vm_area_struct *next;

	(*pos)++;
	next = m_next_vma(priv, (struct vm_area_struct *)v);
	if (!next)
		vma_stop(priv);
	return next;
}

static void m_stop(struct seq_file *m, void *v) __no_thread_safety_analysis
{
	struct proc_maps_private *priv = (struct proc_maps_private *)m->private_;

	if (!IS_ERR_OR_NULL(v))
		vma_stop(priv);
	if (priv->task) {
		put_task_struct(priv->task);
		priv->task = nullptr;
	}
}

static int proc_maps_open(struct inode *inode, struct file *file,
			  const struct seq_operations *ops, int psize)
{
	struct proc_maps_private *priv =
		(struct proc_maps_private *)__seq_open_private(file, ops, psize);

	if (!priv)
		return -ENOMEM;
	priv->inode = inode;
	priv->mm = proc_mem_open(inode, PTRACE_MODE_READ);
	if (IS_ERR(priv->mm)) {
		int err = PTR_ERR(priv->mm);

		seq_release_private(inode, file);
		return err;
	}
	return 0;
}

static int proc_map_release(struct inode *inode, struct file *file)
{
	struct seq_file *seq = (struct seq_file *)file->private_data;
	struct proc_maps_private *priv = (struct proc_maps_private *)seq->private_;

	if (priv->mm)
		mmdrop(priv->mm);
	return seq_release_private(inode, file);
}

/* ---- The mapping line ---- */

static void show_vma_header_prefix(struct seq_file *m, unsigned long start, unsigned long end,
				   unsigned long flags, unsigned long long pgoff, dev_t dev,
				   unsigned long ino)
{
	seq_setwidth(m, 25 + sizeof(void *) * 6 - 1);
	seq_printf(m, "%08lx-%08lx %c%c%c%c %08llx %02x:%02x %lu ", start, end,
		   flags & VM_READ ? 'r' : '-', flags & VM_WRITE ? 'w' : '-',
		   flags & VM_EXEC ? 'x' : '-', flags & VM_MAYSHARE ? 's' : 'p', pgoff, MAJOR(dev),
		   MINOR(dev), ino);
}

static struct file *vma_do_pr_or_file(struct vm_area_struct *vma)
{
	return vma->vm_prfile ? vma->vm_prfile : vma->vm_file;
}

static void show_map_vma(struct seq_file *m, struct vm_area_struct *vma)
{
	struct mm_struct *mm = vma->vm_mm;
	struct file *file = vma->vm_file;
	unsigned long long pgoff = 0;
	unsigned long ino = 0;
	dev_t dev = 0;
	const char *name = nullptr;

	if (file) {
		struct inode *inode;

		file = vma_do_pr_or_file(vma);
		inode = file_inode(file);
		dev = inode->i_sb->s_dev;
		ino = inode->i_ino;
		pgoff = ((unsigned long long)vma->vm_pgoff) << PAGE_SHIFT;
	}
	show_vma_header_prefix(m, vma->vm_start, vma->vm_end, vma->vm_flags, pgoff, dev, ino);
	if (file) {
		seq_pad(m, ' ');
		seq_file_path(m, file, "\n");
		goto done;
	}
	if (vma->vm_ops && vma->vm_ops->name) {
		name = vma->vm_ops->name(vma);
		if (name)
			goto done;
	}
	name = arch_vma_name(vma);
	if (!name) {
		if (!mm) {
			name = "[vdso]";
			goto done;
		}
		if (vma->vm_start <= mm->brk && vma->vm_end >= mm->start_brk) {
			name = "[heap]";
			goto done;
		}
		if (vma->vm_start <= mm->start_stack && vma->vm_end >= mm->start_stack)
			name = "[stack]";
	}
done:
	if (name) {
		seq_pad(m, ' ');
		seq_puts(m, name);
	}
	seq_putc(m, '\n');
}

static int show_map(struct seq_file *m, void *v)
{
	show_map_vma(m, (struct vm_area_struct *)v);
	m_cache_vma(m, (struct vm_area_struct *)v);
	return 0;
}

static const struct seq_operations proc_pid_maps_op = {
	.start = m_start,
	.stop = m_stop,
	.next = m_next,
	.show = show_map,
};

static int pid_maps_open(struct inode *inode, struct file *file)
{
	return proc_maps_open(inode, file, &proc_pid_maps_op, sizeof(struct proc_maps_private));
}

const struct file_operations proc_pid_maps_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = pid_maps_open,
	.release = proc_map_release,
};

/* ---- Statistics ---- */

static void smaps_account(struct mem_size_stats *mss, struct page *page, bool young, bool dirty,
			  bool locked)
{
	unsigned long size = PAGE_SIZE;

	if (PageAnon(page)) {
		mss->anonymous += size;
		if (!PageSwapBacked(page) && !dirty && !PageDirty(page))
			mss->lazyfree += size;
	}
	mss->resident += size;
	if (young || PageReferenced(page))
		mss->referenced += size;
	dirty = dirty || PageDirty(page);
	if (page_count(page) == 1 || page_mapcount(page) < 2) {
		if (dirty)
			mss->private_dirty += size;
		else
			mss->private_clean += size;
		mss->pss += (u64)size << PSS_SHIFT;
		if (locked)
			mss->pss_locked += (u64)size << PSS_SHIFT;
		return;
	}
	{
		int mapcount = page_mapcount(page);
		u64 pss = ((u64)PAGE_SIZE << PSS_SHIFT) / (u64)mapcount;

		if (dirty)
			mss->shared_dirty += PAGE_SIZE;
		else
			mss->shared_clean += PAGE_SIZE;
		mss->pss += pss;
		if (locked)
			mss->pss_locked += pss;
	}
}

static int smaps_pmd_range(pmd_t *pmd, unsigned long addr, unsigned long end,
			   struct mm_walk *walk)
{
	struct mem_size_stats *mss = (struct mem_size_stats *)walk->private_;
	struct vm_area_struct *vma = walk->vma;
	bool locked = !!(vma->vm_flags & VM_LOCKED);
	spinlock_t *ptl;
	pte_t *pte, *start;

	if (!pmd_table(*pmd))
		return 0;
	start = pte = pte_offset_map_lock(vma->vm_mm, pmd, addr, &ptl);
	for (; addr != end; pte++, addr += PAGE_SIZE) {
		pte_t entry = *pte;
		struct page *page;

		if (!pte_present(entry))
			continue;
		page = _vm_normal_page(vma, addr, entry, false);
		if (page)
			smaps_account(mss, page, pte_young(entry), pte_dirty(entry), locked);
	}
	pte_unmap_unlock(start, ptl);
	cond_resched();
	return 0;
}

static void smap_gather_stats(struct vm_area_struct *vma, struct mem_size_stats *mss)
{
	struct mm_walk smaps_walk = {};

	smaps_walk.pmd_entry = smaps_pmd_range;
	smaps_walk.mm = vma->vm_mm;
	smaps_walk.private_ = mss;
	walk_page_vma(vma, &smaps_walk);
}

static void show_val_kb(struct seq_file *m, const char *s, unsigned long num)
{
	seq_printf(m, "%s%8lu kB\n", s, num);
}

#define SEQ_PUT_KB(m, label, bytes) show_val_kb(m, label, (unsigned long)((bytes) >> 10))

static void __show_smap(struct seq_file *m, const struct mem_size_stats *mss)
{
	SEQ_PUT_KB(m, "Rss:            ", mss->resident);
	SEQ_PUT_KB(m, "Pss:            ", mss->pss >> PSS_SHIFT);
	SEQ_PUT_KB(m, "Shared_Clean:   ", mss->shared_clean);
	SEQ_PUT_KB(m, "Shared_Dirty:   ", mss->shared_dirty);
	SEQ_PUT_KB(m, "Private_Clean:  ", mss->private_clean);
	SEQ_PUT_KB(m, "Private_Dirty:  ", mss->private_dirty);
	SEQ_PUT_KB(m, "Referenced:     ", mss->referenced);
	SEQ_PUT_KB(m, "Anonymous:      ", mss->anonymous);
	SEQ_PUT_KB(m, "LazyFree:       ", mss->lazyfree);
	SEQ_PUT_KB(m, "AnonHugePages:  ", mss->anonymous_thp);
	SEQ_PUT_KB(m, "ShmemPmdMapped: ", mss->shmem_thp);
	SEQ_PUT_KB(m, "Shared_Hugetlb: ", mss->shared_hugetlb);
	seq_printf(m, "Private_Hugetlb: %7lu kB\n", mss->private_hugetlb >> 10);
	SEQ_PUT_KB(m, "Swap:           ", mss->swap);
	SEQ_PUT_KB(m, "SwapPss:        ", mss->swap_pss >> PSS_SHIFT);
	SEQ_PUT_KB(m, "Locked:         ", mss->pss_locked >> PSS_SHIFT);
}

static const char mnemonics[32][2] = {
	{ 'r', 'd' }, { 'w', 'r' }, { 'e', 'x' }, { 's', 'h' }, { 'm', 'r' }, { 'm', 'w' },
	{ 'm', 'e' }, { 'm', 's' }, { 'g', 'd' }, { 'u', 'm' }, { 'p', 'f' }, { 'd', 'w' },
	{ 'u', 'w' }, { 'l', 'o' }, { 'i', 'o' }, { 's', 'r' }, { 'r', 'r' }, { 'd', 'c' },
	{ 'd', 'e' }, { '?', '?' }, { 'a', 'c' }, { 'n', 'r' }, { 'h', 't' }, { 's', 'f' },
	{ 'a', 'r' }, { 'w', 'f' }, { 'd', 'd' }, { '?', '?' }, { 'm', 'm' }, { 'h', 'g' },
	{ 'n', 'h' }, { 'm', 'g' },
};

static void show_smap_vma_flags(struct seq_file *m, struct vm_area_struct *vma)
{
	seq_puts(m, "VmFlags: ");
	for (unsigned int i = 0; i < 32; i++) {
		if (vma->vm_flags & (1UL << i)) {
			seq_write(m, mnemonics[i], 2);
			seq_putc(m, ' ');
		}
	}
	seq_putc(m, '\n');
}

static int show_smap(struct seq_file *m, void *v)
{
	struct vm_area_struct *vma = (struct vm_area_struct *)v;
	struct mem_size_stats mss = {};

	smap_gather_stats(vma, &mss);
	show_map_vma(m, vma);
	SEQ_PUT_KB(m, "Size:           ", vma->vm_end - vma->vm_start);
	SEQ_PUT_KB(m, "KernelPageSize: ", PAGE_SIZE);
	SEQ_PUT_KB(m, "MMUPageSize:    ", PAGE_SIZE);
	__show_smap(m, &mss);
	/* No transparent huge pages back any mapping here. */
	seq_printf(m, "THPeligible:    %d\n", 0);
	show_smap_vma_flags(m, vma);
	m_cache_vma(m, vma);
	return 0;
}

static const struct seq_operations proc_pid_smaps_op = {
	.start = m_start,
	.stop = m_stop,
	.next = m_next,
	.show = show_smap,
};

static int pid_smaps_open(struct inode *inode, struct file *file)
{
	return proc_maps_open(inode, file, &proc_pid_smaps_op, sizeof(struct proc_maps_private));
}

const struct file_operations proc_pid_smaps_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = pid_smaps_open,
	.release = proc_map_release,
};

/*
 * The statistics of all mappings under one header. An address space with
 * no mapping has no first start address: -ESRCH, as for one that is gone.
 */
static int show_smaps_rollup(struct seq_file *m, void *v)
{
	struct proc_maps_private *priv = (struct proc_maps_private *)m->private_;
	struct mem_size_stats mss = {};
	struct mm_struct *mm;
	struct vm_area_struct *vma;
	unsigned long last_vma_end = 0;
	int ret = 0;

	priv->task = get_proc_task(priv->inode);
	if (!priv->task)
		return -ESRCH;
	mm = priv->mm;
	if (!mm || !mmget_not_zero(mm)) {
		ret = -ESRCH;
		goto out_put_task;
	}
	ret = down_read_killable(&mm->mmap_sem);
	if (ret)
		goto out_put_mm;
	if (!mm->mmap) {
		ret = -ESRCH;
		goto out_unlock;
	}
	for (vma = mm->mmap; vma; vma = vma->vm_next) {
		smap_gather_stats(vma, &mss);
		last_vma_end = vma->vm_end;
	}
	show_vma_header_prefix(m, mm->mmap->vm_start, last_vma_end, 0, 0, 0, 0);
	seq_pad(m, ' ');
	seq_puts(m, "[rollup]\n");
	__show_smap(m, &mss);
out_unlock:
	up_read(&mm->mmap_sem);
out_put_mm:
	mmput(mm);
out_put_task:
	put_task_struct(priv->task);
	priv->task = nullptr;
	return ret;
}

static int smaps_rollup_open(struct inode *inode, struct file *file)
{
	struct proc_maps_private *priv =
		(struct proc_maps_private *)kzalloc(sizeof(*priv), GFP_KERNEL);
	int ret;

	if (!priv)
		return -ENOMEM;
	ret = single_open(file, show_smaps_rollup, priv);
	if (ret)
		goto out_free;
	priv->inode = inode;
	priv->mm = proc_mem_open(inode, PTRACE_MODE_READ);
	if (IS_ERR(priv->mm)) {
		ret = PTR_ERR(priv->mm);
		single_release(inode, file);
		goto out_free;
	}
	return 0;
out_free:
	kfree(priv);
	return ret;
}

static int smaps_rollup_release(struct inode *inode, struct file *file)
{
	struct seq_file *seq = (struct seq_file *)file->private_data;
	struct proc_maps_private *priv = (struct proc_maps_private *)seq->private_;

	if (priv->mm)
		mmdrop(priv->mm);
	kfree(priv);
	return single_release(inode, file);
}

const struct file_operations proc_pid_smaps_rollup_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = smaps_rollup_open,
	.release = smaps_rollup_release,
};

/* ---- clear_refs ---- */

enum clear_refs_types {
	CLEAR_REFS_ALL = 1,
	CLEAR_REFS_ANON,
	CLEAR_REFS_MAPPED,
	CLEAR_REFS_SOFT_DIRTY,
	CLEAR_REFS_MM_HIWATER_RSS,
	CLEAR_REFS_LAST,
};

struct clear_refs_private {
	enum clear_refs_types type;
};

static int clear_refs_pmd_range(pmd_t *pmd, unsigned long addr, unsigned long end,
				struct mm_walk *walk)
{
	struct clear_refs_private *cp = (struct clear_refs_private *)walk->private_;
	struct vm_area_struct *vma = walk->vma;
	spinlock_t *ptl;
	pte_t *pte, *start;

	if (cp->type == CLEAR_REFS_SOFT_DIRTY || !pmd_table(*pmd))
		return 0;
	start = pte = pte_offset_map_lock(vma->vm_mm, pmd, addr, &ptl);
	for (; addr != end; pte++, addr += PAGE_SIZE) {
		pte_t ptent = *pte;
		struct page *page;

		if (!pte_present(ptent))
			continue;
		page = _vm_normal_page(vma, addr, ptent, false);
		if (!page)
			continue;
		if (pte_young(ptent)) {
			set_pte_at(vma->vm_mm, addr, pte, pte_mkold(ptent));
			flush_tlb_page(vma, addr);
		}
		ClearPageReferenced(page);
	}
	pte_unmap_unlock(start, ptl);
	cond_resched();
	return 0;
}

static int clear_refs_test_walk(unsigned long start, unsigned long end, struct mm_walk *walk)
{
	struct clear_refs_private *cp = (struct clear_refs_private *)walk->private_;
	struct vm_area_struct *vma = walk->vma;

	if (vma->vm_flags & VM_PFNMAP)
		return 1;
	if (cp->type == CLEAR_REFS_ANON && vma->vm_file)
		return 1;
	if (cp->type == CLEAR_REFS_MAPPED && !vma->vm_file)
		return 1;
	return 0;
}

static ssize_t clear_refs_write(struct file *file, const char __user *buf, size_t count,
				loff_t *ppos)
{
	struct task_struct *task;
	char buffer[13] = {};
	struct mm_struct *mm;
	int itype, rv;

	if (count > sizeof(buffer) - 1)
		count = sizeof(buffer) - 1;
	if (copy_from_user(buffer, buf, count))
		return -EFAULT;
	rv = kstrtoint(strim(buffer), 10, &itype);
	if (rv < 0)
		return rv;
	if (itype < CLEAR_REFS_ALL || itype >= CLEAR_REFS_LAST)
		return -EINVAL;
	task = get_proc_task(file_inode(file));
	if (!task)
		return -ESRCH;
	mm = get_task_mm(task);
	if (mm) {
		if (itype == CLEAR_REFS_MM_HIWATER_RSS) {
			if (down_write_killable(&mm->mmap_sem)) {
				count = (size_t)-EINTR;
				goto out_mm;
			}
			mm->hiwater_rss = get_mm_rss(mm);
			up_write(&mm->mmap_sem);
		} else {
			struct clear_refs_private cp = { (enum clear_refs_types)itype };
			struct mm_walk clear_refs_walk = {};
			struct mmu_gather tlb;

			clear_refs_walk.pmd_entry = clear_refs_pmd_range;
			clear_refs_walk.test_walk = clear_refs_test_walk;
			clear_refs_walk.mm = mm;
			clear_refs_walk.private_ = &cp;
			if (down_read_killable(&mm->mmap_sem)) {
				count = (size_t)-EINTR;
				goto out_mm;
			}
			tlb_gather_mmu(&tlb, mm, 0, (unsigned long)-1);
			walk_page_range(0, mm->highest_vm_end, &clear_refs_walk);
			tlb_finish_mmu(&tlb, 0, (unsigned long)-1);
			up_read(&mm->mmap_sem);
		}
out_mm:
		mmput(mm);
	}
	put_task_struct(task);
	return (ssize_t)count;
}

const struct file_operations proc_clear_refs_operations = {
	.llseek = noop_llseek,
	.write = clear_refs_write,
};

/* ---- pagemap ---- */

typedef struct {
	u64 pme;
} pagemap_entry_t;

struct pagemapread {
	int pos, len;
	pagemap_entry_t *buffer;
	bool show_pfn;
};

#define PAGEMAP_WALK_SIZE PMD_SIZE
#define PAGEMAP_WALK_MASK (PMD_MASK)
#define PM_ENTRY_BYTES sizeof(pagemap_entry_t)
#define PM_PFRAME_BITS 55
#define PM_PFRAME_MASK ((1ULL << PM_PFRAME_BITS) - 1)
#define PM_MMAP_EXCLUSIVE (1ULL << 56)
#define PM_FILE (1ULL << 61)
#define PM_SWAP (1ULL << 62)
#define PM_PRESENT (1ULL << 63)
#define PAGEMAP_ENTRIES 512
#define PM_END_OF_BUFFER 1

static int add_to_pagemap(pagemap_entry_t *pme, struct pagemapread *pm)
{
	pm->buffer[pm->pos++] = *pme;
	if (pm->pos >= pm->len)
		return PM_END_OF_BUFFER;
	return 0;
}

static int pagemap_pte_hole(unsigned long start, unsigned long end, struct mm_walk *walk)
{
	struct pagemapread *pm = (struct pagemapread *)walk->private_;
	pagemap_entry_t pme = { 0 };

	for (unsigned long addr = start; addr < end; addr += PAGE_SIZE) {
		int err = add_to_pagemap(&pme, pm);

		if (err)
			return err;
	}
	return 0;
}

static pagemap_entry_t pte_to_pagemap_entry(struct pagemapread *pm, struct vm_area_struct *vma,
					    unsigned long addr, pte_t pte)
{
	u64 frame = 0, flags = 0;
	struct page *page = nullptr;

	if (pte_present(pte)) {
		if (pm->show_pfn)
			frame = pte_pfn(pte);
		flags |= PM_PRESENT;
		page = _vm_normal_page(vma, addr, pte, false);
	}
	if (page && !PageAnon(page))
		flags |= PM_FILE;
	if (page && page_mapcount(page) == 1)
		flags |= PM_MMAP_EXCLUSIVE;
	return (pagemap_entry_t){ (frame & PM_PFRAME_MASK) | flags };
}

static int pagemap_pmd_range(pmd_t *pmdp, unsigned long addr, unsigned long end,
			     struct mm_walk *walk)
{
	struct vm_area_struct *vma = walk->vma;
	struct pagemapread *pm = (struct pagemapread *)walk->private_;
	spinlock_t *ptl;
	pte_t *pte, *orig_pte;
	int err = 0;

	if (!pmd_table(*pmdp))
		return pagemap_pte_hole(addr, end, walk);
	orig_pte = pte = pte_offset_map_lock(walk->mm, pmdp, addr, &ptl);
	for (; addr < end; pte++, addr += PAGE_SIZE) {
		pagemap_entry_t pme = pte_to_pagemap_entry(pm, vma, addr, *pte);

		err = add_to_pagemap(&pme, pm);
		if (err)
			break;
	}
	pte_unmap_unlock(orig_pte, ptl);
	cond_resched();
	return err;
}

static ssize_t pagemap_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct mm_struct *mm = (struct mm_struct *)file->private_data;
	struct pagemapread pm;
	struct mm_walk pagemap_walk = {};
	unsigned long src, svpfn, start_vaddr, end_vaddr;
	ssize_t copied = 0;
	int ret;

	if (!mm || !mmget_not_zero(mm))
		return 0;
	ret = -EINVAL;
	if ((*ppos % PM_ENTRY_BYTES) || (count % PM_ENTRY_BYTES))
		goto out_mm;
	ret = 0;
	if (!count)
		goto out_mm;
	pm.show_pfn = file_ns_capable(file, &init_user_ns, CAP_SYS_ADMIN);
	pm.len = PAGEMAP_ENTRIES;
	pm.buffer = (pagemap_entry_t *)kmalloc_array((size_t)pm.len, PM_ENTRY_BYTES, GFP_KERNEL);
	ret = -ENOMEM;
	if (!pm.buffer)
		goto out_mm;
	pagemap_walk.pmd_entry = pagemap_pmd_range;
	pagemap_walk.pte_hole = pagemap_pte_hole;
	pagemap_walk.mm = mm;
	pagemap_walk.private_ = &pm;

	src = (unsigned long)*ppos;
	svpfn = src / PM_ENTRY_BYTES;
	start_vaddr = svpfn << PAGE_SHIFT;
	end_vaddr = mm->task_size;
	if (svpfn > mm->task_size >> PAGE_SHIFT)
		start_vaddr = end_vaddr;
	ret = 0;
	while (count && start_vaddr < end_vaddr) {
		unsigned long end;
		size_t len;

		pm.pos = 0;
		end = (start_vaddr + PAGEMAP_WALK_SIZE) & PAGEMAP_WALK_MASK;
		if (end < start_vaddr || end > end_vaddr)
			end = end_vaddr;
		ret = down_read_killable(&mm->mmap_sem);
		if (ret)
			goto out_free;
		ret = walk_page_range(start_vaddr, end, &pagemap_walk);
		up_read(&mm->mmap_sem);
		start_vaddr = end;
		len = min(count, PM_ENTRY_BYTES * (size_t)pm.pos);
		if (copy_to_user(buf, pm.buffer, len)) {
			ret = -EFAULT;
			goto out_free;
		}
		copied += (ssize_t)len;
		buf += len;
		count -= len;
	}
	*ppos += copied;
	if (!ret || ret == PM_END_OF_BUFFER)
		ret = (int)copied;
out_free:
	kfree(pm.buffer);
out_mm:
	mmput(mm);
	return ret;
}

static int pagemap_open(struct inode *inode, struct file *file)
{
	struct mm_struct *mm = proc_mem_open(inode, PTRACE_MODE_READ);

	if (IS_ERR(mm))
		return PTR_ERR(mm);
	file->private_data = mm;
	return 0;
}

static int pagemap_release(struct inode *inode, struct file *file)
{
	struct mm_struct *mm = (struct mm_struct *)file->private_data;

	if (mm)
		mmdrop(mm);
	return 0;
}

const struct file_operations proc_pagemap_operations = {
	.llseek = mem_lseek,
	.read = pagemap_read,
	.open = pagemap_open,
	.release = pagemap_release,
};
