// SPDX-License-Identifier: GPL-2.0
/*
 * The ELF program loader: recognises 32-bit ARM executables (ET_EXEC) and
 * position-independent programs (ET_DYN), maps their loadable segments and
 * those of their program interpreter, sets up the break, and starts the
 * program at the interpreter's or its own entry point. The initial stack
 * (arguments, environment, auxiliary vector) is built in binfmt_elf_tables.
 */
#include <norva/binfmts.h>
#include <norva/coredump.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <uapi/norva/mman.h>
#include <uapi/norva/personality.h>

#include <asm/elf.h>
#include <asm/processor.h>
#include <asm/switch_to.h>
#include <asm/uaccess.h>

#include "binfmt_elf.h"

#define BAD_ADDR(x) ((unsigned long)(x) >= ELF_TASK_SIZE)

/*
 * Where the program headers are in the new address space: PT_PHDR when the
 * file has one, else inside the loadable segment whose file data holds
 * them. The load address plus e_phoff is right only when the first
 * segment maps the file from its start; a program linked with its code
 * apart from its headers would be handed an unmapped table.
 */
static unsigned long elf_phdr_addr(const struct elf32_hdr *ex, const struct elf32_phdr *phdata,
				   unsigned long load_addr, unsigned long load_bias)
{
	const struct elf32_phdr *p = phdata;

	for (int i = 0; i < ex->e_phnum; i++, p++)
		if (p->p_type == PT_PHDR)
			return p->p_vaddr + load_bias;
	p = phdata;
	for (int i = 0; i < ex->e_phnum; i++, p++)
		if (p->p_type == PT_LOAD && p->p_offset <= ex->e_phoff &&
		    ex->e_phoff - p->p_offset < p->p_filesz)
			return p->p_vaddr + (ex->e_phoff - p->p_offset) + load_bias;
	return load_addr + ex->e_phoff;
}

static int load_elf_binary(struct norva_binprm *bprm);

static struct norva_binfmt elf_format = {
	.module = NULL,
	.load_binary = load_elf_binary,
	.load_shlib = NULL,
	.core_dump = elf_core_dump,
	.min_coredump = ELF_EXEC_PAGESIZE,
};

/* Zeroes user memory from addr to the end of its page. */
static int padzero(unsigned long elf_bss)
{
	unsigned long nbyte = ELF_PAGEOFFSET(elf_bss);

	if (nbyte) {
		nbyte = ELF_MIN_ALIGN - nbyte;
		if (clear_user((void __user *)elf_bss, nbyte))
			return -EFAULT;
	}
	return 0;
}

/* Maps anonymous zero pages over [start, end) and makes the break start at end. */
static int set_brk(unsigned long start, unsigned long end, int prot)
{
	start = ELF_PAGEALIGN(start);
	end = ELF_PAGEALIGN(end);
	if (end > start) {
		int error = vm_brk_flags(start, end - start, (prot & PROT_EXEC) ? VM_EXEC : 0);

		if (error)
			return error;
	}
	current->mm->start_brk = current->mm->brk = end;
	return 0;
}

/*
 * Maps one segment at addr. With total_size the whole image is reserved at
 * once (so later segments land inside it) and the part beyond this segment
 * unmapped again. Returns the mapped address or an error number.
 */
static unsigned long elf_map(struct file *filep, unsigned long addr,
			     const struct elf32_phdr *eppnt, int prot, int type,
			     unsigned long total_size)
{
	unsigned long map_addr;
	unsigned long size = eppnt->p_filesz + ELF_PAGEOFFSET(eppnt->p_vaddr);
	unsigned long off = eppnt->p_offset - ELF_PAGEOFFSET(eppnt->p_vaddr);

	addr = ELF_PAGESTART(addr);
	size = ELF_PAGEALIGN(size);
	if (!size)
		return addr;

	if (total_size) {
		total_size = ELF_PAGEALIGN(total_size);
		map_addr = vm_mmap(filep, addr, total_size, prot, type, off);
		if (!BAD_ADDR(map_addr) && total_size > size)
			vm_munmap(map_addr + size, total_size - size);
	} else {
		map_addr = vm_mmap(filep, addr, size, prot, type, off);
	}

	if ((type & MAP_FIXED_NOREPLACE) && (long)map_addr == -EEXIST)
		pr_info("%d (%s): Uhuuh, elf segment at %px requested but the memory is mapped already\n",
			current->pid, current->comm, (void *)addr);
	return map_addr;
}

