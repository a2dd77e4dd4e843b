// SPDX-License-Identifier: GPL-2.0
/*
 * The system's identification and the host and domain names. The names
 * live in the caller's UTS namespace; uts_sem serialises their readers
 * and writers, so a reader never sees a half-written name.
 */
#include <norva/capability.h>
#include <norva/ctype.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/nsproxy.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sys.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>
#include <norva/utsname.h>
#include <uapi/norva/personality.h>

extern "C" {

DECLARE_RWSEM(uts_sem);

struct new_utsname *utsname(void)
{
	return &current->nsproxy->uts_ns->name;
}

static struct user_namespace *uts_owner(void)
{
	struct user_namespace *ns = current->nsproxy->uts_ns->user_ns;

	return ns ? ns : &init_user_ns;
}

/*
 * The release with its numeric prefix (up to the third dot) replaced by
 * 2.6.79: "1.0.0-rc1" becomes "2.6.79-rc1".
 */
void override_release_text(char *buf, size_t size, const char *release)
{
	unsigned int i, ndots = 0;

	for (i = 0; release[i]; i++) {
		char c = release[i];

		if (c == '.') {
			if (++ndots >= 3)
				break;
		} else if (!isdigit(c)) {
			break;
		}
	}
	memset(buf, 0, size);
	snprintf(buf, size, "2.6.%u%s", UNAME26_SUBLEVEL, &release[i]);
}

long sys_newuname(struct new_utsname __user *name)
{
	struct new_utsname tmp;

	down_read(&uts_sem);
	memcpy(&tmp, utsname(), sizeof(tmp));
	up_read(&uts_sem);
	if (copy_to_user(name, &tmp, sizeof(tmp)))
		return -EFAULT;
	if (current->personality & UNAME26) {
		char release[__NEW_UTS_LEN + 1];

		override_release_text(release, sizeof(release), tmp.release);
		if (copy_to_user(name->release, release, strlen(release) + 1))
			return -EFAULT;
	}
	return 0;
}

/* Host and domain names: any bytes up to 64, the rest of the field zeroed. */
static long set_uts_field(char *(*field)(struct new_utsname *), char __user *name, int len,
			  enum uts_proc proc)
{
	char tmp[__NEW_UTS_LEN];

	if (!ns_capable(uts_owner(), CAP_SYS_ADMIN))
		return -EPERM;
	if (len < 0 || len > __NEW_UTS_LEN)
		return -EINVAL;
	if (copy_from_user(tmp, name, len))
		return -EFAULT;
	down_write(&uts_sem);
	char *dst = field(utsname());
	memcpy(dst, tmp, len);
	memset(dst + len, 0, __NEW_UTS_LEN + 1 - len);
	up_write(&uts_sem);
	uts_proc_notify(proc);
	return 0;
}

long sys_sethostname(char __user *name, int len)
{
	return set_uts_field([](struct new_utsname *u) { return u->nodename; }, name, len,
			     UTS_PROC_HOSTNAME);
}

long sys_setdomainname(char __user *name, int len)
{
	return set_uts_field([](struct new_utsname *u) { return u->domainname; }, name, len,
			     UTS_PROC_DOMAINNAME);
}

/* A len shorter than the name gives the name cut short, without its NUL. */
long sys_gethostname(char __user *name, int len)
{
	char tmp[__NEW_UTS_LEN + 1];
	int i;

	if (len < 0)
		return -EINVAL;
	down_read(&uts_sem);
	i = 1 + (int)strlen(utsname()->nodename);
	if (i > len)
		i = len;
	memcpy(tmp, utsname()->nodename, i);
	up_read(&uts_sem);
	return copy_to_user(name, tmp, i) ? -EFAULT : 0;
}

} /* extern "C" */
