// The vmalloc and per-CPU interfaces as the host tests see them (the kernel
// headers clash with the C library's), with the fixture's controls and
// read-outs (vm_fixture.cpp). view_check.cpp compiles the kernel's part
// after the kernel's own headers, so a prototype here that differs from the
// kernel's does not build.
#ifndef MM_VMALLOC_VM_HOST_H
#define MM_VMALLOC_VM_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>

#include "kconsts.h"
#endif

#include "view/host_types.h"

struct page;
struct vm_struct;
struct pcpu_chunk;
struct pcpu_alloc_info;
struct notifier_block;

typedef uint64_t pgprot_t;

#ifndef NORVA_VIEW_CHECK
constexpr unsigned PAGE = PAGE_SIZE;
constexpr unsigned GFP_NOWARN = __GFP_NOWARN;
constexpr pgprot_t PROT = 0x3 | (1 << 10) | (7 << 2);

struct pcpu_group_info {
	int nr_units;
	unsigned long base_offset;
	unsigned int *cpu_map;
};
struct pcpu_alloc_info {
	size_t static_size, reserved_size, dyn_size, unit_size, atom_size, alloc_size, __ai_size;
	int nr_groups;
	struct pcpu_group_info groups[];
};
#endif
static_assert(sizeof(pcpu_alloc_info) == 32 && sizeof(pcpu_group_info) == 12);

extern "C" {
// The kernel.
void vmalloc_init(void);
void *vmalloc(unsigned long size);
void *vzalloc(unsigned long size);
void *vmalloc_user(unsigned long size);
void vfree(const void *addr);
void vfree_atomic(const void *addr);
void *vmap(struct page **pages, unsigned int count, unsigned long flags, pgprot_t prot);
void vunmap(const void *addr);
struct vm_struct *get_vm_area(unsigned long size, unsigned long flags);
struct vm_struct *alloc_vm_area(size_t size, uint64_t **ptes);
struct vm_struct *__get_vm_area(unsigned long size, unsigned long flags, unsigned long start,
				unsigned long end);
void free_vm_area(struct vm_struct *area);
struct vm_struct *find_vm_area(const void *addr);
struct page *vmalloc_to_page(const void *addr);
void *vm_map_ram(struct page **pages, unsigned int count, int node, pgprot_t prot);
void vm_unmap_ram(const void *mem, unsigned int count);
void vm_unmap_aliases(void);
long vread(char *buf, char *addr, unsigned long count);
long vwrite(char *buf, char *addr, unsigned long count);
unsigned long lazy_max_pages(void);
struct vm_struct **pcpu_get_vm_areas(const unsigned long *offsets, const size_t *sizes,
				     int nr_vms, size_t align);
void pcpu_free_vm_areas(struct vm_struct **vms, int nr_vms);

struct pcpu_alloc_info *pcpu_build_alloc_info(size_t reserved_size, size_t dyn_size,
					      size_t atom_size, int (*dist)(unsigned, unsigned));
void pcpu_free_alloc_info(struct pcpu_alloc_info *ai);
struct pcpu_chunk *pcpu_create_chunk(unsigned gfp);
void pcpu_destroy_chunk(struct pcpu_chunk *chunk);
int pcpu_populate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end, unsigned gfp);
void pcpu_depopulate_chunk(struct pcpu_chunk *chunk, int page_start, int page_end);
int pcpu_setup_first_chunk(const struct pcpu_alloc_info *ai, void *base_addr);
int pcpu_embed_first_chunk(size_t reserved_size, size_t dyn_size, size_t atom_size,
			   int (*dist)(unsigned, unsigned), void *(*alloc_fn)(unsigned, size_t, size_t),
			   void (*free_fn)(void *, size_t));
void pcpu_dump_alloc_info(const char *lvl, const struct pcpu_alloc_info *ai);
void *__alloc_percpu_gfp(size_t size, size_t align, unsigned gfp);
void *__alloc_percpu(size_t size, size_t align);
void *__alloc_reserved_percpu(size_t size, size_t align);
void free_percpu(void *ptr);
bool is_kernel_percpu_address(unsigned long addr);
uint64_t per_cpu_ptr_to_phys(void *addr);
void *memblock_virt_alloc_try_nid_nopanic(uint64_t size, uint64_t align, uint64_t min_addr,
					  uint64_t max_addr, int nid);
