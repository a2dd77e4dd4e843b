// SPDX-License-Identifier: GPL-2.0
/*
 * The ELF loader's core-file writer: the file header, a PT_NOTE header
 * and one PT_LOAD header per memory area (the vector page last), the
 * notes (each thread's status and register sets, the process summary,
 * the killing signal, the auxiliary vector and the mapped files), then
 * each area's contents as the dump filter selects them, holes skipped.
 */
#include <norva/binfmts.h>
#include <norva/coredump.h>
#include <norva/cred.h>
#include <norva/elfcore.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/highmem.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/open.h>
#include <norva/pid.h>
#include <norva/rcupdate.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/time.h>
#include <norva/user_namespace.h>
#include <asm/elf.h>
#include <asm/switch_to.h>
#include <asm/uaccess.h>
#include <asm/vfp.h>

namespace {

/* The VFP note's data: the 32 double registers and FPSCR. */
constexpr unsigned int ARM_VFPREGS_SIZE = 32 * 8 + 4;

struct memelfnote {
	const char *name;
	int type;
	unsigned int datasz;
	void *data;
};

/* One thread's notes: status, the emulator's registers, the VFP registers. */
struct elf_thread_core_info {
	struct elf_thread_core_info *next;
	struct task_struct *task;
	struct elf_prstatus prstatus;
	struct user_fp fpa;
	u8 vfp[ARM_VFPREGS_SIZE];
	struct memelfnote notes[3];
	int num_notes;
};

struct elf_note_info {
	struct elf_thread_core_info *thread;
	struct memelfnote psinfo, signote, auxv, files;
	struct elf_prpsinfo prpsinfo;
	u8 csigdata[sizeof(struct kernel_siginfo)];
	size_t size;
};

static_assert(sizeof(struct kernel_siginfo) == 128, "the note holds the user's siginfo layout");

int notesize(const struct memelfnote *en)
{
	return (int)(sizeof(struct elf32_note) + roundup(strlen(en->name) + 1, 4) + roundup(en->datasz, 4));
}

int writenote(const struct memelfnote *men, struct coredump_params *cprm)
{
	struct elf32_note en;

	en.n_namesz = (Elf32_Word)strlen(men->name) + 1;
	en.n_descsz = men->datasz;
	en.n_type = (Elf32_Word)men->type;
	return dump_emit(cprm, &en, sizeof(en)) && dump_emit(cprm, men->name, (int)en.n_namesz) &&
	       dump_align(cprm, 4) && dump_emit(cprm, men->data, (int)men->datasz) && dump_align(cprm, 4);
}

void fill_note(struct memelfnote *note, const char *name, int type, unsigned int sz, void *data)
{
	note->name = name;
	note->type = type;
	note->datasz = sz;
	note->data = data;
}

struct elf_timeval to_elf_timeval(u64 ns)
{
	struct elf_timeval tv;

