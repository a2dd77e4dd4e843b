/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The device-tree graph: ports of a device node (directly or under
 * "ports"), endpoints of a port, and the peer endpoint each names in
 * "remote-endpoint". Port numbers and endpoint ids are "reg" values.
 */
#ifndef _NORVA_OF_GRAPH_H
#define _NORVA_OF_GRAPH_H

#include <norva/compiler.h>
#include <norva/types.h>

struct device_node;

/* One endpoint: its port number, its id and its node. */
struct of_endpoint {
	u32 port;
	u32 id;
	const struct device_node *local_node;
};

#define for_each_endpoint_of_node(parent, child) \
	for (child = of_graph_get_next_endpoint(parent, NULL); child != NULL; \
	     child = of_graph_get_next_endpoint(parent, child))

__BEGIN_DECLS

int of_graph_parse_endpoint(const struct device_node *node, struct of_endpoint *endpoint);
/* The port whose "reg" is id, or NULL. */
struct device_node *of_graph_get_port_by_id(struct device_node *parent, u32 id);
/* The endpoint after prev over all ports in order (the first for NULL), or NULL. */
struct device_node *of_graph_get_next_endpoint(const struct device_node *parent, struct device_node *prev);
/* The first endpoint with these numbers; -1 matches any. */
struct device_node *of_graph_get_endpoint_by_regs(const struct device_node *parent, int port_reg, int reg);
int of_graph_get_endpoint_count(const struct device_node *np);
struct device_node *of_graph_get_remote_endpoint(const struct device_node *node);
/* The device node owning the port of endpoint node. */
struct device_node *of_graph_get_port_parent(struct device_node *node);
struct device_node *of_graph_get_remote_port_parent(const struct device_node *node);
struct device_node *of_graph_get_remote_port(const struct device_node *node);
/* The available device at the other end of endpoint (port, endpoint) of node, or NULL. */
struct device_node *of_graph_get_remote_node(const struct device_node *node, u32 port, u32 endpoint);

__END_DECLS

#endif
