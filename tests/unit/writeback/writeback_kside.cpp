// SPDX-License-Identifier: GPL-2.0
/*
 * One device double with its writeback context, a super block and a few
 * inodes; the test sets the clock and reads back list positions.
 */
#include <norva/backing-dev.h>
#include <norva/fs.h>
#include <norva/string.h>
#include <norva/writeback.h>
#include "../../../fs/writeback_internal.h"

volatile unsigned long jiffies;
unsigned int dirtytime_expire_interval = 12 * 60 * 60;

static struct backing_dev_info bdi;
static const struct super_operations sops = {};
static struct super_block sbs[2];
/* struct inode has const members: kept in raw storage, cleared by memset. */
alignas(struct inode) static unsigned char inode_store[8][sizeof(struct inode)];
#define inodes ((struct inode *)inode_store)
static struct address_space mappings[8];
static int wakeups;

extern "C" {

struct backing_dev_info *inode_to_bdi(struct inode *inode) { return &bdi; }
void wb_wakeup_delayed(struct bdi_writeback *wb) { wakeups++; }
void inode_add_lru(struct inode *inode) {}

void wbt_reset(void)
{
	struct bdi_writeback *wb = &bdi.wb;

	bdi = {};
	wb->bdi = &bdi;
	wb->avg_write_bandwidth = 25600;
	spin_lock_init(&wb->list_lock);
	spin_lock(&wb->list_lock);
	INIT_LIST_HEAD(&wb->b_dirty);
	INIT_LIST_HEAD(&wb->b_io);
	INIT_LIST_HEAD(&wb->b_more_io);
	INIT_LIST_HEAD(&wb->b_dirty_time);
	spin_unlock(&wb->list_lock);
	set_bit(WB_registered, &wb->state);
	for (auto &sb : sbs) {
		sb = {};
		sb.s_op = &sops;
	}
	for (int i = 0; i < 8; i++) {
		struct inode *inode = &inodes[i];

		memset(inode, 0, sizeof(*inode));
		mappings[i] = {};
		inode->i_sb = &sbs[0];
		inode->i_mode = S_IFREG;
		inode->i_mapping = &mappings[i];
		inode->i_wb = &bdi.wb;
		spin_lock_init(&inode->i_lock);
		INIT_LIST_HEAD(&inode->i_io_list);
		INIT_LIST_HEAD(&inode->i_wb_list);
		hlist_add_fake(&inode->i_hash); /* hashed */
	}
	wakeups = 0;
	jiffies = 1000;
}

void wbt_set_jiffies(unsigned long j) { jiffies = j; }
int wbt_wakeups(void) { return wakeups; }
void wbt_set_sb(int i, int sb) { inodes[i].i_sb = &sbs[sb]; }
void wbt_unhash(int i) { inodes[i].i_hash.pprev = NULL; }
void wbt_set_state(int i, unsigned long bits) { inodes[i].i_state |= bits; }
unsigned long wbt_state(int i) { return inodes[i].i_state; }
unsigned long wbt_dirtied_when(int i) { return inodes[i].dirtied_when; }
unsigned long wbt_dirtied_time_when(int i) { return inodes[i].dirtied_time_when; }
void wbt_set_dirtied_when(int i, unsigned long t) { inodes[i].dirtied_when = t; }
void wbt_mark(int i, int flags) { __mark_inode_dirty(&inodes[i], flags); }
bool wbt_has_dirty_io(void) { return wb_has_dirty_io(&bdi.wb); }

/* Inode numbers on a list from tail (oldest) to head: 0 b_dirty, 1 b_io, 2 b_more_io, 3 b_dirty_time. */
int wbt_list(int which, int *out, int max)
{
	struct bdi_writeback *wb = &bdi.wb;
	struct list_head *heads[] = { &wb->b_dirty, &wb->b_io, &wb->b_more_io, &wb->b_dirty_time };
	struct list_head *head = heads[which], *p;
	int n = 0;

	for (p = head->prev; p != head && n < max; p = p->prev)
		out[n++] = (int)(container_of(p, struct inode, i_io_list) - inodes);
	return n;
}

/* Puts inode i at the head of b_dirty with its stamp, as dirtying would. */
void wbt_put_dirty(int i, unsigned long when)
{
	struct bdi_writeback *wb = &bdi.wb;

	inodes[i].dirtied_when = when;
	inodes[i].i_state |= I_DIRTY_PAGES;
	spin_lock(&wb->list_lock);
	inode_io_list_move_locked(&inodes[i], wb, &wb->b_dirty);
	spin_unlock(&wb->list_lock);
}

int wbt_queue_io(unsigned long dirtied_before)
{
	struct wb_writeback_work work = {};
	struct bdi_writeback *wb = &bdi.wb;
	int before, after;
	int tmp[8];

	spin_lock(&wb->list_lock);
	before = 0;
	queue_io(wb, &work, dirtied_before);
	spin_unlock(&wb->list_lock);
	after = wbt_list(1, tmp, 8);
	return after - before;
}

} /* extern "C" */