	tv.tv_sec = (s32)(ns / NSEC_PER_SEC);
	tv.tv_usec = (s32)((ns % NSEC_PER_SEC) / NSEC_PER_USEC);
	return tv;
}

/* The process's user and system time: exited threads' and every live thread's. */
void group_times(struct task_struct *p, u64 *ut, u64 *st)
{
	struct task_struct *t;

	*ut = p->signal->utime;
	*st = p->signal->stime;
	rcu_read_lock();
	for_each_thread(p, t) {
		*ut += t->utime;
		*st += t->stime;
	}
	rcu_read_unlock();
}

/* A task's IDs as the dumping task's namespace sees them: its own, its real parent's, group and session. */
void fill_ids(struct task_struct *p, pid_t *pid, pid_t *ppid, pid_t *pgrp, pid_t *sid)
{
	rcu_read_lock();
	*ppid = __task_pid_nr_ns(rcu_dereference(p->real_parent), PIDTYPE_TGID, NULL);
	rcu_read_unlock();
	*pid = task_pid_vnr(p);
	*pgrp = __task_pid_nr_ns(p, PIDTYPE_PGID, NULL);
	*sid = __task_pid_nr_ns(p, PIDTYPE_SID, NULL);
}

void fill_prstatus(struct elf_prstatus *prstatus, struct task_struct *p, long signr)
{
	u64 ut, st;

	prstatus->pr_info.si_signo = prstatus->pr_cursig = (short)signr;
	prstatus->pr_sigpend = p->pending.signal.sig[0];
	prstatus->pr_sighold = p->blocked.sig[0];
	fill_ids(p, &prstatus->pr_pid, &prstatus->pr_ppid, &prstatus->pr_pgrp, &prstatus->pr_sid);
	if (thread_group_leader(p)) {
		group_times(p, &ut, &st);
	} else {
		ut = p->utime;
		st = p->stime;
	}
	prstatus->pr_utime = to_elf_timeval(ut);
	prstatus->pr_stime = to_elf_timeval(st);
	prstatus->pr_cutime = to_elf_timeval(p->signal->cutime);
	prstatus->pr_cstime = to_elf_timeval(p->signal->cstime);
}

/* The summary from the group leader; with an unreadable argument area only pr_psargs. */
int fill_psinfo(struct elf_prpsinfo *psinfo, struct task_struct *p, struct mm_struct *mm)
{
	const struct cred *cred;
	unsigned int i, len;
	long state;

	memset(psinfo, 0, sizeof(*psinfo));
	len = mm->arg_end - mm->arg_start;
	if (len >= ELF_PRARGSZ)
		len = ELF_PRARGSZ - 1;
	if (copy_from_user(&psinfo->pr_psargs, (const char __user *)mm->arg_start, len))
		return -EFAULT;
	for (i = 0; i < len; i++)
		if (psinfo->pr_psargs[i] == 0)
			psinfo->pr_psargs[i] = ' ';
	psinfo->pr_psargs[len] = 0;
	fill_ids(p, &psinfo->pr_pid, &psinfo->pr_ppid, &psinfo->pr_pgrp, &psinfo->pr_sid);

	state = p->state;
	i = state ? (unsigned int)__builtin_ctzl((unsigned long)state) + 1 : 0;
	psinfo->pr_state = (char)i;
	psinfo->pr_sname = i > 5 ? '.' : "RSDTZW"[i];
	psinfo->pr_zomb = psinfo->pr_sname == 'Z';
	psinfo->pr_nice = (char)task_nice(p);
	psinfo->pr_flag = p->flags;
	rcu_read_lock();
	cred = rcu_dereference(p->real_cred);
	{
		uid_t uid = from_kuid_munged(cred->user_ns, cred->uid);
		gid_t gid = from_kgid_munged(cred->user_ns, cred->gid);

		psinfo->pr_uid = uid > 0xffff ? (u16)overflowuid : (u16)uid;
		psinfo->pr_gid = gid > 0xffff ? (u16)overflowgid : (u16)gid;
	}
	rcu_read_unlock();
	strncpy(psinfo->pr_fname, p->comm, sizeof(psinfo->pr_fname));
	return 0;
}

/* The saved auxiliary vector up to and including its first AT_NULL pair. */
void fill_auxv_note(struct memelfnote *note, struct mm_struct *mm)
{
	unsigned long *auxv = mm->saved_auxv;
	unsigned int i = 0;

	do
		i += 2;
	while (auxv[i - 2] != AT_NULL && i < ARRAY_SIZE(mm->saved_auxv));
	fill_note(note, "CORE", NT_AUXV, i * sizeof(unsigned long), auxv);
}

/*
 * The mapped-files table: count, page size, (start, end, page offset) per
 * file-backed area, then their paths. Grows its buffer while paths do not fit.
 */
int fill_files_note(struct memelfnote *note, struct mm_struct *mm)
{
	unsigned int count, size, names_ofs, remaining, n;
	struct vm_area_struct *vma;
	unsigned long *data, *start_end_ofs;
	char *name_base, *name_curpos;

	count = (unsigned int)mm->map_count;
	if (count > UINT_MAX / 64)
		return -EINVAL;
	size = count * 64;
	names_ofs = (2 + 3 * count) * sizeof(data[0]);
alloc:
	if (size >= 4 * 1024 * 1024)
		return -EINVAL;
	size = round_up(size, PAGE_SIZE);
	data = (unsigned long *)kvmalloc_node(size, GFP_KERNEL, -1);
	if (!data)
		return -ENOMEM;
	start_end_ofs = data + 2;
	name_base = name_curpos = ((char *)data) + names_ofs;
	remaining = size - names_ofs;
	count = 0;
	for (vma = mm->mmap; vma; vma = vma->vm_next) {
		const char *filename;

		if (!vma->vm_file)
			continue;
		filename = file_path(vma->vm_file, name_curpos, remaining);
		if (IS_ERR(filename)) {
			if (PTR_ERR(filename) == -ENAMETOOLONG) {
				kvfree(data);
				size = size * 5 / 4;
				goto alloc;
			}
			continue;
		}
		/* file_path writes at the end of the space: move the name down. */
		n = (unsigned int)(name_curpos + remaining - filename);
		remaining = (unsigned int)(filename - name_curpos);
		memmove(name_curpos, filename, n);
		name_curpos += n;
		*start_end_ofs++ = vma->vm_start;
		*start_end_ofs++ = vma->vm_end;
		*start_end_ofs++ = vma->vm_pgoff;
		count++;
	}
	data[0] = count;
	data[1] = PAGE_SIZE;
	/* Fewer file-backed areas than areas: the names move down over the unused triples. */
	n = mm->map_count - count;
	if (n) {
		unsigned int shift_bytes = n * 3 * sizeof(data[0]);

		memmove(name_base - shift_bytes, name_base, name_curpos - name_base);
		name_curpos -= shift_bytes;
	}
	fill_note(note, "CORE", NT_FILE, (unsigned int)(name_curpos - (char *)data), data);
	return 0;
}

/* A thread's notes: its status with the registers, then the two floating-point sets. */
void fill_thread_core_info(struct elf_thread_core_info *t, long signr, size_t *total)
{
	struct thread_info *ti = task_thread_info(t->task);
	struct vfp_hard_struct *vfp = &ti->vfpstate.hard;

	fill_prstatus(&t->prstatus, t->task, signr);
	memcpy(&t->prstatus.pr_reg, task_pt_regs(t->task), sizeof(t->prstatus.pr_reg));
	fill_note(&t->notes[0], "CORE", NT_PRSTATUS, sizeof(t->prstatus), &t->prstatus);
	*total += notesize(&t->notes[0]);

	memcpy(&t->fpa, &ti->fpstate, sizeof(t->fpa));
	fill_note(&t->notes[1], "CORE", NT_PRFPREG, sizeof(t->fpa), &t->fpa);
	t->prstatus.pr_fpvalid = 1;
	*total += notesize(&t->notes[1]);

	/* Lazily held VFP state goes to memory first. */
	vfp_sync_hwstate(ti);
	memcpy(t->vfp, vfp->fpregs, sizeof(vfp->fpregs));
	memcpy(t->vfp + sizeof(vfp->fpregs), &vfp->fpscr, sizeof(vfp->fpscr));
	fill_note(&t->notes[2], "NORVA", NT_ARM_VFP, ARM_VFPREGS_SIZE, t->vfp);
	*total += notesize(&t->notes[2]);
	t->num_notes = 3;
}

int fill_note_info(struct elf_note_info *info, const struct kernel_siginfo *siginfo,
		   struct core_state *core_state)
{
	struct task_struct *dump_task = current;
	struct mm_struct *mm = dump_task->mm;
	struct core_thread *ct;
	struct elf_thread_core_info *t;

