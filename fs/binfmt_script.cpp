// SPDX-License-Identifier: GPL-2.0
/*
 * The "#!" loader: runs a script by executing the interpreter named on its
 * first line, with the script's path as an argument. The line is parsed in
 * place in the request's 128-byte header; nothing beyond it is read.
 */
#include <norva/binfmts.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/string.h>
#include "exec_internal.h"

namespace {

bool spacetab(char c)
{
	return c == ' ' || c == '\t';
}

/* The first byte in [first, last] that is not a blank; NULL if none. */
char *next_non_spacetab(char *first, const char *last)
{
	for (; first <= last; first++)
		if (!spacetab(*first))
			return first;
	return NULL;
}

/* The first blank or zero byte in [first, last]; NULL if none. */
char *next_terminator(char *first, const char *last)
{
	for (; first <= last; first++)
		if (spacetab(*first) || !*first)
			return first;
	return NULL;
}

int load_script(struct norva_binprm *bprm)
{
	const char *i_name, *i_arg;
	struct file *file;
	int retval;

	if (bprm->buf[0] != '#' || bprm->buf[1] != '!')
		return -ENOEXEC;

	/* The interpreter could not open the script through a closed descriptor. */
	if (bprm->interp_flags & BINPRM_FLAGS_PATH_INACCESSIBLE)
		return -ENOENT;

	/* The script itself is not mapped; from here no other loader gets it. */
	allow_write_access(bprm->file);
	fput(bprm->file);
	bprm->file = NULL;

	retval = script_parse_interp(bprm->buf, &i_name, &i_arg);
	if (retval)
		return retval;

	/* Strings go on the stack downward: the script path, the argument, the interpreter. */
	retval = remove_arg_zero(bprm);
	if (retval)
		return retval;
	retval = copy_strings_kernel(1, &bprm->interp, bprm);
	if (retval < 0)
		return retval;
	bprm->argc++;
	if (i_arg) {
		retval = copy_strings_kernel(1, &i_arg, bprm);
		if (retval < 0)
			return retval;
		bprm->argc++;
	}
	retval = copy_strings_kernel(1, &i_name, bprm);
	if (retval)
		return retval;
	bprm->argc++;

	retval = bprm_change_interp(i_name, bprm);
	if (retval < 0)
		return retval;

	file = open_exec(i_name);
	if (IS_ERR(file))
		return (int)PTR_ERR(file);
	bprm->file = file;

	retval = prepare_binprm(bprm);
	if (retval < 0)
		return retval;
	return search_binary_handler(bprm);
}

struct norva_binfmt script_format = {
	.lh = LIST_HEAD_INIT(script_format.lh),
	.module = NULL,
	.load_binary = load_script,
	.load_shlib = NULL,
	.core_dump = NULL,
	.min_coredump = 0,
};

} /* namespace */

extern "C" int __init init_script_binfmt(void)
{
	register_binfmt(&script_format);
	return 0;
}

extern "C" void __exit exit_script_binfmt(void)
{
	unregister_binfmt(&script_format);
}

extern "C" int script_parse_interp(char *buf, const char **i_name, const char **i_arg)
{
	char *buf_end = buf + BINPRM_BUF_SIZE - 1;
	char *cp;

	if (buf[0] != '#' || buf[1] != '!')
		return -ENOEXEC;

	cp = (char *)memchr(buf, '\n', BINPRM_BUF_SIZE);
	if (!cp) {
		/* No line end: refuse rather than run an interpreter path cut short. */
		cp = next_non_spacetab(buf + 2, buf_end);
		if (!cp)
			return -ENOEXEC;
		if (!next_terminator(cp, buf_end))
			return -ENOEXEC;
		cp = buf_end;
	}
	*cp = '\0';
	while (cp > buf) {
		cp--;
		if (!spacetab(*cp))
			break;
		*cp = '\0';
	}

	for (cp = buf + 2; spacetab(*cp); cp++)
		;
	if (*cp == '\0')
		return -ENOEXEC;
	*i_name = cp;
	*i_arg = NULL;
	for (; *cp && !spacetab(*cp); cp++)
		;
	while (spacetab(*cp))
		*cp++ = '\0';
	if (*cp)
		*i_arg = cp;
	return 0;
}

core_initcall(init_script_binfmt);
__exitcall(exit_script_binfmt);