/* Reads and checks hdr's program-header table; NULL for any failure. */
static struct elf32_phdr *load_elf_phdrs(const struct elf32_hdr *hdr, struct file *file)
{
	unsigned int size = elf_phdrs_size(hdr);
	struct elf32_phdr *phdrs;
	loff_t pos = hdr->e_phoff;

	if (!size)
		return NULL;
	phdrs = (struct elf32_phdr *)kmalloc(size, GFP_KERNEL);
	if (!phdrs)
		return NULL;
	if (kernel_read(file, phdrs, size, &pos) != (ssize_t)size) {
		kfree(phdrs);
		return NULL;
	}
	return phdrs;
}

static bool file_mappable(struct file *file)
{
	return file->f_op && file->f_op->mmap;
}

/*
 * Maps the interpreter. no_base (the program's bias) non-zero lets the
 * kernel place an ET_DYN interpreter freely. Returns its load address or an
 * error number.
 */
static unsigned long load_elf_interp(const struct elf32_hdr *interp_elf_ex,
				     struct file *interpreter, unsigned long no_base,
				     const struct elf32_phdr *interp_elf_phdata)
{
	const struct elf32_phdr *eppnt = interp_elf_phdata;
	unsigned long load_addr = 0;
	int load_addr_set = 0;
	unsigned long last_bss = 0, elf_bss = 0;
	int bss_prot = 0;
	unsigned long error = (unsigned long)-EINVAL;
	unsigned long total_size;

	if (!elf_type_ok(interp_elf_ex) || !elf_check_arch(interp_elf_ex) ||
	    interp_elf_ex->e_ident[EI_OSABI] == ELFOSABI_ARM_FDPIC || !file_mappable(interpreter))
		return error;

	total_size = total_mapping_size(interp_elf_phdata, interp_elf_ex->e_phnum);
	if (!total_size)
		return error;

	for (int i = 0; i < interp_elf_ex->e_phnum; i++, eppnt++) {
		int elf_type = MAP_PRIVATE | MAP_DENYWRITE;
		int elf_prot;
		unsigned long vaddr, map_addr, k;

		if (eppnt->p_type != PT_LOAD)
			continue;
		elf_prot = elf_segment_prot(eppnt->p_flags);
		vaddr = eppnt->p_vaddr;
		if (interp_elf_ex->e_type == ET_EXEC || load_addr_set)
			elf_type |= MAP_FIXED;
		else if (no_base && interp_elf_ex->e_type == ET_DYN)
			load_addr = -vaddr;

		map_addr = elf_map(interpreter, load_addr + vaddr, eppnt, elf_prot, elf_type,
				   total_size);
		total_size = 0;
		if (BAD_ADDR(map_addr))
			return map_addr;

		if (!load_addr_set && interp_elf_ex->e_type == ET_DYN) {
			load_addr = map_addr - ELF_PAGESTART(vaddr);
			load_addr_set = 1;
		}

		if (elf_segment_bad(load_addr + eppnt->p_vaddr, eppnt->p_filesz, eppnt->p_memsz))
			return (unsigned long)-ENOMEM;

		k = load_addr + eppnt->p_vaddr + eppnt->p_filesz;
		if (k > elf_bss)
			elf_bss = k;
		k = load_addr + eppnt->p_vaddr + eppnt->p_memsz;
		if (k > last_bss) {
			last_bss = k;
			bss_prot = elf_prot;
		}
	}

	/* The rest of the last file page, then whole zero pages up to the end of bss. */
	if (padzero(elf_bss))
		return (unsigned long)-EFAULT;
	elf_bss = ELF_PAGEALIGN(elf_bss);
	last_bss = ELF_PAGEALIGN(last_bss);
	if (last_bss > elf_bss) {
		int err = vm_brk_flags(elf_bss, last_bss - elf_bss,
				       (bss_prot & PROT_EXEC) ? VM_EXEC : 0);

		if (err)
			return (unsigned long)(long)err;
	}
	return load_addr;
}

