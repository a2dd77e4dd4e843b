// SPDX-License-Identifier: GPL-2.0
/*
 * Device connections: links between two devices declared by their names,
 * and the look-up of the device at the other end of a named connection.
 */
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/mutex.h>
#include <norva/platform_device.h>
#include <norva/string.h>

static DEFINE_MUTEX(devcon_lock);
static struct list_head devcon_list __guarded_by(devcon_lock) = LIST_HEAD_INIT(devcon_list);

/* The buses the default match searches, in order (the only one built). */
static struct bus_type *generic_match_buses[] = {
	&platform_bus_type,
	nullptr,
};

static void *generic_match(struct device_connection *con, int ep, void *data)
{
	for (int i = 0; generic_match_buses[i]; i++) {
		struct device *dev = bus_find_device_by_name(generic_match_buses[i], nullptr, con->endpoint[ep]);

		if (dev)
			return dev;
	}
	/* The connection exists: the other device has not appeared yet. */
	return ERR_PTR(-EPROBE_DEFER);
}

extern "C" {

void *device_connection_find_match(struct device *dev, const char *con_id, void *data, devcon_match_fn_t match)
{
	const char *devname = dev_name(dev);
	struct device_connection *con;

	if (!match)
		return nullptr;
	nv::guard<struct mutex> g(&devcon_lock);
	list_for_each_entry(con, &devcon_list, list) {
		int ep = -1;

		if (!strcmp(con->endpoint[0], devname))
			ep = 1;
		else if (!strcmp(con->endpoint[1], devname))
			ep = 0;
		if (ep < 0)
			continue;
		if (con_id && (!con->id || strcmp(con->id, con_id)))
			continue;
		void *ret = match(con, ep, data);
		if (ret)
			return ret;
	}
	return nullptr;
}
EXPORT_SYMBOL_GPL(device_connection_find_match);

struct device *device_connection_find(struct device *dev, const char *con_id)
{
	return (struct device *)device_connection_find_match(dev, con_id, nullptr, generic_match);
}
EXPORT_SYMBOL_GPL(device_connection_find);

void device_connection_add(struct device_connection *con)
{
	nv::guard<struct mutex> g(&devcon_lock);
	list_add_tail(&con->list, &devcon_list);
}
EXPORT_SYMBOL_GPL(device_connection_add);

void device_connection_remove(struct device_connection *con)
{
	nv::guard<struct mutex> g(&devcon_lock);
	list_del(&con->list);
}
EXPORT_SYMBOL_GPL(device_connection_remove);

} /* extern "C" */
