/* SPDX-License-Identifier: GPL-2.0 */
/*
 * File-system pins: objects told to let go before a mount or a super block
 * goes away, or before a super block becomes read-only. A pin sits on its
 * mount's mnt_pins and optionally on a group list (a super block's s_pins).
 * Killing calls the owner's kill exactly once; a second killer waits until
 * the first has finished. kill must end by calling pin_remove.
 */
#ifndef _NORVA_FS_PIN_H
#define _NORVA_FS_PIN_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/wait.h>

struct fs_pin {
	wait_queue_head_t wait; /* its lock guards done; killers wait here */
	int done;               /* 0 alive, -1 being killed, 1 removed */
	struct hlist_node s_list;
	struct hlist_node m_list;
	void (*kill)(struct fs_pin *pin);
};

struct mount;
struct vfsmount;

static inline void init_fs_pin(struct fs_pin *p, void (*kill)(struct fs_pin *))
{
	init_waitqueue_head(&p->wait);
	p->done = 0;
	INIT_HLIST_NODE(&p->s_list);
	INIT_HLIST_NODE(&p->m_list);
	p->kill = kill;
}

__BEGIN_DECLS
void pin_remove(struct fs_pin *pin);
void pin_insert_group(struct fs_pin *pin, struct vfsmount *m, struct hlist_head *p);
void pin_insert(struct fs_pin *pin, struct vfsmount *m);
/* Called inside an RCU read section, which it ends. */
void pin_kill(struct fs_pin *pin);
void mnt_pin_kill(struct mount *m);
void group_pin_kill(struct hlist_head *p);
/* The list work of pin_insert_group and mnt_pin_kill, for the mount code's pin list. */
void pin_insert_group_list(struct fs_pin *pin, struct hlist_head *m_pins, struct hlist_head *p);
void mnt_pins_kill(struct hlist_head *m_pins);
__END_DECLS

#endif /* _NORVA_FS_PIN_H */