/* The stack top of the new program, randomised when the task asks for it. */
static unsigned long randomize_stack_top(void)
{
	unsigned long rnd = (current->flags & PF_RANDOMIZE) ? get_random_u32() : 0;

	return elf_stack_top(current->personality, rnd);
}

/* Per-call state: the program's and the interpreter's file headers. */
struct elf_headers {
	struct elf32_hdr elf_ex;
	struct elf32_hdr interp_elf_ex;
};

static int load_elf_binary(struct norva_binprm *bprm)
{
	struct file *interpreter = NULL;
	unsigned long load_addr = 0, load_bias = 0;
	int load_addr_set = 0;
	char *elf_interpreter = NULL;
	unsigned long error;
	struct elf32_phdr *elf_ppnt, *elf_phdata, *interp_elf_phdata = NULL;
	unsigned long elf_bss, elf_brk;
	int bss_prot = 0;
	int retval, i;
	unsigned long elf_entry;
	unsigned long interp_load_addr = 0;
	unsigned long phdr_addr;
	unsigned long start_code, end_code, start_data, end_data;
	int executable_stack;
	int elf_fixed = MAP_FIXED_NOREPLACE;
	bool has_interp;
	struct pt_regs *regs = task_pt_regs(current);
	struct elf_headers *loc;
	loff_t pos;

	loc = (struct elf_headers *)kmalloc(sizeof(*loc), GFP_KERNEL);
	if (!loc)
		return -ENOMEM;
	memcpy(&loc->elf_ex, bprm->buf, sizeof(loc->elf_ex));

	retval = -ENOEXEC;
	if (memcmp(loc->elf_ex.e_ident, ELFMAG, SELFMAG) != 0 || !elf_type_ok(&loc->elf_ex) ||
	    !elf_check_arch(&loc->elf_ex) || loc->elf_ex.e_ident[EI_OSABI] == ELFOSABI_ARM_FDPIC ||
	    !file_mappable(bprm->file))
		goto out;

	elf_phdata = load_elf_phdrs(&loc->elf_ex, bprm->file);
	if (!elf_phdata)
		goto out;

	/* The first PT_INTERP names the interpreter. */
	elf_ppnt = elf_phdata;
	for (i = 0; i < loc->elf_ex.e_phnum; i++, elf_ppnt++) {
		if (elf_ppnt->p_type != PT_INTERP)
			continue;

		retval = -ENOEXEC;
		if (elf_ppnt->p_filesz > ELF_MAX_INTERP || elf_ppnt->p_filesz < ELF_MIN_INTERP)
			goto out_free_ph;
		retval = -ENOMEM;
		elf_interpreter = (char *)kmalloc(elf_ppnt->p_filesz, GFP_KERNEL);
		if (!elf_interpreter)
			goto out_free_ph;

		pos = elf_ppnt->p_offset;
		retval = (int)kernel_read(bprm->file, elf_interpreter, elf_ppnt->p_filesz, &pos);
		if (retval != (int)elf_ppnt->p_filesz) {
			if (retval >= 0)
				retval = -EIO;
			goto out_free_interp;
		}
		retval = -ENOEXEC;
		if (elf_interpreter[elf_ppnt->p_filesz - 1] != '\0')
			goto out_free_interp;

		interpreter = open_exec(elf_interpreter);
		retval = (int)PTR_ERR(interpreter);
		if (IS_ERR(interpreter)) {
			interpreter = NULL;
			goto out_free_interp;
		}
		/* A program the caller cannot read makes the new process undumpable. */
		would_dump(bprm, interpreter);

		pos = 0;
		retval = (int)kernel_read(interpreter, &loc->interp_elf_ex,
					  sizeof(loc->interp_elf_ex), &pos);
		if (retval != (int)sizeof(loc->interp_elf_ex)) {
			if (retval >= 0)
				retval = -EIO;
			goto out_free_dentry;
		}
		break;
	}

	has_interp = elf_interpreter != NULL;
	executable_stack = elf_stack_permission(elf_phdata, loc->elf_ex.e_phnum);

	if (elf_interpreter) {
		retval = -ELIBBAD;
		if (!elf_ident_ok(&loc->interp_elf_ex))
			goto out_free_dentry;
		interp_elf_phdata = load_elf_phdrs(&loc->interp_elf_ex, interpreter);
		if (!interp_elf_phdata)
			goto out_free_dentry;
	}

	/* The point of no return: from here a failure kills the process. */
	retval = flush_old_exec(bprm);
	if (retval)
		goto out_free_dentry;

	elf_set_personality(&loc->elf_ex);
	if (arm_elf_read_implies_exec(executable_stack))
		current->personality |= READ_IMPLIES_EXEC;
	if (!(current->personality & ADDR_NO_RANDOMIZE) && randomize_va_space)
		current->flags |= PF_RANDOMIZE;

	setup_new_exec(bprm);
	install_exec_creds(bprm);

	retval = setup_arg_pages(bprm, randomize_stack_top(), executable_stack);
	if (retval < 0)
		goto out_free_dentry;
	current->mm->start_stack = bprm->p;

	elf_bss = 0;
	elf_brk = 0;
	start_code = ~0UL;
	end_code = 0;
	start_data = 0;
	end_data = 0;

	for (i = 0, elf_ppnt = elf_phdata; i < loc->elf_ex.e_phnum; i++, elf_ppnt++) {
		int elf_prot, elf_flags;
		unsigned long k, vaddr;
		unsigned long total_size = 0;

		if (elf_ppnt->p_type != PT_LOAD)
			continue;

		if (unlikely(elf_brk > elf_bss)) {
			unsigned long nbyte;

			/* An earlier segment has bss: map it now and zero its file page's tail. */
			retval = set_brk(elf_bss + load_bias, elf_brk + load_bias, bss_prot);
			if (retval)
				goto out_free_dentry;
			nbyte = ELF_PAGEOFFSET(elf_bss);
			if (nbyte) {
				nbyte = ELF_MIN_ALIGN - nbyte;
				if (nbyte > elf_brk - elf_bss)
					nbyte = elf_brk - elf_bss;
				/* A read-only bss page cannot be cleared; that is not an error. */
				(void)clear_user((void __user *)(elf_bss + load_bias), nbyte);
			}
			/* Later segments may overlap the bss just mapped. */
			elf_fixed = MAP_FIXED;
		}

		elf_prot = elf_segment_prot(elf_ppnt->p_flags);
		elf_flags = MAP_PRIVATE | MAP_DENYWRITE | MAP_EXECUTABLE;
		vaddr = elf_ppnt->p_vaddr;

		if (loc->elf_ex.e_type == ET_EXEC || load_addr_set) {
			elf_flags |= elf_fixed;
		} else {
			/* The first segment of an ET_DYN file reserves the whole image. */
			unsigned long rnd = (has_interp && (current->flags & PF_RANDOMIZE)) ?
						    arch_mmap_rnd() : 0;

			load_bias = elf_dyn_bias(has_interp, rnd, (u32)vaddr);
			if (has_interp)
				elf_flags |= elf_fixed;
			total_size = total_mapping_size(elf_phdata, loc->elf_ex.e_phnum);
			if (!total_size) {
				retval = -EINVAL;
				goto out_free_dentry;
			}
		}

		error = elf_map(bprm->file, load_bias + vaddr, elf_ppnt, elf_prot, elf_flags,
				total_size);
		if (BAD_ADDR(error)) {
			retval = IS_ERR_VALUE(error) ? (int)(long)error : -EINVAL;
			goto out_free_dentry;
		}

		if (!load_addr_set) {
			load_addr_set = 1;
			load_addr = elf_ppnt->p_vaddr - elf_ppnt->p_offset;
			if (loc->elf_ex.e_type == ET_DYN) {
				load_bias += error - ELF_PAGESTART(load_bias + vaddr);
				load_addr += load_bias;
			}
		}

		k = elf_ppnt->p_vaddr;
		if (k < start_code)
			start_code = k;
		if (start_data < k)
			start_data = k;
		if (elf_segment_bad(k, elf_ppnt->p_filesz, elf_ppnt->p_memsz)) {
			retval = -EINVAL;
			goto out_free_dentry;
		}

		k = elf_ppnt->p_vaddr + elf_ppnt->p_filesz;
		if (k > elf_bss)
			elf_bss = k;
		if ((elf_ppnt->p_flags & PF_X) && end_code < k)
			end_code = k;
		if (end_data < k)
			end_data = k;
		k = elf_ppnt->p_vaddr + elf_ppnt->p_memsz;
		if (k > elf_brk) {
			bss_prot = elf_prot;
			elf_brk = k;
		}
	}

	loc->elf_ex.e_entry += load_bias;
	elf_bss += load_bias;
	elf_brk += load_bias;
	start_code += load_bias;
	end_code += load_bias;
	start_data += load_bias;
	end_data += load_bias;

	retval = set_brk(elf_bss, elf_brk, bss_prot);
	if (retval)
		goto out_free_dentry;
	if (likely(elf_bss != elf_brk) && unlikely(padzero(elf_bss))) {
		retval = -EFAULT;
		goto out_free_dentry;
	}

	if (has_interp) {
		elf_entry = load_elf_interp(&loc->interp_elf_ex, interpreter, load_bias,
					    interp_elf_phdata);
		if (!IS_ERR_VALUE(elf_entry)) {
			interp_load_addr = elf_entry;
			elf_entry += loc->interp_elf_ex.e_entry;
		}
		if (BAD_ADDR(elf_entry)) {
			retval = IS_ERR_VALUE(elf_entry) ? (int)(long)elf_entry : -EINVAL;
			goto out_free_dentry;
		}
		allow_write_access(interpreter);
		fput(interpreter);
		interpreter = NULL;
		kfree(elf_interpreter);
		elf_interpreter = NULL;
	} else {
		elf_entry = loc->elf_ex.e_entry;
		if (BAD_ADDR(elf_entry)) {
			retval = -EINVAL;
			goto out_free_dentry;
		}
	}

	kfree(interp_elf_phdata);
	interp_elf_phdata = NULL;
	phdr_addr = elf_phdr_addr(&loc->elf_ex, elf_phdata, load_addr, load_bias);
	kfree(elf_phdata);
	elf_phdata = NULL;

	set_binfmt(&elf_format);

	retval = arch_setup_additional_pages(bprm, has_interp);
	if (retval < 0)
		goto out;

	retval = create_elf_tables(bprm, &loc->elf_ex, phdr_addr, interp_load_addr);
	if (retval < 0)
		goto out;

	current->mm->end_code = end_code;
	current->mm->start_code = start_code;
	current->mm->start_data = start_data;
	current->mm->end_data = end_data;
	current->mm->start_stack = bprm->p;

	if ((current->flags & PF_RANDOMIZE) && randomize_va_space > 1) {
		/* A loader run directly gets its heap away from the mmap area. */
		if (loc->elf_ex.e_type == ET_DYN && !has_interp)
			current->mm->brk = current->mm->start_brk = ELF_ET_DYN_BASE;
		current->mm->brk = current->mm->start_brk = arch_randomize_brk(current->mm);
	}

	if (current->personality & MMAP_PAGE_ZERO)
		(void)vm_mmap(NULL, 0, PAGE_SIZE, PROT_READ | PROT_EXEC, MAP_FIXED | MAP_PRIVATE, 0);

	finalize_exec(bprm);
	start_thread(regs, elf_entry, bprm->p);
	retval = 0;
out:
	kfree(loc);
	return retval;

out_free_dentry:
	kfree(interp_elf_phdata);
	if (interpreter) {
		allow_write_access(interpreter);
		fput(interpreter);
	}
out_free_interp:
	kfree(elf_interpreter);
out_free_ph:
	kfree(elf_phdata);
	goto out;
}

static int __init init_elf_binfmt(void)
{
	register_binfmt(&elf_format);
	return 0;
}
/* Level 1 after the script loader's registration: "#!" files are tried first. */
core_initcall_sync(init_elf_binfmt);

static void __exit exit_elf_binfmt(void)
{
	unregister_binfmt(&elf_format);
}
__exitcall(exit_elf_binfmt);
