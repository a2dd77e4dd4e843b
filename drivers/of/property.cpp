// SPDX-License-Identifier: GPL-2.0
/*
 * Phandle references and the device-tree graph: a device node has "port"
 * children (directly or under one "ports" child), each port has endpoints,
 * and each endpoint names its peer by the phandle in "remote-endpoint".
 * Port numbers and endpoint ids are the "reg" values, 0 when absent.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/of.h>
#include <norva/of_graph.h>
#include <norva/printk.h>
#include <norva/string.h>

static bool node_name_is(const struct device_node *np, const char *name)
{
	return np && !strcasecmp(np->name, name);
}

static struct device_node *child_by_name(const struct device_node *parent, const char *name)
{
	struct device_node *child;

	for_each_child_of_node(parent, child)
		if (node_name_is(child, name))
			return child;
	return nullptr;
}

static u32 reg_or_zero(const struct device_node *np)
{
	u32 v = 0;

	if (np)
		of_property_read_u32(np, "reg", &v);
	return v;
}

extern "C" {

struct device_node *of_parse_phandle(const struct device_node *np, const char *phandle_name, int index)
{
	int len;
	const __be32 *list;

	if (!np || index < 0)
		return nullptr;
	list = (const __be32 *)of_get_property(np, phandle_name, &len);
	if (!list || len < 0 || (size_t)len / sizeof(*list) <= (size_t)index)
		return nullptr;
	phandle ph = __builtin_bswap32(list[index]);
	return ph ? of_find_node_by_phandle(ph) : nullptr;
}
EXPORT_SYMBOL(of_parse_phandle);

int of_graph_parse_endpoint(const struct device_node *node, struct of_endpoint *endpoint)
{
	struct device_node *port_node = node->parent;

	WARN_ONCE(!port_node, "%s(): endpoint %pOF has no parent node\n", __func__, node);
	memset(endpoint, 0, sizeof(*endpoint));
	endpoint->local_node = node;
	if (port_node)
		of_property_read_u32(port_node, "reg", &endpoint->port);
	of_property_read_u32(node, "reg", &endpoint->id);
	return 0;
}
EXPORT_SYMBOL(of_graph_parse_endpoint);

struct device_node *of_graph_get_port_by_id(struct device_node *parent, u32 id)
{
	struct device_node *node, *port;

	node = child_by_name(parent, "ports");
	if (node)
		parent = node;
	for_each_child_of_node(parent, port)
		if (node_name_is(port, "port") && reg_or_zero(port) == id)
			return port;
	return nullptr;
}
EXPORT_SYMBOL(of_graph_get_port_by_id);

struct device_node *of_graph_get_next_endpoint(const struct device_node *parent, struct device_node *prev)
{
	struct device_node *endpoint, *port;

	if (!parent)
		return nullptr;
	if (!prev) {
		struct device_node *node = child_by_name(parent, "ports");

		if (node)
			parent = node;
		port = child_by_name(parent, "port");
		if (!port) {
			pr_err("OF: graph: no port node found in %pOF\n", parent);
			return nullptr;
		}
	} else {
		port = prev->parent;
		if (!port) {
			WARN_ONCE(1, "%s(): endpoint %pOF has no parent node\n", __func__, prev);
			return nullptr;
		}
	}
	for (;;) {
		endpoint = of_get_next_child(port, prev);
		if (endpoint)
			return endpoint;
		/* No more endpoints in this port: the next port among its siblings. */
		prev = nullptr;
		do {
			port = port->sibling;
			if (!port)
				return nullptr;
		} while (!node_name_is(port, "port"));
	}
}
EXPORT_SYMBOL(of_graph_get_next_endpoint);

struct device_node *of_graph_get_endpoint_by_regs(const struct device_node *parent, int port_reg, int reg)
{
	struct of_endpoint endpoint;
	struct device_node *node = nullptr;

	for_each_endpoint_of_node(parent, node) {
		of_graph_parse_endpoint(node, &endpoint);
		if ((port_reg == -1 || endpoint.port == (u32)port_reg) && (reg == -1 || endpoint.id == (u32)reg))
			return node;
	}
	return nullptr;
}
EXPORT_SYMBOL(of_graph_get_endpoint_by_regs);

int of_graph_get_endpoint_count(const struct device_node *np)
{
	struct device_node *endpoint;
	int num = 0;

	for_each_endpoint_of_node(np, endpoint)
		num++;
	return num;
}
EXPORT_SYMBOL(of_graph_get_endpoint_count);

struct device_node *of_graph_get_remote_endpoint(const struct device_node *node)
{
	return of_parse_phandle(node, "remote-endpoint", 0);
}
EXPORT_SYMBOL(of_graph_get_remote_endpoint);

struct device_node *of_graph_get_port_parent(struct device_node *node)
{
	if (!node)
		return nullptr;
	/* Endpoint to port, port to its owner, and past "ports" when that is the owner. */
	for (int depth = 3; depth && node; depth--) {
		node = node->parent;
		if (depth == 2 && node && !node_name_is(node, "ports"))
			break;
	}
	return node;
}
EXPORT_SYMBOL(of_graph_get_port_parent);

struct device_node *of_graph_get_remote_port_parent(const struct device_node *node)
{
	return of_graph_get_port_parent(of_graph_get_remote_endpoint(node));
}
EXPORT_SYMBOL(of_graph_get_remote_port_parent);

struct device_node *of_graph_get_remote_port(const struct device_node *node)
{
	struct device_node *np = of_graph_get_remote_endpoint(node);

	return np ? np->parent : nullptr;
}
EXPORT_SYMBOL(of_graph_get_remote_port);

struct device_node *of_graph_get_remote_node(const struct device_node *node, u32 port, u32 endpoint)
{
	struct device_node *endpoint_node, *remote;

	endpoint_node = of_graph_get_endpoint_by_regs(node, (int)port, (int)endpoint);
	if (!endpoint_node) {
		pr_debug("OF: no valid endpoint (%d, %d) for node %pOF\n", port, endpoint, node);
		return nullptr;
	}
	remote = of_graph_get_remote_port_parent(endpoint_node);
	if (!remote) {
		pr_debug("OF: no valid remote node\n");
		return nullptr;
	}
	if (!of_device_is_available(remote)) {
		pr_debug("OF: not available for remote node\n");
		return nullptr;
	}
	return remote;
}
EXPORT_SYMBOL(of_graph_get_remote_node);

} /* extern "C" */
