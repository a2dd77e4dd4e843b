// SPDX-License-Identifier: GPL-2.0
/*
 * The ID-map files of a user namespace: uid_map, gid_map and projid_map.
 * Each map is written once, in one write of whole lines "first lower
 * count", the lower IDs being those of the parent namespace. Whoever may
 * write it is limited so that a map grants nothing the writer could not
 * already do: without CAP_SETUID/CAP_SETGID over the parent, the owner may
 * only map its own effective ID (a group only once setgroups is denied).
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/sort.h>
#include <norva/string.h>
#include <norva/user_namespace.h>

#include "user_namespace_internal.h"

/* The namespace whose map a file shows, and the one its opener lives in. */
static struct user_namespace *seq_map_ns(struct seq_file *seq)
{
	return (struct user_namespace *)seq->private_;
}

static struct user_namespace *seq_opener_ns(struct seq_file *seq)
{
	return seq->file->f_cred->user_ns;
}

/*
 * The reader sees lower IDs in its own namespace, except that a reader
 * inside the mapped namespace sees them in the parent, where they are.
 */
static int map_show(struct seq_file *seq, void *v, struct uid_gid_map *(*pick)(struct user_namespace *))
{
	struct user_namespace *ns = seq_map_ns(seq);
	struct user_namespace *lower_ns = seq_opener_ns(seq);
	const struct uid_gid_extent *extent = (const struct uid_gid_extent *)v;

	if (lower_ns == ns && lower_ns->parent)
		lower_ns = lower_ns->parent;
	seq_printf(seq, "%10u %10u %10u\n", extent->first, map_id_up(pick(lower_ns), extent->lower_first),
		   extent->count);
	return 0;
}

static struct uid_gid_map *pick_uid(struct user_namespace *ns) { return &ns->uid_map; }
static struct uid_gid_map *pick_gid(struct user_namespace *ns) { return &ns->gid_map; }
static struct uid_gid_map *pick_projid(struct user_namespace *ns) { return &ns->projid_map; }

static int uid_m_show(struct seq_file *seq, void *v) { return map_show(seq, v, pick_uid); }
static int gid_m_show(struct seq_file *seq, void *v) { return map_show(seq, v, pick_gid); }
static int projid_m_show(struct seq_file *seq, void *v) { return map_show(seq, v, pick_projid); }

/* Extents in storage order: as written up to five, sorted by first beyond. */
static void *m_start(struct seq_file *seq, loff_t *ppos, struct uid_gid_map *map)
{
	loff_t pos = *ppos;
	u32 n = smp_load_acquire(&map->nr_extents);

	if (pos < 0 || pos >= n)
		return nullptr;
	if (n <= UID_GID_MAP_MAX_BASE_EXTENTS)
		return &map->extent[pos];
	return &map->forward[pos];
}

static void *uid_m_start(struct seq_file *seq, loff_t *ppos) { return m_start(seq, ppos, &seq_map_ns(seq)->uid_map); }
static void *gid_m_start(struct seq_file *seq, loff_t *ppos) { return m_start(seq, ppos, &seq_map_ns(seq)->gid_map); }
static void *projid_m_start(struct seq_file *seq, loff_t *ppos)
{
	return m_start(seq, ppos, &seq_map_ns(seq)->projid_map);
}

static void *m_next(struct seq_file *seq, void *v, loff_t *pos)
{
	(*pos)++;
	return seq->op->start(seq, pos);
}

static void m_stop(struct seq_file *seq, void *v) {}

extern "C" {

const struct seq_operations proc_uid_seq_operations = {
	.start = uid_m_start,
	.stop = m_stop,
	.next = m_next,
	.show = uid_m_show,
};

const struct seq_operations proc_gid_seq_operations = {
	.start = gid_m_start,
	.stop = m_stop,
	.next = m_next,
	.show = gid_m_show,
};

const struct seq_operations proc_projid_seq_operations = {
	.start = projid_m_start,
	.stop = m_stop,
	.next = m_next,
	.show = projid_m_show,
};

} /* extern "C" */

