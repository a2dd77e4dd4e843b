// SPDX-License-Identifier: GPL-2.0
/*
 * Argument vectors for starting user-mode programs. The vector has argc + 2
 * slots: slot 0 holds the private copy of the string that every argument
 * points into, the caller sees slot 1 onwards, and a NULL ends it.
 */
#include <norva/argv_split.h>
#include <norva/ctype.h>
#include <norva/export.h>
#include <norva/slab.h>

/* The largest string copied: one less than the largest allocation. */
#define ARGV_STR_MAX (8388608 - 1)

static int count_argc(const char *str)
{
	int count = 0;
	bool was_space = true;

	for (; *str; str++) {
		if (isspace(*str)) {
			was_space = true;
		} else if (was_space) {
			was_space = false;
			count++;
		}
	}
	return count;
}

extern "C" void argv_free(char **argv)
{
	if (!argv)
		return;
	argv--;
	kfree(argv[0]);
	kfree(argv);
}
EXPORT_SYMBOL(argv_free);

extern "C" char **argv_split(gfp_t gfp, const char *str, int *argcp)
{
	char *argv_str = kstrndup(str, ARGV_STR_MAX, gfp);
	if (!argv_str)
		return nullptr;

	int argc = count_argc(argv_str);
	char **argv = (char **)kmalloc_array(argc + 2, sizeof(*argv), gfp);
	if (!argv) {
		kfree(argv_str);
		return nullptr;
	}

	*argv = argv_str;
	char **argv_ret = ++argv;
	bool was_space = true;
	for (; *argv_str; argv_str++) {
		if (isspace(*argv_str)) {
			was_space = true;
			*argv_str = '\0';
		} else if (was_space) {
			was_space = false;
			*argv++ = argv_str;
		}
	}
	*argv = nullptr;

	if (argcp)
		*argcp = argc;
	return argv_ret;
}
EXPORT_SYMBOL(argv_split);
