/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The page descriptor: one `struct page` per page frame, in the flat
 * memory map (mem_map). Its words are shared by the users of a page at
 * different times (free lists, page cache and anonymous memory, slab caches,
 * compound tails, page tables), so most fields sit in unions. The layout is
 * 32-bit: nine words, the same in the image and in the host tests.
 *
 *   word 0  flags (page flags in bits 0-20, zone index in bits 30-31)
 *   word 1  lru.next    | slab_list.next | next      | compound_head
 *   word 2  lru.prev    | slab_list.prev | pages, pobjects | compound_dtor, compound_order
 *   word 3  mapping     | slab_cache                 | compound_mapcount
 *   word 4  index       | freelist
 *   word 5  private_    | counters (inuse:16, objects:15, frozen:1)
 *   word 6  _mapcount / page_type
 *   word 7  _refcount
 *   word 8  mem_cgroup
 */
#ifndef _NORVA_MM_TYPES_H
#define _NORVA_MM_TYPES_H

#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/list.h>
#include <norva/mm_types_task.h>
#include <norva/rbtree.h>
#include <norva/rwsem.h>
#include <norva/spinlock_types.h>
#include <norva/stddef.h>
#include <norva/types.h>
#include <asm/mmu.h>
#include <asm/page.h>

struct address_space;
struct file;
struct kmem_cache;
struct mem_cgroup;
struct userfaultfd_ctx;
struct kioctx_table;

struct page {
	unsigned long flags; /* page flags and zone index; atomic bit updates */
	union {
		/* Free, page-cache, anonymous and per-CPU-list pages. */
		struct {
			/*
			 * A free block head on its free list, a page on a
			 * per-CPU list or on an LRU list.
			 */
			struct list_head lru;
			/*
			 * The file mapping, or the anon_vma with the low
			 * mapping-type bits set; NULL when free.
			 */
			struct address_space *mapping;
			/*
			 * Offset in the mapping; the recorded migrate type on
			 * a per-CPU list; ~0 for a reserve allocation.
			 */
			pgoff_t index;
			/* Order of a free block head; owner's data otherwise. */
			unsigned long private_; /* "private": a C++ keyword */
		};
		/* Slab pages. */
		struct {
			union {
				struct list_head slab_list; /* on a node list */
				struct {		    /* on a CPU's partial chain */
					struct page *next;  /* next partial slab */
					short pages;	    /* slabs from here to the end */
					short pobjects;	    /* free objects in them */
				};
			};
			struct kmem_cache *slab_cache; /* owner; shares mapping */
			void *freelist;		       /* first free object */
			union {
				unsigned long counters; /* the three fields as one word */
				struct {
					unsigned inuse : 16;
					unsigned objects : 15;
					unsigned frozen : 1;
				};
			};
		};
		/* Tail pages of a compound page. */
		struct {
			unsigned long compound_head; /* head address + 1 */
			/* First tail page only: */
			unsigned char compound_dtor;  /* index in compound_page_dtors */
			unsigned char compound_order; /* order of the whole block */
			atomic_t compound_mapcount;   /* mappings of the whole block - 1 */
		};
		/* Page-table pages. */
		struct {
			unsigned long _pt_pad_1;
			unsigned long _pt_pad_2;
			unsigned long _pt_pad_3;
			unsigned long _pt_pad_4;
			spinlock_t ptl; /* the split lock of this table */
		};
		/* Pages freed after a grace period (slab caches destroyed by RCU). */
		struct rcu_head rcu_head;
	};
	union {
		/*
		 * Mappings of the page - 1 (-1: not mapped). When the top four
		 * bits are all set the word is a page type instead: one type
		 * bit cleared (Buddy, Balloon, Kmemcg, Table).
		 */
		atomic_t _mapcount;
		unsigned int page_type;
	};
	atomic_t _refcount;		/* references; 0 while free */
	struct mem_cgroup *mem_cgroup;	/* NULL at free and allocation */
};

static_assert(sizeof(struct page) == 36);
static_assert(offsetof(struct page, slab_cache) == offsetof(struct page, mapping));
static_assert(offsetof(struct page, freelist) == offsetof(struct page, index));
static_assert(offsetof(struct page, counters) == offsetof(struct page, private_));
static_assert(offsetof(struct page, compound_head) == offsetof(struct page, lru));
static_assert(offsetof(struct page, compound_mapcount) == offsetof(struct page, mapping));
static_assert(offsetof(struct page, rcu_head) == offsetof(struct page, lru));

/* The fragment allocator's state, owned by one CPU or caller context. */
struct page_frag_cache {
	void *va;		   /* current block, NULL when none */
	u16 offset;		   /* bytes not yet handed out, counting down */
	u16 size;		   /* 32768 or 4096 */
	unsigned int pagecnt_bias; /* references the cache still owns */
	bool pfmemalloc;	   /* the block came from the reserves */
};

/* A page and a part of it. */
struct page_frag {
	struct page *page;
	u16 offset;
	u16 size;
};

struct mm_rss_stat {
	atomic_long_t count[NR_MM_COUNTERS];
};

/* Address-space flag bits (mm_struct.flags). */
#define MMF_OOM_SKIP 21	   /* the OOM killer passes over it */
#define MMF_UNSTABLE 22	   /* the OOM reaper unmapped it: no new private pages */
#define MMF_DISABLE_THP 24 /* no transparent huge pages */
#define MMF_OOM_VICTIM 25  /* chosen by the OOM killer */
#define MMF_OOM_REAP_QUEUED 26 /* queued for the OOM reaper once */

struct core_state;
struct norva_binfmt;
struct task_struct;

