// SPDX-License-Identifier: GPL-2.0
/* Command-line words: splitting, unquoting and dispatch to a handler. */
#include <norva/bug.h>
#include <norva/cmdline.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/moduleparam.h>
#include <norva/printk.h>
#include <norva/stddef.h>
#include <norva/string.h>

static char dash2underscore(char c)
{
	return c == '-' ? '_' : c;
}

extern "C" bool parameqn(const char *a, const char *b, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (dash2underscore(a[i]) != dash2underscore(b[i]))
			return false;
	return true;
}

extern "C" bool parameq(const char *a, const char *b)
{
	return parameqn(a, b, strlen(a) + 1);
}

static int parse_one(char *param, char *val, const char *doing,
		     const struct kernel_param *params, unsigned num_params, s16 min_level,
		     s16 max_level, void *arg,
		     int (*handle_unknown)(char *param, char *val, const char *doing, void *arg))
{
	/* Parameter tables come with the module-parameter support. */
	if (WARN_ON(num_params != 0))
		return -ENOSYS;
	if (handle_unknown)
		return handle_unknown(param, val, doing, arg);
	return -ENOENT;
}

extern "C" char *parse_args(const char *doing, char *args, const struct kernel_param *params,
			    unsigned num, s16 min_level, s16 max_level, void *arg,
			    int (*unknown)(char *param, char *val, const char *doing, void *arg))
{
	char *param, *val, *err = NULL;

	args = skip_spaces(args);
	while (*args) {
		int ret;

		args = next_arg(args, &param, &val);
		/* "--" ends the kernel's part of the line. */
		if (!val && strcmp(param, "--") == 0)
			return err ? err : args;
		ret = parse_one(param, val, doing, params, num, min_level, max_level, arg, unknown);
		switch (ret) {
		case 0:
			continue;
		case -ENOENT:
			pr_err("%s: Unknown parameter `%s'\n", doing, param);
			break;
		case -ENOSPC:
			pr_err("%s: `%s' too large for parameter `%s'\n", doing, val ? val : "", param);
			break;
		default:
			pr_err("%s: `%s' invalid for parameter `%s'\n", doing, val ? val : "", param);
			break;
		}
		err = (char *)ERR_PTR(ret);
	}
	return err;
}
