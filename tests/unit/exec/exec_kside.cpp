// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the exec tests: the loader search and the script
 * loader run for real over a modelled request. The calls they make into
 * the rest of exec and the VFS are modelled here: files are entries of a
 * small table opened write-denied, the header read copies their content,
 * and the argument area is a list of strings in address order (a copy
 * prepends, since strings go downward; removing argument zero drops the
 * first). A test loader behind the script loader stands for a binary
 * format that takes the program.
 */
#include <norva/binfmts.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/kmod.h>
#include <norva/preempt.h>
#include <norva/sched.h>
#include <norva/signal.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>

#include "../../../fs/exec_internal.h"
#include "exec_view.h"

namespace {

struct fake_prog {
	char name[EV_STR];
	char content[BINPRM_BUF_SIZE];
	int len;
};

struct fake_file {
	struct file file;
	int prog;
	bool used;
};

struct fake_prog progs[16];
int nprogs;
struct fake_file files[32];
/* struct inode has const members: its storage is raw, zeroed per open. */
alignas(struct inode) unsigned char inodes[32][sizeof(struct inode)];
struct task_struct task;

char stack[EV_MAX_ARGS][EV_STR];
int nstack;
char interp_copy[8][EV_STR];
int ninterp;

int opens, puts, bad_puts, segv, module_requests, module_result = -ENOSYS;
char module_name[EV_STR];
char loaded[EV_STR];
bool fails_late;

struct fake_file *to_fake(struct file *file)
{
	return container_of(file, struct fake_file, file);
}

int test_load(struct norva_binprm *bprm)
{
	if (memcmp(bprm->buf, "\177ELF", 4))
		return -ENOEXEC;
	strscpy(loaded, progs[to_fake(bprm->file)->prog].name, sizeof(loaded));
	if (fails_late) {
		bprm->mm = NULL;
		return -EFAULT;
	}
	return 0;
}

int refuse_load(struct norva_binprm *bprm)
{
	return -ENOEXEC;
}

struct norva_binfmt test_format = { LIST_HEAD_INIT(test_format.lh), NULL, test_load, NULL, NULL, 0 };
struct norva_binfmt refusing_format = { LIST_HEAD_INIT(refusing_format.lh), NULL, refuse_load,
					NULL, NULL, 0 };
bool refusing_registered;

} /* namespace */

