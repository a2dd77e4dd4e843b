// Declarations of the associative array under test, written out here because
// the tests cannot include the kernel's headers; kglue.cpp pins the layouts.
#ifndef NORVA_TESTS_LIB_ASSOC_H
#define NORVA_TESTS_LIB_ASSOC_H

#include <cstdint>

struct assoc_array_ptr;
struct assoc_array_edit;

struct assoc_array {
	assoc_array_ptr *root;
	unsigned long nr_leaves_on_tree;
};

struct assoc_array_ops {
	unsigned long (*get_key_chunk)(const void *index_key, int level);
	unsigned long (*get_object_key_chunk)(const void *object, int level);
	bool (*compare_object)(const void *object, const void *index_key);
	int (*diff_objects)(const void *object, const void *index_key);
	void (*free_object)(void *object);
};

struct assoc_array_node {
	assoc_array_ptr *back_pointer;
	uint8_t parent_slot;
	assoc_array_ptr *slots[16];
	unsigned long nr_leaves_on_branch;
};

struct assoc_array_shortcut {
	assoc_array_ptr *back_pointer;
	int parent_slot;
	int skip_to_level;
	assoc_array_ptr *next_node;
	unsigned long index_key[];
};

extern "C" {
void *assoc_array_find(const assoc_array *array, const assoc_array_ops *ops, const void *index_key);
int assoc_array_iterate(const assoc_array *array, int (*iterator)(const void *object, void *data), void *data);
assoc_array_edit *assoc_array_insert(assoc_array *array, const assoc_array_ops *ops, const void *index_key,
				     void *object);
void assoc_array_insert_set_object(assoc_array_edit *edit, void *object);
assoc_array_edit *assoc_array_delete(assoc_array *array, const assoc_array_ops *ops, const void *index_key);
assoc_array_edit *assoc_array_clear(assoc_array *array, const assoc_array_ops *ops);
void assoc_array_apply_edit(assoc_array_edit *edit);
void assoc_array_cancel_edit(assoc_array_edit *edit);
int assoc_array_gc(assoc_array *array, const assoc_array_ops *ops, bool (*iterator)(void *object, void *data),
		   void *data);
void assoc_array_destroy(assoc_array *array, const assoc_array_ops *ops);

void host_rcu_grace_period();
long host_rcu_pending();
void host_kmalloc_fail(int skip, int n);
}

// Tagged pointers: bit 0 clear an object, 01 a node, 11 a shortcut.
inline bool is_meta(const assoc_array_ptr *p) { return (uintptr_t)p & 1; }
inline bool is_shortcut(const assoc_array_ptr *p) { return ((uintptr_t)p & 3) == 3; }
inline bool is_node(const assoc_array_ptr *p) { return ((uintptr_t)p & 3) == 1; }
inline assoc_array_node *to_node(const assoc_array_ptr *p) { return (assoc_array_node *)((uintptr_t)p & ~3u); }
inline assoc_array_shortcut *to_shortcut(const assoc_array_ptr *p)
{
	return (assoc_array_shortcut *)((uintptr_t)p & ~3u);
}
inline bool is_err(const void *p) { return (uintptr_t)p >= (uintptr_t)-4095; }
inline long ptr_err(const void *p) { return (long)(intptr_t)p; }

#endif
