// The kernel's red-black tree beside std::map (insert then erase N keys)
// and list_sort beside std::list::sort (N random keys, duplicates
// included; the std::list pass also allocates its nodes). Each case repeats until it has run for at least kMinTime and
// reports the time per element. (Google Benchmark has no 32-bit build here.)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <random>
#include <vector>

#include "../containers.h"

namespace {

constexpr double kMinTime = 0.3; // seconds per case
volatile unsigned long sink;

// Runs one pass (over n elements) until kMinTime has passed; ns per element.
double per_element(size_t n, const std::function<void()> &pass, long *passes)
{
	long count = 0;
	auto start = std::chrono::steady_clock::now();
	std::chrono::duration<double> took{};
	do {
		pass();
		count++;
		took = std::chrono::steady_clock::now() - start;
	} while (took.count() < kMinTime);
	*passes = count;
	return took.count() / (double)count / (double)n * 1e9;
}

void report(const char *group, size_t n, const char *impl, const std::function<void()> &pass)
{
	long passes;
	double ns = per_element(n, pass, &passes);
	std::printf("%-22s %8zu %-16s %10.1f ns %8ld\n", group, n, impl, ns, passes);
}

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
	std::printf("%-22s %8s %-16s %13s %8s\n", "group", "n", "impl", "time/elem", "passes");
	std::mt19937 rng(42);

	for (size_t n : {1000u, 100000u}) {
		std::vector<u32> keys(n);
		for (auto &k : keys)
			k = rng();
		std::vector<aug_node> nodes(n);

		report("insert+erase", n, "rbtree", [&] {
			rb_root_cached root{{nullptr}, nullptr};
			for (size_t i = 0; i < n; i++) {
				nodes[i].key = keys[i];
				t_rb_insert_u32(&root, &nodes[i]);
			}
			sink = (unsigned long)root.rb_leftmost;
			for (size_t i = 0; i < n; i++)
				rb_erase_cached(&nodes[i].rb, &root);
		});
		report("insert+erase", n, "std::multimap", [&] {
			std::multimap<u32, aug_node *> m;
			std::vector<std::multimap<u32, aug_node *>::iterator> pos(n);
			for (size_t i = 0; i < n; i++)
				pos[i] = m.emplace(keys[i], &nodes[i]);
			sink = (unsigned long)m.begin()->second;
			for (size_t i = 0; i < n; i++)
				m.erase(pos[i]);
		});
	}

	for (size_t n : {1000u, 100000u}) {
		std::vector<int> keys(n);
		for (auto &k : keys)
			k = (int)(rng() % (n / 2 + 1));
		std::vector<item> items(n);

		report("sort", n, "list_sort", [&] {
			list_head head{&head, &head};
			for (size_t i = 0; i < n; i++) {
				items[i].key = keys[i];
				t_list_add_tail(&items[i].link, &head);
			}
			list_sort(nullptr, &head, cmp_items);
			sink = (unsigned long)head.next;
		});
		report("sort", n, "std::list::sort", [&] {
			std::list<int> l(keys.begin(), keys.end());
			l.sort();
			sink = (unsigned long)l.front();
		});
	}
	return 0;
}
