// SPDX-License-Identifier: GPL-2.0
/*
 * Lookups over the unflattened device tree: properties of a node, a node by
 * absolute path, child iteration, and the chosen and aliases nodes.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/of.h>
#include <norva/string.h>

struct device_node *of_root;
struct device_node *of_chosen;
struct device_node *of_aliases;

extern "C" struct property *of_find_property(const struct device_node *np, const char *name,
					     int *lenp)
{
	struct property *pp;

	if (!np)
		return NULL;
	for (pp = np->properties; pp; pp = pp->next) {
		if (strcmp(pp->name, name) == 0) {
			if (lenp)
				*lenp = pp->length;
			break;
		}
	}
	return pp;
}

extern "C" const void *of_get_property(const struct device_node *np, const char *name, int *lenp)
{
	struct property *pp = of_find_property(np, name, lenp);

	return pp ? pp->value : NULL;
}

extern "C" struct device_node *of_get_next_child(const struct device_node *node,
						 struct device_node *prev)
{
	if (!node)
		return NULL;
	return prev ? prev->sibling : node->child;
}

extern "C" bool of_node_is_type(const struct device_node *np, const char *type)
{
	const char *match = np ? (const char *)of_get_property(np, "device_type", NULL) : NULL;

	return match && type && strcasecmp(match, type) == 0;
}

extern "C" int of_property_read_string(const struct device_node *np, const char *propname,
				       const char **out_string)
{
	int len = 0;
	const struct property *prop = of_find_property(np, propname, &len);

	if (!prop)
		return -EINVAL;
	if (!prop->value)
		return -ENODATA;
	if (strnlen((const char *)prop->value, prop->length) >= (size_t)prop->length)
		return -EILSEQ;
	*out_string = (const char *)prop->value;
	return 0;
}

/* The child of parent whose stored name equals the len bytes at name. */
static struct device_node *find_child_by_name(struct device_node *parent, const char *name,
					      size_t len)
{
	struct device_node *child;

	for_each_child_of_node(parent, child) {
		const char *fn = child->full_name;
		const char *base = strrchr(fn, '/');

		if (base)
			fn = base + 1;
		if (strlen(fn) == len && strncmp(fn, name, len) == 0)
			return child;
	}
	/* Without a unit address in the path, a node named "name@..." matches too. */
	for_each_child_of_node(parent, child) {
		const char *fn = child->full_name;
		const char *at = strchr(fn, '@');

		if (!memchr(name, '@', len) && at && (size_t)(at - fn) == len &&
		    strncmp(fn, name, len) == 0)
			return child;
	}
	return NULL;
}

extern "C" struct device_node *of_find_node_by_path(const char *path)
{
	struct device_node *np = of_root;

	if (!path || path[0] != '/' || !np)
		return NULL;
	while (np && *path) {
		size_t len;

		while (*path == '/')
			path++;
		if (!*path)
			break;
		len = strcspn(path, "/:");
		np = find_child_by_name(np, path, len);
		path += len;
		if (*path == ':')
			break;
	}
	return np;
}

extern "C" __init void of_alias_scan(void *(*dt_alloc)(u64 size, u64 align))
{
	if (!of_root)
		return;
	of_aliases = of_find_node_by_path("/aliases");
	of_chosen = of_find_node_by_path("/chosen");
	if (!of_chosen)
		of_chosen = of_find_node_by_path("/chosen@0");
}
