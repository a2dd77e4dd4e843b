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

extern "C" size_t of_string_span(const char *s, const char *end)
{
	size_t n = strnlen(s, (size_t)(end - s));

	return n < (size_t)(end - s) ? n + 1 : 0;
}

/*
 * The child of parent whose stored name equals the len bytes at name. The
 * unit address is part of the name: "cpu" does not match a node "cpu@0".
 */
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
	return NULL;
}

/* The node an alias names: the absolute path in its "/aliases" entry, or NULL. */
static struct device_node *find_alias_node(const char *name, size_t len)
{
	if (!of_aliases)
		return NULL;
	for (struct property *pp = of_aliases->properties; pp; pp = pp->next) {
		const char *value = (const char *)pp->value;

		if (strlen(pp->name) != len || strncmp(pp->name, name, len))
			continue;
		/* Only the first entry of that name counts; its value must be an absolute path. */
		if (!value || pp->length < 2 || value[0] != '/' ||
		    strnlen(value, pp->length) >= (size_t)pp->length)
			return NULL;
		return of_find_node_opts_by_path(value, NULL);
	}
	return NULL;
}

extern "C" struct device_node *of_find_node_opts_by_path(const char *path, const char **opts)
{
	const char *separator = path ? strchr(path, ':') : NULL;
	struct device_node *np;

	if (opts)
		*opts = separator ? separator + 1 : NULL;
	if (!path || !of_root)
		return NULL;
	if (strcmp(path, "/") == 0)
		return of_root;

	if (*path != '/') {
		/* An alias: its name runs to the first ':', or else to the first '/'. */
		size_t len = separator ? (size_t)(separator - path) : strcspn(path, "/");

		np = find_alias_node(path, len);
		path += len;
	} else {
		np = of_root;
	}

	while (np && *path == '/') {
		size_t len;

		path++;
		len = strcspn(path, "/:");
		if (!len)
			return NULL;
		np = find_child_by_name(np, path, len);
		if (separator && path + len >= separator)
			break;
		path += len;
	}
	return np;
}

extern "C" struct device_node *of_find_node_by_path(const char *path)
{
	return of_find_node_opts_by_path(path, NULL);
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
