// Kernel-side fixture of the tunables tests: the layout sysctl_host.h
// mirrors, lookups in the default tree by path, a directory's names, and a
// parallel set over its own root.
#include <norva/bug.h>
#include <norva/completion.h>
#include <norva/rbtree.h>
#include <norva/stddef.h>
#include <norva/string.h>
#include <norva/sysctl.h>

static_assert(offsetof(struct ctl_table, mode) == 12 && offsetof(struct ctl_table, proc_handler) == 20 &&
	      offsetof(struct ctl_table, extra2) == 32 && sizeof(struct ctl_table) == 36);

/* Refused registrations dump the stack: counted here instead of walked. */
static int dump_stacks;

extern "C" __weak void dump_stack(void)
{
	dump_stacks++;
}

extern "C" int test_dump_stacks(void)
{
	return dump_stacks;
}

/* No /proc/sys is mounted here: an unregistered table has no cached entries to drop. */
struct ctl_table_header;
extern "C" __weak void proc_sys_prune_dcache(struct ctl_table_header *head) {}

/* No test unregisters while an entry is in use, so nobody waits. */
extern "C" __weak void wait_for_completion(struct completion *x)
{
	BUG();
}

extern "C" __weak void __init_waitqueue_head(struct wait_queue_head *wq_head, const char *name,
					    void *key)
{
	BUG();
}

/* The entry called name in dir, with the header that holds it, or NULL. */
static struct ctl_table *dir_entry(struct ctl_dir *dir, const char *name, size_t len,
				   struct ctl_table_header **head)
{
	for (struct rb_node *rb = rb_first(&dir->root); rb; rb = rb_next(rb)) {
		struct ctl_node *node = rb_entry(rb, struct ctl_node, node);
		struct ctl_table *e = &node->header->ctl_table[node - node->header->node];

		if (strlen(e->procname) == len && !memcmp(e->procname, name, len)) {
			*head = node->header;
			return e;
		}
	}
	return NULL;
}

/*
 * Walks the slash-separated path from the top of set: the last entry, and
 * in *dirp the directory it names when it is one (else NULL).
 */
static struct ctl_table *walk(struct ctl_table_set *set, const char *path, struct ctl_dir **dirp)
{
	struct ctl_dir *dir = &set->dir;
	struct ctl_table *entry = &dir->header.ctl_table[0];

	while (*path) {
		const char *end = strchr(path, '/');
		size_t len = end ? (size_t)(end - path) : strlen(path);
		struct ctl_table_header *head;

		if (!dir)
			return NULL;
		entry = dir_entry(dir, path, len, &head);
		if (!entry)
			return NULL;
		dir = (entry->mode & 0170000) == 0040000 ? container_of(head, struct ctl_dir, header)
							  : NULL;
		path = end ? end + 1 : path + len;
	}
	*dirp = dir;
	return entry;
}

/* The entry at path in the default tree, or NULL. */
extern "C" struct ctl_table *test_sysctl_lookup(const char *path)
{
	struct ctl_dir *dir;

	return walk(&sysctl_table_root.default_set, path, &dir);
}

/* The names in the directory at path (default tree), in order, blank-separated; -1 if none. */
extern "C" int test_sysctl_names(const char *path, char *buf, size_t size)
{
	struct ctl_dir *dir = NULL;
	size_t pos = 0;

	buf[0] = '\0';
	if (!walk(&sysctl_table_root.default_set, path, &dir) || !dir)
		return -1;
	for (struct rb_node *rb = rb_first(&dir->root); rb; rb = rb_next(rb)) {
		struct ctl_node *node = rb_entry(rb, struct ctl_node, node);
		const char *name = node->header->ctl_table[node - node->header->node].procname;
		size_t len = strlen(name);

		if (pos + len + 2 > size)
			break;
		if (pos)
			buf[pos++] = ' ';
		memcpy(buf + pos, name, len + 1);
		pos += len;
	}
	return pos;
}

/* Two sets (namespaces) over one root of their own. */
static struct ctl_table_root ns_root;
static struct ctl_table_set ns_sets[2];

extern "C" struct ctl_table_root *test_ns_root(void)
{
	return &ns_root;
}

extern "C" struct ctl_table_set *test_ns_set(int i)
{
	if (!ns_sets[i].dir.header.root)
		setup_sysctl_set(&ns_sets[i], &ns_root, NULL);
	return &ns_sets[i];
}

/* An entry's registration references (of the header holding it in the default tree). */
extern "C" int test_sysctl_nreg(const char *path)
{
	const char *slash = strrchr(path, '/');
	struct ctl_dir *dir = &sysctl_table_root.default_set.dir;
	struct ctl_table_header *head;
	char parent[128];

	if (slash) {
		memcpy(parent, path, slash - path);
		parent[slash - path] = '\0';
		if (!walk(&sysctl_table_root.default_set, parent, &dir) || !dir)
			return -1;
		path = slash + 1;
	}
	if (!dir_entry(dir, path, strlen(path), &head))
		return -1;
	return head->nreg;
}

/* The writer a warning names. */
#include <norva/sched.h>

static struct task_struct writer_task = [] {
	struct task_struct t{};
	strcpy(t.comm, "writer");
	return t;
}();

extern "C" __weak struct task_struct *get_current(void)
{
	return &writer_task;
}
