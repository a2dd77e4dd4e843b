// SPDX-License-Identifier: GPL-2.0
/*
 * Uevents: the environment of an event (ACTION, DEVPATH, SUBSYSTEM, the
 * caller's and the kset's variables, SEQNUM), the kset filter, and the
 * synthetic events written to "uevent" files. Events go out on the
 * kobject-uevent netlink protocol only; until that protocol exists there
 * is no listener, and a built event is counted and dropped.
 */
#include <norva/err.h>
#include <norva/ctype.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/kobject.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/uuid.h>

static DEFINE_MUTEX(uevent_sock_mutex);
u64 uevent_seqnum __guarded_by(uevent_sock_mutex);

static const char *kobject_actions[] = {
	[KOBJ_ADD] = "add",	  [KOBJ_REMOVE] = "remove", [KOBJ_CHANGE] = "change", [KOBJ_MOVE] = "move",
	[KOBJ_ONLINE] = "online", [KOBJ_OFFLINE] = "offline", [KOBJ_BIND] = "bind",   [KOBJ_UNBIND] = "unbind",
};

extern "C" int kobject_action_type(const char *buf, size_t count, enum kobject_action *type, const char **args)
{
	if (count && (buf[count - 1] == '\n' || buf[count - 1] == '\0'))
		count--;
	if (!count)
		return -EINVAL;

	size_t count_first;
	const char *args_start = strnchr(buf, count, ' ');
	if (args_start) {
		count_first = args_start - buf;
		args_start = args_start + 1;
	} else {
		count_first = count;
	}
	for (int action = 0; action < KOBJ_MAX; action++) {
		if (strncmp(kobject_actions[action], buf, count_first) != 0)
			continue;
		if (kobject_actions[action][count_first] != '\0')
			continue;
		if (args)
			*args = args_start;
		*type = (enum kobject_action)action;
		return 0;
	}
	return -EINVAL;
}

static const char *action_arg_word_end(const char *buf, const char *buf_end, char delim)
{
	const char *next = buf;
	while (next <= buf_end && *next != delim)
		if (!isalnum(*next++))
			return nullptr;
	if (next == buf)
		return nullptr;
	return next;
}

/* "<uuid> KEY=value ...": SYNTH_UUID=, then SYNTH_ARG_KEY=value for each pair. */
static int kobject_action_args(const char *buf, size_t count, struct kobj_uevent_env **ret_env)
{
	struct kobj_uevent_env *env = nullptr;
	const char *next, *buf_end, *key;
	int key_len;
	int r = -EINVAL;

	if (count && (buf[count - 1] == '\n' || buf[count - 1] == '\0'))
		count--;
	if (!count)
		return -EINVAL;

	env = (struct kobj_uevent_env *)kzalloc(sizeof(*env), GFP_KERNEL);
	if (!env)
		return -ENOMEM;

	/* The first argument is the UUID. */
	if (count < UUID_STRING_LEN || !uuid_is_valid(buf) || add_uevent_var(env, "SYNTH_UUID=%.*s",
									       UUID_STRING_LEN, buf))
		goto out;

	buf += UUID_STRING_LEN;
	count -= UUID_STRING_LEN;
	if (!count)
		goto out_ok;
	if (*buf++ != ' ')
		goto out;
	count--;

	buf_end = buf + count - 1;
	while (buf <= buf_end) {
		next = action_arg_word_end(buf, buf_end, '=');
		if (!next || next > buf_end || *next != '=')
			goto out;
		key = buf;
		key_len = next - buf;
		if (++next > buf_end)
			goto out;
		buf = next;
		next = action_arg_word_end(buf, buf_end, ' ');
		if (!next)
			goto out;
		if (add_uevent_var(env, "SYNTH_ARG_%.*s=%.*s", key_len, key, (int)(next - buf), buf))
			goto out;
		buf = next + 1;
	}
out_ok:
	*ret_env = env;
	return 0;
out:
	kfree(env);
	return r;
}

extern "C" int kobject_synth_uevent(struct kobject *kobj, const char *buf, size_t count)
{
	const char *action_args;
	enum kobject_action action;
	struct kobj_uevent_env *env;
	const char *no_uuid_envp[] = {"SYNTH_UUID=0", nullptr};
	int r;

	r = kobject_action_type(buf, count, &action, &action_args);
	if (r)
		goto out;
	if (!action_args) {
		r = kobject_uevent_env(kobj, action, (char **)no_uuid_envp);
		goto out;
	}
	r = kobject_action_args(action_args, count - (action_args - buf), &env);
	if (r == -EINVAL)
		goto out;
	if (r)
		return r;
	r = kobject_uevent_env(kobj, action, env->envp);
	kfree(env);
out:
	if (r)
		pr_warn("synth uevent: %s: %s\n", kobject_name(kobj),
			r == -EINVAL ? "invalid argument" : "unable to send");
	return r;
}

