// SPDX-License-Identifier: GPL-2.0
/*
 * The security framework: one list of module functions per hook, filled at
 * start-up (the capability module first, then the major module chosen with
 * "security="), and the dispatch functions that walk them. The lists never
 * change after start-up, so the walks take no lock.
 *
 * Dispatch rules: an int hook returns the first non-zero answer, or 0 when
 * every module answered 0, or the hook's default when none registered it;
 * a void hook calls every module. The hooks with rules of their own are
 * written out after the generated ones.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kasprintf.h>
#include <norva/list.h>
#include <norva/mman.h>
#include <norva/notifier.h>
#include <norva/nsm_hooks.h>
#include <norva/printk.h>
#include <norva/security.h>
#include <norva/slab.h>
#include <norva/string.h>

extern "C" {

#define NSM_NAME_MAX 10

struct security_hook_heads security_hook_heads __ro_after_init;
char *nsm_names;
static ATOMIC_NOTIFIER_HEAD(nsm_notifier_chain);

/* The major module to start: "security=", at most 10 characters. */
static char chosen_nsm[NSM_NAME_MAX + 1] __initdata = "apparmor";

static int __init choose_nsm(char *str)
{
	strncpy(chosen_nsm, str, NSM_NAME_MAX);
	return 1;
}
__setup("security=", choose_nsm);

int __init security_module_enable(const char *module)
{
	return !strcmp(module, chosen_nsm);
}

/* Whether the last comma-separated element of list is name. */
static bool last_name_is(const char *list, const char *name)
{
	const char *comma = strrchr(list, ',');

	return !strcmp(comma ? comma + 1 : list, name);
}

static void __init append_ordered_nsm(const char *nsm)
{
	char *result;

	if (!nsm_names) {
		result = kstrdup(nsm, GFP_KERNEL);
	} else {
		WARN_ON(!nsm);
		if (nsm && last_name_is(nsm_names, nsm))
			return;
		result = kasprintf(GFP_KERNEL, "%s,%s", nsm_names, nsm);
	}
	if (!result)
		panic("%s - Cannot get early memory.\n", "security_add_hooks");
	kfree(nsm_names);
	nsm_names = result;
}

void __init security_add_hooks(struct security_hook_list *hooks, int count, const char *nsm)
{
	for (int i = 0; i < count; i++) {
		struct hlist_head *head = hooks[i].head;
		struct hlist_node *last = head->first;

		hooks[i].nsm = nsm;
		hooks[i].list.next = nullptr;
		if (!last) {
			hooks[i].list.pprev = &head->first;
			smp_wmb();
			WRITE_ONCE(head->first, &hooks[i].list);
			continue;
		}
		while (last->next)
			last = last->next;
		hooks[i].list.pprev = &last->next;
		smp_wmb();
		WRITE_ONCE(last->next, &hooks[i].list);
	}
	append_ordered_nsm(nsm);
}

int __init security_init(void)
{
	memset(&security_hook_heads, 0, sizeof(security_hook_heads));
	pr_info("Security Framework initialized\n");
	capability_add_hooks();
	/* The other modules register here as they are built. */
	return 0;
}

int register_nsm_notifier(struct notifier_block *nb)
{
	return atomic_notifier_chain_register(&nsm_notifier_chain, nb);
}
EXPORT_SYMBOL(register_nsm_notifier);

int unregister_nsm_notifier(struct notifier_block *nb)
{
	return atomic_notifier_chain_unregister(&nsm_notifier_chain, nb);
}
EXPORT_SYMBOL(unregister_nsm_notifier);

int call_nsm_notifier(enum nsm_event event, void *data)
{
	return atomic_notifier_call_chain(&nsm_notifier_chain, event, data);
}
EXPORT_SYMBOL(call_nsm_notifier);

/* Walks the hook's list: P is each entry in order. */
#define for_each_hook(P, HOOK) \
	for (struct hlist_node *__n = READ_ONCE(security_hook_heads.HOOK.first); \
	     __n && ((P) = hlist_entry(__n, struct security_hook_list, list)); __n = READ_ONCE(__n->next))

#define call_void_hook(FUNC, ...)                        \
	do {                                             \
		struct security_hook_list *P;            \
		for_each_hook(P, FUNC)                   \
			P->hook.FUNC(__VA_ARGS__);       \
	} while (0)

#define call_int_hook(FUNC, IRC, ...)                            \
	({                                                       \
		int RC = IRC;                                    \
		struct security_hook_list *P;                    \
		if (security_hook_heads.FUNC.first) {            \
			RC = 0;                                  \
			for_each_hook(P, FUNC) {                 \
				RC = P->hook.FUNC(__VA_ARGS__);  \
				if (RC != 0)                     \
					break;                   \
			}                                        \
		}                                                \
		RC;                                              \
	})

int security_ptrace_access_check(struct task_struct *child, unsigned int mode)
{
	return call_int_hook(ptrace_access_check, 0, child, mode);
}

int security_ptrace_traceme(struct task_struct *parent)
{
	return call_int_hook(ptrace_traceme, 0, parent);
}

int security_capget(struct task_struct *target, kernel_cap_t *effective, kernel_cap_t *inheritable,
		    kernel_cap_t *permitted)
{
	return call_int_hook(capget, 0, target, effective, inheritable, permitted);
}

