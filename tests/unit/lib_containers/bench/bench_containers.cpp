// The kernel's red-black tree beside std::multimap (insert then erase N
// keys) and list_sort beside std::list::sort (N random keys, duplicates
// included; the std::list pass also allocates its nodes), each pair in one
// line with its ratio (tests/host/bench.h), per element.
#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <random>
#include <vector>

#include "../containers.h"
#include "bench.h"

namespace {

volatile unsigned long sink;

struct item {
	int key;
	list_head link;
};

int cmp_items(void *, list_head *a, list_head *b)
{
	return container_of(a, item, link)->key - container_of(b, item, link)->key;
}

} // namespace

int main()
{
	bench::header("element");
	char name[64];
	std::mt19937 rng(42);

	for (size_t n : {1000u, 100000u}) {
		std::vector<u32> keys(n);
		for (auto &k : keys)
			k = rng();
		std::vector<aug_node> nodes(n);

		std::snprintf(name, sizeof(name), "rbtree insert+erase, %zu", n);
		bench::pair(name, "std::multimap", [&] {
			rb_root_cached root{{nullptr}, nullptr};
			for (size_t i = 0; i < n; i++) {
				nodes[i].key = keys[i];
				t_rb_insert_u32(&root, &nodes[i]);
			}
			sink = (unsigned long)root.rb_leftmost;
			for (size_t i = 0; i < n; i++)
				rb_erase_cached(&nodes[i].rb, &root);
		}, [&] {
			std::multimap<u32, aug_node *> m;
			std::vector<std::multimap<u32, aug_node *>::iterator> pos(n);
			for (size_t i = 0; i < n; i++)
				pos[i] = m.emplace(keys[i], &nodes[i]);
			sink = (unsigned long)m.begin()->second;
			for (size_t i = 0; i < n; i++)
				m.erase(pos[i]);
		}, (long)n);
	}

	for (size_t n : {1000u, 100000u}) {
		std::vector<int> keys(n);
		for (auto &k : keys)
			k = (int)(rng() % (n / 2 + 1));
		std::vector<item> items(n);

		std::snprintf(name, sizeof(name), "list_sort, %zu", n);
		bench::pair(name, "std::list::sort", [&] {
			list_head head{&head, &head};
			for (size_t i = 0; i < n; i++) {
				items[i].key = keys[i];
				t_list_add_tail(&items[i].link, &head);
			}
			list_sort(nullptr, &head, cmp_items);
			sink = (unsigned long)head.next;
		}, [&] {
			std::list<int> l(keys.begin(), keys.end());
			l.sort();
			sink = (unsigned long)l.front();
		}, (long)n);
	}
	return 0;
}