static void zap_modalias_env(struct kobj_uevent_env *env)
{
	static const char modalias_prefix[] = "MODALIAS=";
	for (int i = 0; i < env->envp_idx;) {
		if (strncmp(env->envp[i], modalias_prefix, sizeof(modalias_prefix) - 1)) {
			i++;
			continue;
		}
		size_t len = strlen(env->envp[i]) + 1;
		if (i != env->envp_idx - 1) {
			memmove(env->envp[i], env->envp[i + 1], env->buflen - (env->envp[i + 1] - env->envp[0]));
			for (int j = i; j < env->envp_idx - 1; j++)
				env->envp[j] = env->envp[j + 1] - len;
		}
		env->envp_idx--;
		env->buflen -= len;
	}
}

extern "C" int kobject_uevent_env(struct kobject *kobj, enum kobject_action action, char *envp_ext[])
{
	struct kobj_uevent_env *env;
	const char *action_string = kobject_actions[action];
	const char *devpath = nullptr;
	const char *subsystem;
	struct kobject *top_kobj;
	struct kset *kset;
	const struct kset_uevent_ops *uevent_ops;
	int retval = 0;

	pr_debug("kobject: '%s' (%p): %s\n", kobject_name(kobj), kobj, __func__);

	/* The kset that decides: the kobject's own, else the nearest ancestor's. */
	top_kobj = kobj;
	while (!top_kobj->kset && top_kobj->parent)
		top_kobj = top_kobj->parent;
	if (!top_kobj->kset) {
		pr_debug("kobject: '%s' (%p): %s: attempted to send uevent without kset!\n", kobject_name(kobj),
			 kobj, __func__);
		return -EINVAL;
	}
	kset = top_kobj->kset;
	uevent_ops = kset->uevent_ops;

	if (kobj->uevent_suppress) {
		pr_debug("kobject: '%s' (%p): %s: uevent_suppress caused the event to drop!\n", kobject_name(kobj),
			 kobj, __func__);
		return 0;
	}
	if (uevent_ops && uevent_ops->filter)
		if (!uevent_ops->filter(kset, kobj)) {
			pr_debug("kobject: '%s' (%p): %s: filter function caused the event to drop!\n",
				 kobject_name(kobj), kobj, __func__);
			return 0;
		}

	if (uevent_ops && uevent_ops->name)
		subsystem = uevent_ops->name(kset, kobj);
	else
		subsystem = kobject_name(&kset->kobj);
	if (!subsystem) {
		pr_debug("kobject: '%s' (%p): %s: unset subsystem caused the event to drop!\n", kobject_name(kobj),
			 kobj, __func__);
		return 0;
	}

	env = (struct kobj_uevent_env *)kzalloc(sizeof(*env), GFP_KERNEL);
	if (!env)
		return -ENOMEM;

	devpath = kobject_get_path(kobj, GFP_KERNEL);
	if (!devpath) {
		retval = -ENOENT;
		goto exit;
	}

	retval = add_uevent_var(env, "ACTION=%s", action_string);
	if (retval)
		goto exit;
	retval = add_uevent_var(env, "DEVPATH=%s", devpath);
	if (retval)
		goto exit;
	retval = add_uevent_var(env, "SUBSYSTEM=%s", subsystem);
	if (retval)
		goto exit;
	if (envp_ext)
		for (int i = 0; envp_ext[i]; i++) {
			retval = add_uevent_var(env, "%s", envp_ext[i]);
			if (retval)
				goto exit;
		}
	if (uevent_ops && uevent_ops->uevent) {
		retval = uevent_ops->uevent(kset, kobj, env);
		if (retval) {
			pr_debug("kobject: '%s' (%p): %s: uevent() returned %d\n", kobject_name(kobj), kobj, __func__,
				 retval);
			goto exit;
		}
	}

	switch (action) {
	case KOBJ_ADD:
		kobj->state_add_uevent_sent = 1;
		break;
	case KOBJ_REMOVE:
		kobj->state_remove_uevent_sent = 1;
		break;
	case KOBJ_UNBIND:
		zap_modalias_env(env);
		break;
	default:
		break;
	}

	{
		nv::guard<struct mutex> g(&uevent_sock_mutex);
		retval = add_uevent_var(env, "SEQNUM=%llu", (unsigned long long)++uevent_seqnum);
		/* No netlink socket exists yet to broadcast on: nobody listens. */
	}
exit:
	kfree(devpath);
	kfree(env);
	return retval;
}
EXPORT_SYMBOL_GPL(kobject_uevent_env);

extern "C" int kobject_uevent(struct kobject *kobj, enum kobject_action action)
{
	return kobject_uevent_env(kobj, action, nullptr);
}
EXPORT_SYMBOL_GPL(kobject_uevent);

extern "C" int add_uevent_var(struct kobj_uevent_env *env, const char *format, ...)
{
	if (env->envp_idx >= (int)ARRAY_SIZE(env->envp)) {
		WARN(1, KERN_ERR "add_uevent_var: too many keys\n");
		return -ENOMEM;
	}
	va_list args;
	va_start(args, format);
	int len = vsnprintf(&env->buf[env->buflen], sizeof(env->buf) - env->buflen, format, args);
	va_end(args);
	if (len >= (int)(sizeof(env->buf) - env->buflen)) {
		WARN(1, KERN_ERR "add_uevent_var: buffer size too small\n");
		return -ENOMEM;
	}
	env->envp[env->envp_idx++] = &env->buf[env->buflen];
	env->buflen += len + 1;
	return 0;
}
EXPORT_SYMBOL_GPL(add_uevent_var);