static struct uid_gid_extent *map_extents(struct uid_gid_map *map)
{
	return map->nr_extents <= UID_GID_MAP_MAX_BASE_EXTENTS ? map->extent : map->forward;
}

/* Whether extent e shares an inner or a lower ID with one already in map. */
static bool mappings_overlap(struct uid_gid_map *map, const struct uid_gid_extent *e)
{
	u32 last = e->first + e->count - 1;
	u32 lower_last = e->lower_first + e->count - 1;
	struct uid_gid_extent *all = map_extents(map);

	for (u32 i = 0; i < map->nr_extents; i++) {
		const struct uid_gid_extent *prev = &all[i];
		u32 prev_last = prev->first + prev->count - 1;
		u32 prev_lower_last = prev->lower_first + prev->count - 1;

		if (e->first <= prev_last && prev->first <= last)
			return true;
		if (e->lower_first <= prev_lower_last && prev->lower_first <= lower_last)
			return true;
	}
	return false;
}

/* Appends e to the map being built; the sixth extent moves them all to a full array. */
static int insert_extent(struct uid_gid_map *map, const struct uid_gid_extent *e)
{
	struct uid_gid_extent *dest;

	if (map->nr_extents == UID_GID_MAP_MAX_BASE_EXTENTS) {
		struct uid_gid_extent *forward;

		forward = (struct uid_gid_extent *)kmalloc_array(UID_GID_MAP_MAX_EXTENTS, sizeof(*forward),
								 GFP_KERNEL);
		if (!forward)
			return -ENOMEM;
		memcpy(forward, map->extent, map->nr_extents * sizeof(map->extent[0]));
		/* forward and reverse share the inline array's storage. */
		map->forward = forward;
		map->reverse = nullptr;
		dest = forward;
	} else {
		dest = map_extents(map);
	}
	dest[map->nr_extents] = *e;
	map->nr_extents++;
	return 0;
}

static int cmp_u32(u32 a, u32 b)
{
	return a < b ? -1 : a > b ? 1 : 0;
}

static int cmp_extents_forward(const void *a, const void *b)
{
	return cmp_u32(((const struct uid_gid_extent *)a)->first, ((const struct uid_gid_extent *)b)->first);
}

static int cmp_extents_reverse(const void *a, const void *b)
{
	return cmp_u32(((const struct uid_gid_extent *)a)->lower_first,
		       ((const struct uid_gid_extent *)b)->lower_first);
}

/* Sorts the forward array and builds the reverse one; nothing to do up to five extents. */
static int sort_idmaps(struct uid_gid_map *map)
{
	if (map->nr_extents <= UID_GID_MAP_MAX_BASE_EXTENTS)
		return 0;
	sort(map->forward, map->nr_extents, sizeof(struct uid_gid_extent), cmp_extents_forward, nullptr);
	map->reverse = (struct uid_gid_extent *)kmemdup(map->forward,
							 map->nr_extents * sizeof(struct uid_gid_extent),
							 GFP_KERNEL);
	if (!map->reverse)
		return -ENOMEM;
	sort(map->reverse, map->nr_extents, sizeof(struct uid_gid_extent), cmp_extents_reverse, nullptr);
	return 0;
}

/* Reads one unsigned decimal number at *pos; false when there is none or it overflows. */
static bool parse_u32(char **pos, u32 *out)
{
	char *p = *pos;
	u64 v = 0;

	if (*p < '0' || *p > '9')
		return false;
	while (*p >= '0' && *p <= '9') {
		v = v * 10 + (u64)(*p - '0');
		if (v > 0xffffffffULL)
			return false;
		p++;
	}
	*pos = p;
	*out = (u32)v;
	return true;
}

static bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

/*
 * Parses one line "first lower count" with blanks around and between the
 * numbers into e; -EINVAL for anything else.
 */
