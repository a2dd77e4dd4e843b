/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The unflattened device tree: nodes and properties built from the boot
 * blob, and the lookups early architecture code needs. Nodes are never
 * freed and not reference-counted in this build (get/put do nothing).
 */
#ifndef _NORVA_OF_H
#define _NORVA_OF_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/fwnode.h>
#include <norva/kobject.h>
#include <norva/sysfs.h>

typedef u32 phandle;

/* One property: name and value point into the blob (or just after the record). */
struct property {
	char *name;
	int length;
	void *value;
	struct property *next;
	struct bin_attribute attr; /* its file in the node's sysfs directory */
};

/* One node. Children are linked in blob order through sibling. */
struct device_node {
	const char *name;	/* value of the "name" property, or "<NULL>" */
	const char *type;	/* value of "device_type", or "<NULL>" */
	u32 phandle;
	const char *full_name;	/* the name as stored in the blob */
	struct property *properties;
	struct property *deadprops;
	struct device_node *parent;
	struct device_node *child;
	struct device_node *sibling;
	unsigned long _flags;
	void *data;
	struct fwnode_handle fwnode; /* the node's handle for interrupt domains */
	struct kobject kobj;	     /* its directory under /sys/firmware/devicetree */
};

/* Bits of device_node._flags. */
#define OF_DYNAMIC 1
#define OF_DETACHED 2
#define OF_POPULATED 3
#define OF_POPULATED_BUS 4

__BEGIN_DECLS

/* The root of the boot tree; NULL before unflatten_device_tree or without a blob. */
extern struct device_node *of_root;
extern struct device_node *of_chosen;
extern struct device_node *of_aliases;

static inline int of_node_check_flag(const struct device_node *n, unsigned long flag)
{
	return (n->_flags >> flag) & 1;
}

static inline void of_node_set_flag(struct device_node *n, unsigned long flag)
{
	n->_flags |= 1UL << flag;
}

static inline struct device_node *of_node_get(struct device_node *node)
{
	return node;
}

static inline void of_node_put(struct device_node *node) {}

/* The property called name, with its length in *lenp when given; NULL if absent. */
struct property *of_find_property(const struct device_node *np, const char *name, int *lenp);

/* The value of the property called name (length in *lenp), or NULL. */
const void *of_get_property(const struct device_node *np, const char *name, int *lenp);

/* The node at a path, absolute or through an alias ("/", "/cpus", "serial0"); NULL if absent. */
struct device_node *of_find_node_by_path(const char *path);

/*
 * The node of an absolute path, or of an alias name followed by a path below
 * it; *opts (when given) is set to the text after the first ':', or NULL.
 */
struct device_node *of_find_node_opts_by_path(const char *path, const char **opts);

/* The child after prev (the first when prev is NULL), or NULL. */
struct device_node *of_get_next_child(const struct device_node *node, struct device_node *prev);

/* True when the node's device_type equals type, ignoring case. */
bool of_node_is_type(const struct device_node *np, const char *type);

/* Reads the first string of a property: 0, -EINVAL when absent, -EILSEQ when unterminated. */
int of_property_read_string(const struct device_node *np, const char *propname,
			    const char **out_string);

/* Finds the chosen and aliases nodes of the boot tree. */
void of_alias_scan(void *(*dt_alloc)(u64 size, u64 align));

struct of_device_id;

/* The node whose "phandle" is handle, or NULL. */
struct device_node *of_find_node_by_phandle(phandle handle);
/* The node named by cell index of np's phandle list property, or NULL. */
struct device_node *of_parse_phandle(const struct device_node *np, const char *phandle_name, int index);

/* The node after from in tree order (depth first; the root when from is NULL), or NULL. */
struct device_node *of_find_all_nodes(struct device_node *from);

/*
 * The tree in sysfs: of_core_init (driver-core start-up) makes a directory
 * under /sys/firmware/devicetree for every node, a read-only file for every
 * property, and the link /proc/device-tree. The others keep the files in
 * step with property changes; each does nothing before of_core_init.
 */
void of_core_init(void);
int __of_attach_node_sysfs(struct device_node *np);
void __of_detach_node_sysfs(struct device_node *np);
int __of_add_property_sysfs(struct device_node *np, struct property *pp);
void __of_remove_property_sysfs(struct device_node *np, struct property *prop);
void __of_update_property_sysfs(struct device_node *np, struct property *newprop,
				struct property *oldprop);

/*
 * How well np's "compatible" matches compat: 0 for not at all, higher for an
 * earlier (more specific) string of the node.
 */
int of_device_is_compatible(const struct device_node *np, const char *compat);

/* True unless the node's "status" says other than "okay" or "ok". */
bool of_device_is_available(const struct device_node *np);

/* The row of matches (ended by an empty row) that fits np best, or NULL. */
const struct of_device_id *of_match_node(const struct of_device_id *matches,
					 const struct device_node *np);

/* The first node after from in tree order that a row matches, the row in *match when given. */
struct device_node *of_find_matching_node_and_match(struct device_node *from,
						    const struct of_device_id *matches,
						    const struct of_device_id **match);

/* Reads the index-th 32-bit cell of a property: 0, -EINVAL absent, -ENODATA no value, -EOVERFLOW too short. */
int of_property_read_u32_index(const struct device_node *np, const char *propname, u32 index,
			       u32 *out_value);

/*
 * The number of strings in a property, or -EINVAL when absent, -ENODATA
 * without value or strings, -EILSEQ when a string is not terminated inside it.
 */
int of_property_count_strings(const struct device_node *np, const char *propname);

/* Bytes of the string at s before end, its NUL included; 0 when it ends there unterminated. */
size_t of_string_span(const char *s, const char *end);

__END_DECLS

static inline int of_property_read_u32(const struct device_node *np, const char *propname,
				       u32 *out_value)
{
	return of_property_read_u32_index(np, propname, 0, out_value);
}

static inline bool of_property_read_bool(const struct device_node *np, const char *propname)
{
	return of_find_property(np, propname, nullptr) != nullptr;
}

#define for_each_matching_node_and_match(dn, matches, match) \
	for (dn = of_find_matching_node_and_match(nullptr, matches, match); dn; \
	     dn = of_find_matching_node_and_match(dn, matches, match))

#define for_each_child_of_node(parent, child) \
	for (child = of_get_next_child(parent, NULL); child != NULL; \
	     child = of_get_next_child(parent, child))

/* Reads a number of size big-endian cells; only the last two survive. */
static inline u64 of_read_number(const __be32 *cell, int size)
{
	u64 r = 0;
	for (; size--; cell++)
		r = (r << 32) | __builtin_bswap32(*cell);
	return r;
}

#endif /* _NORVA_OF_H */
