// SPDX-License-Identifier: GPL-2.0
/*
 * File-system pins: objects that must let go before a mount or a super
 * block goes away or becomes read-only. The pin lock guards every list
 * link; a pin's done field changes under its wait-queue lock. The kill
 * routine runs exactly once, without either lock; later killers wait for
 * it to call pin_remove.
 */
#include <norva/export.h>
#include <norva/fs_pin.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/spinlock.h>

static DEFINE_SPINLOCK(pin_lock);

extern "C" {

void pin_remove(struct fs_pin *pin)
{
	spin_lock(&pin_lock);
	hlist_del_init(&pin->m_list);
	hlist_del_init(&pin->s_list);
	spin_unlock(&pin_lock);
	spin_lock_irq(&pin->wait.lock);
	pin->done = 1;
	wake_up_all_locked(&pin->wait);
	spin_unlock_irq(&pin->wait.lock);
}

/* Adds the pin to a group list (when given) and to the mount's pin list m_pins. */
void pin_insert_group_list(struct fs_pin *pin, struct hlist_head *m_pins, struct hlist_head *p)
{
	spin_lock(&pin_lock);
	if (p)
		hlist_add_head(&pin->s_list, p);
	hlist_add_head(&pin->m_list, m_pins);
	spin_unlock(&pin_lock);
}

/* Entered inside an RCU read section, which it ends. */
void pin_kill(struct fs_pin *p)
{
	struct wait_queue_entry wait;

	if (!p) {
		rcu_read_unlock();
		return;
	}
	init_wait_entry(&wait, 0);
	spin_lock_irq(&p->wait.lock);
	if (likely(!p->done)) {
		p->done = -1;
		spin_unlock_irq(&p->wait.lock);
		rcu_read_unlock();
		p->kill(p);
		return;
	}
	if (p->done > 0) {
		spin_unlock_irq(&p->wait.lock);
		rcu_read_unlock();
		return;
	}
	/* Another killer is at work: wait until it has removed the pin. */
	__add_wait_queue(&p->wait, &wait);
	while (1) {
		set_current_state(ST_DEEP);
		spin_unlock_irq(&p->wait.lock);
		rcu_read_unlock();
		schedule();
		rcu_read_lock();
		if (likely(list_empty(&wait.entry)))
			break;
		/* A spurious wake-up: look again. */
		spin_lock_irq(&p->wait.lock);
		if (p->done > 0) {
			spin_unlock_irq(&p->wait.lock);
			break;
		}
	}
	rcu_read_unlock();
}

/* Kills the pins of a list (mnt_pins through m_list, a group through s_list). */
static void pins_kill(struct hlist_head *p, bool group)
{
	while (1) {
		struct hlist_node *q;

		rcu_read_lock();
		q = READ_ONCE(p->first);
		if (!q) {
			rcu_read_unlock();
			break;
		}
		pin_kill(group ? hlist_entry(q, struct fs_pin, s_list) : hlist_entry(q, struct fs_pin, m_list));
	}
}

void mnt_pins_kill(struct hlist_head *m_pins)
{
	pins_kill(m_pins, false);
}

void group_pin_kill(struct hlist_head *p)
{
	pins_kill(p, true);
}

} /* extern "C" */
