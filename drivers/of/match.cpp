// SPDX-License-Identifier: GPL-2.0
/*
 * Matching unflattened nodes against tables of compatible strings, their
 * availability, the walk over all nodes in tree order, and reads of
 * numeric and string-list properties.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/irqchip.h>
#include <norva/limits.h>
#include <norva/of.h>
#include <norva/string.h>

extern "C" {

struct device_node *of_find_all_nodes(struct device_node *from)
{
	struct device_node *np = from;

	if (!np)
		return of_root;
	if (np->child)
		return np->child;
	while (np && !np->sibling)
		np = np->parent;
	return np ? np->sibling : nullptr;
}

struct device_node *of_find_node_by_phandle(phandle handle)
{
	if (!handle)
		return nullptr;
	for (struct device_node *np = of_root; np; np = of_find_all_nodes(np))
		if (np->phandle == handle)
			return np;
	return nullptr;
}
EXPORT_SYMBOL(of_find_node_by_phandle);

int of_device_is_compatible(const struct device_node *np, const char *compat)
{
	int len, index = 0;
	const char *c = (const char *)of_get_property(np, "compatible", &len);

	if (!c || !compat || !compat[0])
		return 0;
	for (const char *end = c + len, *next; c < end; c = next, index++) {
		size_t n = of_string_span(c, end);

		if (!n)
			break;
		next = c + n;
		if (!strcasecmp(c, compat))
			return INT_MAX / 2 - (index << 2);
	}
	return 0;
}
EXPORT_SYMBOL(of_device_is_compatible);

bool of_device_is_available(const struct device_node *np)
{
	int len;
	const char *status;

	if (!np)
		return false;
	status = (const char *)of_get_property(np, "status", &len);
	if (!status)
		return true;
	if (!of_string_span(status, status + len))
		return false;
	return !strcmp(status, "okay") || !strcmp(status, "ok");
}
EXPORT_SYMBOL(of_device_is_available);

const struct of_device_id *of_match_node(const struct of_device_id *matches,
					 const struct device_node *np)
{
	const struct of_device_id *best = nullptr;
	int best_score = 0;

	if (!matches || !np)
		return nullptr;
	for (; matches->name[0] || matches->type[0] || matches->compatible[0]; matches++) {
		int score = of_device_is_compatible(np, matches->compatible);

		if (score > best_score) {
			best = matches;
			best_score = score;
		}
	}
	return best;
}
EXPORT_SYMBOL(of_match_node);

struct device_node *of_find_matching_node_and_match(struct device_node *from,
						    const struct of_device_id *matches,
						    const struct of_device_id **match)
{
	if (match)
		*match = nullptr;
	for (struct device_node *np = of_find_all_nodes(from); np; np = of_find_all_nodes(np)) {
		const struct of_device_id *m = of_match_node(matches, np);

		if (m) {
			if (match)
				*match = m;
			return np;
		}
	}
	return nullptr;
}
EXPORT_SYMBOL(of_find_matching_node_and_match);

int of_property_read_u32_index(const struct device_node *np, const char *propname, u32 index,
			       u32 *out_value)
{
	int len = 0;
	const struct property *prop = of_find_property(np, propname, &len);
	const u32 *val;

	if (!prop)
		return -EINVAL;
	val = (const u32 *)prop->value;
	if (!val)
		return -ENODATA;
	if (len < 0 || ((u64)index + 1) * 4 > (u64)len)
		return -EOVERFLOW;
	*out_value = __builtin_bswap32(val[index]);
	return 0;
}
EXPORT_SYMBOL_GPL(of_property_read_u32_index);

int of_property_count_strings(const struct device_node *np, const char *propname)
{
	int len = 0, n = 0;
	const struct property *prop = of_find_property(np, propname, &len);
	const char *p, *end;

	if (!prop)
		return -EINVAL;
	if (!prop->value)
		return -ENODATA;
	for (p = (const char *)prop->value, end = p + len; p < end; n++) {
		size_t span = of_string_span(p, end);

		if (!span)
			return -EILSEQ;
		p += span;
	}
	return n ? n : -ENODATA;
}
EXPORT_SYMBOL_GPL(of_property_count_strings);


} // extern "C"
