// SPDX-License-Identifier: GPL-2.0
/*
 * The initial stack of an ELF program, from high to low addresses: the
 * platform string, 16 random bytes, then (16-byte aligned) argc, the
 * argument pointers, a zero, the environment pointers, a zero and the
 * auxiliary vector ending in an AT_NULL pair.
 */
#include <norva/binfmts.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/mm.h>
#include <norva/random.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <norva/user_namespace.h>

#include <asm/elf.h>
#include <asm/hwcap.h>
#include <asm/uaccess.h>

#include "binfmt_elf.h"

static_assert(sizeof(((struct mm_struct *)0)->saved_auxv) == AT_VECTOR_SIZE * sizeof(unsigned long));

static bool put_user_word(elf_addr_t value, elf_addr_t __user *addr)
{
	return copy_to_user(addr, &value, sizeof(value)) == 0;
}

/*
 * Writes count pointers to the strings starting at *p, one after another,
 * from *slot on, followed by a zero word; *p ends after the last string.
 */
static int put_string_pointers(elf_addr_t __user **slot, unsigned long *p, int count)
{
	while (count-- > 0) {
		long len;

		if (!put_user_word(*p, (*slot)++))
			return -EFAULT;
		len = strnlen_user((const char __user *)*p, MAX_ARG_STRLEN);
		if (!len || len > MAX_ARG_STRLEN)
			return -EINVAL;
		*p += len;
	}
	if (!put_user_word(0, (*slot)++))
		return -EFAULT;
	return 0;
}

extern "C" int create_elf_tables(struct norva_binprm *bprm, const struct elf32_hdr *exec,
				 unsigned long phdr_addr, unsigned long interp_load_addr)
{
	struct mm_struct *mm = current->mm;
	const struct cred *cred = current_cred();
	unsigned long p = bprm->p;
	unsigned long u_platform, u_rand_bytes;
	unsigned char k_rand_bytes[16];
	struct elf_aux_values v = {};
	/* Built here: the user copy comes from the stack, not from inside the mm_struct object. */
	unsigned long auxv[AT_VECTOR_SIZE];
	unsigned int aux_words;
	elf_addr_t __user *sp;
	struct vm_area_struct *vma;
	int err;

	{
		size_t len = strlen(elf_platform) + 1;

		p -= len;
		u_platform = p;
		if (copy_to_user((void __user *)u_platform, elf_platform, len))
			return -EFAULT;
	}

	get_random_bytes(k_rand_bytes, sizeof(k_rand_bytes));
	p -= sizeof(k_rand_bytes);
	u_rand_bytes = p;
	if (copy_to_user((void __user *)u_rand_bytes, k_rand_bytes, sizeof(k_rand_bytes)))
		return -EFAULT;

	v.sysinfo_ehdr = mm->context.vdso;
	v.hwcap = ELF_HWCAP;
	v.hwcap2 = ELF_HWCAP2;
	v.phdr = phdr_addr;
	v.phnum = exec->e_phnum;
	v.base = interp_load_addr;
	v.entry = exec->e_entry;
	v.uid = from_kuid_munged(cred->user_ns, cred->uid);
	v.euid = from_kuid_munged(cred->user_ns, cred->euid);
	v.gid = from_kgid_munged(cred->user_ns, cred->gid);
	v.egid = from_kgid_munged(cred->user_ns, cred->egid);
	v.secure = bprm->secureexec;
	v.random = u_rand_bytes;
	v.execfn = bprm->exec;
	v.platform = u_platform;
	v.has_execfd = bprm->interp_flags & BINPRM_FLAGS_EXECFD;
	v.execfd = bprm->interp_data;
	aux_words = elf_fill_auxv(auxv, &v);
	memcpy(mm->saved_auxv, auxv, sizeof(auxv));

	bprm->p = elf_stack_pointer(p, aux_words, bprm->argc, bprm->envc);
	sp = (elf_addr_t __user *)bprm->p;

	/* The pointers may reach below the stack mapping: grow it to cover them. */
	down_read(&mm->mmap_sem);
	vma = find_extend_vma(mm, bprm->p);
	up_read(&mm->mmap_sem);
	if (!vma)
		return -EFAULT;

	if (!put_user_word(bprm->argc, sp++))
		return -EFAULT;

	p = mm->arg_end = mm->arg_start;
	err = put_string_pointers(&sp, &p, bprm->argc);
	if (err)
		return err;
	mm->arg_end = mm->env_start = p;
	err = put_string_pointers(&sp, &p, bprm->envc);
	if (err)
		return err;
	mm->env_end = p;

	if (copy_to_user(sp, auxv, (aux_words + 2) * sizeof(elf_addr_t)))
		return -EFAULT;
	return 0;
}
