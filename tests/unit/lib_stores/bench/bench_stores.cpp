// The radix tree beside std::map (insert N random indices, then look each
// up) and the IDR beside std::map (allocate N IDs, then look each up). Each
// case repeats in doubling rounds until one lasts kMinTime and reports the
// time per element. Nodes go back to the cache after each pass's grace period.
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "../stores.h"

namespace {

constexpr double kMinTime = 0.3; // seconds per case
volatile uintptr_t sink;

// Runs the pass 1, 2, 4, ... times until a round lasts kMinTime, then
// prints the time per element of the last round.
void report(const char *group, size_t n, const char *impl, const std::function<void()> &pass)
{
	for (long rounds = 1;; rounds *= 2) {
		auto t0 = std::chrono::steady_clock::now();
		for (long r = 0; r < rounds; r++)
			pass();
		double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
		if (secs >= kMinTime || rounds >= (1L << 20)) {
			std::printf("%-22s %8zu %-16s %10.1f ns %8ld\n", group, n, impl,
				    secs / (double)rounds / (double)n * 1e9, rounds);
			return;
		}
	}
}

void *item(unsigned long i) { return (void *)(uintptr_t)((i + 1) << 4); }

} // namespace

int main()
{
	radix_tree_init();
	std::printf("%-22s %8s %-16s %13s %8s\n", "group", "n", "impl", "time/elem", "passes");
	std::mt19937 rng(42);

	for (size_t n : {1000u, 100000u}) {
		std::vector<unsigned long> keys(n);
		for (auto &k : keys)
			k = rng() % (n * 16);

		report("insert+lookup+delete", n, "radix_tree", [&] {
			radix_tree_root root = radix_root(GFP_KERNEL);
			for (unsigned long k : keys)
				radix_tree_insert(&root, k, item(k));
			for (unsigned long k : keys)
				sink = (uintptr_t)radix_tree_lookup(&root, k);
			for (unsigned long k : keys)
				radix_tree_delete(&root, k);
			host_rcu_grace_period();
		});
		report("insert+lookup+delete", n, "std::map", [&] {
			std::map<unsigned long, void *> map;
			for (unsigned long k : keys)
				map.emplace(k, item(k));
			for (unsigned long k : keys)
				sink = (uintptr_t)map.find(k)->second;
			for (unsigned long k : keys)
				map.erase(k);
		});

		report("allocate+find+remove", n, "idr", [&] {
			struct idr idr = {radix_root(IDR_RT_MARKER), 0, 0};
			for (size_t i = 0; i < n; i++)
				idr_alloc(&idr, item(i), 0, 0, GFP_KERNEL);
			for (size_t i = 0; i < n; i++)
				sink = (uintptr_t)idr_find(&idr, keys[i] % n);
			for (size_t i = 0; i < n; i++)
				idr_remove(&idr, i);
			host_rcu_grace_period();
		});
		report("allocate+find+remove", n, "std::map", [&] {
			// The lowest free ID of a map of taken IDs: here always the next one.
			std::map<int, void *> map;
			for (size_t i = 0; i < n; i++) {
				int id = map.empty() ? 0 : map.rbegin()->first + 1;
				map.emplace(id, item(i));
			}
			for (size_t i = 0; i < n; i++)
				sink = (uintptr_t)map.find((int)(keys[i] % n))->second;
			for (size_t i = 0; i < n; i++)
				map.erase((int)i);
		});
	}
	return 0;
}
