// SPDX-License-Identifier: GPL-2.0
/*
 * The image's exception table (sorted once at boot, then searched by the
 * fault handlers) and the checks of whether an address is kernel code.
 * Modules, the function tracer's trampolines, kprobe slots and BPF code
 * are not built yet: when they are, their lookups join these.
 */
#include <norva/extable.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <asm/sections.h>

extern "C" {


/* The linker keeps the entries in object order, not address order. */
int main_extable_sort_needed = 1;

void __init sort_main_extable(void)
{
	if (main_extable_sort_needed && __stop___ex_table != &__start___ex_table[0]) {
		pr_notice("Sorting __ex_table...\n");
		sort_extable(__start___ex_table, __stop___ex_table);
		main_extable_sort_needed = 0;
	}
}

const struct exception_table_entry *search_exception_tables(unsigned long addr)
{
	return search_extable(__start___ex_table, (size_t)(__stop___ex_table - __start___ex_table),
			      addr);
}

int init_kernel_text(unsigned long addr)
{
	return addr >= (unsigned long)_sinittext && addr < (unsigned long)_einittext;
}

/* The image's text, and its init text until the system runs normally (it is freed then). */
int core_kernel_text(unsigned long addr)
{
	if (addr >= (unsigned long)_stext && addr < (unsigned long)_etext)
		return 1;
	return system_state < SYSTEM_RUNNING && init_kernel_text(addr);
}

int core_kernel_data(unsigned long addr)
{
	return addr >= (unsigned long)_sdata && addr < (unsigned long)_edata;
}

int kernel_text_address(unsigned long addr)
{
	return core_kernel_text(addr);
}

int __kernel_text_address(unsigned long addr)
{
	return kernel_text_address(addr) || init_kernel_text(addr);
}

int func_ptr_is_kernel_text(void *ptr)
{
	return core_kernel_text((unsigned long)ptr);
}

} /* extern "C" */
