// of_host.h's records beside the kernel's own (see norva_view_check).
#include <norva/of.h>

namespace view {
#include "of_host.h"
}
#include "view/same_layout.h"

/* The views stop before the sysfs file of a property and the node's interrupt-domain handle. */
NV_SAME_MEMBER(view::property, ::property, name);
NV_SAME_MEMBER(view::property, ::property, length);
NV_SAME_MEMBER(view::property, ::property, value);
NV_SAME_MEMBER(view::property, ::property, next);
NV_SAME_MEMBER(view::device_node, ::device_node, name);
NV_SAME_MEMBER(view::device_node, ::device_node, type);
NV_SAME_MEMBER(view::device_node, ::device_node, phandle);
NV_SAME_MEMBER(view::device_node, ::device_node, full_name);
NV_SAME_MEMBER(view::device_node, ::device_node, properties);
NV_SAME_MEMBER(view::device_node, ::device_node, deadprops);
NV_SAME_MEMBER(view::device_node, ::device_node, parent);
NV_SAME_MEMBER(view::device_node, ::device_node, child);
NV_SAME_MEMBER(view::device_node, ::device_node, sibling);
NV_SAME_MEMBER(view::device_node, ::device_node, _flags);
NV_SAME_MEMBER(view::device_node, ::device_node, data);
