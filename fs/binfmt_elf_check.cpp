// SPDX-License-Identifier: GPL-2.0
/*
 * The start-up test of the boot option "elf_check": a child of process 1
 * execs the static program /bin/hello and, before it would return to user
 * mode, reads back what the loader built: the first registers, argc, the
 * argument and environment strings, the auxiliary vector in its order, the
 * platform string and random bytes, and the signal page and vDSO mappings.
 * Each result is printed, and "FAILED" marks a wrong one.
 */
#include <norva/binfmts.h>
#include <norva/elf.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/printk.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <uapi/norva/sched.h>

#include <asm/elf.h>
#include <asm/hwcap.h>
#include <asm/ptrace.h>
#include <asm/switch_to.h>
#include <asm/uaccess.h>

#define ELF_CHECK_PROGRAM "/bin/hello"

static bool elf_check_on __initdata;

static int __init elf_check_setup(char *str)
{
	elf_check_on = true;
	return 1;
}
__setup("elf_check", elf_check_setup);

static int failures;

static void check(bool ok, const char *what)
{
	if (!ok) {
		failures++;
		pr_err("elf_check: FAILED: %s\n", what);
	}
}

static unsigned long user_word(unsigned long addr)
{
	unsigned long w = 0;

	if (copy_from_user(&w, (const void __user *)addr, sizeof(w)))
		check(false, "a word of the initial stack is unreadable");
	return w;
}

static bool user_string_is(unsigned long addr, const char *want)
{
	char buf[32] = {};
	size_t n = strlen(want) + 1;

	if (n > sizeof(buf) || copy_from_user(buf, (const void __user *)addr, n))
		return false;
	return memcmp(buf, want, n) == 0;
}

/* The name of the mapping at addr, or "" when it has none. */
static const char *mapping_name(struct mm_struct *mm, unsigned long addr)
{
	struct vm_area_struct *vma;
	const char *name = "";

	down_read(&mm->mmap_sem);
	vma = find_vma(mm, addr);
	if (vma && vma->vm_start <= addr && vma->vm_ops && vma->vm_ops->name)
		name = vma->vm_ops->name(vma);
	up_read(&mm->mmap_sem);
	return name;
}

static const unsigned long aux_order[] = {
	AT_SYSINFO_EHDR, AT_HWCAP, AT_PAGESZ, AT_CLKTCK, AT_PHDR, AT_PHENT, AT_PHNUM,
	AT_BASE, AT_FLAGS, AT_ENTRY, AT_UID, AT_EUID, AT_GID, AT_EGID, AT_SECURE,
	AT_RANDOM, AT_HWCAP2, AT_EXECFN, AT_PLATFORM,
};