/*
 * A user address space: the set of its mappings (VMAs), its page tables
 * and the counters of both. Changing the set needs mmap_sem for writing;
 * lookups, faults and stack growth need it for reading.
 */
struct mm_struct {
	struct vm_area_struct *mmap; /* first VMA by address, NULL when empty */
	struct rb_root mm_rb;	     /* the VMAs by address, augmented by gaps */
	u64 vmacache_seqnum;	     /* bumped when a VMA is unlinked */
	/* The layout's search for a free range (bottom-up or top-down). */
	unsigned long (*get_unmapped_area)(struct file *filp, unsigned long addr,
					   unsigned long len, unsigned long pgoff,
					   unsigned long flags);
	unsigned long mmap_base;	/* base of the top-down area */
	unsigned long mmap_legacy_base; /* base of the bottom-up area */
	unsigned long task_size;	/* top of user space */
	unsigned long highest_vm_end;	/* vm_end of the last VMA, 0 when none */
	pgd_t *pgd;			/* the page directory */
	atomic_t mm_users;		/* users of the address space */
	atomic_t mm_count;		/* references to the structure */
	atomic_t membarrier_state;	/* MEMBARRIER_STATE_* registrations (norva/membarrier.h) */
	atomic_long_t pgtables_bytes;	/* bytes of page tables below the directory */
	atomic_long_t hugetlb_usage;	/* base pages mapped by huge-page entries */
	int map_count;			/* number of VMAs */
	spinlock_t page_table_lock;	/* PMD entries; concurrent stack growth */
	struct rw_semaphore mmap_sem;	/* the VMA set */
	struct list_head mmlist;	/* on the list of address spaces using swap */

	unsigned long hiwater_rss; /* high-water mark of resident pages */
	unsigned long hiwater_vm;  /* high-water mark of total_vm */
	unsigned long total_vm;	   /* pages of all VMAs */
	unsigned long locked_vm;   /* pages of VM_LOCKED VMAs */
	unsigned long pinned_vm;   /* pinned pages */
	unsigned long data_vm;	   /* private writable, not stack */
	unsigned long exec_vm;	   /* executable, not writable */
	unsigned long stack_vm;	   /* VM_GROWSDOWN */
	unsigned long def_flags;   /* flags added to every new VMA */

	/* The program's layout, set by the loader. */
	unsigned long start_code, end_code, start_data, end_data;
	unsigned long start_brk, brk, start_stack;
	unsigned long arg_start, arg_end, env_start, env_end;

	struct mm_rss_stat rss_stat;
	mm_context_t context;	   /* ASID and architecture pages */
	unsigned long flags;	   /* MMF_* bits */
	struct core_state *core_state; /* set while a core dump runs */
	atomic_t tlb_flush_pending;    /* TLB gathers in progress */
	pgtable_t pmd_huge_pte;	       /* deposited PTE tables for huge entries */
	/* The process code's: the owner task, the creating namespace, the executable. */
	struct task_struct *owner;     /* the task whose memory cgroup is charged */
	struct user_namespace *user_ns; /* where it was created; referenced */
	struct file *exe_file;         /* the executable, read under RCU */
	struct norva_binfmt *binfmt;   /* the loader that built it (set_binfmt) */
	spinlock_t ioctx_lock;	       /* changes of ioctx_table */
	struct kioctx_table *ioctx_table; /* the AIO contexts, read under RCU */
	/* The program's auxiliary vector as the ELF loader built it (type, value pairs). */
	unsigned long saved_auxv[42];

	struct cpumask cpu_bitmap;     /* CPUs that ran it with its current ASID; last */
};

__BEGIN_DECLS
/* The kernel's own address space: swapper_pg_dir, the vmalloc sequence number. */
extern struct mm_struct init_mm;
__END_DECLS

/* The CPUs that ran mm with its current ASID. */
static inline struct cpumask *mm_cpumask(struct mm_struct *mm)
{
	return &mm->cpu_bitmap;
}

struct anon_vma;
struct vm_operations_struct;

/* The userfault context of a VMA (set with VM_UFFD_MISSING or VM_UFFD_WP). */
struct vm_userfaultfd_ctx {
	struct userfaultfd_ctx *ctx;
};

/*
 * One mapping of an address space (virtual memory area), [vm_start,
 * vm_end), page aligned.
 */
struct vm_area_struct {
	unsigned long vm_start;
	unsigned long vm_end;
	struct vm_area_struct *vm_next, *vm_prev; /* address-sorted list */
	struct rb_node vm_rb;			  /* node in mm_rb */
	unsigned long rb_subtree_gap;		  /* largest free gap in front, in the subtree */
	struct mm_struct *vm_mm;		  /* owning address space */
	pgprot_t vm_page_prot;			  /* protection of new entries */
	unsigned long vm_flags;			  /* VM_* */
	/* Node in the file's interval tree of mappings (i_mmap). */
	struct {
		struct rb_node rb;
		unsigned long rb_subtree_last;
	} shared;
	struct list_head anon_vma_chain; /* anon_vma_chain links, newest first */
	struct anon_vma *anon_vma;	 /* new anonymous pages go here; NULL until needed */
	const struct vm_operations_struct *vm_ops; /* NULL: anonymous */
	unsigned long vm_pgoff;		 /* offset of vm_start in the object, in pages */
	struct file *vm_file;		 /* the file that serves the pages, referenced */
	struct file *vm_prfile;		 /* the file shown to the user, or NULL */
	void *vm_private_data;		 /* the owner's data */
	atomic_long_t swap_readahead_info;
	struct vm_userfaultfd_ctx vm_userfaultfd_ctx;
};

#endif /* _NORVA_MM_TYPES_H */