int security_capset(struct cred *new_cred, const struct cred *old, const kernel_cap_t *effective,
		    const kernel_cap_t *inheritable, const kernel_cap_t *permitted)
{
	return call_int_hook(capset, 0, new_cred, old, effective, inheritable, permitted);
}

int security_capable(const struct cred *cred, struct user_namespace *ns, int cap, unsigned int opts)
{
	return call_int_hook(capable, 0, cred, ns, cap, opts);
}

int security_syslog(int type)
{
	return call_int_hook(syslog, 0, type);
}

int security_settime64(const struct timespec64 *ts, const struct timezone *tz)
{
	return call_int_hook(settime, 0, ts, tz);
}

int security_bprm_set_creds(struct norva_binprm *bprm)
{
	return call_int_hook(bprm_set_creds, 0, bprm);
}

int security_bprm_check(struct norva_binprm *bprm)
{
	return call_int_hook(bprm_check_security, 0, bprm);
}

void security_bprm_committing_creds(struct norva_binprm *bprm)
{
	call_void_hook(bprm_committing_creds, bprm);
}

void security_bprm_committed_creds(struct norva_binprm *bprm)
{
	call_void_hook(bprm_committed_creds, bprm);
}

int security_mmap_addr(unsigned long addr)
{
	return call_int_hook(mmap_addr, 0, addr);
}

int security_task_alloc(struct task_struct *task, unsigned long clone_flags)
{
	return call_int_hook(task_alloc, 0, task, clone_flags);
}

void security_task_free(struct task_struct *task)
{
	call_void_hook(task_free, task);
}

int security_cred_alloc_blank(struct cred *cred, gfp_t gfp)
{
	return call_int_hook(cred_alloc_blank, 0, cred, gfp);
}

void security_cred_free(struct cred *cred)
{
	call_void_hook(cred_free, cred);
}

int security_prepare_creds(struct cred *new_cred, const struct cred *old, gfp_t gfp)
{
	return call_int_hook(cred_prepare, 0, new_cred, old, gfp);
}

void security_transfer_creds(struct cred *new_cred, const struct cred *old)
{
	call_void_hook(cred_transfer, new_cred, old);
}

int security_kernel_act_as(struct cred *new_cred, u32 secid)
{
	return call_int_hook(kernel_act_as, 0, new_cred, secid);
}

int security_kernel_create_files_as(struct cred *new_cred, struct inode *inode)
{
	return call_int_hook(kernel_create_files_as, 0, new_cred, inode);
}

int security_task_fix_setuid(struct cred *new_cred, const struct cred *old, int flags)
{
	return call_int_hook(task_fix_setuid, 0, new_cred, old, flags);
}

int security_task_setnice(struct task_struct *p, int nice)
{
	return call_int_hook(task_setnice, 0, p, nice);
}

int security_task_setioprio(struct task_struct *p, int ioprio)
{
	return call_int_hook(task_setioprio, 0, p, ioprio);
}

int security_task_setscheduler(struct task_struct *p)
{
	return call_int_hook(task_setscheduler, 0, p);
}

int security_task_getscheduler(struct task_struct *p)
{
	return call_int_hook(task_getscheduler, 0, p);
}

int security_task_setpgid(struct task_struct *p, pid_t pgid)
{
	return call_int_hook(task_setpgid, 0, p, pgid);
}

int security_task_getpgid(struct task_struct *p)
{
	return call_int_hook(task_getpgid, 0, p);
}

int security_task_getsid(struct task_struct *p)
{
	return call_int_hook(task_getsid, 0, p);
}

int security_task_setrlimit(struct task_struct *p, unsigned int resource, struct rlimit *new_rlim)
{
	return call_int_hook(task_setrlimit, 0, p, resource, new_rlim);
}

int security_task_prlimit(const struct cred *cred, const struct cred *tcred, unsigned int flags)
{
	return call_int_hook(task_prlimit, 0, cred, tcred, flags);
}

int security_getprocattr(struct task_struct *p, char *name, char **value)
{
	return call_int_hook(getprocattr, -EINVAL, p, name, value);
}

int security_setprocattr(const char *name, void *value, size_t size)
{
	return call_int_hook(setprocattr, -EINVAL, name, value, size);
}

int security_secctx_to_secid(const char *secdata, u32 seclen, u32 *secid)
{
	*secid = 0;
	return call_int_hook(secctx_to_secid, 0, secdata, seclen, secid);
}
EXPORT_SYMBOL(security_secctx_to_secid);

/*
 * The administrator reserve stays allowed until a module answers 0 or
 * less; the commit check then decides with that answer.
 */
int security_vm_enough_memory_mm(struct mm_struct *mm, long pages)
{
	struct security_hook_list *hp;
	int cap_sys_admin = 1;

	for_each_hook(hp, vm_enough_memory) {
		if (hp->hook.vm_enough_memory(mm, pages) <= 0) {
			cap_sys_admin = 0;
			break;
		}
	}
	return __vm_enough_memory(mm, pages, cap_sys_admin);
}

/* -ENOSYS passes over a module that does not handle the option. */
int security_task_prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4,
			unsigned long arg5)
{
	int rc = -ENOSYS;
	struct security_hook_list *hp;

	for_each_hook(hp, task_prctl) {
		int thisrc = hp->hook.task_prctl(option, arg2, arg3, arg4, arg5);

		if (thisrc != -ENOSYS) {
			rc = thisrc;
			if (thisrc != 0)
				break;
		}
	}
	return rc;
}

} /* extern "C" */
