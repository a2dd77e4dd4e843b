// SPDX-License-Identifier: GPL-2.0
/* Command-line words: splitting, unquoting and dispatch to a handler. */
#include <norva/bug.h>
#include <norva/cmdline.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/moduleparam.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/stddef.h>
#include <norva/string.h>

/* One lock for the parameters of the image and of every module. */
static DEFINE_MUTEX(param_lock);

extern "C" void kernel_param_lock(struct module *mod) __no_thread_safety_analysis
{
	mutex_lock(&param_lock);
}

extern "C" void kernel_param_unlock(struct module *mod) __no_thread_safety_analysis
{
	mutex_unlock(&param_lock);
}

/* Setting a parameter marked unsafe taints the kernel, then goes on. */
static bool param_check_unsafe(const struct kernel_param *kp)
{
	if (kp->flags & KERNEL_PARAM_FL_UNSAFE) {
		pr_notice("Setting dangerous option %s - tainting kernel\n", kp->name);
		add_taint(TAINT_USER, LOCKDEP_STILL_OK);
	}
	return true;
}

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
	for (unsigned int i = 0; i < num_params; i++) {
		int err;

		if (!parameq(param, params[i].name))
			continue;
		if (params[i].level < min_level || params[i].level > max_level)
			return 0;
		/* No value: only for parameters that take none (a bool means "1"). */
		if (!val && !(params[i].ops->flags & KERNEL_PARAM_OPS_FL_NOARG))
			return -EINVAL;
		pr_debug("handling %s with %p\n", param, params[i].ops->set);
		kernel_param_lock(params[i].mod);
		if (param_check_unsafe(&params[i]))
			err = params[i].ops->set(val, &params[i]);
		else
			err = -EPERM;
		kernel_param_unlock(params[i].mod);
		return err;
	}
	if (handle_unknown) {
		pr_debug("doing %s: %s='%s'\n", doing, param, val);
		return handle_unknown(param, val, doing, arg);
	}
	pr_debug("Unknown argument '%s'\n", param);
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

extern "C" void destroy_params(const struct kernel_param *params, unsigned num)
{
	for (unsigned int i = 0; i < num; i++)
		if (params[i].ops->free)
			params[i].ops->free(params[i].arg);
}
