// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins until program execution exists: no loader list (so no loader
 * is ever asked), no exec open, and no point of no return to pass.
 */
#include <norva/binfmts.h>
#include <norva/err.h>
#include <norva/errno.h>

extern "C" {

void __register_binfmt(struct norva_binfmt *fmt, int insert)
{
}

void unregister_binfmt(struct norva_binfmt *fmt)
{
}

struct file *open_exec(const char *name)
{
	return (struct file *)ERR_PTR(-ENOSYS);
}

void would_dump(struct norva_binprm *bprm, struct file *file)
{
}

int flush_old_exec(struct norva_binprm *bprm)
{
	return -ENOSYS;
}

void setup_new_exec(struct norva_binprm *bprm)
{
}

void install_exec_creds(struct norva_binprm *bprm)
{
}

int setup_arg_pages(struct norva_binprm *bprm, unsigned long stack_top, int executable_stack)
{
	return -ENOSYS;
}

void finalize_exec(struct norva_binprm *bprm)
{
}

void set_binfmt(struct norva_binfmt *new_fmt)
{
}

} /* extern "C" */