static void check_program(void)
{
	struct pt_regs *regs = task_pt_regs(current);
	struct mm_struct *mm = current->mm;
	unsigned long sp = regs->ARM_sp, p, aux[2 * ARRAY_SIZE(aux_order)];
	unsigned long vdso, sigpage;
	unsigned char magic[4];
	unsigned int i;

	check((regs->ARM_cpsr & MODE_MASK) == USR_MODE, "the program does not start in user mode");
	check(sp % 16 == 0, "the stack pointer is not 16-byte aligned");
	check(regs->ARM_pc >= mm->start_code && regs->ARM_pc < mm->end_code,
	      "the entry lies outside the code");

	check(user_word(sp) == 2, "argc is not 2");
	check(user_string_is(user_word(sp + 4), ELF_CHECK_PROGRAM), "argv[0]");
	check(user_string_is(user_word(sp + 8), "elf-arg"), "argv[1]");
	check(user_word(sp + 12) == 0, "argv is not terminated");
	check(user_string_is(user_word(sp + 16), "ELFCHECK=1"), "envp[0]");
	check(user_word(sp + 20) == 0, "envp is not terminated");

	p = sp + 24;
	for (i = 0; i < ARRAY_SIZE(aux); i++)
		aux[i] = user_word(p + 4 * i);
	for (i = 0; i < ARRAY_SIZE(aux_order); i++)
		check(aux[2 * i] == aux_order[i], "auxiliary vector order");
	check(user_word(p + 4 * ARRAY_SIZE(aux)) == AT_NULL, "no AT_NULL after the 19 entries");
	pr_info("elf_check: argc 2, argv and envp read back, %u auxiliary entries in order\n",
		(unsigned int)ARRAY_SIZE(aux_order));

	check(aux[2 * 2 + 1] == 4096 && aux[2 * 3 + 1] == 100, "AT_PAGESZ or AT_CLKTCK");
	/* A Thumb entry (bit 0) starts in Thumb state at the even address. */
	check((aux[2 * 9 + 1] & ~1UL) == regs->ARM_pc, "AT_ENTRY is not the first pc");
	check(!(aux[2 * 9 + 1] & 1) == !(regs->ARM_cpsr & PSR_T_BIT),
	      "the Thumb state does not follow the entry's bit 0");
	check(aux[2 * 7 + 1] == 0, "AT_BASE of a static program");
	check(user_string_is(aux[2 * 18 + 1], elf_platform), "AT_PLATFORM");
	check(user_string_is(aux[2 * 17 + 1], ELF_CHECK_PROGRAM), "AT_EXECFN");
	check(aux[2 * 15 + 1] + 16 == aux[2 * 18 + 1], "AT_RANDOM lies below the platform string");
	check(memcmp(mm->saved_auxv, aux, sizeof(aux)) == 0, "saved_auxv differs from the stack");

	sigpage = mm->context.sigpage;
	vdso = mm->context.vdso;
	check(strcmp(mapping_name(mm, sigpage), "[sigpage]") == 0, "no [sigpage] mapping");
	if (vdso) {
		check(vdso == sigpage + 2 * PAGE_SIZE, "the vDSO does not follow the signal page");
		check(strcmp(mapping_name(mm, sigpage + PAGE_SIZE), "[vvar]") == 0, "no [vvar]");
		check(strcmp(mapping_name(mm, vdso), "[vdso]") == 0, "no [vdso]");
		check(aux[1] == vdso, "AT_SYSINFO_EHDR is not the vDSO");
		check(copy_from_user(magic, (const void __user *)vdso, 4) == 0 &&
			      memcmp(magic, ELFMAG, SELFMAG) == 0,
		      "the vDSO does not begin with the ELF magic");
	}
	check(sigpage >= mm->start_stack && sigpage < TASK_SIZE,
	      "the signal page is not between the stack start and the top");
	pr_info("elf_check: [sigpage] at the stack's top, vDSO %s\n",
		vdso ? "after it" : "absent");
}

static int __noreturn elf_check_child(void *data)
{
	static const char *const argv[] = {ELF_CHECK_PROGRAM, "elf-arg", NULL};
	static const char *const envp[] = {"ELFCHECK=1", NULL};
	int ret;

	ret = do_execve(getname_kernel(ELF_CHECK_PROGRAM), argv, envp);
	pr_info("elf_check: exec " ELF_CHECK_PROGRAM ": %d\n", ret);
	if (ret) {
		check(false, "exec of a static program");
		do_exit(1 << 8);
	}
	check_program();
	/* There is no return to user mode here yet: the new program ends. */
	do_exit((failures ? 1 : 0) << 8);
}

extern "C" void elf_check_run(void)
{
	int status = -1;
	pid_t nr;

	if (!elf_check_on)
		return;
	nr = kernel_thread(elf_check_child, NULL, CLONE_FS | SIGCHLD);
	check(nr > 0, "kernel_thread");
	if (nr > 0)
		check(kernel_wait4(nr, &status, 0, NULL) == nr && status == 0,
		      "the exec child reported a failure");
	pr_info("elf_check: %s\n", failures ? "FAILED" : "passed");
}