	info->size = 0;
	info->thread = NULL;
	/* The dumping thread first, each other one right after it. */
	for (ct = &core_state->dumper; ct; ct = ct->next) {
		t = (struct elf_thread_core_info *)kzalloc(sizeof(*t), GFP_KERNEL);
		if (unlikely(!t))
			return 0;
		t->task = ct->task;
		if (ct->task == dump_task || !info->thread) {
			t->next = info->thread;
			info->thread = t;
		} else {
			t->next = info->thread->next;
			info->thread->next = t;
		}
	}
	for (t = info->thread; t; t = t->next)
		fill_thread_core_info(t, siginfo->si_signo, &info->size);

	fill_psinfo(&info->prpsinfo, dump_task->group_leader, mm);
	fill_note(&info->psinfo, "CORE", NT_PRPSINFO, sizeof(info->prpsinfo), &info->prpsinfo);
	info->size += notesize(&info->psinfo);
	memcpy(info->csigdata, siginfo, sizeof(info->csigdata));
	fill_note(&info->signote, "CORE", NT_SIGINFO, sizeof(info->csigdata), info->csigdata);
	info->size += notesize(&info->signote);
	fill_auxv_note(&info->auxv, mm);
	info->size += notesize(&info->auxv);
	if (fill_files_note(&info->files, mm) == 0)
		info->size += notesize(&info->files);
	else
		info->files.data = NULL;
	return 1;
}

int write_note_info(struct elf_note_info *info, struct coredump_params *cprm)
{
	bool first = true;

	for (struct elf_thread_core_info *t = info->thread; t; t = t->next) {
		if (!writenote(&t->notes[0], cprm))
			return 0;
		if (first && !writenote(&info->psinfo, cprm))
			return 0;
		if (first && !writenote(&info->signote, cprm))
			return 0;
		if (first && !writenote(&info->auxv, cprm))
			return 0;
		if (first && info->files.data && !writenote(&info->files, cprm))
			return 0;
		for (int i = 1; i < t->num_notes; i++)
			if (t->notes[i].data && !writenote(&t->notes[i], cprm))
				return 0;
		first = false;
	}
	return 1;
}

void free_note_info(struct elf_note_info *info)
{
	struct elf_thread_core_info *threads = info->thread;

	WARN_ON(threads && threads->task != current);
	while (threads) {
		struct elf_thread_core_info *t = threads;

		threads = t->next;
		kfree(t);
	}
	kvfree(info->files.data);
}

bool always_dump_vma(struct vm_area_struct *vma)
{
	if (vma == get_gate_vma(vma->vm_mm))
		return true;
	if (vma->vm_ops && vma->vm_ops->name && vma->vm_ops->name(vma))
		return true;
	return arch_vma_name(vma) != NULL;
}

/* The areas in address order, then the vector page. */
struct vm_area_struct *first_vma(struct mm_struct *mm, struct vm_area_struct *gate_vma)
{
	return mm->mmap ? mm->mmap : gate_vma;
}

struct vm_area_struct *next_vma(struct vm_area_struct *vma, struct vm_area_struct *gate_vma)
{
	if (vma == gate_vma)
		return NULL;
	return vma->vm_next ? vma->vm_next : gate_vma;
}

#define FILTER(type) (mm_flags & (1UL << MMF_DUMP_##type))

} /* namespace */

