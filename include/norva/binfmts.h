/* SPDX-License-Identifier: GPL-2.0 */
/*
 * One exec request: built by the exec code, read and changed by the
 * binary-format loaders and the security modules (which compute the new
 * credentials into cred and say whether they raise privilege).
 */
#ifndef _NORVA_BINFMTS_H
#define _NORVA_BINFMTS_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>
#include <uapi/norva/resource.h>

#define BINPRM_BUF_SIZE 128

/* unsafe bits. */
#define NSM_UNSAFE_SHARE 1         /* fs_struct shared outside the thread group */
#define NSM_UNSAFE_PTRACE 2        /* the task is traced */
#define NSM_UNSAFE_NO_NEW_PRIVS 4  /* the task has no_new_privs */

/* Personality bits a privilege-raising exec clears (per_clear). */
#define PER_CLEAR_ON_SETID 0x0740000U

struct vm_area_struct;
struct mm_struct;
struct file;
struct cred;

struct norva_binprm {
	char buf[BINPRM_BUF_SIZE];
	struct vm_area_struct *vma;
	unsigned long vma_pages;
	struct mm_struct *mm;
	unsigned long p;
	unsigned int called_set_creds : 1;
	unsigned int cap_elevated : 1;
	unsigned int secureexec : 1;
	unsigned int recursion_depth;
	struct file *file;
	struct cred *cred;
	int unsafe;
	unsigned int per_clear;
	int argc, envc;
	const char *filename;
	const char *interp;
	unsigned interp_flags;
	unsigned interp_data;
	unsigned long loader, exec;
	struct rlimit rlim_stack;
};

#endif