static int parse_extent_line(char *line, struct uid_gid_extent *e)
{
	char *pos = skip_spaces(line);

	if (!parse_u32(&pos, &e->first) || !is_blank(*pos))
		return -EINVAL;
	pos = skip_spaces(pos);
	if (!parse_u32(&pos, &e->lower_first) || !is_blank(*pos))
		return -EINVAL;
	pos = skip_spaces(pos);
	if (!parse_u32(&pos, &e->count) || (*pos && !is_blank(*pos)))
		return -EINVAL;
	pos = skip_spaces(pos);
	if (*pos)
		return -EINVAL;
	/* (u32)-1 is never an ID; a range must be non-empty and must not wrap. */
	if (e->first == (u32)-1 || e->lower_first == (u32)-1)
		return -EINVAL;
	if (e->first + e->count <= e->first || e->lower_first + e->count <= e->lower_first)
		return -EINVAL;
	return 0;
}

/*
 * Without CAP_SETFCAP over the parent, ID 0 may not be mapped: a root
 * inside could then set file capabilities that its creator was denied.
 * The creator's right was recorded at creation for writes from inside.
 */
static bool verify_root_map(const struct file *file, struct user_namespace *map_ns,
			    struct uid_gid_map *new_map)
{
	struct user_namespace *file_ns = file->f_cred->user_ns;
	struct uid_gid_extent *all = map_extents(new_map);
	bool maps_root = false;

	for (u32 i = 0; i < new_map->nr_extents; i++)
		if (all[i].first == 0)
			maps_root = true;
	if (!maps_root)
		return true;
	if (map_ns == file_ns)
		return map_ns->parent_could_setfcap;
	return file_ns_capable(file, map_ns->parent, CAP_SETFCAP);
}

/*
 * Whether the map may be installed: the owner's own single ID needs no
 * privilege (a group only with setgroups denied, or dropping supplementary
 * groups would bypass deny rules keyed on them); anything else needs the
 * capability over the parent both now and when the file was opened, so
 * that handing an open file to a privileged writer gains nothing.
 */
static bool new_idmap_permitted(const struct file *file, struct user_namespace *ns, int cap_setid,
				struct uid_gid_map *new_map)
{
	const struct cred *cred = file->f_cred;

	if (cap_setid == CAP_SETUID && !verify_root_map(file, ns, new_map))
		return false;
	if (new_map->nr_extents == 1 && new_map->extent[0].count == 1 && uid_eq(ns->owner, cred->euid)) {
		u32 id = new_map->extent[0].lower_first;

		if (cap_setid == CAP_SETUID) {
			if (uid_eq(make_kuid(ns->parent, id), cred->euid))
				return true;
		} else if (cap_setid == CAP_SETGID) {
			if (!(ns->flags & USERNS_SETGROUPS_ALLOWED) && gid_eq(make_kgid(ns->parent, id), cred->egid))
				return true;
		}
	}
	/* Project IDs grant no access by themselves. */
	if (!cap_valid(cap_setid))
		return true;
	return ns_capable(ns->parent, cap_setid) && file_ns_capable(file, ns->parent, cap_setid);
}

static void free_new_map(struct uid_gid_map *map)
{
	if (map->nr_extents > UID_GID_MAP_MAX_BASE_EXTENTS) {
		kfree(map->forward);
		kfree(map->reverse);
	}
	map->forward = nullptr;
	map->reverse = nullptr;
	map->nr_extents = 0;
}

/* Parses, checks and installs a whole map; the caller has taken userns_state_mutex. */
static ssize_t map_write_locked(struct file *file, char *kbuf, size_t count, loff_t *ppos, int cap_setid,
				struct user_namespace *map_ns, struct uid_gid_map *map,
				struct uid_gid_map *parent_map)
{
	struct uid_gid_map new_map;
	char *pos, *next_line;
	int ret;

	memset(&new_map, 0, sizeof(new_map));
	/* A map is written once: later writes would change what IDs already mean. */
	if (map->nr_extents != 0)
		return -EPERM;
	/* Mapping user or group IDs needs admin rights in the namespace as the opener. */
	if (cap_valid(cap_setid) && !file_ns_capable(file, map_ns, CAP_SYS_ADMIN))
		return -EPERM;

