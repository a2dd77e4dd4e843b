// SPDX-License-Identifier: GPL-2.0
// The machine around the ELF loader's checks and its initial stack: the
// processor's capabilities, one current task with an address space and
// credentials, and a stack area in the test's own memory ("user memory" in
// host tests) whose mapping can be told not to grow below some address.
#include <norva/binfmts.h>
#include <norva/cred.h>
#include <norva/mm.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include <asm/hwcap.h>
#include <asm/system_info.h>
#include <asm/thread_info.h>

#include "../../../fs/binfmt_elf.h"
/* The kernel's records stand for the view's here; the prototypes are checked. */
#define NORVA_VIEW_CHECK
#include "elf_view.h"

extern "C" {

union thread_union init_thread_union __aligned(THREAD_SIZE);
unsigned int elf_hwcap, elf_hwcap2;
char elf_platform[8] = "v7l";

static int arch = CPU_ARCH_ARMv7;
static struct task_struct task;
static struct mm_struct mm;
static struct cred cred;
static struct vm_area_struct stack_vma;
static unsigned long stack_floor;

/* The stack area: 64 KiB, the strings at its top as exec leaves them. */
static unsigned char stack_area[65536] __aligned(16);

int cpu_architecture(void)
{
	return arch;
}

struct task_struct *get_current(void)
{
	return &task;
}

/* The initial namespace maps every ID to itself. */
uid_t from_kuid_munged(struct user_namespace *to, kuid_t uid)
{
	return __kuid_val(uid);
}

gid_t from_kgid_munged(struct user_namespace *to, kgid_t gid)
{
	return __kgid_val(gid);
}

/* One task, so the semaphore is never contended. */
void down_read(struct rw_semaphore *sem)
{
}

void up_read(struct rw_semaphore *sem)
{
}

struct vm_area_struct *find_extend_vma(struct mm_struct *m, unsigned long addr)
{
	if (addr < stack_floor)
		return NULL;
	return &stack_vma;
}

static void fixture_task(void)
{
	task.stack = &init_thread_union;
	task.mm = &mm;
	task.cred = &cred;
	init_thread_union.thread_info.task = &task;
	init_thread_union.thread_info.addr_limit = KERNEL_DS;
}

void ef_machine(unsigned int hwcap, int cpu_arch)
{
	fixture_task();
	elf_hwcap = hwcap;
	elf_hwcap2 = 0;
	arch = cpu_arch;
	init_thread_union.thread_info.flags = 0;
}

void ef_set_personality_word(unsigned int personality)
{
	task.personality = personality;
}

unsigned int ef_personality_word(void)
{
	return task.personality;
}

int ef_uses_iwmmxt(void)
{
	return test_tsk_thread_flag(&task, TIF_USING_IWMMXT);
}

/* Copies s below *top; returns its address. */
static unsigned long push_string(unsigned long *top, const char *s)
{
	size_t len = strlen(s) + 1;

	*top -= len;
	memcpy((void *)*top, s, len);
	return *top;
}

struct ef_stack_result ef_create_tables(const struct ef_stack_request *req)
{
	struct ef_stack_result r = {};
	struct norva_binprm bprm = {};
	struct elf32_hdr hdr = {};
	unsigned long top = (unsigned long)stack_area + sizeof(stack_area) - 4;

	fixture_task();
	memset(stack_area, 0xAA, sizeof(stack_area));
	memset(&mm, 0, sizeof(mm));
	stack_floor = req->stack_floor;
	cred.uid = KUIDT_INIT(req->uid);
	cred.euid = KUIDT_INIT(req->euid);
	cred.gid = KGIDT_INIT(req->gid);
	cred.egid = KGIDT_INIT(req->egid);

	/* exec's order: the file name, then the environment, then the arguments. */
	bprm.exec = push_string(&top, "/bin/prog");
	for (int i = req->envc - 1; i >= 0; i--)
		push_string(&top, req->envp[i]);
	for (int i = req->argc - 1; i >= 0; i--)
		push_string(&top, req->argv[i]);
	bprm.p = top;
	bprm.argc = req->argc;
	bprm.envc = req->envc;
	bprm.secureexec = req->secure;
	if (req->execfd >= 0) {
		bprm.interp_flags = BINPRM_FLAGS_EXECFD;
		bprm.interp_data = req->execfd;
	}
	mm.arg_start = top;

	hdr.e_entry = 0x10400;
	hdr.e_phoff = 52;
	hdr.e_phnum = 7;

	r.below_strings = bprm.p;
	r.exec = bprm.exec;
	r.ret = create_elf_tables(&bprm, &hdr, 0x10000 + hdr.e_phoff, 0);
	r.sp = bprm.p;
	r.arg_start = mm.arg_start;
	r.arg_end = mm.arg_end;
	r.env_start = mm.env_start;
	r.env_end = mm.env_end;
	r.saved_auxv = mm.saved_auxv;
	return r;
}

} /* extern "C" */
