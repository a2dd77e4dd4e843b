// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the credential tests: the boot task, which the
 * tests run as, with the security framework started (the capability module
 * registered), and the two services the credential code calls outside
 * its subsystem: the memory's dumpable mode, and a program file's
 * capability attribute, which a test describes per exec.
 */
#include <norva/binfmts.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/nsm_hooks.h>
#include <norva/pid.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include <uapi/norva/sched.h>

#include "../../../security/commoncap.h"
#include "cred_view.h"

extern "C" {

static struct mm_struct *self_mm_marker;
static int last_dumpable = -1;
static struct cv_filecaps exec_file;

struct task_struct *get_current(void)
{
	return &init_task;
}

void set_dumpable(struct mm_struct *mm, int value)
{
	if (mm == self_mm_marker)
		last_dumpable = value;
}

int bprm_read_file_caps(struct norva_binprm *bprm, struct cpu_vfs_cap_data *caps)
{
	memset(caps, 0, sizeof(*caps));
	if (!file_caps_enabled || !exec_file.present)
		return -ENODATA;
	caps->magic_etc = exec_file.magic;
	for (int i = 0; i < 2; i++) {
		caps->permitted.cap[i] = exec_file.perm[i];
		caps->inheritable.cap[i] = exec_file.inh[i];
	}
	caps->permitted.cap[1] &= CAP_LAST_U32_VALID_MASK;
	caps->inheritable.cap[1] &= CAP_LAST_U32_VALID_MASK;
	return 0;
}

static kernel_cap_t to_cap(const unsigned int w[2])
{
	return (kernel_cap_t){{w[0], w[1]}};
}

static void from_cap(unsigned int w[2], kernel_cap_t c)
{
	w[0] = c.cap[0];
	w[1] = c.cap[1];
}

static void fill(struct cred *n, const struct cv_creds *c)
{
	n->uid = KUIDT_INIT(c->uid);
	n->euid = KUIDT_INIT(c->euid);
	n->suid = KUIDT_INIT(c->suid);
	n->fsuid = KUIDT_INIT(c->fsuid);
	n->gid = n->sgid = n->fsgid = KGIDT_INIT(c->gid);
	n->egid = KGIDT_INIT(c->egid);
	n->securebits = c->securebits;
	n->cap_inheritable = to_cap(c->inh);
	n->cap_permitted = to_cap(c->perm);
	n->cap_effective = to_cap(c->eff);
	n->cap_bset = to_cap(c->bset);
	n->cap_ambient = to_cap(c->amb);
}

static void view(struct cv_creds *c, const struct cred *n)
{
	c->uid = __kuid_val(n->uid);
	c->euid = __kuid_val(n->euid);
	c->suid = __kuid_val(n->suid);
	c->fsuid = __kuid_val(n->fsuid);
	c->gid = __kgid_val(n->gid);
	c->egid = __kgid_val(n->egid);
	c->securebits = n->securebits;
	from_cap(c->inh, n->cap_inheritable);
	from_cap(c->perm, n->cap_permitted);
	from_cap(c->eff, n->cap_effective);
	from_cap(c->bset, n->cap_bset);
	from_cap(c->amb, n->cap_ambient);
}

void cv_boot(void)
{
	static bool booted;

	if (!booted) {
		booted = true;
		init_task.thread_pid = &init_struct_pid;
		strscpy(init_task.comm, "credtest", sizeof(init_task.comm));
		cred_init();
		security_init();
	}
}

void cv_set_current(const struct cv_creds *c)
{
	struct cred *n = prepare_creds();

	fill(n, c);
	/* Installed as is, as commit_creds would, without its side effects. */
	const struct cred *old_real = init_task.real_cred, *old = init_task.cred;

	init_task.real_cred = get_cred(n);
	init_task.cred = n;
	put_cred(old_real);
	put_cred(old);
	init_task.flags &= ~PF_SUPERPRIV;
}

void cv_get_current(struct cv_creds *c)
{
	view(c, init_task.cred);
}

const void *cv_cred(void) { return init_task.cred; }
const void *cv_real_cred(void) { return init_task.real_cred; }
int cv_usage(const void *cred) { return atomic_read(&((const struct cred *)cred)->usage); }
const void *cv_prepare(void) { return prepare_creds(); }

void cv_prepare_set_euid(const void *prepared, unsigned int euid)
{
	((struct cred *)prepared)->euid = KUIDT_INIT(euid);
}

int cv_commit(const void *prepared) { return commit_creds((struct cred *)prepared); }
void cv_abort(const void *prepared) { abort_creds((struct cred *)prepared); }
const void *cv_override(const void *cred) { return override_creds((const struct cred *)cred); }
void cv_revert(const void *old) { revert_creds((const struct cred *)old); }

int cv_copy_creds_shares(unsigned long clone_flags, int parent_has_thread_keyring)
{
	static struct task_struct child;
	int shares;

	/* The parent's thread keyring stands for one the key code made. */
	((struct cred *)init_task.cred)->thread_keyring = parent_has_thread_keyring ? (struct key *)&child : NULL;
	child = init_task;
	if (copy_creds(&child, clone_flags))
		return -1;
	shares = child.cred == init_task.cred;
	if (child.cred->thread_keyring) /* a new record never keeps the parent's keyring */
		shares = -2;
	((struct cred *)init_task.cred)->thread_keyring = NULL;
	atomic_dec(&child.cred->user->processes);
	exit_creds(&child);
	return shares;
}

int cv_last_dumpable(void) { return last_dumpable; }

void cv_give_mm(int has_mm)
{
	static char marker;

	self_mm_marker = has_mm ? (struct mm_struct *)&marker : NULL;
	init_task.mm = self_mm_marker;
	last_dumpable = -1;
}

int cv_pdeath_signal(void) { return init_task.pdeath_signal; }
void cv_set_pdeath_signal(int sig) { init_task.pdeath_signal = sig; }

long cv_capget(unsigned int *version, int pid, unsigned int *data, int data_null)
{
	struct __user_cap_header_struct hdr = {.version = *version, .pid = pid};
	long ret = sys_capget(&hdr, data_null ? NULL : (cap_user_data_t)data);

	*version = hdr.version;
	return ret;
}

long cv_capset(unsigned int version, int pid, const unsigned int *data)
{
	struct __user_cap_header_struct hdr = {.version = version, .pid = pid};

	return sys_capset(&hdr, (cap_user_data_t)data);
}

int cv_prctl(int option, unsigned long a2, unsigned long a3, unsigned long a4, unsigned long a5)
{
	return security_task_prctl(option, a2, a3, a4, a5);
}

int cv_fix_setuid(const struct cv_creds *new_c, int kind, struct cv_creds *out)
{
	struct cred *n = prepare_creds();
	int ret;

	fill(n, new_c);
	ret = security_task_fix_setuid(n, init_task.cred, kind);
	view(out, n);
	abort_creds(n);
	return ret;
}

bool cv_capable(int cap) { return capable(cap); }
bool cv_superpriv(void) { return init_task.flags & PF_SUPERPRIV; }
void cv_clear_superpriv(void) { init_task.flags &= ~PF_SUPERPRIV; }

void cv_exec(const struct cv_filecaps *fc, unsigned int new_euid, unsigned int new_egid, int unsafe,
	     int file_caps_on, struct cv_exec_result *out)
{
	struct norva_binprm bprm;

	memset(&bprm, 0, sizeof(bprm));
	exec_file = *fc;
	file_caps_enabled = file_caps_on;
	bprm.filename = "/bin/prog";
	bprm.unsafe = unsafe;
	bprm.cred = prepare_exec_creds();
	/* The set-user-ID and set-group-ID bits of the file, applied as exec applies them. */
	bprm.cred->euid = KUIDT_INIT(new_euid);
	bprm.cred->egid = KGIDT_INIT(new_egid);
	out->ret = security_bprm_set_creds(&bprm);
	view(&out->creds, bprm.cred);
	out->cap_elevated = bprm.cap_elevated;
	out->per_clear = bprm.per_clear;
	abort_creds(bprm.cred);
	file_caps_enabled = 1;
}

} /* extern "C" */

extern "C" {

/* Two child namespaces of the initial one, owned by 1000 and 1001, and a grandchild of the first. */
static struct user_namespace child_ns, sibling_ns, grandchild_ns;

int cv_cap_capable_in(unsigned int euid, int own_eff_has_cap, int cred_in_child, int target)
{
	struct cred c = *init_task.cred;
	struct user_namespace *targets[] = {&init_user_ns, &child_ns, &sibling_ns, &grandchild_ns};

	child_ns.parent = &init_user_ns;
	child_ns.level = 1;
	child_ns.owner = KUIDT_INIT(1000);
	sibling_ns.parent = &init_user_ns;
	sibling_ns.level = 1;
	sibling_ns.owner = KUIDT_INIT(1001);
	grandchild_ns.parent = &child_ns;
	grandchild_ns.level = 2;
	grandchild_ns.owner = KUIDT_INIT(5);

	c.euid = KUIDT_INIT(euid);
	c.user_ns = cred_in_child ? &child_ns : &init_user_ns;
	c.cap_effective = own_eff_has_cap ? CAP_FULL_SET : CAP_EMPTY_SET;
	return cap_capable(&c, targets[target], CAP_SYS_ADMIN, CAP_OPT_NONE);
}

} /* extern "C" */