	ret = -EINVAL;
	for (pos = kbuf; pos; pos = next_line) {
		struct uid_gid_extent extent;

		next_line = strchr(pos, '\n');
		if (next_line) {
			*next_line++ = '\0';
			if (*next_line == '\0')
				next_line = nullptr;
		}
		if (parse_extent_line(pos, &extent))
			goto out;
		if (mappings_overlap(&new_map, &extent))
			goto out;
		if (new_map.nr_extents + 1 == UID_GID_MAP_MAX_EXTENTS && next_line)
			goto out;
		ret = insert_extent(&new_map, &extent);
		if (ret)
			goto out;
		ret = -EINVAL;
	}
	if (new_map.nr_extents == 0)
		goto out;

	ret = -EPERM;
	if (!new_idmap_permitted(file, map_ns, cap_setid, &new_map))
		goto out;

	/* Every lower range must lie in one extent of the parent's map: store kernel IDs. */
	for (u32 i = 0; i < new_map.nr_extents; i++) {
		struct uid_gid_extent *e = &map_extents(&new_map)[i];
		u32 lower = map_id_range_down(parent_map, e->lower_first, e->count);

		if (lower == (u32)-1)
			goto out;
		e->lower_first = lower;
	}
	ret = sort_idmaps(&new_map);
	if (ret)
		goto out;

	if (new_map.nr_extents <= UID_GID_MAP_MAX_BASE_EXTENTS) {
		memcpy(map->extent, new_map.extent, new_map.nr_extents * sizeof(new_map.extent[0]));
	} else {
		map->forward = new_map.forward;
		map->reverse = new_map.reverse;
	}
	/* Lock-free readers that see the count see the extents. */
	smp_store_release(&map->nr_extents, new_map.nr_extents);
	*ppos = (loff_t)count;
	return (ssize_t)count;

out:
	free_new_map(&new_map);
	return ret;
}

static ssize_t map_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos,
			 int cap_setid, struct user_namespace *map_ns, struct uid_gid_map *map,
			 struct uid_gid_map *parent_map)
{
	char *kbuf;
	ssize_t ret;

	if (*ppos != 0 || count >= PAGE_SIZE)
		return -EINVAL;
	kbuf = (char *)memdup_user_nul(buf, count);
	if (IS_ERR(kbuf))
		return PTR_ERR(kbuf);
	{
		nv::guard<struct mutex> g(&userns_state_mutex);
		ret = map_write_locked(file, kbuf, count, ppos, cap_setid, map_ns, map, parent_map);
	}
	kfree(kbuf);
	return ret;
}

/*
 * The map's namespace for a write: never the initial one, and only from
 * the namespace itself or its parent, where the lower IDs are meaningful.
 */
static struct user_namespace *map_write_ns(struct file *file)
{
	struct seq_file *seq = (struct seq_file *)file->private_data;
	struct user_namespace *ns = seq_map_ns(seq);
	struct user_namespace *opener_ns = seq_opener_ns(seq);

	if (!ns->parent)
		return nullptr;
	if (opener_ns != ns && opener_ns != ns->parent)
		return nullptr;
	return ns;
}

extern "C" {

ssize_t proc_uid_map_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	struct user_namespace *ns = map_write_ns(file);

	if (!ns)
		return -EPERM;
	return map_write(file, buf, count, ppos, CAP_SETUID, ns, &ns->uid_map, &ns->parent->uid_map);
}

ssize_t proc_gid_map_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	struct user_namespace *ns = map_write_ns(file);

	if (!ns)
		return -EPERM;
	return map_write(file, buf, count, ppos, CAP_SETGID, ns, &ns->gid_map, &ns->parent->gid_map);
}

ssize_t proc_projid_map_write(struct file *file, const char __user *buf, size_t count,
			      loff_t *ppos)
{
	struct user_namespace *ns = map_write_ns(file);

	if (!ns)
		return -EPERM;
	/* -1: no capability is needed to map project IDs. */
	return map_write(file, buf, count, ppos, -1, ns, &ns->projid_map, &ns->parent->projid_map);
}

} /* extern "C" */