extern "C" {

/* How much of vma the filter of mm_flags dumps. */
unsigned long vma_dump_size(struct vm_area_struct *vma, unsigned long mm_flags)
{
	if (always_dump_vma(vma))
		goto whole;
	if (vma->vm_flags & VM_DONTDUMP)
		return 0;
	if (vma->vm_flags & VM_HUGETLB) {
		if ((vma->vm_flags & VM_SHARED) && FILTER(HUGETLB_SHARED))
			goto whole;
		if (!(vma->vm_flags & VM_SHARED) && FILTER(HUGETLB_PRIVATE))
			goto whole;
		return 0;
	}
	if (vma->vm_flags & (VM_IO | VM_PFNMAP))
		return 0;
	if (vma->vm_flags & VM_SHARED) {
		if (file_inode(vma->vm_file)->i_nlink == 0 ? FILTER(ANON_SHARED) : FILTER(MAPPED_SHARED))
			goto whole;
		return 0;
	}
	if (vma->anon_vma && FILTER(ANON_PRIVATE))
		goto whole;
	if (!vma->vm_file)
		return 0;
	if (FILTER(MAPPED_PRIVATE))
		goto whole;
	/* Only the first page of a file mapping that starts with an ELF header. */
	if (FILTER(ELF_HEADERS) && vma->vm_pgoff == 0 && (vma->vm_flags & VM_READ)) {
		u32 word;

		if (copy_from_user(&word, (const void __user *)vma->vm_start, sizeof(word)))
			return 0;
		if (!memcmp(&word, ELFMAG, SELFMAG))
			return PAGE_SIZE;
	}
	return 0;
whole:
	return vma->vm_end - vma->vm_start;
}

int elf_core_dump(struct coredump_params *cprm)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *gate_vma = get_gate_vma(mm);
	struct vm_area_struct *vma;
	struct elf_note_info info = {};
	Elf32_Shdr *shdr4extnum = NULL;
	unsigned long *vma_filesz = NULL;
	unsigned long old_fs, dataoff, vma_data_size = 0;
	Elf32_Ehdr *elf;
	Elf32_Phdr phdr;
	loff_t offset;
	int segs, e_phnum, i = 0;
	int has_dumped = 0;

	elf = (Elf32_Ehdr *)kzalloc(sizeof(*elf), GFP_KERNEL);
	if (!elf)
		return 0;
	segs = mm->map_count + (gate_vma ? 1 : 0) + 1;
	e_phnum = segs > 0xffff ? 0xffff : segs;

	memcpy(elf->e_ident, ELFMAG, SELFMAG);
	elf->e_ident[EI_CLASS] = ELF_CLASS;
	elf->e_ident[EI_DATA] = ELFDATA2LSB;
	elf->e_ident[EI_VERSION] = EV_CURRENT;
	elf->e_type = ET_CORE;
	elf->e_machine = ELF_ARCH;
	elf->e_version = EV_CURRENT;
	elf->e_phoff = sizeof(Elf32_Ehdr);
	elf->e_ehsize = sizeof(Elf32_Ehdr);
	elf->e_phentsize = sizeof(Elf32_Phdr);
	elf->e_phnum = (Elf32_Half)e_phnum;

	if (!fill_note_info(&info, cprm->siginfo, mm->core_state))
		goto cleanup;
	has_dumped = 1;

	old_fs = current_thread_info()->addr_limit;
	current_thread_info()->addr_limit = KERNEL_DS;

	offset = sizeof(*elf) + (loff_t)segs * sizeof(Elf32_Phdr);
	/* The note segment. */
	memset(&phdr, 0, sizeof(phdr));
	phdr.p_type = PT_NOTE;
	phdr.p_offset = (Elf32_Off)offset;
	phdr.p_filesz = (Elf32_Word)info.size;
	offset += info.size;
	dataoff = offset = roundup(offset, ELF_EXEC_PAGESIZE);

	vma_filesz = (unsigned long *)kvmalloc_node((segs - 1) * sizeof(*vma_filesz), GFP_KERNEL, -1);
	if (!vma_filesz)
		goto end_coredump;
	for (vma = first_vma(mm, gate_vma); vma; vma = next_vma(vma, gate_vma)) {
		vma_filesz[i] = vma_dump_size(vma, cprm->mm_flags);
		vma_data_size += vma_filesz[i++];
	}
	offset += vma_data_size;
	if (e_phnum == 0xffff) {
		shdr4extnum = (Elf32_Shdr *)kzalloc(sizeof(*shdr4extnum), GFP_KERNEL);
		if (!shdr4extnum)
			goto end_coredump;
		elf->e_shoff = (Elf32_Off)offset;
		elf->e_shentsize = sizeof(Elf32_Shdr);
		elf->e_shnum = 1;
		shdr4extnum->sh_type = 0;
		shdr4extnum->sh_size = 1;
		shdr4extnum->sh_info = (Elf32_Word)segs;
	}
	offset = dataoff;

	if (!dump_emit(cprm, elf, sizeof(*elf)) || !dump_emit(cprm, &phdr, sizeof(phdr)))
		goto end_coredump;
	i = 0;
	for (vma = first_vma(mm, gate_vma); vma; vma = next_vma(vma, gate_vma)) {
		memset(&phdr, 0, sizeof(phdr));
		phdr.p_type = PT_LOAD;
		phdr.p_offset = (Elf32_Off)offset;
		phdr.p_vaddr = vma->vm_start;
		phdr.p_filesz = vma_filesz[i++];
		phdr.p_memsz = vma->vm_end - vma->vm_start;
		offset += phdr.p_filesz;
		phdr.p_flags = (vma->vm_flags & VM_READ ? PF_R : 0) | (vma->vm_flags & VM_WRITE ? PF_W : 0) |
			       (vma->vm_flags & VM_EXEC ? PF_X : 0);
		phdr.p_align = ELF_EXEC_PAGESIZE;
		if (!dump_emit(cprm, &phdr, sizeof(phdr)))
			goto end_coredump;
	}
	if (!write_note_info(&info, cprm))
		goto end_coredump;
	if (!dump_skip(cprm, dataoff - cprm->pos))
		goto end_coredump;

	i = 0;
	for (vma = first_vma(mm, gate_vma); vma; vma = next_vma(vma, gate_vma)) {
		unsigned long end = vma->vm_start + vma_filesz[i++];

		for (unsigned long addr = vma->vm_start; addr < end; addr += PAGE_SIZE) {
			struct page *page;
			int stop;

			down_read(&mm->mmap_sem);
			page = get_dump_page(addr);
			up_read(&mm->mmap_sem);
			if (page) {
				void *kaddr = kmap(page);

				stop = !dump_emit(cprm, kaddr, PAGE_SIZE);
				kunmap(page);
				put_page(page);
			} else {
				stop = !dump_skip(cprm, PAGE_SIZE);
			}
			if (stop)
				goto end_coredump;
		}
	}
	dump_truncate(cprm);
	if (e_phnum == 0xffff && !dump_emit(cprm, shdr4extnum, sizeof(*shdr4extnum)))
		goto end_coredump;

end_coredump:
	current_thread_info()->addr_limit = old_fs;
cleanup:
	free_note_info(&info);
	kfree(shdr4extnum);
	kvfree(vma_filesz);
	kfree(elf);
	return has_dumped;
}

} /* extern "C" */