int memblock_free(uint64_t base, uint64_t size);
extern unsigned long __per_cpu_offset[8];
extern unsigned long totalram_pages;
extern void *pcpu_base_addr;
extern char __per_cpu_start[], __per_cpu_end[];

#ifndef NORVA_VIEW_CHECK
// The fixture.
void host_vm_init(unsigned int nr_cpus);
void host_memblock_reset(void);
uint64_t host_memblock_reserved(void);
unsigned long host_pages_used(void);
void host_pages_fail_after(int n);
unsigned long host_tlb_flushes(void);
unsigned long host_tlb_flush_start(void);
unsigned long host_tlb_flush_end(void);
unsigned long host_vm_size(const void *addr);
unsigned long host_vm_flags(const void *addr);
unsigned int host_vm_nr_pages(const void *addr);
const void *host_vm_pages_array(const void *addr);
const void *host_vm_page(const void *addr, unsigned int i);
bool host_vmap_area(unsigned long addr, unsigned long *start, unsigned long *end,
		    unsigned long *flags);
unsigned long host_vmalloc_start(void);
unsigned long host_vmalloc_end(void);
unsigned long host_pcpu_hole(void);
void *host_vm_struct_addr(const struct vm_struct *vm);
unsigned long host_vm_struct_size(const struct vm_struct *vm);

void host_pcpu_reset(void);
void host_set_slab_available(bool up);
int host_pcpu_check_hints(const struct pcpu_chunk *c);
void host_pcpu_dump(const struct pcpu_chunk *c);
struct pcpu_chunk *host_pcpu_first_chunk(void);
struct pcpu_chunk *host_pcpu_reserved_chunk(void);
int host_pcpu_free_bytes(const struct pcpu_chunk *c);
int host_pcpu_contig_bits(const struct pcpu_chunk *c);
int host_pcpu_nr_pages(const struct pcpu_chunk *c);
int host_pcpu_nr_populated(const struct pcpu_chunk *c);
int host_pcpu_chunk_empty_pop(const struct pcpu_chunk *c);
int host_pcpu_start_offset(const struct pcpu_chunk *c);
int host_pcpu_end_offset(const struct pcpu_chunk *c);
void *host_pcpu_base(const struct pcpu_chunk *c);
bool host_pcpu_in_slot(const struct pcpu_chunk *c, int slot);
int host_pcpu_nr_slots(void);
int host_pcpu_empty_pop_pages(void);
bool host_pcpu_atomic_failed(void);
void host_pcpu_set_async(bool on);
unsigned long host_pcpu_unit_offset(unsigned int cpu);
int host_pcpu_unit_size(void);
bool host_pcpu_test_alloc_bit(const struct pcpu_chunk *c, int bit);

void host_percpu_var_setup(unsigned int cpu);
void host_percpu_var_teardown(void);
void host_percpu_run_as(unsigned int cpu);
int host_percpu_count(unsigned int cpu);
long host_percpu_word(unsigned int cpu);
void host_this_cpu_inc(void);
void host_this_cpu_add(int v);
int host_this_cpu_read(void);
int host_this_cpu_add_return(int v);
long host_this_cpu_xchg(long v);
long host_this_cpu_cmpxchg(long o, long n);
void host_raw_cpu_write(long v);
int host_get_put_cpu_var(void);

// Common doubles.
long host_kmalloc_live(void);
void host_rcu_grace_period(void);
int host_workqueue_pump(int limit);
long host_workqueue_pending(void);
extern unsigned long host_my_cpu_offset;
#endif

// The page allocator's part that the fixture provides.
struct page *__alloc_pages_nodemask(gfp_t gfp, unsigned order, int nid, nodemask_t *nodemask);
void __free_pages(struct page *page, unsigned order);
void *page_address(const struct page *page);
}

#ifndef NORVA_VIEW_CHECK
// The log without its level and continuation markers (0x01 and a character).
#include <string>
inline std::string plain_log(const std::string &log)
{
	std::string out;
	for (size_t i = 0; i < log.size(); i++) {
		if (log[i] == '\x01' && i + 1 < log.size())
			i++;
		else
			out += log[i];
	}
	return out;
}

#endif

#endif
