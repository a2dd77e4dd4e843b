// Kernel-side glue of the associative-array tests: the layouts assoc.h
// declares for the tests, pinned against the kernel's.
#include <norva/assoc_array_priv.h>
#include <norva/stddef.h>

static_assert(sizeof(struct assoc_array) == 8 && offsetof(struct assoc_array, nr_leaves_on_tree) == 4);
static_assert(offsetof(struct assoc_array_node, parent_slot) == 4 && offsetof(struct assoc_array_node, slots) == 8 &&
	      offsetof(struct assoc_array_node, nr_leaves_on_branch) == 72 && sizeof(struct assoc_array_node) == 76);
static_assert(offsetof(struct assoc_array_shortcut, parent_slot) == 4 &&
	      offsetof(struct assoc_array_shortcut, skip_to_level) == 8 &&
	      offsetof(struct assoc_array_shortcut, next_node) == 12 &&
	      offsetof(struct assoc_array_shortcut, index_key) == 16);
static_assert(sizeof(struct assoc_array_ops) == 20);