extern "C" {

/* What the lock code needs of the start-up task and the softirq code. */
union thread_union init_thread_union __aligned(THREAD_SIZE);
char __lock_text_start[1], __lock_text_end[1];
void __local_bh_enable_ip(unsigned long ip, unsigned int cnt) { __preempt_count_sub(cnt); }

struct task_struct *get_current(void)
{
	return &task;
}

struct file *open_exec(const char *name)
{
	for (int p = 0; p < nprogs; p++) {
		if (strcmp(progs[p].name, name))
			continue;
		for (int n = 0; n < 32; n++) {
			struct fake_file &f = files[n];

			if (f.used)
				continue;
			memset((void *)&f, 0, sizeof(f));
			memset(inodes[n], 0, sizeof(inodes[n]));
			f.used = true;
			f.prog = p;
			f.file.f_inode = (struct inode *)inodes[n];
			atomic_set(&f.file.f_inode->i_writecount, 0);
			if (deny_write_access(&f.file))
				return (struct file *)ERR_PTR(-ETXTBSY);
			opens++;
			return &f.file;
		}
		return (struct file *)ERR_PTR(-ENFILE);
	}
	return (struct file *)ERR_PTR(-ENOENT);
}

void fput(struct file *file)
{
	struct fake_file *f = to_fake(file);

	if (atomic_read(&file_inode(file)->i_writecount) != 0)
		bad_puts++;
	f->used = false;
	puts++;
}

int prepare_binprm(struct norva_binprm *bprm)
{
	struct fake_prog *p = &progs[to_fake(bprm->file)->prog];

	memset(bprm->buf, 0, BINPRM_BUF_SIZE);
	memcpy(bprm->buf, p->content, (size_t)p->len);
	return p->len;
}

int security_bprm_check(struct norva_binprm *bprm)
{
	return 0;
}

int remove_arg_zero(struct norva_binprm *bprm)
{
	if (!bprm->argc)
		return 0;
	for (int i = 1; i < nstack; i++)
		memcpy(stack[i - 1], stack[i], EV_STR);
	nstack--;
	bprm->argc--;
	return 0;
}

int copy_strings_kernel(int argc, const char *const *argv, struct norva_binprm *bprm)
{
	/* The last string goes highest: each copy lands below the ones before it. */
	for (int a = argc - 1; a >= 0; a--) {
		if (nstack == EV_MAX_ARGS)
			return -E2BIG;
		for (int i = nstack; i > 0; i--)
			memcpy(stack[i], stack[i - 1], EV_STR);
		strscpy(stack[0], argv[a], EV_STR);
		nstack++;
	}
	return 0;
}

int bprm_change_interp(const char *interp, struct norva_binprm *bprm)
{
	if (ninterp == 8)
		return -ENOMEM;
	strscpy(interp_copy[ninterp], interp, EV_STR);
	bprm->interp = interp_copy[ninterp++];
	return 0;
}

void force_sig(int sig, struct task_struct *t)
{
	if (sig == SIGSEGV && t == &task)
		segv++;
}

int __request_module(bool wait, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	vsnprintf(module_name, sizeof(module_name), fmt, ap);
	va_end(ap);
	module_requests++;
	return module_result;
}

int ev_parse(const char *buf, char *name, char *arg, int *has_arg)
{
	char copy[BINPRM_BUF_SIZE];
	const char *i_name = NULL, *i_arg = NULL;
	int ret;

	memcpy(copy, buf, BINPRM_BUF_SIZE);
	ret = script_parse_interp(copy, &i_name, &i_arg);
	name[0] = arg[0] = '\0';
	*has_arg = 0;
	if (ret)
		return ret;
	strscpy(name, i_name, EV_STR);
	if (i_arg) {
		strscpy(arg, i_arg, EV_STR);
		*has_arg = 1;
	}
	return 0;
}

int ev_arg_size_fits(unsigned long size, unsigned long stack_cur)
{
	return bprm_arg_size_fits(size, stack_cur);
}

void ev_reset(void)
{
	static bool registered;

	if (registered) {
		exit_script_binfmt();
		unregister_binfmt(&test_format);
	}
	if (refusing_registered)
		unregister_binfmt(&refusing_format);
	refusing_registered = false;
	init_script_binfmt();
	register_binfmt(&test_format);
	registered = true;

	nprogs = nstack = ninterp = 0;
	opens = puts = bad_puts = segv = module_requests = 0;
	module_result = -ENOSYS;
	module_name[0] = loaded[0] = '\0';
	fails_late = false;
	memset((void *)files, 0, sizeof(files));
	memset((void *)&task, 0, sizeof(task));
}

void ev_add_file(const char *name, const char *content, int len)
{
	struct fake_prog *p = &progs[nprogs++];

	strscpy(p->name, name, sizeof(p->name));
	p->len = len < BINPRM_BUF_SIZE ? len : BINPRM_BUF_SIZE;
	memcpy(p->content, content, (size_t)p->len);
}

void ev_set_module_result(int ret)
{
	module_result = ret;
}

void ev_set_fails_late(int on)
{
	fails_late = on;
}

void ev_insert_refusing_loader(void)
{
	insert_binfmt(&refusing_format);
	refusing_registered = true;
}

void ev_exec(const char *path, const char *const *argv, int argc, unsigned interp_flags,
	     struct ev_result *res)
{
	static struct norva_binprm bprm;
	struct file *file;

	memset(&bprm, 0, sizeof(bprm));
	memset(res, 0, sizeof(*res));
	bprm.filename = bprm.interp = path;
	bprm.interp_flags = interp_flags;
	bprm.mm = (struct mm_struct *)&task; /* any non-NULL value: before the point of no return */

	file = open_exec(path);
	if (IS_ERR(file)) {
		res->ret = (int)PTR_ERR(file);
		return;
	}
	bprm.file = file;
	prepare_binprm(&bprm);
	nstack = 0;
	copy_strings_kernel(argc, argv, &bprm);
	bprm.argc = argc;

	res->ret = search_binary_handler(&bprm);

	res->argc = bprm.argc;
	res->nargs = nstack;
	for (int i = 0; i < nstack; i++)
		strscpy(res->argv[i], stack[i], EV_STR);
	strscpy(res->interp, bprm.interp, EV_STR);
	strscpy(res->loaded, loaded, EV_STR);
	res->file_held = bprm.file != NULL;
	if (bprm.file) {
		allow_write_access(bprm.file);
		fput(bprm.file);
	}
	res->segv = segv;
	res->module_requests = module_requests;
	strscpy(res->module, module_name, EV_STR);
	res->opens = opens;
	res->puts = puts;
	res->bad_puts = bad_puts;
}

} /* extern "C" */
