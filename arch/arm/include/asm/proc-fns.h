/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The processor function table. setup_processor copies the matched record's
 * table into `processor`; everything else calls through the cpu_* names.
 */
#ifndef _ASM_ARM_PROC_FNS_H
#define _ASM_ARM_PROC_FNS_H

/* The assembly's MM_CONTEXT_ID (the ASID word of mm_struct) is generated. */
#ifdef __ASSEMBLY__
#include <asm/asm-offsets.h>
#else

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/page.h>

struct mm_struct;

struct processor {
	void (*_data_abort)(unsigned long pc);
	unsigned long (*_prefetch_abort)(unsigned long lr);
	void (*_proc_init)(void);
	void (*check_bugs)(void);
	void (*_proc_fin)(void);
	void (*reset)(unsigned long addr, bool hvc) __noreturn;
	int (*_do_idle)(void);
	void (*dcache_clean_area)(void *addr, int size);
	void (*switch_mm)(phys_addr_t pgd_phys, struct mm_struct *mm);
	void (*set_pte_ext)(pte_t *ptep, pte_t pte, unsigned int ext);
	unsigned int suspend_size;
	void (*do_suspend)(void *area);
	void (*do_resume)(void *area);
};

__BEGIN_DECLS
extern struct processor processor;

/* The four processor tables the records name. */
extern struct processor v7_processor_functions;
extern struct processor v7_bpiall_processor_functions;
extern struct processor ca15_processor_functions;
extern struct processor pj4b_processor_functions;

void cpu_v7_proc_init(void);
void cpu_v7_proc_fin(void);
void cpu_v7_reset(unsigned long addr, bool hvc) __noreturn;
int cpu_v7_do_idle(void);
void cpu_v7_dcache_clean_area(void *addr, int size);
void cpu_v7_switch_mm(phys_addr_t pgd_phys, struct mm_struct *mm);
void cpu_v7_bpiall_switch_mm(phys_addr_t pgd_phys, struct mm_struct *mm);
void cpu_v7_iciallu_switch_mm(phys_addr_t pgd_phys, struct mm_struct *mm);
void cpu_v7_smc_switch_mm(phys_addr_t pgd_phys, struct mm_struct *mm);
void cpu_v7_hvc_switch_mm(phys_addr_t pgd_phys, struct mm_struct *mm);
void cpu_v7_set_pte_ext(pte_t *ptep, pte_t pte, unsigned int ext);
void cpu_v7_do_suspend(void *area);
void cpu_v7_do_resume(void *area);
int cpu_pj4b_do_idle(void);
void cpu_pj4b_do_suspend(void *area);
void cpu_pj4b_do_resume(void *area);
__END_DECLS

#define cpu_proc_init processor._proc_init
#define cpu_check_bugs processor.check_bugs
#define cpu_proc_fin processor._proc_fin
#define cpu_reset processor.reset
#define cpu_do_idle processor._do_idle
#define cpu_dcache_clean_area processor.dcache_clean_area
#define cpu_set_pte_ext processor.set_pte_ext
#define cpu_do_switch_mm processor.switch_mm

/* The translation table base registers and the context ID. */
static inline u64 cpu_get_ttbr(int nr)
{
	u64 ttbr;

	if (nr == 0)
		__asm__ volatile("mrrc p15, 0, %Q0, %R0, c2" : "=r"(ttbr));
	else
		__asm__ volatile("mrrc p15, 1, %Q0, %R0, c2" : "=r"(ttbr));
	return ttbr;
}

static inline void cpu_set_ttbr(int nr, u64 val)
{
	if (nr == 0)
		__asm__ volatile("mcrr p15, 0, %Q0, %R0, c2" : : "r"(val));
	else
		__asm__ volatile("mcrr p15, 1, %Q0, %R0, c2" : : "r"(val));
	__asm__ volatile("isb" : : : "memory");
}

#define cpu_get_pgd() ((pgd_t *)__va(cpu_get_ttbr(0) & PAGE_MASK))

#endif /* !__ASSEMBLY__ */

#endif
